// The search store: its tables, the refresh against the disk and the queries.
#include "library/searchstore.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statfs.h>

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
#include "library/indexsql.h"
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

// The store's version, handed to EnsureStore with the three table names and createSql.
constexpr int kSearchVersion = 3;

std::string createSql() {
    std::string sql =
        "CREATE TABLE recordings ("
        " id INTEGER PRIMARY KEY,"
        " path TEXT NOT NULL UNIQUE,"
        " dir TEXT NOT NULL,"
        " size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL, ctime_ns INTEGER NOT NULL,"
        " sidecar TEXT NOT NULL, sc_size INTEGER NOT NULL, sc_mtime_ns INTEGER NOT NULL,"
        " sc_ctime_ns INTEGER NOT NULL,"
        " readable INTEGER NOT NULL, kind INTEGER NOT NULL, duration_ms INTEGER NOT NULL";
    // One INTEGER column per cue time and a raw and folded TEXT pair per description field, in the
    // same table order that insertSql and rowSql use.
    for (const char* t : d::kCueTimeNames) sql += ", " + timeColumn(t) + " INTEGER NOT NULL";
    for (const d::OpisFieldInfo& f : d::kOpisFields) {
        sql += ", " + rawColumn(f.Name) + " TEXT NOT NULL";
        sql += ", " + foldedColumn(f.Name) + " TEXT NOT NULL";
    }
    sql += ");";
    // The index on dir serves the per-directory reads of a refresh and the root filters of queries
    // and counts.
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

std::string normalDir(const std::string& hostDir) {
    std::error_code ec;
    // The path is made absolute and lexically normal, and trailing slashes are cut except for "/"
    // itself: "./x/" under "/home" becomes "/home/x". When absolute fails, the text is kept as
    // given.
    std::string p = std::filesystem::absolute(hostDir, ec).lexically_normal().string();
    if (ec) p = hostDir;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string childPath(const std::string& dir, const std::string& name) {
    // Avoids a doubled slash when dir is the root.
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// Runs work(i) for i < n on up to threads workers, the calling thread among them; progress
// gets the count done from the calling thread after each item it did.
void parallelFor(std::size_t n, unsigned threads, const std::function<void(std::size_t)>& work,
                 const std::function<void(std::size_t)>& progress,
                 const std::atomic<bool>* cancel) {
    // next hands out indices atomically, so each i is worked once; done counts the items finished
    // by any thread.
    std::atomic<std::size_t> next{0}, done{0};
    auto worker = [&](bool reports) {
        for (;;) {
            // Cancel is checked before each item is taken, so an item already begun is finished
            // and only later ones are left undone.
            if (cancel && cancel->load()) return;
            const std::size_t i = next.fetch_add(1);
            if (i >= n) return;
            work(i);
            const std::size_t count = done.fetch_add(1) + 1;
            if (reports && progress) progress(count);
        }
    };
    // There are at most n workers and at least one. For n = 3 and 8 threads, two extra threads
    // start and the caller is the third; for n = 0 the caller alone runs and finds nothing to do.
    const unsigned count = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(n)));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < count; ++t) pool.emplace_back(worker, false);
    worker(true);
    for (std::thread& t : pool) t.join();
    // One last call after every thread has joined reports the full count, since items other
    // threads finished after the caller's last one were not reported.
    if (progress) progress(done.load());
}

}  // namespace

