// sonvera-tool find and index over a small library made in the test (descriptions set through
// the save): the terms, Polish folding, ranges in both time forms, empty fields, the output
// forms, and an index that follows the disk (changed, added, renamed and deleted recordings,
// a sidecar rewritten in place by another program, a damaged index file).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "library/indextesthooks.h"
#include "platform/dirstamp.h"
#include "testnames.h"
#include "tooltest.h"
#include "wavebuilder.h"

namespace {

namespace fs = std::filesystem;

// Silence of the given length, 8 kHz mono 16-bit: a few minutes stay small.
std::string silence(int seconds) {
    return testwave::CanonicalWave(std::string(static_cast<std::size_t>(seconds) * 16000, '\0'),
                                      1, 8000);
}

class Find : public tooltest::ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        index_ = drive.hostPath("cache/index.sqlite").string();
        setenv("SONVERA_INDEX", index_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("SONVERA_INDEX");
        ToolTest::TearDown();
    }
    // A recording of the given length, described through the save (`set`).
    void record(const std::string& rel, int seconds, const std::vector<std::string>& fields) {
        fs::create_directories(fs::path(host(rel)).parent_path());
        put(rel, silence(seconds));
        if (fields.empty()) return;
        std::vector<std::string> args = {"set", host(rel)};
        args.insert(args.end(), fields.begin(), fields.end());
        const Result r = run(args);
        ASSERT_EQ(r.rc, 0) << rel << ": " << r.err;
    }
    void makeLibrary() {
        record("LIB/POP/A.WAV", 190,
               {"Tyt=Zażółć gęślą jaźń", "Wyk=Kowalski", "Ktg=PIOSENKA", "Nas=wesoły",
                "Bpm=124", "Rok=1995", "IntMs=00:18.000"});
        record("LIB/POP/B.WAV", 20,
               {"Tyt=Łódź nocą", "Wyk=Nowak, Anna", "Rok=2004", "Bpm=98", "IntMs=00:05.000"});
        record("LIB/JINGLE/C.WAV", 5, {"Tyt=Dżingiel poranny", "Ktg=JINGLE"});
        record("LIB/JINGLE/SUB/D.WAV", 175,
               {"Tyt=Dla Elizy", "Wyk=Beethoven", "Kom=Ludwig van Beethoven"});
    }
    // The names of the recordings a find prints (text form), sorted.
    std::vector<std::string> found(const std::vector<std::string>& terms,
                                   const std::string& in = "LIB") {
        std::vector<std::string> args = {"find", "--in", host(in)};
        args.insert(args.end(), terms.begin(), terms.end());
        const Result r = run(args);
        EXPECT_EQ(r.rc, 0) << r.err;
        std::vector<std::string> names;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);)
            names.push_back(fs::path(line.substr(line.rfind("  ") + 2)).filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string index_;
};

struct TermCase {
    const char* name;
    std::vector<std::string> terms;
    std::vector<std::string> expected;
};

TEST_F(Find, EachKindOfTermFindsWhatItSays) {
    makeLibrary();
    const std::vector<TermCase> cases = {
        {"FoldedWordFindsPolishTitle", {"zazolc"}, {"A.WAV"}},
        {"CapitalsFindLStroke", {"LODZ"}, {"B.WAV"}},
        {"TwoWordsBothHeld", {"gesla", "jazn"}, {"A.WAV"}},
        {"AWordIsAPrefix", {"noc"}, {"B.WAV"}},
        {"AWordFromTheComposer", {"ludwig"}, {"D.WAV"}},
        {"NoSuchWord", {"xylofon"}, {}},
        {"FieldContains", {"Wyk=kowal"}, {"A.WAV"}},
        {"FieldContainsFolded", {"Nas=WESOL"}, {"A.WAV"}},
        {"CategoryContains", {"Ktg=jingle"}, {"C.WAV"}},
        {"EmptyPerformer", {"-Wyk"}, {"C.WAV"}},
        {"NoIntro", {"-IntMs"}, {"C.WAV", "D.WAV"}},
        {"TempoRange", {"Bpm=120..130"}, {"A.WAV"}},
        {"YearRange", {"Rok=1990..1999"}, {"A.WAV"}},
        {"YearFrom", {"Rok=2000.."}, {"B.WAV"}},
        {"DurationInMinutes", {"TotMs=2:50..3:20"}, {"A.WAV", "D.WAV"}},
        {"DurationInSeconds", {"TotMs=170s..200s"}, {"A.WAV", "D.WAV"}},
        {"IntroInSeconds", {"IntMs=15s..25s"}, {"A.WAV"}},
        {"IntroInMinutes", {"IntMs=00:04..0:06.5"}, {"B.WAV"}},
        {"IntroInMilliseconds", {"IntMs=15000..25000"}, {"A.WAV"}},
        {"DurationUpTo", {"TotMs=..0:30"}, {"B.WAV", "C.WAV"}},
        {"WordAndRange", {"beethoven", "TotMs=..3:00"}, {"D.WAV"}},
        {"WordAndRangeNoneHoldsBoth", {"beethoven", "TotMs=3:05.."}, {}},
    };
    for (const TermCase& c : cases) {
        EXPECT_EQ(found(c.terms), c.expected) << c.name;
    }
    EXPECT_EQ(found({"TotMs=0.."}, "LIB/JINGLE"), (std::vector<std::string>{"C.WAV", "D.WAV"}))
        << "--in keeps the search under its directory";
}

