// TDSMixer and TDSMixerChannel on the Capture output: what is heard, when playback ends,
// positions, volume and pan, buffer sizes, failures.
#include "audio/dsmixer.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

#include "audio/audiofilereader.h"
#include "audio/soundsystem.h"
#include "audio/thdtimer.h"
#include "audiotest.h"
#include "platform/codepage.h"
#include "wavebuilder.h"

namespace {

using audio::CaptureOutput;
using audio::TDSMixer;
using audio::TDSMixerChannel;
using audiotest::AudioTest;
using audiotest::WaveSpec;

// The refill timer's interval in ms (the buffer test expects Timer().Interval() of 400); each
// simulated tick moves the capture clock by this much.
constexpr int kRefillMs = 400;

// Moves the virtual clock in refill steps and delivers each tick the way the channel's timer
// does. Returns the clock (ms after Play) at which Playing turned 0, or -1 within limitMs.
int runUntilStopped(CaptureOutput& capture, TDSMixerChannel& channel, int limitMs) {
    // The result is always a multiple of 400. The one-second test accepts more than 1000 and at
    // most 1400, so it can only pass with 1200.
    for (int t = kRefillMs; t <= limitMs; t += kRefillMs) {
        capture.advance(kRefillMs);
        channel.Tick();
        if (channel.Playing() == 0) return t;
    }
    return -1;
}

// Play, and the prompt refill tick that brings the rest of the buffer after the quick start
// (in the program the event loop runs it at once; here, as every tick, the test delivers it).
void start(TDSMixerChannel& channel) {
    // Play alone primes only the start of the buffer; the Tick right after brings the rest.
    channel.Play();
    channel.Tick();
}

// Interleaved stereo: the even samples, starting with the first, are the left channel.
std::vector<int16_t> leftOf(const std::vector<int16_t>& stereo) {
    std::vector<int16_t> l;
    for (size_t i = 0; i < stereo.size(); i += 2) l.push_back(stereo[i]);
    return l;
}

// The mixer is declared first, so it exists before the channel registers with it; the channel is
// never deleted here, because destroying the mixer deletes it.
struct Player {
    std::unique_ptr<TDSMixer> mixer = std::make_unique<TDSMixer>();
    TDSMixerChannel* channel = new TDSMixerChannel(mixer.get());  // freed by the mixer
};

using MixerChannel = AudioTest;

TEST_F(MixerChannel, OneSecondWavePlaysToTheEndAndIsHeardSampleForSample) {
    std::string data;
    const std::string path = makeWave("one.wav", WaveSpec{2, 44100, 16, 44100}, &data);
    Player p;
    p.channel->Open(path);
    // Duration is in ms: 44100 frames at 44.1 kHz is 1000.
    EXPECT_EQ(p.channel->Duration(), 1000);
    start(*p.channel);
    EXPECT_EQ(p.channel->Playing(), 1);
    EXPECT_TRUE(p.channel->Timer().Enabled());

    const int stoppedAt = runUntilStopped(*capture_, *p.channel, 5000);
    // Not before the last sample has been heard, and at the first refill tick after it.
    EXPECT_GT(stoppedAt, 1000);
    EXPECT_LE(stoppedAt, 1000 + kRefillMs);
    // Once playback has ended, the refill timer is off.
    EXPECT_FALSE(p.channel->Timer().Enabled());

    const std::vector<int16_t> heard = capture_->heardAs16Bit();
    // heardAs16Bit gives samples, so the data's byte size / 2 is its count of 16-bit samples.
    ASSERT_GE(heard.size(), data.size() / 2);
    const std::vector<int16_t> file(reinterpret_cast<const int16_t*>(data.data()),
                                    reinterpret_cast<const int16_t*>(data.data() + data.size()));
    // At full volume and centre pan, the file's samples are the first samples heard, unchanged.
    EXPECT_TRUE(std::equal(file.begin(), file.end(), heard.begin()));
    // Silence after the end, up to the moment the channel stopped; nothing after it.
    EXPECT_TRUE(
        std::all_of(heard.begin() + file.size(), heard.end(), [](int16_t v) { return v == 0; }));
    // Advancing the clock another second after the stop may only add zeros.
    capture_->advance(1000);
    const std::vector<int16_t> later = capture_->heardAs16Bit();
    EXPECT_TRUE(
        std::all_of(later.begin() + heard.size(), later.end(), [](int16_t v) { return v == 0; }));
}

// The buffer holds 4 s of the file's format and the threshold is 40% of it: 44100 × 4 bytes × 4 =
// 705600 and 282240; 22050 × 2 × 4 = 176400 and 70560; 11025 × 1 × 4 = 44100 and 17640; 48000 × 4
// × 4 = 768000 and 307200.
TEST_F(MixerChannel, BufferHoldsFourSecondsAndThresholdIsFortyPercent) {
    struct Case {
        WaveSpec wave;
        uint32_t bufferSize, threshold;
    };
    const Case cases[] = {
        {{2, 44100, 16, 4410}, 705600, 282240},
        {{1, 22050, 16, 2205}, 176400, 70560},
        {{1, 11025, 8, 1103}, 44100, 17640},
        {{2, 48000, 16, 4800}, 768000, 307200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bufferSize);
        Player p;
        p.channel->Open(makeWave("b.wav", c.wave));
        p.channel->Play();
        EXPECT_EQ(p.channel->BufferMs(), 4000u);
        EXPECT_EQ(p.channel->BufferSize(), c.bufferSize);
        EXPECT_EQ(p.channel->Threshold(), c.threshold);
        EXPECT_EQ(p.channel->Timer().Interval(), 400u);
    }
}

// With 100 ms of capture latency, after t ms of clock the position is t - 100: what has reached
// the listener, not what the device took from the buffer. After 6000 ms the 10-second file is
// still playing.
TEST_F(MixerChannel, PositionFollowsWhatIsHeardNotWhatWasReadAhead) {
    useCapture(44100, 4410);  // 100 ms between the device taking data and the listener
    Player p;
    p.channel->Open(makeWave("ten.wav", WaveSpec{2, 44100, 16, 441000}));
    EXPECT_EQ(p.channel->GetPosition(), 0);
    start(*p.channel);
    EXPECT_EQ(p.channel->GetPosition(), 0);
    for (int t = kRefillMs; t <= 6000; t += kRefillMs) {
        capture_->advance(kRefillMs);
        EXPECT_NEAR(p.channel->GetPosition(), t - 100, 1) << "at " << t;
        p.channel->Tick();
    }
    EXPECT_EQ(p.channel->Playing(), 1);
}

// SetPosition is in ms, here 30 s into a 40-second file. After one 400 ms step the position is
// 30400, and what was heard is exactly 22050 × 400 / 1000 = 8820 frames of the left channel,
// starting at frame 22050 × 30.
TEST_F(MixerChannel, SetPositionBeforePlayIsReportedAndPlaybackStartsThere) {
    useCapture(22050, 0);
    std::string data;
    Player p;
    p.channel->Open(makeWave("forty.wav", WaveSpec{1, 22050, 16, 22050 * 40}, &data));
    EXPECT_EQ(p.channel->GetPosition(), 0);
    p.channel->SetPosition(30000);
    EXPECT_EQ(p.channel->GetPosition(), 30000);
    start(*p.channel);
    EXPECT_EQ(p.channel->GetPosition(), 30000);
    capture_->advance(kRefillMs);
    p.channel->Tick();
    EXPECT_NEAR(p.channel->GetPosition(), 30400, 1);

    const std::vector<int16_t> heard = leftOf(capture_->heardAs16Bit());
    const auto* file = reinterpret_cast<const int16_t*>(data.data()) + 22050 * 30;
    ASSERT_EQ(heard.size(), 22050u * 400 / 1000);
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), file));
}

