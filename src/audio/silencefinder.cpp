// Finding the sound between leading and trailing silence.
#include "audio/silencefinder.h"

#include <algorithm>
#include <cmath>

#include "audio/audiofilereader.h"

namespace audio {

// A rate or channel count of 0 is treated as 1, which keeps blockEnd and the sample stepping in
// addS16 meaningful.
MillisecondPeaks::MillisecondPeaks(uint32_t sampleRate, uint16_t channels)
    : rate_(sampleRate == 0 ? 1 : sampleRate), channels_(channels == 0 ? 1 : channels) {
    blockEnd_ = blockEnd(0);
}

// Frame f belongs to millisecond f * 1000 / rate.
uint64_t MillisecondPeaks::blockEnd(uint64_t block) const {
    // The exclusive end frame of millisecond `block`, rounded up. At 44100 Hz block 0 ends at
    // frame 45 (44.1 rounded up) and block 1 at 89 (88.2), so milliseconds hold 45 or 44 frames.
    return ((block + 1) * rate_ + 999) / 1000;
}

// Input is cut at millisecond boundaries, so a call may start or end mid-millisecond; peak_
// carries the unfinished millisecond's peak between calls.
void MillisecondPeaks::addS16(const int16_t* s, std::size_t frames) {
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t take =
            static_cast<std::size_t>(std::min<uint64_t>(frames - done, blockEnd_ - frame_));
        const int16_t* p = s + done * channels_;
        int16_t lo = 0, hi = 0;
        for (std::size_t i = 0; i < take * channels_; ++i) {
            lo = p[i] < lo ? p[i] : lo;
            hi = p[i] > hi ? p[i] : hi;
        }
        // Negating the minimum as an int lets -32768 count as 32768, which is exactly 1.0 of full
        // scale.
        peak_ = std::max({peak_, -static_cast<int>(lo), static_cast<int>(hi)});
        done += take;
        frame_ += take;
        if (frame_ == blockEnd_) {
            peaks_.push_back(static_cast<float>(peak_ / 32768.0));
            peak_ = 0;
            blockEnd_ = blockEnd(peaks_.size());
        }
    }
}

float MillisecondPeaks::HighestSince(std::size_t from) const {
    float highest = static_cast<float>(peak_ / 32768.0);
    for (std::size_t i = from; i < peaks_.size(); ++i) highest = std::max(highest, peaks_[i]);
    return highest;
}

// Adds the unfinished millisecond when frames lie past the last completed one. With 100 frames at
// 44100 Hz, two blocks are complete (ending at frames 45 and 89), 100 > 89, so a third peak is
// appended.
std::vector<float> MillisecondPeaks::finish() const {
    std::vector<float> out = peaks_;
    const uint64_t start = peaks_.empty() ? 0 : blockEnd(peaks_.size() - 1);
    if (frame_ > start) out.push_back(static_cast<float>(peak_ / 32768.0));
    return out;
}

std::optional<SoundBounds> FindSoundBounds(const std::vector<float>& peaks, double thresholdDb) {
    // At -45 dB the threshold is 10^(-2.25), about 0.0056 of full scale.
    const float threshold = static_cast<float>(std::pow(10.0, thresholdDb / 20.0));
    const std::size_t n = peaks.size();
    // loud[i]: milliseconds above the threshold before i, so any window counts in one step.
    std::vector<uint32_t> loud(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) loud[i + 1] = loud[i] + (peaks[i] > threshold ? 1 : 0);
    if (loud[n] == 0) return std::nullopt;

    const std::size_t hold = kSilenceHoldMs;
    auto lasts = [&](std::size_t from, std::size_t to) {  // [from, to) within the recording
        const std::size_t len = to - from;
        // With a 50 ms hold and 80 %, 40 loud milliseconds are needed. A window cut short by the
        // start or end of the recording is judged by its own length, so a 10 ms window needs 8.
        return (loud[to] - loud[from]) * 100 >= len * kSilenceHoldPercent;
    };
    std::optional<std::size_t> start, end;
    for (std::size_t i = 0; i < n && !start; ++i)
        if (peaks[i] > threshold && lasts(i, std::min(n, i + hold))) start = i;
    for (std::size_t i = n; i-- > 0 && !end;)
        if (peaks[i] > threshold && lasts(i + 1 >= hold ? i + 1 - hold : 0, i + 1)) end = i;
    // Nothing lasts (only short noises): the loudest stretch is all there is.
    if (!start || !end || *end < *start) {
        // loud[n] > 0 guarantees at least one peak above the threshold, so both scans stop inside
        // the list.
        std::size_t first = 0, last = n - 1;
        while (peaks[first] <= threshold) ++first;
        while (peaks[last] <= threshold) --last;
        start = first;
        end = last;
    }
    // End is exclusive: a last loud millisecond of 120 gives EndMs 121.
    return SoundBounds{static_cast<int32_t>(*start), static_cast<int32_t>(*end + 1)};
}

std::optional<SoundBounds> FindRecordingSound(const std::string& winPath, double thresholdDb) {
    TAudioFileReader reader(winPath);
    const WaveFormat& f = reader.Format();
    // Only 16-bit audio is measured; any other width raises the stream error.
    if (f.bitsPerSample != 16) CheckStreamResult(streamresult::kUnsupportedStream);
    MillisecondPeaks peaks(f.samplesPerSec, f.channels);
    std::vector<int16_t> buffer(65536 * static_cast<std::size_t>(f.channels));
    for (;;) {
        // The length is in bytes: two per int16_t element.
        const uint32_t got = reader.Read(buffer.data(), static_cast<uint32_t>(buffer.size() * 2));
        if (got == 0) break;
        peaks.addS16(buffer.data(), got / f.blockAlign);
    }
    return FindSoundBounds(peaks.finish(), thresholdDb);
}

}  // namespace audio
