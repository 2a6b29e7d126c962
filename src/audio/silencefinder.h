// Leading and trailing silence of a recording, for suggesting its new start and new end.
// Sound is a level above the threshold that lasts: within the hold after its first
// millisecond, most milliseconds are above the threshold too, so a breath, a click or a
// short noise in the silence does not count as the start (or, from the end, as the end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace audio {

constexpr double kDefaultSilenceThresholdDb = -45.0;
constexpr int kSilenceHoldMs = 50;
constexpr int kSilenceHoldPercent = 80;

struct SoundBounds {
    int32_t StartMs = 0;  // where the sound starts (rounded down to the millisecond)
    int32_t EndMs = 0;    // where it ends (rounded up)
};

// Collects the peak of every millisecond of interleaved 16-bit PCM.
class MillisecondPeaks {
public:
    MillisecondPeaks(uint32_t sampleRate, uint16_t channels);
    void addS16(const int16_t* samples, std::size_t frames);
    // Peaks as fractions of full scale, one per started millisecond.
    std::vector<float> finish() const;
    // Milliseconds completed so far, and the highest peak of those from `from` on and of the
    // one under way.
    std::size_t Completed() const { return peaks_.size(); }
    float HighestSince(std::size_t from) const;

private:
    uint64_t blockEnd(uint64_t block) const;

    uint32_t rate_;
    uint16_t channels_;
    uint64_t frame_ = 0;
    uint64_t blockEnd_ = 0;
    int peak_ = 0;
    std::vector<float> peaks_;
};

// The sound between the silences, in a list of millisecond peaks; nothing when all of it is
// silence.
std::optional<SoundBounds> FindSoundBounds(const std::vector<float>& peaks, double thresholdDb);

// Decodes the recording (a Windows path) and finds its sound. Raises EAudioReadError when it
// cannot be read.
std::optional<SoundBounds> FindRecordingSound(const std::string& winPath, double thresholdDb);

}  // namespace audio
