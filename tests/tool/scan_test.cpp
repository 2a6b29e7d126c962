// sonvera-tool scan: a library holding one case of every finding gives exactly those, in
// text and in JSON; a clean library gives none and exit 0; nothing is changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tooltest.h"
#include "wavebuilder.h"

namespace {

namespace fs = std::filesystem;
using namespace testwave;

// Fixture whose helpers build a library under "lib" on the test drive, using the tool itself to
// describe recordings, and snapshot its files so a test can check that a scan only reads.
class Scan : public tooltest::ToolTest {
protected:
    // A recording described with `set`, with its envelope: nothing to find.
    std::string described(const std::string& name, const std::string& wave) {
        const std::string file = put("lib/" + name, wave);
        // `set` stores the description and also writes the .DAT beside the recording, which
        // makeLibrary relies on when it later removes or edits that file; `envelope make` then
        // adds the .OBW, so the recording leaves the scan nothing to report.
        EXPECT_EQ(run({"set", file, "Tyt=Dobry", "Wyk=Ktoś"}).rc, 0);
        EXPECT_EQ(run({"envelope", "make", file}).rc, 0);
        return file;
    }
    // The host path is the form the scan prints at the start of each of its lines.
    std::string lib(const std::string& name) { return host("lib/" + name); }

    // Every file of the library with its bytes.
    std::map<std::string, std::string> snapshot() {
        std::map<std::string, std::string> out;
        // Only regular files are kept, keyed by host path, with their bytes read through the drive
        // by a path relative to its root; comparing two snapshots therefore catches any file that
        // was changed, added or removed.
        for (const auto& e : fs::recursive_directory_iterator(drive.hostPath("lib")))
            if (e.is_regular_file())
                out[e.path().string()] =
                    drive.readFile(fs::relative(e.path(), drive.root()).string());
        return out;
    }

