// The one name resolver of the platform layer: which host name in a directory a Windows name
// finds (exactly, else without regard to case), answered from a table of the directory's
// folded names that is kept while the directory's change stamp says nothing changed.
// Nothing outside src/platform uses it directly.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::internal {

// Every name of the open directory fd but "." and "..", with the type its entry gives, read in
// a few large reads. 0, or the errno of a read that failed.
[[nodiscard]] int readDirectoryEntries(int fd,
                                       const std::function<void(const char*, unsigned char)>& each);

// The host name in hostDir that winName finds: the exact name first, else one equal without
// regard to case (ties go to the byte-wise smallest host name); empty when nothing matches or
// hostDir is no directory. dirSt, when given, is a stat of hostDir the caller has just made,
// so that the look-up itself asks nothing; otherwise it costs one stat of the directory, or
// none where a LookupStep of this thread has checked the directory already. A directory whose
// stamp changed is read again. type receives the entry's type as the directory gave it
// (DT_REG, DT_DIR, DT_LNK, DT_UNKNOWN...).
std::string findHostName(const std::string& hostDir, const std::string& winName,
                         const struct stat* dirSt = nullptr, unsigned char* type = nullptr);

// Every host name in hostDir equal to winName without regard to case, byte-wise sorted.
std::vector<std::string> hostNamesFolded(const std::string& hostDir, const std::string& winName,
                                         const struct stat* dirSt = nullptr);

// Whether hostDir holds a name starting with "." that ends with suffix (a save journal), from
// its table; true also when the directory cannot be read.
bool holdsHiddenNameEndingWith(const std::string& hostDir, const struct stat* dirSt,
                               std::string_view suffix);

// A change this process makes in hostDir (a name created, renamed or removed), so that the
// directory's table takes it over instead of being read again: a batch that writes beside
// every file of a large directory then reads it a few times in all, not once per file. The
// changes of this process's threads are made one at a time while one lives (the kernel
// orders a directory's changes anyway). dirSt is a stat of hostDir made a moment ago by the
// look-up before the change, or nullptr. Only a table that was current just before the
// change takes it over; what another program changes meanwhile shows in the stamp.
class DirectoryChange {
public:
    DirectoryChange(const std::string& hostDir, const struct stat* dirSt);
    ~DirectoryChange();
    DirectoryChange(const DirectoryChange&) = delete;
    DirectoryChange& operator=(const DirectoryChange&) = delete;
    // The change was made: removedName is gone, addedName (of the given type) is there;
    // either may be empty.
    void made(const std::string& removedName, const std::string& addedName,
              unsigned char addedType);

private:
    std::string dir_;
    bool tracked_ = false;
    struct stat before_ {};
};

// The directory part of an absolute host path ("/" for a name in the root).
inline std::string hostDirOf(const std::string& host) {
    const std::size_t slash = host.find_last_of('/');
    return host.substr(0, slash == 0 || slash == std::string::npos ? 1 : slash);
}


// A directory's names read by someone else from the stamp dirSt on (the catalog's listing):
// the table is made from them instead of reading the directory again. readStartNs is the
// clock (nanoseconds since 1970) when dirSt was taken, before the names were read.
struct SeedName {
    const std::string* hostName;
    unsigned char type;
};
void seedDirectoryTable(const std::string& hostDir, const struct stat& dirSt, int64_t readStartNs,
                        const SeedName* names, std::size_t count);
int64_t realtimeNs();

// How far apart two changes of the directory may be and still leave it the same time stamp
// (its file system's granularity, with a margin on network shares).
int64_t granularityNs(const std::string& hostDir, const struct stat& dirSt);

}  // namespace platform::internal

namespace platform {

// For tests: how many times the name resolver has read a whole directory so far.
int directoryReadCount();

}  // namespace platform
