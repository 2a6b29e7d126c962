// Configuration file reader: one pass over the file per lookup, bounded line by line.
#include "services/inifile.h"

#include <functional>
#include <string_view>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/system.h"
#include "services/texthelpers.h"

namespace services {

namespace {

// Stations edit SONVERA.INI in UTF-8 editors nowadays. A file that is valid UTF-8 and holds
// at least one non-ASCII character is read as UTF-8; a Windows-1250 file with Polish letters
// is never valid UTF-8 (its letters stand alone, without continuation bytes), so every
// existing file reads as before. Only the first kMaxUtf8Probe bytes are looked at.
constexpr std::size_t kMaxUtf8Probe = 4 * 1024 * 1024;

bool fileIsUtf8(platform::File& file) {
    std::string text;
    char buffer[8192];
    for (;;) {
        std::size_t got = 0;
        if (file.read(buffer, sizeof buffer, got) != 0 || got == 0) break;
        text.append(buffer, got);
        if (text.size() >= kMaxUtf8Probe) break;
    }
    bool nonAscii = false;
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = platform::utf8SequenceLength(text, i);
        if (n == 0) {
            // A sequence cut by the probe's end says nothing against the file.
            if (text.size() >= kMaxUtf8Probe && text.size() - i < 4) break;
            return false;
        }
        nonAscii = true;
        i += n;
    }
    return nonAscii;
}

// Calls onLine for every line of the file (line end removed) until it returns false, the
// file ends or a read fails. Lines end at CR LF, LF or a lone CR; a line longer than
// kMaxIniLine is skipped whole, so no input can make the reader hold more than that.
// Lines are handed over in Windows-1250 as the program keeps its texts; a UTF-8 file (see
// fileIsUtf8) is converted, or handed over as it stands with keepUtf8 (host paths).
void forEachLine(const std::string& fileName,
                 const std::function<bool(const std::string&)>& onLine, bool keepUtf8 = false,
                 bool* wasUtf8 = nullptr) {
    platform::File file;
    if (file.open(platform::expandPath(fileName), platform::FileAccess::ReadOnly) != 0) return;
    const bool utf8 = fileIsUtf8(file);
    if (wasUtf8 != nullptr) *wasUtf8 = utf8;
    if (file.seek(0) != 0) return;
    bool firstLine = true;
    const std::function<bool(const std::string&)> deliver = [&](const std::string& raw) {
        std::string_view text = raw;
        // An editor's byte order mark is no part of the first line.
        if (firstLine && utf8 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        firstLine = false;
        if (!utf8 || keepUtf8) return onLine(std::string(text));
        return onLine(platform::utf8ToWin1250(text));
    };

    char buffer[8192];
    std::string line;
    bool tooLong = false;
    bool afterCr = false;  // the previous byte ended a line with CR: an LF now belongs to it

    const auto finishLine = [&]() {
        const bool more = tooLong || deliver(line);
        line.clear();
        tooLong = false;
        return more;
    };

    for (;;) {
        std::size_t got = 0;
        if (file.read(buffer, sizeof buffer, got) != 0) return;
        if (got == 0) break;
        for (std::size_t i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (c == '\n' && afterCr) {
                afterCr = false;
                continue;
            }
            afterCr = false;
            if (c == '\r' || c == '\n') {
                afterCr = c == '\r';
                if (!finishLine()) return;
                continue;
            }
            if (tooLong) continue;
            if (line.size() >= kMaxIniLine) {
                tooLong = true;
                line.clear();
                continue;
            }
            line += c;
        }
    }
    // The last line may lack its line end.
    if (!line.empty() || tooLong) finishLine();
}

// Both halves of a key line, or false for an empty line, a comment or a line without "=".
bool splitKeyLine(const std::string& line, std::string& key, std::string& value) {
    if (line.empty() || line[0] == ';') return false;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    key = line.substr(0, eq);
    value = line.substr(eq + 1);
    TrimSpaces(key);
    TrimSpaces(value);
    return true;
}

// Calls onKey (upper-cased key, value) for every key line after the section's header.
void forEachKeyAfterSection(
    const std::string& fileName, const std::string& section,
    const std::function<void(const std::string&, const std::string&)>& onKey,
    bool keepUtf8 = false, bool* wasUtf8 = nullptr) {
    const std::string header = "[" + UpperCasedAscii(section) + "]";
    bool inSection = false;
    forEachLine(fileName, [&](const std::string& line) {
        if (!inSection) {
            inSection = UpperCasedAscii(line) == header;
            return true;
        }
        std::string key;
        std::string value;
        if (splitKeyLine(line, key, value)) {
            UpperCaseAscii(key);
            onKey(key, value);
        }
        return true;
    }, keepUtf8, wasUtf8);
}

}  // namespace

void TrimSpaces(std::string& text) {
    const std::size_t end = text.find_last_not_of(' ');
    if (end == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(end + 1);
    text.erase(0, text.find_first_not_of(' '));
}

std::string IniKeyOf(const std::string& line) {
    std::string key;
    std::string value;
    if (!splitKeyLine(line, key, value)) return {};
    UpperCaseAscii(key);
    return key;
}

std::string IniValueOf(const std::string& line) {
    std::string key;
    std::string value;
    if (!splitKeyLine(line, key, value)) return {};
    return value;
}

std::string ReadIniValue(const std::string& fileName, const std::string& section,
                         const std::string& key) {
    const std::string wanted = UpperCasedAscii(key);
    std::string result;
    // Every later occurrence wins, in later sections too: files in the field rely on it.
    forEachKeyAfterSection(fileName, section, [&](const std::string& k, const std::string& v) {
        if (k == wanted) result = v;
    });
    return result;
}

bool CheckConfigFile(std::string& fileName, const std::string& programName) {
    if (platform::paramCount() >= 1) {
        const std::string argument = platform::paramStr(1);
        if (argument.size() >= 5) fileName = argument;
    }
    const std::string name = ReadIniValue(fileName, "Nazwa programu", "Nazwa");
    // A file without the entry is never ours, whatever name the caller expects.
    if (name.empty() || UpperCasedAscii(name) != UpperCasedAscii(programName)) return false;
    WriteLogLine("Zbior konfiguracyjny: " + fileName);
    return true;
}

int LoadDriveMap(const std::string& iniFile) {
    std::string roots[26];
    std::string labels[26];
    bool labelled[26] = {};
    const std::string labelKey = "ETYKIETA";
    bool utf8 = false;
    // Host directories of a UTF-8 file stay UTF-8 (they may hold any character the host has).
    forEachKeyAfterSection(iniFile, "Dyski", [&](const std::string& k, const std::string& v) {
        if (k.size() == 1 && k[0] >= 'A' && k[0] <= 'Z') {
            roots[k[0] - 'A'] = v;
        } else if (k.size() == labelKey.size() + 1 &&
                   k.compare(0, labelKey.size(), labelKey) == 0 && k.back() >= 'A' &&
                   k.back() <= 'Z') {
            labels[k.back() - 'A'] = utf8 ? platform::utf8ToWin1250(v) : v;
            labelled[k.back() - 'A'] = true;
        }
    }, true, &utf8);

    int mapped = 0;
    for (int i = 0; i < 26; ++i) {
        const char letter = static_cast<char>('A' + i);
        std::string host = utf8 ? roots[i] : platform::win1250ToUtf8(roots[i]);
        if (host.empty()) {
            // A label alone names a drive that is already there (C: by default).
            if (!labelled[i]) continue;
            const auto existing = platform::driveRoot(letter);
            if (!existing) continue;
            host = *existing;
        } else if (host[0] != '/') {
            continue;
        }
        platform::mapDrive(letter, host, labels[i]);
        if (!roots[i].empty() && !platform::dirExists(std::string(1, letter) + ":\\")) {
            // The drive stays mapped (a share may be mounted later), but a mistyped directory
            // must not go unnoticed.
            WriteLogLine(std::string("Dyski: nie ma katalogu ") + letter + "=" +
                         platform::utf8ToWin1250(host));
        }
        ++mapped;
    }
    return mapped;
}

}  // namespace services
