// The analysis rows of the index.
#include "library/analysisstore.h"

#include <sqlite3.h>

#include "audio/loudnessmeter.h"

#include <cmath>
#include <filesystem>
#include <limits>

namespace library {

namespace {

constexpr int kAnalysisVersion = 1;

void bindFigure(sqlite3_stmt* st, int index, double v) {
    if (std::isfinite(v)) {
        sqlite3_bind_double(st, index, v);
    } else {
        sqlite3_bind_null(st, index);  // silence: -infinity
    }
}

double figureAt(sqlite3_stmt* st, int column) {
    if (sqlite3_column_type(st, column) == SQLITE_NULL)
        return -std::numeric_limits<double>::infinity();
    return sqlite3_column_double(st, column);
}

// Finalises the statement at the end of its scope.
struct Statement {
    sqlite3_stmt* st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
};

}  // namespace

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
    if (usable_) usable_ = ensureMeterVersionColumn();
}

bool AnalysisStore::ensureMeterVersionColumn() {
    // A table made before the meter's version was kept gains the column; its rows get 0, so
    // the next analyse measures them again.
    auto lock = db_.Lock();
    const auto hasColumn = [this] {
        Statement q;
        return sqlite3_prepare_v2(db_.Handle(), "SELECT meter_version FROM analysis LIMIT 0", -1,
                                  &q.st, nullptr) == SQLITE_OK;
    };
    if (hasColumn()) return true;
    if (sqlite3_exec(db_.Handle(),
                     "ALTER TABLE analysis ADD COLUMN meter_version INTEGER NOT NULL DEFAULT 0",
                     nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    return hasColumn();  // another program may have added it meanwhile
}

namespace {

// The analysis columns of a row, from column 2 on (path, size and time before them).
StoredAnalysis rowAt(sqlite3_stmt* st) {
    StoredAnalysis a;
    a.Recording.size = sqlite3_column_int64(st, 0);
    a.Recording.mtimeNs = sqlite3_column_int64(st, 1);
    a.IntegratedLufs = figureAt(st, 2);
    a.RangeLu = sqlite3_column_type(st, 3) == SQLITE_NULL ? 0.0 : sqlite3_column_double(st, 3);
    a.TruePeakDbtp = figureAt(st, 4);
    a.SamplePeakDbfs = figureAt(st, 5);
    a.SoundStartMs = sqlite3_column_int(st, 6);
    a.SoundEndMs = sqlite3_column_int(st, 7);
    a.SoundKnown = sqlite3_column_int(st, 8) != 0;
    a.MeterVersion = sqlite3_column_int(st, 10);
    return a;
}

constexpr const char* kRowColumns =
    "size, mtime_ns, integrated_lufs, range_lu, true_peak_dbtp, sample_peak_dbfs,"
    " sound_start_ms, sound_end_ms, sound_known, path, meter_version";

// Made from the recording as it is now (stamp), by the meter as it is now.
bool freshFor(const StoredAnalysis& a, const platform::FileStamp& stamp) {
    return a.Recording == stamp && a.MeterVersion == audio::kLoudnessMeterVersion;
}

}  // namespace

std::optional<StoredAnalysis> AnalysisStore::Fresh(const std::string& hostPath,
                                                   const platform::FileStamp& stamp) {
    if (!usable_) return std::nullopt;
    auto lock = db_.Lock();
    Statement q;
    const std::string sql = std::string("SELECT ") + kRowColumns + " FROM analysis WHERE path=?1";
    if (sqlite3_prepare_v2(db_.Handle(), sql.c_str(), -1, &q.st, nullptr) != SQLITE_OK)
        return std::nullopt;
    const std::string key = RecordingKey(hostPath);
    sqlite3_bind_text(q.st, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(q.st) != SQLITE_ROW) return std::nullopt;
    StoredAnalysis a = rowAt(q.st);
    if (!freshFor(a, stamp)) return std::nullopt;
    return a;
}

std::unordered_map<std::string, StoredAnalysis> AnalysisStore::RowsUnder(const std::string& hostDir) {
    std::unordered_map<std::string, StoredAnalysis> rows;
    if (!usable_) return rows;
    std::string dir = RecordingKey(hostDir);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    auto lock = db_.Lock();
    Statement q;
    const std::string sql = std::string("SELECT ") + kRowColumns +
                            " FROM analysis WHERE ?1 = '/' OR substr(path, 1, length(?1) + 1) = ?1 || '/'";
    if (sqlite3_prepare_v2(db_.Handle(), sql.c_str(), -1, &q.st, nullptr) != SQLITE_OK) return rows;
    sqlite3_bind_text(q.st, 1, dir.c_str(), static_cast<int>(dir.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(q.st) == SQLITE_ROW) {
        const auto* path = reinterpret_cast<const char*>(sqlite3_column_text(q.st, 9));
        if (path != nullptr) rows.emplace(path, rowAt(q.st));
    }
    return rows;
}

std::optional<StoredAnalysis> FreshIn(const std::unordered_map<std::string, StoredAnalysis>& rows,
                                      const std::string& hostPath,
                                      const platform::FileStamp& stamp) {
    const auto it = rows.find(RecordingKey(hostPath));
    if (it == rows.end() || !freshFor(it->second, stamp)) return std::nullopt;
    return it->second;
}

bool AnalysisStore::Put(const std::string& hostPath, const StoredAnalysis& a) {
    if (!usable_) return false;
    auto lock = db_.Lock();
    Statement q;
    if (sqlite3_prepare_v2(db_.Handle(),
                           "INSERT OR REPLACE INTO analysis(path, size, mtime_ns, integrated_lufs,"
                           " range_lu, true_peak_dbtp, sample_peak_dbfs, sound_start_ms,"
                           " sound_end_ms, sound_known, analysed_at, meter_version)"
                           " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, strftime('%s','now'),"
                           " ?11)",
                           -1, &q.st, nullptr) != SQLITE_OK)
        return false;
    const std::string key = RecordingKey(hostPath);
    sqlite3_bind_text(q.st, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(q.st, 2, a.Recording.size);
    sqlite3_bind_int64(q.st, 3, a.Recording.mtimeNs);
    bindFigure(q.st, 4, a.IntegratedLufs);
    bindFigure(q.st, 5, a.RangeLu);
    bindFigure(q.st, 6, a.TruePeakDbtp);
    bindFigure(q.st, 7, a.SamplePeakDbfs);
    sqlite3_bind_int(q.st, 8, a.SoundStartMs);
    sqlite3_bind_int(q.st, 9, a.SoundEndMs);
    sqlite3_bind_int(q.st, 10, a.SoundKnown ? 1 : 0);
    // The row is written from a measurement of this program: its meter is the present one.
    sqlite3_bind_int(q.st, 11, audio::kLoudnessMeterVersion);
    return sqlite3_step(q.st) == SQLITE_DONE;
}

}  // namespace library
