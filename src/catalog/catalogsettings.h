// The catalog's settings from section "Katalogi" of the configuration file, and the 14 preset
// directories. Process-wide; reset to the defaults and read once at start.
#pragma once

#include <cstdint>
#include <string>

namespace catalog {

struct CatalogSettings {
    bool Czy14Katalogow = false;   // 14 preset buttons in two rows instead of 7
    bool CzyDyski = true;          // list the other drives in a drive root
    bool CzyNadkatalog = true;     // list ".." and allow the parent-directory command
    bool CzyPodkatalogi = true;    // list sub-directories
    uint8_t Tryb = 1;              // kept; nothing depends on it
    uint8_t Sortowanie = 1;        // sort mode at the start of every run
    bool CzyKasZmien = true;       // delete and new name offered
    bool CzyKasZmienSiec = false;  // delete and new name allowed on network drives
    bool CzyGranieSiec = false;    // playing allowed from network drives
    uint16_t MinRozm = 0;          // MB of free space below which a scan warns; 0 = no check
    uint16_t MaxNum = 0;           // files above which a scan warns; 0 = no check
    uint16_t MaxDni = 0;           // kept; nothing depends on it
    char DyskOstatni = 'Z';        // last local drive; greater letters are network drives
    char KatSiecStart = 'H';       // kept; nothing depends on it
};

extern CatalogSettings Settings;

// Every setting to its default; every preset to ("PROGRAM", StartDir).
void ResetCatalogSettings();
// Reads the keys of section "Katalogi" of fileName, then the presets 1 to 14. An absent key
// or an empty value keeps the default (the preset captions excepted).
void ReadCatalogSettings(const std::string& fileName);

// The parsing rules, exposed for the tests and for callers that read single keys.
bool ParseIniFlag(const std::string& text, bool defaultValue);        // whole number, low 16 bits 1
uint8_t ParseIniMode(const std::string& text, uint8_t defaultValue);  // 1..4, else 1
uint16_t ParseIniLimit(const std::string& text, uint16_t defaultValue);  // <= 1024, else 0
uint16_t ParseIniWord(const std::string& text, uint16_t defaultValue);   // low 16 bits, else 0
char ParseIniLetter(const std::string& text, char defaultValue, char fallback);

}  // namespace catalog
