// sonvera-tool analyse, and the loudness that show and scan give from its results: the line
// and the JSON, the envelope and the silences exactly as envelope make and trim give them,
// what the index keeps and when it measures again, and agreement with ffmpeg's meter.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <regex>
#include <string>

#include "library/indextesthooks.h"
#include "tooltest.h"

namespace {

namespace fs = std::filesystem;

class Analyse : public tooltest::ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        index_ = drive.hostPath("cache/index.sqlite").string();
        setenv("SONVERA_INDEX", index_.c_str(), 1);
        if (std::system("sox --version >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "sox is not installed";
    }
    void TearDown() override {
        unsetenv("SONVERA_INDEX");
        ToolTest::TearDown();
    }
    // A stereo 48 kHz 16-bit recording made by sox with effects.
    std::string make(const std::string& name, const std::string& effects) {
        fs::create_directories(fs::path(host(name)).parent_path());
        sox(name, "-r 48000 -c 2 -b 16", effects);
        return host(name);
    }
    // The bytes of the envelope beside a recording, found without regard to case.
    std::string envelopeOf(const std::string& recording) {
        const fs::path p(recording);
        for (const auto& e : fs::directory_iterator(p.parent_path())) {
            const std::string n = e.path().filename().string();
            if (n.size() == p.stem().string().size() + 4 && n.rfind(p.stem().string(), 0) == 0 &&
                (n.substr(n.size() - 4) == ".OBW" || n.substr(n.size() - 4) == ".obw"))
                return drive.readFile(fs::relative(e.path(), drive.root()).string());
        }
        return {};
    }
    void removeEnvelope(const std::string& recording) {
        for (const char* ext : {".OBW", ".obw"})
            fs::remove(fs::path(recording).replace_extension(ext));
    }
    // A file's bytes and its modification time, to see it was not written.
    std::string snapshot(const std::string& path) {
        struct stat st {};
        stat(path.c_str(), &st);
        return drive.readFile(fs::path(path).filename().string()) + "@" +
               std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    }
    std::string index_;
};

const std::regex kLine(
    R"(I=(-?[0-9]+\.[0-9]|-inf) LUFS  LRA=[0-9]+\.[0-9] LU  TP=(-?[0-9]+\.[0-9]|-inf) dBTP  )"
    R"(peak=(-?[0-9]+\.[0-9]|-inf) dBFS  (cisza [0-9]{2}:[0-9]{2}\.[0-9]{3} / [0-9]{2}:[0-9]{2}\.[0-9]{3}|sama cisza)  (.*))");

// The integrated loudness a result line gives.
double lufsOf(const std::string& line) {
    std::smatch m;
    if (!std::regex_search(line, m, kLine)) return NAN;
    return std::stod(m[1].str());
}

TEST_F(Analyse, PrintsOneLinePerRecordingAndTheEnvelopeAndSilencesOfEnvelopeMakeAndTrim) {
    const std::string a = make("a.wav", "synth 3 sine 1000 vol -20dB pad 0.5 1.25");
    const std::string b = make("b.wav", "synth 2 pinknoise vol -12dB pad 0.2 0");
    const Result r = run({"analyse", a, b});
    ASSERT_EQ(r.rc, 0) << r.err;
    std::smatch m;
    const std::string first = r.out.substr(0, r.out.find('\n'));
    ASSERT_TRUE(std::regex_match(first, m, kLine)) << r.out;
    EXPECT_EQ(m[5].str(), a);
    // A stereo sine at -20 dBFS; the 400 ms blocks across its edges lower the figure a little.
    EXPECT_NEAR(std::stod(m[1].str()), -20.0, 0.5);
    EXPECT_NE(r.out.find("  " + b + "\n"), std::string::npos) << r.out;

    // The silences as trim finds them by itself (with an index of its own, which holds no
    // result of analyse to take them from).
    setenv("SONVERA_INDEX", host("cache/other.sqlite").c_str(), 1);
    const Result t = run({"trim", a});
    setenv("SONVERA_INDEX", index_.c_str(), 1);
    ASSERT_EQ(t.rc, 0) << t.err;
    std::smatch tm;
    ASSERT_TRUE(std::regex_search(t.out, tm,
                                  std::regex("nowy początek ([0-9:.]+), nowy koniec ([0-9:.]+)")))
        << t.out;
    EXPECT_EQ(m[4].str(), "cisza " + tm[1].str() + " / " + tm[2].str());
    EXPECT_EQ(tm[1].str(), "00:00.500");

    // The envelopes, byte for byte as envelope make writes them.
    for (const std::string& f : {a, b}) {
        const std::string analysed = envelopeOf(f);
        ASSERT_GT(analysed.size(), 128u) << f;
        removeEnvelope(f);
        const Result e = run({"envelope", "make", f});
        ASSERT_EQ(e.rc, 0) << e.err;
        EXPECT_EQ(envelopeOf(f), analysed) << f;
    }
}

// A row an older loudness meter wrote (its version below the present one, or none kept) is
// measured again by the next analyse without --force; the present meter's row is taken.
TEST_F(Analyse, FiguresOfAnOlderMeterAreMeasuredAgain) {
    const std::string a = make("a.wav", "synth 3 sine 1000 vol -20dB");
    ASSERT_EQ(run({"analyse", a}).rc, 0);
    struct Case {
        const char* what;
        const char* update;
        double lufs;  // what the next analyse prints
    } cases[] = {
        {"the present meter's row", "UPDATE analysis SET integrated_lufs = -40", -40.0},
        {"an older meter's row", "UPDATE analysis SET integrated_lufs = -40, meter_version = 1",
         -20.0},
        {"a row from before the version was kept",
         "UPDATE analysis SET integrated_lufs = -40, meter_version = 0", -20.0},
    };
    for (const Case& c : cases) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(index_.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, c.update, nullptr, nullptr, nullptr), SQLITE_OK) << c.what;
        sqlite3_close(db);
        const Result r = run({"analyse", a});
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_NEAR(lufsOf(r.out), c.lufs, 0.5) << c.what << "\n" << r.out;
    }
}

