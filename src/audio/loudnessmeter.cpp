// EBU R128 loudness, fast enough to run beside every decode. The audio is measured in
// stretches of 1024 frames (a channel pair's samples stay in the first-level cache):
//  - the K-weighting filter (a high shelf and a high-pass, libebur128's coefficients) takes
//    the second difference (the high-pass's zeros) as a plain loop, then the shelf's zeros and
//    the four poles on 16 outputs at once (8 of each of two channels, interleaved): a block's
//    outputs are a fixed matrix times the last four outputs plus a fixed matrix times its
//    differences, so the recursion waits on itself once per block instead of once per sample;
//  - the squares go to the present 100 ms; every 100 ms gives a 400 ms block and every
//    second a 3 s block, as libebur128 times them;
//  - the oversampler (libebur128's 49-tap Hann-windowed sinc) runs only over the windows of
//    64 samples whose highest sample, times the most the filter can gain, could beat the
//    highest value known.
// The hot loops have copies for AVX2 and AVX-512, chosen when the program starts.
#include "audio/loudnessmeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "audio/vectorclones.h"

namespace audio {

namespace {

constexpr std::size_t kStretch = 1024;
constexpr std::size_t kWindow = 64;  // the oversampler's gate looks at as many samples at once
constexpr std::size_t kHistory = 24;  // the oversampler reaches up to 23 samples back, the filter 4
constexpr double kPi = 3.14159265358979323846;
constexpr double kAbsoluteGateLufs = -70.0;

double energyOf(double lufs) {
    return std::pow(10.0, (lufs + 0.691) / 10.0);
}
double loudnessOf(double energy) {
    return 10.0 * std::log10(energy) - 0.691;
}

// Denormal numbers (a filter dying away in silence) cost a hundred times a normal one on x86;
// they are far below anything the figures show, so they count as zero while the meter runs.
class FlushDenormals {
public:
#if defined(__x86_64__) || defined(__i386__)
    FlushDenormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr(saved_); }

private:
    unsigned saved_;
#endif
};

using Vec8 = float __attribute__((vector_size(32)));
using Int8 = int32_t __attribute__((vector_size(32)));
using Vec4 = double __attribute__((vector_size(32)));

inline Vec8 load8(const float* p) {
    Vec8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline Vec4 load4(const double* p) {
    Vec4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Lane L of v in every lane.
template <int L>
inline Vec4 lane4(Vec4 v) {
#if defined(__clang__)
    return __builtin_shufflevector(v, v, L, L, L, L);
#else
    using Lanes = long long __attribute__((vector_size(32)));
    return __builtin_shuffle(v, Lanes{L, L, L, L});
#endif
}

inline Vec8 abs8(Vec8 v) {
    return reinterpret_cast<Vec8>(reinterpret_cast<Int8>(v) & 0x7fffffff);
}

inline float highest8(Vec8 v) {
    float m = v[0];
    for (int i = 1; i < 8; ++i) m = std::max(m, v[i]);
    return m;
}


// The second differences of x[-4 .. n) into d[-2 .. n) (exact in single precision: the
// samples have at most 24 significant bits). A constant gives exactly 0, so an offset never
// reaches the poles.
SONVERA_VECTOR_CLONES
void secondDifferences(const float* x, std::size_t n, double* d) {
    for (std::ptrdiff_t i = -2; i < static_cast<std::ptrdiff_t>(n); ++i)
        d[i] = x[i] - 2.0f * x[i - 1] + x[i - 2];
}

// The last four outputs of a filter, each spread over a vector's lanes, newest first.
struct LastFour {
    Vec4 y1, y2, y3, y4;
};

inline LastFour spread(const double* y) {
    return {Vec4{} + y[0], Vec4{} + y[1], Vec4{} + y[2], Vec4{} + y[3]};
}

// The outputs of the block as they follow from the last four (row r of 4), added to o.
inline Vec4 withLastFour(const double (&fromOut)[4][4], Vec4 o, const LastFour& l) {
    return o + ((load4(fromOut[0]) * l.y1 + load4(fromOut[1]) * l.y2) +
                (load4(fromOut[2]) * l.y3 + load4(fromOut[3]) * l.y4));
}

// The last four of a block whose newest four outputs are o.
inline LastFour lastFourOf(Vec4 o) {
    return {lane4<3>(o), lane4<2>(o), lane4<1>(o), lane4<0>(o)};
}

inline void keep(const LastFour& l, double* y) {
    y[0] = l.y1[0];
    y[1] = l.y2[0];
    y[2] = l.y3[0];
    y[3] = l.y4[0];
}

inline double sumOf(Vec4 v) {
    return (v[0] + v[1]) + (v[2] + v[3]);
}

// d[-2 .. n) through the shelf's zeros and the four poles; y holds the last four outputs
// (newest first) and is left with the new last four. Gives the sum of the outputs' squares.
// In double precision: the high-pass's poles lie so near 1 that single precision loses the
// low notes.
SONVERA_VECTOR_CLONES
double filterOf(const double (&fromOut)[4][4][4], const double (&fromIn)[4][18][4],
                const double* shelf, const double* poles, const double* d, std::size_t n,
                double* y) {
    LastFour last = spread(y);
    Vec4 squares = {};
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        // The inputs' part first: it does not wait for the last block.
        Vec4 o0 = {}, o1 = {}, o2 = {}, o3 = {};
#pragma GCC unroll 18
        for (int j = 0; j < 18; ++j) {
            const double dj = d[static_cast<std::ptrdiff_t>(i) + j - 2];
            if (j < 6) o0 += load4(fromIn[0][j]) * dj;
            if (j < 10) o1 += load4(fromIn[1][j]) * dj;
            if (j < 14) o2 += load4(fromIn[2][j]) * dj;
            o3 += load4(fromIn[3][j]) * dj;
        }
        o0 = withLastFour(fromOut[0], o0, last);
        o1 = withLastFour(fromOut[1], o1, last);
        o2 = withLastFour(fromOut[2], o2, last);
        o3 = withLastFour(fromOut[3], o3, last);
        squares += (o0 * o0 + o1 * o1) + (o2 * o2 + o3 * o3);
        last = lastFourOf(o3);
    }
    double sum = sumOf(squares);
    double s1 = last.y1[0], s2 = last.y2[0], s3 = last.y3[0], s4 = last.y4[0];
    for (; i < n; ++i) {
        const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(i);
        const double v = shelf[0] * d[k] + shelf[1] * d[k - 1] + shelf[2] * d[k - 2];
        const double o = v - poles[0] * s1 - poles[1] * s2 - poles[2] * s3 - poles[3] * s4;
        sum += o * o;
        s4 = s3;
        s3 = s2;
        s2 = s1;
        s1 = o;
    }
    y[0] = s1;
    y[1] = s2;
    y[2] = s3;
    y[3] = s4;
    return sum;
}

// Two channels' d[-2 .. n) through the filter together, 8 outputs of each at a time (the first
// half of the 16-output matrices): while one channel's block waits for its last outputs, the
// other's goes on. Adds each channel's sum of squares to its own.
SONVERA_VECTOR_CLONES
void filterPairOf(const double (&fromOut)[4][4][4], const double (&fromIn)[4][18][4],
                  const double* shelf, const double* poles, const double* da, const double* db,
                  std::size_t n, double* ya, double* yb, double* sumA, double* sumB) {
    LastFour a = spread(ya), b = spread(yb);
    Vec4 squaresA = {}, squaresB = {};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Vec4 p0 = {}, p1 = {}, q0 = {}, q1 = {};
#pragma GCC unroll 10
        for (int j = 0; j < 10; ++j) {
            const double dj = da[static_cast<std::ptrdiff_t>(i) + j - 2];
            const double ej = db[static_cast<std::ptrdiff_t>(i) + j - 2];
            if (j < 6) {
                p0 += load4(fromIn[0][j]) * dj;
                q0 += load4(fromIn[0][j]) * ej;
            }
            p1 += load4(fromIn[1][j]) * dj;
            q1 += load4(fromIn[1][j]) * ej;
        }
        p0 = withLastFour(fromOut[0], p0, a);
        p1 = withLastFour(fromOut[1], p1, a);
        q0 = withLastFour(fromOut[0], q0, b);
        q1 = withLastFour(fromOut[1], q1, b);
        squaresA += p0 * p0 + p1 * p1;
        squaresB += q0 * q0 + q1 * q1;
        a = lastFourOf(p1);
        b = lastFourOf(q1);
    }
    keep(a, ya);
    keep(b, yb);
    *sumA += sumOf(squaresA);
    *sumB += sumOf(squaresB);
    // The last few one by one.
    *sumA += filterOf(fromOut, fromIn, shelf, poles, da + i, n - i, ya);
    *sumB += filterOf(fromOut, fromIn, shelf, poles, db + i, n - i, yb);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// The same with AVX-512: each channel's 8 outputs in one vector.
using Vec8d = double __attribute__((vector_size(64)));

__attribute__((target("arch=x86-64-v4"))) void filterPairOf512(
    const double (&fromOut)[4][8], const double (&fromIn)[10][8],
    const double (&fromOut4)[4][4][4], const double (&fromIn4)[4][18][4], const double* shelf,
    const double* poles, const double* da, const double* db, std::size_t n, double* ya,
    double* yb, double* sumA, double* sumB) {
    const auto load = [](const double* p) {
        Vec8d v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    Vec8d a1 = Vec8d{} + ya[0], a2 = Vec8d{} + ya[1], a3 = Vec8d{} + ya[2], a4 = Vec8d{} + ya[3];
    Vec8d b1 = Vec8d{} + yb[0], b2 = Vec8d{} + yb[1], b3 = Vec8d{} + yb[2], b4 = Vec8d{} + yb[3];
    Vec8d squaresA = {}, squaresB = {};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Vec8d p = {}, q = {};
#pragma GCC unroll 10
        for (int j = 0; j < 10; ++j) {
            p += load(fromIn[j]) * da[static_cast<std::ptrdiff_t>(i) + j - 2];
            q += load(fromIn[j]) * db[static_cast<std::ptrdiff_t>(i) + j - 2];
        }
        p += (load(fromOut[0]) * a1 + load(fromOut[1]) * a2) +
             (load(fromOut[2]) * a3 + load(fromOut[3]) * a4);
        q += (load(fromOut[0]) * b1 + load(fromOut[1]) * b2) +
             (load(fromOut[2]) * b3 + load(fromOut[3]) * b4);
        squaresA += p * p;
        squaresB += q * q;
        using Lanes = long long __attribute__((vector_size(64)));
        a1 = __builtin_shuffle(p, Lanes{7, 7, 7, 7, 7, 7, 7, 7});
        a2 = __builtin_shuffle(p, Lanes{6, 6, 6, 6, 6, 6, 6, 6});
        a3 = __builtin_shuffle(p, Lanes{5, 5, 5, 5, 5, 5, 5, 5});
        a4 = __builtin_shuffle(p, Lanes{4, 4, 4, 4, 4, 4, 4, 4});
        b1 = __builtin_shuffle(q, Lanes{7, 7, 7, 7, 7, 7, 7, 7});
        b2 = __builtin_shuffle(q, Lanes{6, 6, 6, 6, 6, 6, 6, 6});
        b3 = __builtin_shuffle(q, Lanes{5, 5, 5, 5, 5, 5, 5, 5});
        b4 = __builtin_shuffle(q, Lanes{4, 4, 4, 4, 4, 4, 4, 4});
    }
    ya[0] = a1[0];
    ya[1] = a2[0];
    ya[2] = a3[0];
    ya[3] = a4[0];
    yb[0] = b1[0];
    yb[1] = b2[0];
    yb[2] = b3[0];
    yb[3] = b4[0];
    double sa = 0.0, sb = 0.0;
    for (int l = 0; l < 8; ++l) {
        sa += squaresA[l];
        sb += squaresB[l];
    }
    *sumA += sa + filterOf(fromOut4, fromIn4, shelf, poles, da + i, n - i, ya);
    *sumB += sb + filterOf(fromOut4, fromIn4, shelf, poles, db + i, n - i, yb);
}

const bool kHasAvx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("x86-64-v4") != 0;
}();
#endif

// The highest absolute value of n samples.
SONVERA_VECTOR_CLONES
float peakOfShorts(const int16_t* s, std::size_t n) {
    int lo = 0, hi = 0;
    for (std::size_t i = 0; i < n; ++i) {
        lo = std::min<int>(lo, s[i]);
        hi = std::max<int>(hi, s[i]);
    }
    return static_cast<float>(std::max(-lo, hi));
}
float peakOfSamples(const int16_t* s, std::size_t n) {
    return peakOfShorts(s, n);
}
template <class T>
float peakOfSamples(const T* s, std::size_t n) {
    double peak = 0.0;
    for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(static_cast<double>(s[i])));
    return static_cast<float>(peak);
}

