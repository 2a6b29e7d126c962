// Envelope points from decoded PCM.
#include "audio/envelopemaker.h"

#include <algorithm>
#include <cmath>

#include "audio/audiofilereader.h"

namespace audio {

namespace {

// The divisor in windowEnd: a point's window ends at the first frame at or past (point + 1)
// hundredths of a second.
constexpr uint64_t kPointsPerSecond = 100;  // one point per 10 ms
constexpr int kFullScale = 131;
// The read buffer holds this many frames of blockAlign bytes each; at 44100 Hz that is 65536 /
// 44100 ≈ 1.49 s of audio per block.
constexpr std::size_t kBlockFrames = 65536;

}  // namespace

// Scales and rounds, then clamps to 0 ... 131. For example, peak 0.5 gives round(65.5) = 66, and
// peak 1.2 (float input over full scale) gives 157, clamped to 131.
uint8_t EnvelopePointOf(double peak) {
    const double v = std::round(peak * kFullScale);
    if (!(v > 0.0)) return 0;  // also NaN
    return static_cast<uint8_t>(std::min<double>(v, kFullScale));
}

// A zero rate or channel count becomes 1, so window ends and span offsets still advance. The first
// window end is computed at once so that add can split the first block.
EnvelopeAccumulator::EnvelopeAccumulator(uint32_t sampleRate, uint16_t channels)
    : rate_(sampleRate == 0 ? 1 : sampleRate), channels_(channels == 0 ? 1 : channels) {
    windowEnd_ = windowEnd(0);
}

// First frame of point + 1: the smallest f with f * 100 >= (point + 1) * rate.
uint64_t EnvelopeAccumulator::windowEnd(uint64_t point) const {
    // Worked example at 22050 Hz: point 0 ends at (22050 + 99) / 100 = 221 and point 1 at (44100 +
    // 99) / 100 = 441. The windows are therefore 221 and 220 frames.
    return ((point + 1) * rate_ + kPointsPerSecond - 1) / kPointsPerSecond;
}

void EnvelopeAccumulator::emitPoint(double peak) {
    points_.push_back(EnvelopePointOf(peak));
}

// Splits the block at window ends; peakOfSpan(firstSample, sampleCount) gives the peak of
// those interleaved samples as a fraction of full scale. Within a window the samples of all
// channels lie side by side, so one span covers them all.
template <class PeakOfSpan>
void EnvelopeAccumulator::add(std::size_t frames, PeakOfSpan peakOfSpan) {
    std::size_t done = 0;
    while (done < frames) {
        // take never passes the open window's end, so frame_ never overshoots windowEnd_ and the
        // equality test below is enough.
        const uint64_t take = std::min<uint64_t>(frames - done, windowEnd_ - frame_);
        // peak_ survives across calls, so a window split over two blocks still yields one point.
        peak_ = std::max(peak_,
                         peakOfSpan(done * channels_, static_cast<std::size_t>(take) * channels_));
        done += static_cast<std::size_t>(take);
        frame_ += take;
        if (frame_ == windowEnd_) {
            emitPoint(peak_);
            peak_ = 0.0;
            // points_.size() is now the index of the next point, so this gives that point's end.
            windowEnd_ = windowEnd(points_.size());
        }
    }
}

void EnvelopeAccumulator::addS16(const int16_t* s, std::size_t frames) {
    add(frames, [s](std::size_t first, std::size_t n) {
        // Lowest and highest in 16 bits, separately: the loop vectorises into the packed
        // minimum and maximum, and -32768 needs no care.
        int16_t lo = 0, hi = 0;
        const int16_t* p = s + first;
        for (std::size_t i = 0; i < n; ++i) {
            lo = p[i] < lo ? p[i] : lo;
            hi = p[i] > hi ? p[i] : hi;
        }
        // With lo = -32768, -lo is 32768 in int, which gives exactly 1.0.
        return std::max(-static_cast<int>(lo), static_cast<int>(hi)) / 32768.0;
    });
}

void EnvelopeAccumulator::addS32(const int32_t* s, std::size_t frames) {
    add(frames, [s](std::size_t first, std::size_t n) {
        // Working in 64 bits lets -INT32_MIN become 2147483648 without overflow, which again gives
        // 1.0.
        int64_t lo = 0, hi = 0;
        for (std::size_t i = first; i < first + n; ++i) {
            lo = std::min<int64_t>(lo, s[i]);
            hi = std::max<int64_t>(hi, s[i]);
        }
        return static_cast<double>(std::max(-lo, hi)) / 2147483648.0;
    });
}

void EnvelopeAccumulator::addFloat(const float* s, std::size_t frames) {
    add(frames, [s](std::size_t first, std::size_t n) {
        float peak = 0.0f;
        // std::max(peak, NaN) keeps peak, so NaN samples add nothing. Values above 1.0 pass
        // through and are clamped in EnvelopePointOf.
        for (std::size_t i = first; i < first + n; ++i) peak = std::max(peak, std::fabs(s[i]));
        return static_cast<double>(peak);
    });
}

void EnvelopeAccumulator::addDouble(const double* s, std::size_t frames) {
    add(frames, [s](std::size_t first, std::size_t n) {
        double peak = 0.0;
        for (std::size_t i = first; i < first + n; ++i) peak = std::max(peak, std::fabs(s[i]));
        return peak;
    });
}

void EnvelopeAccumulator::addU8(const uint8_t* s, std::size_t frames) {
    add(frames, [s](std::size_t first, std::size_t n) {
        int peak = 0;
        // Sample 0 gives 128 / 128 = 1.0, and sample 255 gives 127 / 128.
        for (std::size_t i = first; i < first + n; ++i) peak = std::max(peak, std::abs(s[i] - 128));
        return peak / 128.0;
    });
}

void EnvelopeAccumulator::addS24(const uint8_t* s, std::size_t frames) {
    add(frames, [s](std::size_t first, std::size_t n) {
        int32_t peak = 0;
        for (std::size_t i = first; i < first + n; ++i) {
            // i counts samples, not frames, because add passes done * channels_ as first. Each
            // sample takes 3 bytes.
            const uint8_t* p = s + 3 * i;
            // Sign-extend the 24-bit value through the top of a 32-bit one.
            const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 |
                                                   static_cast<uint32_t>(p[1]) << 16 |
                                                   static_cast<uint32_t>(p[2]) << 24) >>
                              8;
            // The most negative value, bytes 00 00 80, becomes -8388608 and then peak 8388608,
            // giving 1.0.
            peak = std::max(peak, v < 0 ? -v : v);
        }
        return peak / 8388608.0;
    });
}

