// SoundOutput: the sound device as the mixer needs it (a device list, devices that make
// looping secondary buffers with a play cursor, volume and pan), with result codes in the
// numbering the mixer's error texts use. Implementations: PortAudio (real sound), Null (no
// device; the play cursor follows the monotonic clock) and Capture (tests).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/waveformat.h"

namespace audio {

// Result codes of sound devices and buffers.
namespace dsresult {
constexpr int32_t kOk = 0;
constexpr int32_t kAllocated = static_cast<int32_t>(0x8878000A);
constexpr int32_t kControlUnavail = static_cast<int32_t>(0x8878001E);
constexpr int32_t kInvalidParam = static_cast<int32_t>(0x80070057);
constexpr int32_t kInvalidCall = static_cast<int32_t>(0x88780032);
constexpr int32_t kGeneric = static_cast<int32_t>(0x80004005);
constexpr int32_t kPrioLevelNeeded = static_cast<int32_t>(0x88780046);
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000E);
constexpr int32_t kBadFormat = static_cast<int32_t>(0x88780064);
constexpr int32_t kUnsupported = static_cast<int32_t>(0x80004001);
constexpr int32_t kNoDriver = static_cast<int32_t>(0x88780078);
constexpr int32_t kAlreadyInitialized = static_cast<int32_t>(0x88780082);
constexpr int32_t kNoAggregation = static_cast<int32_t>(0x80040110);
constexpr int32_t kNoInterface = static_cast<int32_t>(0x80004002);
constexpr int32_t kBufferLost = static_cast<int32_t>(0x88780096);
constexpr int32_t kOtherAppHasPrio = static_cast<int32_t>(0x887800A0);
constexpr int32_t kUninitialized = static_cast<int32_t>(0x887800AA);
}  // namespace dsresult

// The description of a result code ("Unrecognized Error" for a code without one).
std::string DirectSoundErrorText(int32_t code);

// Volume in hundredths of a decibel: 0 is full level, -10000 silence.
constexpr int32_t kVolumeMax = 0;
constexpr int32_t kVolumeMin = -10000;
// Pan in hundredths of a decibel taken off the other side: -10000 left only, 10000 right only.
constexpr int32_t kPanLeft = -10000;
constexpr int32_t kPanRight = 10000;

// Linear gains of a volume and pan, as the software mixers apply them.
struct ChannelGains {
    float left = 1.0f;
    float right = 1.0f;
};
ChannelGains gainsFor(int32_t volume, int32_t pan);

struct SoundDeviceInfo {
    std::string name;  // shown to the operator
    std::string id;    // stable identifier; empty for the system's default device
};

// A looping secondary buffer. Offsets and lengths are in bytes and whole sample frames.
class SoundBuffer {
public:
    virtual ~SoundBuffer() = default;
    virtual int32_t play(bool looping) = 0;
    virtual int32_t stop() = 0;
    // The play cursor: the offset being heard now (output latency taken into account).
    virtual int32_t currentPosition(uint32_t& playCursorBytes) = 0;
    virtual int32_t setCurrentPosition(uint32_t offsetBytes) = 0;
    // Copies length bytes to offset. The range must lie inside the buffer (it never wraps);
    // while playing, only the region already played may be written.
    virtual int32_t write(uint32_t offsetBytes, const void* data, uint32_t lengthBytes) = 0;
    virtual int32_t setVolume(int32_t volume) = 0;
    virtual int32_t setPan(int32_t pan) = 0;
};

// An opened device: the mixing format ("primary buffer") and the secondary buffers.
class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    virtual int32_t setCooperativeLevel(int level) = 0;
    virtual int32_t primaryFormat(WaveFormat& format) = 0;
    virtual int32_t setPrimaryFormat(const WaveFormat& format) = 0;
    virtual int32_t setSpeakerConfig(uint32_t config) = 0;
    virtual int32_t createBuffer(const WaveFormat& format, uint32_t sizeBytes,
                                 std::unique_ptr<SoundBuffer>& buffer) = 0;
};

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual std::string name() const = 0;  // "PortAudio", "Null", "Capture"
    // The devices, the default device (empty id) first.
    virtual std::vector<SoundDeviceInfo> devices() = 0;
    virtual int32_t openDevice(const std::string& id, std::unique_ptr<SoundDevice>& device) = 0;
    // Milliseconds of the clock that paces playback (wrapping like a 32-bit tick counter).
    virtual uint32_t tickCount() = 0;
};

}  // namespace audio
