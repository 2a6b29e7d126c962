// The search store: its tables, the refresh against the disk and the queries.
#include "library/searchstore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "descriptions/recording.h"
#include "library/analysisstore.h"
#include "library/searchfold.h"
#include "library/searchrow.h"
#include "library/searchsql.h"
#include "platform/codepage.h"
#include "platform/dirlisting.h"
#include "platform/dirstamp.h"
#include "platform/filesystem.h"
#include "services/paths.h"
#include "services/texthelpers.h"

namespace library {

namespace d = descriptions;
using namespace searchsql;
using namespace searchrow;

namespace {

constexpr int kSearchVersion = 2;

std::string createSql() {
    std::string sql =
        "CREATE TABLE recordings ("
        " id INTEGER PRIMARY KEY,"
        " path TEXT NOT NULL UNIQUE,"
        " dir TEXT NOT NULL,"
        " size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL,"
        " sidecar TEXT NOT NULL, sc_size INTEGER NOT NULL, sc_mtime_ns INTEGER NOT NULL,"
        " readable INTEGER NOT NULL, kind INTEGER NOT NULL, duration_ms INTEGER NOT NULL";
    for (const char* t : d::kCueTimeNames) sql += ", " + timeColumn(t) + " INTEGER NOT NULL";
    for (const d::OpisFieldInfo& f : d::kOpisFields) {
        sql += ", " + rawColumn(f.Name) + " TEXT NOT NULL";
        sql += ", " + foldedColumn(f.Name) + " TEXT NOT NULL";
    }
    sql += ");";
    sql += "CREATE INDEX recordings_dir ON recordings(dir);";
    // The folded texts of each recording as one document; words are ASCII after folding.
    sql +=
        "CREATE VIRTUAL TABLE recordings_text USING fts5(body,"
        " tokenize='unicode61 remove_diacritics 0', prefix='1 2 3');";
    // The directories read: their stamp then, and their sub-directories (newline-separated
    // host names), so an unchanged one is not read again.
    sql +=
        "CREATE TABLE directories ("
        " path TEXT PRIMARY KEY, device INTEGER NOT NULL, inode INTEGER NOT NULL,"
        " mtime_ns INTEGER NOT NULL, ctime_ns INTEGER NOT NULL, settled INTEGER NOT NULL,"
        " subdirs TEXT NOT NULL);";
    return sql;
}

struct Statement {
    sqlite3_stmt* st = nullptr;
    Statement() = default;
    Statement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) st = nullptr;
    }
    ~Statement() { sqlite3_finalize(st); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return st != nullptr; }
    void reset() {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
    void text(int i, const std::string& v) {
        sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void integer(int i, int64_t v) { sqlite3_bind_int64(st, i, v); }
    std::string columnText(int c) const {
        const auto* p = sqlite3_column_text(st, c);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<std::size_t>(sqlite3_column_bytes(st, c)))
                 : std::string();
    }
};

bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string normalDir(const std::string& hostDir) {
    std::error_code ec;
    std::string p = std::filesystem::absolute(hostDir, ec).lexically_normal().string();
    if (ec) p = hostDir;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string childPath(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// Runs work(i) for i < n on up to threads workers, the calling thread among them; progress
// gets the count done from the calling thread after each item it did.
void parallelFor(std::size_t n, unsigned threads, const std::function<void(std::size_t)>& work,
                 const std::function<void(std::size_t)>& progress,
                 const std::atomic<bool>* cancel) {
    std::atomic<std::size_t> next{0}, done{0};
    auto worker = [&](bool reports) {
        for (;;) {
            if (cancel && cancel->load()) return;
            const std::size_t i = next.fetch_add(1);
            if (i >= n) return;
            work(i);
            const std::size_t count = done.fetch_add(1) + 1;
            if (reports && progress) progress(count);
        }
    };
    const unsigned count = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(n)));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < count; ++t) pool.emplace_back(worker, false);
    worker(true);
    for (std::thread& t : pool) t.join();
    if (progress) progress(done.load());
}

}  // namespace