// Works on a copy, so feeding can go on after a call.
std::vector<uint8_t> EnvelopeAccumulator::finish() const {
    std::vector<uint8_t> out = points_;
    // The end of the last emitted point is where the open window starts.
    const uint64_t windowStart = points_.empty() ? 0 : windowEnd(points_.size() - 1);
    // Only a window that holds frames adds a point. At 22050 Hz, 300 frames give one whole point
    // plus one from the remaining 79 frames, while exactly 221 frames give no extra point and no
    // frames give none.
    if (frame_ > windowStart) out.push_back(EnvelopePointOf(peak_));
    return out;
}

RecordingEnvelope MakeEnvelope(const std::string& winPath) {
    // An empty std::function fails the progress test below, so every block is read.
    return MakeEnvelope(winPath, nullptr);
}

RecordingEnvelope MakeEnvelope(const std::string& winPath,
                               const std::function<bool(const std::vector<uint8_t>&)>& progress) {
    TAudioFileReader reader(winPath);
    const WaveFormat& f = reader.Format();
    EnvelopeAccumulator acc(f.samplesPerSec, f.channels);
    std::vector<uint8_t> buffer(kBlockFrames * f.blockAlign);
    for (;;) {
        const uint32_t got = reader.Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
        if (got == 0) break;
        // Read returns bytes, and blockAlign covers all channels of one frame.
        const std::size_t frames = got / f.blockAlign;
        const void* p = buffer.data();
        switch (f.bitsPerSample) {
            case 8:
                acc.addU8(static_cast<const uint8_t*>(p), frames);
                break;
            case 16:
                acc.addS16(static_cast<const int16_t*>(p), frames);
                break;
            case 24:
                acc.addS24(static_cast<const uint8_t*>(p), frames);
                break;
            case 32:
                // A 32-bit sample is read as float only under the IEEE float tag; otherwise it is
                // read as a signed integer.
                if (f.formatTag == kWaveFormatIeeeFloat) {
                    acc.addFloat(static_cast<const float*>(p), frames);
                } else {
                    acc.addS32(static_cast<const int32_t*>(p), frames);
                }
                break;
            case 64:
                acc.addDouble(static_cast<const double*>(p), frames);
                break;
            default:
                CheckStreamResult(streamresult::kUnsupportedStream);
        }
        // Progress sees only whole points. Stopping still lets finish add the open window.
        if (progress && !progress(acc.points())) break;
    }
    // Returns the format's own rate and channels, not the values of 1 the accumulator may have
    // substituted.
    return {acc.finish(), f.samplesPerSec, f.channels};
}

}  // namespace audio
