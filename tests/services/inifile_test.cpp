// The configuration file reader, the program-name check and the drive map section.
#include "services/inifile.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "platform/codepage.h"
#include "platform/filesystem.h"
#include "platform/system.h"
#include "services/texthelpers.h"
#include "tempdrive.h"

namespace {

using namespace services;

// Only the space character is stripped, from both ends. Tabs and inner spaces are kept.
TEST(TrimSpaces, RemovesSpacesButNotTabs) {
    struct {
        std::string in, out;
    } cases[] = {{"  abc  ", "abc"},     {"abc", "abc"},   {"    ", ""},     {"", ""},
                 {"\tabc\t", "\tabc\t"}, {" a b ", "a b"}, {" \t x", "\t x"}};
    for (auto& c : cases) {
        std::string text = c.in;
        TrimSpaces(text);
        EXPECT_EQ(text, c.out) << "[" << c.in << "]";
    }
}

// The key is the space-trimmed text before the first '=', with only a..z upper-cased, and the
// value is the trimmed text after it. A ';' in the first column makes a comment with an empty key
// and value, but after a leading space it is part of the key. A line without '=' gives two empty
// strings.
TEST(IniLine, KeyAndValueOfALine) {
    struct {
        std::string line, key, value;
    } cases[] = {
        {"MaxNum=5", "MAXNUM", "5"},
        {"  maxNum  =   5  ", "MAXNUM", "5"},
        {"Opis=a=b = c", "OPIS", "a=b = c"},
        {"Nazwa = Sonvera Plus", "NAZWA", "Sonvera Plus"},
        {";MaxNum=5", "", ""},
        {" ;MaxNum=5", ";MAXNUM", "5"},
        {"bez znaku rownosci", "", ""},
        {"", "", ""},
        {"=wartosc", "", "wartosc"},
        {"klucz=", "KLUCZ", ""},
        {"\tk\t=\tv\t", "\tK\t", "\tv\t"},
        {"za\xBF\xF3\xB3\x66=\xA3\xF3\x64\xBC", "ZA\xBF\xF3\xB3\x46", "\xA3\xF3\x64\xBC"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(IniKeyOf(c.line), c.key) << "[" << c.line << "]";
        EXPECT_EQ(IniValueOf(c.line), c.value) << "[" << c.line << "]";
    }
}

// CheckConfigFile tests change the command line and the current directory, which are process-wide,
// so TearDown restores both before the temporary drive is removed.
class IniFile : public testsupport::TempDriveTest {
protected:
    // Writes SONVERA.INI on the test drive and returns its Windows name.
    std::string ini(const std::string& content, const std::string& name = "SONVERA.INI") {
        drive.writeFile(name, content);
        return drive.winPath(name);
    }
    void TearDown() override {
        platform::setCommandLine(std::vector<std::string>{"sonvera"});
        EXPECT_EQ(platform::changeDirectory("C:"), 0);
        testsupport::TempDriveTest::TearDown();
    }
};

TEST_F(IniFile, FindsKeysOfASectionWithSpacesCaseAndComments) {
    const std::string file =
        ini("; SONVERA.INI\r\n"
            "[Nazwa programu]\r\n"
            "nazwa = sonvera  \r\n"
            "\r\n"
            "[Katalogi]\r\n"
            ";Katalog1=C:\\ZLE\r\n"
            "  katalog1  =  C:\\NAGR  \r\n"
            "Opis=a=b\r\n");
    // Section and key match without regard to case. The value is space-trimmed and split at the
    // first '=', and the commented-out Katalog1 line is ignored.
    EXPECT_EQ(ReadIniValue(file, "Nazwa programu", "Nazwa"), "sonvera");
    EXPECT_EQ(ReadIniValue(file, "KATALOGI", "KATALOG1"), "C:\\NAGR");
    EXPECT_EQ(ReadIniValue(file, "katalogi", "opis"), "a=b");
    EXPECT_EQ(ReadIniValue(file, "Katalogi", "Brak"), "");
    EXPECT_EQ(ReadIniValue(file, "Inne", "Katalog1"), "");
}

TEST_F(IniFile, LastOccurrenceAfterTheHeaderWinsEvenInALaterSection) {
    const std::string file =
        ini("MaxNum=1\n"
            "[Katalogi]\n"
            "MaxNum=5\n"
            "[Inne]\n"
            "MAXNUM = 7\n");
    // Once the header is found, reading does not stop at the next section, and the last matching
    // key wins, so "[Katalogi]" finds the 7 written under "[Inne]". The key above the header is
    // never considered.
    EXPECT_EQ(ReadIniValue(file, "Katalogi", "MaxNum"), "7");
    EXPECT_EQ(ReadIniValue(file, "Inne", "MaxNum"), "7");
}

TEST_F(IniFile, AKeyOnlyBeforeTheHeaderIsNotFound) {
    const std::string file = ini("Klucz=1\n[Sekcja]\nInny=2\n");
    EXPECT_EQ(ReadIniValue(file, "Sekcja", "Klucz"), "");
    EXPECT_EQ(ReadIniValue(file, "Sekcja", "Inny"), "2");
}

// The header must be the whole line: any space, whether inside the brackets or around them, or
// trailing text prevents a match.
TEST_F(IniFile, HeaderMustStandAloneOnItsLine) {
    struct {
        std::string header;
        bool matches;
    } cases[] = {{"[Katalogi]", true},   {"[katalogi]", true},   {"[KATALOGI]", true},
                 {"[ Katalogi]", false}, {"[Katalogi ]", false}, {"[Katalogi] ", false},
                 {" [Katalogi]", false}, {"Katalogi", false},    {"[Katalogi]x", false}};
    for (auto& c : cases) {
        const std::string file = ini(c.header + "\nK=1\n");
        EXPECT_EQ(ReadIniValue(file, "Katalogi", "K"), c.matches ? "1" : "") << c.header;
    }
}

TEST_F(IniFile, SectionNameMayHoldSpacesAndPolishLettersStayAsTheyAre) {
    // "Ł" (0xA3) is not folded: only a..z are.
    const std::string file =
        ini("[NAZWA PROGRAMU]\nNazwa=x\n[\xA3"
            "adne]\nK=2\n");
    // Section names are compared whole, spaces included.
    EXPECT_EQ(ReadIniValue(file, "nazwa programu", "nazwa"), "x");
    EXPECT_EQ(ReadIniValue(file, "\xA3\x61\x64ne", "K"), "2");
    EXPECT_EQ(ReadIniValue(file, "\xB3\x61\x64ne", "K"), "");
}

// Each line ending style is tried with a blank line and with no ending after the last line.
TEST_F(IniFile, AcceptsLfCrLfAndLoneCrLineEndsAndAMissingLastLineEnd) {
    for (const std::string eol : {"\n", "\r\n", "\r"}) {
        const std::string file =
            ini("[A]" + eol + "K1=one" + eol + eol + "K2=two" + eol + "K3=three");
        EXPECT_EQ(ReadIniValue(file, "A", "K1"), "one");
        EXPECT_EQ(ReadIniValue(file, "A", "K2"), "two");
        EXPECT_EQ(ReadIniValue(file, "A", "K3"), "three");
    }
}

TEST_F(IniFile, MissingFileOrMissingDriveGivesEmpty) {
    // A missing file, a drive letter with no mapping and a directory all give an empty value
    // rather than an error.
    EXPECT_EQ(ReadIniValue(drive.winPath("BRAK.INI"), "A", "K"), "");
    EXPECT_EQ(ReadIniValue("Q:\\SONVERA.INI", "A", "K"), "");
    EXPECT_EQ(ReadIniValue(drive.winPath(), "A", "K"), "");  // a directory
}

TEST_F(IniFile, OverlongLinesAreSkippedWholeAndReadingGoesOn) {
    // The K line exceeds kMaxIniLine and is skipped whole rather than cut short. The L line is 2 +
    // (kMaxIniLine - 2), exactly the limit, and still reads, and M after both shows that reading
    // goes on.
    std::string huge(kMaxIniLine + 10, 'x');
    const std::string file =
        ini("[A]\nK=" + huge + "\nL=" + std::string(kMaxIniLine - 2, 'y') + "\nM=3\n");
    EXPECT_EQ(ReadIniValue(file, "A", "K"), "");
    EXPECT_EQ(ReadIniValue(file, "A", "L"), std::string(kMaxIniLine - 2, 'y'));
    EXPECT_EQ(ReadIniValue(file, "A", "M"), "3");
}

TEST_F(IniFile, BinaryBytesAreReadAsText) {
    // The explicit length keeps the embedded NUL bytes. Neither NUL nor 0x1A ends the line or the
    // file, and a NUL may appear in a key.
    std::string bytes("[A]\nK=\x00\x01\xFF=\x1A\nZ\0=1\n", 18);
    const std::string file = ini(bytes);
    EXPECT_EQ(ReadIniValue(file, "A", "K"), std::string("\x00\x01\xFF=\x1A", 5));
    EXPECT_EQ(ReadIniValue(file, "A", std::string("Z\0", 2)), "1");
}

TEST_F(IniFile, CheckConfigFileTakesAnArgumentOfFiveCharactersOrMore) {
    const std::string good = "[Nazwa programu]\nnazwa = sonvera\n";
    // The file is written under a five-character name so that the relative argument "A.INI"
    // reaches the length limit.
    ini(good, "A.INI");  // T:\A.INI: 8 characters
    ini("[Nazwa programu]\nNazwa=INNY\n", "SONVERA.INI");
    // Changing to the drive's root and then to the bare drive letter makes the test drive current,
    // so relative names resolve there.
    ASSERT_EQ(platform::changeDirectory(drive.winPath()), 0);
    ASSERT_EQ(platform::changeDirectory(std::string(1, drive.letter()) + ":"), 0);

    struct {
        std::vector<std::string> args;
        std::string chosen;
        bool ok;
    } cases[] = {
        {{"sonvera"}, "SONVERA.INI", false},
        {{"sonvera", "A.IN"}, "SONVERA.INI", false},  // 4 characters: ignored
        {{"sonvera", "A.INI"}, "A.INI", true},        // 5 characters: used
        {{"sonvera", drive.winPath("A.INI")}, drive.winPath("A.INI"), true},
        {{"sonvera", "B.INI"}, "B.INI", false},  // missing file
    };
    // A command-line argument of five or more characters replaces fileName even when the file is
    // missing. The result is true only when the file's program name matches, and only then is a
    // line logged to stdout. The default SONVERA.INI names another program, so it fails.
    for (auto& c : cases) {
        platform::setCommandLine(c.args);
        std::string fileName = "SONVERA.INI";
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(CheckConfigFile(fileName, "SONVERA"), c.ok) << c.args.size();
        const std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(fileName, c.chosen);
        if (c.ok) {
            EXPECT_NE(log.find("->  Zbior konfiguracyjny: " + c.chosen + "\n"), std::string::npos)
                << log;
        } else {
            EXPECT_EQ(log, "");
        }
    }
}

TEST_F(IniFile, CheckConfigFileComparesTheNameWithoutCase) {
    platform::setCommandLine(std::vector<std::string>{"sonvera", drive.winPath("S.INI")});
    std::string fileName = "SONVERA.INI";
    ini("[Nazwa programu]\r\n  nazwa  =  sonvera  \r\n", "S.INI");
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(CheckConfigFile(fileName, "SONVERA"));
    EXPECT_TRUE(CheckConfigFile(fileName, "Sonvera"));
    // The program name must match as a whole word, so a longer name fails.
    EXPECT_FALSE(CheckConfigFile(fileName, "SONVERA2"));
    ::testing::internal::GetCapturedStdout();
    // With the Nazwa key absent the check fails, even for an empty expected name.
    ini("[Nazwa programu]\r\n", "S.INI");
    EXPECT_FALSE(CheckConfigFile(fileName, "SONVERA"));
    EXPECT_FALSE(CheckConfigFile(fileName, ""));
}

TEST_F(IniFile, LoadDriveMapMapsLettersAndLabels) {
    // A second temporary drive provides a host directory outside the fixture's drive.
    testsupport::TempDrive other('U');
    other.writeFile("nagrania/Zażółć.wav", "RIFF");
    const std::string hostDir = (other.root() / "nagrania").string();
    // The letter key may be lower case. A relative path (S) is refused, a label may be set for a
    // letter that is already mapped (T, the fixture's drive), and unknown keys such as Dysk are
    // ignored. The count covers R with its label and T's label.
    const std::string file =
        ini("[Dyski]\n"
            "r=" +
            platform::utf8ToWin1250(hostDir) +
            "\n"
            "EtykietaR=NAGRANIA\n"
            "S=wzgledna/sciezka\n"
            "EtykietaT=TESTOWY\n"
            "Dysk=nie\n");
    EXPECT_EQ(LoadDriveMap(file), 2);  // R with its label, and the label of T
    ASSERT_TRUE(platform::driveRoot('R').has_value());
    EXPECT_EQ(platform::volumeLabel('R'), "NAGRANIA");
    EXPECT_TRUE(platform::fileExists("R:\\" + platform::utf8ToWin1250("Zażółć.wav")));
    EXPECT_FALSE(platform::driveRoot('S').has_value());
    EXPECT_EQ(platform::volumeLabel('T'), "TESTOWY");
    EXPECT_EQ(platform::driveRoot('T').value(), drive.root().string());
    // Drive mappings are process-wide, so R is unmapped with an empty path before the next test.
    platform::mapDrive('R', "");
}

TEST_F(IniFile, LoadDriveMapConvertsPolishHostDirectoriesFromWindows1250) {
    drive.makeDir("Nagrania ćwiczebne");
    drive.writeFile("Nagrania ćwiczebne/A.WAV", "x");
    const std::string hostDir = (drive.root() / "Nagrania ćwiczebne").string();
    // The host path is written in Windows-1250 and must be converted back to the UTF-8 host name
    // for the mapping to find the file.
    const std::string file = ini("[Dyski]\nR=" + platform::utf8ToWin1250(hostDir) + "\n");
    EXPECT_EQ(LoadDriveMap(file), 1);
    EXPECT_TRUE(platform::fileExists("R:\\A.WAV"));
    platform::mapDrive('R', "");
}

TEST_F(IniFile, LoadDriveMapOfAFileWithoutTheSectionChangesNothing) {
    const std::string file = ini("[Katalogi]\nD=/srv\n");
    EXPECT_EQ(LoadDriveMap(file), 0);
    EXPECT_FALSE(platform::driveRoot('D').has_value());
    // A missing file maps nothing and returns 0, like a file without the section.
    EXPECT_EQ(LoadDriveMap(drive.winPath("BRAK.INI")), 0);
}

// The same settings written by a UTF-8 editor and by the old workstation (Windows-1250):
// both read as the program's Windows-1250 texts and map the same Polish host directory.
struct EncodingCase {
    const char* name;
    bool utf8;
    bool bom;
};

class IniEncodings : public IniFile, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(IniEncodings, PolishTextsAndHostDirectoriesReadTheSame) {
    const EncodingCase& c = GetParam();
    drive.makeDir("Nagrania Łódź");
    drive.writeFile("Nagrania Łódź/A.WAV", "x");
    const std::string hostDir = (drive.root() / "Nagrania Łódź").string();
    const std::string utf8Text = "[Dyski]\r\nR=" + hostDir + "\r\nEtykietaR=ŁÓDŹ\r\n" +
                                 "[Katalogi]\r\nKatOpis1=Duży Łódź\r\n";
    std::string bytes = c.utf8 ? utf8Text : platform::utf8ToWin1250(utf8Text);
    // The mark must be dropped before parsing, or the first line would no longer be exactly
    // "[Dyski]" and the header would not match.
    if (c.bom) bytes.insert(0, "\xEF\xBB\xBF");
    const std::string file = ini(bytes);
    // Both UTF-8 forms are converted to Windows-1250 on reading, so every variant gives the same
    // bytes.
    EXPECT_EQ(ReadIniValue(file, "Katalogi", "KatOpis1"), platform::utf8ToWin1250("Duży Łódź"));
    EXPECT_EQ(LoadDriveMap(file), 1);
    EXPECT_TRUE(platform::fileExists("R:\\A.WAV"));
    EXPECT_EQ(platform::volumeLabel('R'), platform::utf8ToWin1250("ŁÓDŹ"));
    platform::mapDrive('R', "");
}

INSTANTIATE_TEST_SUITE_P(Files, IniEncodings,
                         ::testing::Values(EncodingCase{"Utf8", true, false},
                                           EncodingCase{"Utf8WithByteOrderMark", true, true},
                                           EncodingCase{"Windows1250", false, false}),
                         [](const ::testing::TestParamInfo<EncodingCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(IniFile, AFileThatIsNotWholeUtf8IsWindows1250) {
    // "Łódź" in UTF-8 once, then a lone Windows-1250 "ż": the file is not valid UTF-8, so
    // every byte is taken as Windows-1250, as the old workstation wrote it.
    const std::string file = ini("[Katalogi]\nA=\xC5\x81\nB=\xBF\n");
    // The UTF-8 pair comes back unconverted because the whole file was read as Windows-1250.
    EXPECT_EQ(ReadIniValue(file, "Katalogi", "A"), "\xC5\x81");
    EXPECT_EQ(ReadIniValue(file, "Katalogi", "B"), "\xBF");
}

TEST_F(IniFile, ADrivesMissingDirectoryGetsOneLogLine) {
    const std::string missing = (drive.root() / "brak").string();
    const std::string present = drive.root().string();
    const std::string file = ini("[Dyski]\nR=" + missing + "\nS=" + present + "\n");
    // Setting LogFileName sends log lines to the test drive, and it is cleared afterwards so that
    // later tests do not log.
    services::LogFileName = drive.winPath("LOG.TXT");
    // A mapping whose directory does not exist is still counted, and produces exactly one log line
    // naming the letter and the path.
    EXPECT_EQ(LoadDriveMap(file), 2);
    services::LogFileName.clear();
    const std::string log = drive.readFile("LOG.TXT");
    EXPECT_NE(log.find("->  Dyski: nie ma katalogu R=" + missing + "\n"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    platform::mapDrive('R', "");
    platform::mapDrive('S', "");
}

}  // namespace
