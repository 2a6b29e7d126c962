// sonvera-tool commands end to end on files in a temporary directory.
#include "tool/tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "descriptions/infochunk.h"
#include "descriptions/opis.h"
#include "descriptions/riffchunks.h"
#include "tempdrive.h"
#include "testnames.h"
#include "wavebuilder.h"

using namespace testwave;

namespace {

// Fixture that runs the tool in process against files in the temporary drive from TempDriveTest;
// each test writes its inputs with put, runs commands through run, and reads results back from the
// drive or from the captured output.
class Tool : public testsupport::TempDriveTest {
protected:
    // Outcome of one tool invocation: the exit code and all text written to standard output and
    // standard error.
    struct Result {
        int rc;
        std::string out;
        std::string err;
    };
    // Passes string streams to tool::RunTool in place of the console, so assertions can inspect
    // exact text. Options default to a value-initialized ToolOptions; tests set a thread count
    // only where output order across threads is under test.
    Result run(const std::vector<std::string>& args, const tool::ToolOptions& options = {}) {
        std::ostringstream out, err;
        const int rc = tool::RunTool(args, out, err, options);
        return {rc, out.str(), err.str()};
    }
    // Only maps a name into the drive and creates nothing, so tests use it for files that must be
    // missing or that sox writes itself.
    std::string host(const std::string& name) { return drive.hostPath(name).string(); }
    // Writes the bytes under the name in the drive and returns the host path that the tool is
    // given.
    std::string put(const std::string& name, const std::string& bytes) {
        return drive.writeFile(name, bytes).string();
    }
    // The value of "Key=" in show's output, or "<none>".
    static std::string valueOf(const std::string& out, const std::string& key) {
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            // rfind at position 0 is a prefix test, so a key matches only its whole name followed
            // by '='; "Tot" does not match a "TotMs=" line. The first matching line wins, which in
            // multi-file output is the first file's value.
            if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
        }
        return "<none>";
    }
};

TEST_F(Tool, ShowPrintsTechnicalDataTimesAndFieldsInOrder) {
    // 17640 bytes of stereo 16-bit audio is 4410 frames of 4 bytes; at 22050 Hz that is 200 ms,
    // the TotMs and OutMs expected below.
    const std::string audio = Audio(17640);
    const std::string file = put("a.wav", WaveBuilder()
                                              .fmt(2, 22050, 16)
                                              .data(audio)
                                              .info({{"ICMT", "Tytu\xB3"}, {"iprg", "Poranek"}})
                                              .build());
    // The sidecar shares the recording's stem and uses CRLF lines; it supplies fields absent from
    // the INFO chunk, and Mix=7 comes back as MixMs 7000 and as 00:07.000.
    put("a.DAT", "Wyk=Kowalski\r\nMix=7\r\n");
    const Result r = run({"show", file});
    ASSERT_EQ(r.rc, 0) << r.err;
    // The technical block and the times are compared byte for byte as a prefix, so the order of
    // these keys is also pinned down.
    const std::string head =
        "Kind=12\nFormatTag=1\nChannels=2\nSampleRate=22050\nPlayRate=44100\nRateFactor=2\n"
        "BitsPerSample=16\nBitRate=1\nDataStart=22\nDataLength=8820\nBlockAlign=4\nDataBytes=17640\n"
        "Title=Tytuł\nTotMs=200\n"
        "IntMs=0\nOutMs=200\nMixMs=7000\n";
    EXPECT_EQ(r.out.substr(0, head.size()), head);
    // Fields by declaration order: Tyt before Wyk before Mix before Prg.
    const std::size_t tyt = r.out.find("\nTyt=Tytuł\n");
    const std::size_t wyk = r.out.find("\nWyk=Kowalski\n");
    const std::size_t mix = r.out.find("\nMix=00:07.000\n");
    const std::size_t prg = r.out.find("\nPrg=Poranek\n");
    ASSERT_NE(tyt, std::string::npos);
    EXPECT_LT(tyt, wyk);
    EXPECT_LT(wyk, mix);
    EXPECT_LT(mix, prg);
    EXPECT_EQ(valueOf(r.out, "Pta"), "<none>");
}

// show and check of many files work on several threads and say what they say in the order the
// files were named: the same lines, errors and exit code as one file after another.
TEST_F(Tool, ShowAndCheckOfManyFilesKeepTheOrderOnEveryThread) {
    std::vector<std::string> files;
    // 24 files in a fixed mix: i = 3, 10 and 17 are unreadable, i = 5, 12 and 19 are missing, and
    // the other 18 are good. Channels alternate between one and two, and the data grows by 400
    // bytes per index.
    for (int i = 0; i < 24; ++i) {
        const std::string name = "n" + std::to_string(i);
        if (i % 7 == 3) {
            // A RIFF header with only the form type and no chunks at all.
            files.push_back(put(name + ".wav", "RIFF\x04\0\0\0WAVE"));  // unreadable
        } else if (i % 7 == 5) {
            files.push_back(host(name + ".wav"));  // missing
        } else {
            files.push_back(put(name + ".wav", WaveBuilder()
                                                   .fmt(1 + i % 2, 22050, 16)
                                                   .data(Audio(400 * (i + 1)))
                                                   .info({{"ICMT", "Nagranie " + name}})
                                                   .build()));
        }
    }
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"show"}, std::vector<std::string>{"show", "--json"},
          std::vector<std::string>{"check"}}) {
        std::vector<std::string> args = command;
        args.insert(args.end(), files.begin(), files.end());
        // The single-threaded run is the reference; the bad files force kExitFileError for every
        // command.
        const Result one = run(args, tool::ToolOptions{.threads = 1});
        EXPECT_EQ(one.rc, tool::kExitFileError) << command.back();
        // Index 23 gives 23 % 7 = 2, so the last file is a good one. Its name must appear in each
        // command's output, which shows that files after failures are still processed.
        EXPECT_NE(one.out.find(files.back()), std::string::npos) << command.back();
        // Both thread counts must reproduce the reference exactly in stdout, stderr and exit code.
        for (const unsigned threads : {2u, 4u}) {
            const Result many = run(args, tool::ToolOptions{.threads = threads});
            EXPECT_EQ(many.out, one.out) << command.back() << ", " << threads << " threads";
            EXPECT_EQ(many.err, one.err) << command.back() << ", " << threads << " threads";
            EXPECT_EQ(many.rc, one.rc) << command.back() << ", " << threads << " threads";
        }
    }
}

