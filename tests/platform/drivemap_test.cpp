// Drive letters, current directories, path expansion and the resolution to host names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <string>

#include "platform/codepage.h"
#include "platform/doserror.h"
#include "platform/filesystem.h"
#include "tempdrive.h"

namespace {

using platform::utf8ToWin1250;

// The fixture's drive member is used as drive T. In these tests, T:\NAGR names
// drive.hostPath("NAGR").
class DriveMap : public testsupport::TempDriveTest {};

// Each drive keeps its own current directory. A bare "D:" returns to D's remembered directory,
// while T keeps its own.
TEST_F(DriveMap, DriveLetterAloneGoesToThatDrivesCurrentDirectory) {
    testsupport::TempDrive d('D');
    d.makeDir("MUZYKA/POP");
    drive.makeDir("NAGR");
    ASSERT_EQ(platform::changeDirectory("D:\\MUZYKA\\POP"), 0);
    ASSERT_EQ(platform::changeDirectory("T:\\NAGR"), 0);
    EXPECT_EQ(platform::currentDrive(), 'T');
    EXPECT_EQ(platform::currentDirectory(), "T:\\NAGR");

    ASSERT_EQ(platform::changeDirectory("D:"), 0);
    EXPECT_EQ(platform::currentDrive(), 'D');
    EXPECT_EQ(platform::currentDirectory(), "D:\\MUZYKA\\POP");
    EXPECT_EQ(platform::currentDirectoryOf('T'), "T:\\NAGR");
    // Relative names now refer to drive D's directory, "T:X" to drive T's.
    EXPECT_EQ(platform::expandPath("A.WAV"), "D:\\MUZYKA\\POP\\A.WAV");
    // A lower-case drive letter is accepted, and the relative part is joined to T's current
    // directory, not D's.
    EXPECT_EQ(platform::expandPath("t:A.WAV"), "T:\\NAGR\\A.WAV");
}

// An absolute path on another drive makes that drive current. Drive T keeps NAGR as its current
// directory.
TEST_F(DriveMap, ChangingIntoAPathOnAnotherDriveSwitchesTheCurrentDrive) {
    testsupport::TempDrive d('D');
    d.makeDir("X");
    drive.makeDir("NAGR");
    ASSERT_EQ(platform::changeDirectory("T:\\NAGR"), 0);
    ASSERT_EQ(platform::changeDirectory("D:\\X"), 0);
    EXPECT_EQ(platform::currentDrive(), 'D');
    EXPECT_EQ(platform::currentDirectory(), "D:\\X");
    ASSERT_EQ(platform::changeDirectory(".."), 0);
    EXPECT_EQ(platform::currentDirectory(), "D:\\");  // a root keeps its backslash
    EXPECT_EQ(platform::currentDirectoryOf('T'), "T:\\NAGR");
}

// Trailing separators are dropped, doubled separators collapse, and "." disappears. A leading
// backslash means the root of the current drive.
TEST_F(DriveMap, ExpandPathFoldsRelativePartsAgainstTheCurrentDirectory) {
    drive.makeDir("NAGR/SUB");
    ASSERT_EQ(platform::changeDirectory("T:\\NAGR\\SUB"), 0);
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"X.WAV", "T:\\NAGR\\SUB\\X.WAV"},
        {".", "T:\\NAGR\\SUB"},
        {"..", "T:\\NAGR"},
        {"..\\..", "T:\\"},
        {"..\\..\\..\\..", "T:\\"},  // ".." in a root stays there
        {"\\", "T:\\"},
        {"\\A\\.\\B\\", "T:\\A\\B"},
        {"\\A\\\\B", "T:\\A\\B"},
        {"T:", "T:\\NAGR\\SUB"},
        {"t:x", "T:\\NAGR\\SUB\\x"},
        {"T:\\", "T:\\"},
        {"Q:", "Q:\\"},  // a drive never visited is at its root
        {"q:\\A\\..\\B", "Q:\\B"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::expandPath(c.in), c.out) << c.in;
}

