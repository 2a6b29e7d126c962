// A loudness meter for the tests, written straight from the definitions and kept simple
// rather than fast: the K-weighting as two biquads in double precision, sample by sample;
// 400 ms blocks every 100 ms gated at -70 LUFS and 10 LU below for the integrated loudness;
// 3 s blocks every 100 ms gated at -70 LUFS and 20 LU below, 10th to 95th percentile, for
// the range; the true peak as the highest value of a sixteen times reconstruction by a long
// windowed sinc. The program's meter is held to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace loudnessref {

struct Figures {
    double integrated;  // LUFS, -infinity when no block passes the gates
    double range;       // LU, 0 when there is none
    double samplePeak;  // dBFS
    double truePeak;    // dBTP
};

// Interleaved frames of `channels`, 1.0 full scale, each channel weighed by weights[c].
// truePeak is measured only with withTruePeak (it costs a few seconds a minute of audio).
Figures measure(const std::vector<double>& frames, unsigned channels, uint32_t rate,
                const std::vector<double>& weights, bool withTruePeak = true);

// The highest absolute value of one channel's reconstruction at sixteen points a sample
// (every stride-th value of x, n of them), in dB.
double truePeak16Db(const double* x, std::size_t n, std::size_t stride);

}  // namespace loudnessref