// Moving the position while playing stops the channel and keeps the new position; Stop then sets
// it back to 0.
TEST_F(MixerChannel, StopRewindsAndSetPositionWhilePlayingStops) {
    Player p;
    p.channel->Open(makeWave("five.wav", WaveSpec{2, 44100, 16, 44100 * 5}));
    p.channel->Play();
    capture_->advance(800);
    p.channel->Tick();
    p.channel->SetPosition(2500);
    EXPECT_EQ(p.channel->Playing(), 0);
    EXPECT_EQ(p.channel->GetPosition(), 2500);
    p.channel->Stop();  // back to the start of the file
    EXPECT_EQ(p.channel->GetPosition(), 0);
}

// Plays the file for 800 ms at a volume and pan and returns what was heard (float stereo).
std::vector<float> heardAt(const std::string& path, int32_t volume, int32_t pan,
                           const std::shared_ptr<CaptureOutput>& capture) {
    Player p;
    p.channel->Open(path);
    p.channel->SetVolume(volume);
    p.channel->SetPan(pan);
    start(*p.channel);
    capture->advance(400);
    p.channel->Tick();
    capture->advance(400);
    return capture->heard();
}

// Volume and pan are in hundredths of a dB. Positive pan lowers the left side by its amount and
// negative pan the right side: volume -300 with pan 600 gives -3 - 6 = -9 dB left and -3 dB right,
// while -10000 on either means silence. Each side's change is 10·log10 of its power ratio to the
// run at full level.
TEST_F(MixerChannel, VolumeAndPanScaleTheHeardLevelByTheirDecibels) {
    struct Case {
        int32_t volume, pan;
        double leftDb, rightDb;  // change of level; -inf for silence
    };
    const double silent = -INFINITY;
    const Case cases[] = {
        {-600, 0, -6.0, -6.0},    {-2000, 0, -20.0, -20.0}, {-10000, 0, silent, silent},
        {0, 10000, silent, 0.0},  {0, -10000, 0.0, silent}, {-300, 600, -9.0, -3.0},
        {-300, -600, -3.0, -9.0},
    };
    const std::string path = makeWave("lvl.wav", WaveSpec{2, 44100, 16, 44100});
    // A fresh capture, so that the reference run starts empty.
    useCapture(44100, 0);
    const std::vector<float> full = heardAt(path, 0, 0, capture_);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " / " << c.pan);
        useCapture(44100, 0);
        const std::vector<float> got = heardAt(path, c.volume, c.pan, capture_);
        ASSERT_EQ(got.size(), full.size());
        // Power per side: even indices are left, odd indices are right.
        double sumFull[2] = {0, 0}, sumGot[2] = {0, 0};
        for (size_t i = 0; i < got.size(); ++i) {
            sumFull[i % 2] += double(full[i]) * full[i];
            sumGot[i % 2] += double(got[i]) * got[i];
        }
        const double expect[2] = {c.leftDb, c.rightDb};
        for (int ch = 0; ch < 2; ++ch) {
            if (std::isinf(expect[ch])) {
                EXPECT_EQ(sumGot[ch], 0.0) << "channel " << ch;
            } else {
                EXPECT_NEAR(10 * std::log10(sumGot[ch] / sumFull[ch]), expect[ch], 0.01)
                    << "channel " << ch;
            }
        }
    }
}