// Two interleaved channels apart, scaled.
SONVERA_VECTOR_CLONES
void splitShorts(const int16_t* s, std::size_t n, float scale, float* x0, float* x1) {
    for (std::size_t i = 0; i < n; ++i) {
        x0[i] = static_cast<float>(s[2 * i]) * scale;
        x1[i] = static_cast<float>(s[2 * i + 1]) * scale;
    }
}
void splitPair(const int16_t* s, std::size_t n, float scale, float* x0, float* x1) {
    splitShorts(s, n, scale, x0, x1);
}
SONVERA_VECTOR_CLONES
void splitFloats(const float* s, std::size_t n, float scale, float* x0, float* x1) {
    for (std::size_t i = 0; i < n; ++i) {
        x0[i] = s[2 * i] * scale;
        x1[i] = s[2 * i + 1] * scale;
    }
}
void splitPair(const float* s, std::size_t n, float scale, float* x0, float* x1) {
    splitFloats(s, n, scale, x0, x1);
}
template <class T>
void splitPair(const T* s, std::size_t n, float scale, float* x0, float* x1) {
    for (std::size_t i = 0; i < n; ++i) {
        x0[i] = static_cast<float>(s[2 * i]) * scale;
        x1[i] = static_cast<float>(s[2 * i + 1]) * scale;
    }
}

