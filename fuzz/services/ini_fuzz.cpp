// Fuzzes the configuration reader with whole files and the line, path and cue-time parsers
// with the raw bytes. Crashes, sanitizer reports and broken round trips are findings.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/filesystem.h"
#include "services/inifile.h"
#include "services/paths.h"
#include "services/texthelpers.h"

namespace {

constexpr char kLetter = 'F';
std::string gHostDir;

void mapFuzzDrive() {
    platform::mapDrive(kLetter, gHostDir);
}

bool writeHostFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// First line of the input (at most 64 bytes) as a section or key name to look up.
std::string nthLine(const std::string& text, int n) {
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = text.find('\n', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    const size_t end = text.find_first_of("\r\n", start);
    std::string line =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.size() > 64) line.resize(64);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        line = line.substr(1, line.size() - 2);
    }
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/sonvera-fuzz-ini-XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    gHostDir = pattern;
    std::atexit([] {
        std::remove((gHostDir + "/FUZZ.INI").c_str());
        rmdir(gHostDir.c_str());
    });
    mapFuzzDrive();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string winFile = std::string(1, kLetter) + ":\\FUZZ.INI";
    if (!writeHostFile(gHostDir + "/FUZZ.INI", data, size)) return 0;

    const std::string section = nthLine(bytes, 0);
    const std::string key = services::IniKeyOf(nthLine(bytes, 1));
    for (const auto& [s, k] : {std::pair<std::string, std::string>{"Katalogi", "MaxNum"},
                               {"Nazwa programu", "Nazwa"},
                               {section, key},
                               {section, "K"}}) {
        const std::string value = services::ReadIniValue(winFile, s, k);
        check(value.size() <= services::kMaxIniLine);
        check(value.empty() || (value.front() != ' ' && value.back() != ' '));
    }
    services::LoadDriveMap(winFile);
    platform::resetDriveMap();
    mapFuzzDrive();

    // The raw bytes as one configuration line.
    const std::string k = services::IniKeyOf(bytes);
    const std::string v = services::IniValueOf(bytes);
    check(k.size() + v.size() < size || size == 0 || (k.empty() && v.empty()));
    check(k.empty() || (k.front() != ' ' && k.back() != ' '));
    for (char c : k) check(!(c >= 'a' && c <= 'z'));

    // Cue times: a negative one is read by the old rules (under an hour); anything accepted
    // reads back the same from the form every output shows, and a time of less than 100
    // minutes also from the stored form (9 characters at most).
    const int32_t ms = services::ParseCueTime(bytes);
    check(ms >= -3599999);
    if (ms != -1) check(services::ParseCueTime(services::FormatCueTime(ms)) == ms);
    if (ms >= 0) {
        const std::string stored = services::FormatStoredCueTime(ms);
        check(stored.size() <= 9);
        if (ms < services::kStoredMinutesLimitMs) check(services::ParseCueTime(stored) == ms);
    }
    // The grammar of typed times: what it accepts, shown and typed again, is the same time.
    if (const std::optional<int32_t> typed = services::ParseTimeArgument(bytes); typed && *typed >= 0)
        check(services::ParseTimeArgument(services::FormatCueTime(*typed)) == typed);

    // Paths, durations, grouping and code pages on the same bytes.
    std::string dir, name, ext;
    services::SplitFilePath(bytes, dir, name, ext);
    check(dir.size() + name.size() + ext.size() <= size + 1);
    (void)services::SiblingFileName(bytes, ".DAT");
    if (size >= 4) {
        int32_t n;
        __builtin_memcpy(&n, data, 4);
        std::string m, s, f;
        services::SplitDuration(n, m, s, f);
        check(m.size() <= 11 && s.size() <= 3 && f.size() <= 4);
        const std::string t = services::FormatCueTime(n);
        check(t.size() <= 13);  // -35791:23.648
        check(services::FormatStoredCueTime(n).size() <= 10);
    }
    std::string grouped = bytes.substr(0, 256);
    services::GroupThousands(grouped);
    check(services::MazoviaToWin1250(bytes).size() == size);
    return 0;
}
