// The search store of the index: one row per recording of the directories searched (its
// description fields, cue times, duration and format, with the size and time of the
// recording and of its sidecar when it was read) and a full-text table over the folded
// texts. It is a cache and never the truth:
//   - a refresh reads again only the directories whose stamp changed since they were read
//     (a directory that changed recently is never trusted), and in them only the recordings
//     whose size or time, or whose sidecar, changed; recordings gone leave the store;
//   - every result is checked against the disk before it is given: a recording changed in
//     place is read again (and dropped when it no longer matches), one gone is dropped.
// The catalog's rows and the description dialog never read it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "descriptions/opis.h"
#include "library/indexdatabase.h"
#include "library/searchquery.h"

namespace platform {
class DirectoryListing;
}

namespace library {

// A recording as the store holds it.
struct IndexedRecording {
    std::string path;  // host path (absolute, normal)
    std::string dir;   // its directory
    int64_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    std::string sidecar;  // host path of its sidecar, empty when it has none
    int64_t sidecarSize = 0;
    int64_t sidecarMtimeNs = 0;
    int64_t sidecarCtimeNs = 0;
    bool readable = true;  // false: the recording could not be loaded (never a result)
    uint8_t kind = 0;
    int32_t durationMs = 0;
    std::array<int32_t, descriptions::kCueTimeCount> times{};  // ms, -1 when unset
    std::array<std::string, descriptions::kOpisFieldCount> fields;  // UTF-8, kOpisFields order
    // The stored analysis when it is fresh for the recording as indexed.
    std::optional<double> lufs, truePeak;

    // A description field by name ("Tyt"), UTF-8; empty for an unknown name.
    const std::string& Field(const char* name) const;
    int32_t IntroMs() const;  // IntMs, -1 when the recording has no intro
};

struct RefreshProgress {
    std::size_t directories = 0;  // directories looked at so far
    std::size_t toRead = 0;       // recordings found to read so far
    std::size_t read = 0;         // of them read
};

struct RefreshOptions {
    bool recursive = true;
    // Also compare the stamp of every recording and sidecar of a directory whose stamp is
    // unchanged (a file rewritten in place leaves its directory's stamp alone). Off only to
    // measure what it costs.
    bool verifyFiles = true;
    // Directories on file systems of their own that a refresh may enter below a root (the
    // library's other roots); it enters no other mount, and never a system tree
    // (IsSystemTree).
    std::vector<std::string> otherMounts;
    unsigned threads = 0;  // 0: the machine's cores
    std::function<void(const RefreshProgress&)> progress;  // from the calling thread
    const std::atomic<bool>* cancel = nullptr;
};

struct RefreshStats {
    std::size_t directoriesRead = 0;
    std::size_t directoriesTrusted = 0;  // unchanged stamps: not read
    std::size_t recordingsRead = 0;
    std::size_t recordingsRemoved = 0;
    std::size_t directoriesOutside = 0;  // on another file system or a system tree: not entered
    std::vector<std::string> errors;  // "PATH: reason" (UTF-8) of directories not readable
    bool cancelled = false;
    // Why the index could not be brought up to date (Polish: "brak miejsca na dysku"); empty
    // when every change was written. The refresh stops at the first failure.
    std::string storeFailure;
    bool damaged = false;  // the index is damaged: make it again (RemakeSearchIndex)
};

// A directory of the kernel's own (/proc, /sys, /dev, /run and below, or any directory on a
// pseudo file system such as proc, sysfs, cgroup, debugfs): never a place of recordings.
bool IsSystemTree(const std::string& hostDir);

class SearchStore {
public:
    explicit SearchStore(IndexDatabase& db);
    ~SearchStore();
    SearchStore(const SearchStore&) = delete;
    SearchStore& operator=(const SearchStore&) = delete;
    bool Usable() const { return usable_; }

    // Brings the rows of the directories under roots (host paths) up to date with the disk.
    // Every call to the index is checked: the first that fails ends the refresh, and
    // storeFailure (with damaged) says why.
    RefreshStats Refresh(const std::vector<std::string>& roots, const RefreshOptions& options);

    // The recordings under root (host directory, and its sub-directories) that match the
    // query, best first (text matches by rank, then by title), at most limit, each checked
    // against the disk first. Nothing when the index could not be asked (the database's
    // TakeFailure says why; Damaged() when it is damaged): never a partial answer.
    std::optional<std::vector<IndexedRecording>> Find(const std::string& root,
                                                      const SearchQuery& query, std::size_t limit);

