// Leading and trailing silence: the threshold, the hold that ignores short noises, and the
// millisecond grid at any sample rate.
#include "audio/silencefinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audiotest.h"

namespace {

using audio::FindSoundBounds;

float dB(double db) {
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

// Millisecond peaks: silence at -70 dB everywhere, sound at level in [from, to).
std::vector<float> peaks(std::size_t total, std::size_t from, std::size_t to, double level = -6) {
    std::vector<float> p(total, dB(-70));
    for (std::size_t i = from; i < to; ++i) p[i] = dB(level);
    return p;
}

struct BoundsCase {
    const char* name;
    std::vector<float> peaks;
    double thresholdDb;
    int32_t start, end;  // -1: all silence
};

class SoundBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(SoundBounds, StartAndEndOfTheLastingSound) {
    const BoundsCase& c = GetParam();
    const auto b = FindSoundBounds(c.peaks, c.thresholdDb);
    if (c.start < 0) {
        EXPECT_FALSE(b.has_value());
        return;
    }
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->StartMs, c.start);
    EXPECT_EQ(b->EndMs, c.end);
}

std::vector<float> withBreath() {
    std::vector<float> p = peaks(5000, 1500, 3000);
    for (std::size_t i = 700; i < 730; ++i) p[i] = dB(-20);    // a breath of 30 ms
    for (std::size_t i = 4000; i < 4010; ++i) p[i] = dB(-10);  // a click after the end
    return p;
}

std::vector<float> withGaps() {
    // Speech-like: sound with a 5 ms dip every 40 ms still lasts.
    std::vector<float> p = peaks(3000, 1000, 2000);
    for (std::size_t i = 1010; i < 2000; i += 40)
        for (std::size_t k = 0; k < 5; ++k) p[i + k] = dB(-60);
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundBounds,
    ::testing::Values(
        BoundsCase{"PlainSound", peaks(6500, 1500, 4500), -45, 1500, 4500},
        BoundsCase{"SoundFromTheFirstMillisecond", peaks(1000, 0, 1000), -45, 0, 1000},
        BoundsCase{"BreathAndClickInTheSilenceDoNotCount", withBreath(), -45, 1500, 3000},
        BoundsCase{"ShortDipsInsideSoundDoNotEndIt", withGaps(), -45, 1000, 2000},
        BoundsCase{"QuietSoundBelowTheThresholdIsSilence", peaks(3000, 1000, 2000, -50), -45, -1,
                   -1},
        BoundsCase{"ALowerThresholdHearsIt", peaks(3000, 1000, 2000, -50), -55, 1000, 2000},
        BoundsCase{"OnlyANoiseIsAllThereIs", peaks(3000, 1000, 1020, -10), -45, 1000, 1020},
        BoundsCase{"NothingAtAll", std::vector<float>(2000, 0.0f), -45, -1, -1},
        BoundsCase{"Empty", std::vector<float>{}, -45, -1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MillisecondPeaks, FramesFallIntoTheirMillisecondAtAnyRate) {
    // 22 050 Hz: a millisecond is 22.05 frames; frame 22 is still in ms 0, frame 23 in ms 1.
    std::vector<int16_t> s(2 * 2205, 0);  // stereo, 100 ms
    s[2 * 22 + 1] = 32767;
    s[2 * 23] = -16384;
    audio::MillisecondPeaks p(22050, 2);
    p.addS16(s.data(), 1000);  // in two blocks of any size
    p.addS16(s.data() + 2000, 1205);
    const std::vector<float> out = p.finish();
    ASSERT_EQ(out.size(), 100u);
    EXPECT_FLOAT_EQ(out[0], 32767 / 32768.0f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    EXPECT_FLOAT_EQ(out[2], 0.0f);
}

}  // namespace