TEST_F(Find, WrongTermsAreRefusedWithTheReason) {
    makeLibrary();
    const std::vector<TermCase> cases = {
        {"UnknownField", {"Nieznane=x"}, {"nieznane pole: Nieznane"}},
        {"UnknownEmptyField", {"-Nic"}, {"nieznane pole: Nic"}},
        {"RangeWithoutEnds", {"Bpm=.."}, {"to nie jest zakres"}},
        {"TimeRangeNotATime", {"IntMs=a..b"}, {"to nie jest zakres"}},
        {"SecondsOver59", {"TotMs=2:75..3:00"}, {"to nie jest zakres"}},
        {"NothingAsked", {}, {"nie podano, czego szukać"}},
        {"MoreTermsThanTheLimit", std::vector<std::string>(65, "Bpm=1.."), {"najwyżej 64"}},
    };
    for (const TermCase& c : cases) {
        std::vector<std::string> args = {"find", "--in", host("LIB")};
        args.insert(args.end(), c.terms.begin(), c.terms.end());
        const Result r = run(args);
        EXPECT_EQ(r.rc, tool::kExitUsage) << c.name;
        EXPECT_NE(r.err.find(c.expected.front()), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.name;
    }
}

TEST_F(Find, TextJsonAndCsvCarryTheFields) {
    record("LIB/E.WAV", 185,
           {"Tyt=Ballada, \"pierwsza\"", "Wyk=Łucja", "Kom=Zbigniew", "Aut=Ewa", "Wyd=Polskie Radio",
            "Rok=1987", "Kod=PL-A01", "IntMs=00:12.500"});
    Result text = run({"find", "--in", host("LIB"), "ballada"});
    EXPECT_EQ(text.out, "Ballada, \"pierwsza\" — Łucja  03:05.000  wstęp 00:12.500  " +
                            host("LIB/E.WAV") + "\n");
    Result json = run({"find", "--in", host("LIB"), "--json", "ballada"});
    EXPECT_EQ(json.rc, 0) << json.err;
    EXPECT_NE(json.out.find("\"title\":\"Ballada, \\\"pierwsza\\\"\""), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"durationMs\":185000,\"introMs\":12500"), std::string::npos)
        << json.out;
    EXPECT_EQ(json.out.front(), '[');
    Result csv = run({"find", "--in", host("LIB"), "--csv", "Rok=1987"});
    EXPECT_EQ(csv.out,
              "\xEF\xBB\xBF"
              "Tytuł,Wykonawca,Kompozytor,Autor,Wydawca,Rok,Kod,Czas\r\n"
              "\"Ballada, \"\"pierwsza\"\"\",Łucja,Zbigniew,Ewa,Polskie Radio,1987,PL-A01,03:05\r\n");
    Result none = run({"find", "--in", host("LIB"), "--json", "nic-takiego"});
    EXPECT_EQ(none.out, "[]\n");
    Result noneText = run({"find", "--in", host("LIB"), "nic"});
    EXPECT_EQ(noneText.out, "");
    EXPECT_NE(noneText.err.find("Nie znaleziono nagrań w " + host("LIB") + " i niżej"),
              std::string::npos)
        << noneText.err;
    // As many terms as a query takes: all of them asked.
    Result most = run([&] {
        std::vector<std::string> args = {"find", "--in", host("LIB")};
        for (int i = 0; i < 64; ++i) args.push_back("Rok=" + std::to_string(1900 + i) + "..");
        return args;
    }());
    EXPECT_EQ(most.rc, 0) << most.err;
    EXPECT_NE(most.out.find("E.WAV"), std::string::npos) << most.out;
}