struct SearchStore::Statements {
    // Every statement is prepared here, under the lock the store's constructor holds; ok() tells
    // whether all of them prepared.
    explicit Statements(IndexDatabase& db)
        : insert(db, insertSql()),
          insertText(db, "INSERT INTO recordings_text(rowid, body) VALUES(?1, ?2)"),
          removeText(db, "DELETE FROM recordings_text WHERE rowid=?1"),
          removeRow(db, "DELETE FROM recordings WHERE id=?1"),
          idOf(db, "SELECT id FROM recordings WHERE path=?1"),
          rowsOfDir(db,
                    "SELECT id, path, size, mtime_ns, sidecar, sc_size, sc_mtime_ns, ctime_ns,"
                    " sc_ctime_ns FROM"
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

    // n counts the parameters: twelve fixed columns, one per cue time and two per description
    // field. The values list ?1 to ?n, and put binds in this same order.
    static std::string insertSql() {
        std::string cols = "path, dir, size, mtime_ns, sidecar, sc_size, sc_mtime_ns, readable,"
                           " kind, duration_ms, ctime_ns, sc_ctime_ns";
        int n = 12;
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

    // The full-text row is deleted first, then the recordings row; both use the same id.
    bool remove(int64_t id) {
        removeText.Reset();
        removeText.Bind(1, id);
        if (!removeText.Run()) return false;
        removeRow.Reset();
        removeRow.Bind(1, id);
        return removeRow.Run();
    }

    // The id of path's row; 0 when it has none, nothing when the look-up failed.
    std::optional<int64_t> idOfPath(const std::string& path) {
        // A Done step gives 0, meaning no row. The statement is reset afterwards so it holds no
        // read open.
        idOf.Reset();
        idOf.Bind(1, path);
        const SqlStatement::Step s = idOf.Next();
        if (s == SqlStatement::Step::Failed) return std::nullopt;
        const int64_t id = s == SqlStatement::Step::Row ? idOf.Int(0) : 0;
        idOf.Reset();
        return id;
    }

    // Replaces the row of r.path.
    bool put(IndexDatabase& db, const IndexedRecording& r) {
        // Replacing is a removal, then an insert, so the row gets a new id and its old text goes.
        // A failed look-up or removal returns before anything is inserted.
        const std::optional<int64_t> old = idOfPath(r.path);
        if (!old || (*old != 0 && !remove(*old))) return false;
        insert.Reset();
        int i = 1;
        insert.Bind(i++, r.path);
        insert.Bind(i++, r.dir);
        insert.Bind(i++, r.size);
        insert.Bind(i++, r.mtimeNs);
        insert.Bind(i++, r.sidecar);
        insert.Bind(i++, r.sidecarSize);
        insert.Bind(i++, r.sidecarMtimeNs);
        insert.Bind(i++, static_cast<int64_t>(r.readable ? 1 : 0));
        insert.Bind(i++, static_cast<int64_t>(r.kind));
        insert.Bind(i++, static_cast<int64_t>(r.durationMs));
        insert.Bind(i++, r.ctimeNs);
        insert.Bind(i++, r.sidecarCtimeNs);
        // Times and fields follow insertSql's column order; each field is bound raw, then folded.
        for (const int32_t t : r.times) insert.Bind(i++, static_cast<int64_t>(t));
        for (const std::string& f : r.fields) {
            insert.Bind(i++, f);
            insert.Bind(i++, FoldUtf8(f));
        }
        if (!insert.Run()) return false;
        // An unreadable row gets no text body. Bare-word queries join the full-text table, and
        // every query keeps only readable = 1, so such a row never shows.
        if (!r.readable) return true;
        insertText.Reset();
        // The full-text rowid is the new recordings id, which the join in querySql relies on.
        insertText.Bind(1, static_cast<int64_t>(sqlite3_last_insert_rowid(db.Handle())));
        insertText.Bind(2, BodyOf(r));
        return insertText.Run();
    }

    // Removes every row of dir and of the directories below it; how many, or nothing when
    // it failed.
    std::optional<std::size_t> removeUnder(const std::string& dir) {
        // The ids are collected and the select is reset before any delete, so the statement is not
        // stepping while its table changes.
        std::vector<int64_t> ids;
        idsUnder.Reset();
        idsUnder.Bind(1, dir);
        for (;;) {
            const SqlStatement::Step s = idsUnder.Next();
            if (s == SqlStatement::Step::Failed) return std::nullopt;
            if (s == SqlStatement::Step::Done) break;
            ids.push_back(idsUnder.Int(0));
        }
        idsUnder.Reset();
        for (const int64_t id : ids) {
            if (!remove(id)) return std::nullopt;
        }
        dirsUnder.Reset();
        dirsUnder.Bind(1, dir);
        // The directories rows at and below dir are dropped too, so a later refresh finds no
        // stored stamp to trust there.
        if (!dirsUnder.Run()) return std::nullopt;
        return ids.size();
    }

    SqlStatement insert, insertText, removeText, removeRow, idOf, rowsOfDir, dirRow, putDir,
        idsUnder, dirsUnder;
};

// The statements of the queries asked lately, by their text: a librarian's search asked again
// (the same terms with other values have the same text) is not prepared again.
struct SearchStore::QueryCache {
    // At most 16 statements are kept. When a 17th arrives, the least recently asked is dropped.
    static constexpr std::size_t kKept = 16;
    std::list<std::pair<std::string, std::unique_ptr<SqlStatement>>> kept;  // latest first

    SqlStatement& statementFor(IndexDatabase& db, const std::string& sql) {
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            if (it->first == sql) {
                // A hit moves to the front, so the front is always the statement just asked for.
                kept.splice(kept.begin(), kept, it);
                return *kept.front().second;
            }
        }
        // A statement that failed to prepare is cached as well; query tests it before use.
        kept.emplace_front(sql, std::make_unique<SqlStatement>(db, sql));
        if (kept.size() > kKept) kept.pop_back();
        return *kept.front().second;
    }
};

SearchStore::SearchStore(IndexDatabase& db) : db_(db), queries_(std::make_unique<QueryCache>()) {
    // The analysis table joins the results (their loudness); it is made here when missing.
    AnalysisStore analysis(db_);
    // The store is usable only when the analysis table is ready and EnsureStore accepted the
    // search tables.
    usable_ = analysis.Usable() &&
              db_.EnsureStore("search", kSearchVersion, "recordings_text,recordings,directories",
                              createSql());
    if (!usable_) return;
    // Prepared once for the store's life: a refresh of many directories uses them over again.
    auto lock = db_.Lock();
    statements_ = std::make_unique<Statements>(db_);
    // A failed prepare leaves the store unusable. Refresh, Find and CountUnder check usable_
    // before touching the statements.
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
    // The stamp taken in this refresh. It is written to the directories table only when the
    // directory was listed.
    platform::DirectoryStamp stamp;
    std::vector<std::string> subdirs;    // host names
    std::vector<IndexedRecording> rows;  // the recordings to read (path, sidecar set)
    std::vector<int64_t> gone;           // ids of rows whose recording is gone
    std::vector<std::string> goneDirs;   // sub-directories that were there before
    bool listed = true;  // false: its stamp was unchanged, only its files' stamps compared
};

// What the store had of a directory.
struct SearchStore::StoredDirectory {
    platform::DirectoryStamp stamp;
    std::vector<std::string> subdirs;
};

// A row of a directory as the store has it: what a refresh compares.
struct SearchStore::KnownRow {
    int64_t id = 0;
    IndexedRecording stamps;  // path, size, time and sidecar only
};

namespace {

// Empty lines are skipped, so the newline storeDirectory writes after each name adds no empty
// name: "a\nb\n" gives "a" and "b".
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

// Every stamp must match, change times included, so a file whose modification time was set back
// still counts as changed. A sidecar that appeared, vanished or moved differs by its path.
bool sameStamps(const IndexedRecording& a, const IndexedRecording& b) {
    return a.size == b.size && a.mtimeNs == b.mtimeNs && a.ctimeNs == b.ctimeNs &&
           a.sidecar == b.sidecar && a.sidecarSize == b.sidecarSize &&
           a.sidecarMtimeNs == b.sidecarMtimeNs && a.sidecarCtimeNs == b.sidecarCtimeNs;
}

// True for dir itself and for paths under it at a '/' boundary: "/proc/1" is below "/proc" and
// "/process" is not. Any path starting with '/' is below "/".
bool isBelow(const std::string& path, const std::string& dir) {
    return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                           (dir == "/" || path[dir.size()] == '/'));
}

}  // namespace

