// The sound outputs underneath the mixer: the software mixer's buffers, the Null output's
// clock-driven cursor, and choosing the output at start-up.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "audio/captureoutput.h"
#include "audio/dsmixer.h"
#include "audio/nulloutput.h"
#include "audio/soundsystem.h"
#include "audiotest.h"
#include "platform/codepage.h"
#include "services/texthelpers.h"

namespace {

using namespace audio;
using audiotest::AudioTest;
using audiotest::WaveSpec;

// Opens the output's default device, named by the empty string, into the caller's pointer, so the
// caller holds the device as long as it holds the buffer. EXPECT is used because gtest's ASSERT
// can only return from a function that returns void.
std::unique_ptr<SoundBuffer> makeBuffer(SoundOutput& out, std::unique_ptr<SoundDevice>& device,
                                        const WaveFormat& f, uint32_t size) {
    EXPECT_EQ(out.openDevice("", device), dsresult::kOk);
    std::unique_ptr<SoundBuffer> b;
    EXPECT_EQ(device->createBuffer(f, size, b), dsresult::kOk);
    return b;
}

TEST(SoftwareMixer, OneShotBufferPlaysOnceAndStopsAtItsEnd) {
    CaptureOutput capture(8000);
    std::unique_ptr<SoundDevice> device;
    // 2 * 800 bytes hold 800 mono 16-bit frames, which at 8000 Hz is 100 ms.
    auto b = makeBuffer(capture, device, makePcmFormat(1, 8000, 16), 2 * 800);  // 100 ms
    std::vector<int16_t> ramp(800);
    // Steps of 40 keep the last value, 799 * 40 = 31960, inside int16.
    for (int i = 0; i < 800; ++i) ramp[i] = static_cast<int16_t>(i * 40);
    ASSERT_EQ(b->write(0, ramp.data(), 1600), dsresult::kOk);
    ASSERT_EQ(b->play(false), dsresult::kOk);
    capture.advance(150);
    const std::vector<int16_t> heard = capture.heardAs16Bit();
    // The capture is stereo, so mono frame i is heard at index 2 * i; after the 800 frames, from
    // index 1600 on, only silence follows.
    for (int i = 0; i < 800; ++i) ASSERT_EQ(heard[2 * i], ramp[i]) << i;
    for (size_t i = 1600; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << i;
    // Starts at 1 so the check shows that the call wrote 0: a one-shot buffer that ran out rewinds
    // to its start.
    uint32_t cursor = 1;
    b->currentPosition(cursor);
    EXPECT_EQ(cursor, 0u);
    // Played again from the start.
    ASSERT_EQ(b->play(false), dsresult::kOk);
    capture.advance(50);
    // The first 150 ms filled 1200 frames, so the replay's frame 100 is at stereo index 2 * 1200 +
    // 2 * 100.
    EXPECT_EQ(capture.heardAs16Bit()[2 * 1200 + 2 * 100], ramp[100]);
}

TEST(SoftwareMixer, EightBitMonoIsSpreadToBothSidesAndCursorIsFrameAligned) {
    CaptureOutput capture(11025);
    std::unique_ptr<SoundDevice> device;
    auto b = makeBuffer(capture, device, makePcmFormat(1, 11025, 8), 11025);
    std::vector<uint8_t> bytes(11025);
    // 13 shares no factor with 256, so the wrapping multiples run through every unsigned 8-bit
    // value.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13);
    b->write(0, bytes.data(), 11025);
    b->setCurrentPosition(100);
    b->play(true);
    // 100 ms at 11025 Hz is 1102.5 frames; the 1102 whole ones are checked, and the cursor, one
    // byte a frame, ends at 100 + 1102.
    capture.advance(100);
    const std::vector<float>& heard = capture.heard();
    for (size_t i = 0; i < 1102; ++i) {
        // Unsigned 8-bit samples centre on 128, so a byte b is heard as (b - 128) / 128 on both
        // sides.
        const float v = (static_cast<int>(bytes[100 + i]) - 128) / 128.0f;
        ASSERT_EQ(heard[2 * i], v);
        ASSERT_EQ(heard[2 * i + 1], v);
    }
    uint32_t cursor = 0;
    b->currentPosition(cursor);
    EXPECT_EQ(cursor, 100u + 1102u);
    b->stop();
    capture.advance(100);
    b->currentPosition(cursor);
    EXPECT_EQ(cursor, 100u + 1102u);  // stopped where it was
}

TEST(SoftwareMixer, RefusesWhatItCannotPlayOrHold) {
    CaptureOutput capture;
    std::unique_ptr<SoundDevice> device;
    ASSERT_EQ(capture.openDevice("", device), dsresult::kOk);
    std::unique_ptr<SoundBuffer> b;
    // 24 bits and three channels are refused as formats; 6001 bytes is not a whole number of
    // 4-byte stereo frames, so it is refused as a parameter.
    EXPECT_EQ(device->createBuffer(makePcmFormat(2, 44100, 24), 6000, b), dsresult::kBadFormat);
    EXPECT_EQ(device->createBuffer(makePcmFormat(3, 44100, 16), 6000, b), dsresult::kBadFormat);
    EXPECT_EQ(device->createBuffer(makePcmFormat(2, 44100, 16), 6001, b), dsresult::kInvalidParam);
    ASSERT_EQ(device->createBuffer(makePcmFormat(2, 44100, 16), 4000, b), dsresult::kOk);
    char data[8] = {};
    // Writes and the cursor must stay inside the 4000 bytes: 3992 + 8 ends exactly at the end,
    // 3996 + 8 runs past it, and 4000 is one past the last byte.
    EXPECT_EQ(b->write(3996, data, 8), dsresult::kInvalidParam);
    EXPECT_EQ(b->write(3992, data, 8), dsresult::kOk);
    EXPECT_EQ(b->setCurrentPosition(4000), dsresult::kInvalidParam);
    // Volume 1 and pan -10001 lie just outside the ranges the buffer takes.
    EXPECT_EQ(b->setVolume(1), dsresult::kInvalidParam);
    EXPECT_EQ(b->setPan(-10001), dsresult::kInvalidParam);
}

TEST(NullOutput, CursorFollowsTheMonotonicClock) {
    NullOutput out;
    std::unique_ptr<SoundDevice> device;
    // 176400 bytes is one second of 44.1 kHz stereo 16-bit, so the buffer holds four seconds and
    // the 200 ms below stay well inside it.
    auto b = makeBuffer(out, device, makePcmFormat(2, 44100, 16), 176400 * 4);
    uint32_t first = 0, second = 0;
    b->play(true);
    audiotest::runEventLoop(100);
    b->currentPosition(first);
    audiotest::runEventLoop(100);
    b->currentPosition(second);
    EXPECT_GT(first, 0u);
    EXPECT_GT(second, first);
    // Four bytes make one frame, so the cursor moves in whole frames.
    EXPECT_EQ(second % 4, 0u);
    b->stop();
    // Once stopped, the clock no longer moves the cursor.
    b->currentPosition(first);
    audiotest::runEventLoop(50);
    b->currentPosition(second);
    EXPECT_EQ(first, second);
}

using NullPlayback = AudioTest;

TEST_F(NullPlayback, ChannelPlaysToTheEndPacedByItsOwnTimer) {
    audio::UseSoundOutput(std::make_shared<NullOutput>());
    const std::string path = makeWave("one.wav", WaveSpec{2, 44100, 16, 44100});
    TDSMixer mixer;
    auto* channel = new TDSMixerChannel(&mixer);
    channel->Open(path);
    channel->Play();
    std::vector<int32_t> positions;
    // Waits up to 5 s for the one-second file to end, sampling positions only while it plays.
    const bool ended = audiotest::runEventLoop(5000, [&] {
        if (channel->Playing()) positions.push_back(channel->GetPosition());
        return channel->Playing() == 0;
    });
    EXPECT_TRUE(ended);
    ASSERT_GT(positions.size(), 10u);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    // Positions are in milliseconds, so the last one taken while playing must fall in the file's
    // final 100 ms.
    EXPECT_GE(positions.back(), 900);
    EXPECT_LE(positions.back(), 1000);
}

TEST(SoundOutputChoice, SettingChoosesTheOutputAndSaysSo) {
    struct Case {
        const char* setting;
        const char* name;
        const char* log;  // UTF-8
    };
    const Case cases[] = {
        {"null", "Null", "Dźwięk: bez urządzenia (SONVERA_AUDIO=null)"},
        {"capture", "Capture", "Dźwięk: zapis próbny, nic nie gra (SONVERA_AUDIO=capture)"},
    };
    for (const Case& c : cases) {
        const SoundOutputChoice choice = ChooseSoundOutput(c.setting);
        ASSERT_TRUE(choice.output);
        EXPECT_EQ(choice.output->name(), c.name);
        // logText is in Windows-1250, so it is turned into UTF-8 before it is compared with these
        // literals.
        EXPECT_EQ(platform::win1250ToUtf8(choice.logText), c.log);
    }
}

using SoundDevices = AudioTest;

TEST_F(SoundDevices, StartUpFillsTheListAndWritesOneLogLine) {
    const std::string log = audiotest::winPathOf(hostFile("sonvera.log"));
    services::LogFileName = log;
    const char* before = std::getenv("SONVERA_AUDIO");
    const std::string saved = before ? before : "";
    // Finalize first so that Initialize starts from nothing; the variable is put back before any
    // ASSERT below could end the test with it still changed.
    setenv("SONVERA_AUDIO", "null", 1);
    FinalizeSoundDevices();
    InitializeSoundDevices();
    InitializeSoundDevices();  // once only
    if (before)
        setenv("SONVERA_AUDIO", saved.c_str(), 1);
    else
        unsetenv("SONVERA_AUDIO");
    services::LogFileName.clear();

    ASSERT_TRUE(CurrentSoundOutput());
    EXPECT_EQ(CurrentSoundOutput()->name(), "Null");
    // Two entries: the default, with an empty id, and the Null output's own.
    ASSERT_EQ(DeviceNames().size(), 2u);
    EXPECT_EQ(DeviceGuids()[0], "");
    EXPECT_EQ(DeviceGuids()[1], "null");
    std::ifstream in(hostFile("sonvera.log"));
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    // A single newline shows that the repeated Initialize wrote no second line.
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 1);
    EXPECT_NE(s.find("->  Dźwięk: bez urządzenia"), std::string::npos) << s;
    FinalizeSoundDevices();
}

}  // namespace
