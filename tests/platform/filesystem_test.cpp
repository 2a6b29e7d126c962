// Directory search, attributes, delete, rename and the existence tests.
#include "platform/filesystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/dirlisting.h"
#include "platform/lookupstep.h"
#include "platform/nameresolver.h"
#include "platform/doserror.h"
#include "platform/file.h"
#include "platform/testhooks.h"
#include "tempdrive.h"

namespace {

using platform::utf8ToWin1250;
namespace fs = std::filesystem;

// Returns the result names in the order findFiles gave them. The expected vectors are written in
// byte order, "TAKE2.WAV" before "a.b.c", so comparing whole vectors also checks the order of the
// listing.
std::vector<std::string> names(const std::vector<platform::SearchRec>& recs) {
    std::vector<std::string> out;
    for (const auto& r : recs) out.push_back(r.name);
    return out;
}

// Host names in a directory, to prove an operation touched nothing.
std::set<std::string> listing(const fs::path& dir) {
    // A set makes two listings comparable whatever order directory_iterator yields. The iterator
    // never yields "." or "..", so only real entries are compared.
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// Mode 0444 clears every write bit. The tests expect the platform to report such a file with the
// read-only attribute and to refuse to delete it.
void makeReadOnly(const fs::path& p) {
    ASSERT_EQ(chmod(p.c_str(), 0444), 0);
}

class FileSystem : public testsupport::TempDriveTest {};

// The host file is spelt in lower case and every lookup uses upper case. Resolving, opening,
// searching, the existence test and the size must all land on that one host file.
TEST_F(FileSystem, LowerCaseTake1IsFoundAsUpperCaseTake1) {
    drive.writeFile("nagrania/take1.wav", "RIFF-data");
    const std::string win = "T:\\NAGRANIA\\TAKE1.WAV";

    const platform::HostPath hp = platform::resolvePath(win);
    EXPECT_TRUE(hp.exists);
    // The resolved host path keeps the spelling on disk, not the upper-case spelling that was
    // asked for.
    EXPECT_EQ(hp.host, drive.hostPath("nagrania/take1.wav").string());

    platform::File f;
    ASSERT_EQ(f.open(win, platform::FileAccess::ReadOnly), 0);
    char buf[9];
    // The buffer is exactly as long as "RIFF-data", so readExact succeeds only if the whole
    // content is there.
    ASSERT_EQ(f.readExact(buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf, sizeof buf), "RIFF-data");

    std::vector<platform::SearchRec> found;
    // Filter 0 asks for plain files only. The result carries the host spelling "take1.wav", not
    // the mask's.
    ASSERT_EQ(platform::findFiles("T:\\NAGRANIA\\*.WAV", 0, found), 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "take1.wav");
    EXPECT_EQ(found[0].size, 9);
    // A writable plain file carries only the archive bit.
    EXPECT_EQ(found[0].attr, platform::faArchive);

    EXPECT_TRUE(platform::fileExists(win));
    int64_t size = 0;
    EXPECT_EQ(platform::fileSize(win, size), 0);
    EXPECT_EQ(size, 9);
}

// Masks are written in UTF-8 in the source and converted, because the platform's names are
// Windows-1250 bytes.
struct WildCase {
    const char* mask;  // UTF-8, converted before the search
    std::vector<std::string> expected;
};

TEST_F(FileSystem, WildcardsMatchLikeWindowsWithoutRegardToCase) {
    // The names cover no extension, several dots, Polish letters, a two-letter extension and a
    // two-letter name without a dot.
    for (const char* n : {"take1.wav", "TAKE2.WAV", "readme", "a.b.c", "żółw.mp2", "x.wa", "ab"}) {
        drive.writeFile(std::string("W/") + n, "x");
    }
    // The Polish name is listed in its Windows-1250 form, so the expectation is converted the same
    // way.
    const std::string zolw = utf8ToWin1250("żółw.mp2");
    // The names are in byte order: upper-case letters before lower-case ones, and the non-ASCII
    // Windows-1250 name after every ASCII one.
    const std::vector<std::string> all = {"TAKE2.WAV", "a.b.c", "ab", "readme",
                                          "take1.wav", "x.wa",  zolw};
    const WildCase cases[] = {
        {"*.WAV", {"TAKE2.WAV", "take1.wav"}},
        {"*.wav", {"TAKE2.WAV", "take1.wav"}},
        {"*.*", all},
        {"*", all},
        {"TAKE?.WAV", {"TAKE2.WAV", "take1.wav"}},
        {"take*", {"TAKE2.WAV", "take1.wav"}},
        {"*.", {"ab", "readme"}},
        {"README.*", {"readme"}},
        {"ŻÓŁW.*", {zolw}},
        {"*Ł*", {zolw}},
        {"*.WA", {"x.wa"}},
        {"?.WA", {"x.wa"}},
        {"??", {"ab"}},
        {"*.c", {"a.b.c"}},
        {"a*c", {"a.b.c"}},
        {"TAKE1.WAV", {"take1.wav"}},
    };
    for (const auto& c : cases) {
        std::vector<platform::SearchRec> found;
        // Only the mask is converted; the directory part stays ASCII. The mask is streamed with
        // each failure so the failing case is named.
        EXPECT_EQ(platform::findFiles("T:\\W\\" + utf8ToWin1250(c.mask), 0, found), 0) << c.mask;
        EXPECT_EQ(names(found), c.expected) << c.mask;
    }
    std::vector<platform::SearchRec> found;
    // A mask that matches nothing gives errFileNotFound and leaves the output empty.
    EXPECT_EQ(platform::findFiles("T:\\W\\nic*.wav", 0, found), platform::errFileNotFound);
    EXPECT_TRUE(found.empty());
}

// faAnyFile lists the dot entries, hidden files, read-only files and directories. fileAttributes
// on each named path must agree with the attribute listed for it.
TEST_F(FileSystem, AttributesOfListedEntries) {
    drive.writeFile("D/plik.wav", "12345");
    // A leading dot on the host makes the entry hidden, as the expected 0x22 for this file shows.
    drive.writeFile("D/.ukryty", "x");
    drive.writeFile("D/tylko.wav", "x");
    makeReadOnly(drive.hostPath("D/tylko.wav"));
    drive.makeDir("D/katalog");
    drive.makeDir("D/.ukrytykat");

    std::vector<platform::SearchRec> found;
    ASSERT_EQ(platform::findFiles("T:\\D\\*.*", platform::faAnyFile, found), 0);
    // These are the DOS bits: 0x01 read-only, 0x02 hidden, 0x10 directory, 0x20 archive. Files
    // carry archive and directories never do. So a hidden file is 0x22 and a hidden directory
    // 0x12, while "." and ".." are plain directories even though they begin with a dot.
    const struct {
        const char* name;
        uint32_t attr;
    } cases[] = {
        {".", 0x10},         {"..", 0x10},      {"plik.wav", 0x20},   {".ukryty", 0x22},
        {"tylko.wav", 0x21}, {"katalog", 0x10}, {".ukrytykat", 0x12},
    };
    // Checking the count and then finding each case proves the listing holds no extra entries.
    ASSERT_EQ(found.size(), std::size(cases));
    for (const auto& c : cases) {
        auto it = std::find_if(found.begin(), found.end(),
                               [&](const auto& r) { return r.name == c.name; });
        ASSERT_NE(it, found.end()) << c.name;
        EXPECT_EQ(it->attr, c.attr) << c.name;
        uint32_t attr = 0;
        // The dot entries appear only in the listing; they are not passed to fileAttributes.
        if (std::string(c.name) != "." && std::string(c.name) != "..") {
            EXPECT_EQ(platform::fileAttributes(std::string("T:\\D\\") + c.name, attr), 0);
            EXPECT_EQ(attr, c.attr) << c.name;
        }
    }
    // isReadOnly matches names without regard to case and follows the host's write bits. A
    // directory is not reported read-only.
    EXPECT_TRUE(platform::isReadOnly("T:\\D\\TYLKO.WAV"));
    EXPECT_FALSE(platform::isReadOnly("T:\\D\\PLIK.WAV"));
    EXPECT_FALSE(platform::isReadOnly("T:\\D\\KATALOG"));
}

// Plain files, read-only ones included, are listed under every filter. Hidden entries and
// directories appear only when their bits are in the filter, so faReadOnly|faArchive lists no more
// than 0 does.
TEST_F(FileSystem, FilterLeavesOutHiddenSystemAndDirectoriesUnlessAsked) {
    drive.writeFile("D/plik.wav", "x");
    drive.writeFile("D/.ukryty", "x");
    drive.writeFile("D/tylko.wav", "x");
    makeReadOnly(drive.hostPath("D/tylko.wav"));
    drive.makeDir("D/katalog");
    drive.makeDir("D/.ukrytykat");
    // A hidden directory needs both faHidden and faDirectory. With only one of them ".ukrytykat"
    // stays out. "." and ".." come with faDirectory alone.
    const struct {
        uint32_t filter;
        std::vector<std::string> expected;
    } cases[] = {
        {0, {"plik.wav", "tylko.wav"}},
        {platform::faReadOnly | platform::faArchive, {"plik.wav", "tylko.wav"}},
        {platform::faDirectory, {".", "..", "katalog", "plik.wav", "tylko.wav"}},
        {platform::faHidden, {".ukryty", "plik.wav", "tylko.wav"}},
        {platform::faHidden | platform::faDirectory,
         {".", "..", ".ukryty", ".ukrytykat", "katalog", "plik.wav", "tylko.wav"}},
    };
    for (const auto& c : cases) {
        std::vector<platform::SearchRec> found;
        EXPECT_EQ(platform::findFiles("T:\\D\\*.*", c.filter, found), 0) << c.filter;
        EXPECT_EQ(names(found), c.expected) << c.filter;
    }
}

// Even with faDirectory the drive root lists no "." or "..", as in DOS; only NAGR appears.
TEST_F(FileSystem, DriveRootListsNoDotEntries) {
    drive.makeDir("NAGR");
    std::vector<platform::SearchRec> found;
    ASSERT_EQ(platform::findFiles("T:\\*.*", platform::faDirectory, found), 0);
    EXPECT_EQ(names(found), std::vector<std::string>{"NAGR"});
    EXPECT_EQ(found[0].attr, platform::faDirectory);
}

// After changeDirectory, a mask with no drive and no directory is searched in T:\NAGR. The dot
// entries show the search ran in a subdirectory rather than the root.
TEST_F(FileSystem, RelativeSearchUsesTheCurrentDirectory) {
    drive.writeFile("NAGR/a.wav", "x");
    ASSERT_EQ(platform::changeDirectory("T:\\NAGR"), 0);
    std::vector<platform::SearchRec> found;
    ASSERT_EQ(platform::findFiles("*.*", platform::faDirectory, found), 0);
    EXPECT_EQ(names(found), (std::vector<std::string>{".", "..", "a.wav"}));
}

// Each kind of failure has its own number. A missing directory gives errPathNotFound. An existing
// directory with no match gives errFileNotFound. A '|' in the mask gives errInvalidName, and an
// unknown drive gives errInvalidDrive.
TEST_F(FileSystem, SearchFailuresHaveTheirNumbers) {
    drive.makeDir("PUSTY");
    drive.makeDir("D/SUB");
    std::vector<platform::SearchRec> found;
    EXPECT_EQ(platform::findFiles("T:\\BRAK\\*.*", platform::faAnyFile, found),
              platform::errPathNotFound);
    EXPECT_EQ(platform::findFiles("T:\\PUSTY\\*.WAV", platform::faAnyFile, found),
              platform::errFileNotFound);
    // Something matched, but the filter left all of it out.
    EXPECT_EQ(platform::findFiles("T:\\D\\*", 0, found), platform::errNoMoreFiles);
    EXPECT_EQ(platform::findFiles("T:\\D\\a|b*", 0, found), platform::errInvalidName);
    EXPECT_EQ(platform::findFiles("Q:\\*.*", 0, found), platform::errInvalidDrive);
    // The vector reused by all these failed searches is still empty after the last one.
    EXPECT_TRUE(found.empty());
}

// A path without wildcards finds that single entry without regard to case. Because faAnyFile
// includes directories, the directory is returned under its host spelling "Nagrania".
TEST_F(FileSystem, SearchWithoutWildcardsFindsThatEntryDirectoriesIncluded) {
    drive.makeDir("Nagrania");
    std::vector<platform::SearchRec> found;
    ASSERT_EQ(platform::findFiles("T:\\NAGRANIA", platform::faAnyFile, found), 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Nagrania");
    EXPECT_EQ(found[0].attr, platform::faDirectory);
}

TEST_F(FileSystem, SizeAndLocalModificationTimeArePacked) {
    // 70000 is above 65535, so the size must not be cut to 16 bits.
    const fs::path p = drive.writeFile("czas.wav", std::string(70000, 'x'));
    std::tm tm{};
    tm.tm_year = 2021 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 4;
    tm.tm_hour = 5;
    tm.tm_min = 6;
    tm.tm_sec = 9;  // DOS keeps two-second steps: 9 s is stored as 8
    // -1 lets mktime decide whether summer time applies, so t is the wall-clock time given here in
    // the local zone.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    utimbuf times{t, t};
    ASSERT_EQ(utime(p.c_str(), &times), 0);
    std::vector<platform::SearchRec> found;
    ASSERT_EQ(platform::findFiles("T:\\CZAS.WAV", 0, found), 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].size, 70000);
    // In the packed value the year counts from 1980, so 2021 gives 41 shifted 25. tm_mon 2 is
    // March, so 3 is shifted 21. The day 4 is shifted 16, hour 5 shifted 11 and minute 6 shifted
    // 5. The low bits are 9 / 2 = 4.
    const uint32_t expected = (41u << 25) | (3u << 21) | (4u << 16) | (5u << 11) | (6u << 5) | 4u;
    EXPECT_EQ(static_cast<uint32_t>(found[0].time), expected);
}

TEST_F(FileSystem, NameWithoutWindows1250FormIsListedButCannotBeOpened) {
    drive.writeFile("\xE6\x97\xA5\xE6\x9C\xAC.wav", "x");  // 日本.wav
    std::vector<platform::SearchRec> found;
    ASSERT_EQ(platform::findFiles("T:\\*.WAV", 0, found), 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "??.wav");
    platform::File f;
    EXPECT_EQ(f.open("T:\\" + found[0].name), platform::errInvalidName);
}

// A Linux name may hold characters Windows forbids. Listed as it stands, "a\b.wav" would be
// read back as b.wav in the subdirectory a: deleting the listed name would delete another file.
TEST_F(FileSystem, NamesWithCharactersWindowsForbidsAreListedWithQuestionMarks) {
    // A real file in a real subdirectory a, checked at the end, shows whether a listed "a?b.wav"
    // was ever taken as the path a\b.wav.
    drive.writeFile("a/b.wav", "other file");
    // Each forbidden character becomes exactly one '?': backslash, colon, bar, angle brackets,
    // quote, star, and control characters such as \x01 and tab. So "l<g>.wav" becomes "l?g?.wav".
    const struct {
        std::string host;
        std::string listed;
    } cases[] = {
        {"a\\b.wav", "a?b.wav"},
        {"x:y.wav", "x?y.wav"},
        {"p|q.wav", "p?q.wav"},
        {"l<g>.wav", "l?g?.wav"},
        {"q\"t.wav", "q?t.wav"},
        {"s*t.wav", "s?t.wav"},
        {"c\x01"
         "d.wav",
         "c?d.wav"},
        {"tab\there.wav", "tab?here.wav"},
    };
    // Each file holds its own host name as content.
    for (const auto& c : cases) drive.writeFile(c.host, c.host);
    std::vector<platform::SearchRec> found;
    ASSERT_EQ(platform::findFiles("T:\\*.WAV", 0, found), 0);
    const std::vector<std::string> listed = names(found);
    for (const auto& c : cases) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), c.listed), listed.end()) << c.host;
        // Neither deleting nor opening the listed name may reach any file. Both give
        // errInvalidName, and the host file stays.
        EXPECT_EQ(platform::deleteFile("T:\\" + c.listed), platform::errInvalidName) << c.host;
        platform::File f;
        EXPECT_EQ(f.open("T:\\" + c.listed), platform::errInvalidName) << c.host;
        EXPECT_TRUE(drive.exists(c.host)) << c.host;
    }
    // The unrelated file with the same look-alike path is untouched.
    EXPECT_EQ(drive.readFile("a/b.wav"), "other file");
}

