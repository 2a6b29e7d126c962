// The software mixer shared by the PortAudio and Capture outputs.
#include "audio/mixengine.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace audio {

ChannelGains gainsFor(int32_t volume, int32_t pan) {
    auto dbToGain = [](int32_t hundredthsDb) -> float {
        if (hundredthsDb >= 0) return 1.0f;
        if (hundredthsDb <= kVolumeMin) return 0.0f;
        return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
    };
    const float level = dbToGain(volume);
    ChannelGains g;
    g.left = level * (pan > 0 ? dbToGain(-pan) : 1.0f);
    g.right = level * (pan < 0 ? dbToGain(pan) : 1.0f);
    return g;
}

// ---- MixEngine -------------------------------------------------------------------------

namespace {

// The device's usual case: stereo out, one straight pass the compiler vectorises.
void clipStereo(float* __restrict dst, const float* __restrict mix, std::size_t frames) {
    for (std::size_t i = 0; i < 2 * frames; ++i) dst[i] = std::clamp(mix[i], -1.0f, 1.0f);
}

}  // namespace

MixEngine::MixEngine(uint32_t deviceRate)
    : deviceRate_(deviceRate),
      mix_(kBlockFrames * 2),
      in_(kBlockFrames * 2 + 64),
      out_(kBlockFrames * 2) {
    for (auto& s : slots_) s.store(nullptr, std::memory_order_relaxed);
}

MixEngine::~MixEngine() = default;

int MixEngine::bufferCount() const {
    int n = 0;
    for (const auto& s : slots_)
        if (s.load(std::memory_order_relaxed) != nullptr) ++n;
    return n;
}

void MixEngine::render(float* out, uint32_t frames, int outChannels) {
    // Entering a pass makes the epoch odd. seq_cst here and on the loads of slots and playing
    // flags below pairs with the seq_cst stores of detach() and MixBuffer::stop(): either this
    // pass sees their change, or they see the odd epoch and wait for the pass to leave.
    renderEpoch_.fetch_add(1, std::memory_order_seq_cst);
    const uint32_t rate = deviceRate_.load(std::memory_order_relaxed);
    uint32_t done = 0;
    while (done < frames) {
        const uint32_t n = std::min(kBlockFrames, frames - done);
        std::fill(mix_.begin(), mix_.begin() + 2 * n, 0.0f);
        for (auto& slot : slots_) {
            MixBuffer* b = slot.load(std::memory_order_seq_cst);
            if (b != nullptr) b->renderInto(mix_.data(), n, rate, in_.data(), out_.data());
        }
        float* dst = out + static_cast<size_t>(done) * outChannels;
        if (outChannels == 2) {
            clipStereo(dst, mix_.data(), n);
        } else {
            for (uint32_t i = 0; i < n; ++i) {
                const float l = std::clamp(mix_[2 * i], -1.0f, 1.0f);
                const float r = std::clamp(mix_[2 * i + 1], -1.0f, 1.0f);
                if (outChannels == 1) {
                    dst[i] = 0.5f * (l + r);
                } else {
                    dst[outChannels * i] = l;
                    dst[outChannels * i + 1] = r;
                    for (int c = 2; c < outChannels; ++c) dst[outChannels * i + c] = 0.0f;
                }
            }
        }
        done += n;
    }
    // Leaving: release so that everything this pass read happens before what a waiting
    // user-interface thread does next (free a buffer, rewrite its start).
    renderEpoch_.fetch_add(1, std::memory_order_release);
}

void MixEngine::waitUntilRenderLeaves() const {
    const uint64_t e = renderEpoch_.load(std::memory_order_seq_cst);
    if ((e & 1) == 0) return;  // no pass running; later passes see the change already made
    // A pass is running and may have seen the old state. It is short and never blocks.
    while (renderEpoch_.load(std::memory_order_acquire) == e) std::this_thread::yield();
}

