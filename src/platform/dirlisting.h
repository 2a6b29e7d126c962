// Reading one directory in a single pass, for a caller that picks its entries by name and type
// (the catalog): every name once, with the type the directory entry carries, and one fstatat
// for each name the caller actually lists. On a network share every call is a round trip, so
// nothing is asked twice.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filesystem.h"

namespace platform {

// What the directory entry says about a name; Unknown when it says nothing (file systems
// without d_type) or names a symbolic link, whose target only a stat tells.
enum class EntryKind : uint8_t { Directory, File, Other, Unknown };

struct ListedName {
    std::string name;      // Windows-1250, '?' where findFiles shows one
    std::string folded;    // name folded for matching without regard to case
    std::string hostName;  // as the directory holds it
    EntryKind kind = EntryKind::Unknown;
    unsigned char type = 0;  // the entry's own type (DT_REG, DT_LNK...), withheld or not
};

class DirectoryListing {
public:
    DirectoryListing() = default;
    ~DirectoryListing();
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    // Reads the names of a directory given as a Windows path ("C:\NAGR", "D:\"), "." and ".."
    // left out. 0, or the DOS error findFiles would give for the directory.
    [[nodiscard]] DosError read(const std::string& winDir);
    // The same for a host directory (UTF-8), for one that may have no Windows path: 0, or
    // the errno of what failed.
    [[nodiscard]] int readHost(const std::string& hostDir);
    const std::vector<ListedName>& names() const { return names_; }
    // True below a drive root, where findFiles also lists "." and "..".
    bool hasDotEntries() const { return hasDots_; }

    // The record findFiles gives for names()[index]: one fstatat, following a link (a dangling
    // link is described as itself, a system file). The result is kept, so asking again costs
    // nothing. Nothing when the name has gone meanwhile. The read-only bit comes from the
    // mode bits alone (no write bit for anyone); the access() check findFiles adds for files
    // of other owners and read-only mounts is left to those who use the bit.
    std::optional<SearchRec> describe(std::size_t index);
    // The record describe() already gave for names()[index], or nullptr; asks nothing.
    const SearchRec* described(std::size_t index) const {
        return index < looked_.size() && looked_[index] && described_[index]
                   ? &*described_[index]
                   : nullptr;
    }
    // ".." as findFiles gives it below a drive root (with the parent's time).
    SearchRec dotDotEntry() const;
    // Lets the directory go (describe() then finds nothing more that it has not found
    // already); what was read stays until the next read(), which reuses its memory.
    void closeDirectory();
    // The directory as read: its Windows path as given to read().
    const std::string& winDir() const { return winDir_; }

private:
    [[nodiscard]] int readNames(const std::string& hostDir, const struct stat* dirSt,
                                int64_t readStart);
    int dirFd_ = -1;
    bool hasDots_ = false;
    std::string winDir_;
    std::vector<ListedName> names_;
    std::vector<std::optional<SearchRec>> described_;
    std::vector<bool> looked_;
};

// A Windows wildcard mask ('*', '?') matched without regard to case exactly as findFiles
// matches it ("*.*" and "X.*" also take names without a dot, "*." only those), folded once
// for matching many names.
class WildcardMask {
public:
    explicit WildcardMask(const std::string& winMask);
    // False for a mask findFiles refuses as an invalid name (a forbidden character).
    bool valid() const { return valid_; }
    bool matches(const ListedName& n) const;

private:
    std::string folded_;
    bool valid_;
    bool suffixOnly_ = false;
};

// One entry of a host directory, with its type as a batch over a library needs it: a link is
// followed for a file, never for a directory (a link to a directory is neither).
struct HostEntry {
    std::string name;  // as the directory holds it
    std::string path;  // the directory's path and the name
    bool isDir = false;
    bool isFile = false;  // a regular file
};

// The entries of a host directory sorted by name (bytes), read once through a listing (which
// also gives the name resolver the directory's names, so that look-ups of the files beside
// them read it no more). 0, or the errno of what failed.
[[nodiscard]] int listHostDirectory(const std::string& dir, std::vector<HostEntry>& out);

}  // namespace platform
