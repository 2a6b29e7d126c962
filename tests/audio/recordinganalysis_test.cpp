// The one analysis pass: loudness against the EBU reference signals, and the envelope and
// the silence bounds exactly as the envelope maker and the silence finder give them.
#include "audio/recordinganalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "audio/audiofilereader.h"
#include "audiotest.h"
#include "loudnessreference.h"

namespace {

using audiotest::WaveSpec;

constexpr double kPi = 3.14159265358979323846;

// A 1 kHz sine at peakDbfs (of 16-bit full scale) in every channel.
audiotest::SampleFn sine(double peakDbfs, uint32_t rate) {
    const double amplitude = 32768.0 * std::pow(10.0, peakDbfs / 20.0);
    return [amplitude, rate](uint32_t frame, int) {
        return static_cast<int16_t>(
            std::lround(amplitude * std::sin(2 * kPi * 1000.0 * frame / rate)));
    };
}

struct ReferenceCase {
    const char* name;
    int channels;
    double sineDbfs;
    double lufs;  // what the reference says it measures
};

// Parameters print as their case name, so a failing line reads the same on every run.
void PrintTo(const ReferenceCase& c, std::ostream* os) {
    *os << c.name;
}

class LoudnessReference : public audiotest::AudioTest,
                          public ::testing::WithParamInterface<ReferenceCase> {};

TEST_P(LoudnessReference, TwentySecondsOfSineMeasureAsTheReferenceSays) {
    const ReferenceCase& c = GetParam();
    const uint32_t rate = 48000;
    const std::string path = makeWave("sine.wav", WaveSpec{c.channels, rate, 16, 20 * rate},
                                      nullptr, sine(c.sineDbfs, rate));
    const audio::RecordingAnalysis a = audio::AnalyseRecording(path);
    EXPECT_NEAR(a.Loudness.IntegratedLufs, c.lufs, 0.1);
    EXPECT_NEAR(a.Loudness.RangeLu, 0.0, 0.1);  // a steady tone has no range
    // The sine's peak, as samples and between them.
    EXPECT_NEAR(a.Loudness.SamplePeakDbfs, c.sineDbfs, 0.05);
    EXPECT_NEAR(a.Loudness.TruePeakDbtp, c.sineDbfs, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Sine1kHz, LoudnessReference,
                         ::testing::Values(ReferenceCase{"StereoMinus23", 2, -23.0, -23.0},
                                           ReferenceCase{"StereoMinus33", 2, -33.0, -33.0},
                                           ReferenceCase{"MonoMinus23IsOneChannel", 1, -23.0,
                                                         -26.0}),
                         [](const ::testing::TestParamInfo<ReferenceCase>& info) {
                             return std::string(info.param.name);
                         });

class RecordingAnalysisTest : public audiotest::AudioTest {};

TEST_F(RecordingAnalysisTest, TruePeakSeesThePeakBetweenTheSamples) {
    // A quarter of the rate, 45 degrees off: every sample lies at 0.707 of the peak, -3 dB.
    const double amplitude = 32768.0 * std::pow(10.0, -1.0 / 20.0);
    const std::string path = makeWave("quarter.wav", WaveSpec{1, 48000, 16, 3 * 48000}, nullptr,
                                      [amplitude](uint32_t frame, int) {
                                          return static_cast<int16_t>(std::lround(
                                              amplitude * std::sin(kPi / 2 * frame + kPi / 4)));
                                      });
    const audio::RecordingAnalysis a = audio::AnalyseRecording(path);
    EXPECT_NEAR(a.Loudness.SamplePeakDbfs, -4.0, 0.05);
    EXPECT_NEAR(a.Loudness.TruePeakDbtp, -1.0, 0.2);
}

// Silence, a tone, a short click in the silence after it, silence.
audiotest::SampleFn toneWithSilences(uint32_t rate) {
    return [rate](uint32_t frame, int channel) -> int16_t {
        const double t = static_cast<double>(frame) / rate;
        if (t >= 3.1 && t < 3.105) return 12000;  // a click the finder ignores
        if (t < 0.75 || t >= 2.5) return 0;
        return static_cast<int16_t>(8000 * std::sin(2 * kPi * (440.0 + 110 * channel) * t));
    };
}

struct FormatCase {
    const char* name;
    WaveSpec wave;
};

// Parameters print as their case name, so a failing line reads the same on every run.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class AnalysisFormats : public audiotest::AudioTest,
                        public ::testing::WithParamInterface<FormatCase> {};

TEST_P(AnalysisFormats, EnvelopeAndSoundAreWhatTheMakerAndTheFinderGive) {
    const FormatCase& c = GetParam();
    const std::string path = makeWave("tone.wav", c.wave, nullptr, toneWithSilences(c.wave.rate));
    const audio::RecordingAnalysis a = audio::AnalyseRecording(path);
    const audio::RecordingEnvelope made = audio::MakeEnvelope(path);
    EXPECT_EQ(a.Envelope.Points, made.Points);
    EXPECT_EQ(a.Envelope.SampleRate, made.SampleRate);
    EXPECT_EQ(a.Envelope.Channels, made.Channels);
    EXPECT_EQ(a.SoundKnown, c.wave.bits == 16);
    if (c.wave.bits == 16) {
        const auto found = audio::FindRecordingSound(path, audio::kDefaultSilenceThresholdDb);
        ASSERT_TRUE(found.has_value());
        ASSERT_TRUE(a.Sound.has_value());
        EXPECT_EQ(a.Sound->StartMs, found->StartMs);
        EXPECT_EQ(a.Sound->EndMs, found->EndMs);
        EXPECT_EQ(a.Sound->StartMs, 750);
        EXPECT_EQ(a.Sound->EndMs, 2500);
    }
    // The click, 12000 of 32768, is the peak in every format (8 bits keep less of it).
    EXPECT_NEAR(a.Loudness.SamplePeakDbfs, 20 * std::log10(12000 / 32768.0), 0.25);
    EXPECT_TRUE(std::isfinite(a.Loudness.IntegratedLufs));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AnalysisFormats,
    ::testing::Values(FormatCase{"Stereo16At44100", WaveSpec{2, 44100, 16, 4 * 44100}},
                      FormatCase{"Mono16At22050", WaveSpec{1, 22050, 16, 4 * 22050}},
                      FormatCase{"Stereo24At48000", WaveSpec{2, 48000, 24, 4 * 48000}},
                      FormatCase{"Mono8At11025", WaveSpec{1, 11025, 8, 4 * 11025}}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// The true peak of the whole file by the tests' sixteen times reconstruction.
double wholeFileTruePeakDb(const std::filesystem::path& host) {
    int channels = 0, rate = 0;
    const std::vector<int16_t> pcm = audiotest::decode16(host, &channels, &rate);
    std::vector<double> x(pcm.begin(), pcm.end());
    for (double& v : x) v /= 32768.0;
    double peak = -std::numeric_limits<double>::infinity();
    const std::size_t n = x.size() / static_cast<std::size_t>(channels);
    for (int c = 0; c < channels; ++c)
        peak = std::max(peak, loudnessref::truePeak16Db(x.data() + c, n,
                                                        static_cast<std::size_t>(channels)));
    return peak;
}

struct PeakCase {
    const char* name;
    WaveSpec wave;
    audiotest::SampleFn sample;
};

void PrintTo(const PeakCase& c, std::ostream* os) {
    *os << c.name;
}

// Quiet talk in bursts, with a loud stretch of a quarter-rate tone (its peaks between the
// samples) at and a click near the end.
int16_t talkWithLatePeak(uint32_t frame, int channel) {
    const uint32_t rate = 44100;
    const double t = static_cast<double>(frame) / rate;
    if (t >= 7.3 && t < 7.31)
        return static_cast<int16_t>(28000 * std::sin(kPi / 2 * frame + kPi / 4));
    if (frame == 8 * rate + 17) return channel ? -20000 : 0;
    const double burst = std::fmod(t, 0.5) < 0.3 ? 1.0 : 0.05;
    return static_cast<int16_t>(
        burst * 3000 *
        (std::sin(2 * kPi * 180 * t) + 0.5 * std::sin(2 * kPi * 2300 * t + channel)));
}

// Loud at the start, then ever quieter, then a peak that is only a little higher.
int16_t fadingWithSecondPeak(uint32_t frame, int) {
    const double t = frame / 48000.0;
    const double level = t < 1 ? 20000 : t < 5 ? 20000 * std::pow(10.0, -(t - 1) / 2) : 21000;
    return static_cast<int16_t>(level * std::sin(2 * kPi * 11000 * t + 0.3));
}

// A quarter-rate tone whose level steps at the edges of the stretches the gate weighs (4096
// frames): the ringing at a step is the highest value, and it needs the samples on both sides.
audiotest::SampleFn steps(std::vector<double> levels) {
    return [levels](uint32_t frame, int) {
        const double level = levels[std::min<std::size_t>(frame / 4096, levels.size() - 1)];
        return static_cast<int16_t>(std::lround(level * std::sin(kPi / 2 * frame + kPi / 4)));
    };
}

class TruePeakGating : public audiotest::AudioTest,
                       public ::testing::WithParamInterface<PeakCase> {};

TEST_P(TruePeakGating, LeavesOutOnlyWhatCannotRaiseThePeak) {
    const PeakCase& c = GetParam();
    const std::string path = makeWave("peaks.wav", c.wave, nullptr, c.sample);
    const audio::RecordingAnalysis a = audio::AnalyseRecording(path);
    // A window the gate wrongly left out would miss its peak by decibels; four times against
    // sixteen differ by hundredths on these tones.
    EXPECT_NEAR(a.Loudness.TruePeakDbtp, wholeFileTruePeakDb(hostFile("peaks.wav")), 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TruePeakGating,
    ::testing::Values(
        PeakCase{"TalkWithALatePeak", WaveSpec{2, 44100, 16, 9 * 44100}, talkWithLatePeak},
        PeakCase{"FadingThenASecondPeak", WaveSpec{1, 48000, 16, 6 * 48000}, fadingWithSecondPeak},
        PeakCase{"StepUpWhereAStretchStarts", WaveSpec{1, 44100, 16, 4 * 4096},
                 steps({8000, 2000, 12000, 12000})},
        PeakCase{"StepDownWhereAStretchEnds", WaveSpec{1, 44100, 16, 5 * 4096},
                 steps({8000, 2000, 12000, 12000, 1000})},
        PeakCase{"ShortFileUnderOneStretch", WaveSpec{2, 44100, 16, 1000}, talkWithLatePeak}),
    [](const ::testing::TestParamInfo<PeakCase>& info) { return std::string(info.param.name); });

// A 16-bit WAVE file of `channels`, with the extensible format and its speaker bits when
// mask is not 0, else the plain PCM format.
void writeWaveWithMask(const std::filesystem::path& path, int channels, uint32_t rate,
                       uint32_t mask, uint32_t frames, const audiotest::SampleFn& sample) {
    std::string fmt;
    const auto u16 = [](std::string& s, uint32_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };
    const auto u32 = [&](std::string& s, uint32_t v) {
        u16(s, v & 0xFFFF);
        u16(s, v >> 16);
    };
    const uint32_t blockAlign = 2u * static_cast<uint32_t>(channels);
    u16(fmt, mask != 0 ? 0xFFFE : 1);
    u16(fmt, static_cast<uint32_t>(channels));
    u32(fmt, rate);
    u32(fmt, rate * blockAlign);
    u16(fmt, blockAlign);
    u16(fmt, 16);
    if (mask != 0) {
        u16(fmt, 22);
        u16(fmt, 16);
        u32(fmt, mask);
        // The PCM sub-format.
        fmt += std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16);
    }
    std::string data;
    for (uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) u16(data, static_cast<uint16_t>(sample(i, c)));
    std::string file = "RIFF";
    u32(file, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + data.size()));
    file += "WAVEfmt ";
    u32(file, static_cast<uint32_t>(fmt.size()));
    file += fmt + "data";
    u32(file, static_cast<uint32_t>(data.size()));
    file += data;
    std::ofstream(path, std::ios::binary) << file;
}

struct LayoutCase {
    const char* name;
    int channels;
    uint32_t mask;                  // 0: the plain PCM format
    std::vector<double> channelDb;  // each channel's 1 kHz tone (-inf: silent; the LFE's 60 Hz)
    double lufs, truePeakDbtp;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class ChannelLayouts : public audiotest::AudioTest,
                       public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ChannelLayouts, WeighEachChannelAsItsSpeakerSays) {
    const LayoutCase& c = GetParam();
    const uint32_t rate = 48000;
    writeWaveWithMask(hostFile("layout.wav"), c.channels, rate, c.mask, 5 * rate,
                      [&c](uint32_t frame, int channel) {
                          const double db = c.channelDb[static_cast<std::size_t>(channel)];
                          if (std::isinf(db)) return int16_t{0};
                          const double hz = c.mask != 0 && channel == 3 && (c.mask & 0x8) ? 60.0 : 1000.0;
                          return static_cast<int16_t>(std::lround(
                              32768.0 * std::pow(10.0, db / 20.0) *
                              std::sin(2 * kPi * hz * frame / rate)));
                      });
    const audio::RecordingAnalysis a =
        audio::AnalyseRecording(audiotest::winPathOf(hostFile("layout.wav")));
    std::cout << "[ figure   ] " << c.name << ": expected I " << c.lufs << " LUFS, TP "
              << c.truePeakDbtp << " dBTP; got " << a.Loudness.IntegratedLufs << ", "
              << a.Loudness.TruePeakDbtp << "\n";
    EXPECT_NEAR(a.Loudness.IntegratedLufs, c.lufs, 0.1);
    EXPECT_NEAR(a.Loudness.TruePeakDbtp, c.truePeakDbtp, 0.1);
}

constexpr double kSilent = -std::numeric_limits<double>::infinity();

// 3.1 with a loud LFE: L, R and C at -26.76 dBFS are -25.0 LUFS, the LFE is no loudness.
// 7.1 with sound only in the side pair (channels 7 and 8, beside the listener) at -26 dBFS:
// 1.41 times two channels, -24.5 LUFS; the same eight channels without the mask as 7.1.
// 5.1 with the mask of a 5.1 file (its back pair the surrounds): L R -28, C -24, Ls Rs -30.
INSTANTIATE_TEST_SUITE_P(
    Masks, ChannelLayouts,
    ::testing::Values(
        LayoutCase{"ThreeOneWithALoudLfe", 4, 0xF, {-26.76, -26.76, -26.76, -6.0}, -25.0, -6.0},
        LayoutCase{"SevenOneSoundInTheSidePair", 8, 0x63F,
                   {kSilent, kSilent, kSilent, kSilent, kSilent, kSilent, -26.0, -26.0}, -24.5,
                   -26.0},
        LayoutCase{"EightChannelsWithoutMaskAsSevenOne", 8, 0,
                   {kSilent, kSilent, kSilent, kSilent, kSilent, kSilent, -26.0, -26.0}, -24.5,
                   -26.0},
        LayoutCase{"FiveOneBackPairAsSurrounds", 6, 0x3F,
                   {-28.0, -28.0, -24.0, kSilent, -30.0, -30.0}, -23.0, -24.0}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST_F(RecordingAnalysisTest, SilenceHasNoLoudnessAndNoSound) {
    const std::string path = makeWave("quiet.wav", WaveSpec{2, 44100, 16, 44100}, nullptr,
                                      [](uint32_t, int) -> int16_t { return 0; });
    const audio::RecordingAnalysis a = audio::AnalyseRecording(path);
    EXPECT_TRUE(std::isinf(a.Loudness.IntegratedLufs) && a.Loudness.IntegratedLufs < 0);
    EXPECT_TRUE(std::isinf(a.Loudness.SamplePeakDbfs) && a.Loudness.SamplePeakDbfs < 0);
    EXPECT_TRUE(std::isinf(a.Loudness.TruePeakDbtp) && a.Loudness.TruePeakDbtp < 0);
    EXPECT_TRUE(a.SoundKnown);
    EXPECT_FALSE(a.Sound.has_value());
    EXPECT_EQ(a.Envelope.Points.size(), 100u);
}

// An MP3 whose decode goes beyond full scale (a full-scale square wave): its peaks are the
// decoder's, above 0 dBFS, not those of the 16-bit samples held at full scale.
TEST_F(RecordingAnalysisTest, AnMp3BeyondFullScaleShowsItsPeakAboveFullScale) {
    const std::filesystem::path host = audiotest::fixtureFile("loud-square.mp3");
    float highest = 0.0f;
    for (float v : audiotest::decodeFloat(host)) highest = std::max(highest, std::fabs(v));
    ASSERT_GT(highest, 1.0f);
    const audio::RecordingAnalysis a = audio::AnalyseRecording(audiotest::winPathOf(host));
    EXPECT_NEAR(a.Loudness.SamplePeakDbfs, audio::AmplitudeDb(highest), 1e-4);
    EXPECT_GE(a.Loudness.TruePeakDbtp, a.Loudness.SamplePeakDbfs);
}

TEST_F(RecordingAnalysisTest, AMissingFileRaisesTheReadersError) {
    EXPECT_THROW(audio::AnalyseRecording(audiotest::winPathOf(hostFile("none.wav"))),
                 audio::EAudioReadError);
}

}  // namespace
