// The loudness meter against libebur128 measuring the same samples: integrated loudness,
// loudness range, sample peak and true peak, over the channel maps, the rates (four, two and
// no times oversampling), the sample types and the lengths at the edges of the blocks.
#include "audio/loudnessmeter.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A value of full scale 1.0 at a time (seconds) in a channel.
using Signal = std::function<double(double t, unsigned channel)>;

// Talk-like: noise bursts and a low voice, quieter every other second, a louder last third.
double talk(double t, unsigned c) {
    uint32_t seed = static_cast<uint32_t>(t * 96000.0) * 2654435761u + c * 40503u;
    seed ^= seed >> 13;
    seed *= 0x5bd1e995u;
    seed ^= seed >> 15;
    const double noise = static_cast<double>(seed & 0xffff) / 32768.0 - 1.0;
    const double level = (std::fmod(t, 2.0) < 1.0 ? 0.3 : 0.03) * (t > 12.0 ? 2.5 : 1.0);
    return level * (0.4 * noise + 0.5 * std::sin(2 * kPi * (140.0 + 20 * c) * t));
}

// A tone with silences and a quarter-rate burst (its peaks between the samples).
double toneAndSilence(double t, unsigned c) {
    if (t > 3.0 && t < 3.01) return 0.8 * std::sin(2 * kPi * t * 11025.0 + kPi / 4);
    if (std::fmod(t, 4.0) > 2.5) return 0.0;
    return 0.25 * std::sin(2 * kPi * (1000.0 + 250 * c) * t);
}

// An offset of a quarter of full scale under a 40 Hz hum: the high-pass must take the
// offset away and keep the hum.
double offsetAndHum(double t, unsigned) {
    return 0.25 + 0.2 * std::sin(2 * kPi * 40.0 * t);
}

double silence(double, unsigned) {
    return 0.0;
}

struct MeterCase {
    const char* name;
    unsigned channels;
    uint32_t rate;
    double seconds;
    Signal signal;
};

void PrintTo(const MeterCase& c, std::ostream* os) {
    *os << c.name;
}

