// A directory's change stamp for a cache kept beside the directory's contents (the library
// index): the directory's identity and its modification and change times in full resolution.
// A name added, removed or renamed in it changes the stamp; a file rewritten in place does
// not. The change time is there because a copying tool (rsync -a, cp -p) may set the
// modification time back to an earlier value after adding names; it cannot set that one.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct DirectoryStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    // The stamp is older than the file system's granularity: a change after it shows as
    // another stamp. A younger one may hide a change made in the same tick, so a cache does
    // not trust it.
    bool settled = false;
    bool sameAs(const DirectoryStamp& o) const {
        return device == o.device && inode == o.inode && mtimeNs == o.mtimeNs &&
               ctimeNs == o.ctimeNs;
    }
};

// The stamp of a host directory (a link to one is followed). 0, or the errno of the stat;
// ENOTDIR when it is no directory.
[[nodiscard]] int directoryStamp(const std::string& hostDir, DirectoryStamp& out);

}  // namespace platform