inline Vec8 max8(Vec8 a, Vec8 b) {
    return a > b ? a : b;
}

inline void store8(float* p, Vec8 v) {
    std::memcpy(p, &v, sizeof v);
}

// The highest absolute values of x[-24 .. n) by windows of 64, lane by lane, 8 values a
// window: first the 24 samples before the stretch, then the stretch's windows (the last holds
// what there is). Gives the stretch's highest absolute sample.
SONVERA_VECTOR_CLONES
float windowPeaks(const float* x, std::size_t n, float* peak) {
    store8(peak, max8(max8(abs8(load8(x - 24)), abs8(load8(x - 16))), abs8(load8(x - 8))));
    const std::size_t whole = n / 8 * 8;
    Vec8 all = {};
    std::size_t w = 0;
    for (; w * kWindow < whole; ++w) {
        Vec8 m = abs8(load8(x + w * kWindow));
        for (std::size_t at = w * kWindow + 8; at < std::min(whole, (w + 1) * kWindow); at += 8)
            m = max8(m, abs8(load8(x + at)));
        store8(peak + 8 * (w + 1), m);
        all = max8(all, m);
    }
    float highest = highest8(all);
    if (whole < n) {  // the last few samples, in the last window's first lane
        float* last = peak + 8 * ((n + kWindow - 1) / kWindow);
        if (whole % kWindow == 0) std::fill(last, last + 8, 0.0f);
        for (std::size_t i = whole; i < n; ++i) {
            last[0] = std::max(last[0], std::fabs(x[i]));
            highest = std::max(highest, std::fabs(x[i]));
        }
    }
    return highest;
}

