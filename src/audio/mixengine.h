// The software mixer behind a device stream: every playing secondary buffer of every mixer on
// that device is converted to float stereo at the device rate (libsamplerate where the rates
// differ), scaled by its volume and pan, and summed. The device side (the audio callback, or
// a test's virtual clock) calls render(); everything else runs on the user-interface thread.
//
// Sharing between the two sides is lock-free:
//  - A buffer is published in a fixed slot table (atomic pointers). Before a buffer is freed
//    or its playing state is withdrawn, the user-interface side waits until every render pass
//    that might have seen the old state has left (renderEpoch_, odd while a pass runs). The
//    render side itself never waits, locks or allocates.
//  - Sample bytes live in the buffer's own memory, as in a hardware buffer: the user-interface
//    side writes only the region behind the play cursor, which render has finished with (its
//    release store of the cursor orders its reads before those writes); a release increment
//    of dataVersion_ after each write, loaded with acquire at the start of each pass, makes
//    the new bytes visible to render.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "audio/soundoutput.h"

struct SRC_STATE_tag;

namespace audio {

class MixBuffer;

class MixEngine : public std::enable_shared_from_this<MixEngine> {
public:
    static constexpr int kMaxBuffers = 64;
    static constexpr uint32_t kBlockFrames = 1024;

    explicit MixEngine(uint32_t deviceRate);
    ~MixEngine();
    MixEngine(const MixEngine&) = delete;
    MixEngine& operator=(const MixEngine&) = delete;

    // ---- device side: one render pass at a time ----
    // Writes frames of the mix to out, interleaved with outChannels (1 or 2), clipped to +-1.
    void render(float* out, uint32_t frames, int outChannels);

    // ---- user-interface side ----
    uint32_t deviceRate() const { return deviceRate_.load(std::memory_order_acquire); }
    // Only while no buffer exists (the stream is reopened at that rate).
    void setDeviceRate(uint32_t rate) { deviceRate_.store(rate, std::memory_order_release); }
    // Output latency in device frames: what render has produced but the listener has not yet
    // heard. Play cursors lag behind the data taken by this much.
    void setLatencyFrames(uint32_t frames) { latency_.store(frames, std::memory_order_relaxed); }
    uint32_t latencyFrames() const { return latency_.load(std::memory_order_relaxed); }
    int bufferCount() const;

    int32_t createBuffer(const WaveFormat& format, uint32_t sizeBytes,
                         std::unique_ptr<SoundBuffer>& buffer);
    // Calls f for every live buffer (tests look at their bytes, or declare them lost).
    void forEachBuffer(const std::function<void(MixBuffer&)>& f);

private:
    friend class MixBuffer;
    void detach(MixBuffer* buffer);
    // Returns once no render pass that started before the call is still running.
    void waitUntilRenderLeaves() const;

    std::atomic<uint32_t> deviceRate_;
    std::atomic<uint32_t> latency_{0};
    std::array<std::atomic<MixBuffer*>, kMaxBuffers> slots_{};
    std::atomic<uint64_t> renderEpoch_{0};
    // Render-side scratch, allocated once.
    std::vector<float> mix_;
    std::vector<float> in_;
    std::vector<float> out_;
};

class MixBuffer final : public SoundBuffer {
public:
    MixBuffer(std::shared_ptr<MixEngine> engine, const WaveFormat& format, uint32_t sizeBytes,
              SRC_STATE_tag* resampler);
    ~MixBuffer() override;

    int32_t play(bool looping) override;
    int32_t stop() override;
    int32_t currentPosition(uint32_t& playCursorBytes) override;
    int32_t setCurrentPosition(uint32_t offsetBytes) override;
    int32_t write(uint32_t offsetBytes, const void* data, uint32_t lengthBytes) override;
    int32_t setVolume(int32_t volume) override;
    int32_t setPan(int32_t pan) override;

    // Test helpers (user-interface side).
    const WaveFormat& format() const { return format_; }
    const std::vector<uint8_t>& bytes() const { return data_; }
    bool isPlaying() const { return uiPlaying_; }
    // From now on play and write answer "buffer lost", as after a device failure.
    void markLost() { lost_.store(true, std::memory_order_relaxed); }

private:
    friend class MixEngine;
    // Render side: adds this buffer's contribution to mix (interleaved stereo, frames).
    void renderInto(float* mix, uint32_t frames, uint32_t deviceRate, float* in, float* out);
    // Adds count frames from frame on (wrapping at the end of the ring), scaled by the gains,
    // to mix (float stereo): full scale is 1.0.
    void addFrames(uint32_t frame, uint32_t count, float gl, float gr, float* mix) const;
    uint32_t heardFrames(uint64_t played) const;

    std::shared_ptr<MixEngine> engine_;
    const WaveFormat format_;
    const uint32_t sizeFrames_;
    std::vector<uint8_t> data_;
    SRC_STATE_tag* resampler_;

    // Shared with render. playing_ is set with release after startFrame_, looping_ and the
    // resampler have been prepared, so render sees them prepared; render clears it (release)
    // when a one-shot buffer runs out. playedFrames_ counts frames render has taken since
    // play; its release store follows render's reads of the sample bytes.
    std::atomic<bool> playing_{false};
    std::atomic<bool> lost_{false};
    std::atomic<uint64_t> playedFrames_{0};
    std::atomic<uint32_t> dataVersion_{0};
    std::atomic<float> gainLeft_{1.0f};
    std::atomic<float> gainRight_{1.0f};
    bool looping_ = true;
    uint32_t startFrame_ = 0;

    // User-interface side only.
    bool uiPlaying_ = false;
    uint32_t cursorFrame_ = 0;
    int32_t volume_ = 0;
    int32_t pan_ = 0;
};

}  // namespace audio