// A directory that is not there (a typo) is an error with no report, not an empty one.
TEST_F(Find, AMissingDirectoryIsAnErrorWithNothingWritten) {
    makeLibrary();
    for (const char* form : {"--csv", "--json", "--text"}) {
        std::vector<std::string> args = {"find", "--in", host("LIBB")};
        if (std::string(form) != "--text") args.push_back(form);
        args.push_back("zazolc");
        const Result r = run(args);
        EXPECT_EQ(r.rc, tool::kExitFileError) << form;
        EXPECT_EQ(r.out, "") << form;
        EXPECT_NE(r.err.find(host("LIBB") + ": nie ma takiego katalogu"), std::string::npos)
            << form << ": " << r.err;
    }
}

// A full disk under the index: index says so and fails; find answers in full from the
// directories and says in one line that the index was not brought up to date.
TEST_F(Find, AFullDiskUnderTheIndexIsSaid) {
    makeLibrary();
    // More rows than the index's pages as made have room for.
    fs::create_directories(host("LIB/MANY"));
    for (int i = 0; i < 60; ++i) put("LIB/MANY/M" + std::to_string(i) + ".WAV", silence(1));
    fs::create_directories(host("EMPTY"));
    ASSERT_EQ(run({"index", host("EMPTY")}).rc, 0);
    // No page beyond those the index has (SQLite keeps it at least at its size).
    library::setIndexPageLimitForTests(1);
    const Result i = run({"index", "--recursive", host("LIB")});
    const Result f = run({"find", "--in", host("LIB"), "Rok=1900.."});
    library::setIndexPageLimitForTests(0);
    EXPECT_EQ(i.rc, tool::kExitFileError) << i.err;
    EXPECT_NE(i.err.find("nie został uaktualniony"), std::string::npos) << i.err;
    EXPECT_NE(i.err.find("brak miejsca na dysku"), std::string::npos) << i.err;
    EXPECT_EQ(f.rc, 0) << f.err;
    EXPECT_NE(f.out.find("A.WAV"), std::string::npos) << f.out;
    EXPECT_NE(f.out.find("B.WAV"), std::string::npos) << f.out;
    EXPECT_NE(f.err.find("brak miejsca na dysku"), std::string::npos) << f.err;
    EXPECT_EQ(f.err.find("SQLite"), std::string::npos) << f.err;
}

// A 1 kHz sine of the given peak level in both channels, 48 kHz, 16 bits: its integrated
// loudness is that level in LUFS (the EBU reference), its true peak that level in dBTP.
std::string stereoSine(double dbfs, int seconds) {
    const double amplitude = 32767.0 * std::pow(10.0, dbfs / 20.0);
    std::string pcm;
    for (int i = 0; i < seconds * 48000; ++i) {
        const auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * 1000.0 * i / 48000)));
        for (int ch = 0; ch < 2; ++ch) {
            pcm.push_back(static_cast<char>(v & 0xFF));
            pcm.push_back(static_cast<char>((v >> 8) & 0xFF));
        }
    }
    return testwave::CanonicalWave(pcm, 2, 48000);
}

TEST_F(Find, LoudnessRangesTakeTheStoredAnalysis) {
    fs::create_directories(host("LIB"));
    put("LIB/RIGHT.WAV", stereoSine(-23, 5));
    put("LIB/QUIET.WAV", stereoSine(-33, 5));
    EXPECT_EQ(found({"Lufs=-40..0"}), std::vector<std::string>{}) << "nothing analysed yet";
    const Result analysed = run({"analyse", host("LIB")});
    ASSERT_EQ(analysed.rc, 0) << analysed.err;
    const std::vector<TermCase> cases = {
        {"LufsAroundTheTarget", {"Lufs=-25..-21"}, {"RIGHT.WAV"}},
        {"LufsUpTo", {"Lufs=..-30"}, {"QUIET.WAV"}},
        {"LufsBoth", {"Lufs=-40..-20"}, {"QUIET.WAV", "RIGHT.WAV"}},
        {"TruePeakFrom", {"TruePeak=-25.."}, {"RIGHT.WAV"}},
        {"TruePeakAboveTheLimit", {"TruePeak=-1.."}, {}},
    };
    for (const TermCase& c : cases) {
        EXPECT_EQ(found(c.terms), c.expected) << c.name;
    }
    // A recording changed since its analysis has no figure until it is analysed again.
    put("LIB/RIGHT.WAV", stereoSine(-23, 6));
    EXPECT_EQ(found({"Lufs=-25..-21"}), std::vector<std::string>{}) << "stale analysis";
}