bool IsSystemTree(const std::string& hostDir) {
    // The kernel's own trees by name (whatever is mounted there), then by file system type:
    // nothing in them is a recording, and some (/proc) hold thousands of directories.
    for (const char* d : {"/proc", "/sys", "/dev", "/run"}) {
        if (isBelow(hostDir, d)) return true;
    }
    struct statfs fs {};
    // When statfs fails, the directory is not counted as a system tree.
    if (statfs(hostDir.c_str(), &fs) != 0) return false;
    constexpr unsigned long kPseudo[] = {
        0x9fa0,      // proc
        0x62656572,  // sysfs
        0x1cd1,      // devpts
        0x27e0eb,    // cgroup
        0x63677270,  // cgroup2
        0x64626720,  // debugfs
        0x73636673,  // securityfs
        0x74726163,  // tracefs
        0x6165676c,  // pstore
        0xcafe4a11,  // bpf
        0x62656570,  // configfs
        0x65735543,  // fusectl
        0x19800202,  // mqueue
        0x958458f6,  // hugetlbfs
        0x42494e4d,  // binfmt_misc
        0xf97cff8c,  // selinuxfs
        0xde5e81e4,  // efivarfs
    };
    const auto type = static_cast<unsigned long>(fs.f_type);
    return std::find(std::begin(kPseudo), std::end(kPseudo), type) != std::end(kPseudo);
}

// Returns false only when the look-up failed. out stays empty when the directory has no row.
bool SearchStore::storedDirectory(const std::string& dir, std::optional<StoredDirectory>& out) {
    out.reset();
    auto lock = db_.Lock();
    SqlStatement& st = statements_->dirRow;
    st.Reset();
    st.Bind(1, dir);
    const SqlStatement::Step step = st.Next();
    if (step == SqlStatement::Step::Failed) return false;
    if (step == SqlStatement::Step::Row) {
        StoredDirectory& s = out.emplace();
        s.stamp.device = static_cast<uint64_t>(st.Int(0));
        s.stamp.inode = static_cast<uint64_t>(st.Int(1));
        s.stamp.mtimeNs = st.Int(2);
        s.stamp.ctimeNs = st.Int(3);
        s.stamp.settled = st.Int(4) != 0;
        // The sub-directories are stored as newline-separated host names, as storeDirectory writes
        // them.
        s.subdirs = splitLines(st.Text(5));
    }
    st.Reset();
    return true;
}