int32_t MixEngine::createBuffer(const WaveFormat& format, uint32_t sizeBytes,
                                std::unique_ptr<SoundBuffer>& buffer) {
    buffer.reset();
    if (format.formatTag != kWaveFormatPcm || (format.channels != 1 && format.channels != 2) ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16) ||
        format.blockAlign != format.channels * format.bitsPerSample / 8 ||
        format.samplesPerSec < 100 || format.samplesPerSec > 200000)
        return dsresult::kBadFormat;
    if (sizeBytes < format.blockAlign || sizeBytes % format.blockAlign != 0)
        return dsresult::kInvalidParam;
    int slot = -1;
    for (int i = 0; i < kMaxBuffers; ++i)
        if (slots_[i].load(std::memory_order_relaxed) == nullptr) {
            slot = i;
            break;
        }
    if (slot < 0) return dsresult::kAllocated;

    int err = 0;
    SRC_STATE* src = src_new(SRC_SINC_FASTEST, 2, &err);
    if (src == nullptr) return dsresult::kOutOfMemory;
    auto b = std::make_unique<MixBuffer>(shared_from_this(), format, sizeBytes, src);
    // Publish the fully built buffer; render loads the slot before touching it.
    slots_[slot].store(b.get(), std::memory_order_release);
    buffer = std::move(b);
    return dsresult::kOk;
}

void MixEngine::forEachBuffer(const std::function<void(MixBuffer&)>& f) {
    for (auto& s : slots_)
        if (MixBuffer* b = s.load(std::memory_order_relaxed)) f(*b);
}

void MixEngine::detach(MixBuffer* buffer) {
    for (auto& s : slots_)
        if (s.load(std::memory_order_relaxed) == buffer)
            s.store(nullptr, std::memory_order_seq_cst);
    waitUntilRenderLeaves();
}

// ---- MixBuffer -------------------------------------------------------------------------

MixBuffer::MixBuffer(std::shared_ptr<MixEngine> engine, const WaveFormat& format,
                     uint32_t sizeBytes, SRC_STATE_tag* resampler)
    : engine_(std::move(engine)),
      format_(format),
      sizeFrames_(sizeBytes / format.blockAlign),
      data_(sizeBytes, format.bitsPerSample == 8 ? 128 : 0),
      resampler_(resampler) {}

MixBuffer::~MixBuffer() {
    stop();
    engine_->detach(this);
    src_delete(resampler_);
}

uint32_t MixBuffer::heardFrames(uint64_t played) const {
    // The listener is behind the data taken by the output latency (device frames, scaled to
    // this buffer's rate). Right after play the cursor waits at the start instead of going
    // back into the previous loop.
    const uint64_t lag = static_cast<uint64_t>(engine_->latencyFrames()) * format_.samplesPerSec /
                         std::max<uint32_t>(1, engine_->deviceRate());
    const uint64_t heard = played > lag ? played - lag : 0;
    return static_cast<uint32_t>((startFrame_ + heard) % sizeFrames_);
}

int32_t MixBuffer::play(bool looping) {
    if (lost_.load(std::memory_order_relaxed)) return dsresult::kBufferLost;
    if (uiPlaying_ && playing_.load(std::memory_order_acquire)) return dsresult::kOk;
    if (uiPlaying_) {  // a one-shot buffer that ran out: it stopped at its end
        uiPlaying_ = false;
        cursorFrame_ = 0;
    }
    // Not playing, and stop() (or render's own end) has made sure render is done with us.
    looping_ = looping;
    startFrame_ = cursorFrame_;
    playedFrames_.store(0, std::memory_order_relaxed);
    src_reset(resampler_);
    playing_.store(true, std::memory_order_release);
    uiPlaying_ = true;
    return dsresult::kOk;
}

int32_t MixBuffer::stop() {
    if (!uiPlaying_) return dsresult::kOk;
    playing_.store(false, std::memory_order_seq_cst);
    engine_->waitUntilRenderLeaves();
    const uint64_t played = playedFrames_.load(std::memory_order_acquire);
    const bool ranOut = !looping_ && startFrame_ + played >= sizeFrames_;
    cursorFrame_ = ranOut ? 0 : heardFrames(played);
    uiPlaying_ = false;
    return dsresult::kOk;
}

int32_t MixBuffer::currentPosition(uint32_t& playCursorBytes) {
    uint32_t frame = cursorFrame_;
    if (uiPlaying_) {
        if (!playing_.load(std::memory_order_acquire)) {
            stop();  // a one-shot buffer that reached its end
            frame = cursorFrame_;
        } else {
            frame = heardFrames(playedFrames_.load(std::memory_order_acquire));
        }
    }
    playCursorBytes = frame * format_.blockAlign;
    return dsresult::kOk;
}