    // Builds one case of each finding, each from a fully described recording with exactly one
    // thing undone or broken, so every file produces only its own lines; CLEAN.WAV produces none.
    void makeLibrary() {
        // At 16-bit stereo, 4 * 44100 bytes is 44100 frames, that is 1 s, which is the length the
        // CUES line reports as 00:01.000.
        const std::string wave = CanonicalWave(Audio(4 * 44100));  // 1 s
        described("CLEAN.WAV", wave);
        described("NOSIDECAR.WAV", wave);
        fs::remove(drive.hostPath("lib/NOSIDECAR.DAT"));
        // A file the scan cannot read as a recording; the expected text reports it with error 215.
        put("lib/BROKEN.WAV", "RIFF\x04\0\0\0WAVE");
        put("lib/BROKEN.DAT", "Tyt=Zepsuty\r\n");
        // An 8-bit file that gets a sidecar and an envelope, so the "only 16-bit" refusal is its
        // one finding.
        put("lib/EIGHT.WAV", WaveBuilder().fmt(1, 44100, 8).data(Audio(4410)).build());
        put("lib/EIGHT.DAT", "Tyt=Osmiobitowy\r\n");
        EXPECT_EQ(run({"envelope", "make", lib("EIGHT.WAV")}).rc, 0);
        described("DIFFER.WAV", wave);
        std::string dat = drive.readFile("lib/DIFFER.DAT");
        // 9 is the length of "Tyt=Dobry"; after the swap, the title in the .DAT no longer matches
        // the one in the recording.
        dat.replace(dat.find("Tyt=Dobry"), 9, "Tyt=Inny");
        put("lib/DIFFER.DAT", dat);
        // Times only in the sidecar: new start after new end, an intro past the end.
        put("lib/CUES.WAV", wave);
        // Gives two findings on one file: NwP 0.8 s comes after NwK 0.3 s, and Int at 5 s lies
        // past the 1 s recording.
        put("lib/CUES.DAT", "Tyt=Czasy\r\nInt=00:05.000\r\nNwP=00:00.800\r\nNwK=00:00.300\r\n");
        EXPECT_EQ(run({"envelope", "make", lib("CUES.WAV")}).rc, 0);
        described("STALE.WAV", wave);
        // The recording touched after its envelope was made (a description save is no such
        // change: the envelope's stamp follows it).
        const fs::path stale = drive.hostPath("lib/STALE.WAV");
        // Moving the recording's time 5 s forward makes the envelope older than it.
        fs::last_write_time(stale, fs::last_write_time(stale) + std::chrono::seconds(5));
        described("NOENV.WAV", wave);
        fs::remove(drive.hostPath("lib/NOENV.OBW"));
        put("lib/LOST.DAT", "Tyt=Sierota\r\n");
        put("lib/GONE.OBW", std::string(130, 'x'));
        // The colon makes this the bad-name case.
        put("lib/ZLA:NAZWA.WAV", wave);
    }
};

TEST_F(Scan, OneCaseOfEveryFindingGivesExactlyThoseLines) {
    makeLibrary();
    const auto before = snapshot();
    const Result r = run({"scan", host("lib")});
    EXPECT_EQ(r.rc, tool::kExitFindings) << r.err;
    EXPECT_EQ(r.err, "");
    // Lines follow the byte order of the file names whatever their kind, and CUES.WAV's two lines
    // stay together. The summary counts 11 findings, with the orphan .DAT and .OBW grouped as 2.
    EXPECT_EQ(
        r.out,
        lib("BROKEN.WAV") +
            ": nie można odczytać nagrania: Nieprawidłowy format zbioru (błąd 215)\n" +
            lib("CUES.WAV") + ": nowy początek NwPMs 00:00.800 po nowym końcu NwKMs 00:00.300\n" +
            lib("CUES.WAV") + ": czas IntMs 00:05.000 poza nagraniem (00:01.000)\n" +
            lib("DIFFER.WAV") +
            ": opis w zbiorze i w .DAT różni się: Tyt \"Dobry\" w zbiorze, \"Inny\" w .DAT\n" +
            lib("EIGHT.WAV") +
            ": program go nie opisze: Program obsługuje tylko zbiory 16 bitowe\n" +
            lib("GONE.OBW") + ": obwiednia .OBW bez nagrania obok\n" + lib("LOST.DAT") +
            ": opis .DAT bez nagrania obok\n" + lib("NOENV.WAV") + ": brak obwiedni .OBW\n" +
            lib("NOSIDECAR.WAV") + ": brak opisu .DAT\n" + lib("STALE.WAV") +
            ": obwiednia .OBW starsza niż nagranie\n" + lib("ZLA:NAZWA.WAV") +
            ": nazwa, której katalog nie pokaże (znaki niedozwolone w Windows albo spoza strony "
            "kodowej 1250)\n" +
            "Nagrań: 8, uwag: 11; nieczytelne: 1; w formacie, którego program nie opisze: 1; "
            "bez opisu .DAT: 1; niezgodności opisu w zbiorze i w .DAT: 1; czasy nie po kolei: 1; "
            "czasy poza nagraniem: 1; bez obwiedni .OBW: 1; z nieaktualną obwiednią .OBW: 1; "
            "zbiory .DAT/.OBW bez nagrania: 2; nazwy, których katalog nie pokaże: 1\n");
    EXPECT_EQ(snapshot(), before);  // it only reads
}

TEST_F(Scan, JsonCarriesTheSameFindingsWithTheirKinds) {
    makeLibrary();
    const Result r = run({"scan", "--json", host("lib")});
    EXPECT_EQ(r.rc, tool::kExitFindings);
    // These are the 14 characters that open the findings array.
    EXPECT_EQ(r.out.substr(0, 14), "{\"findings\":[\n");
    // Quotes inside a message appear escaped as \" in the JSON.
    EXPECT_NE(r.out.find("{\"file\":\"" + lib("DIFFER.WAV") +
                         "\",\"kind\":\"disagreement\",\"message\":\"opis w zbiorze i w .DAT "
                         "różni się: Tyt \\\"Dobry\\\" w zbiorze, \\\"Inny\\\" w .DAT\"}"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"summary\":{\"recordings\":8,\"findings\":11,\"kinds\":{"
                         "\"unreadable\":1,\"unsupported\":1,\"no-sidecar\":1,"
                         "\"disagreement\":1,\"cue-order\":1,\"cue-outside\":1,"
                         "\"envelope-missing\":1,\"envelope-stale\":1,\"orphan\":2,"
                         "\"bad-name\":1}}}\n"),
              std::string::npos)
        << r.out;
    std::size_t findings = 0;
    // Each finding is one object starting with {"file":, so counting those gives 11, as in the
    // text report; ++at moves past each match so it is not found again.
    for (std::size_t at = 0; (at = r.out.find("{\"file\":", at)) != std::string::npos; ++at)
        ++findings;
    EXPECT_EQ(findings, 11u);
}

TEST_F(Scan, ACleanLibraryHasNothingToSayAndExitsWithZero) {
    // 4 * 4410 bytes is 0.1 s of 16-bit stereo.
    described("A.WAV", CanonicalWave(Audio(4 * 4410)));
    drive.makeDir("lib/SUB");
    const std::string sub = put("lib/SUB/B.WAV", CanonicalWave(Audio(4 * 4410, 2)));
    EXPECT_EQ(run({"set", sub, "Tyt=B"}).rc, 0);
    EXPECT_EQ(run({"envelope", "make", sub}).rc, 0);
    Result r = run({"scan", "--recursive", host("lib")});
    EXPECT_EQ(r.rc, 0) << r.out;
    EXPECT_EQ(r.out, "Nagrań: 2, uwag: 0\n");
    // Without --recursive, SUB is not entered, so only one recording is counted and "kinds" is
    // empty.
    r = run({"scan", "--json", host("lib")});  // without --recursive: only A.WAV
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out,
              "{\"findings\":[],\n\"summary\":{\"recordings\":1,\"findings\":0,\"kinds\":{}}}\n");
}