struct SearchStore::Statements {
    explicit Statements(sqlite3* db)
        : insert(db, insertSql()),
          insertText(db, "INSERT INTO recordings_text(rowid, body) VALUES(?1, ?2)"),
          removeText(db, "DELETE FROM recordings_text WHERE rowid=?1"),
          removeRow(db, "DELETE FROM recordings WHERE id=?1"),
          idOf(db, "SELECT id FROM recordings WHERE path=?1"),
          rowsOfDir(db,
                    "SELECT id, path, size, mtime_ns, sidecar, sc_size, sc_mtime_ns FROM"
                    " recordings WHERE dir=?1"),
          dirRow(db,
                 "SELECT device, inode, mtime_ns, ctime_ns, settled, subdirs FROM directories"
                 " WHERE path=?1"),
          putDir(db,
                 "INSERT OR REPLACE INTO directories(path, device, inode, mtime_ns, ctime_ns,"
                 " settled, subdirs) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
          idsUnder(db,
                   "SELECT id FROM recordings WHERE dir=?1 OR substr(dir, 1, length(?1) + 1) ="
                   " ?1 || '/'"),
          dirsUnder(db,
                    "DELETE FROM directories WHERE path=?1 OR substr(path, 1, length(?1) + 1) ="
                    " ?1 || '/'") {}

    static std::string insertSql() {
        std::string cols = "path, dir, size, mtime_ns, sidecar, sc_size, sc_mtime_ns, readable,"
                           " kind, duration_ms";
        int n = 10;
        for (const char* t : d::kCueTimeNames) {
            cols += ", " + timeColumn(t);
            ++n;
        }
        for (const d::OpisFieldInfo& f : d::kOpisFields) {
            cols += ", " + rawColumn(f.Name) + ", " + foldedColumn(f.Name);
            n += 2;
        }
        std::string values;
        for (int i = 1; i <= n; ++i) values += (i > 1 ? ", ?" : "?") + std::to_string(i);
        return "INSERT INTO recordings(" + cols + ") VALUES(" + values + ")";
    }

    bool ok() const {
        return insert && insertText && removeText && removeRow && idOf && rowsOfDir && dirRow &&
               putDir && idsUnder && dirsUnder;
    }

    void remove(int64_t id) {
        removeText.reset();
        removeText.integer(1, id);
        sqlite3_step(removeText.st);
        removeRow.reset();
        removeRow.integer(1, id);
        sqlite3_step(removeRow.st);
    }

    // Replaces the row of r.path.
    bool put(const IndexedRecording& r) {
        idOf.reset();
        idOf.text(1, r.path);
        if (sqlite3_step(idOf.st) == SQLITE_ROW) remove(sqlite3_column_int64(idOf.st, 0));
        sqlite3_reset(idOf.st);
        insert.reset();
        int i = 1;
        insert.text(i++, r.path);
        insert.text(i++, r.dir);
        insert.integer(i++, r.size);
        insert.integer(i++, r.mtimeNs);
        insert.text(i++, r.sidecar);
        insert.integer(i++, r.sidecarSize);
        insert.integer(i++, r.sidecarMtimeNs);
        insert.integer(i++, r.readable ? 1 : 0);
        insert.integer(i++, r.kind);
        insert.integer(i++, r.durationMs);
        for (const int32_t t : r.times) insert.integer(i++, t);
        for (const std::string& f : r.fields) {
            insert.text(i++, f);
            insert.text(i++, FoldUtf8(f));
        }
        if (sqlite3_step(insert.st) != SQLITE_DONE) return false;
        if (!r.readable) return true;
        insertText.reset();
        insertText.integer(1, sqlite3_last_insert_rowid(sqlite3_db_handle(insert.st)));
        insertText.text(2, BodyOf(r));
        return sqlite3_step(insertText.st) == SQLITE_DONE;
    }

    // Removes every row of dir and of the directories below it.
    std::size_t removeUnder(const std::string& dir) {
        std::vector<int64_t> ids;
        idsUnder.reset();
        idsUnder.text(1, dir);
        while (sqlite3_step(idsUnder.st) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(idsUnder.st, 0));
        sqlite3_reset(idsUnder.st);
        for (const int64_t id : ids) remove(id);
        dirsUnder.reset();
        dirsUnder.text(1, dir);
        sqlite3_step(dirsUnder.st);
        return ids.size();
    }

    Statement insert, insertText, removeText, removeRow, idOf, rowsOfDir, dirRow, putDir,
        idsUnder, dirsUnder;
};

// The statements of the queries asked lately, by their text: a librarian's search asked again
// (the same terms with other values have the same text) is not prepared again.
struct SearchStore::QueryCache {
    static constexpr std::size_t kKept = 16;
    std::list<std::pair<std::string, std::unique_ptr<Statement>>> kept;  // latest first