// trim takes the bounds analyse stored while the recording is as it was analysed, and the
// threshold is the one analyse uses; a row changed by hand in the index shows which was used.
TEST_F(Analyse, TrimTakesTheStoredBoundsOnlyWhileTheyAreFresh) {
    const std::string a = make("a.wav", "synth 3 sine 1000 vol -20dB pad 0.5 1.25");
    ASSERT_EQ(run({"analyse", a}).rc, 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(index_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE analysis SET sound_start_ms = 1234", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    auto start = [&](const std::vector<std::string>& args) {
        const Result t = run(args);
        EXPECT_EQ(t.rc, 0) << t.err;
        std::smatch m;
        return std::regex_search(t.out, m, std::regex("nowy początek ([0-9:.]+)")) ? m[1].str()
                                                                                 : t.out;
    };
    EXPECT_EQ(start({"trim", a}), "00:01.234") << "the stored bounds";
    EXPECT_EQ(start({"trim", "--threshold", "-40", a}), "00:00.500") << "another threshold";
    // The recording changed since: measured again.
    const timespec later[2] = {{time(nullptr) + 5, 0}, {time(nullptr) + 5, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, a.c_str(), later, 0), 0);
    EXPECT_EQ(start({"trim", a}), "00:00.500") << "a changed recording";
}

TEST_F(Analyse, JsonGivesOneArrayAndSilenceAsNull) {
    const std::string tone = make("tone.wav", "synth 1 sine 1000 vol -23dB");
    sox("quiet.wav", "-D -r 48000 -c 2 -b 16", "trim 0 1");  // digital silence, no dither
    const std::string quiet = host("quiet.wav");
    const Result r = run({"analyse", "--json", tone, quiet});
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::regex object(
        R"re(\{"file":"([^"]+)","integratedLufs":(-?[0-9.]+|null),"rangeLu":(-?[0-9.]+|null),)re"
        R"re("truePeakDbtp":(-?[0-9.]+|null),"samplePeakDbfs":(-?[0-9.]+|null),)re"
        R"re("soundStartMs":([0-9]+|null),"soundEndMs":([0-9]+|null)\})re");
    ASSERT_EQ(r.out.front(), '[');
    ASSERT_EQ(r.out.substr(r.out.size() - 2), "]\n");
    std::vector<std::smatch> found;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), object);
         it != std::sregex_iterator(); ++it)
        found.push_back(*it);
    ASSERT_EQ(found.size(), 2u) << r.out;
    EXPECT_EQ(found[0][1].str(), tone);
    EXPECT_NEAR(std::stod(found[0][2].str()), -23.0, 0.1);
    EXPECT_EQ(found[0][6].str(), "0");
    EXPECT_EQ(found[0][7].str(), "1000");
    EXPECT_EQ(found[1][1].str(), quiet);
    for (int k : {2, 4, 5, 6, 7}) EXPECT_EQ(found[1][k].str(), "null") << k;
    EXPECT_EQ(r.out.find("LUFS"), std::string::npos);  // no text lines in JSON
}