struct DeleteCase {
    const char* path;
    const char* deleted;  // host name that must be gone
};

// Both take1.wav and TAKE1.WAV exist. A path spelt exactly like one host name deletes that one.
// Otherwise the byte-wise smaller name is deleted: "TAKE1.WAV" sorts before "take1.wav" because
// 'T' is below 't'.
TEST_F(FileSystem, DeletingThroughAnotherCaseDeletesTheRightFile) {
    const DeleteCase cases[] = {
        {"T:\\take1.wav", "take1.wav"},  // exact match preferred
        {"T:\\TAKE1.WAV", "TAKE1.WAV"},
        {"T:\\Take1.Wav", "TAKE1.WAV"},  // no exact match: byte-wise smallest host name
    };
    for (const auto& c : cases) {
        // Both spellings are written anew each round, because the round before deleted one and
        // removed the other.
        drive.writeFile("take1.wav", "lower");
        drive.writeFile("TAKE1.WAV", "upper");
        ASSERT_EQ(platform::deleteFile(c.path), 0) << c.path;
        const std::string other = std::string(c.deleted) == "take1.wav" ? "TAKE1.WAV" : "take1.wav";
        EXPECT_FALSE(drive.exists(c.deleted)) << c.path;
        ASSERT_TRUE(drive.exists(other)) << c.path;
        // The survivor's content proves it is the other original file and was not merely renamed.
        EXPECT_EQ(drive.readFile(other), other == "take1.wav" ? "lower" : "upper") << c.path;
        // Removing the survivor leaves the root empty for the next round.
        fs::remove(drive.hostPath(other));
    }
}