template <class T>
std::vector<T> samplesOf(const MeterCase& c, double fullScale) {
    const std::size_t frames = static_cast<std::size_t>(c.seconds * c.rate);
    std::vector<T> out(frames * c.channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (unsigned ch = 0; ch < c.channels; ++ch) {
            const double v = std::clamp(c.signal(static_cast<double>(i) / c.rate, ch), -1.0,
                                        32767.0 / 32768.0);
            out[i * c.channels + ch] =
                fullScale == 1.0 ? static_cast<T>(v) : static_cast<T>(std::lround(v * fullScale));
        }
    return out;
}

struct Figures {
    double integrated, range, samplePeak, truePeak;
};

Figures libebur128Of(const MeterCase& c, const std::vector<int16_t>& s) {
    ebur128_state* st =
        ebur128_init(c.channels, c.rate,
                     EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_SAMPLE_PEAK |
                         EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_short(st, s.data(), s.size() / c.channels);
    Figures f{};
    ebur128_loudness_global(st, &f.integrated);
    if (ebur128_loudness_range(st, &f.range) != EBUR128_SUCCESS) f.range = 0.0;
    double sp = 0.0, tp = 0.0;
    for (unsigned ch = 0; ch < c.channels; ++ch) {
        double v = 0.0;
        ebur128_sample_peak(st, ch, &v);
        sp = std::max(sp, v);
        ebur128_true_peak(st, ch, &v);
        tp = std::max(tp, v);
    }
    ebur128_destroy(&st);
    f.samplePeak = audio::AmplitudeDb(sp);
    f.truePeak = audio::AmplitudeDb(tp);
    return f;
}

// Equal within tol, or both the same infinity.
void expectFigure(double ours, double theirs, double tol, const char* what) {
    if (std::isinf(theirs)) {
        EXPECT_EQ(ours, theirs) << what;
    } else {
        EXPECT_NEAR(ours, theirs, tol) << what;
    }
}

void expectAsLibebur128(const audio::LoudnessFigures& ours, const Figures& theirs) {
    expectFigure(ours.IntegratedLufs, theirs.integrated, 0.005, "integrated");
    expectFigure(ours.RangeLu, theirs.range, 0.005, "range");
    expectFigure(ours.SamplePeakDbfs, theirs.samplePeak, 1e-6, "sample peak");
    expectFigure(ours.TruePeakDbtp, theirs.truePeak, 1e-4, "true peak");
}

class MeterAgainstLibebur128 : public ::testing::TestWithParam<MeterCase> {};

TEST_P(MeterAgainstLibebur128, GivesTheSameFigures) {
    const MeterCase& c = GetParam();
    const std::vector<int16_t> s = samplesOf<int16_t>(c, 32768.0);
    audio::LoudnessMeter meter(c.channels, c.rate);
    meter.add(s.data(), s.size() / c.channels);
    expectAsLibebur128(meter.figures(), libebur128Of(c, s));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, MeterAgainstLibebur128,
    ::testing::Values(MeterCase{"TalkStereo44100", 2, 44100, 20.0, talk},
                      MeterCase{"TalkMono48000", 1, 48000, 15.0, talk},
                      MeterCase{"TalkFiveOneLfeLeftOut", 6, 48000, 8.0, talk},
                      MeterCase{"TalkFourChannelsSurroundsWeigh", 4, 48000, 8.0, talk},
                      MeterCase{"TalkFiveChannels", 5, 44100, 8.0, talk},
                      MeterCase{"TalkEightChannelsLastTwoLeftOut", 8, 32000, 5.0, talk},
                      MeterCase{"ToneStereo96000TwiceOversampled", 2, 96000, 9.0, toneAndSilence},
                      MeterCase{"ToneMono192000NotOversampled", 1, 192000, 5.0, toneAndSilence},
                      MeterCase{"ToneMono8000", 1, 8000, 9.0, toneAndSilence},
                      MeterCase{"ToneStereo22050", 2, 22050, 9.0, toneAndSilence},
                      MeterCase{"OffsetAndHum", 2, 44100, 6.0, offsetAndHum},
                      MeterCase{"UnderOneBlockHasNoLoudness", 2, 44100, 0.35, talk},
                      MeterCase{"OneBlockExactly", 2, 48000, 0.4, talk},
                      MeterCase{"UnderThreeSecondsHasNoRange", 2, 44100, 2.95, talk},
                      MeterCase{"Silence", 2, 44100, 4.0, silence}),
    [](const ::testing::TestParamInfo<MeterCase>& info) { return std::string(info.param.name); });

// Whatever pieces the decoder hands over, the figures are those of the whole.
TEST(LoudnessMeter, PiecesOfAnySizeGiveTheFiguresOfTheWhole) {
    const MeterCase c{"talk", 2, 44100, 7.0, talk};
    const std::vector<int16_t> s = samplesOf<int16_t>(c, 32768.0);
    audio::LoudnessMeter whole(c.channels, c.rate);
    whole.add(s.data(), s.size() / c.channels);
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4097}, std::size_t{4410}}) {
        audio::LoudnessMeter pieces(c.channels, c.rate);
        for (std::size_t at = 0; at < s.size() / c.channels; at += piece)
            pieces.add(s.data() + at * c.channels,
                       std::min(piece, s.size() / c.channels - at));
        const audio::LoudnessFigures a = whole.figures(), b = pieces.figures();
        // Only the rounding differs where the filter takes a piece's last samples one by one.
        EXPECT_NEAR(b.IntegratedLufs, a.IntegratedLufs, 1e-6) << "pieces of " << piece;
        EXPECT_NEAR(b.RangeLu, a.RangeLu, 1e-6) << "pieces of " << piece;
        EXPECT_EQ(b.SamplePeakDbfs, a.SamplePeakDbfs) << "pieces of " << piece;
        EXPECT_EQ(b.TruePeakDbtp, a.TruePeakDbtp) << "pieces of " << piece;
    }
}

// 32-bit words and floating point measure as the 16-bit words of the same audio.
TEST(LoudnessMeter, EverySampleTypeMeasuresAlike) {
    const MeterCase c{"tone", 2, 48000, 9.0, toneAndSilence};
    const std::vector<int16_t> shorts = samplesOf<int16_t>(c, 32768.0);
    const Figures reference = libebur128Of(c, shorts);
    std::vector<int32_t> ints(shorts.size());
    std::vector<float> floats(shorts.size());
    std::vector<double> doubles(shorts.size());
    for (std::size_t i = 0; i < shorts.size(); ++i) {
        ints[i] = static_cast<int32_t>(shorts[i]) * 65536;
        floats[i] = static_cast<float>(shorts[i] / 32768.0);
        doubles[i] = shorts[i] / 32768.0;
    }
    audio::LoudnessMeter a(2, c.rate), b(2, c.rate), d(2, c.rate);
    a.add(ints.data(), ints.size() / 2);
    b.add(floats.data(), floats.size() / 2);
    d.add(doubles.data(), doubles.size() / 2);
    {
        SCOPED_TRACE("32-bit words");
        expectAsLibebur128(a.figures(), reference);
    }
    {
        SCOPED_TRACE("float");
        expectAsLibebur128(b.figures(), reference);
    }
    {
        SCOPED_TRACE("double");
        expectAsLibebur128(d.figures(), reference);
    }
}

}  // namespace