TEST_F(Find, TheNextSearchSeesRecordingsChangedAddedRenamedAndDeleted) {
    makeLibrary();
    ASSERT_EQ(found({"noca"}), (std::vector<std::string>{"B.WAV"}));
    // Changed through the save.
    ASSERT_EQ(run({"set", host("LIB/POP/B.WAV"), "Tyt=Łódź dniem"}).rc, 0);
    EXPECT_EQ(found({"noca"}), std::vector<std::string>{}) << "the old title";
    EXPECT_EQ(found({"dniem"}), (std::vector<std::string>{"B.WAV"})) << "the new title";
    // Added.
    record("LIB/POP/NEW.WAV", 3, {"Tyt=Nowość"});
    EXPECT_EQ(found({"nowosc"}), (std::vector<std::string>{"NEW.WAV"}));
    // Renamed with its sidecar.
    fs::rename(host("LIB/POP/A.WAV"), host("LIB/POP/A2.WAV"));
    fs::rename(host("LIB/POP/A.DAT"), host("LIB/POP/A2.DAT"));
    EXPECT_EQ(found({"zazolc"}), (std::vector<std::string>{"A2.WAV"}));
    // Deleted, and a directory gone with its recording.
    fs::remove(host("LIB/JINGLE/C.WAV"));
    fs::remove_all(host("LIB/JINGLE/SUB"));
    EXPECT_EQ(found({"TotMs=0.."}, "LIB/JINGLE"), std::vector<std::string>{});
    EXPECT_EQ(found({"beethoven"}), std::vector<std::string>{});
}

