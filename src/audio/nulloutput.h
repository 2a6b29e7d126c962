// NullOutput: the sound output of a machine without a sound device. Buffers keep their bytes
// and their play cursors advance with the monotonic clock, so playback, positions, fades and
// the stop at the end behave as they do with sound.
#pragma once

#include "audio/soundoutput.h"

namespace audio {

class NullOutput final : public SoundOutput {
public:
    std::string name() const override { return "Null"; }
    std::vector<SoundDeviceInfo> devices() override;
    int32_t openDevice(const std::string& id, std::unique_ptr<SoundDevice>& device) override;
    uint32_t tickCount() override;
};

}  // namespace audio