TEST_F(Analyse, KeepsResultsUntilTheRecordingChangesAndNeverWritesItOrItsSidecar) {
    const std::string a = make("a.wav", "synth 2 sine 1000 vol -23dB");
    ASSERT_EQ(run({"set", a, "Tyt=Próba"}).rc, 0);
    const std::string sidecar = fs::path(a).replace_extension(".DAT").string();
    ASSERT_TRUE(fs::exists(sidecar));
    const std::string recordingBefore = snapshot(a), sidecarBefore = snapshot(sidecar);
    const Result first = run({"analyse", a});
    ASSERT_EQ(first.rc, 0) << first.err;
    EXPECT_EQ(snapshot(a), recordingBefore);
    EXPECT_EQ(snapshot(sidecar), sidecarBefore);
    EXPECT_TRUE(fs::exists(index_));

    // Other audio of the same size under the same time: the index still has it as it was,
    // so the old figure comes back; --force measures again.
    const std::string b = make("b.wav", "synth 2 sine 1000 vol -23dB");
    EXPECT_NEAR(lufsOf(run({"analyse", b}).out), -23.0, 0.1);
    struct stat st {};
    ASSERT_EQ(stat(b.c_str(), &st), 0);
    const std::string louder = make("louder.wav", "synth 2 sine 1000 vol -13dB");
    ASSERT_EQ(fs::file_size(louder), fs::file_size(b));
    fs::copy_file(louder, b, fs::copy_options::overwrite_existing);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, b.c_str(), times, 0), 0);
    EXPECT_NEAR(lufsOf(run({"analyse", b}).out), -23.0, 0.1);
    EXPECT_NEAR(lufsOf(run({"analyse", "--force", b}).out), -13.0, 0.1);
    // A new time makes the result stale: measured again without asking.
    fs::copy_file(make("quieter.wav", "synth 2 sine 1000 vol -33dB"), b,
                  fs::copy_options::overwrite_existing);
    EXPECT_NEAR(lufsOf(run({"analyse", b}).out), -33.0, 0.1);
}

TEST_F(Analyse, ShowGivesTheFiguresOnlyWhileTheyAreFresh) {
    const std::string a = make("a.wav", "synth 2 sine 1000 vol -23dB");
    Result s = run({"show", a});
    ASSERT_EQ(s.rc, 0) << s.err;
    EXPECT_EQ(s.out.find("Lufs="), std::string::npos);
    ASSERT_EQ(run({"analyse", a}).rc, 0);
    s = run({"show", a});
    EXPECT_NE(s.out.find("\nLufs=-23.0\nLra=0.0\nTruePeak=-23.0\n"), std::string::npos) << s.out;
    s = run({"show", a, "--json"});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        s.out, m, std::regex(R"re("Lufs":(-?[0-9.]+),"Lra":([0-9.]+),"TruePeak":(-?[0-9.]+))re")))
        << s.out;
    EXPECT_NEAR(std::stod(m[1]), -23.0, 0.1);
    EXPECT_NEAR(std::stod(m[3]), -23.0, 0.1);
    // The recording changes: the figures are no longer its own.
    fs::copy_file(make("other.wav", "synth 3 sine 1000 vol -10dB"), a,
                  fs::copy_options::overwrite_existing);
    s = run({"show", a});
    EXPECT_EQ(s.out.find("Lufs="), std::string::npos) << s.out;
}