// Vectors of 8 or 16 floats for the oversampler, which runs with AVX-512 where there is.
using Vec16 = float __attribute__((vector_size(64)));
using Int16v = int32_t __attribute__((vector_size(64)));

template <class V>
struct VecOps;
template <>
struct VecOps<Vec8> {
    static constexpr int kWidth = 8;
    [[gnu::always_inline]] static Vec8 load(const float* p) { return load8(p); }
    [[gnu::always_inline]] static Vec8 abs(Vec8 v) { return abs8(v); }
};
template <>
struct VecOps<Vec16> {
    static constexpr int kWidth = 16;
    [[gnu::always_inline]] static Vec16 load(const float* p) {
        Vec16 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    [[gnu::always_inline]] static Vec16 abs(Vec16 v) {
        return reinterpret_cast<Vec16>(reinterpret_cast<Int16v>(v) & 0x7fffffff);
    }
};

template <class V>
[[gnu::always_inline]] inline V maxOf(V a, V b) {
    return a > b ? a : b;
}

template <class V>
[[gnu::always_inline]] inline float highestOf(V v) {
    float m = v[0];
    for (int i = 1; i < VecOps<V>::kWidth; ++i) m = std::max(m, v[i]);
    return m;
}

// The taps of the oversampler's phases other than the samples themselves, folded on their
// symmetry. Four times: the half-sample phase is symmetric, so pairs of samples share a tap
// ("half", 6); the quarter-sample phases are each other's mirror image, so the larger of their
// two values is half the sum of the absolute values of their sum ("plus", on the pairs' sums)
// and their difference ("minus", on the pairs' differences). Twice: one symmetric phase
// ("half", 12).
struct FoldedTaps {
    int factor;
    const float* half;
    const float* plus;
    const float* minus;
    // The most a value of the half-sample phase, and of the quarter-sample ones (four times),
    // can exceed the highest sample it is made from.
    float gainHalf;
    float gainQuarter;
};

// The oversampler's values for outputs [at, end) of x (reading back to x[at - 11] four times,
// x[at - 23] twice): the highest of the half-sample phase into highH, twice the highest of the
// quarter-sample ones (unless they cannot matter) into highQ. Vectors as far as they go, then
// one by one into found.
template <class V>
[[gnu::always_inline]] inline void oversampleRun(const FoldedTaps& t, bool quarters,
                                                 const float* x, std::size_t at, std::size_t end,
                                                 V& highH, V& highQ, float& found) {
    using O = VecOps<V>;
    std::size_t i = at;
    if (t.factor == 4 && quarters) {
        for (; i + O::kWidth <= end; i += O::kWidth) {
            V h = {}, sum = {}, diff = {};
            for (int k = 0; k < 6; ++k) {
                const V a = O::load(x + i - k), b = O::load(x + i - (11 - k));
                const V pair = a + b;
                h += t.half[k] * pair;
                sum += t.plus[k] * pair;
                diff += t.minus[k] * (a - b);
            }
            highH = maxOf(highH, O::abs(h));
            highQ = maxOf(highQ, O::abs(sum) + O::abs(diff));
        }
        for (; i < end; ++i) {
            float h = 0.0f, sum = 0.0f, diff = 0.0f;
            for (int k = 0; k < 6; ++k) {
                const float a = x[static_cast<std::ptrdiff_t>(i) - k];
                const float b = x[static_cast<std::ptrdiff_t>(i) - (11 - k)];
                h += t.half[k] * (a + b);
                sum += t.plus[k] * (a + b);
                diff += t.minus[k] * (a - b);
            }
            found = std::max({found, std::fabs(h), (std::fabs(sum) + std::fabs(diff)) * 0.5f});
        }
        return;
    }
    // The half-sample phase alone: its pairs are (k, 11 - k) four times, (k, 23 - k) twice.
    const int pairs = t.factor == 4 ? 6 : 12, last = 2 * pairs - 1;
    for (; i + O::kWidth <= end; i += O::kWidth) {
        V h = {};
        for (int k = 0; k < pairs; ++k)
            h += t.half[k] * (O::load(x + i - k) + O::load(x + i - (last - k)));
        highH = maxOf(highH, O::abs(h));
    }
    for (; i < end; ++i) {
        float h = 0.0f;
        for (int k = 0; k < pairs; ++k)
            h += t.half[k] * (x[static_cast<std::ptrdiff_t>(i) - k] +
                              x[static_cast<std::ptrdiff_t>(i) - (last - k)]);
        found = std::max(found, std::fabs(h));
    }
}

// The highest value between the samples of x[0 .. n) beyond `best`: only the windows of 64
// samples that could beat it (the most the oversampler gains times their highest sample and
// those before it that their values are made from) are oversampled. peak: the window peaks.
// What was found is gathered from the vectors now and then; until then the gate compares
// with less than it could, which only oversamples more.
template <class V>
[[gnu::always_inline]] inline float gatedTruePeakOf(const FoldedTaps& t, const float* x,
                                                    std::size_t n, const float* peak, float best) {
    V highH = {}, highQ = {};
    float found = 0.0f;
    unsigned sinceGathered = 0;
    for (std::size_t w = 0; w * kWindow < n; ++w) {
        const float reach = highest8(max8(load8(peak + 8 * w), load8(peak + 8 * (w + 1))));
        const float bound = std::max(best, found);
        const bool quarters = t.gainQuarter * reach > bound;
        if (!quarters && !(t.gainHalf * reach > bound)) continue;
        oversampleRun(t, quarters, x, w * kWindow, std::min(n, (w + 1) * kWindow), highH, highQ,
                      found);
        if (++sinceGathered == 8) {
            found = std::max({found, highestOf(highH), highestOf(highQ) * 0.5f});
            sinceGathered = 0;
        }
    }
    return std::max({found, highestOf(highH), highestOf(highQ) * 0.5f});
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target("arch=x86-64-v4"))) float gatedTruePeak16(const FoldedTaps& t,
                                                                 const float* x, std::size_t n,
                                                                 const float* peak, float best) {
    return gatedTruePeakOf<Vec16>(t, x, n, peak, best);
}
__attribute__((target("arch=x86-64-v3"))) float gatedTruePeak8v3(const FoldedTaps& t,
                                                                 const float* x, std::size_t n,
                                                                 const float* peak, float best) {
    return gatedTruePeakOf<Vec8>(t, x, n, peak, best);
}
#endif
float gatedTruePeak8(const FoldedTaps& t, const float* x, std::size_t n, const float* peak,
                     float best) {
    return gatedTruePeakOf<Vec8>(t, x, n, peak, best);
}

