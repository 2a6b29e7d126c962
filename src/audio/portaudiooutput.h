// PortAudioOutput: real sound. One device stream per device for the whole process (the
// description dialog's and the monitor's mixers share it); its callback mixes every playing
// buffer through a MixEngine. The host libraries' console chatter (ALSA, JACK) is silenced.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/soundoutput.h"

namespace audio {

class PortAudioStream;

class PortAudioOutput final : public SoundOutput,
                              public std::enable_shared_from_this<PortAudioOutput> {
public:
    // Initialises PortAudio; nullptr (and the reason in whyNot) when that fails.
    static std::shared_ptr<PortAudioOutput> create(std::string* whyNot = nullptr);
    ~PortAudioOutput() override;

    std::string name() const override { return "PortAudio"; }
    std::vector<SoundDeviceInfo> devices() override;
    int32_t openDevice(const std::string& id, std::unique_ptr<SoundDevice>& device) override;
    uint32_t tickCount() override;

    // Opens and closes a stream on the default device: false (and why) when none would play.
    bool probeDefaultDevice(std::string* whyNot);

private:
    PortAudioOutput() = default;
    int deviceIndexOf(const std::string& id) const;
    std::shared_ptr<PortAudioStream> streamFor(int deviceIndex, int32_t& result);

    std::vector<std::weak_ptr<PortAudioStream>> streams_;
};

}  // namespace audio