TEST_F(Tool, ShowAsJsonIsOneObjectWithNumbersAndEscapedTexts) {
    // The comment holds a double quote and a backslash, which both need JSON escapes.
    const std::string file =
        put("a.wav",
            WaveBuilder().fmt(1, 44100, 16).data(Audio(882)).info({{"ICMT", "a\"b\\c"}}).build());
    const Result r = run({"show", "--json", file});
    ASSERT_EQ(r.rc, 0) << r.err;
    // A single file gives one bare object rather than an array; compare the multi-file case
    // further down.
    EXPECT_EQ(r.out.front(), '{');
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "}\n");
    EXPECT_NE(r.out.find("\"Kind\":12,"), std::string::npos);
    // 882 bytes of mono 16-bit audio at 44100 Hz is 441 frames, or 10 ms.
    EXPECT_NE(r.out.find("\"TotMs\":10,"), std::string::npos);
    EXPECT_NE(r.out.find("\"Tyt\":\"a\\\"b\\\\c\""), std::string::npos);
}

TEST_F(Tool, SetStoresFieldsAndTimesAsTheProgramDoes) {
    const std::string audio = Audio(176400);  // 1 s
    const std::string file = put("b.wav", CanonicalWave(audio));
    // "wyk" sets Wyk, so field names match regardless of case. Times are accepted both as
    // mm:ss.fff and as plain milliseconds.
    const Result set = run({"set", file, "Tyt=Zażółć gęślą", "wyk=Kowalski", "Prg=Audycja",
                            "IntMs=00:00.500", "FInMs=250", "NwPMs=100", "Mix=7"});
    ASSERT_EQ(set.rc, 0) << set.err;

    // The raw file is searched for the encoded title, so the stored text is checked independently
    // of how show decodes it.
    const std::string bytes = drive.readFile("b.wav");
    // Windows-1250 in the description chunk.
    EXPECT_NE(bytes.find("Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9"), std::string::npos);
    // The samples still begin at byte 44 and are unchanged, so adding the description neither
    // moved nor altered the audio.
    EXPECT_EQ(bytes.substr(44, audio.size()), audio);
    // Mazovia in the sidecar.
    const std::string sidecar = drive.readFile("b.DAT");
    EXPECT_NE(sidecar.find("Tyt=Za\xA7\xA2\x92\x8D g\x91\x9El\x86\r\n"), std::string::npos);
    // FInMs=250 is stored in the sidecar as the time text 00:00.250.
    EXPECT_NE(sidecar.find("FIn=00:00.250\r\n"), std::string::npos);

    // Reading back through show checks the round trip: the UTF-8 input is stored in two other
    // encodings and must decode to the same UTF-8.
    const Result show = run({"show", file});
    ASSERT_EQ(show.rc, 0) << show.err;
    EXPECT_EQ(valueOf(show.out, "Tyt"), "Zażółć gęślą");
    EXPECT_EQ(valueOf(show.out, "Wyk"), "Kowalski");
    EXPECT_EQ(valueOf(show.out, "Prg"), "Audycja");
    EXPECT_EQ(valueOf(show.out, "IntMs"), "500");
    EXPECT_EQ(valueOf(show.out, "FInMs"), "250");
    EXPECT_EQ(valueOf(show.out, "NwPMs"), "100");
    EXPECT_EQ(valueOf(show.out, "MixMs"), "7000");
    // FIn is the text form of the same time that FInMs gives in milliseconds.
    EXPECT_EQ(valueOf(show.out, "FIn"), "00:00.250");
}