TEST_F(Scan, RecursiveLooksIntoSubDirectoriesAfterTheFilesOfEach) {
    drive.makeDir("lib/B");
    put("lib/Z.WAV", CanonicalWave(Audio(400)));
    put("lib/B/A.WAV", CanonicalWave(Audio(400)));
    const Result r = run({"scan", "--recursive", host("lib")});
    EXPECT_EQ(r.rc, tool::kExitFindings);
    const std::size_t z = r.out.find(lib("Z.WAV") + ": brak opisu .DAT");
    const std::size_t a = r.out.find(lib("B/A.WAV") + ": brak opisu .DAT");
    ASSERT_NE(z, std::string::npos);
    ASSERT_NE(a, std::string::npos);
    // B sorts before Z.WAV, yet Z.WAV comes first: a directory's files are reported before any of
    // its sub-directories.
    EXPECT_LT(z, a);
    // With no path the tool reports a usage error; with a path that does not exist it reports a
    // file error.
    EXPECT_EQ(run({"scan"}).rc, tool::kExitUsage);
    EXPECT_EQ(run({"scan", host("nothing-here")}).rc, tool::kExitFileError);
}

// Sidecars and envelopes spelt in another letter case than their recording are the
// recording's own, in each directory of a recursive scan; the sidecar found so is the one read.
TEST_F(Scan, CompanionsInAnotherLetterCaseAreTheRecordingsOwn) {
    const std::string wave = CanonicalWave(Audio(4 * 4410));
    described("take.wav", wave);
    drive.makeDir("lib/SUB");
    const std::string sub = put("lib/SUB/Utwor.WAV", wave);
    EXPECT_EQ(run({"set", sub, "Tyt=Dobry"}).rc, 0);
    EXPECT_EQ(run({"envelope", "make", sub}).rc, 0);
    // Each companion is renamed to a letter case different from its recording's, in both the top
    // directory and SUB.
    for (const auto& [from, to] :
         std::map<std::string, std::string>{{"lib/take.DAT", "lib/TAKE.dat"},
                                            {"lib/take.OBW", "lib/Take.obw"},
                                            {"lib/SUB/Utwor.DAT", "lib/SUB/utwor.dat"},
                                            {"lib/SUB/Utwor.OBW", "lib/SUB/UTWOR.OBW"}}) {
        ASSERT_TRUE(drive.exists(from)) << from;
        fs::rename(drive.hostPath(from), drive.hostPath(to));
    }
    Result r = run({"scan", "--recursive", host("lib")});
    EXPECT_EQ(r.rc, 0) << r.out;
    EXPECT_EQ(r.out, "Nagrań: 2, uwag: 0\n");

    std::string dat = drive.readFile("lib/SUB/utwor.dat");
    dat.replace(dat.find("Tyt=Dobry"), 9, "Tyt=Inny");
    put("lib/SUB/utwor.dat", dat);
    r = run({"scan", "--recursive", host("lib")});
    EXPECT_EQ(r.rc, tool::kExitFindings);
    // Editing the renamed sidecar produces the disagreement as the very first line (position 0),
    // which shows this sidecar is the one read.
    EXPECT_EQ(r.out.find(lib("SUB/Utwor.WAV") +
                         ": opis w zbiorze i w .DAT różni się: Tyt \"Dobry\" w zbiorze, "
                         "\"Inny\" w .DAT\n"),
              0u)
        << r.out;
}

}  // namespace