// Only the stamp columns are read. out is cleared first, so after a failure it may hold some of
// the rows.
bool SearchStore::knownRows(const std::string& dir, std::vector<KnownRow>& out) {
    out.clear();
    auto lock = db_.Lock();
    SqlStatement& st = statements_->rowsOfDir;
    st.Reset();
    st.Bind(1, dir);
    for (;;) {
        const SqlStatement::Step step = st.Next();
        if (step == SqlStatement::Step::Failed) return false;
        if (step == SqlStatement::Step::Done) break;
        KnownRow k;
        IndexedRecording& r = k.stamps;
        k.id = st.Int(0);
        r.path = st.Text(1);
        r.size = st.Int(2);
        r.mtimeNs = st.Int(3);
        r.sidecar = st.Text(4);
        r.sidecarSize = st.Int(5);
        r.sidecarMtimeNs = st.Int(6);
        r.ctimeNs = st.Int(7);
        r.sidecarCtimeNs = st.Int(8);
        out.push_back(std::move(k));
    }
    st.Reset();
    return true;
}

// The rows at and below dir, and their directories rows, go in one transaction. The count is added
// to stats only after the commit.
bool SearchStore::forgetDirectory(const std::string& dir, RefreshStats& stats) {
    auto lock = db_.Lock();
    SqlTransaction t(db_);
    if (!t.Begun()) return false;
    const std::optional<std::size_t> removed = statements_->removeUnder(dir);
    if (!removed || !t.Commit()) return false;
    stats.recordingsRemoved += *removed;
    return true;
}

void SearchStore::compareWithDisk(DirectoryWork& work, const std::optional<StoredDirectory>& stored,
                                  platform::DirectoryListing& listing,
                                  const std::vector<KnownRow>& known, unsigned threads) {
    // The recordings listed, their stamps taken on every core (on a share each is a round
    // trip).
    std::vector<IndexedRecording> listed;
    for (const platform::ListedName& n : listing.names()) {
        const std::string host = childPath(work.path, n.hostName);
        // When the listing cannot tell an entry's kind, lstat decides, so a symbolic link found
        // this way is not taken for a directory.
        bool isDir = n.kind == platform::EntryKind::Directory;
        if (n.kind == platform::EntryKind::Unknown) {
            struct stat ls {};
            isDir = lstat(host.c_str(), &ls) == 0 && S_ISDIR(ls.st_mode);
        }
        if (isDir) {
            work.subdirs.push_back(n.hostName);
            continue;
        }
        // Only names the recording test accepts are stamped; other files are ignored.
        if (!services::IsRecordingName(n.name)) continue;
        IndexedRecording r;
        r.path = host;
        listed.push_back(std::move(r));
    }
    // The listing is closed before the stamps are taken.
    listing.closeDirectory();
    std::vector<char> present(listed.size(), 0);
    parallelFor(
        listed.size(), threads,
        [&](std::size_t i) {
            IndexedRecording& now = listed[i];
            // A name that is not a regular file now leaves present at 0, so its old row, if any,
            // becomes gone.
            if (!RegularStamp(now.path, now.size, now.mtimeNs, now.ctimeNs)) return;
            now.sidecar = SidecarOf(now.path);
            if (!now.sidecar.empty() &&
                !RegularStamp(now.sidecar, now.sidecarSize, now.sidecarMtimeNs,
                              now.sidecarCtimeNs))
                now.sidecar.clear();
            present[i] = 1;
        },
        {}, nullptr);
    std::unordered_map<std::string, const KnownRow*> byPath;
    for (const KnownRow& k : known) byPath.emplace(k.stamps.path, &k);
    std::vector<std::string> presentPaths;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (!present[i]) continue;
        presentPaths.push_back(listed[i].path);
        const auto old = byPath.find(listed[i].path);
        // A recording whose stamps all match its row is left alone. A new recording, or a changed
        // one, goes to work.rows to be read.
        if (old != byPath.end() && sameStamps(old->second->stamps, listed[i])) continue;
        work.rows.push_back(std::move(listed[i]));
    }
    std::sort(presentPaths.begin(), presentPaths.end());
    for (const KnownRow& k : known) {
        // presentPaths is sorted so each known row is checked by binary search. A known path that
        // is not present now becomes an id in work.gone.
        if (!std::binary_search(presentPaths.begin(), presentPaths.end(), k.stamps.path))
            work.gone.push_back(k.id);
    }
    std::sort(work.subdirs.begin(), work.subdirs.end());
    if (stored) {
        for (const std::string& s : stored->subdirs) {
            // Sub-directories the stored row had that this listing lacks go to goneDirs.
            // storeDirectory removes the rows at and below each of them.
            if (!std::binary_search(work.subdirs.begin(), work.subdirs.end(), s))
                work.goneDirs.push_back(childPath(work.path, s));
        }
    }
}