// Volume -600 is a gain of 10^(-6/20) = 10^-0.3, about 0.501. The first 2 × 17640 samples (400 ms)
// were heard before the change and are at full level; the change applies to everything heard after
// it, even though that was already in the buffer. Every 997th sample is checked.
TEST_F(MixerChannel, SetVolumeWhilePlayingChangesTheLevelFromThenOn) {
    const std::string path = makeWave("lvl.wav", WaveSpec{2, 44100, 16, 44100 * 2});
    Player p;
    p.channel->Open(path);
    start(*p.channel);
    capture_->advance(400);
    p.channel->Tick();
    p.channel->SetVolume(-600);
    EXPECT_EQ(p.channel->Volume(), -600);
    capture_->advance(400);
    const std::vector<float>& heard = capture_->heard();
    const std::vector<int16_t> file = audiotest::decode16(hostFile("lvl.wav"));
    const float gain = std::pow(10.0f, -0.3f);
    for (size_t i = 0; i < heard.size(); i += 997) {
        const float expect = file[i] / 32768.0f * (i < 2 * 17640 ? 1.0f : gain);
        EXPECT_NEAR(heard[i], expect, 1e-6) << "sample " << i;
    }
}

// Play alone fills 200 ms: 44100 × 4 bytes × 0.2 = 35280, and the rest of the buffer is still
// zero. The remaining fill waits as a queued call, which sendPostedEvents for MetaCall runs
// without a full event loop; after it the buffer holds the whole 4 s, and one second of clock
// gives 2 × 44100 samples, exactly the file.
TEST_F(MixerChannel, PlayStartsAfterAQuickPrimeAndTheEventLoopFillsTheRest) {
    std::string data;
    Player p;
    p.channel->Open(makeWave("quick.wav", WaveSpec{2, 44100, 16, 44100 * 5}, &data));
    p.channel->Play();
    EXPECT_EQ(p.channel->Playing(), 1);
    // 200 ms of 44.1 kHz 16-bit stereo in the buffer, nothing beyond it yet.
    ASSERT_EQ(p.channel->FilledTo(), 35280u);
    // The channel's one device buffer, holding the file's raw 16-bit bytes at the same offsets as
    // the data chunk.
    const std::vector<uint8_t>& bytes = capture_->buffers().at(0)->bytes();
    auto sameAsFile = [&](size_t from, size_t to) {
        return std::equal(bytes.begin() + from, bytes.begin() + to, data.begin() + from,
                          [](uint8_t b, char a) { return uint8_t(a) == b; });
    };
    EXPECT_TRUE(sameAsFile(0, 35280));
    EXPECT_TRUE(std::all_of(bytes.begin() + 35280, bytes.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(p.channel->GetPosition(), 0);

    // The event loop's first turn brings the rest: the whole 4 s, as a full prime had it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(p.channel->FilledTo(), p.channel->BufferSize());
    EXPECT_TRUE(sameAsFile(0, bytes.size()));
    capture_->advance(1000);
    const std::vector<int16_t> heard = capture_->heardAs16Bit();
    ASSERT_EQ(heard.size(), 2u * 44100);
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(),
                           reinterpret_cast<const int16_t*>(data.data())));
}

// 600 ms at 44.1 kHz is 26460 frames, always heard as float stereo. A mono file feeds both sides
// from its one channel. A 16-bit sample becomes value / 32768 and an 8-bit one (value - 128) /
// 128; each side is then multiplied by its gain from gainsFor, and the comparison is exact, with
// no tolerance.
TEST_F(MixerChannel, EveryFormatIsHeardExactlyAtFullVolumeAndScaledByTheGainOtherwise) {
    struct Case {
        WaveSpec wave;
        int32_t volume, pan;
    };
    const Case cases[] = {
        {{2, 44100, 16, 44100}, 0, 0},    {{1, 44100, 16, 44100}, 0, 0},
        {{2, 44100, 8, 44100}, 0, 0},     {{1, 44100, 8, 44100}, 0, 0},
        {{2, 44100, 16, 44100}, -600, 0}, {{1, 44100, 8, 44100}, -1234, 300},
        {{2, 44100, 8, 44100}, -300, -2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wave.channels << " ch " << c.wave.bits << " bit, "
                                        << c.volume << " / " << c.pan);
        useCapture(44100, 0);
        std::string data;
        Player p;
        p.channel->Open(makeWave("f.wav", c.wave, &data));
        p.channel->SetVolume(c.volume);
        p.channel->SetPan(c.pan);
        start(*p.channel);
        capture_->advance(600);
        const audio::ChannelGains g = audio::gainsFor(c.volume, c.pan);
        const std::vector<float>& heard = capture_->heard();
        ASSERT_EQ(heard.size(), 2u * 26460);
        for (size_t f = 0; f < 26460; ++f) {
            for (int ch = 0; ch < 2; ++ch) {
                const int src = c.wave.channels == 2 ? ch : 0;
                const size_t at = f * c.wave.channels + src;
                const float sample =
                    c.wave.bits == 16
                        ? int16_t(uint8_t(data[2 * at]) | uint8_t(data[2 * at + 1]) << 8) /
                              32768.0f
                        : (uint8_t(data[at]) - 128) / 128.0f;
                const float expect = (ch == 0 ? g.left : g.right) * sample;
                ASSERT_EQ(heard[2 * f + ch], expect) << "frame " << f << " channel " << ch;
            }
        }
    }
}

