// sonvera-tool trim: suggested new start and new end on sox-made recordings with known
// silences; --apply stores them (fades moved inside) and leaves the audio bytes alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "tooltest.h"
#include "wavebuilder.h"

namespace {

using namespace testwave;

// "MM:SS.mmm" after marker in text, as milliseconds; -1 when missing.
int32_t timeAfter(const std::string& text, const std::string& marker) {
    // Reads the nine characters after the marker as minutes, seconds and milliseconds; "01:02.345"
    // gives 60000 + 2000 + 345 = 62345.
    const std::size_t at = text.find(marker);
    // Returns -1 when the marker is absent or fewer than nine characters follow it.
    if (at == std::string::npos || at + marker.size() + 9 > text.size()) return -1;
    const std::string t = text.substr(at + marker.size(), 9);
    return std::atoi(t.substr(0, 2).c_str()) * 60000 + std::atoi(t.substr(3, 2).c_str()) * 1000 +
           std::atoi(t.substr(6, 3).c_str());
}

std::string valueOf(const std::string& out, const std::string& key) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "<none>";
}

// Body of the first "data" chunk, or an empty string when the file has none.
std::string dataChunk(const std::string& file) {
    for (const FoundChunk& c : WalkChunks(file))
        if (c.id == "data") return c.body;
    return {};
}

struct TrimCase {
    const char* name;
    const char* format;
};

// Runs each test once per TrimCase, so both sample rates and channel counts are checked.
class Trim : public tooltest::ToolTest, public ::testing::WithParamInterface<TrimCase> {};

// 1.5 s of silence, 3 s of tone, 2 s of silence: the sound is 1500 ... 4500 ms.
TEST_P(Trim, SuggestsTheBoundsOfTheSoundWithinTwentyMilliseconds) {
    // Builds 1.5 s of silence, 3 s of tone and 2 s of silence; skips the test when sox is missing.
    if (!sox("a.wav", GetParam().format, "synth 3 sine 440 gain -6 pad 1.5 2"))
        GTEST_SKIP() << "sox is not installed";
    const Result r = run({"trim", host("a.wav")});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NEAR(timeAfter(r.out, "nowy początek "), 1500, 20) << r.out;
    EXPECT_NEAR(timeAfter(r.out, "nowy koniec "), 4500, 20) << r.out;
}

// The case name becomes the test name suffix.
INSTANTIATE_TEST_SUITE_P(Recordings, Trim,
                         ::testing::Values(TrimCase{"Wave44kStereo", "-r 44100 -c 2 -b 16"},
                                           TrimCase{"Wave22kMono", "-r 22050 -c 1 -b 16"}),
                         [](const auto& info) { return std::string(info.param.name); });

class TrimApply : public tooltest::ToolTest {};

TEST_F(TrimApply, StoresTheTimesMovesTheFadesInsideAndKeepsTheAudio) {
    if (!sox("a.wav", "-r 44100 -c 2 -b 16", "synth 3 sine 440 gain -6 pad 1.5 2"))
        GTEST_SKIP() << "sox is not installed";
    const std::string file = host("a.wav");
    // Sets a fade-in before the sound and a fade-out after it, so the test can see trim move both.
    ASSERT_EQ(run({"set", file, "Tyt=Cisza wokół", "FInMs=100", "FOuMs=6400"}).rc, 0);
    const std::string audio = dataChunk(drive.readFile("a.wav"));
    // Four bytes per stereo 16-bit frame over 6.5 s: 4 × 44100 × 13 / 2 = 1146600 bytes.
    ASSERT_EQ(audio.size(), 4u * 44100 * 13 / 2);

    const Result r = run({"trim", "--apply", "--threshold", "-40", file});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find(", zapisane\n"), std::string::npos) << r.out;
    const std::string shown = run({"show", file}).out;
    const int start = std::stoi(valueOf(shown, "NwPMs"));
    const int end = std::stoi(valueOf(shown, "NwKMs"));
    EXPECT_NEAR(start, 1500, 20);
    EXPECT_NEAR(end, 4500, 20);
    EXPECT_EQ(std::stoi(valueOf(shown, "FInMs")), start);  // was 100, before the new start
    EXPECT_EQ(std::stoi(valueOf(shown, "FOuMs")), end);    // was 6400, after the new end
    EXPECT_EQ(valueOf(shown, "Tyt"), "Cisza wokół");
    // The audio bytes must match those read before trim.
    EXPECT_EQ(dataChunk(drive.readFile("a.wav")), audio);
}

TEST_F(TrimApply, SilenceAloneChangesNothingAndBadInputIsReported) {
    const std::string silent = put("s.wav", CanonicalWave(std::string(4 * 4410, '\0')));
    Result r = run({"trim", "--apply", silent});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, silent + ": sama cisza, czasy bez zmian\n");
    // Silence alone must leave no s.DAT beside the file.
    EXPECT_FALSE(drive.exists("s.DAT"));

    const std::string broken = put("b.wav", "RIFF....WAVEnothing");
    r = run({"trim", broken});
    EXPECT_EQ(r.rc, tool::kExitFileError);
    EXPECT_NE(r.err.find(broken + ": nie można odczytać dźwięku"), std::string::npos);
    // Each threshold value must be rejected with the usage exit code.
    for (const char* bad : {"0", "-200", "abc", "5"})
        EXPECT_EQ(run({"trim", "--threshold", bad, silent}).rc, tool::kExitUsage) << bad;
    // trim without a file is a usage error.
    EXPECT_EQ(run({"trim"}).rc, tool::kExitUsage);
}

}  // namespace
