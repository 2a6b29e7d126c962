// The loudness meter's hot loops (see loudnessmeter.cpp for what they make). Internal to the
// meter; exposed in a header of their own only to keep the meter's file readable.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace audio::kernels {

// The copies of the loops: the build's plain target, AVX2 with FMA, AVX-512.
enum class VectorPath { Plain, Avx2, Avx512 };
// The copy that runs.
VectorPath ActiveVectorPath();
#ifdef SONVERA_TESTING
// From now on the loops run on `path`: false (and nothing changed) where the processor or the
// build has none. The tests run every path so on any machine.
bool UseVectorPathForTesting(VectorPath path);
void UseWidestVectorPathForTesting();
#endif

// The oversampler's gate looks at as many samples at once.
constexpr std::size_t kWindow = 64;

// The K-weighting filter's tables for blocks of 16 outputs (and of 8 in one vector): see
// LoudnessMeter.
struct FilterTables {
    double shelf[3];
    double poles[4];
    alignas(32) double fromOutputs[4][4][4];  // [outputs / 4][output back][output % 4]
    alignas(32) double fromInputs[4][18][4];  // [outputs / 4][2 + difference][output % 4]
    alignas(64) double fromOutputs8[4][8];    // the first 8 outputs' as whole rows
    alignas(64) double fromInputs8[10][8];
};

// The oversampler in two steps. First the value halfway between two samples, from the
// 2 * kPairs samples around it (a long interpolator: sound up to 20 kHz at 44.1 kHz reads
// true). Four times, then the values a quarter of the way from those and the samples around
// them (twice the rate, the sound fills only the lower half of the band: a short interpolator
// of 2 * kSecondPairs values does).
constexpr int kPairs = 32;
constexpr int kSecondPairs = 3;
// The farthest sample back the oversampler reads for a window of values (twice: kPairs * 2 - 1;
// four times, where the half-sample values sit a sample later and their neighbours are read
// too, 65).
constexpr std::size_t kReach = 2 * kPairs + 1;

// The oversampler makes its values in whole vectors: the last of a stretch reads up to this
// many samples past its end (the caller's buffer has them; the values made from them are
// never looked at).
constexpr std::size_t kOverrun = 16;

// The oversampler's taps, folded on their symmetry: pair k of the half-sample phase is the
// samples k and 2 * kPairs - 1 - k back ("half"); pair k of the second step the values k and
// k + 1 away on either side of the point ("second").
struct FoldedTaps {
    int factor = 1;  // 4 or 2
    float half[kPairs] = {};
    float second[kSecondPairs] = {};
    // The most a half-sample value, and a quarter-sample one (four times), can exceed the
    // highest sample it is made from (with a margin).
    float gainHalf = 0.0f;
    float gainQuarter = 0.0f;
};

// The second differences of x[-4 .. n) into d[-2 .. n) (exact in single precision: the
// samples have at most 24 significant bits). A constant gives exactly 0.
void secondDifferences(const float* x, std::size_t n, double* d);
// d[-2 .. n) through the shelf's zeros and the four poles; y holds the last four outputs
// (newest first) and is left with the new last four. Gives the sum of the outputs' squares.
double filterOne(const FilterTables& k, const double* d, std::size_t n, double* y);
// Two channels' at once; adds each channel's sum of squares to its own.
void filterPair(const FilterTables& k, const double* da, const double* db, std::size_t n,
                double* ya, double* yb, double* sumA, double* sumB);
// The highest absolute values of x[-kWindow .. n) by windows of kWindow, 8 values a window
// (the kWindow samples before first). Gives the highest absolute sample of x[0 .. n).
float windowPeaks(const float* x, std::size_t n, float* peak);
// The highest value between the samples of x[0 .. n) beyond best, oversampling only the
// windows that could beat it.
float gatedTruePeak(const FoldedTaps& t, const float* x, std::size_t n, const float* peak,
                    float best);

// The highest absolute value of n samples.
float peakOfSamples(const int16_t* s, std::size_t n);
template <class T>
float peakOfSamples(const T* s, std::size_t n) {
    double peak = 0.0;
    for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(static_cast<double>(s[i])));
    return static_cast<float>(peak);
}

// Two interleaved channels apart, scaled.
void splitPair(const int16_t* s, std::size_t n, float scale, float* x0, float* x1);
void splitPair(const float* s, std::size_t n, float scale, float* x0, float* x1);
template <class T>
void splitPair(const T* s, std::size_t n, float scale, float* x0, float* x1) {
    for (std::size_t i = 0; i < n; ++i) {
        x0[i] = static_cast<float>(s[2 * i]) * scale;
        x1[i] = static_cast<float>(s[2 * i + 1]) * scale;
    }
}

}  // namespace audio::kernels
