// The one-pass directory scan against the scan it replaced (a search per kind, each result
// stat'ed and checked for write access): the same table, entry for entry, for a directory of
// 8000 recordings with sidecars, envelopes, other files, mixed-case extensions and
// sub-directories, with and without the entry types the file system gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "catalog/scandir.h"
#include "catalogfixture.h"
#include "platform/dirlisting.h"
#include "platform/testhooks.h"

using catalog::Entries;
using catalog::EntryTable;
using catalog::Settings;
using catalog::State;

namespace {

// The scan as it was before it read the directory once: one findFiles search for the
// directories and one per extension item, each sorted by name and stat'ed per result.
// Returns whether the directory held more than the table takes.
bool referenceScan(const std::string& pattern, const std::string& extensions) {
    catalog::CatalogState& st = State;
    EntryTable& table = Entries;
    table.clear();
    int j = 0;
    auto fill = [&](const platform::SearchRec& f, bool isDirectory) {
        catalog::TInfoZb& e = table[++j];
        catalog::SplitEntryName(f.name, isDirectory, e.Name, e.Ext);
        e.Time = f.time;
        e.Size = f.size;
        e.Attr = f.attr;
        e.Marked = false;
    };
    if (st.CurDir.size() == 2 && Settings.CzyDyski) {
        for (char letter = 'C'; letter <= 'Z'; ++letter) {
            if (letter == st.CurDir[0] || platform::diskSize(letter) <= 0) continue;
            ++j;
            table[j].Name = std::string{letter, ':'};
            table[j].Attr = platform::faDirectory;
        }
    }
    st.DriveCount = j;
    std::vector<platform::SearchRec> found;
    bool overflow = false;
    if (Settings.CzyNadkatalog || Settings.CzyPodkatalogi) {
        (void)platform::findFiles("*.*", platform::faDirectory, found);  // nothing found: none listed
        for (const platform::SearchRec& f : found) {
            if (f.attr != platform::faDirectory || f.name == ".") continue;
            const bool parent = f.name == "..";
            if ((parent && !Settings.CzyNadkatalog) || (!parent && !Settings.CzyPodkatalogi))
                continue;
            if (j >= EntryTable::Capacity) {
                overflow = true;
                break;
            }
            fill(f, true);
        }
    }
    st.DirEnd = j;
    std::string items[catalog::MaxExtensionItems];
    const int itemCount = catalog::SplitExtensionList(extensions, items);
    for (int k = 0; k < itemCount && !overflow; ++k) {
        (void)platform::findFiles(pattern + items[k], platform::faReadOnly | platform::faArchive, found);
        for (const platform::SearchRec& f : found) {
            if (f.attr & (platform::faDirectory | platform::faHidden | platform::faSysFile |
                          platform::faVolumeID))
                continue;
            if (j >= EntryTable::Capacity) {
                overflow = true;
                break;
            }
            fill(f, false);
        }
    }
    st.Total = j;
    catalog::SortEntries(st, table);
    return overflow;
}

struct Snapshot {
    int driveCount, dirEnd, total;
    std::unique_ptr<EntryTable> table;
};

Snapshot snapshot() {
    return {State.DriveCount, State.DirEnd, State.Total, std::make_unique<EntryTable>(Entries)};
}

// Entry by entry; the first difference names its index and both entries.
void expectSameTable(const Snapshot& want, const Snapshot& got) {
    EXPECT_EQ(got.driveCount, want.driveCount);
    EXPECT_EQ(got.dirEnd, want.dirEnd);
    ASSERT_EQ(got.total, want.total);
    for (int i = 1; i <= EntryTable::Capacity; ++i) {
        const catalog::TInfoZb& a = (*want.table)[i];
        const catalog::TInfoZb& b = (*got.table)[i];
        ASSERT_TRUE(a.Name == b.Name && a.Ext == b.Ext && a.Time == b.Time && a.Size == b.Size &&
                    a.Attr == b.Attr && a.Marked == b.Marked)
            << "entry " << i << ": was " << a.Name << a.Ext << " t" << a.Time << " s" << a.Size
            << " a" << a.Attr << ", now " << b.Name << b.Ext << " t" << b.Time << " s" << b.Size
            << " a" << b.Attr;
    }
}

class OnePassScan : public catalogtest::CatalogFixture {
protected:
    void TearDown() override {
        platform::setEntryTypesWithheld(false);
        CatalogFixture::TearDown();
    }

