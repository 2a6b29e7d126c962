// The name resolver: per-directory tables of folded names, kept while the directory's change
// stamp holds, and the look-up step that checks a directory's stamp once.
#include "platform/nameresolver.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "platform/codepage.h"
#include "platform/filesystem.h"
#include "platform/internal.h"
#include "platform/lookupstep.h"

namespace platform {

namespace internal {

namespace {

constexpr int64_t kSecondNs = 1'000'000'000;
// A table kept up to date by this process's own changes is read again after as many changes
// as it holds names (so a batch reads the directory a constant number of times, whatever its
// size), and at least this often, while the directory keeps changing faster than its time
// stamps can tell (see valid()).
constexpr int64_t kOwnChangesRereadNs = 30 * kSecondNs;
constexpr std::size_t kOwnChangesRereadMin = 64;
// Directories whose tables are kept: at least this many, and more while their names together
// stay below the second figure (a scan of a library lists its directories before it checks
// their recordings; some tens of megabytes at most).
constexpr std::size_t kTablesKept = 16;
constexpr std::size_t kNamesKept = 400'000;
constexpr std::size_t kTablesKeptAtMost = 128;  // they are looked for one by one

int64_t nsOf(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * kSecondNs + t.tv_nsec;
}

bool sameStamp(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}


struct Entry {
    std::string host;
    unsigned char type = DT_UNKNOWN;
};

struct Table {
    struct stat stamp {};
    int64_t granularity = 0;
    int64_t knownAtNs = 0;   // when the table last said all the directory held
    int64_t readAtNs = 0;    // when the directory was last read whole
    bool settled = false;    // no change can hide behind the stamp any more
    bool ownChanges = false; // this process's changes were taken over since the last read
    std::size_t changesSinceRead = 0;
    std::size_t names = 0;
    // When a look-up last used the table (a tick of useClock): the least recently used goes
    // first when too many are kept. Set under the shared lock too, hence atomic.
    std::atomic<uint64_t> lastUse{0};
    // Folded Windows form -> the host names that have it, byte-wise smallest first.
    std::unordered_map<std::string, std::vector<Entry>> byFolded;
    // Host names starting with "." (the program's own temporary files and journals), any.
    std::set<std::string> hidden;

