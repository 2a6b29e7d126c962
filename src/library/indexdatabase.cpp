// Opening the index: the place, the checks that it is ours and whole, WAL and the busy
// timeout, and the table of the stores' versions.
#include "library/indexdatabase.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>

namespace library {

namespace fs = std::filesystem;

namespace {

// "SonV": the index's application id, so another program's database is told from ours.
constexpr int kApplicationId = 0x536F6E56;
constexpr int kBusyTimeoutMs = 5000;

std::string envValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// One integer of a query's first row, or nothing when the query fails.
std::optional<long long> queryInt(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return std::nullopt;
    std::optional<long long> v;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return std::nullopt;
    return v ? v : std::optional<long long>(0);
}

enum class Verdict { Ours, New, Unusable };

// Whether the open database is ours, a new empty one, or not for us (not SQLite, damaged,
// another program's).
Verdict judge(sqlite3* db) {
    const std::optional<long long> id = queryInt(db, "PRAGMA application_id");
    const std::optional<long long> objects = queryInt(db, "SELECT count(*) FROM sqlite_master");
    if (!id || !objects) return Verdict::Unusable;
    if (*id == kApplicationId) return Verdict::Ours;
    if (*id == 0 && *objects == 0) return Verdict::New;
    return Verdict::Unusable;
}

sqlite3* openFile(const std::string& path, bool create) {
    sqlite3* db = nullptr;
    // Every use of the connection is under the index's own lock (Lock()): SQLite's lock around
    // each call would only be taken again, some hundred times for a row of the search store.
    const int flags =
        SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return db;
}

// Moves the file and its WAL companions aside; the new name, or empty when it could not.
std::string moveAside(const std::string& path) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    const std::string aside = path + ".damaged-" + stamp;
    std::error_code ec;
    fs::rename(path, aside, ec);
    if (ec) return {};
    for (const char* suffix : {"-wal", "-shm"}) {
        std::error_code ignored;
        fs::rename(path + suffix, aside + suffix, ignored);
    }
    return aside;
}

// Sets up an open database that is ours or new: WAL, the id, the stores' table.
bool prepare(sqlite3* db, bool isNew) {
    // WAL lets a search read while a batch writes; a lost last row after a power cut costs
    // only its analysis again.
    if (!exec(db, "PRAGMA journal_mode=WAL") || !exec(db, "PRAGMA synchronous=NORMAL"))
        return false;
    if (isNew && !exec(db, "PRAGMA application_id=" + std::to_string(kApplicationId))) return false;
    return exec(
        db, "CREATE TABLE IF NOT EXISTS stores (name TEXT PRIMARY KEY, version INTEGER NOT NULL)");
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
    sqlite3* db = openFile(":memory:", true);
    if (db == nullptr) return nullptr;
    if (!prepare(db, true)) {
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<IndexDatabase>(new IndexDatabase(db, ":memory:"));
}

std::unique_ptr<IndexDatabase> IndexDatabase::Open(const std::string& path, Mode mode,
                                                   std::string* why, std::string* notice) {
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return nullptr;
    };
    if (path.empty()) return fail("nie ma miejsca na indeks (brak HOME i XDG_CACHE_HOME)");
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    if (!exists && mode == Mode::ExistingOnly) return fail("indeksu jeszcze nie ma: " + path);
    if (!exists) {
        const fs::path dir = fs::path(path).parent_path();
        if (!dir.empty()) fs::create_directories(dir, ec);
    }
    if (exists && !fs::is_regular_file(path, ec)) return fail(path + ": to nie jest zbiór");

    sqlite3* db = openFile(path, mode == Mode::Create);
    if (db == nullptr) return fail(path + ": indeksu nie można otworzyć");
    Verdict verdict = judge(db);
    if (verdict == Verdict::Unusable) {
        sqlite3_close(db);
        if (mode == Mode::ExistingOnly) return fail(path + ": to nie jest indeks programu");
        const std::string aside = moveAside(path);
        if (aside.empty())
            return fail(path + ": obcy albo uszkodzony indeks, nie można go odłożyć");
        if (notice)
            *notice = "indeks " + path + " był uszkodzony albo obcy: odłożony jako " + aside +
                      ", zrobiony od nowa";
        db = openFile(path, true);
        if (db == nullptr) return fail(path + ": indeksu nie można zrobić");
        verdict = judge(db);
    }
    if (verdict == Verdict::Unusable || !prepare(db, verdict == Verdict::New)) {
        sqlite3_close(db);
        return fail(path + ": indeksu nie można przygotować");
    }
    return std::unique_ptr<IndexDatabase>(new IndexDatabase(db, path));
}

IndexDatabase::~IndexDatabase() {
    sqlite3_close(db_);
}

bool IndexDatabase::EnsureStore(const std::string& store, int version, const std::string& tables,
                                const std::string& createSql) {
    auto lock = Lock();
    // Under the write lock, so two programs opening a new index make the store once.
    if (!exec(db_, "BEGIN IMMEDIATE")) return false;
    sqlite3_stmt* st = nullptr;
    bool current = false;
    if (sqlite3_prepare_v2(db_, "SELECT version FROM stores WHERE name=?1", -1, &st, nullptr) ==
        SQLITE_OK) {
        sqlite3_bind_text(st, 1, store.c_str(), -1, SQLITE_TRANSIENT);
        current = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == version;
    }
    sqlite3_finalize(st);
    if (current) return exec(db_, "COMMIT");
    std::string sql;
    std::size_t from = 0;
    while (from < tables.size()) {
        std::size_t comma = tables.find(',', from);
        if (comma == std::string::npos) comma = tables.size();
        sql += "DROP TABLE IF EXISTS " + tables.substr(from, comma - from) + ";";
        from = comma + 1;
    }
    bool ok = exec(db_, sql + createSql);
    // The store's name and version go in as values, never as text of the statement.
    st = nullptr;
    ok = ok && sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO stores(name, version) VALUES(?1, ?2)",
                                  -1, &st, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_bind_text(st, 1, store.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 2, version);
        ok = sqlite3_step(st) == SQLITE_DONE;
    }
    sqlite3_finalize(st);
    if (ok && exec(db_, "COMMIT")) return true;
    exec(db_, "ROLLBACK");
    return false;
}

}  // namespace library
