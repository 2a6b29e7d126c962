// The one analysis pass: loudness against the EBU reference signals, and the envelope and
// the silence bounds exactly as the envelope maker and the silence finder give them.
#include "audio/recordinganalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "audio/audiofilereader.h"
#include "audiotest.h"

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

TEST_F(RecordingAnalysisTest, AMissingFileRaisesTheReadersError) {
    EXPECT_THROW(audio::AnalyseRecording(audiotest::winPathOf(hostFile("none.wav"))),
                 audio::EAudioReadError);
}

}  // namespace
