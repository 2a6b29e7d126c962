// Buffers whose play cursor is computed from the monotonic clock.
#include "audio/nulloutput.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/codepage.h"
#include "platform/system.h"

namespace audio {

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the bytes written to it but plays nothing: while playing, the cursor is derived from the
// steady-clock time elapsed since play(), counted at the buffer's own rate from the frame it
// started at.
class NullBuffer final : public SoundBuffer {
public:
    NullBuffer(const WaveFormat& format, uint32_t sizeBytes)
        : format_(format), sizeFrames_(sizeBytes / format.blockAlign), data_(sizeBytes) {}

    // A second play() while playing keeps the running start and its looping mode; otherwise the
    // clock restarts from the frame stop() or setCurrentPosition() left.
    int32_t play(bool looping) override {
        if (playing_) return dsresult::kOk;
        looping_ = looping;
        startFrame_ = cursorFrame_;
        started_ = Clock::now();
        playing_ = true;
        return dsresult::kOk;
    }
    // cursorNow() may itself find a one-shot buffer run out, clearing playing_ and setting the
    // cursor to 0 before this store.
    int32_t stop() override {
        if (playing_) {
            cursorFrame_ = cursorNow();
            playing_ = false;
        }
        return dsresult::kOk;
    }
    // Reading the position can also end a one-shot buffer, through cursorNow().
    int32_t currentPosition(uint32_t& playCursorBytes) override {
        playCursorBytes = (playing_ ? cursorNow() : cursorFrame_) * format_.blockAlign;
        return dsresult::kOk;
    }
    // A playing buffer is restarted from the new frame with its looping mode, so the clock counts
    // from now.
    int32_t setCurrentPosition(uint32_t offsetBytes) override {
        const uint32_t frame = offsetBytes / format_.blockAlign;
        if (frame >= sizeFrames_) return dsresult::kInvalidParam;
        const bool wasPlaying = playing_;
        stop();
        cursorFrame_ = frame;
        return wasPlaying ? play(looping_) : dsresult::kOk;
    }
    int32_t write(uint32_t offsetBytes, const void* data, uint32_t lengthBytes) override {
        // Comparing lengthBytes with the room left after offsetBytes, rather than summing the two,
        // keeps the check from wrapping in 32 bits.
        if (data == nullptr || offsetBytes > data_.size() ||
            lengthBytes > data_.size() - offsetBytes)
            return dsresult::kInvalidParam;
        std::memcpy(data_.data() + offsetBytes, data, lengthBytes);
        return dsresult::kOk;
    }
    // Volume and pan are only checked against their ranges; nothing is stored.
    int32_t setVolume(int32_t volume) override {
        return volume > kVolumeMax || volume < kVolumeMin ? dsresult::kInvalidParam : dsresult::kOk;
    }
    int32_t setPan(int32_t pan) override {
        return pan > kPanRight || pan < kPanLeft ? dsresult::kInvalidParam : dsresult::kOk;
    }

private:
    // Example at 22050 Hz: 1.5 s elapsed gives 33075 frames; from startFrame_ 1000 in a
    // 20000-frame buffer, looping gives 34075 % 20000 = 14075, while one-shot has run out (34075
    // >= 20000) and answers 0.
    uint32_t cursorNow() {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_);
        const uint64_t frames =
            static_cast<uint64_t>(elapsed.count()) * format_.samplesPerSec / 1'000'000;
        if (!looping_ && startFrame_ + frames >= sizeFrames_) {  // a one-shot buffer ran out
            playing_ = false;
            cursorFrame_ = 0;
            return 0;
        }
        return static_cast<uint32_t>((startFrame_ + frames) % sizeFrames_);
    }

    const WaveFormat format_;
    const uint32_t sizeFrames_;
    std::vector<uint8_t> data_;
    bool playing_ = false;
    bool looping_ = true;
    uint32_t startFrame_ = 0;
    uint32_t cursorFrame_ = 0;
    Clock::time_point started_{};
};

class NullDevice final : public SoundDevice {
public:
    int32_t setCooperativeLevel(int) override { return dsresult::kOk; }
    int32_t primaryFormat(WaveFormat& format) override {
        format = primary_;
        return dsresult::kOk;
    }
    // Only the channels, rate and bits are taken from the argument; the format tag stays the one
    // already held.
    int32_t setPrimaryFormat(const WaveFormat& format) override {
        if (format.channels < 1 || format.channels > 2 ||
            (format.bitsPerSample != 8 && format.bitsPerSample != 16) ||
            format.samplesPerSec < 100 || format.samplesPerSec > 200000)
            return dsresult::kBadFormat;
        primary_ = makePcmFormat(format.channels, format.samplesPerSec, format.bitsPerSample,
                                 primary_.formatTag);
        return dsresult::kOk;
    }
    int32_t setSpeakerConfig(uint32_t) override { return dsresult::kOk; }
    int32_t createBuffer(const WaveFormat& format, uint32_t sizeBytes,
                         std::unique_ptr<SoundBuffer>& buffer) override {
        buffer.reset();
        // Non-zero blockAlign and rate keep the frame division and the modulo in cursorNow()
        // defined, since sizeBytes >= blockAlign makes sizeFrames_ at least 1.
        if (format.formatTag != kWaveFormatPcm || format.blockAlign == 0 ||
            format.samplesPerSec == 0)
            return dsresult::kBadFormat;
        if (sizeBytes < format.blockAlign || sizeBytes % format.blockAlign != 0)
            return dsresult::kInvalidParam;
        buffer = std::make_unique<NullBuffer>(format, sizeBytes);
        return dsresult::kOk;
    }

private:
    // Until set, the primary format is stereo, 22050 Hz, 8 bits.
    WaveFormat primary_ = makePcmFormat(2, 22050, 8);
};

}  // namespace

// The names are converted from UTF-8 to Windows-1250; the ids are empty and "null".
std::vector<SoundDeviceInfo> NullOutput::devices() {
    return {{platform::utf8ToWin1250("Podstawowy sterownik dźwięku"), ""},
            {platform::utf8ToWin1250("Bez dźwięku"), "null"}};
}

int32_t NullOutput::openDevice(const std::string& id, std::unique_ptr<SoundDevice>& device) {
    // Both listed ids open the same silent device; any other id answers kNoDriver.
    if (!id.empty() && id != "null") return dsresult::kNoDriver;
    device = std::make_unique<NullDevice>();
    return dsresult::kOk;
}

uint32_t NullOutput::tickCount() {
    return platform::tickCount();
}

}  // namespace audio
