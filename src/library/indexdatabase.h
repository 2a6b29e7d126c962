// The workstation's index: a local SQLite database of data derived from the recordings (their
// analysis and the search rows). It is a cache and never the truth: anything in it can be
// thrown away and made again from the files. It lives at $XDG_CACHE_HOME/sonvera/index.sqlite
// (~/.cache/sonvera/index.sqlite), or where SONVERA_INDEX says, and never in a shared
// directory of recordings.
//
// Every call to SQLite goes through the checked statements of indexsql.h; a failure is kept
// here (the first since it was last taken) with SQLite's own words for the log and a Polish
// reason for the operator. A damaged index (SQLITE_CORRUPT or SQLITE_NOTADB, when opened or
// at any later call) is moved aside and made again by Remake, under an exclusive lock on
// path + ".lock" so that of several programs only one makes it; every open holds that lock
// shared while it looks the file over, so none opens a half-moved index.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace library {

struct IndexOpening;

// Where the index lives: SONVERA_INDEX when set, else $XDG_CACHE_HOME/sonvera/index.sqlite
// (an absolute XDG_CACHE_HOME only), else $HOME/.cache/sonvera/index.sqlite; empty when none
// of them gives a place.
std::string DefaultIndexPath();

// A failed call to SQLite.
struct SqlFailure {
    int code = 0;         // SQLite's extended result code
    std::string doing;    // what was asked ("BEGIN", the statement's first words)
    std::string message;  // SQLite's own message (English): for the log only
    bool Damaged() const;   // SQLITE_CORRUPT or SQLITE_NOTADB
    std::string Reason() const;  // Polish, for the operator ("brak miejsca na dysku")
};

class IndexDatabase {
public:
    enum class Mode {
        Create,        // creates the file (and its directory) when missing
        ExistingOnly,  // a missing file opens nothing (readers that only look)
    };

    // Opens the index at path (host path; a symbolic link there is refused, never followed)
    // with WAL and a busy timeout, and looks it over (its header, its schema, the first and
    // last rows of every table: a few milliseconds whatever its size). A file that is not a
    // SQLite database, is damaged, or is another program's database is moved aside (to
    // path + ".damaged-<time>") and a new one made; notice then gets the one line that says
    // so (UTF-8), for the caller's log, never an error for the user. Returns nothing when the
    // index cannot be had (no place for it, a read-only disk, or Mode ExistingOnly and no
    // file); why then gets the reason (Polish, UTF-8). Callers work on without it: the index
    // only saves work.
    static std::unique_ptr<IndexDatabase> Open(const std::string& path, Mode mode,
                                               std::string* why = nullptr,
                                               std::string* notice = nullptr);
    // Moves aside the index at path that damaged (an open index found damaged) was opened
    // from and makes a new one, as Open does; when another program has made it again
    // already (the file at path is no longer the damaged one) it is opened as it is.
    // damaged is closed first. Nothing, with why, when it cannot be done.
    static std::unique_ptr<IndexDatabase> Remake(std::unique_ptr<IndexDatabase> damaged,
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
    bool InMemory() const { return path_ == ":memory:"; }

    // Keeps a failed call (the first one until TakeFailure) and its line for the log.
    void NoteFailure(int code, const std::string& doing);
    // A failure seen since the last TakeFailure; it stays seen for Damaged().
    std::optional<SqlFailure> TakeFailure();
    // SQLITE_CORRUPT or SQLITE_NOTADB was seen on this connection: nothing it says can be
    // trusted, the index is to be made again.
    bool Damaged() const;
    // The lines for the log (SQLite's words) gathered since the last call.
    std::vector<std::string> TakeLog();

private:
    friend struct IndexOpening;
    IndexDatabase(sqlite3* db, std::string path, dev_t device, ino_t inode)
        : db_(db), path_(std::move(path)), device_(device), inode_(inode) {}

    sqlite3* db_;
    std::string path_;
    dev_t device_ = 0;  // the file opened, to tell it from one made again since
    ino_t inode_ = 0;
    std::mutex mutex_;
    mutable std::mutex failureMutex_;  // a writer thread and the reader note failures
    std::optional<SqlFailure> failure_;
    bool damaged_ = false;
    std::vector<std::string> log_;
};

}  // namespace library