// Wider samples than the mixer takes, as stations get them from other software: each file
// holds the same 16-bit signal, stored in its own way; the channel plays it as that signal.
enum class Stored { Pcm24, Pcm32, Float32, Float64, Extensible16, Extensible24 };

// Builds a stereo 44.1 kHz WAVE from 16-bit samples in the chosen layout. 24-bit and 32-bit PCM
// put the sample in their top bytes (v × 256, v × 65536), the floats store v / 32767, and the
// extensible kinds use a 0xFFFE fmt chunk with 16 or 24 bits. bits and tag are set inside the
// loop, so an empty signal leaves them at 16 and 1.
std::string storedWave(Stored kind, const std::vector<int16_t>& stereo) {
    using testwave::le16;
    using testwave::le32;
    std::string audio;
    auto put = [&audio](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) audio.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    uint16_t bits = 16;
    uint16_t tag = 1;
    for (int16_t v : stereo) {
        switch (kind) {
            case Stored::Pcm24:
            case Stored::Extensible24:
                // Casting a negative int16 to uint32 sign-extends it, so the low 3 bytes of the
                // shifted value are the 24-bit two's complement: -1 → 0xFFFFFF00 → bytes 00 FF FF.
                put(static_cast<uint32_t>(v) << 8, 3);
                bits = 24;
                break;
            case Stored::Pcm32:
                put(static_cast<uint32_t>(v) << 16, 4);
                bits = 32;
                break;
            case Stored::Float32: {
                const float f = v / 32767.0F;
                uint32_t u;
                std::memcpy(&u, &f, 4);
                put(u, 4);
                bits = 32;
                tag = 3;
                break;
            }
            case Stored::Float64: {
                const double d = v / 32767.0;
                uint64_t u;
                std::memcpy(&u, &d, 8);
                put(u, 8);
                bits = 64;
                tag = 3;
                break;
            }
            case Stored::Extensible16:
                put(static_cast<uint16_t>(v), 2);
                break;
        }
    }
    testwave::WaveBuilder b;
    if (kind == Stored::Extensible16 || kind == Stored::Extensible24) {
        // WAVE_FORMAT_EXTENSIBLE: valid bits, front left and right, the PCM sub-format.
        const uint16_t align = static_cast<uint16_t>(2 * bits / 8);
        const std::string pcmGuid("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71",
                                  16);
        b.chunk("fmt ", le16(0xFFFE) + le16(2) + le32(44100) + le32(44100 * align) + le16(align) +
                            le16(bits) + le16(22) + le16(bits) + le32(3) + pcmGuid);
    } else {
        // The float kinds get an 18-byte fmt chunk with tag 3, the PCM kinds a 16-byte one with
        // tag 1.
        b.fmt(2, 44100, bits, tag == 3 ? 18 : 16, tag);
    }
    return b.data(audio).build();
}