void SearchStore::compareFiles(DirectoryWork& work, const std::vector<KnownRow>& known,
                               unsigned threads) {
    // The directory's names are as they were: each recording and sidecar the store has is
    // asked for its stamp (a file rewritten in place changes only its own), on every core.
    enum : char { kSame, kChanged, kGone };
    // Each worker writes only its own verdict[i] and now[i], so the vectors need no lock.
    std::vector<char> verdict(known.size(), kSame);
    std::vector<IndexedRecording> now(known.size());
    parallelFor(
        known.size(), threads,
        [&](std::size_t i) {
            const IndexedRecording& was = known[i].stamps;
            IndexedRecording& r = now[i];
            r.path = was.path;
            if (!RegularStamp(r.path, r.size, r.mtimeNs, r.ctimeNs)) {
                verdict[i] = kGone;
                return;
            }
            // The sidecar is looked for only at its old path. One that vanished leaves r.sidecar
            // empty, which sameStamps sees as a change.
            if (!was.sidecar.empty() &&
                RegularStamp(was.sidecar, r.sidecarSize, r.sidecarMtimeNs, r.sidecarCtimeNs))
                r.sidecar = was.sidecar;
            verdict[i] = sameStamps(was, r) ? kSame : kChanged;
        },
        {}, nullptr);
    for (std::size_t i = 0; i < known.size(); ++i) {
        if (verdict[i] == kGone) work.gone.push_back(known[i].id);
        if (verdict[i] == kChanged) work.rows.push_back(std::move(now[i]));
    }
}

// Removals, inserts and the directory's row go in one transaction, and every false return comes
// before Commit. removed reaches stats only after the commit.
bool SearchStore::storeDirectory(const DirectoryWork& work, RefreshStats& stats) {
    auto lock = db_.Lock();
    Statements& st = *statements_;
    SqlTransaction t(db_);
    if (!t.Begun()) return false;
    std::size_t removed = work.gone.size();
    for (const int64_t id : work.gone) {
        if (!st.remove(id)) return false;
    }
    for (const std::string& g : work.goneDirs) {
        const std::optional<std::size_t> n = st.removeUnder(g);
        if (!n) return false;
        removed += *n;
    }
    for (const IndexedRecording& r : work.rows) {
        if (!st.put(db_, r)) return false;
    }
    // A trusted directory was not listed, so its stored stamp and sub-directories are kept as they
    // were.
    if (work.listed) {
        std::string subdirs;
        // Each name is followed by a newline, which splitLines reads back.
        for (const std::string& s : work.subdirs) subdirs += s + "\n";
        st.putDir.Reset();
        st.putDir.Bind(1, work.path);
        st.putDir.Bind(2, static_cast<int64_t>(work.stamp.device));
        st.putDir.Bind(3, static_cast<int64_t>(work.stamp.inode));
        st.putDir.Bind(4, work.stamp.mtimeNs);
        st.putDir.Bind(5, work.stamp.ctimeNs);
        st.putDir.Bind(6, static_cast<int64_t>(work.stamp.settled ? 1 : 0));
        st.putDir.Bind(7, subdirs);
        if (!st.putDir.Run()) return false;
    }
    if (!t.Commit()) return false;
    stats.recordingsRemoved += removed;
    return true;
}

namespace {

// Writes the directories a refresh has read, on a thread of its own and in the order given,
// while the refresh reads the next ones (reading is done on every core, writing on one); at
// most two wait to be written.
template <class Work>
class BackgroundWriter {
public:
    // thread_ is the last member, so by the time run() starts, write_, the mutex and the queue are
    // already made.
    explicit BackgroundWriter(std::function<void(Work&)> write)
        : write_(std::move(write)), thread_([this] { run(); }) {}
    ~BackgroundWriter() { finish(); }
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    void push(Work w) {
        std::unique_lock lock(m_);
        // push blocks while two items wait, so reading gets at most two directories ahead of
        // writing.
        changed_.wait(lock, [&] { return queue_.size() < kWaitingAtMost; });
        queue_.push_back(std::move(w));
        changed_.notify_all();
    }
    // Writes what waits and ends the thread.
    void finish() {
        {
            const std::lock_guard lock(m_);
            // done_ is set under the lock, so run cannot miss it between its test and its wait.
            done_ = true;
        }
        changed_.notify_all();
        // finish runs twice, from Refresh and from the destructor; joinable stops a second join.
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
                // The thread ends only when the queue is empty and done_ is set, so every item
                // pushed before finish is written.
                if (queue_.empty()) return;
                w = std::move(queue_.front());
                queue_.pop_front();
            }
            // Wakes a push that may be waiting for room.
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
    if (!usable_) {
        stats.storeFailure = "indeksu nie można przygotować";
        return stats;
    }
    db_.TakeFailure();  // what went wrong before is not this refresh's
    // A threads option of 0 means one per hardware thread, and at least one.
    const unsigned threads =
        options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    RefreshProgress progress;
    auto report = [&] {
        if (options.progress) options.progress(progress);
    };
    // A directory to look at with the device of the one it was found in (0 for a root): a
    // refresh stays on the file systems of its roots.
    struct Pending {
        std::string path;
        uint64_t parentDevice = 0;
    };
    std::vector<std::string> rootPaths;
    for (const std::string& r : roots) rootPaths.push_back(normalDir(r));
    std::sort(rootPaths.begin(), rootPaths.end());
    // The roots are normalised, sorted, and stripped of exact duplicates.
    rootPaths.erase(std::unique(rootPaths.begin(), rootPaths.end()), rootPaths.end());
    std::vector<Pending> pending;
    // pending is used as a stack, popped from the back, so the walk is depth-first and the last
    // root is taken first.
    for (const std::string& r : rootPaths) pending.push_back({r, 0});
    auto isMountAllowed = [&](const std::string& dir) {
        return std::find(options.otherMounts.begin(), options.otherMounts.end(), dir) !=
               options.otherMounts.end();
    };