namespace {

// The walk as it was before the scan read each directory through the platform's listing: a
// std::filesystem iteration, names in byte order, types as std::filesystem tells them. Gives
// each path it reports with its kind: 'R' a recording to check, 'O' an orphan companion, 'B'
// a name the catalog cannot show.
void referenceWalk(const fs::path& dir, std::vector<std::pair<std::string, char>>& out) {
    // Entries are sorted by byte order of file name, which is the order the scan is expected to
    // report in.
    std::vector<fs::directory_entry> entries(fs::directory_iterator(dir), {});
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename().string() < b.path().filename().string();
    });
    auto upper = [](std::string s) {
        // Going through unsigned char keeps bytes above 127 valid input to toupper.
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    auto split = [&](const std::string& name) {
        const std::size_t dot = name.rfind('.');
        // A dot at position 0 does not start an extension, so ".dat" has stem ".DAT" and no
        // extension; ".ukryty.wav" still ends in ".WAV" and counts as a recording.
        const bool hasExt = dot != std::string::npos && dot != 0;
        return std::pair{upper(hasExt ? name.substr(0, dot) : name),
                         hasExt ? upper(name.substr(dot)) : std::string()};
    };
    auto isRecording = [&](const std::string& name) {
        const std::string ext = split(name).second;
        return ext == ".WAV" || ext == ".MP2" || ext == ".MP3";
    };
    // These are the upper-cased stems of recordings, so take.dat belongs to Take.wav.
    // is_regular_file follows links, so LINK.WAV counts and DANGLING.WAV does not.
    std::set<std::string> bases;
    for (const auto& e : entries)
        if (e.is_regular_file() && isRecording(e.path().filename().string()))
            bases.insert(split(e.path().filename().string()).first);
    std::vector<fs::path> subdirs;
    for (const auto& e : entries) {
        const std::string name = e.path().filename().string();
        const auto [stem, ext] = split(name);
        // Links to directories are neither descended into nor reported, because they are not
        // regular files either.
        const bool isDir = e.is_directory() && !e.is_symlink();
        const bool isFile = e.is_regular_file();
        const bool recording = isFile && isRecording(name);
        // Everything that is not a directory, a recording, or a .DAT/.OBW file is skipped, for
        // example the .TXT files.
        if (!isDir && !recording && !(isFile && (ext == ".DAT" || ext == ".OBW"))) continue;
        // The name check comes before any other, so ZLA:NAZWA.DAT is reported as a bad name and
        // not as an orphan.
        if (name.find(':') != std::string::npos) {
            out.emplace_back(e.path().string(), 'B');
        } else if (isDir) {
            subdirs.push_back(e.path());
        } else if (recording) {
            out.emplace_back(e.path().string(), 'R');
        } else if (bases.count(stem) == 0) {
            out.emplace_back(e.path().string(), 'O');
        }
    }
    // Sub-directories are walked after all of this directory's entries, in sorted order and depth
    // first.
    for (const fs::path& sub : subdirs) referenceWalk(sub, out);
}

}  // namespace