// i × 7919 mod 60001 - 30000 stays within -30000..30000. 2 × 22050 samples is half a second of
// stereo at 44.1 kHz. Every layout must open as 16 bits, last 500 ms, and be heard as exactly the
// same samples.
TEST_F(MixerChannel, WiderAndExtensibleWaveFilesPlayAsTheirSixteenBitSignal) {
    // Half a second of a pattern inside +-30000, so that float holds it exactly.
    std::vector<int16_t> signal(2 * 22050);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<int16_t>((static_cast<int>(i) * 7919) % 60001 - 30000);
    const struct {
        Stored kind;
        const char* name;
    } cases[] = {{Stored::Pcm24, "Pcm24"},           {Stored::Pcm32, "Pcm32"},
                 {Stored::Float32, "Float32"},       {Stored::Float64, "Float64"},
                 {Stored::Extensible16, "Extensible16"}, {Stored::Extensible24, "Extensible24"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useCapture(44100, 0);
        std::ofstream(hostFile("WIDE.WAV"), std::ios::binary) << storedWave(c.kind, signal);
        Player p;
        ASSERT_NO_THROW(p.channel->Open(audiotest::winPathOf(hostFile("WIDE.WAV"))));
        EXPECT_EQ(p.channel->Duration(), 500);
        EXPECT_EQ(p.channel->BitsPerSample(), 16);
        start(*p.channel);
        ASSERT_GT(runUntilStopped(*capture_, *p.channel, 3000), 0);
        const std::vector<int16_t> heard = capture_->heardAs16Bit();
        ASSERT_GE(heard.size(), signal.size());
        EXPECT_TRUE(std::equal(signal.begin(), signal.end(), heard.begin()));
    }
}

// Float samples beyond ±1 are held at full scale in the 16-bit view, and -2.0 gives -32767, not
// -32768. 11025 frames is a quarter of a second, so each value's span starts at sample 2 × 11025 ×
// k; the checks after the first take the span's second frame (+2).
TEST_F(MixerChannel, FloatBeyondFullScaleIsHeldAtIt) {
    std::string audio;
    // A quarter of a second of each value, stereo.
    for (float f : {1.5F, -2.0F, 0.5F, -0.5F}) {
        for (int k = 0; k < 2 * 11025; ++k) {
            uint32_t u;
            std::memcpy(&u, &f, 4);
            audio += testwave::le32(u);
        }
    }
    std::ofstream(hostFile("LOUD.WAV"), std::ios::binary)
        << testwave::WaveBuilder().fmt(2, 44100, 32, 18, 3).data(audio).build();
    useCapture(44100, 0);
    Player p;
    p.channel->Open(audiotest::winPathOf(hostFile("LOUD.WAV")));
    EXPECT_EQ(p.channel->Duration(), 1000);
    start(*p.channel);
    ASSERT_GT(runUntilStopped(*capture_, *p.channel, 3000), 0);
    const std::vector<int16_t> heard = capture_->heardAs16Bit();
    ASSERT_GE(heard.size(), 4u * 2 * 11025);
    EXPECT_EQ(heard[0], 32767);
    EXPECT_EQ(heard[2 * 11025 + 2], -32767);
    EXPECT_EQ(heard[4 * 11025 + 2], 16384);  // lrint(0.5 * 32767)
    EXPECT_EQ(heard[6 * 11025 + 2], -16384);
}

// Silence written after the data is the format's zero, 128 for unsigned 8-bit and 0 for 16-bit,
// and both are heard as 0.0. 5512 frames at 11025 Hz is about half a second, so the stop must come
// after 500 ms. After the prime, EndMark equals the data's size in bytes, because the whole file
// fits in the buffer.
TEST_F(MixerChannel, SilenceAfterTheEndIs128ForEightBitAndZeroForSixteenBit) {
    struct Case {
        int bits;
        uint8_t silence;
    };
    for (const Case c : {Case{8, 128}, Case{16, 0}}) {
        SCOPED_TRACE(c.bits);
        useCapture(11025, 0);
        std::string data;
        Player p;
        p.channel->Open(makeWave("s.wav", WaveSpec{1, 11025, c.bits, 5512}, &data));
        start(*p.channel);
        // Primed: the file, then silence up to the end of the buffer.
        ASSERT_EQ(p.channel->EndMark(), static_cast<int64_t>(data.size()));
        auto buffers = capture_->buffers();
        ASSERT_EQ(buffers.size(), 1u);
        const std::vector<uint8_t>& bytes = buffers[0]->bytes();
        EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin(),
                               [](char a, uint8_t b) { return uint8_t(a) == b; }));
        EXPECT_TRUE(std::all_of(bytes.begin() + data.size(), bytes.end(),
                                [&](uint8_t b) { return b == c.silence; }));
        // Refills after the end write silence too; the silence is heard as zero.
        EXPECT_GT(runUntilStopped(*capture_, *p.channel, 5000), 500);
        const std::vector<float>& heard = capture_->heard();
        // A mono file is heard as stereo, so frame i's left sample is at 2 × i.
        for (size_t i = 0; i < 5512; ++i) {
            const float expect =
                c.bits == 8
                    ? (uint8_t(data[i]) - 128) / 128.0f
                    : int16_t(uint8_t(data[2 * i]) | uint8_t(data[2 * i + 1]) << 8) / 32768.0f;
            ASSERT_EQ(heard[2 * i], expect) << "frame " << i;
        }
        EXPECT_TRUE(
            std::all_of(heard.begin() + 2 * 5512, heard.end(), [](float v) { return v == 0.0f; }));
    }
}

// The MP2's Duration is the 1021 ms estimate, but playback ends after what decodes: frames × 1000
// / 44100 ms, e.g. 44928 → 1018. For both files the stop must therefore come at the 1200 ms tick,
// the only multiple of 400 in that window.
TEST_F(MixerChannel, MpegFilesPlayTheirDecodedSamplesForTheirLength) {
    struct Case {
        const char* file;
        int32_t duration;
    };
    for (const Case c : {Case{"tone1s.mp3", 1000}, Case{"tone1s.mp2", 1021}}) {
        SCOPED_TRACE(c.file);
        useCapture(44100, 0);
        const std::vector<int16_t> decoded = audiotest::decode16(audiotest::fixtureFile(c.file));
        Player p;
        p.channel->Open(audiotest::winPathOf(audiotest::fixtureFile(c.file)));
        EXPECT_EQ(p.channel->Duration(), c.duration);
        start(*p.channel);
        const int stoppedAt = runUntilStopped(*capture_, *p.channel, 5000);
        const int decodedMs = static_cast<int>(decoded.size() / 2 * 1000 / 44100);
        EXPECT_GT(stoppedAt, decodedMs);
        EXPECT_LE(stoppedAt, decodedMs + kRefillMs);
        const std::vector<int16_t> heard = capture_->heardAs16Bit();
        ASSERT_GE(heard.size(), decoded.size());
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), heard.begin()));
        EXPECT_TRUE(std::all_of(heard.begin() + decoded.size(), heard.end(),
                                [](int16_t v) { return v == 0; }));
    }
}