    Statement& statementFor(sqlite3* db, const std::string& sql) {
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            if (it->first == sql) {
                kept.splice(kept.begin(), kept, it);
                return *kept.front().second;
            }
        }
        kept.emplace_front(sql, std::make_unique<Statement>(db, sql));
        if (kept.size() > kKept) kept.pop_back();
        return *kept.front().second;
    }
};

SearchStore::SearchStore(IndexDatabase& db) : db_(db), queries_(std::make_unique<QueryCache>()) {
    // The analysis table joins the results (their loudness); it is made here when missing.
    AnalysisStore analysis(db_);
    usable_ = analysis.Usable() &&
              db_.EnsureStore("search", kSearchVersion, "recordings_text,recordings,directories",
                              createSql());
    if (!usable_) return;
    // Prepared once for the store's life: a refresh of many directories uses them over again.
    auto lock = db_.Lock();
    statements_ = std::make_unique<Statements>(db_.Handle());
    usable_ = statements_->ok();
}

SearchStore::~SearchStore() {
    // The statements are finished under the index's lock, like every other use of it.
    auto lock = db_.Lock();
    statements_.reset();
    queries_.reset();
}

// One directory being brought up to date.
struct SearchStore::DirectoryWork {
    std::string path;
    platform::DirectoryStamp stamp;
    std::vector<std::string> subdirs;    // host names
    std::vector<IndexedRecording> rows;  // the recordings to read (path, sidecar set)
    std::vector<int64_t> gone;           // ids of rows whose recording is gone
    std::vector<std::string> goneDirs;   // sub-directories that were there before
};

// What the store had of a directory.
struct SearchStore::StoredDirectory {
    platform::DirectoryStamp stamp;
    std::vector<std::string> subdirs;
};

namespace {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t nl = text.find('\n', from);
        if (nl == std::string::npos) nl = text.size();
        if (nl > from) out.push_back(text.substr(from, nl - from));
        from = nl + 1;
    }
    return out;
}

}  // namespace

std::optional<SearchStore::StoredDirectory> SearchStore::storedDirectory(const std::string& dir) {
    std::optional<StoredDirectory> out;
    auto lock = db_.Lock();
    Statements& st = *statements_;
    st.dirRow.reset();
    st.dirRow.text(1, dir);
    if (sqlite3_step(st.dirRow.st) == SQLITE_ROW) {
        StoredDirectory& s = out.emplace();
        s.stamp.device = static_cast<uint64_t>(sqlite3_column_int64(st.dirRow.st, 0));
        s.stamp.inode = static_cast<uint64_t>(sqlite3_column_int64(st.dirRow.st, 1));
        s.stamp.mtimeNs = sqlite3_column_int64(st.dirRow.st, 2);
        s.stamp.ctimeNs = sqlite3_column_int64(st.dirRow.st, 3);
        s.stamp.settled = sqlite3_column_int(st.dirRow.st, 4) != 0;
        s.subdirs = splitLines(st.dirRow.columnText(5));
    }
    sqlite3_reset(st.dirRow.st);
    return out;
}