// Every refused delete returns its number, and afterwards the root lists exactly what it did
// before.
TEST_F(FileSystem, DeleteRefusalsLeaveEverythingInPlace) {
    drive.makeDir("KATALOG");
    drive.writeFile("chroniony.wav", "x");
    makeReadOnly(drive.hostPath("chroniony.wav"));
    const auto before = listing(drive.root());
    // A directory and a file without write bits both give errAccessDenied. A '/' inside the
    // Windows name gives errInvalidName instead of acting as a host separator.
    const struct {
        const char* path;
        int error;
    } cases[] = {
        {"T:\\BRAK.WAV", platform::errFileNotFound},
        {"T:\\BRAK\\X.WAV", platform::errPathNotFound},
        {"T:\\KATALOG", platform::errAccessDenied},
        {"T:\\CHRONIONY.WAV", platform::errAccessDenied},
        {"T:\\a/b.wav", platform::errInvalidName},
        {"Q:\\X.WAV", platform::errInvalidDrive},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::deleteFile(c.path), c.error) << c.path;
    EXPECT_EQ(listing(drive.root()), before);
}

TEST_F(FileSystem, RenameGivesANewNameInTheSameDirectory) {
    drive.writeFile("NAGR/take1.wav", "audio");
    // The source is found without regard to case. The new name keeps exactly the spelling given,
    // so only "TAKE2.WAV" remains.
    ASSERT_EQ(platform::renameFile("T:\\NAGR\\TAKE1.WAV", "T:\\NAGR\\TAKE2.WAV"), 0);
    EXPECT_EQ(listing(drive.hostPath("NAGR")), std::set<std::string>{"TAKE2.WAV"});
    EXPECT_EQ(drive.readFile("NAGR/TAKE2.WAV"), "audio");
    ASSERT_EQ(platform::changeDirectory("T:\\NAGR"), 0);
    // The source is relative to the current directory and the new name is in Windows-1250. On the
    // host it appears in UTF-8 as "ŁĄKA.WAV".
    ASSERT_EQ(platform::renameInDirectory("TAKE2.WAV", utf8ToWin1250("ŁĄKA.WAV")), 0);
    EXPECT_EQ(listing(drive.hostPath("NAGR")), std::set<std::string>{"ŁĄKA.WAV"});
}