// A 441 Hz tone in a 22050 Hz mono file plays on a 48 kHz device. Rising zero crossings of the
// left side between frames 4800 and 43200 (0.1 s to 0.9 s) must be near 441 × 0.8 = 352.8. The
// last frame louder than 0.01 must fall near 48000, one second at the device rate, within 48
// frames (1 ms).
TEST_F(MixerChannel, ResamplesToTheDeviceRateKeepingPitchAndLength) {
    useCapture(48000, 0);
    const auto tone = [](uint32_t frame, int) {
        return static_cast<int16_t>(
            std::lround(10000 * std::sin(2 * M_PI * 441.0 * frame / 22050.0)));
    };
    Player p;
    p.channel->Open(makeWave("t.wav", WaveSpec{1, 22050, 16, 22050}, nullptr, tone));
    start(*p.channel);
    EXPECT_EQ(p.mixer->Frequency(), 48000u);  // the device's own rate, taken over at Open
    runUntilStopped(*capture_, *p.channel, 3000);
    const std::vector<float>& heard = capture_->heard();
    // Rising zero crossings of the left channel in the middle 0.8 s: 441 Hz -> 352.8.
    int crossings = 0;
    size_t last = 0;
    for (size_t i = 2 * 4800; i + 2 < 2 * 43200; i += 2)
        if (heard[i] < 0 && heard[i + 2] >= 0) ++crossings;
    EXPECT_NEAR(crossings, 352.8, 1.5);
    for (size_t i = 0; i < heard.size(); i += 2)
        if (std::fabs(heard[i]) > 0.01f) last = i / 2;
    EXPECT_NEAR(static_cast<double>(last), 48000.0, 48.0);  // one second, within a millisecond
}

// Two mixers on one capture are summed sample by sample, and the sum is compared exactly.
TEST_F(MixerChannel, TwoMixersOnTheDeviceAreHeardTogether) {
    std::string a, b;
    const std::string pathA = makeWave("a.wav", WaveSpec{2, 44100, 16, 44100}, &a);
    const std::string pathB =
        makeWave("b.wav", WaveSpec{2, 44100, 16, 44100}, &b,
                 [](uint32_t f, int c) { return int16_t((f * 7 + c) % 2001 - 1000); });
    Player p1, p2;
    p1.channel->Open(pathA);
    p2.channel->Open(pathB);
    start(*p1.channel);
    start(*p2.channel);
    capture_->advance(400);
    const std::vector<float>& heard = capture_->heard();
    const auto* sa = reinterpret_cast<const int16_t*>(a.data());
    const auto* sb = reinterpret_cast<const int16_t*>(b.data());
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], sa[i] / 32768.0f + sb[i] / 32768.0f) << "sample " << i;
}

// A second Play while playing must not restart: after 800 ms of clock the position is 800, not
// 400.
TEST_F(MixerChannel, PlayTwiceStartsOnce) {
    Player p;
    p.channel->Open(makeWave("x.wav", WaveSpec{2, 44100, 16, 44100 * 3}));
    p.channel->Play();
    capture_->advance(400);
    p.channel->Tick();
    p.channel->Play();
    capture_->advance(400);
    EXPECT_NEAR(p.channel->GetPosition(), 800, 1);
}

// Open with an empty name stops playback, forgets the file, resets volume and position to 0 and
// releases the device buffer; a later Play throws "No file opened".
TEST_F(MixerChannel, OpenWithAnEmptyNameStopsAndForgetsTheFile) {
    Player p;
    p.channel->Open(makeWave("x.wav", WaveSpec{2, 44100, 16, 44100 * 3}));
    p.channel->SetVolume(-500);
    p.channel->Play();
    capture_->advance(400);
    p.channel->Open("");
    EXPECT_EQ(p.channel->Playing(), 0);
    EXPECT_EQ(p.channel->FileName(), "");
    EXPECT_EQ(p.channel->Volume(), 0);
    EXPECT_EQ(p.channel->GetPosition(), 0);
    EXPECT_TRUE(capture_->buffers().empty());
    try {
        p.channel->Play();
        FAIL() << "played without a file";
    } catch (const audio::Exception& e) {
        EXPECT_STREQ(e.what(), "No file opened");
    }
}