void SearchStore::forgetDirectory(const std::string& dir, RefreshStats& stats) {
    auto lock = db_.Lock();
    Statements& st = *statements_;
    exec(db_.Handle(), "BEGIN IMMEDIATE");
    stats.recordingsRemoved += st.removeUnder(dir);
    exec(db_.Handle(), "COMMIT");
}

bool SearchStore::compareWithDisk(DirectoryWork& work, const std::optional<StoredDirectory>& stored,
                                  platform::DirectoryListing& listing, RefreshStats& stats) {
    struct KnownRow {
        int64_t id = 0;
        IndexedRecording stamps;  // path, size, time and sidecar only
    };
    std::unordered_map<std::string, KnownRow> known;  // by path
    {
        auto lock = db_.Lock();
        Statements& st = *statements_;
        st.rowsOfDir.reset();
        st.rowsOfDir.text(1, work.path);
        while (sqlite3_step(st.rowsOfDir.st) == SQLITE_ROW) {
            KnownRow k;
            IndexedRecording& r = k.stamps;
            k.id = sqlite3_column_int64(st.rowsOfDir.st, 0);
            r.path = st.rowsOfDir.columnText(1);
            r.size = sqlite3_column_int64(st.rowsOfDir.st, 2);
            r.mtimeNs = sqlite3_column_int64(st.rowsOfDir.st, 3);
            r.sidecar = st.rowsOfDir.columnText(4);
            r.sidecarSize = sqlite3_column_int64(st.rowsOfDir.st, 5);
            r.sidecarMtimeNs = sqlite3_column_int64(st.rowsOfDir.st, 6);
            known.emplace(r.path, std::move(k));
        }
        sqlite3_reset(st.rowsOfDir.st);
    }
    const int listError = listing.readHost(work.path);
    if (listError != 0) {
        stats.errors.push_back(work.path + ": " + std::strerror(listError));
        return false;
    }
    ++stats.directoriesRead;
    std::vector<std::string> present;
    for (const platform::ListedName& n : listing.names()) {
        const std::string host = childPath(work.path, n.hostName);
        bool isDir = n.kind == platform::EntryKind::Directory;
        if (n.kind == platform::EntryKind::Unknown) {
            struct stat ls {};
            isDir = lstat(host.c_str(), &ls) == 0 && S_ISDIR(ls.st_mode);
        }
        if (isDir) {
            work.subdirs.push_back(n.hostName);
            continue;
        }
        if (!services::IsRecordingName(n.name)) continue;
        const std::string sidecar = SidecarOf(host);
        IndexedRecording now;
        now.path = host;
        now.sidecar = sidecar;
        if (!RegularStamp(host, now.size, now.mtimeNs)) continue;
        if (!sidecar.empty() && !RegularStamp(sidecar, now.sidecarSize, now.sidecarMtimeNs))
            now.sidecar.clear();
        present.push_back(host);
        const auto old = known.find(host);
        if (old != known.end()) {
            const IndexedRecording& o = old->second.stamps;
            if (o.size == now.size && o.mtimeNs == now.mtimeNs && o.sidecar == now.sidecar &&
                o.sidecarSize == now.sidecarSize && o.sidecarMtimeNs == now.sidecarMtimeNs)
                continue;
        }
        work.rows.push_back(std::move(now));
    }
    std::sort(present.begin(), present.end());
    for (const auto& [path, k] : known) {
        if (!std::binary_search(present.begin(), present.end(), path)) work.gone.push_back(k.id);
    }
    std::sort(work.subdirs.begin(), work.subdirs.end());
    if (stored) {
        for (const std::string& s : stored->subdirs) {
            if (!std::binary_search(work.subdirs.begin(), work.subdirs.end(), s))
                work.goneDirs.push_back(childPath(work.path, s));
        }
    }
    listing.closeDirectory();
    return true;
}

