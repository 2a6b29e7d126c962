// CaptureOutput: a sound output for tests. Nothing plays by itself; the test moves a virtual
// clock forward and every frame that would have been heard in that time is mixed (with the
// same mixer the PortAudio output uses) and recorded.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/mixengine.h"
#include "audio/soundoutput.h"

namespace audio {

class CaptureOutput final : public SoundOutput {
public:
    // The device mixes at deviceRate whatever the mixer asks for, like a device that knows
    // only one rate; latencyFrames is the simulated output latency.
    explicit CaptureOutput(uint32_t deviceRate = 44100, uint32_t latencyFrames = 0);

    std::string name() const override { return "Capture"; }
    std::vector<SoundDeviceInfo> devices() override;
    int32_t openDevice(const std::string& id, std::unique_ptr<SoundDevice>& device) override;
    uint32_t tickCount() override { return static_cast<uint32_t>(clockMs_); }

    // Moves the virtual clock forward and records what is heard meanwhile.
    void advance(uint32_t ms);
    // Everything heard so far: float stereo frames at deviceRate(), interleaved.
    const std::vector<float>& heard() const { return heard_; }
    // The same as 16-bit samples (the exact inverse of the mixer's 16-bit conversion).
    std::vector<int16_t> heardAs16Bit() const;
    uint64_t framesHeard() const { return heard_.size() / 2; }
    void clearHeard() { heard_.clear(); }
    uint32_t deviceRate() const { return engine_->deviceRate(); }
    int openDeviceCount() const { return openDevices_; }

    // Every existing buffer reports itself lost from now on.
    void loseBuffers();
    // The secondary buffers alive now, for looking at their bytes.
    std::vector<const MixBuffer*> buffers();

private:
    friend class CaptureDevice;
    std::shared_ptr<MixEngine> engine_;
    uint64_t clockMs_ = 0;
    uint64_t framesRendered_ = 0;
    std::vector<float> heard_;
    int openDevices_ = 0;
};

}  // namespace audio