    // How many readable recordings the store holds under root; nothing when it cannot say.
    std::optional<std::size_t> CountUnder(const std::string& root);

private:
    struct Statements;
    struct StoredDirectory;
    struct DirectoryWork;
    struct KnownRow;
    // The steps of a refresh for one directory: what the store had of it and its rows, its
    // rows gone with it, its listing (or, when its stamp is unchanged, its files' stamps)
    // compared with its rows, the changes written. Those that ask the index return false
    // when the call failed.
    bool storedDirectory(const std::string& dir, std::optional<StoredDirectory>& out);
    bool knownRows(const std::string& dir, std::vector<KnownRow>& out);
    bool forgetDirectory(const std::string& dir, RefreshStats& stats);
    void compareWithDisk(DirectoryWork& work, const std::optional<StoredDirectory>& stored,
                         platform::DirectoryListing& listing, const std::vector<KnownRow>& known,
                         unsigned threads);
    void compareFiles(DirectoryWork& work, const std::vector<KnownRow>& known, unsigned threads);
    bool storeDirectory(const DirectoryWork& work, RefreshStats& stats);

    std::optional<IndexedRecording> reread(const IndexedRecording& row);
    std::optional<std::vector<IndexedRecording>> query(const std::string& root,
                                                       const SearchQuery& q, std::size_t limit);

    struct QueryCache;
    IndexDatabase& db_;
    std::unique_ptr<Statements> statements_;
    std::unique_ptr<QueryCache> queries_;
    bool usable_ = false;
};

// The workstation's index with its search store, as a search opens it.
struct SearchIndex {
    std::unique_ptr<IndexDatabase> db;     // declared first: the store goes before it
    std::unique_ptr<SearchStore> store;    // null when no index could be had
    bool inMemory = false;                 // no index could be kept: one in memory instead

    SearchIndex() = default;
    SearchIndex(SearchIndex&&) = default;
    // The store (which finishes its statements under its database's lock) goes before the
    // database it was made on; the members' own order would replace the database first.
    SearchIndex& operator=(SearchIndex&& other) noexcept {
        store.reset();
        db = std::move(other.db);
        store = std::move(other.store);
        inMemory = other.inMemory;
        return *this;
    }
};

// Opens the index at DefaultIndexPath() with its search store. Where no index can be kept
// there and inMemoryAtWorst, a search works all the same from an index in memory (reading
// the whole library that time): inMemory is then set and why says why the kept one could not
// be had. notice gets the line of a damaged index moved aside. Without a store, why says why.
SearchIndex OpenSearchIndex(bool inMemoryAtWorst, std::string& why, std::string& notice);
// An index in memory with its search store (store null only when SQLite cannot make one).
SearchIndex OpenMemoryIndex();
// Moves the damaged index aside and makes it again (or opens the one another program made
// meanwhile), with a new store; false, with why, when it cannot (index then holds nothing).
bool RemakeSearchIndex(SearchIndex& index, std::string& why, std::string& notice);

// Loads one recording with its description from the disk into a row (the search store's
// reading, also for tests): readable is false when it could not be loaded.
IndexedRecording ReadRecordingRow(const std::string& hostPath, const std::string& sidecarHost);
// The same for a row whose stamps (path, size and time, and the sidecar's when it has one)
// were taken just before, as a refresh takes them when it compares the directory with the
// store: they are not asked again.
IndexedRecording ReadStampedRow(IndexedRecording stamped);

// A search of the library as find and "Szukaj" make it: the workstation's index opened,
// brought up to date under the directories searched and asked. Whatever goes wrong with the
// index, the answer is right or there is none: a damaged index is made again (and the search
// made again in it), and where the index cannot be written or read the search is made in an
// index in memory (reading the directories that time), saying in one line why.
struct LibrarySearch {
    std::vector<IndexedRecording> found;
    RefreshStats stats;  // of the refresh that gave the answer
    // The one line for the operator when the kept index could not be brought up to date or
    // asked (Polish: "indeks ... nie został uaktualniony: brak miejsca na dysku"); the answer
    // then came from memory. Empty when the kept index answered.
    std::string notUpdated;
    // Nothing could be searched (not even in memory): why, in Polish. found is then empty.
    std::string error;
    // For the log: an index moved aside, SQLite's own words of every failure.
    std::vector<std::string> log;
    bool cancelled = false;
};

// Searches under hostRoots (host directories: the current one, or the library's roots), at
// most limit recordings under each.
LibrarySearch SearchLibrary(const std::vector<std::string>& hostRoots, const SearchQuery& query,
                            std::size_t limit, const RefreshOptions& options);

// What `index` does: the kept index brought up to date under roots (made again when it is
// damaged). failure is empty when every change was written; else the reason (Polish).
struct IndexRefresh {
    RefreshStats stats;
    std::size_t recordings = 0;  // readable recordings under the roots afterwards
    std::string failure;
    std::vector<std::string> log;
};
IndexRefresh RefreshKeptIndex(const std::vector<std::string>& hostRoots,
                              const RefreshOptions& options);

}  // namespace library