void SearchStore::storeDirectory(const DirectoryWork& work, RefreshStats& stats) {
    auto lock = db_.Lock();
    Statements& st = *statements_;
    exec(db_.Handle(), "BEGIN IMMEDIATE");
    for (const int64_t id : work.gone) st.remove(id);
    stats.recordingsRemoved += work.gone.size();
    for (const std::string& g : work.goneDirs) stats.recordingsRemoved += st.removeUnder(g);
    bool ok = true;
    for (const IndexedRecording& r : work.rows) ok = st.put(r) && ok;
    std::string subdirs;
    for (const std::string& s : work.subdirs) subdirs += s + "\n";
    st.putDir.reset();
    st.putDir.text(1, work.path);
    st.putDir.integer(2, static_cast<int64_t>(work.stamp.device));
    st.putDir.integer(3, static_cast<int64_t>(work.stamp.inode));
    st.putDir.integer(4, work.stamp.mtimeNs);
    st.putDir.integer(5, work.stamp.ctimeNs);
    // A directory with a row that could not be written is read again next time.
    st.putDir.integer(6, work.stamp.settled && ok ? 1 : 0);
    st.putDir.text(7, subdirs);
    sqlite3_step(st.putDir.st);
    exec(db_.Handle(), "COMMIT");
}