using GatedTruePeakFn = float (*)(const FoldedTaps&, const float*, std::size_t, const float*,
                                  float);

// The widest the processor runs.
GatedTruePeakFn gatedTruePeakForThisProcessor() {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v4")) return gatedTruePeak16;
    if (__builtin_cpu_supports("x86-64-v3")) return gatedTruePeak8v3;
#endif
    return gatedTruePeak8;
}

const GatedTruePeakFn gatedTruePeak = gatedTruePeakForThisProcessor();

// libebur128's K-weighting at the rate: a high shelf (+4 dB above about 1.7 kHz) then a
// high-pass at 38 Hz, as numerator of the shelf and the combined denominator.
void kWeighting(uint32_t rate, double shelf[3], double poles[4]) {
    double f0 = 1681.974450955533;
    const double G = 3.999843853973347;
    double Q = 0.7071752369554196;
    double K = std::tan(kPi * f0 / rate);
    const double Vh = std::pow(10.0, G / 20.0);
    const double Vb = std::pow(Vh, 0.4996667741545416);
    const double a0 = 1.0 + K / Q + K * K;
    shelf[0] = (Vh + Vb * K / Q + K * K) / a0;
    shelf[1] = 2.0 * (K * K - Vh) / a0;
    shelf[2] = (Vh - Vb * K / Q + K * K) / a0;
    const double pa[3] = {1.0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0};
    f0 = 38.13547087602444;
    Q = 0.5003270373238773;
    K = std::tan(kPi * f0 / rate);
    const double ra[3] = {1.0, 2.0 * (K * K - 1.0) / (1.0 + K / Q + K * K),
                          (1.0 - K / Q + K * K) / (1.0 + K / Q + K * K)};
    double a[5] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i + j] += pa[i] * ra[j];
    for (int k = 0; k < 4; ++k) poles[k] = a[k + 1];
}

