// The analysis rows of the index.
#include "library/analysisstore.h"

#include "audio/loudnessmeter.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include "library/indexsql.h"

namespace library {

namespace {

// Passed to EnsureStore below: when the version recorded for "analysis" differs, the table is
// dropped and made anew, so raising this discards every stored analysis.
constexpr int kAnalysisVersion = 1;

// Any non-finite figure (either infinity or NaN) is written as NULL; figureAt reads NULL back as
// -infinity, so NaN returns as -infinity.
void bindFigure(SqlStatement& st, int index, double v) {
    if (std::isfinite(v)) {
        st.Bind(index, v);
    } else {
        st.BindNull(index);  // silence: -infinity
    }
}

double figureAt(const SqlStatement& st, int column) {
    if (st.IsNull(column)) return -std::numeric_limits<double>::infinity();
    return st.Real(column);
}

}  // namespace

// If absolute() fails, the path as given is normalized instead. Example: "/music/./a/../b.wav"
// becomes "/music/b.wav". Fresh, Put and FreshIn all go through here, so their keys match.
std::string RecordingKey(const std::string& hostPath) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(hostPath, ec);
    return (ec ? std::filesystem::path(hostPath) : absolute).lexically_normal().string();
}

AnalysisStore::AnalysisStore(IndexDatabase& db) : db_(db) {
    usable_ = db_.EnsureStore("analysis", kAnalysisVersion, "analysis",
                             "CREATE TABLE analysis ("
                             " path TEXT PRIMARY KEY,"
                             " size INTEGER NOT NULL,"
                             " mtime_ns INTEGER NOT NULL,"
                             " integrated_lufs REAL,"
                             " range_lu REAL,"
                             " true_peak_dbtp REAL,"
                             " sample_peak_dbfs REAL,"
                             " sound_start_ms INTEGER NOT NULL,"
                             " sound_end_ms INTEGER NOT NULL,"
                             " sound_known INTEGER NOT NULL,"
                             " analysed_at INTEGER NOT NULL,"
                             " meter_version INTEGER NOT NULL DEFAULT 0)");
    // Checked only after EnsureStore succeeded; without the column the store is unusable, because
    // every read and write names meter_version.
    if (usable_) usable_ = ensureMeterVersionColumn();
}

bool AnalysisStore::ensureMeterVersionColumn() {
    // A table made before the meter's version was kept gains the column; its rows get 0, so
    // the next analyse measures them again.
    auto lock = db_.Lock();
    // A statement that cannot be prepared or stepped counts as the column being absent.
    const auto hasColumn = [this] {
        SqlStatement q(db_,
                       "SELECT count(*) FROM pragma_table_info('analysis') WHERE name='meter_version'");
        return q && q.Next() == SqlStatement::Step::Row && q.Int(0) > 0;
    };
    if (hasColumn()) return true;
    // This can fail when another connection added the column first, so the check below runs again.
    if (ExecSql(db_, "ALTER TABLE analysis ADD COLUMN meter_version INTEGER NOT NULL DEFAULT 0"))
        return true;
    return hasColumn();  // another program may have added it meanwhile
}

namespace {

// The analysis columns of a row, from column 2 on (path, size and time before them).
StoredAnalysis rowAt(const SqlStatement& st) {
    // Indexes follow kRowColumns: 0–8 are figures, 9 is the path (read only by RowsUnder), 10 is
    // meter_version. Unlike the other figures, a NULL range comes back as 0.0, not -infinity.
    StoredAnalysis a;
    a.Recording.size = st.Int(0);
    a.Recording.mtimeNs = st.Int(1);
    a.IntegratedLufs = figureAt(st, 2);
    a.RangeLu = st.IsNull(3) ? 0.0 : st.Real(3);
    a.TruePeakDbtp = figureAt(st, 4);
    a.SamplePeakDbfs = figureAt(st, 5);
    a.SoundStartMs = static_cast<int32_t>(st.Int(6));
    a.SoundEndMs = static_cast<int32_t>(st.Int(7));
    a.SoundKnown = st.Int(8) != 0;
    a.MeterVersion = static_cast<int>(st.Int(10));
    return a;
}

// This order is tied to the indexes in rowAt and to Text(9) in RowsUnder; reordering needs all
// three changed.
constexpr const char* kRowColumns =
    "size, mtime_ns, integrated_lufs, range_lu, true_peak_dbtp, sample_peak_dbfs,"
    " sound_start_ms, sound_end_ms, sound_known, path, meter_version";

// Made from the recording as it is now (stamp), by the meter as it is now.
bool freshFor(const StoredAnalysis& a, const platform::FileStamp& stamp) {
    // Rows from before the column existed carry MeterVersion 0, so they are never fresh and get
    // measured again.
    return a.Recording == stamp && a.MeterVersion == audio::kLoudnessMeterVersion;
}

}  // namespace

