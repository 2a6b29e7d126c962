// Scanning a directory into the entry table, sorting it, the warnings and FormatSize.
#include "catalog/scandir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "catalog/navigation.h"
#include "catalogfixture.h"
#include "services/texthelpers.h"

using catalog::Entries;
using catalog::Settings;
using catalog::State;
using catalogtest::pl;

namespace {

using ScanDirectory = catalogtest::CatalogFixture;

// Scans with the pattern "*" and the extension list held in State, so each test scans with the
// list the catalog itself would use.
void scan() {
    catalog::ScanDirectory("*", State.Extensions);
}

TEST_F(ScanDirectory, DriveRootListsOtherDrivesInLetterOrderButNotItself) {
    testsupport::TempDrive e('E');
    testsupport::TempDrive d('D');
    file("A.WAV");
    scan();
    // The three drive entries are indexed below, so the test stops here if fewer were found rather
    // than reading entries that were never filled.
    ASSERT_GE(State.DriveCount, 3);
    // C: is the host root; T: itself is left out; A: and B: are never asked.
    EXPECT_EQ(Entries[1].Name, "C:");
    EXPECT_EQ(Entries[2].Name, "D:");
    EXPECT_EQ(Entries[3].Name, "E:");
    // Drive entries fill the table from index 1 up to DriveCount; each must carry attribute 16 and
    // an empty extension, like the directory entries of the reference scan.
    for (int i = 1; i <= State.DriveCount; ++i) {
        EXPECT_NE(Entries[i].Name, "T:");
        EXPECT_EQ(Entries[i].Attr, 16u);
        EXPECT_EQ(Entries[i].Ext, "");
    }
    EXPECT_EQ(State.DirEnd, State.DriveCount);  // a root lists no ".."
    // A.WAV is the only file, so it is the last entry; its name is split at the dot, leaving "A"
    // in Name.
    EXPECT_EQ(Entries[State.Total].Name, "A");
}

TEST_F(ScanDirectory, DrivesOnlyInARootAndOnlyWithCzyDyski) {
    testsupport::TempDrive d('D');
    dir("SUB");
    // With CzyDyski off, no drives are listed, even in a root.
    Settings.CzyDyski = false;
    scan();
    EXPECT_EQ(State.DriveCount, 0);
    Settings.CzyDyski = true;
    // Inside SUB the current directory is no longer a two-character root, so drives stay out even
    // with CzyDyski on. The empty SUB then lists only "..".
    enter("SUB");
    scan();
    EXPECT_EQ(State.DriveCount, 0);
    EXPECT_EQ(listed(), std::vector<std::string>{".."});
}

TEST_F(ScanDirectory, ParentAndSubdirectoriesFollowTheirSettings) {
    dir("MUSIC/ROCK");
    dir("MUSIC/JAZZ.OLD");
    file("MUSIC/B.WAV");
    enter("MUSIC");
    struct Case {
        bool parent, subdirs;
        std::vector<std::string> expected;
    } cases[] = {
        {true, true, {"..", "JAZZ.OLD", "ROCK", "B.WAV"}},
        {true, false, {"..", "B.WAV"}},
        {false, true, {"JAZZ.OLD", "ROCK", "B.WAV"}},
        {false, false, {"B.WAV"}},
    };
    for (const Case& c : cases) {
        Settings.CzyNadkatalog = c.parent;
        Settings.CzyPodkatalogi = c.subdirs;
        scan();
        EXPECT_EQ(listed(), c.expected) << c.parent << c.subdirs;
        // The table is 1-based, and the single file comes after every directory, so DirEnd is one
        // less than the count. For example, {"..", "B.WAV"} gives DirEnd 1.
        EXPECT_EQ(State.DirEnd, static_cast<int>(c.expected.size()) - 1);
    }
    Settings.CzyNadkatalog = Settings.CzyPodkatalogi = true;
    scan();
    // Directories sort by name, so JAZZ.OLD comes before ROCK. Its name is split at the dot just
    // as a file name would be.
    EXPECT_EQ(Entries[2].Name, "JAZZ");
    EXPECT_EQ(Entries[2].Ext, ".OLD");
    EXPECT_EQ(Entries[1].Name, "..");  // a dot at position 1 does not split a directory
}

TEST_F(ScanDirectory, DirectoriesWithAnyFurtherAttributeAreNotListed) {
    dir(".hidden");
    dir("PLAIN");
    file("X.WAV");
    scan();
    // T: is a root, so C: leads the list and no ".." appears. PLAIN is the only directory that
    // passes.
    EXPECT_EQ(listed(), (std::vector<std::string>{"C:", "PLAIN", "X.WAV"}));
}

TEST_F(ScanDirectory, ExtensionItemsInOrderUpToSixAndDuplicatesListedTwice) {
    for (const char* n : {"A.WAV", "B.MP2", "C.MP3", "D.TXT", "E.A", "F.B", "G.C", "H.D"})
        file(std::string("SUB/") + n);
    enter("SUB");
    Settings.CzyNadkatalog = false;
    // sortType orders the files by extension, which keeps the duplicate A.WAV entries next to each
    // other.
    State.SortMode = catalog::sortType;
    // Seven items: .D is the seventh and is ignored; .WAV appears twice.
    catalog::ScanDirectory("*", ".WAV:.A:.B:.C:.WAV:.TXT:.D");
    // The six items used are .WAV, .A, .B, .C, .WAV and .TXT. They match A.WAV, E.A, F.B, G.C,
    // A.WAV again and D.TXT, which gives 6 entries.
    EXPECT_EQ(State.Total, 6);
    auto names = listed();
    EXPECT_EQ(std::count(names.begin(), names.end(), "A.WAV"), 2);
    EXPECT_EQ(std::count(names.begin(), names.end(), "H.D"), 0);
    // An empty item lists every ordinary file; an empty list lists none.
    catalog::ScanDirectory("*", ".MP3:");
    // The .MP3 item matches C.MP3, and the empty item matches all eight files: 1 + 8.
    EXPECT_EQ(State.Total, 1 + 8);
    catalog::ScanDirectory("*", "");
    // Without a parent, subdirectories or drives in SUB, an empty list leaves the table empty.
    EXPECT_EQ(State.Total, 0);
}

TEST_F(ScanDirectory, HiddenFilesAreNotListed) {
    file(".X.WAV");
    file("Y.WAV");
    // Drives are turned off so that Y.WAV is the only entry.
    Settings.CzyDyski = false;
    scan();
    EXPECT_EQ(listed(), std::vector<std::string>{"Y.WAV"});
}

TEST_F(ScanDirectory, EntriesCarrySizeTimeAndAttributes) {
    file("A.WAV", std::string(1234, 'x'));
    // Backdates the file by 400 days, so the stored time differs from the time the file was
    // created.
    auto t = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    std::filesystem::last_write_time(drive.hostPath("A.WAV"), t);
    Settings.CzyDyski = false;
    scan();
    ASSERT_EQ(State.Total, 1);
    // The expected time and attributes come from the platform's own search, so both sides go
    // through the same conversion.
    std::vector<platform::SearchRec> found;
    ASSERT_EQ(platform::findFiles("A.WAV", platform::faAnyFile, found), 0);
    EXPECT_EQ(Entries[1].Size, 1234);
    EXPECT_EQ(Entries[1].Time, found[0].time);
    EXPECT_EQ(Entries[1].Attr, found[0].attr);
    // A fresh scan leaves every entry unmarked.
    EXPECT_FALSE(Entries[1].Marked);
}

// Each case splits at the first dot among the first twelve characters. ABCDEFGHIJK.WAV has its dot
// at character 12 and is split. ABCDEFGHIJKL.WAV has its dot at character 13 and is kept whole. A
// file named ".WAV" gets an empty name, while the directories ".." and ".config" are not split.
TEST_F(ScanDirectory, NameSplitLooksForTheDotInTheFirstTwelveCharacters) {
    struct Case {
        const char* found;
        bool directory;
        const char* name;
        const char* ext;
    } cases[] = {
        {"TAKE.FIVE.WAV", false, "TAKE", ".FIVE.WAV"},
        {"ABCDEFGHIJK.WAV", false, "ABCDEFGHIJK", ".WAV"},
        {"ABCDEFGHIJKL.WAV", false, "ABCDEFGHIJKL.WAV", ""},
        {".WAV", false, "", ".WAV"},
        {"NODOT", false, "NODOT", ""},
        {"..", true, "..", ""},
        {".config", true, ".config", ""},
        {"ROCK.OLD", true, "ROCK", ".OLD"},
    };
    for (const Case& c : cases) {
        std::string name, ext;
        catalog::SplitEntryName(c.found, c.directory, name, ext);
        EXPECT_EQ(name, c.name) << c.found;
        EXPECT_EQ(ext, c.ext) << c.found;
    }
}

// BIG holds "..", SUB1, SUB2 and 8000 files. The three directories take entries 1 to 3, so the
// 8000-entry table holds only 7997 files, which is the number the box reports.
TEST_F(ScanDirectory, TableStopsAtEightThousandEntriesAndSaysSoOnce) {
    dir("BIG/SUB1");
    dir("BIG/SUB2");
    for (int i = 0; i < 8000; ++i) file("BIG/F" + std::to_string(i) + ".WAV");
    enter("BIG");
    scan();
    EXPECT_EQ(State.DirEnd, 3);
    EXPECT_EQ(State.Total, 8000);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.last().Kind, testsupport::BoxKind::Info);
    EXPECT_EQ(dialogs.last().Line1, pl("Katalog zawiera więcej zbiorów niż można pokazać"));
    EXPECT_EQ(dialogs.last().Line2, pl("(pokazano 7997 zbiorów)"));
    // Exactly a full table holds everything: nothing to say.
    for (int i = 0; i < 3; ++i)
        std::filesystem::remove(drive.hostPath("BIG/F" + std::to_string(i) + ".WAV"));
    dialogs.clear();
    scan();
    EXPECT_EQ(State.Total, 8000);
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(ScanDirectory, SizesBeyondTwoGigabytesAreKeptWholeAndSortLast) {
    file("BIG.WAV", "RIFF");
    // Extends the file to 3221225516 bytes, a size beyond the 32-bit signed range.
    std::filesystem::resize_file(drive.hostPath("BIG.WAV"), 3221225516u);  // a hole
    file("SMALL.WAV", std::string(100, 'x'));
    Settings.CzyNadkatalog = false;
    Settings.CzyDyski = false;
    State.SortMode = catalog::sortSize;
    scan();
    ASSERT_EQ(State.Total, 2);
    // The size is kept in 64 bits, so BIG.WAV sorts after the 100-byte SMALL.WAV.
    EXPECT_EQ(listed(), (std::vector<std::string>{"SMALL.WAV", "BIG.WAV"}));
    EXPECT_EQ(catalog::Entries[2].Size, int64_t{3221225516});
    int count = 0;
    int64_t sum = 0;
    // With both files marked, the total is 3221225516 + 100 = 3221225616, with nothing lost to
    // 32-bit overflow.
    catalog::SetAllMarks(State, catalog::Entries, true);
    catalog::MarkedTotals(State, catalog::Entries, count, sum);
    EXPECT_EQ(sum, int64_t{3221225616});
}

TEST_F(ScanDirectory, TooManyFilesWarnsOnLocalDrivesOnly) {
    for (int i = 0; i < 101; ++i) file("F" + std::to_string(i) + ".WAV");
    // 101 files against a limit of 100 triggers the warning.
    Settings.MaxNum = 100;
    scan();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.last().Kind, testsupport::BoxKind::Info);
    EXPECT_EQ(dialogs.last().Line1,
              pl("Liczba zbiorów w katalogu (101) większa od założonej (100)"));
    EXPECT_EQ(dialogs.last().Line2, pl("Proszę uporządkować katalog"));
    // The list is complete before the warning is shown.
    EXPECT_EQ(State.Total - State.DirEnd, 101);

