// The search store's refresh reads only what changed: an unchanged library (every directory
// older than the file system's granularity) reads no directory and no recording; a name added
// to one directory reads that directory and that recording alone; a name removed is seen
// even under a modification time set back; a directory removed takes its recordings along.
#include "library/searchstore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "library/indexdatabase.h"
#include "platform/dirstamp.h"
#include "wavebuilder.h"

namespace {

namespace fs = std::filesystem;

class SearchStoreRefresh : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sonvera-searchstore-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        lib_ = root_ / "LIB";
        for (const char* d : {"A", "B", "C"}) fs::create_directories(lib_ / d);
        for (const char* d : {"A", "B", "C"})
            for (const char* n : {"1.WAV", "2.WAV"}) record(lib_ / d / n, std::string(d) + n);
        // Nanoseconds in the stamps: a file system of whole seconds is not pretended.
        hourAgo_ = timespec{time(nullptr) - 3600, 123456789};
        backdate();
        db_ = library::IndexDatabase::Open((root_ / "index.sqlite").string(),
                                           library::IndexDatabase::Mode::Create);
        ASSERT_NE(db_, nullptr);
        store_ = std::make_unique<library::SearchStore>(*db_);
        ASSERT_TRUE(store_->Usable());
    }
    void TearDown() override {
        store_.reset();
        db_.reset();
        fs::remove_all(root_);
    }
    static void record(const fs::path& p, const std::string& title) {
        std::ofstream(p, std::ios::binary)
            << testwave::WaveBuilder()
                   .fmt(1, 8000, 16)
                   .info({{"ICMT", title}})
                   .data(std::string(1600, '\0'))
                   .build();
    }
    // Every file and directory of the library an hour old: stamps a cache may trust.
    void backdate() {
        std::vector<fs::path> all = {lib_};
        for (const auto& e : fs::recursive_directory_iterator(lib_)) all.push_back(e.path());
        for (const fs::path& p : all) setTimes(p, hourAgo_);
        settle();
    }
    static void setTimes(const fs::path& p, const timespec& t) {
        const timespec times[2] = {t, t};
        ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
    }
    // Waits until no directory's stamp is too young to be trusted (a few milliseconds on a
    // local disk): a library at rest, whatever the file system's clock.
    void settle() {
        for (int tries = 0; tries < 5000; ++tries) {
            bool all = true;
            std::vector<fs::path> dirs = {lib_};
            for (const auto& e : fs::recursive_directory_iterator(lib_))
                if (e.is_directory()) dirs.push_back(e.path());
            for (const fs::path& d : dirs) {
                platform::DirectoryStamp stamp;
                all = all && platform::directoryStamp(d.string(), stamp) == 0 && stamp.settled;
            }
            if (all) return;
            usleep(1000);
        }
        FAIL() << "the library's stamps never settled";
    }
    library::RefreshStats refresh() {
        library::RefreshOptions options;
        options.recursive = true;
        return store_->Refresh({lib_.string()}, options);
    }

    fs::path root_, lib_;
    timespec hourAgo_{};
    std::unique_ptr<library::IndexDatabase> db_;
    std::unique_ptr<library::SearchStore> store_;
};

TEST_F(SearchStoreRefresh, ReadsOnlyWhatChangedSinceTheLastRefresh) {
    struct Step {
        const char* name;
        std::function<void()> change;
        std::size_t directoriesRead, recordingsRead, recordingsRemoved;
    };
    const std::vector<Step> steps = {
        {"FirstRefreshReadsEverything", [] {}, 4, 6, 0},
        {"UnchangedLibraryReadsNothing", [] {}, 0, 0, 0},
        {"AddedNameReadsItsDirectoryAndItAlone",
         [&] {
             record(lib_ / "B" / "3.WAV", "B3");
             settle();
         },
         1, 1, 0},
        {"UnchangedAgainReadsNothing", [] {}, 0, 0, 0},
        // A copying tool puts the directory's modification time back as it was: its change
        // time still moves on.
        {"RemovedNameUnderAnOldModificationTime",
         [&] {
             fs::remove(lib_ / "C" / "2.WAV");
             setTimes(lib_ / "C", hourAgo_);
             settle();
         },
         1, 0, 1},
        {"RemovedDirectoryTakesItsRecordings",
         [&] {
             fs::remove_all(lib_ / "A");
             settle();
         },
         1, 0, 2},
        {"AtRestNothingIsRead", [] {}, 0, 0, 0},
    };
    for (const Step& s : steps) {
        s.change();
        const library::RefreshStats stats = refresh();
        EXPECT_EQ(stats.directoriesRead, s.directoriesRead) << s.name;
        EXPECT_EQ(stats.recordingsRead, s.recordingsRead) << s.name;
        EXPECT_EQ(stats.recordingsRemoved, s.recordingsRemoved) << s.name;
        EXPECT_TRUE(stats.errors.empty()) << s.name;
    }
    EXPECT_EQ(store_->CountUnder(lib_.string()), std::optional<std::size_t>(4));  // B's three and C's one
}

}  // namespace