    std::atomic<bool> failed{false};  // a call to the index failed: the refresh stops
    platform::DirectoryListing listing;
    RefreshStats written;  // what the writer's thread counts
    // The writer counts removals into written, which only its thread touches until finish joins
    // it. After one failed write, it writes nothing more.
    BackgroundWriter<DirectoryWork> writer([this, &written, &failed](DirectoryWork& w) {
        // After one failed write the rest would fail too, each after the busy timeout.
        if (!failed.load() && !storeDirectory(w, written)) failed = true;
    });
    // finish joins the writer before it reads written and failed. A failure kept by the database
    // gives the reason before the generic one.
    auto finish = [&] {
        writer.finish();
        stats.recordingsRemoved += written.recordingsRemoved;
        if (std::optional<SqlFailure> f = db_.TakeFailure()) {
            stats.storeFailure = f->Reason();
            stats.damaged = f->Damaged();
        } else if (failed.load()) {
            stats.storeFailure = "indeksu nie można zapisać";
        }
        stats.damaged = stats.damaged || db_.Damaged();
        return stats;
    };
    std::vector<KnownRow> known;
    // failed is shared with the writer, so the walk also stops once a write has failed.
    while (!pending.empty() && !failed.load()) {
        if (options.cancel && options.cancel->load()) {
            stats.cancelled = true;
            break;
        }
        DirectoryWork work;
        const Pending next = std::move(pending.back());
        pending.pop_back();
        work.path = next.path;
        ++progress.directories;

        std::optional<StoredDirectory> stored;
        // The stored row is read before the directory is stamped, and a failed read stops the
        // refresh.
        if (!storedDirectory(work.path, stored)) {
            failed = true;
            break;
        }
        const int statError = platform::directoryStamp(work.path, work.stamp);
        // A directory is outside when it lies on another device than its parent and is not in
        // otherMounts, or when it is in a system tree. A root has parentDevice 0, so only
        // IsSystemTree can put it outside.
        const bool outside =
            statError == 0 &&
            ((next.parentDevice != 0 && work.stamp.device != next.parentDevice &&
              !isMountAllowed(work.path)) ||
             IsSystemTree(work.path));
        if (statError != 0 || outside) {
            // Gone (or no directory now), or another file system's: its rows go with it.
            if (statError != 0 && statError != ENOENT && statError != ENOTDIR)
                stats.errors.push_back(work.path + ": " + std::strerror(statError));
            if (outside) ++stats.directoriesOutside;
            if (stored && !forgetDirectory(work.path, stats)) {
                failed = true;
                break;
            }
            continue;
        }
        // A directory is trusted only when its stored stamp was settled and matches the one taken
        // now. Its names are then taken as unchanged, and it is not listed.
        const bool trusted = stored && stored->stamp.settled && stored->stamp.sameAs(work.stamp);
        // known is needed to compare a listed directory, and for a trusted one only when files are
        // verified.
        if ((!trusted || options.verifyFiles) && !knownRows(work.path, known)) {
            failed = true;
            break;
        }
        if (trusted) {
            ++stats.directoriesTrusted;
            work.listed = false;
            work.subdirs = stored->subdirs;
            // Without verifyFiles, a trusted directory's files are not stamped, so a file
            // rewritten in place shows only through Find's check or a verifying refresh.
            if (options.verifyFiles) compareFiles(work, known, threads);
        } else {
            const int listError = listing.readHost(work.path);
            if (listError != 0) {
                stats.errors.push_back(work.path + ": " + std::strerror(listError));
                // A directory that cannot be listed is skipped: its rows stay and its
                // sub-directories are not visited.
                continue;
            }
            ++stats.directoriesRead;
            compareWithDisk(work, stored, listing, known, threads);
        }
        if (options.recursive) {
            // Each sub-directory carries this directory's device, so its own visit can tell
            // whether it is a mount point.
            for (const std::string& s : work.subdirs)
                pending.push_back({childPath(work.path, s), work.stamp.device});
        }
        // A trusted directory with nothing changed writes nothing. A listed one is always pushed,
        // so its stamp and sub-directories are stored even when no recording changed.
        if (work.rows.empty() && work.gone.empty() && !work.listed) {
            report();
            continue;
        }

        // Read what changed, on every core.
        progress.toRead += work.rows.size();
        // progress.read accumulates over all directories; readBefore is its value before this one.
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
        // A cancel during reading leaves some rows unread, so this directory is not written.
        if (options.cancel && options.cancel->load()) {
            stats.cancelled = true;
            break;
        }
        progress.read = readBefore + work.rows.size();
        stats.recordingsRead += work.rows.size();
        // The writer's thread stores this directory while the loop reads the next one.
        writer.push(std::move(work));
        report();
    }
    return finish();
}

SearchIndex OpenSearchIndex(bool inMemoryAtWorst, std::string& why, std::string& notice) {
    SearchIndex index;
    // If the store cannot be prepared on the opened database, the reason kept by TakeFailure is
    // added to why, and both are dropped.
    index.db = IndexDatabase::Open(DefaultIndexPath(), IndexDatabase::Mode::Create, &why, &notice);
    if (index.db) {
        index.store = std::make_unique<SearchStore>(*index.db);
        if (index.store->Usable()) return index;
        const std::optional<SqlFailure> f = index.db->TakeFailure();
        why = index.db->Path() + ": indeksu nie można przygotować" +
              (f ? " (" + f->Reason() + ")" : std::string());
        index.store.reset();
    }
    index.db.reset();
    // An in-memory index replaces the file only when asked for; why still holds the reason the
    // file failed.
    if (!inMemoryAtWorst) return index;
    return OpenMemoryIndex();
}

SearchIndex OpenMemoryIndex() {
    SearchIndex index;
    // inMemory is set only when the store is usable; otherwise the index comes back empty.
    index.db = IndexDatabase::OpenInMemory();
    if (index.db) index.store = std::make_unique<SearchStore>(*index.db);
    if (index.store && index.store->Usable()) {
        index.inMemory = true;
    } else {
        index.store.reset();
        index.db.reset();
    }
    return index;
}

bool RemakeSearchIndex(SearchIndex& index, std::string& why, std::string& notice) {
    // The store is dropped before the database it refers to is handed to Remake.
    index.store.reset();
    index.db = IndexDatabase::Remake(std::move(index.db), &why, &notice);
    if (!index.db) return false;
    index.store = std::make_unique<SearchStore>(*index.db);
    if (index.store->Usable()) return true;
    const std::optional<SqlFailure> f = index.db->TakeFailure();
    why = index.db->Path() + ": indeksu nie można przygotować" +
          (f ? " (" + f->Reason() + ")" : std::string());
    index.store.reset();
    index.db.reset();
    return false;
}

std::optional<IndexedRecording> SearchStore::reread(const IndexedRecording& row) {
    int64_t size = 0, mtime = 0;
    // A path that is no longer a regular file gives nothing, and Find then removes its row.
    if (!RegularStamp(row.path, size, mtime)) return std::nullopt;
    return ReadRecordingRow(row.path, SidecarOf(row.path));
}

namespace {

// A row of the query's result.
IndexedRecording foundRow(const SqlStatement& st) {
    IndexedRecording r;
    r.path = st.Text(0);
    r.dir = st.Text(1);
    r.size = st.Int(2);
    r.mtimeNs = st.Int(3);
    r.sidecar = st.Text(4);
    r.sidecarSize = st.Int(5);
    r.sidecarMtimeNs = st.Int(6);
    r.kind = static_cast<uint8_t>(st.Int(7));
    r.durationMs = static_cast<int32_t>(st.Int(8));
    // Loudness columns are NULL when no analysis matched, and lufs and truePeak then stay unset.
    if (!st.IsNull(9)) r.lufs = st.Real(9);
    if (!st.IsNull(10)) r.truePeak = st.Real(10);
    for (std::size_t i = 0; i < d::kCueTimeCount; ++i)
        r.times[i] = static_cast<int32_t>(st.Int(kFirstTimeColumn + static_cast<int>(i)));
    const int firstField = kFirstTimeColumn + static_cast<int>(d::kCueTimeCount);
    for (std::size_t i = 0; i < d::kOpisFieldCount; ++i)
        r.fields[i] = st.Text(firstField + static_cast<int>(i));
    return r;
}

}  // namespace

std::optional<std::vector<IndexedRecording>> SearchStore::query(const std::string& root,
                                                                const SearchQuery& q,
                                                                std::size_t limit) {
    const BoundSql b = querySql(root, q, limit);
    std::vector<IndexedRecording> out;
    auto lock = db_.Lock();
    // One read transaction for the ids and their rows: a writer between them changes nothing.
    if (!ExecSql(db_, "BEGIN")) return std::nullopt;
    struct EndRead {
        IndexDatabase& db;
        ~EndRead() { ExecSql(db, "COMMIT"); }  // a read: nothing to lose
    } endRead{db_};
    SqlStatement& st = queries_->statementFor(db_, b.sql);
    if (!st) return std::nullopt;
    st.Reset();
    std::size_t ti = 0, ni = 0;
    // Parameters are bound in order: the k-th entry of order says whether ?k is the next text or
    // the next number. The last entry is the limit, bound as an integer.
    for (std::size_t i = 0; i < b.order.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        if (b.order[i] == 0) {
            st.Bind(index, b.texts[ti++]);
        } else if (i + 1 == b.order.size()) {
            st.Bind(index, static_cast<int64_t>(b.numbers[ni++]));  // the limit
        } else {
            st.Bind(index, b.numbers[ni++]);
        }
    }
    std::vector<int64_t> ids;
    for (;;) {
        const SqlStatement::Step step = st.Next();
        if (step == SqlStatement::Step::Failed) return std::nullopt;
        if (step == SqlStatement::Step::Done) break;
        ids.push_back(st.Int(0));
    }
    st.Reset();
    // Rows are fetched in the order the query ranked their ids. An id with no row, removed since,
    // is skipped.
    SqlStatement& row = queries_->statementFor(db_, rowSql());
    if (!row) return std::nullopt;
    out.reserve(ids.size());
    for (const int64_t id : ids) {
        row.Reset();
        row.Bind(1, id);
        const SqlStatement::Step step = row.Next();
        if (step == SqlStatement::Step::Failed) return std::nullopt;
        if (step == SqlStatement::Step::Row) out.push_back(foundRow(row));
    }
    row.Reset();
    return out;
}

std::optional<std::vector<IndexedRecording>> SearchStore::Find(const std::string& root,
                                                               const SearchQuery& q,
                                                               std::size_t limit) {
    if (!usable_) return std::nullopt;
    // root is normalised the way refresh roots are, so "/music/" matches rows stored under
    // "/music".
    const std::string dir = normalDir(root);
    // The results are checked against the disk; what changed is read again and the query
    // asked once more, so a recording rewritten in place shows as it is now.
    for (int pass = 0;; ++pass) {
        std::optional<std::vector<IndexedRecording>> found = query(dir, q, limit);
        if (!found) return std::nullopt;
        // Each hit's stamps asked on every core (a report of thousands of hits waits on
        // them, on a share a round trip each).
        enum : char { kSame, kChanged, kGone };
        std::vector<char> verdict(found->size(), kSame);
        parallelFor(
            found->size(), std::max(1u, std::thread::hardware_concurrency()),
            [&](std::size_t i) {
                const IndexedRecording& r = (*found)[i];
                int64_t size = 0, mtime = 0;
                if (!RegularStamp(r.path, size, mtime)) {
                    verdict[i] = kGone;
                    return;
                }
                // Only size and modification time are compared here, not change times.
                bool same = size == r.size && mtime == r.mtimeNs;
                if (same && !r.sidecar.empty()) {
                    same = RegularStamp(r.sidecar, size, mtime) && size == r.sidecarSize &&
                           mtime == r.sidecarMtimeNs;
                }
                if (!same) verdict[i] = kChanged;
            },
            {}, nullptr);
        std::vector<std::pair<std::string, std::optional<IndexedRecording>>> changed;
        for (std::size_t i = 0; i < found->size(); ++i) {
            if (verdict[i] == kSame) continue;
            const IndexedRecording& r = (*found)[i];
            // A changed recording is read again, giving nothing if it is no longer a regular file.
            // A gone one gets nothing, so its row is removed.
            changed.emplace_back(r.path, verdict[i] == kChanged ? reread(r) : std::nullopt);
        }
        // There are at most three passes; the third pass returns its results even if more have
        // changed.
        if (changed.empty() || pass == 2) return found;
        auto lock = db_.Lock();
        Statements& st = *statements_;
        // The rows read again must be in the index before it is asked again; when they
        // cannot be written, its answer would be the old one: none is given.
        SqlTransaction t(db_);
        if (!t.Begun()) return std::nullopt;
        for (const auto& [path, fresh] : changed) {
            if (fresh) {
                if (!st.put(db_, *fresh)) return std::nullopt;
                continue;
            }
            const std::optional<int64_t> id = st.idOfPath(path);
            // A gone recording whose path has no row (id 0) needs no delete.
            if (!id || (*id != 0 && !st.remove(*id))) return std::nullopt;
        }
        if (!t.Commit()) return std::nullopt;
    }
}

std::optional<std::size_t> SearchStore::CountUnder(const std::string& root) {
    if (!usable_) return std::nullopt;
    const std::string dir = normalDir(root);
    auto lock = db_.Lock();
    // The root "/" counts every readable row; other roots count the readable rows at or below
    // them. The statement is prepared afresh on each call.
    SqlStatement st(db_,
                    "SELECT count(*) FROM recordings WHERE readable = 1 AND (?1 = '/' OR dir = ?1"
                    " OR substr(dir, 1, length(?1) + 1) = ?1 || '/')");
    if (!st) return std::nullopt;
    st.Bind(1, dir);
    if (st.Next() != SqlStatement::Step::Row) return std::nullopt;
    return static_cast<std::size_t>(st.Int(0));
}

}  // namespace library