    dialogs.clear();
    Settings.DyskOstatni = 'S';  // T: is now a network drive
    scan();
    EXPECT_TRUE(dialogs.shown().empty());

    // A limit equal to the count (101) gives no warning, so the count must be strictly greater
    // than the limit.
    Settings.DyskOstatni = 'Z';
    Settings.MaxNum = 101;
    scan();
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(ScanDirectory, LittleFreeSpaceWarnsAfterTheFileCount) {
    // The limit is at most 65535 MB: use a file system with less free space than that.
    std::string root = "/dev/shm/sonvera-catalog-XXXXXX";
    // mkdtemp replaces the XXXXXX in place. The test is skipped if the directory cannot be made.
    if (mkdtemp(root.data()) == nullptr) GTEST_SKIP() << "no /dev/shm";
    platform::mapDrive('M', root);
    const int64_t freeMb = platform::diskFree('M') / 1048576;
    // MinRozm is a uint16_t, so the limit must fit in 65535; otherwise nothing is scanned here.
    if (freeMb + 1 <= 65535) {
        EXPECT_EQ(platform::changeDirectory("M:\\"), 0);
        // A two-character CurDir marks M: as a root.
        State.CurDir = "M:";
        for (const char* n : {"A.WAV", "B.WAV"}) std::ofstream(root + "/" + n).put('x');
        // Two files against MaxNum 1 makes the file-count box appear first, ahead of the
        // free-space box.
        Settings.MaxNum = 1;
        // A limit one MB above the free space makes the free space fall short by exactly one.
        Settings.MinRozm = static_cast<uint16_t>(freeMb + 1);
        scan();
    }
    // The working directory and the M: mapping are restored before any assertion, so a failure
    // cannot leave them behind.
    EXPECT_EQ(platform::changeDirectory(drive.winPath()), 0);
    platform::mapDrive('M', "");
    std::filesystem::remove_all(root);
    if (freeMb + 1 > 65535) GTEST_SKIP() << "too much free space to provoke the warning";
    // Two boxes are expected, in this order: the file count, then the free space.
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[0].Line1,
              pl("Liczba zbiorów w katalogu (2) większa od założonej (1)"));
    EXPECT_EQ(dialogs.shown()[1].Line1, pl("Wolny rozmiar dysku (") + std::to_string(freeMb) +
                                            pl("MB) mniejszy od założonego (") +
                                            std::to_string(freeMb + 1) + "MB)");
    EXPECT_EQ(dialogs.shown()[1].Line2, pl("Proszę uporządkować katalog"));