TEST_F(FileSystem, RenameMayChangeOnlyTheCase) {
    drive.writeFile("take1.wav", "audio");
    // The target matches the source itself without regard to case. This is not an existing-target
    // refusal, and exactly one entry remains afterwards.
    ASSERT_EQ(platform::renameFile("T:\\take1.wav", "T:\\TAKE1.WAV"), 0);
    EXPECT_EQ(listing(drive.root()), std::set<std::string>{"TAKE1.WAV"});
    EXPECT_EQ(drive.readFile("TAKE1.WAV"), "audio");
}

TEST_F(FileSystem, RefusedRenamesTouchNothing) {
    // A second drive D makes "D:\X.WAV" a valid path, so moving there yields errNotSameDevice
    // instead of errInvalidDrive. Its root must stay empty.
    testsupport::TempDrive other('D');
    drive.writeFile("NAGR/take1.wav", "one");
    drive.writeFile("NAGR/take2.wav", "two");
    drive.makeDir("NAGR/SUB");
    const auto before = listing(drive.hostPath("NAGR"));
    // renameFile keeps the file in its own directory: the parent, a subdirectory or another drive
    // gives errNotSameDevice. An existing target in any letter case, or a directory, gives
    // errAccessDenied. A missing target directory gives errPathNotFound.
    const struct {
        const char* from;
        const char* to;
        int error;
    } cases[] = {
        {"T:\\NAGR\\TAKE1.WAV", "T:\\NAGR\\a/b.wav", platform::errInvalidName},
        {"T:\\NAGR\\TAKE1.WAV", "T:\\NAGR\\a:b.wav", platform::errInvalidName},
        {"T:\\NAGR\\TAKE1.WAV", "T:\\NAGR\\..\\X.WAV", platform::errNotSameDevice},
        {"T:\\NAGR\\TAKE1.WAV", "T:\\NAGR\\SUB\\X.WAV", platform::errNotSameDevice},
        {"T:\\NAGR\\TAKE1.WAV", "D:\\X.WAV", platform::errNotSameDevice},
        {"T:\\NAGR\\TAKE1.WAV", "T:\\NAGR\\TAKE2.WAV", platform::errAccessDenied},
        {"T:\\NAGR\\TAKE1.WAV", "T:\\NAGR\\Take2.Wav", platform::errAccessDenied},
        {"T:\\NAGR\\TAKE1.WAV", "T:\\NAGR\\SUB", platform::errAccessDenied},
        {"T:\\NAGR\\BRAK.WAV", "T:\\NAGR\\X.WAV", platform::errFileNotFound},
        {"T:\\NAGR\\TAKE1.WAV", "T:\\BRAK\\X.WAV", platform::errPathNotFound},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::renameFile(c.from, c.to), c.error) << c.to;
    }
    // The second argument must be a bare name. Separators of either kind, "..", and an empty name
    // all give errInvalidName, even with a full path as the source.
    for (const char* name : {"a\\b.wav", "..\\X.WAV", "a/b.wav", "SUB\\X.WAV", ""}) {
        EXPECT_EQ(platform::renameInDirectory("T:\\NAGR\\TAKE1.WAV", name),
                  platform::errInvalidName)
            << name;
    }
    // Across all refusals no entry was added, removed or moved: not in NAGR, not in the root and
    // not on D. The contents of both files are unchanged.
    EXPECT_EQ(listing(drive.hostPath("NAGR")), before);
    EXPECT_EQ(listing(drive.root()), std::set<std::string>{"NAGR"});
    EXPECT_TRUE(listing(other.root()).empty());
    EXPECT_EQ(drive.readFile("NAGR/take1.wav"), "one");
    EXPECT_EQ(drive.readFile("NAGR/take2.wav"), "two");
}

