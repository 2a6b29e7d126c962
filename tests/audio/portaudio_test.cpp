// The PortAudio output without a sound card: ALSA is given a configuration of our own, either
// whose only device is a missing card (start-up must fall back to Null without a word on stderr) or
// with ALSA's "null" device, which swallows whatever the stream callback mixes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "audio/dsmixer.h"
#include "audio/portaudiooutput.h"
#include "audio/soundsystem.h"
#include "audiotest.h"
#include "platform/codepage.h"

namespace {

using namespace audio;
using audiotest::AudioTest;
using audiotest::WaveSpec;

class PortAudioTest : public AudioTest {
protected:
    // ALSA reads the file named here when PortAudio starts.
    void useAlsaConfig(const std::string& text) {
        std::ofstream(hostFile("alsa.conf")) << text;
        setenv("ALSA_CONFIG_PATH", hostFile("alsa.conf").c_str(), 1);
    }
};

// Everything written to the process's stderr while f runs.
template <class F>
std::string stderrOf(F f) {
    char name[] = "/tmp/sonvera-stderr-XXXXXX";
    const int fd = mkstemp(name);
    fflush(stderr);
    const int saved = dup(2);
    dup2(fd, 2);
    f();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    close(fd);
    unlink(name);
    return s.str();
}

TEST_F(PortAudioTest, WithoutAnyDeviceStartUpFallsBackToNullQuietly) {
    // The default device points at a card that is not there, as on a machine without sound.
    useAlsaConfig("pcm.!default { type hw card 99 }\n");
    SoundOutputChoice choice;
    const std::string noise = stderrOf([&] { choice = ChooseSoundOutput(""); });
    EXPECT_EQ(noise, "");
    ASSERT_TRUE(choice.output);
    EXPECT_EQ(choice.output->name(), "Null");
    EXPECT_NE(platform::win1250ToUtf8(choice.logText).find("Dźwięk: brak urządzenia"),
              std::string::npos);

    // Asked for by name, PortAudio stays, and a mixer says why it cannot open.
    SoundOutputChoice forced = ChooseSoundOutput("portaudio");
    ASSERT_TRUE(forced.output);
    EXPECT_EQ(forced.output->name(), "PortAudio");
    UseSoundOutput(forced.output);
    EXPECT_EQ(DeviceGuids().size(), 1u);  // only the default entry
    TDSMixer mixer;
    try {
        mixer.Open();
        FAIL() << "opened";
    } catch (const EDirectXError& e) {
        EXPECT_EQ(e.ErrorCode(), dsresult::kNoDriver);
        EXPECT_STREQ(e.what(), "No sound driver is available for use.");
    }
}

TEST_F(PortAudioTest, OnAlsaNullDeviceTheStreamCallbackPlaysTheChannels) {
    useAlsaConfig("pcm.!default { type null }\n");
    SoundOutputChoice choice = ChooseSoundOutput("");
    ASSERT_TRUE(choice.output);
    ASSERT_EQ(choice.output->name(), "PortAudio") << platform::win1250ToUtf8(choice.logText);
    UseSoundOutput(choice.output);
    ASSERT_GE(DeviceGuids().size(), 2u);
    EXPECT_EQ(DeviceGuids()[0], "");
    EXPECT_EQ(DeviceGuids()[1], "ALSA:default");

    // Two mixers (as the description dialog and the monitor may have) share the device stream.
    const std::string a = makeWave("a.wav", WaveSpec{2, 44100, 16, 44100 * 3});
    const std::string b = makeWave("b.wav", WaveSpec{1, 22050, 8, 22050 * 3});
    auto first = std::make_unique<TDSMixer>();
    auto second = std::make_unique<TDSMixer>();
    first->SetDevice(1);
    first->Close();
    auto* ca = new TDSMixerChannel(first.get());
    auto* cb = new TDSMixerChannel(second.get());
    ca->Open(a);
    cb->Open(b);
    ca->Play();
    cb->Play();
    EXPECT_EQ(first->Frequency(), 44100u);

    // The null device takes data as fast as it is mixed, so the cursor races round the ring;
    // what matters is that it moves, that refills and the callback run side by side, and that
    // every position maps to a time inside the file.
    std::vector<int32_t> seen;
    audiotest::runEventLoop(900, [&] {
        seen.push_back(ca->GetPosition());
        seen.push_back(cb->GetPosition());
        return false;
    });
    ASSERT_GT(seen.size(), 20u);
    EXPECT_TRUE(
        std::all_of(seen.begin(), seen.end(), [](int32_t p) { return p >= 0 && p <= 3000; }));
    EXPECT_GT(*std::max_element(seen.begin(), seen.end()), 0);

    ca->Stop();
    EXPECT_EQ(ca->Playing(), 0);
    EXPECT_EQ(ca->GetPosition(), 0);
    ca->SetVolume(-1000);
    ca->Play();
    audiotest::runEventLoop(100);
    // Freed while the callback is mixing them.
    first.reset();
    second.reset();
    UseSoundOutput(nullptr);
}

}  // namespace