    // Fast empty files: 20 000 of them through std::ofstream would dominate the test.
    void touch(const std::filesystem::path& p, int size, std::chrono::hours age) {
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << p;
        if (size > 0) {
            ASSERT_EQ(ftruncate(fd, size), 0);
        }
        const timespec times[2] = {{0, UTIME_OMIT}, {now_ - age.count() * 3600, 0}};
        ASSERT_EQ(futimens(fd, times), 0);
        ::close(fd);
    }

    // The archive: 8000 recordings (upper, lower and mixed-case extensions, long names, names
    // with several dots, sizes and dates that repeat), a sidecar for most and an envelope for
    // some in either case, other files, sub-directories (hidden ones, dotted names, a link
    // to a directory), links to files, a dangling link, a pipe and a read-only recording.
    void makeArchive(const std::filesystem::path& root, int recordings = 8000) {
        std::filesystem::create_directories(root);
        std::mt19937 rng(13);
        const char* exts[] = {".WAV", ".wav", ".Wav", ".MP2", ".mp2", ".MP3", ".mP3"};
        const char* stems[] = {"TAKE", "poranek", "Wiadomosci_Dnia_Calego", "a.b", "ZAPOWIEDŹ",
                               "x"};
        for (int i = 0; i < recordings; ++i) {
            const std::string stem = std::string(stems[rng() % 6]) + std::to_string(rng() % 6000);
            const std::string ext = exts[rng() % 7];
            const std::filesystem::path rec = root / (stem + ext);
            if (std::filesystem::exists(rec)) continue;  // a repeated name: one file
            touch(rec, static_cast<int>(rng() % 4) * 1000, std::chrono::hours(rng() % 300));
            if (rng() % 4 != 0)
                touch(root / (stem + (rng() % 2 ? ".DAT" : ".dat")), 640,
                      std::chrono::hours(rng() % 300));
            if (rng() % 5 == 0) touch(root / (stem + ".OBW"), 0, std::chrono::hours(1));
        }
        for (const char* other : {"notes.txt", "README", "x.wave", "take.wav.bak", "A.WAV.DAT",
                                  ".WAV", ".hidden.wav", "TAKE.FIVE.WAV", "Łódź.WAV"})
            touch(root / other, 10, std::chrono::hours(5));
        for (const char* d : {"ARCHIWUM", "archiwum2", "DIR.OLD", ".cache", "Z", "ąę", "a.wav"})
            std::filesystem::create_directory(root / d);
        std::filesystem::create_directory_symlink(root / "ARCHIWUM", root / "LINKDIR");
        std::filesystem::create_symlink(root / "notes.txt", root / "LINK.WAV");
        std::filesystem::create_symlink(root / "nowhere", root / "DANGLING.WAV");
        ASSERT_EQ(mkfifo((root / "PIPE.WAV").c_str(), 0644), 0);
        touch(root / "READONLY.WAV", 44, std::chrono::hours(2));
        std::filesystem::permissions(root / "READONLY.WAV", std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::group_read);
    }

    // Boxes shown so far saying that the directory holds more than the list shows.
    int overflowBoxes() const {
        int n = 0;
        for (const testsupport::ShownBox& b : dialogs.shown())
            if (b.Line1.rfind("Katalog zawiera", 0) == 0) ++n;
        return n;
    }