// Zero frames and 40 frames (under 1 ms at 44.1 kHz) both count as empty, and 3 channels are
// refused. Each failure carries the engine's English message, the operator text compared through
// platform::pl, and the path as given, and leaves no file open. A text file fails in the reader
// with EAudioReadError.
TEST_F(MixerChannel, UnplayableFilesAreRefusedAtOpenSayingWhatIsWrongWithWhichFile) {
    struct Case {
        WaveSpec wave;
        const char* message;   // the engine's, for the log
        const char* operatorText;  // what the operator reads
    };
    const Case cases[] = {
        {{2, 44100, 16, 0}, "Audio file is empty.", "Zbiór nie zawiera dźwięku"},
        {{2, 44100, 16, 40}, "Audio file is empty.", "Zbiór nie zawiera dźwięku"},  // under 1 ms
        {{3, 44100, 16, 44100}, "Invalid number of channels.",
         "Zbiór 3-kanałowy: można odtwarzać tylko mono i stereo"},
    };
    Player p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string path = makeWave("bad.wav", c.wave);
        try {
            p.channel->Open(path);
            ADD_FAILURE() << "opened";
        } catch (const audio::Exception& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.OperatorText(), platform::pl(c.operatorText));
            EXPECT_EQ(e.FileName, path);
        }
        EXPECT_EQ(p.channel->FileName(), "");
    }
    std::ofstream(hostFile("TEXT.WAV")) << "no sound here";
    const std::string text = audiotest::winPathOf(hostFile("TEXT.WAV"));
    try {
        p.channel->Open(text);
        ADD_FAILURE() << "opened";
    } catch (const audio::EAudioReadError& e) {
        EXPECT_EQ(e.OperatorText(), platform::pl("Nie można odczytać dźwięku zbioru"));
        EXPECT_EQ(e.FileName, text);
    }
    EXPECT_EQ(p.channel->FileName(), "");
}

// A buffer found lost by a refill tick stops playback quietly: the buffer is released and the
// timer switched off. A buffer lost before Play primes makes that Play do nothing, without an
// error, and the next Play works again.
TEST_F(MixerChannel, LostBufferDropsBackToOpenedWithoutAnError) {
    Player p;
    p.channel->Open(makeWave("x.wav", WaveSpec{2, 44100, 16, 44100 * 3}));
    p.channel->Play();
    capture_->advance(400);
    capture_->loseBuffers();
    EXPECT_NO_THROW(p.channel->Tick());  // the refill finds the buffer lost
    EXPECT_EQ(p.channel->Playing(), 0);
    EXPECT_TRUE(capture_->buffers().empty());
    EXPECT_FALSE(p.channel->Timer().Enabled());

    // Lost again while priming for Play: no playback, no error, and the next Play works.
    p.channel->Play();
    p.channel->Stop();
    capture_->loseBuffers();
    EXPECT_NO_THROW(p.channel->Play());
    EXPECT_EQ(p.channel->Playing(), 0);
    EXPECT_EQ(p.channel->GetPosition(), 0);
    p.channel->Play();
    EXPECT_EQ(p.channel->Playing(), 1);
}

// Counts DeviceChanged calls. Opening the device notifies once and closing it once; a Close when
// the device is already closed does not notify.
class CountingMixer : public TDSMixer {
public:
    int changes = 0;

protected:
    void DeviceChanged() override { ++changes; }
};

// The channel's Open does not open the device; the first Play does. Close releases the device,
// stops the channel and frees its buffer.
TEST_F(MixerChannel, MixerOpensItsDeviceAtFirstUseAndCloseReleasesIt) {
    CountingMixer mixer;
    auto* channel = new TDSMixerChannel(&mixer);
    channel->Open(makeWave("x.wav", WaveSpec{2, 44100, 16, 4410}));
    EXPECT_FALSE(mixer.IsOpen());
    EXPECT_EQ(capture_->openDeviceCount(), 0);
    channel->Play();
    EXPECT_TRUE(mixer.IsOpen());
    EXPECT_EQ(mixer.changes, 1);
    EXPECT_EQ(capture_->openDeviceCount(), 1);
    mixer.Close();
    EXPECT_EQ(mixer.changes, 2);
    EXPECT_EQ(capture_->openDeviceCount(), 0);
    EXPECT_EQ(channel->Playing(), 0);
    EXPECT_TRUE(capture_->buffers().empty());
    mixer.Close();  // closed already: no notification
    EXPECT_EQ(mixer.changes, 2);
}

// Channels register with their mixer when constructed. One deleted by its user leaves the mixer's
// list, so two remain; destroying the mixer deletes both, including the playing one's buffer.
TEST_F(MixerChannel, DestroyingTheMixerFreesItsChannels) {
    struct Tracked : TDSMixerChannel {
        Tracked(TDSMixer* m, int& alive) : TDSMixerChannel(m), alive_(alive) { ++alive_; }
        ~Tracked() override { --alive_; }
        int& alive_;
    };
    int alive = 0;
    auto mixer = std::make_unique<TDSMixer>();
    new Tracked(mixer.get(), alive);
    auto* playing = new Tracked(mixer.get(), alive);
    playing->Open(makeWave("x.wav", WaveSpec{2, 44100, 16, 44100}));
    playing->Play();
    delete new Tracked(mixer.get(), alive);  // a channel freed by its user leaves the list
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(mixer->Channels().size(), 2u);
    mixer.reset();
    EXPECT_EQ(alive, 0);
    EXPECT_TRUE(capture_->buffers().empty());
}

// The capture output offers two devices; SetDevice ignores an index outside 0..1 and keeps the
// last one it accepted.
TEST_F(MixerChannel, SetDeviceKeepsTheIndexForNumbersOutsideTheList) {
    TDSMixer mixer;
    ASSERT_EQ(audio::DeviceGuids().size(), 2u);
    mixer.SetDevice(1);
    EXPECT_EQ(mixer.DeviceIndex(), 1);
    for (int bad : {-1, 2, 100}) {
        mixer.SetDevice(bad);
        EXPECT_EQ(mixer.DeviceIndex(), 1) << bad;
    }
    mixer.SetDevice(0);
    EXPECT_EQ(mixer.DeviceIndex(), 0);
}