// The 49-tap Hann-windowed sinc libebur128 oversamples with, four times below 96 kHz, twice
// below 192 kHz, not at all above. Phase 0 is the sample itself (the sample peak covers it).
int oversamplingOf(uint32_t rate) {
    return rate < 96000 ? 4 : rate < 192000 ? 2 : 1;
}

double channelWeight(unsigned channels, unsigned c) {
    if (channels == 4) return c < 2 ? 1.0 : 1.41;
    if (channels == 5) return c < 3 ? 1.0 : 1.41;
    switch (c) {
        case 0:
        case 1:
        case 2:
            return 1.0;
        case 4:
        case 5:
            return 1.41;
        default:
            return 0.0;  // the LFE, and what the map does not name
    }
}

}  // namespace

double AmplitudeDb(double amplitude) {
    if (!(amplitude > 0.0)) return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(amplitude);
}

LoudnessMeter::LoudnessMeter(unsigned channels, uint32_t rate)
    : channels_(channels),
      ch_(channels),
      d_(kStretch + 2),
      dPair_(kStretch + 2),
      framesPer100ms_(std::max<std::size_t>(1, (static_cast<std::size_t>(rate) + 5) / 10)) {
    for (unsigned c = 0; c < channels; ++c) {
        ch_[c].x.assign(kHistory + kStretch, 0.0f);
        ch_[c].weight = channelWeight(channels, c);
        if (ch_[c].weight != 0.0) lastWeighed_ = c;
    }

    double shelf[3], poles[4];
    kWeighting(rate, shelf, poles);
    std::copy(shelf, shelf + 3, k_.shelf);
    std::copy(poles, poles + 4, k_.poles);
    // The poles' impulse response, and what each of the last four outputs becomes over the
    // next 16 with no input.
    double h[16] = {1.0};
    for (int m = 1; m < 16; ++m)
        for (int k = 1; k <= 4 && k <= m; ++k) h[m] -= poles[k - 1] * h[m - k];
    for (int k = 1; k <= 4; ++k) {
        double s[20] = {};  // s[4 + i] is output i; s[4 - k] the one k back
        s[4 - k] = 1.0;
        for (int i = 0; i < 16; ++i) {
            for (int m = 1; m <= 4; ++m) s[4 + i] -= poles[m - 1] * s[4 + i - m];
            k_.fromOutputs[i / 4][k - 1][i % 4] = s[4 + i];
        }
    }
    // Output i from second difference m (-2 <= m <= i) through the shelf's zeros (input j
    // takes m = j, j - 1, j - 2) and the poles.
    for (int i = 0; i < 16; ++i)
        for (int m = -2; m < 16; ++m) {
            double g = 0.0;
            for (int j = std::max(0, m); j <= std::min(i, m + 2); ++j) g += h[i - j] * shelf[j - m];
            k_.fromInputs[i / 4][m + 2][i % 4] = g;
            if (i < 8 && m < 8) k_.fromInputs8[m + 2][i] = g;
        }
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k) k_.fromOutputs8[k][i] = k_.fromOutputs[i / 4][k][i % 4];

    os_.factor = oversamplingOf(rate);
    if (os_.factor > 1) {
        // Tap j of 49 belongs to phase j % factor, at j / factor samples back; phase 0 is
        // the sample itself.
        constexpr int kTaps = 49;
        const int factor = os_.factor;
        os_.reach = (kTaps - 2) / factor;
        std::vector<double> gain(static_cast<std::size_t>(factor), 0.0);
        double tap[4][24] = {};
        for (int j = 0; j < kTaps; ++j) {
            const double m = j - (kTaps - 1) / 2.0;
            double c = 1.0;
            if (std::fabs(m) > 1e-10) c = std::sin(m * kPi / factor) / (m * kPi / factor);
            c *= 0.5 * (1 - std::cos(2 * kPi * j / (kTaps - 1)));
            if (std::fabs(c) <= 1e-10) continue;
            gain[static_cast<std::size_t>(j % factor)] += std::fabs(c);
            tap[j % factor][j / factor] = c;
        }
        const int last = os_.reach;
        for (int k = 0; k <= last / 2; ++k) {
            os_.half[k] = static_cast<float>(tap[factor / 2][k]);
            if (factor == 4) {
                os_.plus[k] = static_cast<float>(tap[1][k] + tap[1][last - k]);
                os_.minus[k] = static_cast<float>(tap[1][k] - tap[1][last - k]);
            }
        }
        // The most a value between the samples can exceed the highest sample it is made
        // from, with a margin for the single-precision sums.
        oversamplerGain_ = *std::max_element(gain.begin(), gain.end()) * 1.02;
        os_.gainHalf = static_cast<float>(gain[static_cast<std::size_t>(factor / 2)] * 1.02);
        if (factor == 4) os_.gainQuarter = static_cast<float>(std::max(gain[1], gain[3]) * 1.02);
    }
}