int32_t MixBuffer::setCurrentPosition(uint32_t offsetBytes) {
    const uint32_t frame = offsetBytes / format_.blockAlign;
    if (frame >= sizeFrames_) return dsresult::kInvalidParam;
    if (!uiPlaying_) {
        cursorFrame_ = frame;
        return dsresult::kOk;
    }
    const bool looping = looping_;
    stop();
    cursorFrame_ = frame;
    return play(looping);
}

int32_t MixBuffer::write(uint32_t offsetBytes, const void* data, uint32_t lengthBytes) {
    if (lost_.load(std::memory_order_relaxed)) return dsresult::kBufferLost;
    if (data == nullptr || offsetBytes > data_.size() || lengthBytes > data_.size() - offsetBytes)
        return dsresult::kInvalidParam;
    std::memcpy(data_.data() + offsetBytes, data, lengthBytes);
    dataVersion_.fetch_add(1, std::memory_order_release);
    return dsresult::kOk;
}

int32_t MixBuffer::setVolume(int32_t volume) {
    if (volume > kVolumeMax || volume < kVolumeMin) return dsresult::kInvalidParam;
    volume_ = volume;
    const ChannelGains g = gainsFor(volume_, pan_);
    // Two independent relaxed stores: a pass may pick up the new left with the old right for
    // one block, which nobody hears.
    gainLeft_.store(g.left, std::memory_order_relaxed);
    gainRight_.store(g.right, std::memory_order_relaxed);
    return dsresult::kOk;
}

int32_t MixBuffer::setPan(int32_t pan) {
    if (pan > kPanRight || pan < kPanLeft) return dsresult::kInvalidParam;
    pan_ = pan;
    const ChannelGains g = gainsFor(volume_, pan_);
    gainLeft_.store(g.left, std::memory_order_relaxed);
    gainRight_.store(g.right, std::memory_order_relaxed);
    return dsresult::kOk;
}

namespace {

// Sample bytes read in place as 16-bit samples (the buffer's bytes are its storage).
typedef int16_t __attribute__((may_alias)) Sample16;

// The span kernels add n frames of one buffer into the float stereo mix, gains fused with
// the sample scaling. Scaling by 1/32768 or 1/128 is exact (a power of two), so gain *
// (1/32768) * s rounds exactly as gain * (s / 32768) did: full volume hears the file's
// samples bit for bit. The loops are plain so that the compiler vectorises them (a size_t
// index: with a 32-bit one, 2 * i may wrap and GCC gives up).
void addStereo16(float* __restrict mix, const Sample16* __restrict s, std::size_t n, float gl,
                 float gr) {
    gl *= 1.0f / 32768.0f;
    gr *= 1.0f / 32768.0f;
    for (std::size_t i = 0; i < n; ++i) {
        mix[2 * i] += gl * static_cast<float>(s[2 * i]);
        mix[2 * i + 1] += gr * static_cast<float>(s[2 * i + 1]);
    }
}

void addMono16(float* __restrict mix, const Sample16* __restrict s, std::size_t n, float gl,
               float gr) {
    gl *= 1.0f / 32768.0f;
    gr *= 1.0f / 32768.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float v = static_cast<float>(s[i]);
        mix[2 * i] += gl * v;
        mix[2 * i + 1] += gr * v;
    }
}

void addStereo8(float* __restrict mix, const uint8_t* __restrict s, std::size_t n, float gl,
                float gr) {
    gl *= 1.0f / 128.0f;
    gr *= 1.0f / 128.0f;
    for (std::size_t i = 0; i < n; ++i) {
        mix[2 * i] += gl * static_cast<float>(static_cast<int>(s[2 * i]) - 128);
        mix[2 * i + 1] += gr * static_cast<float>(static_cast<int>(s[2 * i + 1]) - 128);
    }
}

void addMono8(float* __restrict mix, const uint8_t* __restrict s, std::size_t n, float gl,
              float gr) {
    gl *= 1.0f / 128.0f;
    gr *= 1.0f / 128.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float v = static_cast<float>(static_cast<int>(s[i]) - 128);
        mix[2 * i] += gl * v;
        mix[2 * i + 1] += gr * v;
    }
}

}  // namespace

