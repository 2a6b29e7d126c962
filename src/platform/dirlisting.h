// Reading one directory in a single pass, for a caller that picks its entries by name and type
// (the catalog): every name once, with the type the directory entry carries, and one fstatat
// for each name the caller actually lists. On a network share every call is a round trip, so
// nothing is asked twice.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filesystem.h"

namespace platform {

namespace internal {
struct ListedDirectory;
}

// What the directory entry says about a name; Unknown when it says nothing (file systems
// without d_type) or names a symbolic link, whose target only a stat tells.
enum class EntryKind : uint8_t { Directory, File, Other, Unknown };

struct ListedName {
    std::string name;      // Windows-1250, '?' where findFiles shows one
    std::string folded;    // name folded for matching without regard to case
    std::string hostName;  // as the directory holds it
    EntryKind kind = EntryKind::Unknown;
};

class DirectoryListing {
public:
    DirectoryListing() = default;
    ~DirectoryListing();
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    // Reads the names of a directory given as a Windows path ("C:\NAGR", "D:\"), "." and ".."
    // left out. 0, or the DOS error findFiles would give for the directory.
    int read(const std::string& winDir);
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

class ListedDirectoryIndex;

// While one lives, the lookups of names in the listed directory made on its thread come from
// the listing instead of the file system: resolving a path of that directory, the name a
// search for one name finds, the test for a name the program made itself. A batch that reads
// many files of one directory and looks up their sidecars and envelopes without regard to
// case (the library scan) so reads the directory once instead of asking it again for every
// name. The listing is a snapshot: a name made after it is not seen; a name removed since is
// found missing when the file itself is asked for. It is meant for readers: the first
// write-type operation on its thread (creating, writing, renaming or deleting a file, as the
// finishing of an interrupted save does) ends its answers, and every lookup after that asks
// the file system again. The listing must outlive the scope; scopes do not nest.
class ListedDirectoryScope {
public:
    explicit ListedDirectoryScope(const DirectoryListing& listing);
    // The same with the lookups prepared beforehand (see ListedDirectoryIndex); no scope when
    // the index no longer holds.
    explicit ListedDirectoryScope(const ListedDirectoryIndex& index);
    ~ListedDirectoryScope();
    ListedDirectoryScope(const ListedDirectoryScope&) = delete;
    ListedDirectoryScope& operator=(const ListedDirectoryScope&) = delete;

private:
    void activate(const ListedDirectoryIndex& index);
    std::unique_ptr<ListedDirectoryIndex> owned_;
    const internal::ListedDirectory* active_ = nullptr;  // null when another scope was active
};

// What a ListedDirectoryScope answers from, prepared once for a listing that is kept (the
// catalog's), so that a scope can be put in force for every page of rows without going over
// all the names again. It holds only while the process writes nothing: the first write-type
// operation of any thread after it was made (a file the catalog deletes or renames, a
// description saved) retires it, since the listing may no longer say what the directory
// holds; scopes made from it then answer nothing and every lookup asks the file system. The
// listing must outlive it.
class ListedDirectoryIndex {
public:
    explicit ListedDirectoryIndex(const DirectoryListing& listing);
    ~ListedDirectoryIndex();
    ListedDirectoryIndex(const ListedDirectoryIndex&) = delete;
    ListedDirectoryIndex& operator=(const ListedDirectoryIndex&) = delete;
    // False once a write-type operation ran since it was made, or when the directory could
    // not be opened.
    bool current() const;

private:
    friend class ListedDirectoryScope;
    internal::ListedDirectory* dir_ = nullptr;
    uint64_t writes_ = 0;
};

// The name a search for winPath's last component alone finds among regular files, when a
// ListedDirectoryScope covers its directory and the listing knows the entry's type: the
// exact name first, else one equal without regard to case (the byte-wise smallest host
// name). An empty string when the listing has no such file; nothing when no scope covers the
// directory or only a stat could tell (a link, an entry without a type), so that the caller
// asks the file system as usual.
std::optional<std::string> listedFileName(const std::string& winPath);

// Whether the listing in force over winPath's directory holds a hidden name (one starting
// with ".") that ends with suffix, such as a save journal: a question answered without a
// look-up of winPath's own name. Nothing when no ListedDirectoryScope covers the directory.
std::optional<bool> listedHiddenNameEndingWith(const std::string& winPath,
                                               std::string_view suffix);

// For tests: read directories as on a file system whose entries carry no type (DT_UNKNOWN),
// so that every type comes from a stat.
void setEntryTypesWithheld(bool withheld);

}  // namespace platform