// Each failing call returns its error and leaves the current directory at T:\NAGR.
TEST_F(DriveMap, ChangeDirectoryReportsFailuresAndStaysPut) {
    drive.makeDir("NAGR");
    drive.writeFile("PLIK.WAV", "x");
    ASSERT_EQ(platform::changeDirectory("T:\\NAGR"), 0);
    const struct {
        const char* path;
        int error;
    } cases[] = {
        {"T:\\BRAK", platform::errPathNotFound},
        {"T:\\BRAK\\GLEBIEJ", platform::errPathNotFound},
        {"T:\\PLIK.WAV", platform::errPathNotFound},
        {"Q:\\", platform::errInvalidDrive},
        {"Q:", platform::errInvalidDrive},
        {"T:\\a|b", platform::errInvalidName},
        {"T:\\a/b", platform::errInvalidName},
        {"", platform::errPathNotFound},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::changeDirectory(c.path), c.error) << c.path;
        EXPECT_EQ(platform::currentDirectory(), "T:\\NAGR") << c.path;
    }
}

// The lookup ignores case, Polish letters included. The current directory reports the host's
// spelling, converted to CP1250, with the drive letter in capitals.
TEST_F(DriveMap, ChangeDirectoryShowsTheNamesAsTheHostSpellsThem) {
    drive.makeDir("Nagrania/Żółte");
    ASSERT_EQ(platform::changeDirectory(utf8ToWin1250("t:\\NAGRANIA\\żółTE")), 0);
    EXPECT_EQ(platform::currentDirectory(), utf8ToWin1250("T:\\Nagrania\\Żółte"));
}

TEST_F(DriveMap, CurrentDirectoryStartsFromTheHostWorkingDirectory) {
    drive.makeDir("NAGR/SUB");
    // The values are read first and the host directory is restored before any check runs.
    char saved[PATH_MAX];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(drive.hostPath("NAGR/SUB").c_str()), 0);
    // After the reset only C is mapped, at "/". remap puts T back.
    platform::resetDriveMap();
    // The host working directory lies under both "/" and T's root. The longer mapping, T, decides
    // the drive and the Windows path.
    drive.remap();  // T: is longer than C: = "/" for this directory
    const std::string cwd = platform::currentDirectory();
    const char drv = platform::currentDrive();
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(cwd, "T:\\NAGR\\SUB");
    EXPECT_EQ(drv, 'T');
}

// D is mapped to T's NAGR directory, so host paths under NAGR match D's longer mapping first.
TEST_F(DriveMap, WindowsPathOfChoosesTheLongestMapping) {
    drive.makeDir("NAGR");
    platform::mapDrive('D', drive.hostPath("NAGR").string());
    const std::string root = drive.root().string();
    EXPECT_EQ(platform::windowsPathOf(root + "/NAGR/x.wav"), "D:\\x.wav");
    EXPECT_EQ(platform::windowsPathOf(root + "/NAGR"), "D:\\");
    // "NAGRANIA" only shares a prefix with "NAGR". Matching is by whole path components, so this
    // path stays on T.
    EXPECT_EQ(platform::windowsPathOf(root + "/NAGRANIA/y.wav"), "T:\\NAGRANIA\\y.wav");
    EXPECT_EQ(platform::windowsPathOf(root + "/y.wav"), "T:\\y.wav");
    // "a/.." is folded away, and the UTF-8 host name comes back in CP1250.
    EXPECT_EQ(platform::windowsPathOf(root + "/a/../ż.wav"), utf8ToWin1250("T:\\ż.wav"));
    EXPECT_EQ(platform::windowsPathOf("/etc/passwd"), "C:\\etc\\passwd");
    // Mapping C to an empty root removes it. A path under no mapped root then has no Windows form.
    platform::mapDrive('C', "");
    EXPECT_EQ(platform::windowsPathOf("/etc/passwd"), std::nullopt);
    // A host character with no CP1250 code gives no Windows path.
    EXPECT_EQ(platform::windowsPathOf(root + "/\xE6\x97\xA5.wav"), std::nullopt);  // 日
    // Names with a character Windows forbids would read as another path.
    platform::mapDrive('C', "/");
    for (const char* name : {"/a\\b.wav", "/x:y.wav", "/dir\\sub/z.wav", "/p|q/z.wav"}) {
        EXPECT_EQ(platform::windowsPathOf(root + name), std::nullopt) << name;
    }
}