TEST_F(FileSystem, ReplaceFilePutsTheNewFileInPlaceUnderItsExistingName) {
    drive.writeFile("NAGR/take1.dat", "old");
    drive.writeFile("NAGR/TAKE1.DA$", "new");
    // The target exists as "take1.dat" in lower case. It keeps that host spelling, takes the new
    // content, and the source name disappears.
    ASSERT_EQ(platform::replaceFile("T:\\NAGR\\TAKE1.DA$", "T:\\NAGR\\TAKE1.DAT"), 0);
    EXPECT_EQ(listing(drive.hostPath("NAGR")), std::set<std::string>{"take1.dat"});
    EXPECT_EQ(drive.readFile("NAGR/take1.dat"), "new");
    // With nothing to replace it is a plain new name.
    drive.writeFile("NAGR/X.DA$", "x");
    // Without an existing target the file simply gets the name given, spelt as given.
    ASSERT_EQ(platform::replaceFile("T:\\NAGR\\X.DA$", "T:\\NAGR\\X.DAT"), 0);
    EXPECT_EQ(drive.readFile("NAGR/X.DAT"), "x");
}

TEST_F(FileSystem, RefusedReplacementsTouchNothing) {
    drive.writeFile("NAGR/a.tmp", "new");
    // Writing a file inside SUB makes NAGR\SUB exist as a directory for the directory cases.
    drive.writeFile("NAGR/SUB/x", "");
    const auto before = listing(drive.hostPath("NAGR"));
    // A directory as target or as source gives errAccessDenied. A target in another directory
    // gives errNotSameDevice, a '/' in the name errInvalidName, and a missing source
    // errFileNotFound.
    const struct {
        const char* from;
        const char* to;
        int error;
    } cases[] = {
        {"T:\\NAGR\\A.TMP", "T:\\NAGR\\SUB", platform::errAccessDenied},
        {"T:\\NAGR\\A.TMP", "T:\\A.DAT", platform::errNotSameDevice},
        {"T:\\NAGR\\A.TMP", "T:\\NAGR\\a/b.dat", platform::errInvalidName},
        {"T:\\NAGR\\BRAK.TMP", "T:\\NAGR\\A.DAT", platform::errFileNotFound},
        {"T:\\NAGR\\SUB", "T:\\NAGR\\A.DAT", platform::errAccessDenied},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::replaceFile(c.from, c.to), c.error) << c.to;
    EXPECT_EQ(listing(drive.hostPath("NAGR")), before);
    EXPECT_EQ(drive.readFile("NAGR/a.tmp"), "new");
}