namespace {

// Writes the directories a refresh has read, on a thread of its own and in the order given,
// while the refresh reads the next ones (reading is done on every core, writing on one); at
// most two wait to be written.
template <class Work>
class BackgroundWriter {
public:
    explicit BackgroundWriter(std::function<void(Work&)> write)
        : write_(std::move(write)), thread_([this] { run(); }) {}
    ~BackgroundWriter() { finish(); }
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    void push(Work w) {
        std::unique_lock lock(m_);
        changed_.wait(lock, [&] { return queue_.size() < kWaitingAtMost; });
        queue_.push_back(std::move(w));
        changed_.notify_all();
    }
    // Writes what waits and ends the thread.
    void finish() {
        {
            const std::lock_guard lock(m_);
            done_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    static constexpr std::size_t kWaitingAtMost = 2;
    void run() {
        for (;;) {
            Work w;
            {
                std::unique_lock lock(m_);
                changed_.wait(lock, [&] { return !queue_.empty() || done_; });
                if (queue_.empty()) return;
                w = std::move(queue_.front());
                queue_.pop_front();
            }
            changed_.notify_all();
            write_(w);
        }
    }

    std::function<void(Work&)> write_;
    std::mutex m_;
    std::condition_variable changed_;
    std::deque<Work> queue_;
    bool done_ = false;
    std::thread thread_;  // last: it starts once everything above is made
};

}  // namespace

RefreshStats SearchStore::Refresh(const std::vector<std::string>& roots,
                                  const RefreshOptions& options) {
    RefreshStats stats;
    if (!usable_) return stats;
    const unsigned threads =
        options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    RefreshProgress progress;
    auto report = [&] {
        if (options.progress) options.progress(progress);
    };
    std::vector<std::string> pending;
    for (const std::string& r : roots) pending.push_back(normalDir(r));
    std::sort(pending.begin(), pending.end());
    pending.erase(std::unique(pending.begin(), pending.end()), pending.end());

    platform::DirectoryListing listing;
    RefreshStats written;  // what the writer's thread counts
    BackgroundWriter<DirectoryWork> writer(
        [this, &written](DirectoryWork& w) { storeDirectory(w, written); });
    auto finish = [&] {
        writer.finish();
        stats.recordingsRemoved += written.recordingsRemoved;
        return stats;
    };
    while (!pending.empty()) {
        if (options.cancel && options.cancel->load()) {
            stats.cancelled = true;
            break;
        }
        DirectoryWork work;
        work.path = std::move(pending.back());
        pending.pop_back();
        ++progress.directories;

        const std::optional<StoredDirectory> stored = storedDirectory(work.path);
        const int statError = platform::directoryStamp(work.path, work.stamp);
        if (statError != 0) {
            // Gone (or no directory now): its rows go with it.
            if (statError != ENOENT && statError != ENOTDIR)
                stats.errors.push_back(work.path + ": " + std::strerror(statError));
            forgetDirectory(work.path, stats);
            continue;
        }
        const bool trusted = stored && stored->stamp.settled && stored->stamp.sameAs(work.stamp);
        if (trusted && !options.verifyFiles) {
            ++stats.directoriesTrusted;
            if (options.recursive) {
                for (const std::string& s : stored->subdirs)
                    pending.push_back(childPath(work.path, s));
            }
            report();
            continue;
        }
        if (!compareWithDisk(work, stored, listing, stats)) continue;

        // Read what changed, on every core.
        progress.toRead += work.rows.size();
        const std::size_t readBefore = progress.read;
        parallelFor(
            work.rows.size(), threads,
            [&](std::size_t i) {
                work.rows[i] = ReadStampedRow(std::move(work.rows[i]));
            },
            options.progress ? std::function<void(std::size_t)>([&](std::size_t done) {
                progress.read = readBefore + done;
                report();
            })
                             : std::function<void(std::size_t)>(),
            options.cancel);
        if (options.cancel && options.cancel->load()) {
            stats.cancelled = true;
            break;
        }
        progress.read = readBefore + work.rows.size();
        stats.recordingsRead += work.rows.size();

        if (options.recursive) {
            for (const std::string& s : work.subdirs) pending.push_back(childPath(work.path, s));
        }
        writer.push(std::move(work));
        report();
    }
    return finish();
}

SearchIndex OpenSearchIndex(bool inMemoryAtWorst, std::string& why, std::string& notice) {
    SearchIndex index;
    index.db = IndexDatabase::Open(DefaultIndexPath(), IndexDatabase::Mode::Create, &why, &notice);
    if (index.db) {
        index.store = std::make_unique<SearchStore>(*index.db);
        if (index.store->Usable()) return index;
        why = index.db->Path() + ": indeksu nie można przygotować";
        index.store.reset();
    }
    index.db.reset();
    if (!inMemoryAtWorst) return index;
    index.db = IndexDatabase::OpenInMemory();
    if (index.db) index.store = std::make_unique<SearchStore>(*index.db);
    if (index.store && index.store->Usable()) {
        index.inMemory = true;
    } else {
        index.store.reset();
    }
    return index;
}

std::optional<IndexedRecording> SearchStore::reread(const IndexedRecording& row) {
    int64_t size = 0, mtime = 0;
    if (!RegularStamp(row.path, size, mtime)) return std::nullopt;
    return ReadRecordingRow(row.path, SidecarOf(row.path));
}

namespace {

// A row of the query's result.
IndexedRecording foundRow(Statement& st) {
    IndexedRecording r;
    r.path = st.columnText(0);
    r.dir = st.columnText(1);
    r.size = sqlite3_column_int64(st.st, 2);
    r.mtimeNs = sqlite3_column_int64(st.st, 3);
    r.sidecar = st.columnText(4);
    r.sidecarSize = sqlite3_column_int64(st.st, 5);
    r.sidecarMtimeNs = sqlite3_column_int64(st.st, 6);
    r.kind = static_cast<uint8_t>(sqlite3_column_int(st.st, 7));
    r.durationMs = sqlite3_column_int(st.st, 8);
    if (sqlite3_column_type(st.st, 9) != SQLITE_NULL) r.lufs = sqlite3_column_double(st.st, 9);
    if (sqlite3_column_type(st.st, 10) != SQLITE_NULL)
        r.truePeak = sqlite3_column_double(st.st, 10);
    for (std::size_t i = 0; i < d::kCueTimeCount; ++i)
        r.times[i] = sqlite3_column_int(st.st, kFirstTimeColumn + static_cast<int>(i));
    const int firstField = kFirstTimeColumn + static_cast<int>(d::kCueTimeCount);
    for (std::size_t i = 0; i < d::kOpisFieldCount; ++i)
        r.fields[i] = st.columnText(firstField + static_cast<int>(i));
    return r;
}

}  // namespace

std::vector<IndexedRecording> SearchStore::query(const std::string& root, const SearchQuery& q,
                                                 std::size_t limit) {
    const BoundSql b = querySql(root, q, limit);
    std::vector<IndexedRecording> out;
    auto lock = db_.Lock();
    Statement& st = queries_->statementFor(db_.Handle(), b.sql);
    if (!st) return out;
    st.reset();
    std::size_t ti = 0, ni = 0;
    for (std::size_t i = 0; i < b.order.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        if (b.order[i] == 0) {
            st.text(index, b.texts[ti++]);
        } else if (i + 1 == b.order.size()) {
            st.integer(index, static_cast<int64_t>(b.numbers[ni++]));  // the limit
        } else {
            sqlite3_bind_double(st.st, index, b.numbers[ni++]);
        }
    }
    while (sqlite3_step(st.st) == SQLITE_ROW) out.push_back(foundRow(st));
    sqlite3_reset(st.st);
    return out;
}

std::vector<IndexedRecording> SearchStore::Find(const std::string& root, const SearchQuery& q,
                                                std::size_t limit) {
    if (!usable_) return {};
    const std::string dir = normalDir(root);
    // The results are checked against the disk; what changed is read again and the query
    // asked once more, so a recording rewritten in place shows as it is now.
    for (int pass = 0;; ++pass) {
        std::vector<IndexedRecording> found = query(dir, q, limit);
        std::vector<std::pair<std::string, std::optional<IndexedRecording>>> changed;
        for (const IndexedRecording& r : found) {
            IndexedRecording now;
            const bool there = RegularStamp(r.path, now.size, now.mtimeNs);
            bool same = there && now.size == r.size && now.mtimeNs == r.mtimeNs;
            if (same && !r.sidecar.empty()) {
                int64_t size = 0, mtime = 0;
                same = RegularStamp(r.sidecar, size, mtime) && size == r.sidecarSize &&
                       mtime == r.sidecarMtimeNs;
            }
            if (same) continue;
            changed.emplace_back(r.path, there ? reread(r) : std::nullopt);
        }
        if (changed.empty() || pass == 2) return found;
        auto lock = db_.Lock();
        Statements& st = *statements_;
        exec(db_.Handle(), "BEGIN IMMEDIATE");
        for (const auto& [path, fresh] : changed) {
            if (fresh) {
                st.put(*fresh);
            } else {
                st.idOf.reset();
                st.idOf.text(1, path);
                const bool had = sqlite3_step(st.idOf.st) == SQLITE_ROW;
                const int64_t id = had ? sqlite3_column_int64(st.idOf.st, 0) : 0;
                sqlite3_reset(st.idOf.st);
                if (had) st.remove(id);
            }
        }
        exec(db_.Handle(), "COMMIT");
    }
}

std::size_t SearchStore::CountUnder(const std::string& root) {
    if (!usable_) return 0;
    const std::string dir = normalDir(root);
    auto lock = db_.Lock();
    Statement st(db_.Handle(),
                 "SELECT count(*) FROM recordings WHERE readable = 1 AND (?1 = '/' OR dir = ?1 OR"
                 " substr(dir, 1, length(?1) + 1) = ?1 || '/')");
    if (!st) return 0;
    st.text(1, dir);
    return sqlite3_step(st.st) == SQLITE_ROW ? static_cast<std::size_t>(sqlite3_column_int64(st.st, 0))
                                             : 0;
}

}  // namespace library
