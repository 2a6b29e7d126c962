// The workstation's index: a local SQLite database of data derived from the recordings (their
// analysis now; the search rows later). It is a cache and never the truth: anything in it can
// be thrown away and made again from the files. It lives at
// $XDG_CACHE_HOME/sonvera/index.sqlite (~/.cache/sonvera/index.sqlite), or where SONVERA_INDEX
// says, and never in a shared directory of recordings.
#pragma once

#include <memory>
#include <mutex>
#include <string>

struct sqlite3;

namespace library {

// Where the index lives: SONVERA_INDEX when set, else $XDG_CACHE_HOME/sonvera/index.sqlite
// (an absolute XDG_CACHE_HOME only), else $HOME/.cache/sonvera/index.sqlite; empty when none
// of them gives a place.
std::string DefaultIndexPath();

class IndexDatabase {
public:
    enum class Mode {
        Create,        // creates the file (and its directory) when missing
        ExistingOnly,  // a missing file opens nothing (readers that only look)
    };

    // Opens the index at path (host path) with WAL and a busy timeout. A file that is not a
    // SQLite database, is damaged, or is another program's database is moved aside (to
    // path + ".damaged-<time>") and a new one made; notice then gets the one line that says
    // so (UTF-8), for the caller's log, never an error for the user. Returns nothing when the
    // index cannot be had (no place for it, a read-only disk, or Mode ExistingOnly and no
    // file); why then gets the reason (UTF-8). Callers work on without it: the index only
    // saves work.
    static std::unique_ptr<IndexDatabase> Open(const std::string& path, Mode mode,
                                               std::string* why = nullptr,
                                               std::string* notice = nullptr);
    // An index in memory, gone with the process: for a search where no index can be kept
    // (it reads the whole library each time, and finds all the same). Nothing only when
    // SQLite cannot make one.
    static std::unique_ptr<IndexDatabase> OpenInMemory();
    ~IndexDatabase();
    IndexDatabase(const IndexDatabase&) = delete;
    IndexDatabase& operator=(const IndexDatabase&) = delete;

    // Makes the tables of one store of the index (analysis, recordings, ...) as createSql
    // says, when the store is missing or was made at another version; its older tables are
    // dropped first (their rows are derived data). tables lists the store's tables (to
    // drop). Returns false when the statements fail.
    bool EnsureStore(const std::string& store, int version, const std::string& tables,
                     const std::string& createSql);

    // The connection, for the stores' statements; use it under Lock().
    sqlite3* Handle() const { return db_; }
    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }
    const std::string& Path() const { return path_; }

private:
    IndexDatabase(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

    sqlite3* db_;
    std::string path_;
    std::mutex mutex_;
};

}  // namespace library
