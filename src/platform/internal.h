// Helpers shared by the platform layer's own files; nothing outside src/platform uses them.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/doserror.h"

namespace platform::internal {

// A Windows path split into its drive and components, "." and ".." folded away.
struct ParsedPath {
    DosError error = errNone;
    char drive = 0;                  // 'A'..'Z'
    std::vector<std::string> parts;  // Windows-1250 names below the drive root
};
ParsedPath parsePath(const std::string& winPath);
std::string formatWinPath(char drive, const std::vector<std::string>& parts);

// A parsed path resolved against the host file system.
struct Resolved {
    DosError error = errNone;
    std::string host;                    // UTF-8 host path
    std::vector<std::string> hostNames;  // real host names of the components that exist
    bool exists = false;                 // the whole path exists (then st is valid)
    bool parentIsDir = false;            // everything but the last component is a directory
    struct stat st {};
    // The stat of the directory the last name was looked up in, where the look-up used it
    // (a path not spelt exactly as on disk); it serves as the stamp before a change.
    bool dirKnown = false;
    struct stat dirSt {};
};
Resolved resolve(const ParsedPath& path);

// The host path a parsed path has when every component exists spelt exactly as given: the
// path resolve() finds in that case, made without asking the file system. False when the
// path cannot be spelt so (a forbidden character, an unmapped drive, a name over the
// system's limits); resolve() then says why.
bool exactHostPath(const ParsedPath& path, std::string& host);

// Error number for a path that does not exist: 2 when its directory exists, 3 when not.
DosError missingError(const Resolved& r);

std::string joinHost(const std::string& dir, const std::string& name);

bool hasForbiddenChar(std::string_view name, bool allowWildcards);
bool hostReadOnly(const std::string& host, const struct stat& st);
uint32_t attributesOf(const std::string& winName, const struct stat& st, const std::string& host);
int32_t dosTimeOf(std::time_t t);

// The name a directory search shows for a host name: Windows-1250, '?' for what has no
// Windows form or is forbidden in names.
std::string listedWinName(const std::string& hostName);
// Wildcard match of a folded mask against a folded name, with the Windows rules for ".*"
// and a trailing ".".
bool foldedWildMatch(const std::string& foldedMask, const std::string& foldedName);

// The label given to a drive with mapDrive (empty when none).
std::string configuredVolumeLabel(char letter);

// The test hooks' side inside the layer (platform/testhooks.h); a build without them has
// nothing to count, nowhere to stop and every entry's type.
#ifdef SONVERA_TESTING
// Counts one file operation for the fault injector; returns 0 or the injected error.
[[nodiscard]] DosError countFileOperation();
// Marks a write-type operation for the crash tests' kill point.
void writePoint();
// Whether directory entries are read as if they carried no type.
bool entryTypesWithheld();
#else
[[nodiscard]] inline DosError countFileOperation() {
    return errNone;
}
inline void writePoint() {}
inline bool entryTypesWithheld() {
    return false;
}
#endif
}  // namespace platform::internal

namespace platform {
struct FileInfo;
}

namespace platform::internal {
[[nodiscard]] DosError fillFileInfo(const struct stat& st, FileInfo& out);

}  // namespace platform::internal