TEST_F(FileSystem, ListedTimesAreTheLocalTimesAcrossSummerTimeChanges) {
    // The previous TZ is kept so the zone can be put back, or unset if there was none, at the end.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);  // the station's zone, without tzdata
    // tzset makes localtime_r, and any conversion the platform does through the C library, use the
    // new zone.
    tzset();
    // Around both changes of 2021 (28 March and 31 October, 01:00 UTC), midnights, a second
    // before the year's end, and the same files listed again.
    const std::time_t instants[] = {1616893199, 1616893200, 1616889600, 1616896800,
                                    1635641999, 1635642000, 1635638400, 1635645600,
                                    1616889599, 1640991599, 1640995200, 1616893199};
    int i = 0;
    for (const std::time_t t : instants) {
        // Each instant gets its own file. The last instant repeats the first under another name,
        // so listing it again must give the same value.
        const std::string name = "t" + std::to_string(i++) + ".wav";
        const fs::path p = drive.writeFile(name, "x");
        utimbuf times{t, t};
        ASSERT_EQ(utime(p.c_str(), &times), 0);
        std::vector<platform::SearchRec> found;
        ASSERT_EQ(platform::findFiles("T:\\" + name, 0, found), 0);
        ASSERT_EQ(found.size(), 1u);
        std::tm tm{};
        ASSERT_NE(localtime_r(&t, &tm), nullptr);
        // The expectation is packed the same way as in the earlier test, from localtime_r at that
        // very instant. The listing must therefore apply the summer-time state of each instant,
        // not one fixed offset.
        const uint32_t expected =
            (static_cast<uint32_t>(tm.tm_year - 80) << 25) |
            (static_cast<uint32_t>(tm.tm_mon + 1) << 21) |
            (static_cast<uint32_t>(tm.tm_mday) << 16) | (static_cast<uint32_t>(tm.tm_hour) << 11) |
            (static_cast<uint32_t>(tm.tm_min) << 5) | static_cast<uint32_t>(tm.tm_sec / 2);
        EXPECT_EQ(static_cast<uint32_t>(found[0].time), expected) << "at " << t;
    }
    if (old) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

// entryInfoExact matches directories without regard to case but the last name byte for byte.
// Upper-case spellings of the journal are not found, and a file used as a directory gives
// errPathNotFound.
TEST_F(FileSystem, ExactEntryLookUpsFindTheNameSpeltSoInAnyDirectorySpelling) {
    drive.makeDir("Kat");
    drive.writeFile("Kat/.take1.wav.svjournal", "j");
    drive.writeFile("Kat/Take1.wav", "abc");
    const struct {
        const char* path;
        int result;
    } cases[] = {
        {"T:\\Kat\\.take1.wav.svjournal", 0},
        {"T:\\KAT\\.take1.wav.svjournal", 0},  // the directory without regard to case
        {"T:\\Kat\\.TAKE1.WAV.SVJOURNAL", platform::errFileNotFound},  // the name exactly
        {"T:\\KAT\\.TAKE1.WAV.SVJOURNAL", platform::errFileNotFound},
        {"T:\\Kat\\Take2.wav", platform::errFileNotFound},
        {"T:\\Brak\\Take1.wav", platform::errPathNotFound},
        {"T:\\Kat\\Take1.wav\\x", platform::errPathNotFound},  // a file is no directory
    };
    for (const auto& c : cases) {
        platform::FileInfo info;
        EXPECT_EQ(platform::entryInfoExact(c.path, info), c.result) << c.path;
        // On every failure isRegular is false, so a caller may test info alone only after a zero
        // result.
        EXPECT_EQ(info.isRegular, c.result == 0) << c.path;
    }
    platform::FileInfo info;
    const platform::HostPath h = platform::resolvePath("T:\\KAT\\TAKE1.WAV");
    ASSERT_TRUE(h.exists);
    EXPECT_EQ(h.host, drive.hostPath("Kat/Take1.wav").string());
    // hostEntryInfo takes a host path and folds no case. The resolved path answers, while
    // appending ".svjournal" gives "Take1.wav.svjournal", which does not exist; the journal starts
    // with a dot.
    EXPECT_EQ(platform::hostEntryInfo(h.host, info), 0);
    EXPECT_EQ(info.size, 3);
    EXPECT_EQ(platform::hostEntryInfo(h.host + ".svjournal", info), platform::errFileNotFound);
}

// fileExists is true only for a regular file and dirExists only for a directory; the root counts
// as a directory. An unknown drive or a path with a wildcard is neither.
TEST_F(FileSystem, ExistenceTests) {
    drive.writeFile("NAGR/a.wav", "abc");
    const struct {
        const char* path;
        bool file, dir;
    } cases[] = {
        {"T:\\NAGR\\A.WAV", true, false},  {"T:\\nagr", false, true}, {"T:\\", false, true},
        {"T:\\NAGR\\B.WAV", false, false}, {"Q:\\", false, false},    {"T:\\a*", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::fileExists(c.path), c.file) << c.path;
        EXPECT_EQ(platform::dirExists(c.path), c.dir) << c.path;
    }
    int64_t size = -1;
    EXPECT_EQ(platform::fileSize("T:\\NAGR\\B.WAV", size), platform::errFileNotFound);
    // Asking a directory for its size gives errAccessDenied, not a size.
    EXPECT_EQ(platform::fileSize("T:\\NAGR", size), platform::errAccessDenied);
    uint32_t attr = 0;
    EXPECT_EQ(platform::fileAttributes("T:\\", attr), 0);
    // The drive root reports just the directory bit.
    EXPECT_EQ(attr, platform::faDirectory);
    EXPECT_EQ(platform::fileAttributes("T:\\BRAK\\X", attr), platform::errPathNotFound);
}

// ---- The name resolver ------------------------------------------------------------------

class NameResolver : public testsupport::TempDriveTest {
protected:
    // What the lookups of the platform say about a path, as one comparable text.
    std::string lookups(const std::string& win) {
        std::string out;
        const platform::HostPath hp = platform::resolvePath(win);
        out += "resolve " + std::to_string(hp.error) + " " + hp.host + " " +
               (hp.exists ? "exists" : "missing");
        std::vector<platform::SearchRec> found;
        // faReadOnly|faArchive lists plain files only, so directories show in the text only
        // through the other lookups.
        const int e = platform::findFiles(win, platform::faReadOnly | platform::faArchive, found);
        out += "; find " + std::to_string(e);
        for (const auto& r : found) out += " " + r.name + "/" + std::to_string(r.size);
        platform::FileInfo info;
        out += "; exact " + std::to_string(platform::entryInfoExact(win, info));
        // regularFileName is empty when no regular file has the name, so it is shown as it comes.
        out += "; file " + platform::regularFileName(win);
        platform::File f;
        const int openErr = f.open(win, platform::FileAccess::ReadOnly);
        out += "; open " + std::to_string(openErr);
        if (openErr == 0) {
            // Read-ahead is on so the buffered read path is part of the comparison too.
            f.setReadAhead(true);
            int64_t size = -1;
            // Sixteen bytes are more than any file here holds, so the text shows each whole
            // content.
            char bytes[16];
            std::size_t got = 0;
            out += " size " + std::to_string(f.size(size)) + "/" + std::to_string(size);
            out += " read " + std::to_string(f.read(bytes, sizeof bytes, got)) + " " +
                   std::string(bytes, got);
        }
        return out;
    }
};

// Every lookup of a name gives the same answer whether the directory's table was read by the
// resolver itself or taken from the catalog's listing (with the entries' types or without),
// inside a look-up step or not: exact names, other letter cases (case twins too), Polish
// letters, sub-directories, names that are not there, the directory itself and paths below it.
TEST_F(NameResolver, AnswersEveryLookupTheSameWhereverItsTableCameFrom) {
    drive.writeFile("nagr/Take.wav", "a");
    drive.writeFile("nagr/TAKE.WAV", "bb");
    drive.writeFile("nagr/take.dat", "ccc");
    drive.writeFile("nagr/łódź.wav", "dddd");
    drive.writeFile("nagr/sub/x.wav", "e");
    // Besides names in several cases, the list holds the directory itself (empty name, "."), the
    // parent and a path back through it, a wildcard, a trailing separator and a path that goes
    // into SUB and out again.
    const std::vector<std::string> names = {
        "Take.wav", "TAKE.WAV", "take.WAV", "TAKE.DAT",   "take.dat", "ŁÓDŹ.WAV",
        "łódź.wav", "SUB",      "sub",      "SUB\\X.WAV", "NONE.WAV", "",
        ".",        "..",       "..\\NAGR\\TAKE.DAT",       "T?KE.WAV", "TAKE.WAV\\",
        "SUB\\..\\take.dat",
    };
    // The baseline is taken while no DirectoryListing exists, so the resolver reads the table
    // itself.
    std::vector<std::string> plain;
    for (const std::string& n : names)
        plain.push_back(lookups(drive.winPath("NAGR\\" + utf8ToWin1250(n))));

    for (const char* how : {"listed", "listed without types", "listed, in a step"}) {
        const std::string h = how;
        // Entry types are withheld only while the listing is read, then restored, so later lookups
        // run normally against a table that has no types.
        platform::setEntryTypesWithheld(h == "listed without types");
        platform::DirectoryListing listing;
        ASSERT_EQ(listing.read(drive.winPath("NAGR")), 0);
        platform::setEntryTypesWithheld(false);
        // In the third round a LookupStep spans every lookup of the round. In the other rounds
        // there is none.
        std::optional<platform::LookupStep> step;
        if (h == "listed, in a step") step.emplace();
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(lookups(drive.winPath("NAGR\\" + utf8ToWin1250(names[i]))), plain[i])
                << names[i] << " (" << how << ")";
        }
    }
    // "take.WAV" matches both twins exactly in neither spelling, so the byte-wise smaller
    // "TAKE.WAV" is chosen, as deleteFile chooses. An exact spelling wins.
    EXPECT_EQ(platform::regularFileName(drive.winPath("NAGR\\take.WAV")), "TAKE.WAV");
    EXPECT_EQ(platform::regularFileName(drive.winPath("NAGR\\Take.wav")), "Take.wav");
    EXPECT_EQ(platform::regularFileName(drive.winPath("NAGR\\TAKE.DAT")), "take.dat");
    EXPECT_EQ(platform::regularFileName(drive.winPath("NAGR\\SUB")), "");  // no file
    EXPECT_EQ(platform::regularFileName(drive.winPath("NAGR\\NONE.WAV")), "");
    EXPECT_EQ(platform::regularFileName(drive.winPath("NAGR\\SUB\\X.WAV")), "x.wav");
}