// SetFrequency clamps to 100..100000 Hz. Open then replaces the rate with the device's 44100 but
// keeps the 8-bit setting, and the mixer is stereo.
TEST_F(MixerChannel, FrequencyIsClampedAndPrimaryFormatIsTakenOverAtOpen) {
    TDSMixer mixer;
    mixer.SetFrequency(50);
    EXPECT_EQ(mixer.Frequency(), 100u);
    mixer.SetFrequency(200000);
    EXPECT_EQ(mixer.Frequency(), 100000u);
    mixer.SetFrequency(22050);
    mixer.SetBitsPerSample(audio::bs8Bit);
    mixer.Open();
    EXPECT_EQ(mixer.Frequency(), 44100u);  // the capture device's own rate
    EXPECT_EQ(mixer.BitsPerSample(), audio::bs8Bit);
    EXPECT_TRUE(mixer.Stereo());
}

// With no sound output installed there are no device names, and Open throws EDirectXError with
// code 0.
TEST_F(MixerChannel, OpenWithoutASoundLibraryFails) {
    audio::UseSoundOutput(nullptr);
    EXPECT_TRUE(audio::DeviceNames().empty());
    TDSMixer mixer;
    try {
        mixer.Open();
        FAIL() << "opened";
    } catch (const audio::EDirectXError& e) {
        EXPECT_STREQ(e.what(), "DirectSoundCreate pointer not assigned.");
        EXPECT_EQ(e.ErrorCode(), 0);
    }
}

// CheckDirectSoundResult lets 0 pass and throws for each listed code with its description; an
// unknown code gets the generic text.
TEST(DirectSoundResult, CodesRaiseTheirDescriptions) {
    EXPECT_NO_THROW(audio::CheckDirectSoundResult(0));
    struct Case {
        int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {audio::dsresult::kBufferLost, "The buffer memory has been lost and must be restored."},
        {audio::dsresult::kNoDriver, "No sound driver is available for use."},
        {audio::dsresult::kBadFormat, "The specified wave format is not supported."},
        {audio::dsresult::kNoAggregation, "The object does not support aggregation."},
        {audio::dsresult::kNoInterface, "The requested COM interface is not available."},
        {0x12345, "Unrecognized Error"},
    };
    for (const Case& c : cases) {
        try {
            audio::CheckDirectSoundResult(c.code);
            ADD_FAILURE() << c.code;
        } catch (const audio::EDirectXError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

// Add maps a byte range of the buffer to a time range in 100 ns, and GetPosTime interpolates
// within it and returns ms. Byte 500 of 0..1000 gives 500 ms; byte 2999 of 1000..3000 gives 1000 +
// 1999 × 1000 / 2000 = 1999.5, truncated to 1999. Adding 0..1000 again for 3..4 s makes byte 250
// give 3250.
TEST(PositionTimes, MapsBufferOffsetsToMillisecondsThroughTheNewestFills) {
    audio::TPositionTimes times;
    times.Add(0, 1000, 0, 10'000'000);  // 1000 bytes = 1 s
    times.Add(1000, 3000, 10'000'000, 20'000'000);
    EXPECT_EQ(times.GetPosTime(0), 0);
    EXPECT_EQ(times.GetPosTime(500), 500);
    EXPECT_EQ(times.GetPosTime(1000), 1000);
    EXPECT_EQ(times.GetPosTime(2999), 1999);
    // A newer fill of the same bytes wins.
    times.Add(0, 1000, 30'000'000, 40'000'000);
    EXPECT_EQ(times.GetPosTime(250), 3250);
    // Only the 49 newest fills are looked at.
    audio::TPositionTimes ring;
    // The 5000..6000 fill is the oldest. After 48 more fills it is still among the 49 looked at;
    // one more pushes it out, and the lookup then throws EAssertionFailed.
    ring.Add(5000, 6000, 0, 0);
    for (int i = 0; i < 48; ++i) ring.Add(i, i + 1, 0, 0);
    EXPECT_EQ(ring.GetPosTime(5500), 0);
    ring.Add(100, 101, 0, 0);
    try {
        ring.GetPosTime(5500);
        FAIL() << "found a fill that fell out of the ring";
    } catch (const audio::EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("Internal Error: unable to GetPosTime"),
                  std::string::npos);
    }
}

// Add refuses a time start after the time end, and a byte range whose start is not below its end,
// 10..10 here.
TEST(PositionTimes, InternalChecksGuardTheRanges) {
    audio::TPositionTimes times;
    try {
        times.Add(0, 10, 5, 4);
        FAIL();
    } catch (const audio::EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("Internal Error: Time Start higher then Time End"),
                  std::string::npos);
    }
    try {
        times.Add(10, 10, 0, 0);
        FAIL();
    } catch (const audio::EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find(
                      "Internal Error: Position Start not inferior to Position End"),
                  std::string::npos);
    }
}

}  // namespace