// A directory of 8000 entries with case twins, links (to a recording, to a directory, to
// nothing), hidden names and a sub-directory: the scan, reading it once through the
// platform's listing and checking on several threads, reports the same paths in the same
// order as the walk before it, each recording with the lines a scan of that file alone gives.
TEST_F(Scan, ALargeDirectoryOfTwinsLinksAndHiddenNamesIsWalkedAsBefore) {
    const std::string wave = CanonicalWave(Audio(400));
    drive.makeDir("lib/SUB");
    for (int i = 0; i < 7990; ++i) {
        const std::string n = std::to_string(100000 + i);
        // i = 0, 40, …, 7960 gives 200 recordings without sidecars. The i%40 == 1 sidecars carry a
        // different number, so each is an orphan. Numbering from 100000 keeps every name the same
        // length, so byte order matches numeric order.
        if (i % 40 == 0) {
            put("lib/R" + n + ".WAV", wave);  // a recording without a sidecar
        } else if (i % 40 == 1) {
            put("lib/r" + n + ".dat", "Tyt=x\r\n");  // an orphan sidecar
        } else {
            put("lib/N" + n + ".TXT", "");
        }
    }
    put("lib/Take.wav", wave);
    put("lib/TAKE.WAV", wave);
    put("lib/take.dat", "Tyt=Bliźniak\r\n");
    put("lib/.ukryty.wav", wave);
    put("lib/.ukryty.dat", "Tyt=x\r\n");
    put("lib/ZLA:NAZWA.DAT", "Tyt=x\r\n");
    put("lib/SUB/W.MP3", "not really");
    fs::create_symlink(host("lib/Take.wav"), host("lib/LINK.WAV"));
    fs::create_symlink(host("lib/SUB"), host("lib/LINKDIR"));
    fs::create_symlink(host("lib/none.wav"), host("lib/DANGLING.WAV"));
    fs::create_symlink(host("lib/take.dat"), host("lib/LONE.DAT"));

    std::vector<std::pair<std::string, char>> expected;
    referenceWalk(host("lib"), expected);
    std::vector<std::string> recordings;
    for (const auto& [path, kind] : expected)
        if (kind == 'R') recordings.push_back(path);
    // 200 numbered recordings plus Take.wav, TAKE.WAV, .ukryty.wav and LINK.WAV.
    ASSERT_GT(recordings.size(), 200u);
    // Each recording's own lines: a scan of the files named one by one (no walk), in order.
    std::vector<std::string> alone = {"scan"};
    alone.insert(alone.end(), recordings.begin(), recordings.end());
    // One thread and no directory walk, so the output gives each recording's lines as they are on
    // their own.
    const std::string aloneOut = run(alone, tool::ToolOptions{.threads = 1}).out;
    std::map<std::string, std::string> linesOf;
    for (std::size_t at = 0, end; (end = aloneOut.find('\n', at)) != std::string::npos;
         at = end + 1) {
        const std::string line = aloneOut.substr(at, end + 1 - at);
        const std::size_t colon = line.find(": ");
        // rfind at position 0 tests for the prefix and leaves out the summary line. A recording
        // with several lines keeps them in order under its path.
        if (colon != std::string::npos && line.rfind("Nagrań:", 0) != 0)
            linesOf[line.substr(0, colon)] += line;
    }
    std::string want;
    for (const auto& [path, kind] : expected) {
        if (kind == 'R') want += linesOf[path];
        if (kind == 'O') want += path + ": opis .DAT bez nagrania obok\n";
        if (kind == 'B')
            want += path +
                    ": nazwa, której katalog nie pokaże (znaki niedozwolone w Windows albo spoza "
                    "strony kodowej 1250)\n";
    }
    // The same text must come out for every thread count, so the order of the report cannot depend
    // on which thread checks which file.
    for (const unsigned threads : {1u, 2u, 4u}) {
        const Result r = run({"scan", "--recursive", host("lib")}, tool::ToolOptions{.threads = threads});
        // Everything before the last summary must match; the summary's recording count must equal
        // the number of 'R' entries in the reference walk.
        const std::size_t summary = r.out.rfind("Nagrań: ");
        ASSERT_NE(summary, std::string::npos) << threads << " threads";
        EXPECT_EQ(r.out.substr(0, summary), want) << threads << " threads";
        const std::string count = "Nagrań: " + std::to_string(recordings.size()) + ", ";
        EXPECT_EQ(r.out.substr(summary, count.size()), count) << threads << " threads";
        EXPECT_EQ(r.rc, tool::kExitFindings) << threads << " threads";
    }
}
