// The level envelope of a recording for the cue editor's waveform views: one point per 10 ms,
// the peak absolute sample of every channel in those 10 ms, scaled so that full scale is 131
// (the value that reaches the edge of a view) and rounded. A last partial window counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace audio {

// Collects the points from interleaved PCM handed over in blocks of any size. Frame f belongs
// to point f * 100 / rate (rounded down), so windows of a rate that is not a multiple of 100
// differ by one frame and never drift.
class EnvelopeAccumulator {
public:
    EnvelopeAccumulator(uint32_t sampleRate, uint16_t channels);

    void addS16(const int16_t* samples, std::size_t frames);
    void addS32(const int32_t* samples, std::size_t frames);  // full scale 2^31
    void addFloat(const float* samples, std::size_t frames);  // full scale 1.0
    void addDouble(const double* samples, std::size_t frames);
    void addU8(const uint8_t* samples, std::size_t frames);   // 128 is silence
    void addS24(const uint8_t* samples, std::size_t frames);  // packed little-endian

    // The points so far, the last partial window included.
    std::vector<uint8_t> finish() const;

    uint64_t frames() const { return frame_; }
    // The whole points so far (without the open window), for a caller that shows them as
    // they come.
    const std::vector<uint8_t>& points() const { return points_; }

private:
    template <class PeakOfSpan>
    void add(std::size_t frames, PeakOfSpan peakOfSpan);
    uint64_t windowEnd(uint64_t point) const;
    void emitPoint(double peak);

    uint32_t rate_;
    uint16_t channels_;
    uint64_t frame_ = 0;
    uint64_t windowEnd_ = 0;  // first frame of the next point
    double peak_ = 0.0;       // of the open window, 0 ... 1
    std::vector<uint8_t> points_;
};

// A point value of a peak given as a fraction of full scale: rounded, 0 ... 131.
uint8_t EnvelopePointOf(double peak);

struct RecordingEnvelope {
    std::vector<uint8_t> Points;
    uint32_t SampleRate = 0;
    uint16_t Channels = 0;
};

// Decodes the whole recording (a Windows path, as the program names files) and gives its
// points. Raises EAudioReadError when it cannot be opened or decoded.
RecordingEnvelope MakeEnvelope(const std::string& winPath);

// The same, handing the whole points made so far to progress after every block decoded (about
// a second and a half of audio; the first block comes at once, so a view can start drawing);
// progress returning false stops the decode, and the points so far are returned.
RecordingEnvelope MakeEnvelope(const std::string& winPath,
                               const std::function<bool(const std::vector<uint8_t>&)>& progress);

}  // namespace audio
