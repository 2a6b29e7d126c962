// The loudness meter against the tests' own meter written from the definitions (range at
// ten short-term blocks a second, channel weights, a sixteen times true peak) and against
// libebur128 (integrated loudness and sample peak, which it measures as they are defined),
// over the channel maps, the rates, the sample types and the lengths at the edges of the
// blocks; the conformance cases with their expected figures and tolerances; broadband
// material whose peaks lie between the samples.
#include "audio/loudnessmeter.h"

#include "audio/loudnesskernels.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <utility>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "loudnessreference.h"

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
    bool truePeak = true;  // held to the sixteen times reconstruction (short or sparse peaks)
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

// libebur128 with the channels weighed as the meter weighs them.
Figures libebur128Of(const MeterCase& c, const std::vector<int16_t>& s) {
    ebur128_state* st =
        ebur128_init(c.channels, c.rate,
                     EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_SAMPLE_PEAK |
                         EBUR128_MODE_TRUE_PEAK);
    const std::vector<double> weights = audio::ChannelWeights(c.channels, 0);
    for (unsigned ch = 0; ch < c.channels; ++ch)
        ebur128_set_channel(st, ch,
                            weights[ch] == 0.0   ? EBUR128_UNUSED
                            : weights[ch] == 1.0 ? EBUR128_LEFT
                                                 : EBUR128_LEFT_SURROUND);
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

std::vector<double> asDoubles(const std::vector<int16_t>& s) {
    std::vector<double> out(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) out[i] = s[i] / 32768.0;
    return out;
}

// Integrated loudness and sample peak as libebur128 has them; range and true peak as the
// tests' own meter has them (libebur128 takes the range from one short-term block a second
// and oversamples with a short filter).
void expectAsReferences(const audio::LoudnessFigures& ours, const Figures& libebur128,
                        const loudnessref::Figures& reference, bool truePeak) {
    expectFigure(ours.IntegratedLufs, libebur128.integrated, 0.005, "integrated (libebur128)");
    expectFigure(ours.IntegratedLufs, reference.integrated, 0.005, "integrated (reference)");
    expectFigure(ours.RangeLu, reference.range, 0.01, "range");
    expectFigure(ours.SamplePeakDbfs, libebur128.samplePeak, 1e-6, "sample peak");
    if (truePeak) {
        // Four times oversampled against sixteen.
        EXPECT_LE(ours.TruePeakDbtp, reference.truePeak + 0.2) << "true peak";
        EXPECT_GE(ours.TruePeakDbtp, reference.truePeak - 0.4) << "true peak";
    }
    EXPECT_GE(ours.TruePeakDbtp, ours.SamplePeakDbfs);
}

class MeterAgainstReferences : public ::testing::TestWithParam<MeterCase> {};

TEST_P(MeterAgainstReferences, GivesTheSameFigures) {
    const MeterCase& c = GetParam();
    const std::vector<int16_t> s = samplesOf<int16_t>(c, 32768.0);
    audio::LoudnessMeter meter(c.channels, c.rate);
    meter.add(s.data(), s.size() / c.channels);
    expectAsReferences(meter.figures(), libebur128Of(c, s),
                       loudnessref::measure(asDoubles(s), c.channels, c.rate,
                                            audio::ChannelWeights(c.channels, 0), c.truePeak),
                       c.truePeak);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, MeterAgainstReferences,
    ::testing::Values(MeterCase{"TalkStereo44100", 2, 44100, 20.0, talk, false},
                      MeterCase{"TalkMono48000", 1, 48000, 15.0, talk, false},
                      MeterCase{"TalkFiveOneLfeLeftOut", 6, 48000, 8.0, talk, false},
                      MeterCase{"TalkFourChannelsSurroundsWeigh", 4, 48000, 8.0, talk, false},
                      MeterCase{"TalkFiveChannels", 5, 44100, 8.0, talk, false},
                      MeterCase{"TalkEightChannelsAsSevenOne", 8, 32000, 5.0, talk, false},
                      MeterCase{"ToneStereo96000", 2, 96000, 9.0, toneAndSilence},
                      MeterCase{"ToneMono192000TwiceOversampled", 1, 192000, 5.0, toneAndSilence},
                      MeterCase{"ToneMono8000", 1, 8000, 9.0, toneAndSilence},
                      // Its burst lies at exactly half the rate, where no reconstruction
                      // can tell its peak: the true peak is not compared.
                      MeterCase{"ToneStereo22050", 2, 22050, 9.0, toneAndSilence, false},
                      MeterCase{"OffsetAndHum", 2, 44100, 6.0, offsetAndHum, false},
                      MeterCase{"UnderOneBlockHasNoLoudness", 2, 44100, 0.35, talk},
                      MeterCase{"OneBlockExactly", 2, 48000, 0.4, talk},
                      MeterCase{"UnderThreeSecondsHasNoRange", 2, 44100, 2.95, talk, false},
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
        // The oversampler's last few values of a piece are summed one by one, not in vectors.
        EXPECT_NEAR(b.TruePeakDbtp, a.TruePeakDbtp, 1e-5) << "pieces of " << piece;
    }
}

// 32-bit words and floating point measure as the 16-bit words of the same audio.
TEST(LoudnessMeter, EverySampleTypeMeasuresAlike) {
    const MeterCase c{"tone", 2, 48000, 9.0, toneAndSilence};
    const std::vector<int16_t> shorts = samplesOf<int16_t>(c, 32768.0);
    audio::LoudnessMeter reference(2, c.rate);
    reference.add(shorts.data(), shorts.size() / 2);
    const audio::LoudnessFigures r = reference.figures();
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
    for (const auto& [what, f] : {std::pair{"32-bit words", a.figures()},
                                  std::pair{"float", b.figures()},
                                  std::pair{"double", d.figures()}}) {
        EXPECT_NEAR(f.IntegratedLufs, r.IntegratedLufs, 1e-9) << what;
        EXPECT_NEAR(f.RangeLu, r.RangeLu, 1e-9) << what;
        EXPECT_EQ(f.SamplePeakDbfs, r.SamplePeakDbfs) << what;
        EXPECT_EQ(f.TruePeakDbtp, r.TruePeakDbtp) << what;
    }
}

// ---- Every vector path ---------------------------------------------------------------------

// Puts the widest path back at the end of a test.
struct WidestPathAfterwards {
    ~WidestPathAfterwards() { audio::kernels::UseWidestVectorPathForTesting(); }
};

const char* pathName(audio::kernels::VectorPath p) {
    switch (p) {
        case audio::kernels::VectorPath::Plain:
            return "plain";
        case audio::kernels::VectorPath::Avx2:
            return "AVX2";
        case audio::kernels::VectorPath::Avx512:
            return "AVX-512";
    }
    return "?";
}

// The plain loops, the AVX2 and the AVX-512 copies give the same figures (only the order of
// the sums differs), whichever of them this machine runs; those it cannot are named.
TEST(LoudnessMeter, EveryVectorPathGivesTheSameFigures) {
    using audio::kernels::VectorPath;
    const WidestPathAfterwards restore;
    const MeterCase cases[] = {{"talk, stereo", 2, 44100, 7.0, talk},
                               {"tone and silence, 96 kHz", 2, 96000, 5.0, toneAndSilence},
                               {"talk, 5.1", 6, 48000, 4.0, talk},
                               {"tone, mono 192 kHz", 1, 192000, 4.0, toneAndSilence}};
    for (const MeterCase& c : cases) {
        const std::vector<int16_t> s = samplesOf<int16_t>(c, 32768.0);
        std::vector<float> f(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) f[i] = s[i] / 32768.0f;
        const auto measure = [&](bool floats) {
            audio::LoudnessMeter meter(c.channels, c.rate);
            if (floats)
                meter.add(f.data(), f.size() / c.channels);
            else
                meter.add(s.data(), s.size() / c.channels);
            return meter.figures();
        };
        ASSERT_TRUE(audio::kernels::UseVectorPathForTesting(VectorPath::Plain));
        const audio::LoudnessFigures plain = measure(false), plainFloats = measure(true);
        for (VectorPath p : {VectorPath::Avx2, VectorPath::Avx512}) {
            if (!audio::kernels::UseVectorPathForTesting(p)) {
                std::cout << "[ path     ] " << pathName(p) << ": not on this machine, not run\n";
                continue;
            }
            ASSERT_EQ(audio::kernels::ActiveVectorPath(), p);
            std::cout << "[ path     ] " << pathName(p) << " ran against plain: " << c.name << "\n";
            for (const auto& [ours, theirs, what] :
                 {std::tuple{measure(false), plain, "16-bit"},
                  std::tuple{measure(true), plainFloats, "float"}}) {
                EXPECT_NEAR(ours.IntegratedLufs, theirs.IntegratedLufs, 1e-6)
                    << pathName(p) << ", " << c.name << ", " << what;
                EXPECT_NEAR(ours.RangeLu, theirs.RangeLu, 1e-6)
                    << pathName(p) << ", " << c.name << ", " << what;
                EXPECT_EQ(ours.SamplePeakDbfs, theirs.SamplePeakDbfs)
                    << pathName(p) << ", " << c.name << ", " << what;
                EXPECT_NEAR(ours.TruePeakDbtp, theirs.TruePeakDbtp, 1e-4)
                    << pathName(p) << ", " << c.name << ", " << what;
            }
        }
    }
}

// ---- The conformance cases, the signals made here ------------------------------------------

// A stretch of a 1 kHz sine (or, with cyclesPerSample, a tone at that fraction of the rate
// and a starting phase in degrees) at a peak level, in the channels that sound.
struct Piece {
    double seconds;
    double peakDbfs;
    double cyclesPerSample = 0.0;  // 0: 1 kHz
    double phaseDegrees = 0.0;
    // Seconds over which the tone rises from nothing (a raised cosine): a tone switched on at
    // full level mid-cycle is a step, whose reconstruction rings above the tone's peak.
    double fadeIn = 0.0;
};

struct ConformanceCase {
    std::string name;
    uint32_t rate;
    unsigned channels;
    std::vector<double> channelDb;  // each channel's level against the pieces' (-inf: silent)
    std::vector<Piece> pieces;
    int bits;  // 16 or 24
    enum class What { Integrated, Range, TruePeak } what;
    double expected, above, below;  // the figure and how far above and below it may read
};

void PrintTo(const ConformanceCase& c, std::ostream* os) {
    *os << c.name;
}

// Measures the case, fed to the meter a second at a time as 16- or 24-bit words (the 24-bit
// ones as 32-bit words).
audio::LoudnessFigures measureCase(const ConformanceCase& c) {
    audio::LoudnessMeter meter(c.channels, c.rate);
    std::vector<int32_t> frames;
    std::vector<int16_t> shorts;
    const double fullScale = c.bits == 16 ? 32768.0 : 8388608.0;
    for (const Piece& p : c.pieces) {
        const std::size_t n = static_cast<std::size_t>(std::lround(p.seconds * c.rate));
        const double step = p.cyclesPerSample > 0.0 ? p.cyclesPerSample : 1000.0 / c.rate;
        for (std::size_t at = 0; at < n; at += c.rate) {
            const std::size_t m = std::min<std::size_t>(c.rate, n - at);
            frames.assign(m * c.channels, 0);
            for (std::size_t i = 0; i < m; ++i) {
                // The phase from the sample's number within the piece, exactly, then the sine.
                const double cycles = std::fmod(static_cast<double>(at + i) * step, 1.0);
                double v = std::sin(2 * kPi * cycles + p.phaseDegrees * kPi / 180.0);
                const double t = static_cast<double>(at + i) / c.rate;
                if (t < p.fadeIn) v *= 0.5 - 0.5 * std::cos(kPi * t / p.fadeIn);
                for (unsigned ch = 0; ch < c.channels; ++ch) {
                    const double level = std::pow(10.0, (p.peakDbfs + c.channelDb[ch]) / 20.0);
                    frames[i * c.channels + ch] = static_cast<int32_t>(
                        std::clamp(std::lround(v * level * fullScale),
                                   static_cast<long>(-fullScale), static_cast<long>(fullScale - 1)));
                }
            }
            if (c.bits == 16) {
                shorts.assign(frames.begin(), frames.end());
                meter.add(shorts.data(), m);
            } else {
                for (int32_t& v : frames) v *= 256;
                meter.add(frames.data(), m);
            }
        }
    }
    return meter.figures();
}

class Conformance : public ::testing::TestWithParam<ConformanceCase> {};

TEST_P(Conformance, ReadsWithinTheTolerance) {
    const ConformanceCase& c = GetParam();
    const audio::LoudnessFigures f = measureCase(c);
    const double got = c.what == ConformanceCase::What::Integrated ? f.IntegratedLufs
                       : c.what == ConformanceCase::What::Range    ? f.RangeLu
                                                                   : f.TruePeakDbtp;
    EXPECT_LE(got, c.expected + c.above) << "expected " << c.expected;
    EXPECT_GE(got, c.expected - c.below) << "expected " << c.expected;
    std::cout << "[ figure   ] " << c.name << ": expected " << c.expected << " +" << c.above
              << "/-" << c.below << ", got " << got << "\n";
}

std::vector<ConformanceCase> conformanceCases() {
    using W = ConformanceCase::What;
    const std::vector<double> stereo = {0.0, 0.0};
    std::vector<ConformanceCase> cases;
    struct Rate {
        uint32_t hz;
        const char* name;
    };
    for (const Rate& r : {Rate{44100, "44k1"}, Rate{48000, "48k"}, Rate{96000, "96k"},
                          Rate{192000, "192k"}}) {
        const auto named = [&](const char* what) {
            return std::string(what) + "At" + r.name;
        };
        cases.push_back({named("Loudness1SineMinus23"), r.hz, 2, stereo, {{20, -23}}, 16,
                         W::Integrated, -23.0, 0.1, 0.1});
        cases.push_back({named("Loudness2SineMinus33"), r.hz, 2, stereo, {{20, -33}}, 16,
                         W::Integrated, -33.0, 0.1, 0.1});
        cases.push_back({named("Loudness3QuietEndsGatedOut"), r.hz, 2, stereo,
                         {{10, -36}, {60, -23}, {10, -36}}, 16, W::Integrated, -23.0, 0.1, 0.1});
        cases.push_back({named("Loudness4SilentEndsGatedOut"), r.hz, 2, stereo,
                         {{10, -72}, {10, -36}, {60, -23}, {10, -36}, {10, -72}}, 16,
                         W::Integrated, -23.0, 0.1, 0.1});
        cases.push_back({named("Loudness5StepsUpAndDown"), r.hz, 2, stereo,
                         {{20, -26}, {20.1, -20}, {20, -26}}, 16, W::Integrated, -23.0, 0.1, 0.1});
        // Five channels L R C Ls Rs at -28, -28, -24, -30, -30 dBFS.
        cases.push_back({named("Loudness6FiveChannels"), r.hz, 5,
                         {-28.0, -28.0, -24.0, -30.0, -30.0}, {{20, 0}}, 16, W::Integrated, -23.0,
                         0.1, 0.1});
        // The true peak: tones at a quarter, a sixth and an eighth of the rate, their crests
        // on a sample or between samples.
        cases.push_back({named("TruePeak15QuarterRateOnTheSamples"), r.hz, 2, stereo,
                         {{3, -6.0, 0.25, 0.0, 0.02}}, 24, W::TruePeak, -6.0, 0.2, 0.4});
        cases.push_back({named("TruePeak16QuarterRate45Degrees"), r.hz, 2, stereo,
                         {{3, -6.0, 0.25, 45.0, 0.02}}, 24, W::TruePeak, -6.0, 0.2, 0.4});
        cases.push_back({named("TruePeak17SixthRate60Degrees"), r.hz, 2, stereo,
                         {{3, -6.0, 1.0 / 6, 60.0, 0.02}}, 24, W::TruePeak, -6.0, 0.2, 0.4});
        cases.push_back({named("TruePeak18EighthRate67Degrees"), r.hz, 2, stereo,
                         {{3, -6.0, 0.125, 67.5, 0.02}}, 24, W::TruePeak, -6.0, 0.2, 0.4});
        cases.push_back({named("TruePeak19QuarterRateAboveFullScale"), r.hz, 2, stereo,
                         {{3, 3.0, 0.25, 45.0, 0.02}}, 24, W::TruePeak, 3.0, 0.2, 0.4});
    }
    for (uint32_t rate : {44100u, 48000u}) {
        const auto named = [&](const char* what) {
            return std::string(what) + "At" + (rate == 44100 ? "44k1" : "48k");
        };
        cases.push_back({named("Range1MinusTwentyThenThirty"), rate, 2, stereo,
                         {{20, -20}, {20, -30}}, 16, W::Range, 10.0, 1.0, 1.0});
        cases.push_back({named("Range2MinusTwentyThenFifteen"), rate, 2, stereo,
                         {{20, -20}, {20, -15}}, 16, W::Range, 5.0, 1.0, 1.0});
        cases.push_back({named("Range3MinusFortyThenTwenty"), rate, 2, stereo,
                         {{20, -40}, {20, -20}}, 16, W::Range, 20.0, 1.0, 1.0});
        cases.push_back({named("Range4FiveSteps"), rate, 2, stereo,
                         {{20, -50}, {20, -35}, {20, -20}, {20, -35}, {20, -50}}, 16, W::Range,
                         15.0, 1.0, 1.0});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, Conformance, ::testing::ValuesIn(conformanceCases()),
                         [](const ::testing::TestParamInfo<ConformanceCase>& info) {
                             return info.param.name;
                         });

// ---- The range ten times a second, the true peak of broadband material ---------------------

// 3 s at -20 dBFS then 3 s at -30 dBFS: the short-term loudness passes through every level
// between, which one block a second sees only twice.
TEST(LoudnessMeter, RangeOfTwoStepsFollowsTheShortTermTenTimesASecond) {
    const MeterCase c{"two steps", 2, 48000, 6.0, [](double t, unsigned) {
                          return (t < 3.0 ? 0.1 : 0.0316227766) * std::sin(2 * kPi * 1000.0 * t);
                      }};
    const std::vector<int16_t> s = samplesOf<int16_t>(c, 32768.0);
    audio::LoudnessMeter meter(c.channels, c.rate);
    meter.add(s.data(), s.size() / c.channels);
    const loudnessref::Figures r =
        loudnessref::measure(asDoubles(s), c.channels, c.rate, {1.0, 1.0}, false);
    std::cout << "[ figure   ] two steps: range " << meter.figures().RangeLu << " LU, reference "
              << r.range << " LU\n";
    EXPECT_NEAR(meter.figures().RangeLu, r.range, 0.01);
    // One block a second would see only the two levels: 10 LU.
    EXPECT_LT(meter.figures().RangeLu, 9.0);
}

// Tones whose crests lie a quarter or three quarters of the way between two samples (a
// quarter of the rate at 22.5 and 67.5 degrees, an eighth at 22.5) read their peak, as do
// those whose crests lie halfway, at every rate.
TEST(LoudnessMeter, CrestsAtEveryPhaseBetweenTheSamplesReadTheirPeak) {
    struct Tone {
        double cyclesPerSample, phaseDegrees;
    };
    for (uint32_t rate : {44100u, 96000u, 192000u})
        for (const Tone& tone : {Tone{0.25, 22.5}, Tone{0.25, 67.5}, Tone{0.125, 22.5},
                                 Tone{0.25, 45.0}}) {
            const double amplitude = 0.5;
            std::vector<float> x(rate / 4);
            for (std::size_t i = 0; i < x.size(); ++i) {
                const double t = static_cast<double>(i) / rate;
                const double fade = t < 0.02 ? 0.5 - 0.5 * std::cos(kPi * t / 0.02) : 1.0;
                x[i] = static_cast<float>(
                    fade * amplitude *
                    std::sin(2 * kPi * tone.cyclesPerSample * static_cast<double>(i) +
                             tone.phaseDegrees * kPi / 180.0));
            }
            audio::LoudnessMeter meter(1, rate);
            meter.add(x.data(), x.size());
            const audio::LoudnessFigures f = meter.figures();
            // Twice oversampled (192 kHz), a quarter-sample crest is an eighth of a period
            // from the nearest value.
            const double within = rate >= 192000 && tone.phaseDegrees != 45.0 ? 0.7 : 0.05;
            EXPECT_NEAR(f.TruePeakDbtp, audio::AmplitudeDb(amplitude), within)
                << rate << " Hz, " << tone.cyclesPerSample << " of the rate at "
                << tone.phaseDegrees << " degrees";
            EXPECT_LT(f.SamplePeakDbfs, audio::AmplitudeDb(amplitude) - 0.3);
        }
}

struct PeakMaterial {
    const char* name;
    uint32_t rate;
    std::function<std::vector<double>(uint32_t rate)> make;  // mono, 1.0 full scale
};

void PrintTo(const PeakMaterial& c, std::ostream* os) {
    *os << c.name;
}

uint32_t nextRandom(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

// Music with a bright top (a buzz of harmonics up to 15 kHz and noise), driven into the
// limit and clipped there, as a loud master is; then talk.
std::vector<double> clippedMaster(uint32_t rate) {
    std::vector<double> out(static_cast<std::size_t>(rate) * 2);
    uint32_t seed = 11;
    double low = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double v = 0.0;
        for (int h = 1; 110.0 * h < 15000.0; ++h) v += std::sin(2 * kPi * 110.0 * h * t + h) / h;
        const double noise = static_cast<double>(nextRandom(seed)) / (1 << 23) - 1.0;
        low = 0.5 * low + 0.5 * noise;
        v = 0.5 * v + 0.6 * low;
        out[i] = t < 1.2 ? std::clamp(2.0 * v, -1.0, 1.0) : 0.05 * v;
    }
    return out;
}

// A 5 kHz square wave at full scale, sample by sample as a generator writes it.
std::vector<double> squareWave(uint32_t rate) {
    std::vector<double> out(rate);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::fmod(static_cast<double>(i) * 5000.0 / rate, 1.0) < 0.5 ? 32767.0 / 32768.0
                                                                              : -1.0;
    return out;
}

// Sibilants: noise from 4 to 12 kHz in bursts, loud.
std::vector<double> sibilants(uint32_t rate) {
    std::vector<double> out(rate);
    uint32_t seed = 5;
    double a = 0.0, b = 0.0, prev = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double noise = static_cast<double>(nextRandom(seed)) / (1 << 23) - 1.0;
        const double high = noise - prev;  // above about 4 kHz
        prev = noise;
        a = 0.35 * a + 0.65 * high;  // below about 12 kHz
        b = a;
        const double burst = (i / (rate / 8)) % 2 == 0 ? 1.0 : 0.1;
        out[i] = std::clamp(0.9 * burst * b, -1.0, 1.0);
    }
    return out;
}

class TruePeakOfBroadbandMaterial : public ::testing::TestWithParam<PeakMaterial> {};

TEST_P(TruePeakOfBroadbandMaterial, ReadsCloseToASixteenTimesReconstruction) {
    const PeakMaterial& c = GetParam();
    const std::vector<double> x = c.make(c.rate);
    std::vector<float> floats(x.begin(), x.end());
    audio::LoudnessMeter meter(1, c.rate);
    meter.add(floats.data(), floats.size());
    const double ours = meter.figures().TruePeakDbtp;
    const double exact = loudnessref::truePeak16Db(x.data(), x.size(), 1);
    std::cout << "[ figure   ] " << c.name << ": sixteen times " << exact << " dBTP, got " << ours
              << " dBTP\n";
    EXPECT_LE(ours, exact + 0.2);
    EXPECT_GE(ours, exact - 0.4);
}

INSTANTIATE_TEST_SUITE_P(
    Material, TruePeakOfBroadbandMaterial,
    ::testing::Values(PeakMaterial{"ClippedMasterThenTalk44k1", 44100, clippedMaster},
                      PeakMaterial{"SquareWave5kHz48k", 48000, squareWave},
                      PeakMaterial{"SquareWave5kHz44k1", 44100, squareWave},
                      PeakMaterial{"Sibilants48k", 48000, sibilants}),
    [](const ::testing::TestParamInfo<PeakMaterial>& info) { return std::string(info.param.name); });

// ---- The channel weights ---------------------------------------------------------------------

struct WeightCase {
    const char* name;
    unsigned channels;
    uint32_t mask;
    std::vector<double> weights;  // where each speaker stands, as the weights say
};

void PrintTo(const WeightCase& c, std::ostream* os) {
    *os << c.name;
}

class ChannelWeightsOf : public ::testing::TestWithParam<WeightCase> {};

TEST_P(ChannelWeightsOf, WeighEachSpeakerByWhereItStands) {
    const WeightCase& c = GetParam();
    EXPECT_EQ(audio::ChannelWeights(c.channels, c.mask), c.weights);
}

// Front, centre, behind and above 1; beside the listener (60 to 120 degrees) 1.41; the LFE
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ChannelWeightsOf,
    ::testing::Values(
        WeightCase{"MonoWithoutMask", 1, 0, {1.0}},
        WeightCase{"StereoWithoutMask", 2, 0, {1.0, 1.0}},
        WeightCase{"FiveOneWithoutMask", 6, 0, {1.0, 1.0, 1.0, 0.0, 1.41, 1.41}},
        WeightCase{"SevenChannelsWithoutMaskAsSevenOne", 7, 0,
                   {1.0, 1.0, 1.0, 0.0, 1.0, 1.0, 1.41}},
        WeightCase{"EightChannelsWithoutMaskAsSevenOne", 8, 0,
                   {1.0, 1.0, 1.0, 0.0, 1.0, 1.0, 1.41, 1.41}},
        WeightCase{"ThreeOneMask", 4, 0xF, {1.0, 1.0, 1.0, 0.0}},
        WeightCase{"QuadMaskBackPairBeside", 4, 0x33, {1.0, 1.0, 1.41, 1.41}},
        WeightCase{"FiveOneBackMask", 6, 0x3F, {1.0, 1.0, 1.0, 0.0, 1.41, 1.41}},
        WeightCase{"FiveOneSideMask", 6, 0x60F, {1.0, 1.0, 1.0, 0.0, 1.41, 1.41}},
        WeightCase{"SevenOneMaskBackPairBehind", 8, 0x63F,
                   {1.0, 1.0, 1.0, 0.0, 1.0, 1.0, 1.41, 1.41}},
        WeightCase{"BackCentreAndHeightWeighOne", 5, 0x1107, {1.0, 1.0, 1.0, 1.0, 1.0}},
        WeightCase{"ChannelsBeyondTheMaskWeighOne", 4, 0x3, {1.0, 1.0, 1.0, 1.0}},
        WeightCase{"MaskNamingMoreThanThereAre", 2, 0x3F, {1.0, 1.0}}),
    [](const ::testing::TestParamInfo<WeightCase>& info) { return std::string(info.param.name); });

}  // namespace