// An unmapped letter has no root, size -1, free space -1, errInvalidDrive on resolve and an empty
// label.
TEST_F(DriveMap, ALetterWithoutMappingDoesNotExist) {
    EXPECT_EQ(platform::driveRoot('Q'), std::nullopt);
    EXPECT_EQ(platform::diskSize('Q'), -1);
    EXPECT_EQ(platform::diskFree('Q'), -1);
    EXPECT_EQ(platform::resolvePath("Q:\\X.WAV").error, platform::errInvalidDrive);
    EXPECT_EQ(platform::volumeLabel('Q'), "");
    EXPECT_GT(platform::diskSize('T'), 0);
    EXPECT_GE(platform::diskFree('T'), 0);
    EXPECT_LE(platform::diskFree('T'), platform::diskSize('T'));
    // A lower-case letter addresses the same drive, and an empty root unmaps it.
    platform::mapDrive('t', "");
    EXPECT_EQ(platform::diskSize('T'), -1);
    EXPECT_EQ(platform::driveRoot('T'), std::nullopt);
}

TEST_F(DriveMap, DefaultMapHasOnlyDriveCAtTheHostRoot) {
    EXPECT_EQ(platform::driveRoot('C'), "/");
    // Every letter except C and the fixture's T reports size -1, meaning unmapped.
    for (char c = 'A'; c <= 'Z'; ++c) {
        if (c != 'C' && c != 'T') {
            EXPECT_EQ(platform::diskSize(c), -1) << c;
        }
    }
}

TEST_F(DriveMap, ConfiguredLabelIsTheVolumeLabel) {
    // The second argument of TempDrive becomes the drive's label, and the label is found with
    // either case of the letter.
    testsupport::TempDrive d('D', "NAGRANIA");
    EXPECT_EQ(platform::volumeLabel('D'), "NAGRANIA");
    EXPECT_EQ(platform::volumeLabel('d'), "NAGRANIA");
}

TEST_F(DriveMap, ResolveFindsAFileWithoutRegardToCase) {
    drive.writeFile("nagr/take1.wav", "RIFF");
    // The host path comes back with the host's own spelling, not the spelling of the request.
    const platform::HostPath p = platform::resolvePath("T:\\NAGR\\TAKE1.WAV");
    EXPECT_EQ(p.error, 0);
    EXPECT_TRUE(p.exists);
    EXPECT_EQ(p.host, drive.hostPath("nagr/take1.wav").string());
}

TEST_F(DriveMap, ResolveFoldsPolishLettersToo) {
    drive.writeFile("Żółć/źdźbło.wav", "x");
    // Both directions are checked: lower-case request against mixed host names, and upper-case
    // request against the same names.
    for (const char* utf8 : {"T:\\żółć\\ŹDŹBŁO.WAV", "T:\\ŻÓŁĆ\\źdźbło.wav"}) {
        const platform::HostPath p = platform::resolvePath(utf8ToWin1250(utf8));
        EXPECT_TRUE(p.exists) << utf8;
        EXPECT_EQ(p.host, drive.hostPath("Żółć/źdźbło.wav").string()) << utf8;
    }
}

// Three host names that differ only in case sit side by side. An exactly spelled request gets its
// own file.
TEST_F(DriveMap, ExactNameWinsThenTheBytewiseSmallestHostName) {
    drive.writeFile("take1.wav", "lower");
    drive.writeFile("TAKE1.WAV", "upper");
    drive.writeFile("Take1.wav", "mixed");
    const struct {
        const char* win;
        const char* host;
    } cases[] = {
        {"T:\\take1.wav", "take1.wav"},
        {"T:\\Take1.wav", "Take1.wav"},
        {"T:\\TAKE1.WAV", "TAKE1.WAV"},
        {"T:\\tAKE1.wav", "TAKE1.WAV"},  // no exact match: "TAKE1.WAV" < "Take1.wav" < "take1.wav"
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::resolvePath(c.win).host, drive.hostPath(c.host).string()) << c.win;
    }
}

