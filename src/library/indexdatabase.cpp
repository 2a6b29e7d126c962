// Opening the index: the place, the checks that it is ours and whole, WAL and the busy
// timeout, the table of the stores' versions, and making it again when it is damaged.
#include "library/indexdatabase.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include "library/indexsql.h"
#ifdef SONVERA_TESTING
#include "library/indextesthooks.h"
#endif
#include "platform/codepage.h"
#include "platform/doserror.h"
#include "services/dialogs.h"

namespace library {

namespace fs = std::filesystem;

namespace {

// "SonV": the index's application id, so another program's database is told from ours.
constexpr int kApplicationId = 0x536F6E56;
constexpr int kBusyTimeoutMs = 5000;
// How long an open waits for another program making the index again (that takes well under
// a second: the new index is empty) before it works without the index.
constexpr auto kRemakeWait = std::chrono::seconds(20);

// The operator's words for an errno (UTF-8).
std::string errnoText(int err) {
    return platform::win1250ToUtf8(services::ErrorText(platform::dosErrorFromErrno(err)));
}

#ifdef SONVERA_TESTING
std::atomic<int> testPageLimit{0};
std::atomic<int> testBusyTimeoutMs{0};
std::atomic<int> testOpenCount{0};
#endif

int busyTimeoutMs() {
#ifdef SONVERA_TESTING
    if (testBusyTimeoutMs.load() > 0) return testBusyTimeoutMs.load();
#endif
    return kBusyTimeoutMs;
}

std::string envValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The lock beside the index that its remaking takes exclusive and every open shared. Without
// a lock file (a folder that cannot be written) there is no lock, and no remaking either:
// the damaged index could not be moved aside there anyway.
class IndexLock {
public:
    explicit IndexLock(const std::string& indexPath) {
        const std::string path = indexPath + ".lock";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) fd_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    ~IndexLock() {
        if (fd_ >= 0) ::close(fd_);  // the lock goes with the descriptor
    }
    IndexLock(const IndexLock&) = delete;
    IndexLock& operator=(const IndexLock&) = delete;
    bool Present() const { return fd_ >= 0; }
    // Takes the lock shared or exclusive, waiting at most kRemakeWait; false when not had.
    bool Take(bool exclusive) {
        if (fd_ < 0) return false;
        const auto until = std::chrono::steady_clock::now() + kRemakeWait;
        for (;;) {
            if (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
            if (errno != EWOULDBLOCK && errno != EINTR) return false;
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void Release() {
        if (fd_ >= 0) ::flock(fd_, LOCK_UN);
    }

private:
    int fd_ = -1;
};

struct FileId {
    bool exists = false;
    bool link = false;
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;
};

FileId fileId(const std::string& path) {
    FileId id;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return id;
    id.exists = true;
    id.link = S_ISLNK(st.st_mode);
    id.regular = S_ISREG(st.st_mode);
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return id;
}

// A connection to path. A symbolic link there is not followed (SQLite refuses it too). The
// WAL and its index are kept when the connection closes: when the index has been moved
// aside and made again meanwhile, a connection to the old one that closes last would
// otherwise delete the new one's WAL and shared memory by name.
sqlite3* openFile(const std::string& path, bool create, int& code) {
    sqlite3* db = nullptr;
    // Every use of the connection is under the index's own lock (Lock()): SQLite's lock around
    // each call would only be taken again, some hundred times for a row of the search store.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) |
                      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (code != SQLITE_OK) {
        if (db != nullptr) code = sqlite3_extended_errcode(db);
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs());
    int persist = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    return db;
}

// Moves the file and its WAL companions aside; the new name, or empty when it could not.
std::string moveAside(const std::string& path) {
    static std::atomic<int> made{0};
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    // The process and a count in the name: two remakings in one second keep both files.
    const std::string aside = path + ".damaged-" + stamp + "-" + std::to_string(::getpid()) +
                              "-" + std::to_string(made.fetch_add(1));
    if (::rename(path.c_str(), aside.c_str()) != 0) return {};
    for (const char* suffix : {"-wal", "-shm"}) {
        // A WAL left at the old name would be read into the new index as its own.
        const std::string from = path + suffix, to = aside + suffix;
        if (::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) ::unlink(from.c_str());
    }
    return aside;
}

}  // namespace

bool SqlFailure::Damaged() const {
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string SqlFailure::Reason() const {
    switch (code & 0xFF) {
        case SQLITE_FULL:
            return "brak miejsca na dysku";
        case SQLITE_READONLY:
            return "indeks jest tylko do odczytu";
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "indeks jest zajęty przez inny program dłużej niż " +
                   std::to_string(kBusyTimeoutMs / 1000) + " s";
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return "indeks jest uszkodzony";
        case SQLITE_IOERR:
            return "błąd odczytu lub zapisu dysku";
        case SQLITE_CANTOPEN:
            return "zbioru indeksu nie można otworzyć";
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return "brak uprawnień";
        case SQLITE_NOMEM:
            return "brak pamięci";
        default:
            return "błąd bazy danych indeksu (kod " + std::to_string(code) + ")";
    }
}

namespace {

enum class Verdict { Ours, New, Foreign, Damaged, Failed };

// Looks the open database over: whether it is ours, a new empty one, another program's, or
// damaged; Failed when it could not be read for another reason (then noted on db). The look
// is bounded whatever the index's size: the header and schema (page 1), and the first and
// last rows of every table, which takes a path from each table's root to its leaves.
Verdict judge(IndexDatabase& db) {
    auto verdictOf = [&db] {
        const std::optional<SqlFailure> f = db.TakeFailure();
        return f && f->Damaged() ? Verdict::Damaged : Verdict::Failed;
    };
    SqlStatement id(db, "PRAGMA application_id");
    if (!id || id.Next() != SqlStatement::Step::Row) return verdictOf();
    const int64_t appId = id.Int(0);
    SqlStatement tables(db, "SELECT name, sql FROM sqlite_master WHERE type = 'table'");
    if (!tables) return verdictOf();
    std::vector<std::pair<std::string, bool>> names;  // with whether it has a rowid
    int objects = 0;
    for (;;) {
        const SqlStatement::Step s = tables.Next();
        if (s == SqlStatement::Step::Failed) return verdictOf();
        if (s == SqlStatement::Step::Done) break;
        ++objects;
        const std::string sql = tables.Text(1);
        if (sql.rfind("CREATE VIRTUAL", 0) == 0) continue;  // its shadow tables are looked at
        names.emplace_back(tables.Text(0), sql.find("WITHOUT ROWID") == std::string::npos);
    }
    if (appId == 0 && objects == 0) return Verdict::New;
    if (appId != kApplicationId) return Verdict::Foreign;
    for (const auto& [name, hasRowid] : names) {
        std::string quoted = "\"";
        for (const char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += "\"";
        std::vector<std::string> probes = {"SELECT * FROM " + quoted + " LIMIT 1"};
        if (hasRowid) probes.push_back("SELECT * FROM " + quoted + " ORDER BY rowid DESC LIMIT 1");
        for (const std::string& p : probes) {
            SqlStatement probe(db, p);
            if (!probe || probe.Next() == SqlStatement::Step::Failed) return verdictOf();
        }
    }
    return Verdict::Ours;
}

// Sets up an open database that is ours or new: WAL, the id, the stores' table.
bool prepare(IndexDatabase& db, bool isNew) {
    // WAL lets a search read while a batch writes; a lost last row after a power cut costs
    // only its analysis again. The WAL is kept between connections (see openFile), cut back
    // to a few megabytes.
    if (!ExecSql(db, "PRAGMA journal_mode=WAL") || !ExecSql(db, "PRAGMA synchronous=NORMAL") ||
        !ExecSql(db, "PRAGMA journal_size_limit=4194304"))
        return false;
    if (isNew && !ExecSql(db, "PRAGMA application_id=" + std::to_string(kApplicationId)))
        return false;
    if (!ExecSql(db, "CREATE TABLE IF NOT EXISTS stores (name TEXT PRIMARY KEY,"
                     " version INTEGER NOT NULL)"))
        return false;
#ifdef SONVERA_TESTING
    if (testPageLimit.load() > 0 && !db.InMemory() &&
        !ExecSql(db, "PRAGMA max_page_count=" + std::to_string(testPageLimit.load())))
        return false;
#endif
    return true;
}

std::string reasonOf(int code) {
    SqlFailure f;
    f.code = code;
    return f.Reason();
}

}  // namespace

std::string DefaultIndexPath() {
    const std::string overridden = envValue("SONVERA_INDEX");
    if (!overridden.empty()) return overridden;
    std::string cache = envValue("XDG_CACHE_HOME");
    if (cache.empty() || cache.front() != '/') {
        const std::string home = envValue("HOME");
        if (home.empty()) return {};
        cache = home + "/.cache";
    }
    return cache + "/sonvera/index.sqlite";
}

std::unique_ptr<IndexDatabase> IndexDatabase::OpenInMemory() {
    int code = 0;
    sqlite3* db = openFile(":memory:", true, code);
    if (db == nullptr) return nullptr;
    std::unique_ptr<IndexDatabase> index(new IndexDatabase(db, ":memory:", 0, 0));
    if (!prepare(*index, true)) return nullptr;
    index->TakeLog();  // an in-memory database's WAL pragma says "memory": nothing to log
    return index;
}

namespace {

// How an open went: the index, or why not.
struct Opened {
    std::unique_ptr<IndexDatabase> index;
    std::string why;
    bool damaged = false;  // the file at path is damaged or another program's: remake it
    FileId id;             // the file judged
};

}  // namespace

// The steps of Open and Remake that need the private constructor.
struct IndexOpening {
    static Opened openAndJudge(const std::string& path, bool create) {
        Opened o;
        int code = 0;
        o.id = fileId(path);
        sqlite3* handle = openFile(path, create, code);
        if (handle == nullptr) {
            o.why = path + ": " + reasonOf(code);
            return o;
        }
        const FileId opened = fileId(path);
        std::unique_ptr<IndexDatabase> db(
            new IndexDatabase(handle, path, opened.device, opened.inode));
        o.id = opened;
        const Verdict verdict = judge(*db);
        if (verdict == Verdict::Damaged || verdict == Verdict::Foreign) {
            o.damaged = true;
            o.index = std::move(db);  // for Remake: the file it judged
            return o;
        }
        if (verdict == Verdict::Failed || !prepare(*db, verdict == Verdict::New)) {
            const std::optional<SqlFailure> f = db->TakeFailure();
            if (f && f->Damaged()) {
                o.damaged = true;
                o.index = std::move(db);
                return o;
            }
            o.why = path + ": " + (f ? f->Reason() : std::string("indeksu nie można przygotować"));
            return o;
        }
        o.index = std::move(db);
        return o;
    }

    static std::unique_ptr<IndexDatabase> remake(const std::string& path, FileId damaged,
                                                 std::unique_ptr<IndexDatabase> old,
                                                 std::string* why, std::string* notice) {
        auto fail = [why](const std::string& reason) {
            if (why) *why = reason;
            return nullptr;
        };
        old.reset();  // closed before its file is moved
        IndexLock lock(path);
        if (!lock.Take(true))
            return fail(path + ": indeks jest uszkodzony, a nie można go zrobić od nowa" +
                        (lock.Present() ? " (inny program robi go zbyt długo)"
                                        : " (katalogu indeksu nie można zapisać)"));
        const FileId now = fileId(path);
        if (now.link) return fail(path + ": to dowiązanie symboliczne, indeks go nie zastąpi");
        if (now.exists && (now.device != damaged.device || now.inode != damaged.inode)) {
            // Another program made it again while this one waited: opened as it is.
            Opened o = openAndJudge(path, true);
            if (o.damaged || !o.index) {
                return fail(o.why.empty() ? path + ": indeks jest uszkodzony" : o.why);
            }
            return std::move(o.index);
        }
        if (now.exists) {
            const std::string aside = moveAside(path);
            if (aside.empty())
                return fail(path + ": indeks jest uszkodzony albo obcy, a nie można go odłożyć (" +
                            errnoText(errno) + ")");
            if (notice)
                *notice = "indeks " + path + " był uszkodzony albo obcy: odłożony jako " + aside +
                          ", zrobiony od nowa";
        }
        Opened o = openAndJudge(path, true);
        if (!o.index || o.damaged)
            return fail(o.why.empty() ? path + ": indeksu nie można zrobić od nowa" : o.why);
        return std::move(o.index);
    }
};

std::unique_ptr<IndexDatabase> IndexDatabase::Open(const std::string& path, Mode mode,
                                                   std::string* why, std::string* notice) {
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return nullptr;
    };
    if (path.empty()) return fail("nie ma miejsca na indeks (brak HOME i XDG_CACHE_HOME)");
#ifdef SONVERA_TESTING
    ++testOpenCount;
#endif
    const FileId id = fileId(path);
    if (id.link)
        return fail(path + ": to dowiązanie symboliczne; indeks nie idzie za nim (usuń je albo" +
                    " wskaż SONVERA_INDEX inne miejsce)");
    if (!id.exists && mode == Mode::ExistingOnly) return fail("indeksu jeszcze nie ma: " + path);
    if (id.exists && !id.regular) return fail(path + ": to nie jest zbiór");
    if (!id.exists) {
        std::error_code ec;
        const fs::path dir = fs::path(path).parent_path();
        if (!dir.empty()) fs::create_directories(dir, ec);
        if (ec) return fail(dir.string() + ": katalogu indeksu nie można zrobić (" +
                            errnoText(ec.value()) + ")");
    }
    Opened o;
    {
        // Shared while the file is looked over: a program making the index again waits, and
        // none is looked over half made.
        IndexLock lock(path);
        lock.Take(false);
        o = IndexOpening::openAndJudge(path, mode == Mode::Create);
    }
    if (!o.damaged) {
        if (!o.index) return fail(o.why);
        return std::move(o.index);
    }
    if (mode == Mode::ExistingOnly) return fail(path + ": to nie jest indeks programu albo jest uszkodzony");
    return IndexOpening::remake(path, o.id, std::move(o.index), why, notice);
}

std::unique_ptr<IndexDatabase> IndexDatabase::Remake(std::unique_ptr<IndexDatabase> damaged,
                                                     std::string* why, std::string* notice) {
    if (!damaged || damaged->InMemory()) {
        if (why) *why = "indeksu w pamięci nie robi się od nowa";
        return nullptr;
    }
    const std::string path = damaged->path_;
    FileId id;
    id.exists = true;
    id.device = damaged->device_;
    id.inode = damaged->inode_;
    return IndexOpening::remake(path, id, std::move(damaged), why, notice);
}

IndexDatabase::~IndexDatabase() {
    sqlite3_close(db_);
}

void IndexDatabase::NoteFailure(int code, const std::string& doing) {
    const std::lock_guard lock(failureMutex_);
    SqlFailure f;
    f.code = code;
    f.doing = doing;
    f.message = sqlite3_errmsg(db_) ? sqlite3_errmsg(db_) : "";
    if (f.Damaged()) damaged_ = true;
    log_.push_back("indeks " + path_ + ": SQLite: " + doing + ": " + f.message + " (" +
                   std::to_string(code) + ")");
    if (!failure_) failure_ = std::move(f);
}

std::optional<SqlFailure> IndexDatabase::TakeFailure() {
    const std::lock_guard lock(failureMutex_);
    std::optional<SqlFailure> f = std::move(failure_);
    failure_.reset();
    return f;
}

bool IndexDatabase::Damaged() const {
    const std::lock_guard lock(failureMutex_);
    return damaged_;
}

std::vector<std::string> IndexDatabase::TakeLog() {
    const std::lock_guard lock(failureMutex_);
    std::vector<std::string> out = std::move(log_);
    log_.clear();
    return out;
}

bool IndexDatabase::EnsureStore(const std::string& store, int version, const std::string& tables,
                                const std::string& createSql) {
    auto lock = Lock();
    // Under the write lock, so two programs opening a new index make the store once.
    SqlTransaction t(*this);
    if (!t.Begun()) return false;
    bool current = false;
    {
        SqlStatement st(*this, "SELECT version FROM stores WHERE name=?1");
        if (!st) return false;
        st.Bind(1, store);
        const SqlStatement::Step s = st.Next();
        if (s == SqlStatement::Step::Failed) return false;
        current = s == SqlStatement::Step::Row && st.Int(0) == version;
    }
    if (current) return t.Commit();
    std::string sql;
    std::size_t from = 0;
    while (from < tables.size()) {
        std::size_t comma = tables.find(',', from);
        if (comma == std::string::npos) comma = tables.size();
        sql += "DROP TABLE IF EXISTS " + tables.substr(from, comma - from) + ";";
        from = comma + 1;
    }
    if (!ExecSql(*this, sql + createSql)) return false;
    // The store's name and version go in as values, never as text of the statement.
    SqlStatement put(*this, "INSERT OR REPLACE INTO stores(name, version) VALUES(?1, ?2)");
    if (!put) return false;
    put.Bind(1, store);
    put.Bind(2, static_cast<int64_t>(version));
    return put.Run() && t.Commit();
}

#ifdef SONVERA_TESTING
void setIndexPageLimitForTests(int pages) {
    testPageLimit = pages;
}

void setIndexBusyTimeoutForTests(int ms) {
    testBusyTimeoutMs = ms;
}

int indexOpenCountForTests() {
    return testOpenCount.load();
}
#endif

}  // namespace library