// A value the field would not hold whole, or not a number where the field takes digits, is
// refused; --cut stores it as the dialog's field would take it.
TEST_F(Tool, SetRefusesWhatAFieldWouldNotHoldUnlessToldToCut) {
    // before is the reference: each refused assignment must leave the file byte-identical to it.
    const std::string file = put("c.wav", CanonicalWave(Audio(400)));
    const std::string before = drive.readFile("c.wav");
    struct Case {
        const char* assignment;
        const char* why;
    } refused[] = {
        {"Rok=20245", "najwyżej 4 znaków"},
        {"Bpm=abc", "tylko cyfry"},
        {"Rok=19x9", "tylko cyfry"},
        {"Kod=123456789012", "najwyżej 11 znaków"},
    };
    // Each refusal exits with kExitUsage and names its reason on stderr, checked against the
    // tool's own message fragments.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.assignment);
        const Result r = run({"set", file, c.assignment});
        EXPECT_EQ(r.rc, tool::kExitUsage);
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_EQ(drive.readFile("c.wav"), before);
    }
    // Values within the limits are accepted. Bpm=128 is set here so that the end of the test can
    // confirm a cut of another field leaves it alone.
    Result r = run({"set", file, "Rok=2024", "Bpm=128"});
    EXPECT_EQ(r.rc, 0) << r.err;
    // With --cut the six-character year is shortened to its first four characters, 1999. The exit
    // code is still 0, and stderr names the shortened field.
    r = run({"set", file, "Rok=199999", "--cut"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.err.find("Rok"), std::string::npos);
    EXPECT_EQ(valueOf(run({"show", file}).out, "Rok"), "1999");
    EXPECT_EQ(valueOf(run({"show", file}).out, "Bpm"), "128");
}

TEST_F(Tool, SetOnAnMpegFileWritesOnlyTheSidecar) {
    // Four header bytes followed by 4000 zero bytes. The file must come back byte-identical, so
    // the field can only be held in the sidecar.
    const std::string mp3 = std::string("\xFF\xFB\x90\x64") + std::string(4000, '\0');
    const std::string file = put("d.mp3", mp3);
    EXPECT_EQ(run({"set", file, "Pta=Płyta"}).rc, 0);
    EXPECT_EQ(drive.readFile("d.mp3"), mp3);
    EXPECT_EQ(valueOf(run({"show", file}).out, "Pta"), "Płyta");
}

// One bad command line: name becomes the test suffix, and args holds "FILE" where the real path is
// substituted.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
};