// Another program's changes after the directory was read (a name made in another letter
// case, a name removed, one renamed) are seen at the very next look-up, inside a step made
// after them as well; the table kept meanwhile never hides them.
TEST_F(NameResolver, SeesAnotherProgramsChangesAtTheNextLookup) {
    drive.writeFile("nagr/a.wav", "a");
    drive.writeFile("nagr/gone.dat", "g");
    drive.writeFile("nagr/old.dat", "o");
    const std::string late = drive.winPath("NAGR\\LATE.DAT");
    const std::string gone = drive.winPath("NAGR\\GONE.DAT");
    const std::string renamed = drive.winPath("NAGR\\NEW.DAT");
    platform::DirectoryListing listing;
    ASSERT_EQ(listing.read(drive.winPath("NAGR")), 0);
    EXPECT_EQ(platform::regularFileName(late), "");
    EXPECT_EQ(platform::regularFileName(gone), "gone.dat");
    // Made by another process, bypassing this one's file layer.
    ASSERT_EQ(std::system(("cd '" + drive.hostPath("nagr").string() +
                           "' && echo x > late.dat && rm gone.dat && mv old.dat new.dat")
                              .c_str()),
              0);
    // The step starts after the changes, and its lookups must still see the shell's changes.
    const platform::LookupStep step;
    EXPECT_EQ(platform::regularFileName(late), "late.dat");
    EXPECT_EQ(platform::regularFileName(gone), "");
    EXPECT_EQ(platform::regularFileName(renamed), "new.dat");
    EXPECT_FALSE(platform::resolvePath(gone).exists);
    // Only one host spelling matches the new name in any case.
    EXPECT_EQ(platform::caseVariants(late), std::vector<std::string>{"late.dat"});
}

