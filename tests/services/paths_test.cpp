// Path splitting and the file queries over a temporary drive.
#include "services/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/filesystem.h"
#include "tempdrive.h"

namespace {

using namespace services;

// One row of the table: the input path and the directory, name and extension that SplitFilePath is
// expected to write.
struct SplitCase {
    std::string path, dir, name, ext;
};

TEST(SplitFilePath, DirNameAndExtension) {
    // The rows fix these rules: the root backslash stays in the directory only when nothing else
    // is left ("C:\\ABC.WAV" gives "C:\\"), a dot inside a directory never starts an extension, a
    // trailing backslash leaves name and extension empty, and "X.WAV.WAV" gives name "X" with
    // extension ".WAV", so the middle part lands in neither.
    const SplitCase cases[] = {
        {"C:\\NAGR\\ABC.WAV", "C:\\NAGR", "ABC", ".WAV"},
        {"C:\\ABC.WAV", "C:\\", "ABC", ".WAV"},
        {"C:\\A\\X.WAV.WAV", "C:\\A", "X", ".WAV"},
        {"C:\\A\\B\\take.mp2", "C:\\A\\B", "take", ".mp2"},
        {"C:\\NAGR\\BEZ", "C:\\NAGR", "BEZ", ""},
        {"C:\\NAGR.D\\BEZ", "C:\\NAGR.D", "BEZ", ""},
        {"C:ABC.WAV", "C:", "ABC", ".WAV"},
        {"ABC.WAV", "", "ABC", ".WAV"},
        {"C:\\NAGR\\", "C:\\NAGR", "", ""},
        {"C:\\.DAT", "C:\\", "", ".DAT"},
        {"\\ABC.WAV", "\\", "ABC", ".WAV"},
        {"", "", "", ""},
    };
    for (const SplitCase& c : cases) {
        // Outputs start as "old", so each expectation also proves that SplitFilePath overwrites
        // every part, even with an empty string, rather than leaving it as it was.
        std::string dir = "old", name = "old", ext = "old";
        SplitFilePath(c.path, dir, name, ext);
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
    }
}

// Only a to z are folded: the 0xB3 byte stays as it is while the ASCII letters around it become
// upper case.
TEST(SplitFilePath, UpperCasedPartsFoldOnlyAsciiLetters) {
    const std::string path =
        "c:\\nagr\\\xB3"
        "ad.wav";  // "ład.wav" in Windows-1250
    EXPECT_EQ(FileDirUpper(path), "C:\\NAGR");
    EXPECT_EQ(FileNameUpper(path),
              "\xB3"
              "AD");
    EXPECT_EQ(FileExtUpper(path), ".WAV");
}

// The result keeps the directory and name exactly as written and only changes the extension;
// "C:\\A\\X.WAV.WAV" with ".OBW" gives "C:\\A\\X.OBW", and a name without an extension simply
// gains one.
TEST(SiblingFileName, KeepsTheCaseOfThePathAndSwapsTheExtension) {
    EXPECT_EQ(SiblingFileName("C:\\Nagr\\Take.wav", ".DAT"), "C:\\Nagr\\Take.DAT");
    EXPECT_EQ(SiblingFileName("C:\\A\\X.WAV.WAV", ".OBW"), "C:\\A\\X.OBW");
    EXPECT_EQ(SiblingFileName("C:\\NAGR\\BEZ", ".DAT"), "C:\\NAGR\\BEZ.DAT");
    EXPECT_EQ(SiblingFileName("C:\\ABC.WAV", ".DAT"), "C:\\ABC.DAT");
}

// An empty path gives "C", while a path with no drive gives platform::currentDrive(), so that
// expectation depends on the process's current drive.
TEST(DriveLetterOf, FirstLetterOfTheDirectoryUpperCased) {
    EXPECT_EQ(DriveLetterOf(""), "C");
    EXPECT_EQ(DriveLetterOf("d:\\nagr\\a.wav"), "D");
    EXPECT_EQ(DriveLetterOf("H:\\A.WAV"), "H");
    EXPECT_EQ(DriveLetterOf("A.WAV"), std::string(1, platform::currentDrive()));
}

// Tests using this fixture write files through drive with host-style paths ("NAGR/a.wav") and
// query them through winPath with upper-case backslash names, so the lookups must match whatever
// the case.
class Files : public testsupport::TempDriveTest {};

// A drive is a network drive only when its letter is strictly above the last local one: 'G'
// against 'G' is local and 'H' is not, and the lower-case "g:" is compared the same way.
TEST(NetworkDrive, DrivesAboveTheLastLocalDriveAreNetworkDrives) {
    EXPECT_FALSE(IsNetworkDrive('C', 'G'));
    EXPECT_FALSE(IsNetworkDrive('G', 'G'));
    EXPECT_TRUE(IsNetworkDrive('H', 'G'));
    EXPECT_FALSE(IsOnNetworkDrive("g:\\NAGR\\A.WAV", 'G'));
    EXPECT_TRUE(IsOnNetworkDrive("H:\\A.WAV", 'G'));
    // A last local drive given as a byte above 127 (a Polish letter in the INI file) makes
    // every drive letter local, in the catalog and the hooks alike.
    EXPECT_FALSE(IsNetworkDrive('Z', '\xA5'));
    EXPECT_FALSE(IsOnNetworkDrive("Z:\\A.WAV", '\xA5'));
}

TEST(RecordingPath, ExtensionsOfRecordingsInAnyCase) {
    EXPECT_TRUE(IsRecordingName("C:\\A\\x.wav"));
    EXPECT_TRUE(IsRecordingName("C:\\A\\X.Mp3"));
    EXPECT_TRUE(IsRecordingName("X.MP2"));
    // Only the final extension counts; ".WAV" before another extension or in a directory name does
    // not make a recording.
    EXPECT_FALSE(IsRecordingName("C:\\A\\X.WAV.DAT"));
    EXPECT_FALSE(IsRecordingName("C:\\A.WAV\\X"));
}

// The test agrees with the extension FileExtUpper gives, on names made to trip it.
TEST(RecordingPath, AgreesWithTheExtensionOfTheName) {
    // These names are near misses: extensions that are too short or too long, a trailing dot, high
    // bytes or a space in place of letters, a dot in a directory, and names that are only a dot or
    // an extension.
    for (const char* path : {"X.WAV", ".wav", "C:.Mp2", "C:\\A.B\\X.mp3", "X.WA", "X.WAVE",
                             "X.WAV.", "X.WA\xA5", "X.M P3", "C:\\A.WAV\\", "X", "", ".",
                             "D:X.MP4", "X.mp1", "A:B.wAv", "X.\xB9" "AV"}) {
        const std::string ext = FileExtUpper(path);
        // The expectation is derived from FileExtUpper rather than written out, so IsRecordingName
        // and RecordingExtOf must stay in step with the path splitter.
        EXPECT_EQ(IsRecordingName(path), ext == ".WAV" || ext == ".MP2" || ext == ".MP3")
            << "\"" << path << "\"";
        const RecordingExt kind = ext == ".WAV"   ? RecordingExt::Wav
                                  : ext == ".MP2" ? RecordingExt::Mp2
                                  : ext == ".MP3" ? RecordingExt::Mp3
                                                  : RecordingExt::None;
        EXPECT_EQ(RecordingExtOf(path), kind) << "\"" << path << "\"";
    }
}

TEST_F(Files, FileSizeOfGivesTheSizeAndThrowsWithTheErrorNumber) {
    drive.writeFile("NAGR/a.wav", std::string(1234, 'x'));
    drive.writeFile("NAGR/empty.wav", "");
    EXPECT_EQ(FileSizeOf(drive.winPath("NAGR\\A.WAV")), 1234);
    EXPECT_EQ(FileSizeOf(drive.winPath("NAGR\\EMPTY.WAV")), 0);
    try {
        FileSizeOf(drive.winPath("NAGR\\BRAK.WAV"));
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, 2);
        EXPECT_STREQ(e.what(), "I/O error 2");
    }
    try {
        FileSizeOf(drive.winPath("BRAK\\A.WAV"));
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, 3);
    }
}