std::optional<StoredAnalysis> AnalysisStore::Fresh(const std::string& hostPath,
                                                   const platform::FileStamp& stamp) {
    if (!usable_) return std::nullopt;
    auto lock = db_.Lock();
    // The lock is held until the statement is finished, because the connection is opened without
    // SQLite's own mutex.
    SqlStatement q(db_, std::string("SELECT ") + kRowColumns + " FROM analysis WHERE path=?1");
    if (!q) return std::nullopt;
    q.Bind(1, RecordingKey(hostPath));
    // A missing row and a failed step both give nullopt, and the caller then analyses again.
    if (q.Next() != SqlStatement::Step::Row) return std::nullopt;
    StoredAnalysis a = rowAt(q);
    if (!freshFor(a, stamp)) return std::nullopt;
    return a;
}

std::unordered_map<std::string, StoredAnalysis> AnalysisStore::RowsUnder(const std::string& hostDir) {
    std::unordered_map<std::string, StoredAnalysis> rows;
    if (!usable_) return rows;
    std::string dir = RecordingKey(hostDir);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    auto lock = db_.Lock();
    SqlStatement q(db_, std::string("SELECT ") + kRowColumns +
                            " FROM analysis WHERE ?1 = '/' OR substr(path, 1, length(?1) + 1) ="
                            " ?1 || '/'");
    if (!q) return rows;
    q.Bind(1, dir);
    // A read that fails midway gives what it had: the rows only save analyses, and a
    // recording not found among them is analysed again.
    while (q.Next() == SqlStatement::Step::Row) rows.emplace(q.Text(9), rowAt(q));
    return rows;
}

std::optional<StoredAnalysis> FreshIn(const std::unordered_map<std::string, StoredAnalysis>& rows,
                                      const std::string& hostPath,
                                      const platform::FileStamp& stamp) {
    // The map is keyed by the stored path, which was made by RecordingKey, so the key is built the
    // same way here.
    const auto it = rows.find(RecordingKey(hostPath));
    if (it == rows.end() || !freshFor(it->second, stamp)) return std::nullopt;
    return it->second;
}

bool AnalysisStore::Put(const std::string& hostPath, const StoredAnalysis& a) {
    if (!usable_) return false;
    auto lock = db_.Lock();
    // The path is the primary key, so the whole row is replaced. analysed_at is SQLite's current
    // time in seconds since the epoch.
    SqlStatement q(db_,
                   "INSERT OR REPLACE INTO analysis(path, size, mtime_ns, integrated_lufs,"
                   " range_lu, true_peak_dbtp, sample_peak_dbfs, sound_start_ms,"
                   " sound_end_ms, sound_known, analysed_at, meter_version)"
                   " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, strftime('%s','now'), ?11)");
    if (!q) return false;
    q.Bind(1, RecordingKey(hostPath));
    q.Bind(2, a.Recording.size);
    q.Bind(3, a.Recording.mtimeNs);
    bindFigure(q, 4, a.IntegratedLufs);
    bindFigure(q, 5, a.RangeLu);
    bindFigure(q, 6, a.TruePeakDbtp);
    bindFigure(q, 7, a.SamplePeakDbfs);
    // The int32 times and the flag are bound as 64-bit integers, the type Bind takes for INTEGER
    // columns here.
    q.Bind(8, static_cast<int64_t>(a.SoundStartMs));
    q.Bind(9, static_cast<int64_t>(a.SoundEndMs));
    q.Bind(10, static_cast<int64_t>(a.SoundKnown ? 1 : 0));
    // The row is written from a measurement of this program: its meter is the present one.
    q.Bind(11, static_cast<int64_t>(audio::kLoudnessMeterVersion));
    return q.Run();
}

}  // namespace library