// Many files shown in one run: the index is opened once for all of them, and each still
// gets its own figures.
TEST_F(Analyse, ShowOfManyFilesOpensTheIndexOnce) {
    const std::string a = make("a.wav", "synth 2 sine 1000 vol -23dB");
    const std::string b = make("b.wav", "synth 2 sine 1000 vol -30dB");
    ASSERT_EQ(run({"analyse", a, b}).rc, 0);
    std::vector<std::string> args = {"show"};
    for (int i = 0; i < 6; ++i) args.push_back(i % 2 ? b : a);
    const int before = library::indexOpenCountForTests();
    const Result s = run(args);
    ASSERT_EQ(s.rc, 0) << s.err;
    EXPECT_EQ(library::indexOpenCountForTests() - before, 1);
    std::size_t loud = 0, quiet = 0;
    for (std::size_t at = 0; (at = s.out.find("\nLufs=-23.0\n", at)) != std::string::npos; ++at) ++loud;
    for (std::size_t at = 0; (at = s.out.find("\nLufs=-30.0\n", at)) != std::string::npos; ++at) ++quiet;
    EXPECT_EQ(loud, 3u) << s.out;
    EXPECT_EQ(quiet, 3u) << s.out;
}

struct WindowCase {
    const char* name;
    const char* ini;   // SONVERA.INI in the current directory; empty: none
    const char* loud;  // the finding of each recording, "" for none
    const char* quiet;
    const char* right;
};

// Parameters print as their case name, so a failing line reads the same on every run.
void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.name;
}