TEST_F(Find, ASidecarRewrittenInPlaceByAnotherProgramIsReadAgain) {
    record("LIB/F.WAV", 4, {"Tyt=Audycja", "Wyk=Poranek"});
    ASSERT_EQ(found({"poranek"}), (std::vector<std::string>{"F.WAV"}));
    // Another workstation rewrites the sidecar in place a few seconds later: the
    // directory's stamp stays, the sidecar's time moves on.
    const std::string sidecar = host("LIB/F.DAT");
    auto later = [&sidecar](int seconds) {
        struct stat st {};
        ASSERT_EQ(stat(sidecar.c_str(), &st), 0);
        timespec times[2] = {st.st_atim, st.st_mtim};
        times[1].tv_sec += seconds;
        ASSERT_EQ(utimensat(AT_FDCWD, sidecar.c_str(), times, 0), 0);
    };
    std::string text = drive.readFile("LIB/F.DAT");
    // (the performer: a WAVE file's title comes from its own description chunk)
    const std::size_t at = text.find("Wyk=Poranek") + 4;
    ASSERT_NE(at, std::string::npos + 4);
    text.replace(at, 7, "Wieczor");
    struct stat dirBefore {};
    stat(host("LIB").c_str(), &dirBefore);
    {
        std::fstream f(sidecar, std::ios::in | std::ios::out | std::ios::binary);
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    later(5);
    struct stat dirAfter {};
    stat(host("LIB").c_str(), &dirAfter);
    ASSERT_EQ(dirBefore.st_mtim.tv_nsec, dirAfter.st_mtim.tv_nsec);
    // The stale row matches, but the result is checked against the disk before it is shown.
    EXPECT_EQ(found({"poranek"}), std::vector<std::string>{});
    EXPECT_EQ(found({"wieczor"}), (std::vector<std::string>{"F.WAV"}));
    // index checks every file, so a rewrite is found without searching for the old text.
    text.replace(at, 7, "Poludni");
    {
        std::fstream f(sidecar, std::ios::in | std::ios::out | std::ios::binary);
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    later(10);
    ASSERT_EQ(run({"index", "--recursive", host("LIB")}).rc, 0);
    EXPECT_EQ(found({"poludni"}), (std::vector<std::string>{"F.WAV"}));
}

// A sidecar rewritten in place (its directory's stamp unchanged) is found by its new words at
// the next search, with no index run between.
TEST_F(Find, ASidecarRewrittenInPlaceIsFoundByItsNewWords) {
    record("LIB/H.WAV", 3, {"Tyt=Audycja", "Wyk=Rano"});
    // The directory at rest (its stamp older than the file system's granularity), so that
    // the index trusts its names and only the files' own stamps can tell of the rewrite.
    const timespec hourAgo{time(nullptr) - 3600, 0};
    const timespec times[2] = {hourAgo, hourAgo};
    ASSERT_EQ(utimensat(AT_FDCWD, host("LIB").c_str(), times, 0), 0);
    platform::DirectoryStamp stamp;
    for (int tries = 0; tries < 5000; ++tries) {
        if (platform::directoryStamp(host("LIB"), stamp) == 0 && stamp.settled) break;
        usleep(1000);
    }
    ASSERT_TRUE(stamp.settled);
    ASSERT_EQ(found({"rano"}), (std::vector<std::string>{"H.WAV"}));
    std::string text = drive.readFile("LIB/H.DAT");
    const std::size_t at = text.find("Wyk=Rano");
    ASSERT_NE(at, std::string::npos);
    text.replace(at + 4, 4, "Noca");
    struct stat dirBefore {};
    ASSERT_EQ(stat(host("LIB").c_str(), &dirBefore), 0);
    {
        std::fstream f(host("LIB/H.DAT"), std::ios::in | std::ios::out | std::ios::binary);
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    struct stat dirAfter {};
    ASSERT_EQ(stat(host("LIB").c_str(), &dirAfter), 0);
    ASSERT_EQ(dirBefore.st_mtim.tv_nsec, dirAfter.st_mtim.tv_nsec);
    EXPECT_EQ(found({"noca"}), (std::vector<std::string>{"H.WAV"}));
    EXPECT_EQ(found({"rano"}), std::vector<std::string>{});
    // Rewritten again to the same size with its modification time set back, as a copying
    // tool may leave it: the change time still tells.
    struct stat was {};
    ASSERT_EQ(stat(host("LIB/H.DAT").c_str(), &was), 0);
    text.replace(at + 4, 4, "Dnia");
    {
        std::fstream f(host("LIB/H.DAT"), std::ios::in | std::ios::out | std::ios::binary);
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const timespec back[2] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, host("LIB/H.DAT").c_str(), back, 0), 0);
    EXPECT_EQ(found({"dnia"}), (std::vector<std::string>{"H.WAV"}));
}

TEST_F(Find, ADamagedIndexIsMovedAsideAndMadeAgain) {
    record("LIB/G.WAV", 2, {"Tyt=Zegar"});
    fs::create_directories(fs::path(index_).parent_path());
    {
        std::ofstream f(index_, std::ios::binary);
        f << std::string(4096, 'x');
    }
    const Result r = run({"find", "--in", host("LIB"), "zegar"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("G.WAV"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("odłożony jako"), std::string::npos) << r.err;
    bool aside = false;
    for (const auto& e : fs::directory_iterator(fs::path(index_).parent_path()))
        aside = aside || e.path().filename().string().rfind("index.sqlite.damaged-", 0) == 0;
    EXPECT_TRUE(aside);
}

// Where no index can be kept (its place is under a file), find reads the library into an
// index in memory and finds all the same, saying so; index itself has nothing to work for.
TEST_F(Find, WithoutAPlaceForTheIndexItSearchesAllTheSame) {
    makeLibrary();
    put("plik", "x");
    setenv("SONVERA_INDEX", host("plik/index.sqlite").c_str(), 1);
    const Result r = run({"find", "--in", host("LIB"), "zazolc"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("A.WAV"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("nie został uaktualniony"), std::string::npos) << r.err;
    const Result i = run({"index", host("LIB")});
    EXPECT_EQ(i.rc, tool::kExitFileError) << i.err;
}

TEST_F(Find, IndexCountsAndRefusesAMissingDirectory) {
    makeLibrary();
    Result r = run({"index", "--recursive", host("LIB")});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.err.find("indeks: 4 nagrań"), std::string::npos) << r.err;
    r = run({"index", host("NOPE")});
    EXPECT_EQ(r.rc, tool::kExitFileError);
}

}  // namespace
