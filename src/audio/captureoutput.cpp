// The test output: a virtual clock and a recording of the mix.
#include "audio/captureoutput.h"

#include <cmath>

namespace audio {

// Stands in for a device: the format and level calls only record or report values, and buffers
// come from the owner's shared mix engine. It counts itself in the owner's openDevices_ for as
// long as it lives, which is what openDeviceCount reports.
class CaptureDevice final : public SoundDevice {
public:
    explicit CaptureDevice(CaptureOutput& owner) : owner_(owner) { ++owner_.openDevices_; }
    ~CaptureDevice() override { --owner_.openDevices_; }

    int32_t setCooperativeLevel(int) override { return dsresult::kOk; }
    int32_t primaryFormat(WaveFormat& format) override {
        // Always stereo at the engine's rate. The width is 16 until setPrimaryFormat takes 8 or
        // 16.
        format = makePcmFormat(2, owner_.engine_->deviceRate(), bits_);
        return dsresult::kOk;
    }
    int32_t setPrimaryFormat(const WaveFormat& format) override {
        // The rate stays the device's own; the sample width is taken over.
        if (format.bitsPerSample == 8 || format.bitsPerSample == 16) bits_ = format.bitsPerSample;
        return dsresult::kOk;
    }
    int32_t setSpeakerConfig(uint32_t) override { return dsresult::kOk; }
    int32_t createBuffer(const WaveFormat& format, uint32_t sizeBytes,
                         std::unique_ptr<SoundBuffer>& buffer) override {
        return owner_.engine_->createBuffer(format, sizeBytes, buffer);
    }

private:
    CaptureOutput& owner_;
    uint16_t bits_ = 16;
};

CaptureOutput::CaptureOutput(uint32_t deviceRate, uint32_t latencyFrames)
    : engine_(std::make_shared<MixEngine>(deviceRate)) {
    engine_->setLatencyFrames(latencyFrames);
}

std::vector<SoundDeviceInfo> CaptureOutput::devices() {
    return {{"Capture (default)", ""}, {"Capture", "capture"}};
}

int32_t CaptureOutput::openDevice(const std::string& id, std::unique_ptr<SoundDevice>& device) {
    if (!id.empty() && id != "capture") return dsresult::kNoDriver;
    device = std::make_unique<CaptureDevice>(*this);
    return dsresult::kOk;
}

void CaptureOutput::advance(uint32_t ms) {
    clockMs_ += ms;
    // The target comes from the whole clock, not from this call's ms, so rounding does not pile
    // up. At 22050 Hz, each advance(1) alone would give 22 frames, 440 after twenty calls, but 20
    // ms on the clock gives exactly 441.
    const uint64_t target = clockMs_ * engine_->deviceRate() / 1000;
    const uint64_t frames = target - framesRendered_;
    framesRendered_ = target;
    const size_t at = heard_.size();
    // Two floats per stereo frame, appended after what was heard before.
    heard_.resize(at + 2 * frames);
    engine_->render(heard_.data() + at, static_cast<uint32_t>(frames), 2);
}

std::vector<int16_t> CaptureOutput::heardAs16Bit() const {
    std::vector<int16_t> out(heard_.size());
    for (size_t i = 0; i < heard_.size(); ++i) {
        // +1.0 scales to 32768 and is clamped to 32767. Values beyond full scale are held at the
        // int16 limits.
        const float v = std::round(heard_[i] * 32768.0f);
        out[i] = static_cast<int16_t>(v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v));
    }
    return out;
}

void CaptureOutput::loseBuffers() {
    engine_->forEachBuffer([](MixBuffer& b) { b.markLost(); });
}

std::vector<const MixBuffer*> CaptureOutput::buffers() {
    std::vector<const MixBuffer*> out;
    engine_->forEachBuffer([&](MixBuffer& b) { out.push_back(&b); });
    return out;
}

}  // namespace audio