    std::time_t now_ = std::time(nullptr);
};

TEST_F(OnePassScan, GivesTheSameTableAsASearchPerKind) {
    // The archive of 8000 recordings fills the table (its order decides what is listed); a
    // smaller one, a directory where no two keys are equal and one of case twins are listed
    // in the directory's order first and put in name order where keys repeat.
    makeArchive(drive.hostPath("NAGR"));
    makeArchive(drive.hostPath("MALE"), 600);
    std::filesystem::create_directory(drive.hostPath("ROZNE"));
    for (int i = 0; i < 300; ++i) {
        const std::string stem = (i % 2 ? "r" : "R") + std::to_string(1000 - 3 * i);
        touch(drive.hostPath("ROZNE/" + stem + (i % 3 ? ".WAV" : ".mp2")), i % 7,
              std::chrono::hours(i % 11));
    }
    struct Case {
        const char* name;
        const char* extensions;
        uint8_t sortMode;
        bool parent, subdirs, withheldTypes;
    };
    const Case cases[] = {
        {"recordings by name", ".WAV:.MP2:.MP3", catalog::sortName, true, true, false},
        {"recordings by type", ".WAV:.MP2:.MP3", catalog::sortType, true, true, false},
        {"recordings by date", ".WAV:.MP2:.MP3", catalog::sortDate, true, true, false},
        {"recordings by size", ".WAV:.MP2:.MP3", catalog::sortSize, true, true, false},
        {"no d_type", ".WAV:.MP2:.MP3", catalog::sortDate, true, true, true},
        {"by name without d_type", ".WAV:.MP2:.MP3", catalog::sortName, true, true, true},
        {"parent only", ".WAV", catalog::sortName, true, false, false},
        {"subdirectories only", ".MP3", catalog::sortSize, false, true, true},
        {"no directories", ".MP2:.MP3", catalog::sortName, false, false, false},
        {"duplicates and sidecars", ".WAV:.wav:.DAT:.OBW", catalog::sortName, true, true, false},
        {"every file", "", catalog::sortName, true, true, false},
        {"empty item", ".OBW::.TXT", catalog::sortType, true, true, true},
        {"wildcards in items", ".W?V:.*:.", catalog::sortDate, true, true, false},
        {"seven items", ".TXT:.A:.B:.C:.D:.E:.WAV", catalog::sortName, true, true, false},
    };
    // Case twins, whose keys tie: their order is the one thing the listing order can change.
    std::filesystem::create_directory(drive.hostPath("BLIZNIAKI"));
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        for (const std::string& name :
             {"TWIN" + n + ".WAV", "twin" + n + ".wav", "Twin" + n + ".Wav", "SOLO" + n + ".mp2"})
            touch(drive.hostPath("BLIZNIAKI/" + name), i % 3, std::chrono::hours(i % 4));
    }
    for (const char* where : {"NAGR", "MALE", "ROZNE", "BLIZNIAKI"}) {
        enter(where);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(where) + ": " + c.name);
            State.SortMode = c.sortMode;
            Settings.CzyNadkatalog = c.parent;
            Settings.CzyPodkatalogi = c.subdirs;
            const bool overflow = referenceScan("*", c.extensions);
            const Snapshot before = snapshot();
            const int boxes = overflowBoxes();
            platform::setEntryTypesWithheld(c.withheldTypes);
            catalog::ScanDirectory("*", c.extensions);
            platform::setEntryTypesWithheld(false);
            expectSameTable(before, snapshot());
            EXPECT_EQ(overflowBoxes() - boxes, overflow ? 1 : 0);
        }
    }
}

TEST_F(OnePassScan, DriveRootWithDrivesAndASmallDirectoryWithoutEntryTypes) {
    makeArchive(drive.root(), 300);
    // Root of T: (no "." or ".."), then a sub-directory holding a few files.
    for (const bool withheld : {false, true}) {
        SCOPED_TRACE(withheld ? "no d_type" : "d_type");
        for (const char* where : {"", "ARCHIWUM"}) {
            SCOPED_TRACE(where);
            if (*where) {
                file(std::string(where) + "/B.WAV");
                file(std::string(where) + "/a.mp3");
                dir(std::string(where) + "/SUB");
            }
            enter(where);
            (void)referenceScan("*", State.Extensions);
            const Snapshot before = snapshot();
            platform::setEntryTypesWithheld(withheld);
            catalog::ScanDirectory("*", State.Extensions);
            platform::setEntryTypesWithheld(false);
            expectSameTable(before, snapshot());
            EXPECT_GT(State.Total, State.DirEnd);
        }
    }
}

TEST(DirectoryListing, WithoutEntryTypesEveryNameIsUnknownUntilDescribed) {
    testsupport::TempDrive t('T');
    t.writeFile("A.WAV", "RIFF");
    t.makeDir("SUB");
    for (const bool withheld : {false, true}) {
        SCOPED_TRACE(withheld);
        platform::setEntryTypesWithheld(withheld);
        platform::DirectoryListing l;
        ASSERT_EQ(l.read(t.winPath()), 0);
        platform::setEntryTypesWithheld(false);
        ASSERT_EQ(l.names().size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const platform::ListedName& n = l.names()[i];
            const bool isDir = n.name == "SUB";
            EXPECT_EQ(n.kind, withheld ? platform::EntryKind::Unknown
                                       : isDir ? platform::EntryKind::Directory
                                               : platform::EntryKind::File)
                << n.name;
            const std::optional<platform::SearchRec> r = l.describe(i);
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(r->attr, isDir ? platform::faDirectory : platform::faArchive) << n.name;
            EXPECT_EQ(r->size, isDir ? 0 : 4) << n.name;
        }
    }
}

}  // namespace
