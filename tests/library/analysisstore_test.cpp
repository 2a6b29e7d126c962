// The index database and its analysis rows: where it lives, what is fresh, what a damaged or
// foreign file becomes.
#include "library/analysisstore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "tempdrive.h"

namespace {

namespace fs = std::filesystem;
using library::AnalysisStore;
using library::IndexDatabase;
using library::StoredAnalysis;

// Each helper derives from the one index path under the temporary drive, so repeated open() calls
// within a test reach the same file, and damagedCopies looks in that file's directory.
class IndexTest : public testsupport::TempDriveTest {
protected:
    std::string indexPath() const { return drive.hostPath("cache/sonvera/index.sqlite").string(); }
    // Only a Create open is expected to succeed, and only then is the reason printed on failure;
    // an ExistingOnly open may return null without failing the test, which
    // OnlyLookingNeverMakesTheFile relies on.
    std::unique_ptr<IndexDatabase> open(std::string* notice = nullptr,
                                        IndexDatabase::Mode mode = IndexDatabase::Mode::Create) {
        std::string why;
        auto db = IndexDatabase::Open(indexPath(), mode, &why, notice);
        if (mode == IndexDatabase::Mode::Create) {
            EXPECT_TRUE(db) << why;
        }
        return db;
    }
    // One fixed row shared by the tests; Recording holds the size and the modification time in
    // nanoseconds that freshness is compared against.
    static StoredAnalysis sample() {
        StoredAnalysis a;
        a.Recording = {123456, 1700000000123456789};
        a.IntegratedLufs = -16.25;
        a.RangeLu = 7.5;
        a.TruePeakDbtp = -0.4;
        a.SamplePeakDbfs = -0.9;
        a.SoundStartMs = 120;
        a.SoundEndMs = 194880;
        return a;
    }
    // Files beside the index whose names start with "index.sqlite.damaged-".
    int damagedCopies() const {
        int n = 0;
        // rfind at position 0 is a prefix test, and files whose extension is .sqlite-wal are
        // skipped, so a moved copy and its log count once.
        for (const auto& e : fs::directory_iterator(fs::path(indexPath()).parent_path()))
            if (e.path().filename().string().rfind("index.sqlite.damaged-", 0) == 0 &&
                e.path().extension() != ".sqlite-wal")
                ++n;
        return n;
    }
};

// Freshness needs both size and mtimeNs to match exactly: raising either by one, or asking for
// another path, gives no row.
TEST_F(IndexTest, ARowIsFreshOnlyWhileSizeAndTimeAreTheSame) {
    auto db = open();
    AnalysisStore store(*db);
    ASSERT_TRUE(store.Usable());
    const StoredAnalysis a = sample();
    ASSERT_TRUE(store.Put("/srv/nagr/a.wav", a));
    // Fresh returns the stored figures only when the key passed matches the stored one.
    const auto back = store.Fresh("/srv/nagr/a.wav", a.Recording);
    ASSERT_TRUE(back.has_value());
    EXPECT_DOUBLE_EQ(back->IntegratedLufs, -16.25);
    EXPECT_DOUBLE_EQ(back->RangeLu, 7.5);
    EXPECT_DOUBLE_EQ(back->TruePeakDbtp, -0.4);
    EXPECT_DOUBLE_EQ(back->SamplePeakDbfs, -0.9);
    EXPECT_EQ(back->SoundStartMs, 120);
    EXPECT_EQ(back->SoundEndMs, 194880);
    EXPECT_FALSE(store.Fresh("/srv/nagr/a.wav", {a.Recording.size + 1, a.Recording.mtimeNs}));
    EXPECT_FALSE(store.Fresh("/srv/nagr/a.wav", {a.Recording.size, a.Recording.mtimeNs + 1}));
    EXPECT_FALSE(store.Fresh("/srv/nagr/b.wav", a.Recording));
    // The key is the normalised path: the same file named another way finds the row.
    EXPECT_TRUE(store.Fresh("/srv/nagr/../nagr/./a.wav", a.Recording));
}

// An index whose analysis table was made before the meter's version was kept: the store
// takes the table as it is, adds the column, and its old rows are not fresh (the figures of
// the old meter); a row put now is.
TEST_F(IndexTest, RowsOfATableWithoutTheMeterVersionAreMeasuredAgain) {
    // The row is written through the store first so the old-layout copy below has data to carry
    // over.
    const StoredAnalysis a = sample();
    {
        auto db = open();
        AnalysisStore store(*db);
        ASSERT_TRUE(store.Put("/srv/nagr/a.wav", a));
    }
    {
        // The table as the program made it before: the same columns without the version.
        sqlite3* raw = nullptr;
        // A raw connection rebuilds the table without the version column; the scope closes it
        // before the store opens the file again.
        ASSERT_EQ(sqlite3_open(indexPath().c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw,
                               "CREATE TABLE old (path TEXT PRIMARY KEY, size INTEGER NOT NULL,"
                               " mtime_ns INTEGER NOT NULL, integrated_lufs REAL, range_lu REAL,"
                               " true_peak_dbtp REAL, sample_peak_dbfs REAL,"
                               " sound_start_ms INTEGER NOT NULL, sound_end_ms INTEGER NOT NULL,"
                               " sound_known INTEGER NOT NULL, analysed_at INTEGER NOT NULL);"
                               " INSERT INTO old SELECT path, size, mtime_ns, integrated_lufs,"
                               " range_lu, true_peak_dbtp, sample_peak_dbfs, sound_start_ms,"
                               " sound_end_ms, sound_known, analysed_at FROM analysis;"
                               " DROP TABLE analysis; ALTER TABLE old RENAME TO analysis",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    // The changed table must not count as damage: the store opens it, so Usable stays true.
    auto db = open();
    AnalysisStore store(*db);
    ASSERT_TRUE(store.Usable());
    EXPECT_FALSE(store.Fresh("/srv/nagr/a.wav", a.Recording)) << "the old meter's row";
    // RowsUnder still lists the old row under its key, but FreshIn over those rows rejects it,
    // agreeing with Fresh.
    EXPECT_TRUE(store.RowsUnder("/srv/nagr").count(library::RecordingKey("/srv/nagr/a.wav")));
    EXPECT_FALSE(library::FreshIn(store.RowsUnder("/srv/nagr"), "/srv/nagr/a.wav", a.Recording));
    // A new Put writes the current meter version, and that makes the same row fresh.
    ASSERT_TRUE(store.Put("/srv/nagr/a.wav", a));
    EXPECT_TRUE(store.Fresh("/srv/nagr/a.wav", a.Recording)) << "measured again";
}

// Silence round-trips as minus infinity in all three level figures and -1 in both sound bounds;
// the levels are checked with exact equality.
TEST_F(IndexTest, SilenceKeepsItsMinusInfinityThroughTheStore) {
    auto db = open();
    AnalysisStore store(*db);
    StoredAnalysis a = sample();
    const double minusInf = -std::numeric_limits<double>::infinity();
    a.IntegratedLufs = a.TruePeakDbtp = a.SamplePeakDbfs = minusInf;
    a.SoundStartMs = a.SoundEndMs = -1;
    ASSERT_TRUE(store.Put("/srv/cisza.wav", a));
    const auto back = store.Fresh("/srv/cisza.wav", a.Recording);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->IntegratedLufs, minusInf);
    EXPECT_EQ(back->TruePeakDbtp, minusInf);
    EXPECT_EQ(back->SamplePeakDbfs, minusInf);
    EXPECT_EQ(back->SoundStartMs, -1);
}

// Two connections on one file: a Put through the first is visible to the second before either
// closes, and the row survives both closing and a third open.
TEST_F(IndexTest, RowsOutliveTheConnectionAndAreSeenByASecondOne) {
    auto first = open();
    AnalysisStore writer(*first);
    auto second = open();
    AnalysisStore reader(*second);
    ASSERT_TRUE(writer.Put("/srv/a.wav", sample()));
    EXPECT_TRUE(reader.Fresh("/srv/a.wav", sample().Recording));
    first.reset();
    second.reset();
    auto again = open();
    AnalysisStore store(*again);
    EXPECT_TRUE(store.Fresh("/srv/a.wav", sample().Recording));
    // The database runs in WAL.
    sqlite3_stmt* st = nullptr;
    // Handle exposes the raw sqlite3 connection, so the journal mode is read straight from SQLite.
    ASSERT_EQ(sqlite3_prepare_v2(again->Handle(), "PRAGMA journal_mode", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), "wal");
    sqlite3_finalize(st);
}

// Each case sets one of sql and bytes: sql is run on a new SQLite file at the index path, and
// bytes are written as the whole file.
struct DamageCase {
    const char* name;
    const char* sql;    // makes a foreign database, or
    const char* bytes;  // the file's bytes
};

// Parameters print as their case name, so a failing line reads the same on every run.
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

class DamagedIndex : public IndexTest, public ::testing::WithParamInterface<DamageCase> {};

// The file at the index path is moved aside once, with a notice naming the new path; a new index
// then works at the original path, and a second open finds it valid and moves nothing more.
TEST_P(DamagedIndex, IsMovedAsideWithOneNoticeAndMadeAgain) {
    const DamageCase& c = GetParam();
    fs::create_directories(fs::path(indexPath()).parent_path());
    if (c.sql) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(indexPath().c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    } else {
        drive.writeFile("cache/sonvera/index.sqlite", c.bytes);
    }
    std::string notice;
    auto db = open(&notice);
    ASSERT_TRUE(db);
    // The notice must contain the index path followed by .damaged-, so the moved copy sits beside
    // the index.
    EXPECT_NE(notice.find("odłożony jako " + indexPath() + ".damaged-"), std::string::npos)
        << notice;
    EXPECT_EQ(damagedCopies(), 1);
    AnalysisStore store(*db);
    ASSERT_TRUE(store.Put("/srv/a.wav", sample()));
    EXPECT_TRUE(store.Fresh("/srv/a.wav", sample().Recording));
    // Opened again, it is ours: nothing more is moved.
    db.reset();
    notice.clear();
    auto again = open(&notice);
    EXPECT_EQ(notice, "");
    EXPECT_EQ(damagedCopies(), 1);
}

// Two cases write bytes that are not a whole database; two are valid SQLite files that are not
// this index, one with an unrelated table and one with a different application_id.
INSTANTIATE_TEST_SUITE_P(
    Index, DamagedIndex,
    ::testing::Values(DamageCase{"Garbage", nullptr, "this is no database at all, only text\n"},
                      DamageCase{"CutShortHeader", nullptr, "SQLite format 3\0\x10\0"},
                      DamageCase{"AnotherProgramsDatabase",
                                 "CREATE TABLE songs(id INTEGER, title TEXT)", nullptr},
                      DamageCase{"AnotherApplicationId",
                                 "PRAGMA application_id=42; CREATE TABLE t(x)", nullptr}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// ExistingOnly returns null when the file is absent and does not create it; once a Create open has
// made the file, ExistingOnly opens it.
TEST_F(IndexTest, OnlyLookingNeverMakesTheFile) {
    EXPECT_FALSE(open(nullptr, IndexDatabase::Mode::ExistingOnly));
    EXPECT_FALSE(fs::exists(indexPath()));
    open().reset();
    EXPECT_TRUE(open(nullptr, IndexDatabase::Mode::ExistingOnly));
}

// EnsureStore keeps a table whose version matches and remakes it empty when the version changes:
// the row inserted at version 1 survives a repeat call, then is gone at version 2.
TEST_F(IndexTest, APartMadeAtAnotherVersionIsMadeAgainEmpty) {
    auto db = open();
    ASSERT_TRUE(db->EnsureStore("probe", 1, "probe", "CREATE TABLE probe(x)"));
    ASSERT_EQ(sqlite3_exec(db->Handle(), "INSERT INTO probe VALUES(1)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Counts through the raw handle, so the check does not go through EnsureStore.
    auto rows = [&] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db->Handle(), "SELECT count(*) FROM probe", -1, &st, nullptr);
        sqlite3_step(st);
        const int n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return n;
    };
    ASSERT_TRUE(db->EnsureStore("probe", 1, "probe", "CREATE TABLE probe(x)"));
    EXPECT_EQ(rows(), 1);
    ASSERT_TRUE(db->EnsureStore("probe", 2, "probe", "CREATE TABLE probe(x, y)"));
    EXPECT_EQ(rows(), 0);
}

// A null field means that variable is unset for the case; expected is what DefaultIndexPath must
// return.
struct PlaceCase {
    const char* name;
    const char* index;  // SONVERA_INDEX, nullptr unset
    const char* cache;  // XDG_CACHE_HOME
    const char* home;
    const char* expected;
};

// Parameters print as their case name, so a failing line reads the same on every run.
void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class IndexPlace : public ::testing::TestWithParam<PlaceCase> {};

// The environment is process-wide, so HOME is saved and restored and the other two are unset
// afterwards, keeping later tests from seeing this case's values.
TEST_P(IndexPlace, ComesFromTheEnvironment) {
    const PlaceCase& c = GetParam();
    auto set = [](const char* name, const char* v) {
        if (v) {
            setenv(name, v, 1);
        } else {
            unsetenv(name);
        }
    };
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    set("SONVERA_INDEX", c.index);
    set("XDG_CACHE_HOME", c.cache);
    set("HOME", c.home);
    // Read before anything is restored, so the result depends only on this case's variables.
    const std::string got = library::DefaultIndexPath();
    unsetenv("SONVERA_INDEX");
    unsetenv("XDG_CACHE_HOME");
    setenv("HOME", savedHome.c_str(), 1);
    EXPECT_EQ(got, c.expected);
}

// Precedence traced: SONVERA_INDEX wins outright; otherwise an absolute XDG_CACHE_HOME gives
// /c/sonvera/index.sqlite; a relative one is passed over for /h/.cache/sonvera/index.sqlite; with
// none of the three the path is empty.
INSTANTIATE_TEST_SUITE_P(
    Environment, IndexPlace,
    ::testing::Values(PlaceCase{"Override", "/var/lib/x.sqlite", "/c", "/h", "/var/lib/x.sqlite"},
                      PlaceCase{"XdgCache", nullptr, "/c", "/h", "/c/sonvera/index.sqlite"},
                      PlaceCase{"RelativeXdgCacheIsIgnored", nullptr, "rel", "/h",
                                "/h/.cache/sonvera/index.sqlite"},
                      PlaceCase{"Home", nullptr, nullptr, "/h", "/h/.cache/sonvera/index.sqlite"},
                      PlaceCase{"Nowhere", nullptr, nullptr, nullptr, ""}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

}  // namespace
