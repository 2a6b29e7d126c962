// The Windows-like file system the program sees: directory searches, file operations and
// drives, on Windows-1250 paths with backslashes (the drive map's, see drivemap.h), with DOS
// error numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/doserror.h"
// Every operation here takes the drive map's paths; its users mostly need both.
#include "platform/drivemap.h"

namespace platform {

// ---- Directory search --------------------------------------------------------------------
constexpr uint32_t faReadOnly = 0x01;
constexpr uint32_t faHidden = 0x02;
constexpr uint32_t faSysFile = 0x04;
constexpr uint32_t faVolumeID = 0x08;
constexpr uint32_t faDirectory = 0x10;
constexpr uint32_t faArchive = 0x20;
constexpr uint32_t faAnyFile = 0x3F;

struct SearchRec {
    std::string name;  // Windows-1250
    int64_t size = 0;
    int32_t time = 0;  // packed DOS date/time of the modification time, local time
    uint32_t attr = 0;
};
// FindFirst/FindNext semantics: pattern is a path whose last component may hold '*' and
// '?' (matched without regard to case, Polish letters too; '?' is one character; "*.*" and
// "X.*" also match names without a dot, "*." only matches those). Entries with hidden,
// system or directory attributes are returned only when attrFilter includes that bit.
// Attributes: directory 0x10 (plus 0x02 when its name starts with '.'); regular file 0x20,
// plus 0x01 when read-only (no write bit for anyone, or access(W_OK) fails) and 0x02 for a
// name starting with '.'; anything else (device, pipe, dangling link) is a system file 0x04.
// Below a drive root a wildcard search also lists "." and "..", always exactly 0x10.
// A host name with no Windows-1250 form is listed with '?' in place of the missing
// characters, and so are characters Windows forbids in names (backslash, colon...); being
// an invalid name, it cannot be opened. Results sorted by name (bytes).
// Returns 0 with at least one result; errFileNotFound (2) when nothing matched,
// errNoMoreFiles (18) when the filter left out everything that matched, errPathNotFound (3)
// for a missing directory, errInvalidName (123), errInvalidDrive (15).
[[nodiscard]] DosError findFiles(const std::string& winPattern, uint32_t attrFilter,
                                 std::vector<SearchRec>& out);

// ---- File operations -------------------------------------------------------------------
// Deletes a file. A directory or a read-only file is refused with errAccessDenied (5), as
// Windows refuses them.
[[nodiscard]] DosError deleteFile(const std::string& winPath);
// The host path (UTF-8) of an existing file or directory, found as every operation finds it;
// nothing when it does not exist or cannot be reached.
std::optional<std::string> hostPathOf(const std::string& winPath);
// Gives a file a new name in its own directory. Never replaces an existing entry
// (errAccessDenied 5; a change of case only of the same file is allowed). A new name that
// would move the file to another directory or drive is refused with errNotSameDevice (17),
// a new name with a character Windows forbids with errInvalidName (123); nothing is touched.
[[nodiscard]] DosError renameFile(const std::string& oldWinPath, const std::string& newWinPath);
// The same with just the new name: any '\' or '/' in it gives errInvalidName (123).
[[nodiscard]] DosError renameInDirectory(const std::string& oldWinPath, const std::string& newName);
// Puts the file src in the place of dst in one step (the host's atomic rename): dst, when it
// exists, must be a regular file and is replaced; a reader sees the old or the new file,
// never none. Both must be in the same directory. This is how a rewritten file is put in
// place; renameFile, which never replaces, is what the operator's new names use.
// With exactName, dst's last name is taken exactly as given even when another file's name
// differs from it only in case (a recording's own sidecar beside a case twin's).
[[nodiscard]] DosError replaceFile(const std::string& srcWinPath, const std::string& dstWinPath,
                                   bool exactName = false);
// The names in winPath's directory that equal its last name without regard to case (Polish
// letters too), byte-wise sorted; empty when there are none or the directory is missing.
// Unlike the resolution of a path, which settles on one name, this sees case twins
// (Take.wav beside TAKE.WAV on a case-sensitive file system).
std::vector<std::string> caseVariants(const std::string& winPath);
// The name a search for winPath's last component alone finds among files (a link to a file
// included): the exact name first, else one equal without regard to case (the byte-wise
// smallest host name); empty when there is no such file or the path cannot be resolved.
std::string regularFileName(const std::string& winPath);

// False when the directory of winPath holds no name starting with "." that ends with suffix
// (no save journal there, say): an answer from the name resolver's table of the directory,
// without a look-up of any one name. True when it holds one, or cannot tell.
bool mayHoldHiddenNameEndingWith(const std::string& winPath, std::string_view suffix);

// lstat of an entry: a link is described as itself, never followed.
struct FileInfo;
[[nodiscard]] DosError entryInfo(const std::string& winPath, FileInfo& out);
// The same for the exact name only (no search for another letter case): a cheap test for a
// name the program made itself.
[[nodiscard]] DosError entryInfoExact(const std::string& winPath, FileInfo& out);
// What the host says about the entry at a host path (a link itself, not followed), for a
// name beside one that resolvePath found: 0, or 2 when there is no such entry.
[[nodiscard]] DosError hostEntryInfo(const std::string& hostPath, FileInfo& out);
// Deletes an entry that is not a directory without following a link and without the
// read-only refusal of deleteFile: for the program's own temporary files.
[[nodiscard]] DosError removeEntry(const std::string& winPath);
// fsync of the directory holding winPath, so that a new name in it survives a crash.
[[nodiscard]] DosError syncDirectoryOf(const std::string& winPath);
// True when this process may give a file it creates this owner and group.
bool canGiveOwnership(uint32_t owner, uint32_t group);
// True when the user uid could write the file described: its owner (who may change its mode),
// root, a member of its group where the group may write it, anyone where others may.
bool userCouldWrite(uint32_t uid, const FileInfo& file);
// The account name of a user, or the number when the system knows no name for it.
std::string userName(uint32_t uid);
// The user this process acts as (its effective user).
uint32_t currentUser();
bool fileExists(const std::string& winPath);  // a regular file
bool dirExists(const std::string& winPath);
bool isReadOnly(const std::string& winPath);  // a file the user cannot write
[[nodiscard]] DosError fileAttributes(const std::string& winPath, uint32_t& attr);
[[nodiscard]] DosError fileSize(const std::string& winPath, int64_t& size);
// Size and modification time (nanoseconds since 1970) of a regular file: what tells a file
// changed since something was made from it.
struct FileStamp {
    int64_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};
[[nodiscard]] DosError fileStamp(const std::string& winPath, FileStamp& out);

// ---- Drives -----------------------------------------------------------------------------
int64_t diskSize(char letter);         // -1 for a letter with no drive
int64_t diskFree(char letter);         // -1 for a letter with no drive
std::string volumeLabel(char letter);  // configured label, else the file system's, else ""

}  // namespace platform