// Sets a directory's modification time back, as for a directory nobody touched for a while.
void age(const std::filesystem::path& dir, int seconds) {
    // The time is taken from the file_time_type clock, so the new modification time is that many
    // seconds before now.
    std::filesystem::last_write_time(
        dir, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

TEST_F(DriveMap, LookupWithoutRegardToCaseFollowsChangesOfTheDirectory) {
    drive.writeFile("D/take1.wav", "a");
    // The directory is aged before the first lookup, so its stamp is old when the names are first
    // read.
    age(drive.hostPath("D"), 60);
    EXPECT_EQ(platform::resolvePath("T:\\D\\TAKE1.WAV").host,
              drive.hostPath("D/take1.wav").string());
    EXPECT_FALSE(platform::resolvePath("T:\\D\\TAKE2.WAV").exists);

    // These changes leave the directory's modification time at the present, unlike the aged stamp,
    // and both new names must be found.
    std::filesystem::remove(drive.hostPath("D/take1.wav"));
    drive.writeFile("D/Take1.wav", "b");
    drive.writeFile("D/take2.wav", "c");
    EXPECT_EQ(platform::resolvePath("T:\\D\\TAKE1.WAV").host,
              drive.hostPath("D/Take1.wav").string());
    EXPECT_EQ(platform::resolvePath("T:\\D\\TAKE2.WAV").host,
              drive.hostPath("D/take2.wav").string());

    // Now aged to 30 seconds. After the removal it is set to 20 seconds: still old, but different
    // from before, and the removed name must be seen as gone.
    age(drive.hostPath("D"), 30);
    EXPECT_TRUE(platform::resolvePath("T:\\D\\TAKE2.WAV").exists);
    std::filesystem::remove(drive.hostPath("D/take2.wav"));
    age(drive.hostPath("D"), 20);
    EXPECT_FALSE(platform::resolvePath("T:\\D\\TAKE2.WAV").exists);
    EXPECT_TRUE(platform::resolvePath("T:\\D\\TAKE1.WAV").exists);
}

TEST_F(DriveMap, MissingComponentsAreConvertedAsGiven) {
    drive.makeDir("nagr");
    // Existing components are matched without regard to case ("nagr"). Missing ones keep the
    // spelling given, converted to UTF-8. A missing path is not an error: error is 0 and exists is
    // false.
    const platform::HostPath p = platform::resolvePath(utf8ToWin1250("T:\\NAGR\\NOWY\\ŁĄKA.WAV"));
    EXPECT_EQ(p.error, 0);
    EXPECT_FALSE(p.exists);
    EXPECT_EQ(p.host, drive.hostPath("nagr/NOWY/ŁĄKA.WAV").string());
}

TEST_F(DriveMap, DotDotNeverLeavesTheDriveRoot) {
    // ".." at the drive root stays at the root, so the host path stays under T's root.
    const platform::HostPath p = platform::resolvePath("T:\\..\\..\\etc\\passwd");
    EXPECT_EQ(p.host, drive.hostPath("etc/passwd").string());
    EXPECT_FALSE(p.exists);
}

// The host file a/b exists, yet every name with a forbidden character (including '/', NUL and
// control bytes) gives errInvalidName and an empty host path.
TEST_F(DriveMap, ForbiddenCharactersMakeAnInvalidNameNeverASeparator) {
    drive.writeFile("a/b", "x");
    const std::string cases[] = {
        "T:\\a/b",    std::string("T:\\a\0b", 7),
        "T:\\x<y",    "T:\\x>y",
        "T:\\x:y",    "T:\\x\"y",
        "T:\\x|y",    "T:\\x?y",
        "T:\\x*y",    "T:\\x\x01y",
        "T:\\x\x1Fy", "T:\\a/b\\c",
    };
    for (const std::string& path : cases) {
        const platform::HostPath p = platform::resolvePath(path);
        EXPECT_EQ(p.error, platform::errInvalidName) << path;
        EXPECT_TRUE(p.host.empty()) << path;
        EXPECT_FALSE(platform::fileExists(path)) << path;
    }
    // Spelt with a backslash, the same host file is found.
    EXPECT_TRUE(platform::fileExists("T:\\a\\b"));
}

TEST_F(DriveMap, NetworkNamesAreNotPaths) {
    // A name starting with two backslashes is not a path, so errPathNotFound is returned.
    EXPECT_EQ(platform::resolvePath("\\\\serwer\\nagrania\\a.wav").error,
              platform::errPathNotFound);
}

// A single name rejects empty, "." and "..", separators, wildcards, forbidden punctuation and
// control bytes. Spaces, a leading dot and CP1250 letters are valid.
TEST(FileNames, ValidityOfSingleNames) {
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {"TAKE1.WAV", true},  {utf8ToWin1250("ŻÓŁW.MP2"), true},
        {"a b.c d", true},    {".hidden", true},
        {"", false},          {".", false},
        {"..", false},        {"a\\b", false},
        {"a/b", false},       {"a:b", false},
        {"a*", false},        {"a?", false},
        {"a<b>", false},      {"a|b", false},
        {"\"q\"", false},     {std::string("a\0b", 3), false},
        {"tab\there", false},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::isValidFileName(c.name), c.valid) << c.name;
}

}  // namespace