class ToolUsage : public Tool, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ToolUsage, BadUsageExitsWithTwoAndChangesNothing) {
    const std::string original = CanonicalWave(Audio(400));
    const std::string file = put("e.wav", original);
    std::vector<std::string> args = GetParam().args;
    // The "FILE" placeholder lets cases be written before the temporary file exists; each case
    // gets a fresh copy.
    for (std::string& a : args) {
        if (a == "FILE") a = file;
    }
    const Result r = run(args);
    EXPECT_EQ(r.rc, tool::kExitUsage);
    // One line that says what is wrong and where to read more, not the whole usage.
    EXPECT_EQ(r.err.rfind("sonvera-tool: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(" (sonvera-tool --help)\n"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(drive.readFile("e.wav"), original);
}

// The time cases outline the accepted shape: seconds with two digits, at most three fraction
// digits, at most two minute digits, and plain milliseconds of at most ten digits, where
// 12345678901 has eleven. TotMs is refused because it comes from the audio.
INSTANTIATE_TEST_SUITE_P(
    Args, ToolUsage,
    ::testing::Values(
        UsageCase{"Nothing", {}}, UsageCase{"UnknownCommand", {"frobnicate"}},
        UsageCase{"ShowWithoutFile", {"show"}}, UsageCase{"SetWithoutField", {"set", "FILE"}},
        UsageCase{"SetUnknownField", {"set", "FILE", "Nieznane=1"}},
        UsageCase{"SetWithoutEquals", {"set", "FILE", "Tyt"}},
        UsageCase{"SetBadTime", {"set", "FILE", "IntMs=abc"}},
        UsageCase{"SetTimeWithOneDigitSeconds", {"set", "FILE", "IntMs=1:2"}},
        UsageCase{"SetTimeWithFourFractionDigits", {"set", "FILE", "IntMs=01:00.1234"}},
        UsageCase{"SetElevenDigitMilliseconds", {"set", "FILE", "IntMs=12345678901"}},
        UsageCase{"SetTimeWithThreeDigitMinutes", {"set", "FILE", "IntMs=100:00"}},
        UsageCase{"SetTextOutsideWindows1250", {"set", "FILE", "Tyt=\xE2\x82\xAC\xE2\x98\x83"}},
        UsageCase{"ChunksWithoutFile", {"chunks"}}, UsageCase{"CheckWithoutFile", {"check"}},
        // Cue times lie inside the recording (2 ms here); its duration is its own.
        UsageCase{"SetTimeBeyondTheEnd", {"set", "FILE", "OutMs=00:03.000"}},
        UsageCase{"SetNegativeTime", {"set", "FILE", "IntMs=-5"}},
        UsageCase{"SetTotMs", {"set", "FILE", "TotMs=1"}}),
    testsupport::NameBy<&UsageCase::name>{});

// One text the tool must refuse: the assignment as typed, and a fragment expected in the error.
struct TextCase {
    const char* name;
    std::string assignment;  // UTF-8, as typed
    std::string message;     // part of what set says
};

// gtest uses PrintTo to show a parameter in failure messages; printing only the name keeps control
// characters from the assignment out of the log.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class SetRefusesText : public Tool, public ::testing::WithParamInterface<TextCase> {};

// A line break would inject sidecar fields; other characters would come back as other letters.
TEST_P(SetRefusesText, ExitsWithTwoAndChangesNothing) {
    const TextCase& c = GetParam();
    const std::string original = CanonicalWave(Audio(400));
    const std::string file = put("t.wav", original);
    // A sidecar is seeded so the test also proves that a refused set rewrites neither the sidecar
    // nor the recording.
    put("t.DAT", "Tyt=Stary\r\n");
    const Result r = run({"set", file, c.assignment});
    EXPECT_EQ(r.rc, tool::kExitUsage);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(drive.readFile("t.wav"), original);
    EXPECT_EQ(drive.readFile("t.DAT"), "Tyt=Stary\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetRefusesText,
    ::testing::Values(TextCase{"LineBreak", "Kom=ok\r\nWyk=PODMIANA", "znak sterujący 0x0D"},
                      TextCase{"LineFeed", "Kom=ok\nWyk=PODMIANA", "znak sterujący 0x0A"},
                      TextCase{"Tab", "Tyt=a\tb", "znak sterujący 0x09"},
                      TextCase{"Bullet", "Tyt=a \u2022 b", "znaku \u201E\u2022\u201D"},
                      TextCase{"Dagger", "Wyk=\u2020", "znaku \u201E\u2020\u201D"},
                      TextCase{"SmallZCaron", "Wyk=\u017E", "znaku \u201E\u017E\u201D"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST_F(Tool, AQuoteThatWouldComeBackAsALetterIsStoredAsAscii) {
    const std::string file = put("q.wav", CanonicalWave(Audio(400)));
    // Typographic double quotes and the dash survive the round trip, the right single quote comes
    // back as an ASCII apostrophe, and the Polish letters in the other field are unaffected.
    ASSERT_EQ(run({"set", file, "Tyt=\u201ENowy\u201D \u2013 Don\u2019t", "Wyk=Zażółć"}).rc, 0);
    const Result r = run({"show", file});
    EXPECT_EQ(valueOf(r.out, "Tyt"), "\u201ENowy\u201D \u2013 Don't");
    EXPECT_EQ(valueOf(r.out, "Wyk"), "Zażółć");
}

TEST_F(Tool, AMissingOrUnreadableFileExitsWithOneAndAPolishMessage) {
    // host creates nothing, so this path names a file that does not exist.
    Result r = run({"show", host("missing.mp3")});
    EXPECT_EQ(r.rc, tool::kExitFileError);
    EXPECT_NE(r.err.find("Nie odnaleziono zbioru (błąd 2)"), std::string::npos);
    // A plain text file is reported as a bad format, under the same exit code as a missing file.
    r = run({"show", put("x.txt", "text")});
    EXPECT_EQ(r.rc, tool::kExitFileError);
    EXPECT_NE(r.err.find("Nieprawidłowy format zbioru (błąd 215)"), std::string::npos);
}

TEST_F(Tool, SetOnAFileTheWriterRefusesExitsWithOneAndLeavesIt) {
    // Two data chunks in one file: set must fail with kExitFileError and leave every byte as it
    // was.
    const std::string bytes =
        WaveBuilder().fmt(2, 44100, 16).data(Audio(400)).data(Audio(40)).build();  // two data
    const std::string file = put("f.wav", bytes);
    const Result r = run({"set", file, "Tyt=x"});
    EXPECT_EQ(r.rc, tool::kExitFileError);
    EXPECT_NE(r.err.find("(błąd 215)"), std::string::npos);
    EXPECT_EQ(drive.readFile("f.wav"), bytes);
}

TEST_F(Tool, CheckGivesAVerdictPerFile) {
    const std::string good = put("g.wav", CanonicalWave(Audio(400)));
    // 8-bit mono at 8000 Hz: check reports it as unsupported instead of failing to read it.
    const std::string eight = put("h.wav", WaveBuilder().fmt(1, 8000, 8).data(Audio(40)).build());
    Result r = run({"check", good});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, good + ": tak\n");
    // One negative verdict among several makes the exit code kExitFindings, while each file still
    // gets its own line in argument order.
    r = run({"check", good, eight});
    EXPECT_EQ(r.rc, tool::kExitFindings);
    EXPECT_EQ(r.out,
              good + ": tak\n" + eight + ": nie: Program obsługuje tylko zbiory 16 bitowe\n");
}

TEST_F(Tool, ChunksListsIdsOffsetsAndSizes) {
    // The offsets follow from RIFF layout. The 12-byte RIFF header puts bext at 12. Its 8-byte
    // header plus 10 bytes puts fmt at 30. Then fmt's 8 plus 16 bytes puts data at 54.
    const std::string file = put("i.wav", WaveBuilder()
                                              .chunk("bext", Audio(10))
                                              .fmt(2, 44100, 16)
                                              .chunkWithSize("data", 0, Audio(400))
                                              .build());
    const Result r = run({"chunks", file});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("\"bext\" offset 12 rozmiar 10\n"), std::string::npos);
    EXPECT_NE(r.out.find("\"fmt \" offset 30 rozmiar 16\n"), std::string::npos);
    // The data chunk declares size 0, but 400 bytes follow to the end of the file. chunks reports
    // both sizes and still says the file can be written.
    EXPECT_NE(r.out.find("\"data\" offset 54 rozmiar 0 (naprawdę 400, do końca zbioru)\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("zapis możliwy"), std::string::npos);
}

TEST_F(Tool, EnvelopeCountsPoints) {
    // The envelope sidecar is 131 bytes: 128 filler bytes, then the bytes 1, 2 and 3, which
    // --values prints as three points.
    std::string obw(128, 'h');
    obw += std::string{1, 2, 3};
    put("j.OBW", obw);
    const std::string file = put("j.wav", CanonicalWave(Audio(40)));
    Result r = run({"envelope", file, "--values"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "EnvelopePresent=1\nEnvelopeSize=131\nPoints=3\n1 2 3 \n");
    // A recording without an envelope sidecar reports zeros and, without --values, prints no point
    // line.
    r = run({"envelope", put("k.wav", CanonicalWave(Audio(40)))});
    EXPECT_EQ(r.out, "EnvelopePresent=0\nEnvelopeSize=0\nPoints=0\n");
}

TEST(ToolPaths, HostPathsMapThroughTheDriveMap) {
    // The root maps to the root of C:, and ".." segments are resolved before backslashes replace
    // slashes.
    EXPECT_EQ(tool::WindowsPathOfHost("/"), "C:\\");
    EXPECT_EQ(tool::WindowsPathOfHost("/srv/../srv/nagrania/a.wav"), "C:\\srv\\nagrania\\a.wav");
}

TEST_F(Tool, SetOnACaseTwinWritesOnlyItsOwnSidecar) {
    // Two recordings whose names differ only in case, with a sidecar present only for the
    // upper-case one.
    const std::string wave = WaveBuilder().fmt(2, 44100, 16).data(Audio(882)).build();
    const std::string lower = put("Duplikat.wav", wave);
    const std::string upper = put("DUPLIKAT.WAV", wave);
    put("DUPLIKAT.DAT", "Wyk=Inny\r\n");
    // Setting the lower-case twin must create Duplikat.DAT rather than write into DUPLIKAT.DAT,
    // which a lookup ignoring case would find.
    Result r = run({"set", lower, "Wyk=Nowy"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(drive.readFile("DUPLIKAT.DAT"), "Wyk=Inny\r\n");
    ASSERT_TRUE(drive.exists("Duplikat.DAT"));
    EXPECT_EQ(valueOf(run({"show", lower}).out, "Wyk"), "Nowy");
    EXPECT_EQ(valueOf(run({"show", upper}).out, "Wyk"), "Inny");
    // Both sidecars there: each recording keeps to its own.
    r = run({"set", upper, "Wyk=Drugi"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(valueOf(run({"show", lower}).out, "Wyk"), "Nowy");
    EXPECT_EQ(valueOf(run({"show", upper}).out, "Wyk"), "Drugi");
}

TEST_F(Tool, HelpListsTheFieldsWithTheirMeaningAndVersionSaysWhichOne) {
    Result r = run({"--help"});
    EXPECT_EQ(r.rc, 0);
    // Help lists each field on its own line, indented by two spaces, with the name followed by its
    // meaning.
    for (const char* line : {"\n  Tyt  tytuł utworu\n", "\n  Wyk  wykonawca\n",
                             "\n  Obw  ważność w dniach: 1, 7, 30 albo 0 bez ograniczenia\n",
                             "\n  IntMs  koniec wstępu\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    r = run({"--version"});
    EXPECT_EQ(r.rc, 0);
    // Version output is one line that starts with the program name.
    EXPECT_EQ(r.out.rfind("sonvera-tool ", 0), 0u);
    EXPECT_EQ(r.out.back(), '\n');
}

TEST_F(Tool, ShowTakesSeveralFilesEachHeadedByItsName) {
    // 17640 and 8820 bytes give the TotMs values 100 and 50 checked below, so the times show which
    // block belongs to which file.
    const std::string a = put("a.wav", CanonicalWave(Audio(17640)));
    const std::string b = put("b.wav", CanonicalWave(Audio(8820)));
    const std::string missing = host("brak.wav");
    Result r = run({"show", a, b});
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::size_t ha = r.out.find("==> " + a + " <==\n");
    const std::size_t hb = r.out.find("\n==> " + b + " <==\n");
    ASSERT_EQ(ha, 0u) << r.out;
    ASSERT_NE(hb, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("TotMs=100\n"), std::string::npos);
    // The 50 ms value comes after the second header, so each block follows its own header.
    EXPECT_GT(r.out.find("TotMs=50\n"), hb);
    // One file that cannot be read spoils the exit status, not the others' output.
    r = run({"show", "--json", a, missing, b});
    // The missing file in the middle only adds an error to stderr; the JSON array still holds a
    // and b, joined by "},\n".
    EXPECT_EQ(r.rc, tool::kExitFileError);
    EXPECT_EQ(r.out.rfind("[\n{\"file\":\"" + a + "\",", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("},\n{\"file\":\"" + b + "\","), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 4), "}\n]\n") << r.out;
    EXPECT_NE(r.err.find("brak.wav: Nie odnaleziono zbioru (błąd 2)"), std::string::npos);
    // Several files named: an array whatever became of each, even one left, even none.
    r = run({"show", "--json", a, missing});
    EXPECT_EQ(r.rc, tool::kExitFileError);
    EXPECT_EQ(r.out.rfind("[\n{\"file\":\"" + a + "\",", 0), 0u) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 4), "}\n]\n") << r.out;
    // When every named file fails, the output is an empty array rather than nothing.
    r = run({"show", "--json", missing, host("brak2.wav")});
    EXPECT_EQ(r.rc, tool::kExitFileError);
    EXPECT_EQ(r.out, "[]\n");
    // One file named: one object, as ever.
    r = run({"show", "--json", a});
    // A single named file produces a bare object even here, with the file name as its first
    // member.
    EXPECT_EQ(r.out.rfind("{\"file\":", 0), 0u) << r.out;
}

TEST_F(Tool, SetTakesCueTimesInsideTheRecordingAndUnsetsThem) {
    // 17640 bytes give 100 ms, so OutMs=100 lies exactly at the end and is accepted.
    const std::string file = put("c.wav", CanonicalWave(Audio(17640)));  // 100 ms
    Result r = run({"set", file, "OutMs=100", "IntMs=0"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(valueOf(run({"show", file}).out, "OutMs"), "100");
    // An empty value unsets the time and is not a usage error.
    r = run({"set", file, "MixMs="});
    EXPECT_EQ(r.rc, 0) << r.err;
}

// TAKE.WAV is described, take.wav beside it is not: take.wav shows and keeps no word or time
// of TAKE.WAV's, and its save makes its own sidecar of its own description only.
TEST_F(Tool, ACaseTwinNeverReadsOrCopiesTheOtherTwinsDescription) {
    // 44100 * 4 * 2 bytes is two seconds of 4-byte frames at 44100 Hz, long enough to hold an
    // IntMs of one second.
    const std::string wave = CanonicalWave(Audio(44100 * 4 * 2));  // 2 s
    const std::string upper = put("TAKE.WAV", wave);
    const std::string lower = put("take.wav", wave);
    ASSERT_EQ(run({"set", upper, "Tyt=Wielki", "IntMs=00:01.000"}).rc, 0);
    const std::string upperSidecar = drive.readFile("TAKE.DAT");
    const Result shown = run({"show", lower});
    // The lower-case twin shows the placeholder title and a zero time, and nothing from TAKE.DAT.
    EXPECT_EQ(valueOf(shown.out, "Tyt"), "Nie ma opisu");
    EXPECT_EQ(valueOf(shown.out, "IntMs"), "0");
    // Its first save creates take.DAT from its own data only, with Int written as zero, and leaves
    // TAKE.DAT identical.
    const Result r = run({"set", lower, "Wyk=Male"});
    ASSERT_EQ(r.rc, 0) << r.err;
    ASSERT_TRUE(drive.exists("take.DAT"));
    const std::string own = drive.readFile("take.DAT");
    EXPECT_EQ(own.find("Wielki"), std::string::npos) << own;
    EXPECT_NE(own.find("Int=00:00.000"), std::string::npos) << own;
    EXPECT_EQ(drive.readFile("TAKE.DAT"), upperSidecar);
    EXPECT_EQ(valueOf(run({"show", upper}).out, "Tyt"), "Wielki");
}

// "Nie ma opisu" is what an undescribed recording is shown with, never a title a save stores.
TEST_F(Tool, ThePlaceholderTitleIsNeverStoredBySetImportOrTrim) {
    // Skipped where sox is absent, because these cases need a recording written by another program
    // with no description.
    if (std::system("sox --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"set", "Wyk=Ktoś"}, {"trim", "--apply"}}) {
        SCOPED_TRACE(command[0]);
        const std::string file = host(command[0] + ".wav");
        // One second of sine padded with 0.5 s of silence at each end gives 2 s of 8 kHz mono. The
        // path is single-quoted for the shell.
        const std::string sox = "sox -n -r 8000 -c 1 -b 16 '" + file +
                                "' synth 1 sine 440 pad 0.5 0.5 2>/dev/null";
        ASSERT_EQ(std::system(sox.c_str()), 0);
        ASSERT_EQ(valueOf(run({"show", file}).out, "Tyt"), "Nie ma opisu");
        // set with a performer and trim --apply are the two saves checked; each must write an
        // empty title line into the sidecar.
        const Result r = run({command[0], file, command[1]});
        ASSERT_EQ(r.rc, 0) << r.err;
        const std::string sidecar = drive.readFile(command[0] + ".DAT");
        EXPECT_NE(sidecar.find("Tyt=\r\n"), std::string::npos) << sidecar;
        // The placeholder must not reach the recording's own bytes either.
        EXPECT_EQ(drive.readFile(command[0] + ".wav").find("Nie ma opisu"), std::string::npos);
        // Described now, with an empty title.
        EXPECT_EQ(valueOf(run({"show", file}).out, "Tyt"), "<none>");
    }
    // import: a performer from another program's item, no title anywhere.
    const std::string file =
        put("imp.wav", WaveBuilder()
                           .fmt(1, 8000, 16)
                           .list("INFO", InfoItem("IART", "Wykonawca") + InfoItem("ISFT", "Lavf"))
                           .data(Audio(3200))
                           .build());
    // The INFO list has a performer and a software item but no title. import must carry the
    // performer into the sidecar and still store an empty title.
    const Result r = run({"import", file});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(drive.readFile("imp.DAT").find("Tyt=\r\n"), std::string::npos);
    EXPECT_NE(drive.readFile("imp.DAT").find("Wyk=Wykonawca\r\n"), std::string::npos);
}

// A cue time the next load would read as another time is refused with the reason; the form
// that reads back is taken.
TEST_F(Tool, SetRefusesACueTimeThatWouldNotReadBackAsGiven) {
    // Two channels at 8000 Hz with 4-byte frames: 8000 * 4 * 297 bytes is 297 s, or 297000 ms.
    const std::string file = put("long.wav", CanonicalWave(Audio(8000 * 4 * 297), 2, 8000));
    // Each case gives an assignment, its expected exit code, and OutMs as show reports it
    // afterwards; a refused case leaves the previous value.
    struct Case {
        const char* assignment;
        int rc;
        const char* shownOutMs;  // after the call
    } cases[] = {
        {"OutMs=1382", 2, "297000"},   // under half: read as a distance from the end
        {"OutMs=04:55.618", 0, "295618"},
        {"OutMs=200000", 0, "200000"},
    };
    // 1382 ms is under half of 297000 (148500), so a later load would read it as 297000 - 1382 =
    // 295618. The text 04:55.618 names that same instant and is taken, and 200000 is past half and
    // reads back unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assignment);
        const Result r = run({"set", file, c.assignment});
        EXPECT_EQ(r.rc, c.rc) << r.err;
        if (c.rc != 0) {
            EXPECT_NE(r.err.find("odległość od końca"), std::string::npos) << r.err;
        }
        EXPECT_EQ(valueOf(run({"show", file}).out, "OutMs"), c.shownOutMs);
    }
    // A fade-in before the new start would be moved to it.
    ASSERT_EQ(run({"set", file, "NwPMs=10000"}).rc, 0);
    // With the new start at 10 s, a fade-in at 5 s would lie before it. It is refused with the
    // ordering reason instead of being moved.
    const Result r = run({"set", file, "FInMs=5000"});
    EXPECT_EQ(r.rc, 2) << r.err;
    EXPECT_NE(r.err.find("po kolei"), std::string::npos) << r.err;
}

// A format no recording has (65535 channels, a rate of 4294967295 Hz) is refused as the
// dialog refuses other unusable ones, by check and by set.
TEST_F(Tool, AnImpossibleFormatIsRefused) {
    // Builds a minimal 16-bit PCM wave: a 16-byte fmt body of tag, channels, rate, byte rate,
    // block align and bits, followed by 4000 zero bytes of data.
    auto wave = [](uint16_t channels, uint32_t rate) {
        std::string fmt = le16(1) + le16(channels) + le32(rate) + le32(rate * 2u * channels) +
                          le16(static_cast<uint16_t>(2 * channels)) + le16(16);
        std::string body = "WAVEfmt " + le32(16) + fmt + "data" + le32(4000) + std::string(4000, '\0');
        // The RIFF size counts everything after its own size field, starting at "WAVE".
        return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"channels.wav", wave(65535, 44100), "Nieprawidłowa liczba kanałów: 65535"},
        {"rate.wav", wave(2, 4294967295u), "Nieprawidłowa częstotliwość próbkowania: 4294967295 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = put(c.name, c.bytes);
        // check reports the impossible format as a finding with its reason. set treats it as a
        // file error with exit code 1 and writes nothing.
        const Result checked = run({"check", file});
        EXPECT_EQ(checked.rc, tool::kExitFindings);
        EXPECT_NE(checked.out.find(c.why), std::string::npos) << checked.out;
        EXPECT_EQ(run({"set", file, "Tyt=X"}).rc, 1);
        EXPECT_EQ(drive.readFile(c.name), c.bytes);
    }
}

}  // namespace

// A programme of an hour and more: a title-only save keeps every time, times past the hour
// read back as given, every text output shows the hours.
TEST_F(Tool, ALongProgrammeKeepsEveryCueTimeThroughSetAndShowsItsHours) {
    if (std::system("sox --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    const std::string file = host("A61.WAV");
    // sox writes 3660 s of 8000 Hz mono, one minute past the hour.
    ASSERT_EQ(std::system(("sox -n -r 8000 -c 1 -b 16 '" + file + "' trim 0 3660")
                              .c_str()),
              0);
    // Collects twelve millisecond times from show output in a fixed order, so two snapshots
    // compare as vectors.
    auto cueTimesOf = [](const std::string& shown) {
        std::vector<std::string> t;
        for (const char* name : {"TotMs", "IntMs", "OutMs", "MixMs", "NwPMs", "NwKMs", "FInMs",
                                 "FOuMs", "LpPMs", "LpKMs", "FrPMs", "FrKMs"}) {
            t.push_back(valueOf(shown, name));
        }
        return t;
    };
    const std::vector<std::string> before = cueTimesOf(run({"show", file}).out);
    // 3660 s is 3660000 ms.
    EXPECT_EQ(before[0], "3660000");
    // A save that changes only the title must leave every time as it was, above all the ones past
    // the hour.
    Result r = run({"set", file, "Tyt=X"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(cueTimesOf(run({"show", file}).out), before);

    // All three times lie past 60 minutes and within 3660000.
    r = run({"set", file, "IntMs=3630000", "OutMs=3600000", "NwKMs=3659000"});
    ASSERT_EQ(r.rc, 0) << r.err;
    std::string shown = run({"show", file}).out;
    EXPECT_EQ(valueOf(shown, "IntMs"), "3630000");
    EXPECT_EQ(valueOf(shown, "OutMs"), "3600000");
    EXPECT_EQ(valueOf(shown, "NwKMs"), "3659000");
    // The text forms count minutes beyond 59 instead of showing hours: 3660000 ms is 61:00.000 and
    // 3630000 ms is 60:30.000.
    EXPECT_EQ(valueOf(shown, "Tot"), "61:00.000");
    EXPECT_EQ(valueOf(shown, "Int"), "60:30.000");

    // Minutes over 59 and hours written apart are times as given.
    const struct {
        const char* assignment;
        const char* stored;
    } typed[] = {
        {"IntMs=75:00", nullptr},  // past the recording: refused
        {"IntMs=61:00", "3660000"},
        {"IntMs=1:00:30.5", "3630500"},
        {"IntMs=90s", "90000"},
        {"IntMs=15", "15"},
    };
    // 75:00 is 4500000 ms, beyond 3660000, and 61:00 equals the length. 1:00:30.5 is 3600000 +
    // 30000 + 500 = 3630500, "90s" is ninety seconds, and a bare number is milliseconds.
    for (const auto& t : typed) {
        SCOPED_TRACE(t.assignment);
        r = run({"set", file, t.assignment});
        if (t.stored == nullptr) {
            EXPECT_EQ(r.rc, tool::kExitUsage);
            EXPECT_NE(r.err.find("czas poza nagraniem"), std::string::npos) << r.err;
            continue;
        }
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(valueOf(run({"show", file}).out, "IntMs"), t.stored);
    }
}

// What the old workstation saved of a 61-minute programme (every end at 1:00, the hour
// dropped): scan names it, mend-hours puts the hour back on the ends and on nothing else.
TEST_F(Tool, ScanNamesALongProgrammeWhoseHoursWereDroppedAndMendHoursMendsItsEnds) {
    if (std::system("sox --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    const std::string file = host("A61.WAV");
    ASSERT_EQ(std::system(("sox -n -r 8000 -c 1 -b 16 '" + file + "' trim 0 3660")
                              .c_str()),
              0);
    // The sidecar gives the length and the end times as 01:00.000, sixty minutes short of the
    // audio, while Int and the start times are small times.
    put("A61.DAT",
        "Tyt=Audycja\r\nTot=01:00.000\r\nInt=00:30.000\r\nOut=01:00.000\r\nNwP=00:00.000\r\n"
        "NwK=01:00.000\r\nFIn=00:00.000\r\nFOu=01:00.000\r\n");
    // scan compares the length of 01:00.000 in the sidecar with 61:00.000 of real audio, names the
    // three times that sit at that recorded end, and exits with kExitFindings.
    Result r = run({"scan", file});
    EXPECT_EQ(r.rc, tool::kExitFindings);
    EXPECT_NE(r.out.find("czasy zapisane bez godzin: długość 01:00.000 w opisie, 61:00.000 "
                         "naprawdę; NwKMs, FOuMs, OutMs na końcu"),
              std::string::npos)
        << r.out;

    // mend-hours adds the hour to those end times only and prints each change as old -> new.
    r = run({"mend-hours", file});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("NwKMs 01:00.000 -> 61:00.000"), std::string::npos) << r.out;
    const std::string shown = run({"show", file}).out;
    EXPECT_EQ(valueOf(shown, "NwKMs"), "3660000");
    EXPECT_EQ(valueOf(shown, "FOuMs"), "3660000");
    EXPECT_EQ(valueOf(shown, "OutMs"), "3660000");
    EXPECT_EQ(valueOf(shown, "IntMs"), "30000");  // nothing tells whether it lost an hour
    EXPECT_EQ(valueOf(shown, "Tyt"), "Audycja");

    // A second run finds nothing to mend and exits 0, and scan no longer reports the file, so
    // repeating the repair changes nothing.
    r = run({"mend-hours", file});
    EXPECT_EQ(r.rc, 0);
    EXPECT_NE(r.out.find("nic do naprawy"), std::string::npos) << r.out;
    EXPECT_EQ(run({"scan", file}).out.find("bez godzin"), std::string::npos);
}

// rm puts the recording and the companions that are its own into the trash, each with its
// info; a companion another recording uses too stays.
TEST_F(Tool, RmMovesARecordingAndItsOwnCompanionsToTheTrash) {
    // A.WAV alone owns A.DAT and A.OBW. B.DAT is shared because B.WAV and B.MP3 both have the stem
    // B.
    const std::string wav = put("A.WAV", CanonicalWave(Audio(400)));
    put("A.DAT", "Tyt=Stary\r\n");
    put("A.OBW", "obwiednia");
    put("B.WAV", CanonicalWave(Audio(400)));
    put("B.MP3", "\xFF\xFB\x90\x64");
    put("B.DAT", "Tyt=Wspólny\r\n");  // B.WAV's and B.MP3's
    // Removing B.MP3 must leave B.DAT in place, because B.WAV still uses it.
    Result r = run({"rm", wav, host("B.MP3")});
    ASSERT_EQ(r.rc, 0) << r.err;
    // The trash lies under the drive's data home. Each moved file goes into files, with a matching
    // .trashinfo record in info.
    const std::filesystem::path trash = drive.dataHome() / "Trash";
    EXPECT_NE(r.out.find("A.WAV: do kosza " + trash.string() + ", z nim A.DAT, z nim A.OBW"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("zostaje, bo należy też do B.WAV: B.DAT"), std::string::npos) << r.out;
    for (const char* name : {"A.WAV", "A.DAT", "A.OBW", "B.MP3"}) {
        EXPECT_FALSE(drive.exists(name)) << name;
        EXPECT_TRUE(std::filesystem::exists(trash / "files" / name)) << name;
        EXPECT_TRUE(std::filesystem::exists(trash / "info" / (std::string(name) + ".trashinfo")))
            << name;
    }
    EXPECT_EQ(drive.readFile("B.DAT"), "Tyt=Wspólny\r\n");
    EXPECT_TRUE(drive.exists("B.WAV"));
}
