// Deleting recordings with their companions and giving them new names.
#include "catalog/fileops.h"

#include <gtest/gtest.h>

#include <vector>

#include "catalogfixture.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/testhooks.h"

namespace {

using FileOps = catalogtest::CatalogFixture;

// The companions of TAKE1.WAV are its .DAT sidecar and its .OBW envelope. They are found even
// though the envelope is written in lower case as take1.obw. TAKE2's files sit in the same
// directory and must survive, so only the whole base name counts as a match.
TEST_F(FileOps, DeleteTakesTheSidecarAndEnvelopeOfARecording) {
    file("NAGR/TAKE1.WAV", "riff");
    file("NAGR/TAKE1.DAT", "Tyt=x");
    file("NAGR/take1.obw", "env");
    file("NAGR/TAKE2.WAV");
    file("NAGR/TAKE2.DAT");
    bool deleted = false;
    EXPECT_EQ(catalog::DeleteWithCompanions(drive.winPath("NAGR\\TAKE1.WAV"), deleted), 0);
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(drive.exists("NAGR/TAKE1.WAV"));
    EXPECT_FALSE(drive.exists("NAGR/TAKE1.DAT"));
    EXPECT_FALSE(drive.exists("NAGR/take1.obw"));
    EXPECT_TRUE(drive.exists("NAGR/TAKE2.WAV"));
    EXPECT_TRUE(drive.exists("NAGR/TAKE2.DAT"));
}

TEST_F(FileOps, DeleteWithoutCompanionsOrOfAnotherKindTouchesOnlyTheFile) {
    file("A.MP3");
    file("NOTES.TXT");
    file("NOTES.DAT");
    file("NOTES.OBW");
    bool deleted = false;
    EXPECT_EQ(catalog::DeleteWithCompanions(drive.winPath("A.MP3"), deleted), 0);
    EXPECT_FALSE(drive.exists("A.MP3"));
    EXPECT_EQ(catalog::DeleteWithCompanions(drive.winPath("NOTES.TXT"), deleted), 0);
    EXPECT_FALSE(drive.exists("NOTES.TXT"));
    EXPECT_TRUE(drive.exists("NOTES.DAT"));
    EXPECT_TRUE(drive.exists("NOTES.OBW"));
}

// failNthFileOperation(1, 5) makes the first file operation fail with code 5. The call returns
// that code and sets deleted to false even though it started as true. Both files stay, so a
// failure at the first step removes nothing.
TEST_F(FileOps, ARecordingThatCannotBeDeletedKeepsItsDescription) {
    file("A.WAV");
    file("A.DAT");
    platform::failNthFileOperation(1, 5);
    bool deleted = true;
    EXPECT_EQ(catalog::DeleteWithCompanions(drive.winPath("A.WAV"), deleted), 5);
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(drive.exists("A.WAV"));
    EXPECT_TRUE(drive.exists("A.DAT"));
}

// NewFileName takes the extension from the old path and upper-cases it (.wav becomes .WAV). It
// then cuts the base so the whole name fits twelve characters, so ".WAV" leaves 8: "ABCDEFGHIJ"
// becomes "ABCDEFGH.WAV". "ABCDEFG.X" comes out as "ABCDEFG.WAV", with no ".X" left before the new
// extension.
TEST_F(FileOps, NewNameKeepsTheWholeUpperCasedExtensionInTwelveCharacters) {
    struct Case {
        const char* base;
        const char* expected;
    } cases[] = {
        {"TAKE2", "TAKE2.WAV"},
        {"ABCDEFGH", "ABCDEFGH.WAV"},
        {"ABCDEFGHI", "ABCDEFGH.WAV"},
        {"ABCDEFGHIJ", "ABCDEFGH.WAV"},
        {"ABCDEFG.X", "ABCDEFG.WAV"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(catalog::NewFileName(c.base, "T:\\NAGR\\TAKE1.wav"), c.expected) << c.base;
}

// Trailing dots and spaces are stripped in any mix, but leading ones stay, as " a b" shows.
// CheckNewBaseName reports nameEmpty when nothing is left after that stripping, so "." and ". . "
// count as empty.
TEST_F(FileOps, TrailingDotsAndSpacesAreDroppedAndAnEmptyNameRefused) {
    EXPECT_EQ(catalog::TrimNewBaseName("abc."), "abc");
    EXPECT_EQ(catalog::TrimNewBaseName("abc . . "), "abc");
    EXPECT_EQ(catalog::TrimNewBaseName(" a b"), " a b");
    for (const char* empty : {"", "   ", ".", ". . "})
        EXPECT_EQ(catalog::CheckNewBaseName(empty), catalog::nameEmpty) << '"' << empty << '"';
    // The trimmed base keeps its own case and only the extension is upper-cased: "abc" with an
    // .mp3 path gives "abc.MP3".
    EXPECT_EQ(catalog::NewFileName(catalog::TrimNewBaseName("abc."), "T:\\A.mp3"), "abc.MP3");
}

// Both slash kinds, a drive colon, wildcards, a quote, angle brackets, a pipe and a tab are all
// refused. "..\\X" reports the forbidden character rather than nameStartsWithDot, while Polish
// letters passed through pl are accepted.
TEST_F(FileOps, NewBaseNamesWithSeparatorsOrForbiddenCharactersAreRefused) {
    for (const char* bad : {"..\\X", "A/B", "C:X", "A*", "A?", "A\"", "A<", "A>", "A|", "A\tB"})
        EXPECT_EQ(catalog::CheckNewBaseName(bad), catalog::nameHasForbiddenCharacter) << bad;
    EXPECT_EQ(catalog::CheckNewBaseName(".UKRYTY"), catalog::nameStartsWithDot);
    EXPECT_EQ(catalog::CheckNewBaseName(catalogtest::pl("ŻÓŁW 2")), catalog::nameOk);
}

// NewBaseNameLimit is twelve minus the extension with its dot: ".WAV" leaves 8, ".MP" leaves 9,
// and no extension leaves 12. Length is judged after trailing dots and spaces are dropped, so
// "PIOSENKA. " counts as 8. ".X23456789" is ten characters over a limit of 8, yet reports
// nameStartsWithDot, so the dot check comes first.
TEST_F(FileOps, ANameLongerThanTheExtensionLeavesIsTooLong) {
    struct Case {
        const char* entered;
        const char* path;
        catalog::NameProblem expected;
    } cases[] = {
        {"PIOSENKA", "T:\\A.WAV", catalog::nameOk},
        {"PIOSENKA2", "T:\\A.WAV", catalog::nameTooLong},
        {"PIOSENKA. ", "T:\\A.WAV", catalog::nameOk},  // Windows drops the trailing dot
        {"ABCDEFGHIJK", "T:\\A.MP", catalog::nameTooLong},
        {"ABCDEFGHI", "T:\\A.MP", catalog::nameOk},
        {"ABCDEFGHIJKL", "T:\\NOEXT", catalog::nameOk},
        {"ABCDEFGHIJKLM", "T:\\NOEXT", catalog::nameTooLong},
        {".X23456789", "T:\\A.WAV", catalog::nameStartsWithDot},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catalog::CheckNewBaseName(c.entered, catalog::NewBaseNameLimit(c.path)),
                  c.expected)
            << c.entered << " for " << c.path;
    }
    // The noun after the number changes form with the number, as the two expected strings for 8
    // and 3 show.
    EXPECT_EQ(catalog::NameTooLongText(8), catalogtest::pl("Nazwa może mieć najwyżej 8 znaków"));
    EXPECT_EQ(catalog::NameTooLongText(3), catalogtest::pl("Nazwa może mieć najwyżej 3 znaki"));
}

// Each companion gets the new base name with its own extension in upper case. The lower-case
// take1.dat therefore ends up as NOWY.DAT, and every content moves with its file.
TEST_F(FileOps, RenameMovesTheRecordingAndItsCompanions) {
    file("NAGR/TAKE1.WAV", "riff");
    file("NAGR/take1.dat", "Tyt=x");
    file("NAGR/TAKE1.OBW", "env");
    EXPECT_EQ(catalog::RenameWithCompanions(drive.winPath("NAGR\\TAKE1.WAV"),
                                            drive.winPath("NAGR\\NOWY.WAV")),
              0);
    EXPECT_EQ(drive.readFile("NAGR/NOWY.WAV"), "riff");
    EXPECT_EQ(drive.readFile("NAGR/NOWY.DAT"), "Tyt=x");
    EXPECT_EQ(drive.readFile("NAGR/NOWY.OBW"), "env");
    EXPECT_FALSE(drive.exists("NAGR/TAKE1.WAV"));
    EXPECT_FALSE(drive.exists("NAGR/take1.dat"));
    EXPECT_FALSE(drive.exists("NAGR/TAKE1.OBW"));
}

// Both refusals return 212 and move nothing. "b.wav" is refused because B.WAV exists, so the
// existence check ignores case. C.WAV does not exist, yet C.OBW already belongs to another file,
// so the name of a companion-to-be also blocks the rename.
TEST_F(FileOps, RenameIsRefusedWhenTheNewNameOrACompanionOfItExists) {
    file("A.WAV", "a");
    file("A.DAT", "da");
    file("B.WAV", "b");
    EXPECT_EQ(catalog::RenameWithCompanions(drive.winPath("A.WAV"), drive.winPath("b.wav")), 212);
    file("C.OBW", "stranger");
    EXPECT_EQ(catalog::RenameWithCompanions(drive.winPath("A.WAV"), drive.winPath("C.WAV")), 212);
    EXPECT_EQ(drive.readFile("A.WAV"), "a");
    EXPECT_EQ(drive.readFile("A.DAT"), "da");
    EXPECT_EQ(drive.readFile("B.WAV"), "b");
    EXPECT_EQ(drive.readFile("C.OBW"), "stranger");
    EXPECT_FALSE(drive.exists("C.WAV"));
}

// One successful rename A to N is counted, then renamed back so the files are as before. At least
// three operations are expected, one per file. Failing each operation in turn with code 5 must
// return 5 and leave the three A files with their contents and no N file, so every step already
// done is undone.
TEST_F(FileOps, AFailedCompanionPutsEverythingBack) {
    file("A.WAV", "a");
    file("A.DAT", "da");
    file("A.OBW", "oa");
    // Count the operations of a successful rename, then fail each one in turn.
    platform::resetFileOperationCount();
    ASSERT_EQ(catalog::RenameWithCompanions(drive.winPath("A.WAV"), drive.winPath("N.WAV")), 0);
    const int operations = platform::fileOperationCount();
    ASSERT_EQ(catalog::RenameWithCompanions(drive.winPath("N.WAV"), drive.winPath("A.WAV")), 0);
    ASSERT_GE(operations, 3);
    for (int n = 1; n <= operations; ++n) {
        platform::failNthFileOperation(n, 5);
        EXPECT_EQ(catalog::RenameWithCompanions(drive.winPath("A.WAV"), drive.winPath("N.WAV")), 5)
            << n;
        platform::failNthFileOperation(0);
        EXPECT_EQ(drive.readFile("A.WAV"), "a") << n;
        EXPECT_EQ(drive.readFile("A.DAT"), "da") << n;
        EXPECT_EQ(drive.readFile("A.OBW"), "oa") << n;
        EXPECT_FALSE(drive.exists("N.WAV")) << n;
        EXPECT_FALSE(drive.exists("N.DAT")) << n;
        EXPECT_FALSE(drive.exists("N.OBW")) << n;
    }
}

// Case twins: Duplikat.wav and DUPLIKAT.WAV side by side on a case-sensitive file system.
// Each row: the files there, the operation, and which files must be gone or still there.
struct TwinCase {
    const char* name;
    // Each file is created with its own name as its contents, so a later read tells which original
    // file ended up where.
    std::vector<const char*> files;
    const char* target;    // the recording deleted, or renamed to NOWY
    bool rename;
    std::vector<const char*> gone;  // for a rename: moved away from these names
    std::vector<const char*> kept;
    std::vector<const char*> made;  // for a rename: the new names
};

class CaseTwins : public catalogtest::CatalogFixture,
                  public ::testing::WithParamInterface<TwinCase> {};

// The rows show how companions are chosen. An exact-case match of the base is taken, as
// DUPLIKAT.DAT is for DUPLIKAT.WAV. A companion that exactly matches another recording's base
// stays, as Duplikat.DAT does, and so do A.DAT and A.OBW beside A.WAV. A case-blind match that no
// other recording claims exactly is taken, as duplikat.obw and TAKE1.DAT are.
TEST_P(CaseTwins, CompanionsAreTheExactMatchFirstAndNeverTheOtherRecordings) {
    const TwinCase& c = GetParam();
    for (const char* f : c.files) file(f, f);
    const std::string path = drive.winPath(c.target);
    if (c.rename) {
        ASSERT_EQ(catalog::RenameWithCompanions(path, drive.winPath("NOWY.WAV")), 0);
    } else {
        bool deleted = false;
        ASSERT_EQ(catalog::DeleteWithCompanions(path, deleted), 0);
    }
    for (const char* f : c.gone) EXPECT_FALSE(drive.exists(f)) << f;
    for (const char* f : c.kept) EXPECT_EQ(drive.readFile(f), f) << f;
    // For a rename, made and gone line up by index, so made[k] must hold what was in gone[k].
    for (std::size_t k = 0; k < c.made.size(); ++k)
        EXPECT_EQ(drive.readFile(c.made[k]), c.gone[k]) << c.made[k];
}

// The last argument names each instantiation after its name field, so a failing row is reported
// under that name.
INSTANTIATE_TEST_SUITE_P(
    FileOps, CaseTwins,
    ::testing::Values(
        TwinCase{"DeleteUpperTakesItsOwnSidecar",
                 {"Duplikat.wav", "DUPLIKAT.WAV", "Duplikat.DAT", "DUPLIKAT.DAT"},
                 "DUPLIKAT.WAV", false, {"DUPLIKAT.WAV", "DUPLIKAT.DAT"},
                 {"Duplikat.wav", "Duplikat.DAT"}, {}},
        TwinCase{"DeleteUpperLeavesTheTwinsSidecar",
                 {"Duplikat.wav", "DUPLIKAT.WAV", "Duplikat.DAT", "Duplikat.OBW"},
                 "DUPLIKAT.WAV", false, {"DUPLIKAT.WAV"},
                 {"Duplikat.wav", "Duplikat.DAT", "Duplikat.OBW"}, {}},
        TwinCase{"DeleteLowerTakesTheExactOnes",
                 {"Duplikat.wav", "DUPLIKAT.WAV", "Duplikat.dat", "DUPLIKAT.DAT", "duplikat.obw"},
                 "Duplikat.wav", false, {"Duplikat.wav", "Duplikat.dat", "duplikat.obw"},
                 {"DUPLIKAT.WAV", "DUPLIKAT.DAT"}, {}},
        TwinCase{"DeleteAloneStillTakesACaseBlindMatch", {"take1.wav", "TAKE1.DAT"},
                 "take1.wav", false, {"take1.wav", "TAKE1.DAT"}, {}, {}},
        TwinCase{"RenameLowerMovesOnlyItsOwn",
                 {"Duplikat.wav", "DUPLIKAT.WAV", "Duplikat.DAT", "DUPLIKAT.DAT", "DUPLIKAT.OBW"},
                 "Duplikat.wav", true, {"Duplikat.wav", "Duplikat.DAT"},
                 {"DUPLIKAT.WAV", "DUPLIKAT.DAT", "DUPLIKAT.OBW"}, {"NOWY.WAV", "NOWY.DAT"}},
        TwinCase{"RenameUpperLeavesTheTwinsSidecar",
                 {"Duplikat.wav", "DUPLIKAT.WAV", "Duplikat.DAT"}, "DUPLIKAT.WAV", true,
                 {"DUPLIKAT.WAV"}, {"Duplikat.wav", "Duplikat.DAT"}, {"NOWY.WAV"}},
        // Another recording of the same base name uses the companions too: they stay.
        TwinCase{"DeleteMp3LeavesTheCompanionsTheWaveUsesToo",
                 {"A.WAV", "A.MP3", "A.DAT", "A.OBW"}, "A.MP3", false, {"A.MP3"},
                 {"A.WAV", "A.DAT", "A.OBW"}, {}},
        TwinCase{"DeleteWaveLeavesTheCompanionsAnMp2InAnotherCaseUsesToo",
                 {"A.WAV", "a.mp2", "a.dat"}, "A.WAV", false, {"A.WAV"}, {"a.mp2", "a.dat"}, {}},
        TwinCase{"RenameMp3LeavesTheCompanionsTheWaveUsesToo",
                 {"A.WAV", "A.MP3", "A.DAT", "A.OBW"}, "A.MP3", true, {"A.MP3"},
                 {"A.WAV", "A.DAT", "A.OBW"}, {"NOWY.WAV"}}),
    [](const ::testing::TestParamInfo<TwinCase>& info) { return std::string(info.param.name); });

// The delete question says which companions stay and whose they are too.
TEST_F(FileOps, TheDeleteQuestionNamesTheCompanionsThatStay) {
    // A and B each have a second recording of the same base, so their companions are shared; C has
    // only a WAV.
    file("A.WAV");
    file("A.MP3");
    file("A.DAT");
    file("B.WAV");
    file("B.MP3");
    file("B.DAT");
    file("B.OBW");
    file("C.WAV");
    file("C.DAT");
    // SharedCompanionsNote returns Windows-1250 text, which is converted before it is compared
    // with the UTF-8 literals. It names the companions that stay and the other recording that uses
    // them, and it is empty when nothing is shared, as for C.WAV.
    EXPECT_EQ(platform::win1250ToUtf8(catalog::SharedCompanionsNote(drive.winPath("A.MP3"))),
              "Opis A.DAT należy też do A.WAV: zostaje");
    EXPECT_EQ(platform::win1250ToUtf8(catalog::SharedCompanionsNote(drive.winPath("B.WAV"))),
              "Opis B.DAT i obwiednia B.OBW należą też do B.MP3: zostają");
    EXPECT_EQ(catalog::SharedCompanionsNote(drive.winPath("C.WAV")), "");
}

}  // namespace
