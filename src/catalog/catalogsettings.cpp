// Reading the catalog's settings and presets from the configuration file.
#include "catalog/catalogsettings.h"

#include <optional>

#include "catalog/catalogstate.h"
#include "services/inifile.h"
#include "services/paths.h"
#include "services/texthelpers.h"

namespace catalog {

// Process-wide settings, read by the catalog screen, for example DyskOstatni for the network-drive
// test.
CatalogSettings Settings;

namespace {

constexpr const char* kSection = "Katalogi";
constexpr const char* kProgramPreset = "PROGRAM";

// A whole decimal number with an optional sign that fits in 32 bits; nothing else.
std::optional<int32_t> wholeNumber(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Stops long digit strings before int64 can overflow. 2^31 itself is let through so
        // "-2147483648" fits, while "+2147483648" is rejected below.
        if (value > int64_t{1} << 31) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<int32_t>(value);
}

// Keeps the low 16 bits of the two's-complement value: -1 gives 65535 and 65537 gives 1.
uint16_t low16(int32_t v) {
    return static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFF);
}

std::string readKey(const std::string& fileName, const std::string& key) {
    return services::ReadIniValue(fileName, kSection, key);
}

}  // namespace

// Only a number whose low 16 bits equal 1 is true, so "65537" is true, while "2" and "yes" are
// false. Only an empty text keeps the default.
bool ParseIniFlag(const std::string& text, bool defaultValue) {
    if (text.empty()) return defaultValue;
    auto n = wholeNumber(text);
    return n && low16(*n) == 1;
}

uint8_t ParseIniMode(const std::string& text, uint8_t defaultValue) {
    if (text.empty()) return defaultValue;
    auto n = wholeNumber(text);
    // Anything outside 1 to 4 after truncation gives 1, not the default.
    if (n && low16(*n) >= 1 && low16(*n) <= 4) return static_cast<uint8_t>(low16(*n));
    return 1;
}

uint16_t ParseIniLimit(const std::string& text, uint16_t defaultValue) {
    if (text.empty()) return defaultValue;
    auto n = wholeNumber(text);
    // Values above 1024 and non-numbers give 0.
    if (n && low16(*n) <= 1024) return low16(*n);
    return 0;
}

uint16_t ParseIniWord(const std::string& text, uint16_t defaultValue) {
    if (text.empty()) return defaultValue;
    auto n = wholeNumber(text);
    return n ? low16(*n) : 0;
}

char ParseIniLetter(const std::string& text, char defaultValue, char fallback) {
    if (text.empty()) return defaultValue;
    // A text longer than one character gives the fallback. A single character is upper-cased.
    if (text.size() != 1) return fallback;
    return services::UpperCasedAscii(text)[0];
}

// Presets are numbered from 1. Each starts as the program preset at the start directory.
void ResetCatalogSettings() {
    Settings = CatalogSettings{};
    for (int i = 1; i <= PresetCount; ++i)
        State.PresetDirs[i] = {kProgramPreset, services::StartDir};
}

// An empty value keeps whatever Settings already holds, so run ResetCatalogSettings first to fall
// back to the defaults.
void ReadCatalogSettings(const std::string& fileName) {
    CatalogSettings& s = Settings;
    s.Czy14Katalogow = ParseIniFlag(readKey(fileName, "Czy14Katalogow"), s.Czy14Katalogow);
    s.CzyDyski = ParseIniFlag(readKey(fileName, "CzyDyski"), s.CzyDyski);
    s.CzyNadkatalog = ParseIniFlag(readKey(fileName, "CzyNadkatalog"), s.CzyNadkatalog);
    s.CzyPodkatalogi = ParseIniFlag(readKey(fileName, "CzyPodkatalogi"), s.CzyPodkatalogi);
    s.Tryb = ParseIniMode(readKey(fileName, "Tryb"), s.Tryb);
    s.Sortowanie = ParseIniMode(readKey(fileName, "Sortowanie"), s.Sortowanie);
    s.CzyKasZmien = ParseIniFlag(readKey(fileName, "CzyKasZmien"), s.CzyKasZmien);
    s.CzyKasZmienSiec = ParseIniFlag(readKey(fileName, "CzyKasZmienSiec"), s.CzyKasZmienSiec);
    s.CzyGranieSiec = ParseIniFlag(readKey(fileName, "CzyGranieSiec"), s.CzyGranieSiec);
    s.MinRozm = ParseIniWord(readKey(fileName, "MinRozm"), s.MinRozm);
    s.MaxNum = ParseIniLimit(readKey(fileName, "MaxNum"), s.MaxNum);
    s.MaxDni = ParseIniLimit(readKey(fileName, "MaxDni"), s.MaxDni);
    s.DyskOstatni = ParseIniLetter(readKey(fileName, "DyskOstatni"), s.DyskOstatni, 'C');
    s.KatSiecStart = ParseIniLetter(readKey(fileName, "KatSiecStart"), s.KatSiecStart, 'H');

    for (int i = 1; i <= PresetCount; ++i) {
        PresetDir& p = State.PresetDirs[i];
        p.Opis = readKey(fileName, "KatOpis" + std::to_string(i));
        // The address is upper-cased so DrawPathLine can compare it with the upper-cased current
        // directory.
        std::string address =
            services::UpperCasedAscii(readKey(fileName, "KatAdres" + std::to_string(i)));
        // A missing directory, or the address "PROGRAM", reverts the preset to the program preset
        // and discards the description just read.
        if (services::DirExists(address) && address != kProgramPreset) {
            p.Adres = address;
        } else {
            p.Opis = kProgramPreset;
            p.Adres = services::StartDir;
        }
    }
}

}  // namespace catalog