void MixBuffer::addFrames(uint32_t frame, uint32_t count, float gl, float gr, float* mix) const {
    const uint8_t* base = data_.data();
    // At most two spans: up to the end of the ring, then from its start.
    while (count > 0) {
        const uint32_t n = std::min(count, sizeFrames_ - frame);
        const uint8_t* p = base + static_cast<size_t>(frame) * format_.blockAlign;
        if (format_.bitsPerSample == 16) {
            const auto* s = reinterpret_cast<const Sample16*>(p);
            if (format_.channels == 2) {
                addStereo16(mix, s, n, gl, gr);
            } else {
                addMono16(mix, s, n, gl, gr);
            }
        } else if (format_.channels == 2) {
            addStereo8(mix, p, n, gl, gr);
        } else {
            addMono8(mix, p, n, gl, gr);
        }
        mix += 2 * static_cast<size_t>(n);
        count -= n;
        frame = 0;
    }
}

void MixBuffer::renderInto(float* mix, uint32_t frames, uint32_t deviceRate, float* in,
                           float* out) {
    if (!playing_.load(std::memory_order_seq_cst)) return;
    (void)dataVersion_.load(std::memory_order_acquire);  // see the bytes written so far
    const float gl = gainLeft_.load(std::memory_order_relaxed);
    const float gr = gainRight_.load(std::memory_order_relaxed);
    uint64_t played = playedFrames_.load(std::memory_order_relaxed);  // only render writes it
    const bool looping = looping_;
    // Frames left before a one-shot buffer ends.
    auto remaining = [&]() -> uint64_t {
        return looping
                   ? UINT64_MAX
                   : (startFrame_ + played < sizeFrames_ ? sizeFrames_ - startFrame_ - played : 0);
    };

    uint32_t produced = 0;
    if (format_.samplesPerSec == deviceRate) {
        while (produced < frames) {
            const uint64_t left = remaining();
            if (left == 0) break;
            const uint32_t n = static_cast<uint32_t>(
                std::min<uint64_t>({frames - produced, left, MixEngine::kBlockFrames}));
            addFrames(static_cast<uint32_t>((startFrame_ + played) % sizeFrames_), n, gl, gr,
                      mix + 2 * static_cast<size_t>(produced));
            produced += n;
            played += n;
        }
    } else {
        const double ratio = static_cast<double>(deviceRate) / format_.samplesPerSec;
        while (produced < frames) {
            const uint64_t left = remaining();
            if (left == 0) break;
            const uint32_t want = frames - produced;
            // Enough input for the output wanted, plus a little for the filter's appetite.
            const uint64_t need = static_cast<uint64_t>(want / ratio) + 16;
            const uint32_t nIn =
                static_cast<uint32_t>(std::min<uint64_t>({need, left, MixEngine::kBlockFrames}));
            std::fill(in, in + 2 * static_cast<size_t>(nIn), 0.0f);
            addFrames(static_cast<uint32_t>((startFrame_ + played) % sizeFrames_), nIn, 1.0f,
                      1.0f, in);
            SRC_DATA d;
            d.data_in = in;
            d.data_out = out;
            d.input_frames = nIn;
            d.output_frames = std::min(want, MixEngine::kBlockFrames);
            d.end_of_input = 0;
            d.src_ratio = ratio;
            d.input_frames_used = 0;
            d.output_frames_gen = 0;
            if (src_process(resampler_, &d) != 0) break;
            for (long i = 0; i < d.output_frames_gen; ++i) {
                mix[2 * (produced + i)] += gl * out[2 * i];
                mix[2 * (produced + i) + 1] += gr * out[2 * i + 1];
            }
            produced += static_cast<uint32_t>(d.output_frames_gen);
            played += static_cast<uint64_t>(d.input_frames_used);
            if (d.input_frames_used == 0 && d.output_frames_gen == 0) break;
        }
    }
    // After the reads of the sample bytes: the user-interface side may rewrite what it sees
    // as played only once it has loaded this value.
    playedFrames_.store(played, std::memory_order_release);
    if (remaining() == 0) playing_.store(false, std::memory_order_release);
}

}  // namespace audio