class ScanLoudness : public Analyse, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ScanLoudness, ReportsRecordingsOutsideTheWindowWithTheirFigures) {
    const WindowCase& c = GetParam();
    make("lib/glosne.wav", "synth 3 sine 1000 vol -12dB");
    make("lib/ciche.wav", "synth 3 sine 1000 vol -35dB");
    make("lib/dobre.wav", "synth 3 sine 1000 vol -23dB");
    ASSERT_EQ(run({"analyse", host("lib")}).rc, 0);
    const fs::path cwd = fs::current_path();
    if (*c.ini) put("SONVERA.INI", c.ini);
    fs::current_path(drive.root());
    const Result r = run({"scan", host("lib")});
    const Result j = run({"scan", "--json", host("lib")});
    fs::current_path(cwd);
    for (const auto& [file, expected] :
         {std::pair{"glosne.wav", c.loud}, {"ciche.wav", c.quiet}, {"dobre.wav", c.right}}) {
        const std::string prefix = host("lib/" + std::string(file)) + ": ";
        std::string line;
        for (std::size_t at = r.out.find(prefix); at != std::string::npos;
             at = r.out.find(prefix, at + 1)) {
            const std::string l =
                r.out.substr(at + prefix.size(), r.out.find('\n', at) - at - prefix.size());
            if (l.find("LUFS") != std::string::npos) line = l;
        }
        EXPECT_EQ(line, expected) << file << "\n" << r.out;
    }
    const bool any = *c.loud || *c.quiet || *c.right;
    EXPECT_EQ(r.out.find("poza oknem głośności") != std::string::npos, any) << r.out;
    EXPECT_EQ(j.out.find("\"kind\":\"loudness\"") != std::string::npos, any) << j.out;
    if (*c.loud) {
        std::smatch m;
        const std::regex figures(
            "glosne.wav\",\"kind\":\"loudness\",\"message\":\"[^\"]*\","
            "\"integratedLufs\":(-?[0-9.]+),\"truePeakDbtp\":(-?[0-9.]+)\\}");
        ASSERT_TRUE(std::regex_search(j.out, m, figures)) << j.out;
        EXPECT_NEAR(std::stod(m[1]), -12.0, 0.1);
        EXPECT_NEAR(std::stod(m[2]), -12.0, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Window, ScanLoudness,
    ::testing::Values(
        WindowCase{
            "Default", "",
            "za głośne: I=-12.0 LUFS, TP=-12.0 dBTP (cel -23 ±2 LUFS, szczyt najwyżej -1 dBTP)",
            "za ciche: I=-35.0 LUFS, TP=-35.0 dBTP (cel -23 ±2 LUFS, szczyt najwyżej -1 dBTP)", ""},
        WindowCase{
            "StationTargetAndTolerance", "[Glosnosc]\r\nCel=-14\r\nTolerancja=2,5\r\n", "",
            "za ciche: I=-35.0 LUFS, TP=-35.0 dBTP (cel -14 ±2.5 LUFS, szczyt najwyżej -1 dBTP)",
            "za ciche: I=-23.0 LUFS, TP=-23.0 dBTP (cel -14 ±2.5 LUFS, szczyt najwyżej -1 dBTP)"},
        WindowCase{"LowTruePeakLimit", "[Glosnosc]\nTolerancja=20\nMaxTruePeak=-24\n",
                   "szczyt ponad -24 dBTP: I=-12.0 LUFS, TP=-12.0 dBTP (cel -23 ±20 LUFS, szczyt "
                   "najwyżej -24 dBTP)",
                   "",
                   "szczyt ponad -24 dBTP: I=-23.0 LUFS, TP=-23.0 dBTP (cel -23 ±20 LUFS, szczyt "
                   "najwyżej -24 dBTP)"}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

TEST_F(Analyse, AnUnreadableRecordingFailsAloneAndADamagedIndexIsMadeAgain) {
    const std::string good = make("good.wav", "synth 1 sine 1000 vol -23dB");
    const std::string bad = put("bad.wav", "RIFF\x04\0\0\0WAVE");
    fs::create_directories(fs::path(index_).parent_path());
    put("cache/index.sqlite", "not a database, a note someone left here");
    const Result r = run({"analyse", bad, good});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find(bad + ": nie można odczytać dźwięku"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("odłożony jako " + index_ + ".damaged-"), std::string::npos) << r.err;
    EXPECT_NEAR(lufsOf(r.out), -23.0, 0.1) << r.out;
    EXPECT_EQ(r.out.find(bad), std::string::npos);
    // The index made again keeps the result: show has it.
    EXPECT_NE(run({"show", good}).out.find("Lufs=-23.0"), std::string::npos);
}

TEST_F(Analyse, RecursiveOrderAndAnEnvelopeNameTwoRecordingsShare) {
    if (std::system("lame --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "lame is not installed";
    const std::string wav = make("lib/a.wav", "synth 2 sine 1000 vol -23dB");
    const std::string source = make("src.wav", "synth 3 sine 500 vol -10dB");
    const std::string mp3 = host("lib/a.mp3");
    ASSERT_EQ(std::system(("lame --quiet '" + source + "' '" + mp3 + "'").c_str()), 0);
    const std::string sub = make("lib/sub/c.wav", "synth 1 sine 1000 vol -30dB");
    const Result r = run({"analyse", "--recursive", host("lib")});
    ASSERT_EQ(r.rc, 0) << r.err;
    // The directory's recordings by name, then its sub-directories.
    const std::size_t atMp3 = r.out.find("  " + mp3 + "\n"), atWav = r.out.find("  " + wav + "\n"),
                      atSub = r.out.find("  " + sub + "\n");
    ASSERT_NE(atMp3, std::string::npos) << r.out;
    ASSERT_NE(atWav, std::string::npos) << r.out;
    ASSERT_NE(atSub, std::string::npos) << r.out;
    EXPECT_LT(atMp3, atWav);
    EXPECT_LT(atWav, atSub);
    // a.mp3 comes first and makes a.OBW; a.wav is measured but leaves the envelope alone.
    const std::string shared = envelopeOf(wav);
    removeEnvelope(wav);
    ASSERT_EQ(run({"envelope", "make", mp3}).rc, 0);
    EXPECT_EQ(envelopeOf(mp3), shared);
}

TEST_F(Analyse, WithoutAPlaceForTheIndexItMeasuresAndSaysNothingIsKept) {
    const std::string a = make("a.wav", "synth 1 sine 1000 vol -23dB");
    put("plik", "a file where the index's directory should be");
    setenv("SONVERA_INDEX", host("plik/index.sqlite").c_str(), 1);
    const Result r = run({"analyse", a});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NEAR(lufsOf(r.out), -23.0, 0.1) << r.out;
    EXPECT_NE(r.err.find("wyniki nie zostaną zapamiętane"), std::string::npos) << r.err;
    EXPECT_EQ(run({"show", a}).out.find("Lufs="), std::string::npos);
}

TEST_F(Analyse, WrongCallsAreUsageErrors) {
    EXPECT_EQ(run({"analyse"}).rc, 2);
    EXPECT_EQ(run({"analyse", "--loud", host("x.wav")}).rc, 2);
}

// ---- against ffmpeg's EBU R128 meter ------------------------------------------------------

struct FfmpegFigures {
    double lufs = NAN, truePeak = NAN;
};

// ffmpeg -af ebur128=peak=true: the summary's integrated loudness and true peak.
FfmpegFigures ffmpegMeasure(const std::string& file) {
    const std::string command =
        "ffmpeg -nostats -hide_banner -i '" + file + "' -af ebur128=peak=true -f null - 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    char buf[4096];
    while (pipe && std::fgets(buf, sizeof buf, pipe.get())) text += buf;
    FfmpegFigures f;
    const std::size_t summary = text.rfind("Summary:");
    if (summary == std::string::npos) return f;
    std::smatch m;
    const std::string tail = text.substr(summary);
    if (std::regex_search(tail, m, std::regex(R"(I:\s+(-?[0-9.]+) LUFS)")))
        f.lufs = std::stod(m[1]);
    if (std::regex_search(tail, m, std::regex(R"(Peak:\s+(-?[0-9.]+) dBFS)")))
        f.truePeak = std::stod(m[1]);
    return f;
}

struct ReferenceFile {
    const char* name;
    const char* file;
    const char* effects;  // sox effects on a 48 kHz stereo recording
    bool mp3;             // then encoded with lame
};

// Parameters print as their case name, so a failing line reads the same on every run.
void PrintTo(const ReferenceFile& c, std::ostream* os) {
    *os << c.name;
}

class AgreesWithFfmpeg : public Analyse, public ::testing::WithParamInterface<ReferenceFile> {};

TEST_P(AgreesWithFfmpeg, IntegratedLoudnessAndTruePeak) {
    const ReferenceFile& c = GetParam();
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    std::string file = make(c.file, c.effects);
    if (c.mp3) {
        if (std::system("lame --version >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "lame is not installed";
        const std::string mp3 = fs::path(file).replace_extension(".mp3").string();
        ASSERT_EQ(std::system(("lame --quiet -b 192 '" + file + "' '" + mp3 + "'").c_str()), 0);
        fs::remove(file);
        file = mp3;
    }
    const Result r = run({"analyse", "--json", file});
    ASSERT_EQ(r.rc, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        r.out, m, std::regex(R"("integratedLufs":(-?[0-9.]+).*"truePeakDbtp":(-?[0-9.]+))")))
        << r.out;
    const FfmpegFigures ref = ffmpegMeasure(file);
    ASSERT_FALSE(std::isnan(ref.lufs) || std::isnan(ref.truePeak)) << "ffmpeg gave no summary";
    EXPECT_NEAR(std::stod(m[1]), ref.lufs, 0.2);
    EXPECT_NEAR(std::stod(m[2]), ref.truePeak, 0.3);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AgreesWithFfmpeg,
    ::testing::Values(
        // Speech-like: bursts of noise, 300 ms on, 200 ms off, changing level.
        ReferenceFile{"NoiseBursts", "bursts.wav",
                      "synth 8 pinknoise synth 8 sine amod 2 vol -14dB tremolo 1.3 60", false},
        ReferenceFile{"SineWithSilence", "sinesil.wav", "synth 4 sine 997 vol -18dB pad 2 3",
                      false},
        ReferenceFile{"Mp3", "music.wav", "synth 6 pinknoise band 1000 800 vol -6dB", true}),
    [](const ::testing::TestParamInfo<ReferenceFile>& info) {
        return std::string(info.param.name);
    });

}  // namespace
