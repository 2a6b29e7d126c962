// Envelope points from decoded PCM: windows of 10 ms, peak of every channel, full scale 131.
#include "audio/envelopemaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "audio/audiofilereader.h"
#include "audiotest.h"

namespace {

using audio::EnvelopeAccumulator;

TEST(EnvelopePoint, FullScaleIs131AndValuesRound) {
    EXPECT_EQ(audio::EnvelopePointOf(0.0), 0);
    EXPECT_EQ(audio::EnvelopePointOf(1.0), 131);
    EXPECT_EQ(audio::EnvelopePointOf(1.7), 131);  // a float file above full scale
    EXPECT_EQ(audio::EnvelopePointOf(0.5), 66);   // 65.5
    EXPECT_EQ(audio::EnvelopePointOf(65.49 / 131), 65);
    EXPECT_EQ(audio::EnvelopePointOf(0.501187), 66);  // -6 dBFS: 65.66
    EXPECT_EQ(audio::EnvelopePointOf(std::nan("")), 0);
}

// Every sample format the reader gives, at half scale, on one channel of a stereo frame.
struct FormatCase {
    const char* name;
    void (*feed)(EnvelopeAccumulator&);
};

// Parameters print as their case name, so test lines read the same on every run.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

const FormatCase kFormats[] = {
    {"S16",
     [](EnvelopeAccumulator& a) {
         const int16_t s[] = {0, -16384};
         a.addS16(s, 1);
     }},
    {"S32",
     [](EnvelopeAccumulator& a) {
         const int32_t s[] = {1 << 30, 0};
         a.addS32(s, 1);
     }},
    {"Float",
     [](EnvelopeAccumulator& a) {
         const float s[] = {0.0f, -0.5f};
         a.addFloat(s, 1);
     }},
    {"Double",
     [](EnvelopeAccumulator& a) {
         const double s[] = {0.5, 0.0};
         a.addDouble(s, 1);
     }},
    {"U8",
     [](EnvelopeAccumulator& a) {
         const uint8_t s[] = {128, 64};
         a.addU8(s, 1);
     }},
    {"S24",
     [](EnvelopeAccumulator& a) {
         const uint8_t s[] = {0, 0, 0, 0x00, 0x00, 0xC0};  // 0, then -0x400000
         a.addS24(s, 1);
     }},
};

class EnvelopeFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(EnvelopeFormats, HalfScaleOnEitherChannelGives66) {
    EnvelopeAccumulator acc(44100, 2);
    GetParam().feed(acc);
    EXPECT_EQ(acc.finish(), std::vector<uint8_t>{66});
}

INSTANTIATE_TEST_SUITE_P(Formats, EnvelopeFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EnvelopeAccumulator, ExtremesOfSixteenBitsAreFullScale) {
    EnvelopeAccumulator acc(8000, 1);
    std::vector<int16_t> s(160, 0);
    s[5] = -32768;   // point 0
    s[100] = 32767;  // point 1
    acc.addS16(s.data(), s.size());
    EXPECT_EQ(acc.finish(), (std::vector<uint8_t>{131, 131}));
}

// Frame f belongs to point f * 100 / rate: a spike on the last frame of a window and one on
// the first frame of the next land in different points, also where a window is not a whole
// number of frames.
struct WindowCase {
    const char* name;
    uint32_t rate;
    uint32_t lastOfFirst;  // last frame of point 0
    uint32_t frames;
    std::size_t points;
};

// Parameters print as their case name, so test lines read the same on every run.
void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.name;
}

class EnvelopeWindows : public ::testing::TestWithParam<WindowCase> {};

TEST_P(EnvelopeWindows, SpikesLandInTheirOwnWindow) {
    const WindowCase& c = GetParam();
    std::vector<int16_t> s(c.frames, 0);
    s[c.lastOfFirst] = 32767;
    s[c.lastOfFirst + 1] = 16384;
    EnvelopeAccumulator acc(c.rate, 1);
    acc.addS16(s.data(), s.size());
    const std::vector<uint8_t> points = acc.finish();
    ASSERT_EQ(points.size(), c.points);
    EXPECT_EQ(points[0], 131);
    EXPECT_EQ(points[1], 66);
    for (std::size_t i = 2; i < points.size(); ++i) EXPECT_EQ(points[i], 0) << "point " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Rates, EnvelopeWindows,
    ::testing::Values(WindowCase{"Rate44100", 44100, 440, 441 * 3, 3},
                      WindowCase{"Rate22050", 22050, 220, 22050, 100},  // 220.5 frames
                      WindowCase{"Rate11025", 11025, 110, 11026, 101},  // 110.25, partial end
                      WindowCase{"Rate32000", 32000, 319, 641, 3}),     // one frame at the end
    [](const auto& info) { return std::string(info.param.name); });

