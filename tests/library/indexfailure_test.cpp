// The index when something goes wrong: damaged pages anywhere in the file, several searches at
// once on a damaged index, a full disk, a write lock held by another program, a read-only
// index, a symbolic link at its place. Each search gives the whole answer (from the index made
// again, or from memory with the reason said) or an error; never a silent part of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "library/indexdatabase.h"
#include "library/indexsql.h"
#include "library/indextesthooks.h"
#include "library/searchquery.h"
#include "library/searchstore.h"
#include "wavebuilder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDirectories = 8;
constexpr int kPerDirectory = 50;
constexpr std::size_t kRecordings = kDirectories * kPerDirectory;

class IndexFailure : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sonvera-indexfailure-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        lib_ = root_ / "LIB";
        const std::string wave = testwave::WaveBuilder()
                                     .fmt(1, 8000, 16)
                                     .info({{"INAM", "Audycja poranna z muzyka"}})
                                     .data(std::string(1600, '\0'))
                                     .build();
        for (int d = 0; d < kDirectories; ++d) {
            const fs::path dir = lib_ / ("D" + std::to_string(d));
            fs::create_directories(dir);
            for (int n = 0; n < kPerDirectory; ++n)
                std::ofstream(dir / ("NAGRANIE" + std::to_string(n) + ".WAV"), std::ios::binary)
                    << wave;
        }
        index_ = (root_ / "cache" / "index.sqlite").string();
        setenv("SONVERA_INDEX", index_.c_str(), 1);
        std::string why;
        query_ = *library::ParseSearchTerms({"nagranie"}, why);
    }
    void TearDown() override {
        library::setIndexPageLimitForTests(0);
        library::setIndexBusyTimeoutForTests(0);
        unsetenv("SONVERA_INDEX");
        chmod((root_ / "cache").c_str(), 0755);
        fs::remove_all(root_);
    }
    library::LibrarySearch search() {
        return library::SearchLibrary({lib_.string()}, query_, 100000, {});
    }
    // 16 KiB of random bytes at offset, as a failing disk or a stray write leaves them.
    void damage(std::size_t offset, unsigned seed) {
        std::mt19937 random(seed);
        std::string bytes(16384, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        const int fd = ::open(index_.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
                  static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    std::size_t indexSize() const { return static_cast<std::size_t>(fs::file_size(index_)); }
    // SQLite's own full check of the index at its place.
    std::string integrity() const {
        sqlite3* db = nullptr;
        std::string result = "cannot open";
        if (sqlite3_open_v2(index_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return result;
    }
    // The index with every page in its file (none waiting in the WAL): damage lands on them.
    void checkpoint() {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(index_.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }

    fs::path root_, lib_;
    std::string index_;
    library::SearchQuery query_;
};

TEST_F(IndexFailure, DamagedPagesAnywhereGiveTheWholeAnswer) {
    // Places in the file, as a fraction of its size: the header, page 1's schema, the first
    // tables' pages, the middle, the end.
    const std::vector<std::pair<const char*, double>> places = {
        {"Header", 0.0},         {"SchemaPage", 0.003}, {"EarlyPages", 0.05},
        {"FirstQuarter", 0.25},  {"Middle", 0.5},       {"ThirdQuarter", 0.75},
        {"NearTheEnd", 0.9},     {"LastPages", 1.0},
    };
    unsigned seed = 1;
    for (const auto& [name, fraction] : places) {
        fs::remove_all(root_ / "cache");
        ASSERT_EQ(search().found.size(), kRecordings) << name;
        checkpoint();
        const std::size_t size = indexSize();
        ASSERT_GT(size, 4 * 16384u) << name;
        const std::size_t offset =
            std::min(static_cast<std::size_t>(static_cast<double>(size) * fraction) / 4096 * 4096,
                     size - 16384);
        damage(offset, seed++);
        const library::LibrarySearch s = search();
        // The damage was seen and the index moved aside, not passed over.
        bool movedAside = false;
        for (const std::string& l : s.log)
            movedAside = movedAside || l.find("odłożony jako") != std::string::npos;
        EXPECT_TRUE(movedAside) << name << " at " << offset;
        EXPECT_EQ(s.error, "") << name;
        EXPECT_EQ(s.found.size(), kRecordings) << name << " at " << offset;
        // Whatever was seen of the damage, the index at its place is whole afterwards, and the
        // next search finds everything in it.
        const library::LibrarySearch next = search();
        EXPECT_EQ(next.found.size(), kRecordings) << name;
        EXPECT_EQ(next.notUpdated, "") << name;
        EXPECT_EQ(integrity(), "ok") << name << " at " << offset;
    }
}

TEST_F(IndexFailure, FourSearchesAtOnceOnADamagedIndexMakeItOnce) {
    for (unsigned round = 0; round < 4; ++round) {
        fs::remove_all(root_ / "cache");
        ASSERT_EQ(search().found.size(), kRecordings);
        checkpoint();
        damage(0, 100 + round);  // the header: every opener sees it
        std::vector<library::LibrarySearch> results(4);
        std::vector<std::thread> threads;
        for (auto& r : results) threads.emplace_back([&r, this] { r = search(); });
        for (std::thread& t : threads) t.join();
        for (std::size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i].error, "") << "round " << round << " search " << i;
            EXPECT_EQ(results[i].found.size(), kRecordings) << "round " << round << " search " << i;
        }
        EXPECT_EQ(integrity(), "ok") << "round " << round;
        std::size_t aside = 0;
        for (const auto& e : fs::directory_iterator(root_ / "cache")) {
            const std::string n = e.path().filename().string();
            aside += n.find(".damaged-") != std::string::npos && n.find("-wal") == std::string::npos &&
                     n.find("-shm") == std::string::npos;
        }
        EXPECT_EQ(aside, 1u) << "round " << round << ": the index was moved aside once";
    }
}

TEST_F(IndexFailure, AFailedWriteIsSaidAndTheAnswerIsWhole) {
    // Each case: an index that cannot take the library's rows. find answers from memory and
    // says why in one line; index says why and fails.
    sqlite3* holder = nullptr;
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"FullDisk", "brak miejsca na dysku"},
        {"WriteLockHeldByAnotherProgram", "zajęty przez inny program"},
    };
    for (const auto& [name, reason] : cases) {
        fs::remove_all(root_ / "cache");
        fs::create_directories(root_ / "cache");
        if (std::string(name) == "FullDisk") {
            // Room for the tables, not for 400 rows.
            library::setIndexPageLimitForTests(40);
        } else {
            // A first, empty index, then another program holds its write lock.
            library::setIndexBusyTimeoutForTests(200);
            const library::IndexRefresh empty = library::RefreshKeptIndex({(root_ / "cache").string()}, {});
            ASSERT_EQ(empty.failure, "") << name;
            ASSERT_EQ(sqlite3_open(index_.c_str(), &holder), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        const library::LibrarySearch s = search();
        EXPECT_EQ(s.error, "") << name;
        EXPECT_EQ(s.found.size(), kRecordings) << name;
        EXPECT_NE(s.notUpdated.find(reason), std::string::npos) << name << ": " << s.notUpdated;
        EXPECT_EQ(s.notUpdated.find("SQLite"), std::string::npos) << name << ": " << s.notUpdated;
        const library::IndexRefresh r = library::RefreshKeptIndex({lib_.string()}, {});
        EXPECT_NE(r.failure.find(reason), std::string::npos) << name << ": " << r.failure;
        if (holder) {
            sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
            holder = nullptr;
        }
        library::setIndexPageLimitForTests(0);
        library::setIndexBusyTimeoutForTests(0);
        // With the room or the lock back, the same index is brought up to date in full.
        const library::IndexRefresh after = library::RefreshKeptIndex({lib_.string()}, {});
        EXPECT_EQ(after.failure, "") << name;
        EXPECT_EQ(after.recordings, kRecordings) << name;
        EXPECT_EQ(integrity(), "ok") << name;
    }
}

TEST_F(IndexFailure, AReadOnlyIndexIsSaidAndTheAnswerIsWhole) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes to a read-only file all the same";
    ASSERT_EQ(search().found.size(), kRecordings);
    // A new recording the read-only index cannot take.
    fs::copy_file(lib_ / "D0" / "NAGRANIE0.WAV", lib_ / "D0" / "NAGRANIENOWE.WAV");
    for (const auto& e : fs::directory_iterator(root_ / "cache")) chmod(e.path().c_str(), 0444);
    chmod((root_ / "cache").c_str(), 0555);
    const library::LibrarySearch s = search();
    EXPECT_EQ(s.error, "");
    EXPECT_EQ(s.found.size(), kRecordings + 1);
    EXPECT_NE(s.notUpdated.find("nie został uaktualniony"), std::string::npos) << s.notUpdated;
    EXPECT_NE(library::RefreshKeptIndex({lib_.string()}, {}).failure, "");
}

TEST_F(IndexFailure, ASymbolicLinkAtTheIndexsPlaceIsRefusedAndLeftAlone) {
    fs::create_directories(root_ / "cache");
    const fs::path own = root_ / "own.txt";
    std::ofstream(own) << "";
    fs::create_symlink(own, index_);
    std::string why;
    EXPECT_EQ(library::IndexDatabase::Open(index_, library::IndexDatabase::Mode::Create, &why),
              nullptr);
    EXPECT_NE(why.find("dowiązanie symboliczne"), std::string::npos) << why;
    // A search still finds, from memory, and says why; the file linked to stays as it was.
    const library::LibrarySearch s = search();
    EXPECT_EQ(s.found.size(), kRecordings);
    EXPECT_NE(s.notUpdated.find("dowiązanie symboliczne"), std::string::npos) << s.notUpdated;
    EXPECT_EQ(fs::file_size(own), 0u);
    EXPECT_TRUE(fs::is_symlink(index_));
}

TEST_F(IndexFailure, ATransactionNotCommittedLeavesNothing) {
    auto db = library::IndexDatabase::Open(index_, library::IndexDatabase::Mode::Create);
    ASSERT_NE(db, nullptr);
    auto lock = db->Lock();
    ASSERT_TRUE(library::ExecSql(*db, "CREATE TABLE t (v INTEGER)"));
    {
        library::SqlTransaction t(*db);
        ASSERT_TRUE(t.Begun());
        ASSERT_TRUE(library::ExecSql(*db, "INSERT INTO t VALUES (1)"));
    }  // not committed: rolled back
    {
        library::SqlTransaction t(*db);
        ASSERT_TRUE(library::ExecSql(*db, "INSERT INTO t VALUES (2)"));
        ASSERT_TRUE(t.Commit());
    }
    library::SqlStatement sum(*db, "SELECT group_concat(v) FROM t");
    ASSERT_EQ(sum.Next(), library::SqlStatement::Step::Row);
    EXPECT_EQ(sum.Text(0), "2");
    // A statement SQLite refuses is a failure with its reason kept, never an empty answer.
    library::SqlStatement wrong(*db, "SELECT v FROM nowhere");
    EXPECT_FALSE(wrong);
    EXPECT_EQ(wrong.Next(), library::SqlStatement::Step::Failed);
    const std::optional<library::SqlFailure> f = db->TakeFailure();
    ASSERT_TRUE(f.has_value());
    EXPECT_NE(f->message.find("nowhere"), std::string::npos) << f->message;
    EXPECT_FALSE(db->Damaged());
}

TEST_F(IndexFailure, NoRefreshEntersASystemTree) {
    for (const char* tree : {"/proc", "/sys", "/dev", "/run"}) {
        EXPECT_TRUE(library::IsSystemTree(tree)) << tree;
        EXPECT_TRUE(library::IsSystemTree(std::string(tree) + "/x")) << tree;
    }
    EXPECT_FALSE(library::IsSystemTree(lib_.string()));
    EXPECT_FALSE(library::IsSystemTree("/procedures"));
    auto memory = library::OpenMemoryIndex();
    ASSERT_NE(memory.store, nullptr);
    const library::RefreshStats stats = memory.store->Refresh({"/proc"}, {});
    EXPECT_EQ(stats.directoriesRead, 0u);
    EXPECT_EQ(stats.directoriesOutside, 1u);
}

}  // namespace