TEST_F(Files, FileExistsAnyFindsFilesDirectoriesAndHiddenEntries) {
    drive.writeFile("NAGR/a.wav", "x");
    drive.writeFile("NAGR/.ukryty", "x");
    drive.makeDir("NAGR/SUB");
    EXPECT_TRUE(FileExistsAny(drive.winPath("NAGR\\A.WAV")));
    EXPECT_TRUE(FileExistsAny(drive.winPath("NAGR\\.UKRYTY")));
    EXPECT_TRUE(FileExistsAny(drive.winPath("NAGR\\SUB")));
    // A wildcard pattern counts as existing when any entry matches it.
    EXPECT_TRUE(FileExistsAny(drive.winPath("NAGR\\*.WAV")));
    EXPECT_FALSE(FileExistsAny(drive.winPath("NAGR\\B.WAV")));
    EXPECT_FALSE(FileExistsAny(drive.winPath("BRAK\\A.WAV")));

    std::string present = drive.winPath("NAGR\\A.WAV");
    std::string missing = drive.winPath("NAGR\\B.WAV");
    // ClearIfMissing leaves the path of an existing file untouched and empties the string when the
    // file is absent.
    ClearIfMissing(present);
    ClearIfMissing(missing);
    EXPECT_EQ(present, drive.winPath("NAGR\\A.WAV"));
    EXPECT_EQ(missing, "");
}

TEST_F(Files, DirExistsAndReadOnly) {
    drive.writeFile("NAGR/a.wav", "x");
    drive.writeFile("NAGR/ro.wav", "x");
    // ASSERT stops the test if chmod fails, since the read-only check would then be meaningless.
    ASSERT_EQ(::chmod(drive.hostPath("NAGR/ro.wav").c_str(), 0444), 0);
    EXPECT_TRUE(DirExists(drive.winPath("NAGR")));
    // DirExists is false for a regular file, not only for a missing path.
    EXPECT_FALSE(DirExists(drive.winPath("NAGR\\A.WAV")));
    EXPECT_FALSE(DirExists(drive.winPath("BRAK")));
    EXPECT_FALSE(IsReadOnlyFile(drive.winPath("NAGR\\A.WAV")));
    // A missing file is reported as not read-only rather than raising an error.
    EXPECT_FALSE(IsReadOnlyFile(drive.winPath("NAGR\\BRAK.WAV")));
    if (::geteuid() != 0) {  // root can write anything, so nothing is read-only for it
        EXPECT_TRUE(IsReadOnlyFile(drive.winPath("NAGR\\RO.WAV")));
    }
}

TEST(VolumeLabelOf, ConfiguredLabelOfTheFirstLetterAnyCase) {
    // The labelled drive exists only inside this test; VolumeLabel looks at just the first letter,
    // in any case, and gives an empty string for an unknown letter or an empty path.
    testsupport::TempDrive labelled('V', "NAGRANIA");
    EXPECT_EQ(VolumeLabel("V"), "NAGRANIA");
    EXPECT_EQ(VolumeLabel("v:\\cokolwiek"), "NAGRANIA");
    EXPECT_EQ(VolumeLabel("Q"), "");  // no such drive
    EXPECT_EQ(VolumeLabel(""), "");
}

}  // namespace
