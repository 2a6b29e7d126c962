// The PCM format of a decoded stream or of a sound buffer: the fields of a WAVEFORMATEX.
#pragma once

#include <chrono>
#include <cstdint>

namespace audio {

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatIeeeFloat = 3;

struct WaveFormat {
    uint16_t formatTag = kWaveFormatPcm;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;

    bool operator==(const WaveFormat&) const = default;
};

// A PCM format with the derived fields filled in.
inline WaveFormat makePcmFormat(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample,
                                uint16_t formatTag = kWaveFormatPcm) {
    WaveFormat f;
    f.formatTag = formatTag;
    f.channels = channels;
    f.samplesPerSec = samplesPerSec;
    f.bitsPerSample = bitsPerSample;
    f.blockAlign = static_cast<uint16_t>(bitsPerSample * channels / 8);
    f.avgBytesPerSec = f.blockAlign * samplesPerSec;
    return f;
}

// Stream times are 64-bit counts of 100 ns (10 000 per millisecond). The reader's durations
// and positions carry the unit in their type; the mixer and its channels count milliseconds.
using Time100ns = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
constexpr int64_t kTimeUnitsPerSecond = 10'000'000;
constexpr int64_t kTimeUnitsPerMs = 10'000;

}  // namespace audio