template <class T>
void LoudnessMeter::addFrames(const T* s, std::size_t frames, float scale, float highestSample) {
    const FlushDenormals flush;
    // The highest sample of all that was handed over: the result is never below it, so no
    // value between the samples that stays under it needs to be made, here or before it.
    ahead_ = highestSample >= 0.0f ? highestSample : peakOfSamples(s, frames * channels_) * scale;
    while (frames > 0) {
        const std::size_t n = std::min(frames, kStretch);
        if (channels_ == 2) {
            splitPair(s, n, scale, ch_[0].x.data() + kHistory, ch_[1].x.data() + kHistory);
        } else {
            for (unsigned c = 0; c < channels_; ++c) {
                float* x = ch_[c].x.data() + kHistory;
                for (std::size_t i = 0; i < n; ++i)
                    x[i] = static_cast<float>(s[i * channels_ + c]) * scale;
            }
        }
        measureStretch(n);
        s += n * channels_;
        frames -= n;
    }
}

void LoudnessMeter::measureStretch(std::size_t n) {
    // Every channel's window peaks give its sample peak, and say where the true peak could
    // beat the highest value known: only there is it oversampled.
    float best = ahead_;
    windowPeaks_.resize(8 * (1 + (n + kWindow - 1) / kWindow));
    float* peaks = windowPeaks_.data();
    for (Channel& c : ch_) {
        const float* x = c.x.data() + kHistory;
        const float highest = windowPeaks(x, n, peaks);
        c.samplePeak = std::max(c.samplePeak, highest);
        best = std::max({best, c.samplePeak, c.truePeak});
        const float reach = std::max(highest, *std::max_element(peaks, peaks + 8));
        if (os_.factor == 1 || !(oversamplerGain_ * reach > best)) continue;
        const FoldedTaps taps{os_.factor, os_.half,     os_.plus,
                              os_.minus,  os_.gainHalf, os_.gainQuarter};
        c.truePeak = std::max(c.truePeak, gatedTruePeak(taps, x, n, peaks, best));
        best = std::max(best, c.truePeak);
    }

    // The loudness: the stretch in parts that end where a 100 ms ends; each weighed
    // channel through the filter, its squares to the part they belong to.
    segments_.clear();
    for (std::size_t at = 0, filled = filled_; at < n;) {
        const std::size_t part = std::min(n - at, framesPer100ms_ - filled);
        filled = (filled + part) % framesPer100ms_;
        segments_.push_back({part, filled == 0, 0.0});
        at += part;
    }
    // Channels two by two (the weighed ones), through the filter together.
    Channel* waiting = nullptr;
    for (Channel& c : ch_) {
        if (c.weight == 0.0) continue;
        double* d = (waiting != nullptr ? dPair_.data() : d_.data()) + 2;
        secondDifferences(c.x.data() + kHistory, n, d);
        if (waiting == nullptr && &c != &ch_[lastWeighed_]) {
            waiting = &c;
            continue;
        }
        const double* da = d_.data() + 2;
        const double* db = dPair_.data() + 2;
        for (Segment& g : segments_) {
            if (waiting == nullptr) {
                g.energy += c.weight * filterOf(k_.fromOutputs, k_.fromInputs, k_.shelf, k_.poles,
                                                da, g.frames, c.y);
            } else {
                double ea = 0.0, eb = 0.0;
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
                if (kHasAvx512)
                    filterPairOf512(k_.fromOutputs8, k_.fromInputs8, k_.fromOutputs, k_.fromInputs,
                                    k_.shelf, k_.poles, da, db, g.frames, waiting->y, c.y, &ea,
                                    &eb);
                else
#endif
                    filterPairOf(k_.fromOutputs, k_.fromInputs, k_.shelf, k_.poles, da, db,
                                 g.frames, waiting->y, c.y, &ea, &eb);
                g.energy += waiting->weight * ea + c.weight * eb;
            }
            da += g.frames;
            db += g.frames;
        }
        waiting = nullptr;
    }
    for (const Segment& g : segments_) {
        pending_ += g.energy;
        if (g.closes) endOfSubBlock();
    }
    filled_ = (filled_ + n) % framesPer100ms_;
    // The last samples stay before the next stretch.
    for (Channel& c : ch_) std::memmove(c.x.data(), c.x.data() + n, kHistory * sizeof(float));
}

