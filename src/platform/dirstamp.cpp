// Directory stamps, with the name resolver's notion of a settled one.
#include "platform/dirstamp.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/nameresolver.h"

namespace platform {

// The time is taken before the stat. The stamp is settled when the newer of mtime and ctime is at
// least granularityNs older than now; with a granularity of 2 s, a change 1 s ago is not settled.
// On failure out stays the zero stamp.
int directoryStamp(const std::string& hostDir, DirectoryStamp& out) {
    out = DirectoryStamp{};
    const int64_t now = internal::realtimeNs();
    struct stat st {};
    if (stat(hostDir.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    out.device = static_cast<uint64_t>(st.st_dev);
    out.inode = static_cast<uint64_t>(st.st_ino);
    out.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    out.ctimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    out.settled = now - std::max(out.mtimeNs, out.ctimeNs) >= internal::granularityNs(hostDir, st);
    return 0;
}

}  // namespace platform