TEST(EnvelopeAccumulator, APartialLastWindowIsAPointAndAnEmptyStreamHasNone) {
    EnvelopeAccumulator empty(44100, 2);
    EXPECT_TRUE(empty.finish().empty());

    EnvelopeAccumulator acc(44100, 2);
    std::vector<int16_t> s(2 * 442, 0);
    s[2 * 441 + 1] = -32768;  // the one frame of the second window, right channel
    acc.addS16(s.data(), 442);
    EXPECT_EQ(acc.finish(), (std::vector<uint8_t>{0, 131}));
}

TEST(EnvelopeAccumulator, BlocksOfAnySizeGiveTheSamePoints) {
    std::vector<int16_t> s(2 * 22050 * 3 / 2);
    uint32_t x = 7;
    for (int16_t& v : s) {
        x = x * 1103515245u + 12345u;
        v = static_cast<int16_t>(x >> 16);
        v = static_cast<int16_t>(v / (1 + (x >> 28)));
    }
    const std::size_t frames = s.size() / 2;
    EnvelopeAccumulator whole(22050, 2);
    whole.addS16(s.data(), frames);
    const std::vector<uint8_t> expected = whole.finish();
    ASSERT_EQ(expected.size(), 150u);
    for (const std::size_t block : {1u, 7u, 221u, 4096u}) {
        EnvelopeAccumulator acc(22050, 2);
        for (std::size_t f = 0; f < frames; f += block)
            acc.addS16(s.data() + 2 * f, std::min(block, frames - f));
        EXPECT_EQ(acc.finish(), expected) << "blocks of " << block << " frames";
    }
}

class EnvelopeFiles : public audiotest::AudioTest {};

TEST_F(EnvelopeFiles, AWaveFileGivesAPointPerTenMillisecondsOfItsAudio) {
    // 0.255 s of stereo: a quiet left channel and a loud burst on the right in point 3.
    audiotest::WaveSpec format{2, 44100, 16, 11246};
    const std::string path = makeWave("a.wav", format, nullptr, [](uint32_t frame, int channel) {
        if (channel == 0) return static_cast<int16_t>(frame % 2 ? 1000 : -1000);
        return static_cast<int16_t>(frame >= 3 * 441 && frame < 4 * 441 ? -30000 : 0);
    });
    const audio::RecordingEnvelope env = audio::MakeEnvelope(path);
    EXPECT_EQ(env.SampleRate, 44100u);
    EXPECT_EQ(env.Channels, 2);
    ASSERT_EQ(env.Points.size(), 26u);
    for (std::size_t i = 0; i < env.Points.size(); ++i)
        EXPECT_EQ(env.Points[i], i == 3 ? 120 : 4) << "point " << i;  // 30000 and 1000 of 32768
}

TEST_F(EnvelopeFiles, MpegFilesGiveAPointForEveryStartedWindowOfTheirDecodedAudio) {
    for (const char* name : {"sine1k-6dB.mp3", "sine1k-6dB.mp2"}) {
        int rate = 0, channels = 0;
        const std::vector<int16_t> pcm =
            audiotest::decode16(audiotest::fixtureFile(name), &channels, &rate);
        const std::size_t frames = pcm.size() / channels;
        const audio::RecordingEnvelope env =
            audio::MakeEnvelope(audiotest::winPathOf(audiotest::fixtureFile(name)));
        EXPECT_EQ(env.Points.size(), (frames * 100 + rate - 1) / rate) << name;
    }
}

TEST_F(EnvelopeFiles, AFileThatIsNoAudioRaises) {
    std::FILE* f = std::fopen(hostFile("x.wav").c_str(), "wb");
    std::fputs("RIFF not really", f);
    std::fclose(f);
    EXPECT_THROW(audio::MakeEnvelope(audiotest::winPathOf(hostFile("x.wav"))),
                 audio::EAudioReadError);
}

}  // namespace
