// The configuration file reader (SONVERA.INI and the like) and the key=value line split
// shared with the sidecar reader.
//
// Format (Windows-1250 text, lines ending in CR LF, LF or CR):
//   [Section name]      a header: the whole line, compared without regard to (ASCII) case;
//                       no spaces before "[", after "]" or between a bracket and the name
//   Key = value         key before the first "=", value after it (may hold "="); spaces
//                       (not tabs) around both are dropped; keys compare without case
//   ; comment           only when ";" is the first character of the line
// Lines without "=" are ignored. A lookup takes the last occurrence of the key anywhere
// after the section header, later sections included. Lines longer than kMaxIniLine bytes
// are skipped whole.
//
// Drive letters, section "Dyski" (read by LoadDriveMap):
//   [Dyski]
//   D=/srv/nagrania          host directory (absolute) that drive D: stands for
//   EtykietaD=NAGRANIA       optional volume label of D:
//   H=/mnt/siec
// Letters A to Z; the host directory is written in the file's code page (Windows-1250) and
// converted to the host's UTF-8. A letter not listed keeps its mapping (C: is "/" unless
// configured otherwise).
#pragma once

#include <cstddef>
#include <string>

namespace services {

constexpr std::size_t kMaxIniLine = 64 * 1024;

// Value of key in section, or empty when the file cannot be read, the section does not occur
// or the key does not follow it. Never reports errors.
std::string ReadIniValue(const std::string& fileName, const std::string& section,
                         const std::string& key);

// Chooses the configuration file (the first command-line argument when it has at least 5
// characters, else fileName), stores the choice in fileName and tells whether its
// [Nazwa programu] Nazwa= equals programName without regard to case. On success writes the
// log line "Zbior konfiguracyjny: " + fileName.
bool CheckConfigFile(std::string& fileName, const std::string& programName);

// Key of a key=value line, spaces stripped and upper-cased; empty for an empty line, a
// comment or a line without "=".
std::string IniKeyOf(const std::string& line);
// Value of a key=value line, spaces stripped, case kept; empty in the same cases.
std::string IniValueOf(const std::string& line);
// Removes trailing, then leading space characters (not tabs).
void TrimSpaces(std::string& text);

// Reads section "Dyski" of the configuration file and maps the drive letters it lists
// (see the format above). Returns the number of letters mapped. Host directories that are
// not absolute are skipped.
int LoadDriveMap(const std::string& iniFile);

}  // namespace services