    // No limit, no warning.
    dialogs.clear();
    // A zero for either limit turns that check off.
    Settings.MinRozm = 0;
    Settings.MaxNum = 0;
    scan();
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(ScanDirectory, SortsDirectoriesByNameAndFilesBySortMode) {
    using namespace std::chrono;
    dir("S/zeta");
    dir("S/Alpha");
    struct F {
        const char* name;
        int size;
        int daysOld;
    } files[] = {{"b.mp3", 300, 1}, {"A.WAV", 0, 3}, {"c.mp2", 100, 2}};
    for (const F& f : files) {
        file(std::string("S/") + f.name, std::string(f.size, 'x'));
        std::filesystem::last_write_time(
            drive.hostPath(std::string("S/") + f.name),
            std::filesystem::file_time_type::clock::now() - hours(24 * f.daysOld));
    }
    enter("S");
    // In every mode the directories come first: ".." and then the subdirectories by name
    // regardless of case, which puts Alpha before zeta.
    const std::vector<std::string> dirs{"..", "Alpha", "zeta"};
    struct Case {
        uint8_t mode;
        std::vector<std::string> files;
    } cases[] = {
        {catalog::sortName, {"A.WAV", "b.mp3", "c.mp2"}},
        {catalog::sortType, {"c.mp2", "b.mp3", "A.WAV"}},
        {catalog::sortDate, {"A.WAV", "c.mp2", "b.mp3"}},
        {catalog::sortSize, {"A.WAV", "c.mp2", "b.mp3"}},
    };
    for (const Case& c : cases) {
        State.SortMode = c.mode;
        scan();
        std::vector<std::string> expected = dirs;
        expected.insert(expected.end(), c.files.begin(), c.files.end());
        EXPECT_EQ(listed(), expected) << int(c.mode);
    }
}

// The order the catalog has always shown: a selection sort that takes the first smallest key
// of the rest and exchanges it into place.
template <class Key>
void referenceSelectionSort(catalog::EntryTable& t, int first, int last, Key key) {
    for (int i = first; i <= last; ++i) {
        int m = i;
        auto smallest = key(t[i]);
        for (int k = i + 1; k <= last; ++k) {
            auto kk = key(t[k]);
            // The strict comparison keeps the first of several equal keys as the minimum. The
            // exchange can then move a tied entry past its equals, so this order is not stable.
            if (kk < smallest) {
                smallest = kk;
                m = k;
            }
        }
        if (m != i) std::swap(t[i], t[m]);
    }
}

TEST(SortEntries, OrderEqualsTheSelectionSortForKeysWithManyTies) {
    // A fixed seed makes every round repeatable.
    std::mt19937 rng(20261212);
    // The loop steps through the mode values from sortName to sortSize one by one.
    for (uint8_t mode = catalog::sortName; mode <= catalog::sortSize; ++mode) {
        for (int round = 0; round < 20; ++round) {
            catalog::CatalogState st;
            st.SortMode = mode;
            // Entries 1 and 2 stand for drives. The reference leaves them unsorted, so SortEntries
            // must leave them in place too.
            st.DriveCount = 2;
            // DirEnd ranges from 2 (no directories) to 41, and Total is at least one entry beyond
            // DirEnd.
            st.DirEnd = 2 + static_cast<int>(rng() % 40);
            st.Total = st.DirEnd + 1 + static_cast<int>(rng() % 300);
            catalog::EntryTable& t = catalog::Entries;
            t.clear();
            // The short name, extension, time and size pools make equal keys frequent, which is
            // where the tie order matters.
            const char* names[] = {"a", "A", "b", "B", "ab", "Ab", "", "\xA5", "\xB9"};
            const char* exts[] = {".wav", ".WAV", ".mp2", "", ".MP3"};
            for (int i = 1; i <= st.Total; ++i) {
                t[i].Name = names[rng() % 9];
                t[i].Ext = exts[rng() % 5];
                t[i].Time = static_cast<int32_t>(rng() % 4) - 1;
                // About one entry in five gets a size near INT32_MIN, so negative sizes are mixed
                // with sizes from 0 to 2.
                t[i].Size = (rng() % 5 == 0) ? INT32_MIN + 7 : static_cast<int32_t>(rng() % 3);
                // No key reads Attr: its high bits carry each entry's identity.
                t[i].Attr = (i <= st.DirEnd ? 16u : 32u) | static_cast<uint32_t>(i) << 8;
            }
            // The copy is built on the heap and keeps the table off the stack.
            auto expectedTable = std::make_unique<catalog::EntryTable>(t);
            catalog::EntryTable& expected = *expectedTable;
            auto upper = [](std::string s) { return services::UpperCasedAscii(std::move(s)); };
            // Directories after the drives are ordered by their upper-cased full name, whatever
            // the mode.
            referenceSelectionSort(
                expected, st.DriveCount + 1, st.DirEnd,
                [&](const catalog::TInfoZb& e) { return upper(e.Name + e.Ext); });
            // Files start right after the last directory.
            const int f = st.DirEnd + 1;
            switch (mode) {
                case catalog::sortName:
                    referenceSelectionSort(expected, f, st.Total, [&](const catalog::TInfoZb& e) {
                        return upper(e.Name + e.Ext);
                    });
                    break;
                case catalog::sortType:
                    referenceSelectionSort(expected, f, st.Total,
                                           [&](const catalog::TInfoZb& e) { return upper(e.Ext); });
                    break;
                case catalog::sortDate:
                    referenceSelectionSort(expected, f, st.Total,
                                           [](const catalog::TInfoZb& e) { return e.Time; });
                    break;
                case catalog::sortSize:
                    referenceSelectionSort(expected, f, st.Total,
                                           [](const catalog::TInfoZb& e) { return e.Size; });
                    break;
            }
            catalog::SortEntries(st, t);
            for (int i = 1; i <= st.Total; ++i) {
                // Comparing Attr checks identity, because every entry carries its own index in the
                // high bits.
                ASSERT_EQ(t[i].Attr, expected[i].Attr)
                    << "mode " << int(mode) << " round " << round << " position " << i;
            }
        }
    }
}

TEST(SortEntries, SizeOrderIsSignedSoHugeFilesComeFirst) {
    catalog::CatalogState st;
    st.SortMode = catalog::sortSize;
    st.Total = 3;
    catalog::Entries.clear();
    catalog::Entries[1] = {"SMALL", ".WAV", 0, 10, 32, false};
    // 0x90000000 becomes negative as an int32_t, so under a signed order HUGE comes before EMPTY
    // (0) and SMALL (10).
    catalog::Entries[2] = {"HUGE", ".WAV", 0, static_cast<int32_t>(0x90000000u), 32, false};
    catalog::Entries[3] = {"EMPTY", ".WAV", 0, 0, 32, false};
    catalog::SortEntries(st, catalog::Entries);
    EXPECT_EQ(catalog::Entries[1].Name, "HUGE");
    EXPECT_EQ(catalog::Entries[2].Name, "EMPTY");
    EXPECT_EQ(catalog::Entries[3].Name, "SMALL");
}

TEST(FormatSize, UnitsFractionsAndPadding) {
    struct Case {
        int64_t bytes;
        const char* number;
        const char* unit;
    } cases[] = {
        {-5, "       0", " B"},
        {0, "       0", " B"},
        {500, "     500", " B"},
        {1023, "    1023", " B"},
        {1024, "       1", " KB"},
        {1536, "   1,500", " KB"},
        {2048, "       2", " KB"},
        {1048575, "1023,999", " KB"},
        {5242880, "       5", " MB"},
        {1610612736, "   1,500", " GB"},
        {int64_t{123456} * 1073741824, "    1234", " GB"},  // whole cut to four characters
        {int64_t{99999} * 1073741824 + 536870912, "9999,500", " GB"},
    };
    for (const Case& c : cases) {
        std::string number, unit;
        catalog::FormatSize(c.bytes, number, unit);
        EXPECT_EQ(number, c.number) << c.bytes;
        EXPECT_EQ(unit, c.unit) << c.bytes;
    }
}

}  // namespace