    void add(const std::string& host, unsigned char type) {
        if (!host.empty() && host[0] == '.') hidden.insert(host);
        bool ok = true;
        const std::string w = utf8ToWin1250(host, &ok);
        if (!ok) return;  // a name with no Windows-1250 form is never found by name
        std::vector<Entry>& bucket = byFolded[foldNameCase(w)];
        auto at = std::lower_bound(bucket.begin(), bucket.end(), host,
                                   [](const Entry& e, const std::string& h) { return e.host < h; });
        if (at != bucket.end() && at->host == host) {
            at->type = type;
            return;
        }
        bucket.insert(at, Entry{host, type});
        ++names;
    }
    void remove(const std::string& host) {
        hidden.erase(host);
        bool ok = true;
        const std::string w = utf8ToWin1250(host, &ok);
        if (!ok) return;
        const auto it = byFolded.find(foldNameCase(w));
        if (it == byFolded.end()) return;
        names -= std::erase_if(it->second, [&](const Entry& e) { return e.host == host; });
        if (it->second.empty()) byFolded.erase(it);
    }
    void settleCheck() {
        if (!settled && knownAtNs - nsOf(stamp.st_mtim) >= granularity) settled = true;
    }
};

std::atomic<uint64_t> useClock{0};

void markUsed(Table& t) {
    t.lastUse.store(useClock.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

struct Tables {
    // Look-ups in a table that needs nothing done share the lock (the workers of a batch look
    // up names all the time); reading, changing, adding and dropping tables take it alone.
    std::shared_mutex mutex;
    std::list<std::pair<std::string, std::shared_ptr<Table>>> kept;

    std::shared_ptr<Table> find(const std::string& hostDir) const {
        for (const auto& [dir, table] : kept) {
            if (dir == hostDir) return table;
        }
        return nullptr;
    }
    void put(const std::string& hostDir, std::shared_ptr<Table> t) {
        drop(hostDir);
        markUsed(*t);
        kept.emplace_front(hostDir, std::move(t));
        std::size_t names = 0;
        for (const auto& [dir, table] : kept) names += table->names;
        while (kept.size() > kTablesKeptAtMost ||
               (kept.size() > kTablesKept && names > kNamesKept)) {
            // The least recently used, never the one just put.
            auto oldest = std::next(kept.begin());
            for (auto it = oldest; it != kept.end(); ++it) {
                if (it->second->lastUse.load(std::memory_order_relaxed) <
                    oldest->second->lastUse.load(std::memory_order_relaxed))
                    oldest = it;
            }
            names -= oldest->second->names;
            kept.erase(oldest);
        }
    }
    void drop(const std::string& hostDir) {
        kept.remove_if([&](const auto& p) { return p.first == hostDir; });
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

// Whether a kept table still says what the directory with stamp st holds.
bool valid(Table& t, const struct stat& st, int64_t now) {
    if (!sameStamp(t.stamp, st)) return false;
    t.settleCheck();
    if (t.settled) return true;
    // The stamp was still young when the table last knew the directory whole: a change made
    // since in the same tick would have left it as it is. Known for long enough, it settles.
    if (now - nsOf(st.st_mtim) >= t.granularity && t.knownAtNs - nsOf(st.st_mtim) >= t.granularity)
        return t.settled = true;
    // A batch that writes into the directory keeps its stamp young all the time; what it
    // changed itself is in the table, and the directory is read again only now and then to
    // see what others changed in the same ticks (another program's change at any other
    // moment moves the stamp past this process's last one, and is seen at once).
    return t.ownChanges && now - t.readAtNs < kOwnChangesRereadNs &&
           t.changesSinceRead < std::max(t.names, kOwnChangesRereadMin);
}

std::atomic<int> directoryReads{0};

}  // namespace

// How far apart two changes of a directory may be and still leave it the same time stamp.
// Local file systems stamp with the kernel's coarse clock; a stamp without nanoseconds comes
// from a file system that keeps whole seconds (or two, FAT); on a network share the server's
// clock stamps, so a wider margin also covers a small difference between the clocks.
int64_t granularityNs(const std::string& hostDir, const struct stat& dirSt) {
    if (dirSt.st_mtim.tv_nsec == 0) return 2 * kSecondNs;
    struct statfs fs {};
    if (statfs(hostDir.c_str(), &fs) == 0) {
        switch (static_cast<unsigned long>(fs.f_type)) {
            case NFS_SUPER_MAGIC:
            case SMB_SUPER_MAGIC:
            case 0xFF534D42UL:  // CIFS
            case 0xFE534D42UL:  // SMB2
            case MSDOS_SUPER_MAGIC:
            case 0x2011BAB0UL:  // exFAT
            case FUSE_SUPER_MAGIC:
                return 2 * kSecondNs;
            default:
                break;
        }
    }
    timespec res{};
    if (clock_getres(CLOCK_REALTIME_COARSE, &res) != 0) return 10'000'000;
    return std::max<int64_t>(nsOf(res), 1'000'000);
}

int readDirectoryEntries(int fd, const std::function<void(const char*, unsigned char)>& each) {
    // One large buffer: a directory of thousands of names is read in a few calls (on a
    // network share, each is a round trip).
    constexpr std::size_t kBuffer = 256 * 1024;
    static thread_local std::unique_ptr<char[]> buffer;
    if (!buffer) buffer.reset(new char[kBuffer]);
    for (;;) {
        const ssize_t n = getdents64(fd, buffer.get(), kBuffer);
        if (n < 0) return errno;
        if (n == 0) return 0;
        for (ssize_t off = 0; off < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer.get() + off);
            off += e->d_reclen;
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            each(name, e->d_type);
        }
    }
}

namespace {

// Reads the directory's names into a new table; nullptr when it cannot be read.
std::shared_ptr<Table> readTable(const std::string& hostDir, const struct stat& st, int64_t now) {
    directoryReads.fetch_add(1, std::memory_order_relaxed);
    const int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto t = std::make_shared<Table>();
    const int err = readDirectoryEntries(
        fd, [&](const char* name, unsigned char type) { t->add(name, type); });
    close(fd);
    if (err != 0) return nullptr;
    t->stamp = st;
    t->granularity = granularityNs(hostDir, st);
    t->knownAtNs = now;
    t->readAtNs = now;
    t->settleCheck();
    return t;
}

}  // namespace

int64_t realtimeNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return nsOf(ts);
}

namespace {

// One change of this process at a time, in any directory; a look-up that finds a stamp it does
// not know waits for the change under way, which may be this process's own.
std::mutex changeMutex;
thread_local bool changing = false;

// Calls f with the table of hostDir, under the lock, once the table says what the directory
// holds now; false when hostDir is no directory or cannot be read.
template <typename F>
bool withTable(const std::string& hostDir, const struct stat* dirSt, F&& f) {
    struct stat st {};
    if (dirSt != nullptr) {
        st = *dirSt;
    } else if (!stepStat(hostDir, st)) {
        if (stat(hostDir.c_str(), &st) != 0) return false;
        rememberStepStat(hostDir, st);
    }
    if (!S_ISDIR(st.st_mode)) return false;
    const int64_t now = realtimeNs();
    Tables& all = tables();
    {
        // The usual case: a settled table of this very stamp, read by many at once.
        std::shared_lock shared(all.mutex);
        const std::shared_ptr<Table> kept = all.find(hostDir);
        if (kept && kept->settled && sameStamp(kept->stamp, st)) {
            markUsed(*kept);
            f(*kept);
            return true;
        }
    }
    std::unique_lock lock(all.mutex);
    std::shared_ptr<Table> t = all.find(hostDir);
    if (t && !sameStamp(t->stamp, st) && !changing) {
        // Another thread of this process may be changing the directory right now, and take
        // its change over into the table: asked again once it has.
        lock.unlock();
        {
            const std::lock_guard wait(changeMutex);
            if (stat(hostDir.c_str(), &st) != 0) return false;
        }
        rememberStepStat(hostDir, st);
        lock.lock();
        t = all.find(hostDir);
    }
    if (!t || !valid(*t, st, now)) {
        // Read outside the lock: another thread may look up names of another directory
        // meanwhile.
        lock.unlock();
        std::shared_ptr<Table> fresh = readTable(hostDir, st, now);
        lock.lock();
        if (!fresh) {
            all.drop(hostDir);
            return false;
        }
        // A directory this process keeps changing stays one: its table is trusted between
        // the reads now and then as before.
        if (t && t->ownChanges) fresh->ownChanges = true;
        all.put(hostDir, fresh);
        t = std::move(fresh);
    }
    markUsed(*t);
    f(*t);
    return true;
}

}  // namespace

std::string findHostName(const std::string& hostDir, const std::string& winName,
                         const struct stat* dirSt, unsigned char* type) {
    if (type) *type = DT_UNKNOWN;
    std::string out;
    withTable(hostDir, dirSt, [&](const Table& t) {
        const auto it = t.byFolded.find(foldNameCase(winName));
        if (it == t.byFolded.end()) return;
        const std::string exact = win1250ToUtf8(winName);
        const Entry* found = &it->second.front();
        for (const Entry& e : it->second) {
            if (e.host == exact) {
                found = &e;
                break;
            }
        }
        if (type) *type = found->type;
        out = found->host;
    });
    return out;
}

std::vector<std::string> hostNamesFolded(const std::string& hostDir, const std::string& winName,
                                         const struct stat* dirSt) {
    std::vector<std::string> out;
    withTable(hostDir, dirSt, [&](const Table& t) {
        const auto it = t.byFolded.find(foldNameCase(winName));
        if (it == t.byFolded.end()) return;
        for (const Entry& e : it->second) out.push_back(e.host);
    });
    return out;
}

bool holdsHiddenNameEndingWith(const std::string& hostDir, const struct stat* dirSt,
                               std::string_view suffix) {
    bool holds = true;  // a directory that cannot be read is not known to hold none
    withTable(hostDir, dirSt, [&](const Table& t) {
        holds = std::any_of(t.hidden.begin(), t.hidden.end(), [&](const std::string& h) {
            return h.size() >= suffix.size() &&
                   std::string_view(h).substr(h.size() - suffix.size()) == suffix;
        });
    });
    return holds;
}

DirectoryChange::DirectoryChange(const std::string& hostDir, const struct stat* dirSt)
    : dir_(hostDir) {
    changeMutex.lock();
    changing = true;
    forgetStepStat(hostDir);
    Tables& all = tables();
    std::unique_lock lock(all.mutex);
    std::shared_ptr<Table> t = all.find(hostDir);
    if (!t) return;
    struct stat st {};
    if (dirSt != nullptr && sameStamp(t->stamp, *dirSt)) {
        st = *dirSt;
    } else {
        // Changed since the look-up (another thread's change, or another program's): asked
        // again.
        lock.unlock();
        if (stat(hostDir.c_str(), &st) != 0) return;
        lock.lock();
        t = all.find(hostDir);
        if (!t) return;
    }
    // A table with the stamp the directory has just before the change takes it over, even
    // one read while the stamp was young: from then on it is read again now and then while
    // the changes go on (see valid()), as a table this process keeps up to date is.
    if (sameStamp(t->stamp, st)) {
        tracked_ = true;
        before_ = st;
    } else {
        all.drop(hostDir);
    }
}

DirectoryChange::~DirectoryChange() {
    changing = false;
    changeMutex.unlock();
}

void DirectoryChange::made(const std::string& removedName, const std::string& addedName,
                           unsigned char addedType) {
    Tables& all = tables();
    if (!tracked_) {
        std::lock_guard lock(all.mutex);
        all.drop(dir_);
        return;
    }
    struct stat after {};
    const bool statted = stat(dir_.c_str(), &after) == 0;
    const int64_t now = realtimeNs();
    std::lock_guard lock(all.mutex);
    std::shared_ptr<Table> t = all.find(dir_);
    if (!t) return;
    // Read again meanwhile by a look-up, the table holds the state before the change or after
    // it; anything else is another program's doing, which only reading the directory tells.
    if (!statted || (!sameStamp(t->stamp, before_) && !sameStamp(t->stamp, after))) {
        all.drop(dir_);
        return;
    }
    if (!removedName.empty()) t->remove(removedName);
    if (!addedName.empty()) t->add(addedName, addedType);
    if (!sameStamp(after, t->stamp)) t->settled = false;
    t->stamp = after;
    t->knownAtNs = now;
    t->ownChanges = true;
    ++t->changesSinceRead;
    rememberStepStat(dir_, after);
}

void seedDirectoryTable(const std::string& hostDir, const struct stat& dirSt, int64_t readStartNs,
                        const SeedName* names, std::size_t count) {
    auto t = std::make_shared<Table>();
    for (std::size_t i = 0; i < count; ++i) t->add(*names[i].hostName, names[i].type);
    t->stamp = dirSt;
    t->granularity = granularityNs(hostDir, dirSt);
    t->knownAtNs = readStartNs;
    t->readAtNs = readStartNs;
    t->settleCheck();
    Tables& all = tables();
    std::lock_guard lock(all.mutex);
    all.put(hostDir, std::move(t));
}

}  // namespace internal

int directoryReadCount() {
    return internal::directoryReads.load(std::memory_order_relaxed);
}

}  // namespace platform