// What this process creates, renames and deletes is seen at once, by the table it updated.
TEST_F(NameResolver, SeesItsOwnChangesAtOnce) {
    drive.writeFile("nagr/a.wav", "a");
    platform::DirectoryListing listing;
    ASSERT_EQ(listing.read(drive.winPath("NAGR")), 0);
    // The step starts before the changes. Lookups inside it must still follow every change this
    // process makes through the platform.
    const platform::LookupStep step;
    const std::string made = drive.winPath("NAGR\\New.Tmp");
    EXPECT_EQ(platform::regularFileName(made), "");
    platform::File f;
    ASSERT_EQ(f.createExclusive(made), 0);
    ASSERT_EQ(f.close(), 0);
    // The created file keeps the spelling it was made with, "New.Tmp", and is found by its
    // upper-case name.
    EXPECT_EQ(platform::regularFileName(drive.winPath("NAGR\\NEW.TMP")), "New.Tmp");
    ASSERT_EQ(platform::replaceFile(made, drive.winPath("NAGR\\B.DAT")), 0);
    EXPECT_EQ(platform::regularFileName(drive.winPath("NAGR\\NEW.TMP")), "");
    // The replacement has no earlier target, so the new file is spelt as requested, "B.DAT".
    EXPECT_EQ(platform::regularFileName(drive.winPath("NAGR\\b.dat")), "B.DAT");
    ASSERT_EQ(platform::renameInDirectory(drive.winPath("NAGR\\B.DAT"), "C.DAT"), 0);
    EXPECT_EQ(platform::regularFileName(drive.winPath("NAGR\\b.dat")), "");
    EXPECT_EQ(platform::regularFileName(drive.winPath("NAGR\\c.dat")), "C.DAT");
    ASSERT_EQ(platform::deleteFile(drive.winPath("NAGR\\c.dat")), 0);
    EXPECT_EQ(platform::regularFileName(drive.winPath("NAGR\\C.DAT")), "");
    EXPECT_FALSE(platform::fileExists(drive.winPath("NAGR\\C.DAT")));
}

// A batch that writes a file beside each of many in one directory (as the envelope maker
// does: a temporary file, then put in place) reads the directory a few times in all, never
// once per file.
TEST_F(NameResolver, ABatchWritingIntoALargeDirectoryReadsItAFewTimesInAll) {
    // With 400 files, a directory read per file would far exceed the bound checked below.
    constexpr int kFiles = 400;
    for (int i = 0; i < kFiles; ++i) drive.writeFile("nagr/n" + std::to_string(i) + ".wav", "w");
    // directoryReadCount counts the directory reads, so only those made by the loop are measured.
    const int readsBefore = platform::directoryReadCount();
    for (int i = 0; i < kFiles; ++i) {
        // Each file gets its own step, as a batch would make one per file. The bound shows the
        // table is kept between steps.
        const platform::LookupStep step;
        const std::string base = drive.winPath("NAGR\\N" + std::to_string(i));
        // Checking that a name does not yet exist is the lookup that would reread the directory if
        // the table were dropped.
        ASSERT_EQ(platform::regularFileName(base + ".OBW"), "");
        platform::File f;
        ASSERT_EQ(f.createExclusive(base + ".~OB"), 0);
        ASSERT_EQ(f.close(), 0);
        ASSERT_EQ(platform::replaceFile(base + ".~OB", base + ".OBW"), 0);
    }
    // Five reads in all, against 400 files, allows a few rereads but never one per file.
    EXPECT_LE(platform::directoryReadCount() - readsBefore, 5);
    // The name keeps the spelling it was created under, "N7.OBW", and is found in lower case.
    EXPECT_EQ(platform::regularFileName(drive.winPath("NAGR\\n7.obw")), "N7.OBW");
}

// An opened file reports its own size and stamp, whatever a listing read before said.
TEST_F(NameResolver, AnOpenedFileReportsItsOwnSizeAndStamp) {
    drive.writeFile("nagr/a.wav", "12345");
    platform::DirectoryListing listing;
    ASSERT_EQ(listing.read(drive.winPath("NAGR")), 0);
    // describe(0) reports the listing's own record, taken when the file held five bytes.
    ASSERT_TRUE(listing.describe(0).has_value());
    EXPECT_EQ(listing.describe(0)->size, 5);
    drive.writeFile("nagr/a.wav", "1234567890");  // grown since the listing
    const std::string path = drive.winPath("NAGR\\A.WAV");
    platform::FileStamp stamp;
    // The stamp is taken after the growth, so it gives the reference size and time to compare
    // with.
    ASSERT_EQ(platform::fileStamp(path, stamp), 0);
    const platform::LookupStep step;
    platform::File f;
    ASSERT_EQ(f.open(path, platform::FileAccess::ReadOnly), 0);
    f.setReadAhead(true);
    int64_t size = 0;
    ASSERT_EQ(f.size(size), 0);
    EXPECT_EQ(size, 10);
    int64_t stampSize = 0, mtimeNs = 0;
    // stampAtOpen reports what the open file saw: ten bytes and the same modification time as
    // fileStamp, not the listing's five bytes.
    f.stampAtOpen(stampSize, mtimeNs);
    EXPECT_EQ(stampSize, 10);
    EXPECT_EQ(stampSize, stamp.size);
    EXPECT_EQ(mtimeNs, stamp.mtimeNs);
}

}  // namespace
