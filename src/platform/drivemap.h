// The drive map: drive letters mapped to host directories, one current directory per drive,
// and the Windows-1250 paths with backslashes the program sees, resolved to host paths and
// back.
#pragma once

#include <optional>
#include <string>

#include "platform/doserror.h"

namespace platform {

// ---- Drive map -------------------------------------------------------------------------
// Default: only C: exists and is the host root "/". Resetting also forgets the current
// directories (they follow the host working directory again).
void resetDriveMap();
// Maps a letter (A..Z, either case) to a host directory; an empty hostRoot removes it.
void mapDrive(char letter, const std::string& hostRoot, const std::string& label = {});
// (Section "Dyski" of the configuration file is read by the services layer, which calls
// mapDrive for each letter it finds.)
// Host root of a letter, or nothing when the letter has no drive.
std::optional<std::string> driveRoot(char letter);

// ---- Paths ------------------------------------------------------------------------------
// Absolute Windows path of a (possibly relative or drive-relative) Windows path:
// "D:" -> drive D's current directory, "X.WAV" -> current dir + "\X.WAV", "..", "." folded.
std::string expandPath(const std::string& winPath);

struct HostPath {
    int error = 0;        // 0, or 3/15/123-like DOS number when the path cannot be mapped
    std::string host;     // UTF-8 host path (existing components with their real names)
    bool exists = false;  // the whole path names an existing host entry
};
// Resolves a Windows path component by component: exact name first, then without regard
// to case (Polish letters too; ties go to the byte-wise smallest host name). Components
// that do not exist are converted as they are. A component with '/', NUL or a character
// Windows forbids gives errInvalidName (123) and no host path; a letter with no drive gives
// errInvalidDrive (15).
HostPath resolvePath(const std::string& winPath);

// Host path (UTF-8) back to a Windows path under the longest matching mapping; nothing when
// no mapping holds it or a name has no Windows form (no Windows-1250 spelling, or a
// character Windows forbids such as a backslash).
std::optional<std::string> windowsPathOf(const std::string& hostPath);

// True when the name is acceptable as one Windows path component.
bool isValidFileName(const std::string& win1250Name);

// ---- Current directory ------------------------------------------------------------------
// Initialised from the host working directory (mapped through windowsPathOf) on first use;
// until the program first changes directory, a new mapping re-derives them. Changing
// directory never changes the host process's working directory: every host path is made
// from these through resolvePath.
std::string currentDirectory();               // e.g. "C:\NAGR" or "C:\"
std::string currentDirectoryOf(char letter);  // that drive's current directory
char currentDrive();                          // 'C'
[[nodiscard]] DosError changeDirectory(
    const std::string& winPath);  // 0 or DOS error; "D:" switches drive

}  // namespace platform