// A 100 ms is complete: every 100 ms from the fourth on closes a 400 ms block, every second
// from the thirtieth on a 3 s block. Blocks below -70 LUFS are never counted.
void LoudnessMeter::endOfSubBlock() {
    recent_[subBlocks_ % 30] = pending_;
    pending_ = 0.0;
    ++subBlocks_;
    const auto sumOfLast = [this](std::size_t count) {
        double sum = 0.0;
        for (std::size_t i = 1; i <= count; ++i) sum += recent_[(subBlocks_ - i) % 30];
        return sum / static_cast<double>(count * framesPer100ms_);
    };
    const double gate = energyOf(kAbsoluteGateLufs);
    if (subBlocks_ >= 4) {
        const double e = sumOfLast(4);
        if (e >= gate) blocks_.push_back(e);
    }
    if (subBlocks_ >= 30 && (subBlocks_ - 30) % 10 == 0) {
        const double e = sumOfLast(30);
        if (e >= gate) shortTerm_.push_back(e);
    }
}

LoudnessFigures LoudnessMeter::figures() const {
    LoudnessFigures L;
    const double minusInf = -std::numeric_limits<double>::infinity();
    // Integrated: the blocks above the absolute gate give the relative gate, 10 LU below
    // their mean; the blocks above both give the loudness.
    L.IntegratedLufs = minusInf;
    if (!blocks_.empty()) {
        double sum = 0.0;
        for (double e : blocks_) sum += e;
        const double relative = sum / static_cast<double>(blocks_.size()) * 0.1;
        double gated = 0.0;
        std::size_t count = 0;
        for (double e : blocks_)
            if (e >= relative) {
                gated += e;
                ++count;
            }
        if (count > 0) L.IntegratedLufs = loudnessOf(gated / static_cast<double>(count));
        if (!std::isfinite(L.IntegratedLufs)) L.IntegratedLufs = minusInf;
    }
    // Range: the 3 s blocks above the absolute gate and 20 LU below their mean, from the
    // 10th to the 95th percentile.
    L.RangeLu = 0.0;
    if (!shortTerm_.empty()) {
        double sum = 0.0;
        for (double e : shortTerm_) sum += e;
        const double relative = sum / static_cast<double>(shortTerm_.size()) * 0.01;
        std::vector<double> kept;
        for (double e : shortTerm_)
            if (e >= relative) kept.push_back(e);
        if (!kept.empty()) {
            std::sort(kept.begin(), kept.end());
            const double last = static_cast<double>(kept.size() - 1);
            const double high = kept[static_cast<std::size_t>(last * 0.95 + 0.5)];
            const double low = kept[static_cast<std::size_t>(last * 0.1 + 0.5)];
            L.RangeLu = loudnessOf(high) - loudnessOf(low);
            if (!std::isfinite(L.RangeLu)) L.RangeLu = 0.0;
        }
    }
    float samplePeak = 0.0f, truePeak = 0.0f;
    for (const Channel& c : ch_) {
        samplePeak = std::max(samplePeak, c.samplePeak);
        truePeak = std::max(truePeak, c.truePeak);
    }
    L.SamplePeakDbfs = AmplitudeDb(samplePeak);
    L.TruePeakDbtp = AmplitudeDb(std::max(samplePeak, truePeak));
    return L;
}

void LoudnessMeter::add(const int16_t* s, std::size_t frames) {
    addFrames(s, frames, 1.0f / 32768.0f);
}
void LoudnessMeter::add(const int16_t* s, std::size_t frames, float highestSample) {
    addFrames(s, frames, 1.0f / 32768.0f, highestSample);
}
void LoudnessMeter::add(const int32_t* s, std::size_t frames) {
    addFrames(s, frames, 1.0f / 2147483648.0f);
}
void LoudnessMeter::add(const float* s, std::size_t frames) {
    addFrames(s, frames, 1.0f);
}
void LoudnessMeter::add(const float* s, std::size_t frames, float highestSample) {
    addFrames(s, frames, 1.0f, highestSample);
}
void LoudnessMeter::add(const double* s, std::size_t frames) {
    addFrames(s, frames, 1.0f);
}

}  // namespace audio
