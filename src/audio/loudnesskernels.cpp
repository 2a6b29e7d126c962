// The loudness meter's hot loops: the K-weighting filter's blocks, the peaks by windows, the
// gated oversampler, the split of two interleaved channels. Each has a copy for AVX2 and one
// for AVX-512 (where the filter's pairs and the oversampler take wider vectors), the widest
// the processor runs chosen when the program starts.
#include "audio/loudnesskernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>


namespace audio::kernels {

namespace {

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
[[gnu::always_inline]] inline
void secondDifferencesOf(const float* x, std::size_t n, double* d) {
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
[[gnu::always_inline]] inline
double filterOf(const double (&fromOut)[4][4][4], const double (&fromIn)[4][18][4],
                const double* shelf, const double* poles, const double* d, std::size_t n,
                double* y) {
    LastFour last = spread(y);
    Vec4 squares = {};
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        // What the inputs give first: it does not wait for the last block.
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
[[gnu::always_inline]] inline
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

#endif

// The highest absolute value of n samples.
[[gnu::always_inline]] inline
float peakOfShorts(const int16_t* s, std::size_t n) {
    int lo = 0, hi = 0;
    for (std::size_t i = 0; i < n; ++i) {
        lo = std::min<int>(lo, s[i]);
        hi = std::max<int>(hi, s[i]);
    }
    return static_cast<float>(std::max(-lo, hi));
}


// Two interleaved channels apart, scaled.
[[gnu::always_inline]] inline
void splitShorts(const int16_t* s, std::size_t n, float scale, float* x0, float* x1) {
    for (std::size_t i = 0; i < n; ++i) {
        x0[i] = static_cast<float>(s[2 * i]) * scale;
        x1[i] = static_cast<float>(s[2 * i + 1]) * scale;
    }
}

[[gnu::always_inline]] inline
void splitFloats(const float* s, std::size_t n, float scale, float* x0, float* x1) {
    for (std::size_t i = 0; i < n; ++i) {
        x0[i] = s[2 * i] * scale;
        x1[i] = s[2 * i + 1] * scale;
    }
}


inline Vec8 max8(Vec8 a, Vec8 b) {
    return a > b ? a : b;
}

inline void store8(float* p, Vec8 v) {
    std::memcpy(p, &v, sizeof v);
}

// The highest absolute values of x[-64 .. n) by windows of 64, lane by lane, 8 values a
// window: first the 64 samples before the stretch, then the stretch's windows (the last holds
// what there is). Gives the stretch's highest absolute sample.
[[gnu::always_inline]] inline
float windowPeaksOf(const float* x, std::size_t n, float* peak) {
    Vec8 before = abs8(load8(x - 8));
    for (std::size_t back = 16; back <= kWindow; back += 8) before = max8(before, abs8(load8(x - back)));
    store8(peak, before);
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
    [[gnu::always_inline]] static void store(float* p, Vec8 v) { std::memcpy(p, &v, sizeof v); }
};
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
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
    [[gnu::always_inline]] static void store(float* p, Vec16 v) { std::memcpy(p, &v, sizeof v); }
};
#endif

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


// The half-sample values H[j] for j in [from, to) into h[j - from], in whole vectors: the
// last may go on past `to` (reading up to kOverrun samples past x[to - 1], whatever they
// hold; h has room for it). H[j] lies halfway between x[j - kPairs] and x[j - kPairs + 1].
template <class V>
[[gnu::always_inline]] inline void halfValues(const FoldedTaps& t, const float* x,
                                              std::ptrdiff_t from, std::ptrdiff_t to, float* h) {
    using O = VecOps<V>;
    constexpr std::ptrdiff_t last = 2 * kPairs - 1;
    static_assert(kPairs % 4 == 0);
    for (std::ptrdiff_t j = from; j < to; j += O::kWidth) {
        // Four sums apart, so that each waits on a quarter of the products.
        V v0 = {}, v1 = {}, v2 = {}, v3 = {};
#pragma GCC unroll 1
        for (int k = 0; k < kPairs; k += 4) {
            v0 += t.half[k] * (O::load(x + j - k) + O::load(x + j - (last - k)));
            v1 += t.half[k + 1] * (O::load(x + j - k - 1) + O::load(x + j - (last - k - 1)));
            v2 += t.half[k + 2] * (O::load(x + j - k - 2) + O::load(x + j - (last - k - 2)));
            v3 += t.half[k + 3] * (O::load(x + j - k - 3) + O::load(x + j - (last - k - 3)));
        }
        O::store(h + (j - from), (v0 + v1) + (v2 + v3));
    }
}

// The highest absolute value of n values.
template <class V>
[[gnu::always_inline]] inline void highestInto(const float* h, std::size_t n, V& high,
                                               float& found) {
    using O = VecOps<V>;
    std::size_t i = 0;
    for (; i + O::kWidth <= n; i += O::kWidth) high = maxOf(high, O::abs(O::load(h + i)));
    for (; i < n; ++i) found = std::max(found, std::fabs(h[i]));
}

// The oversampler's values for the window of outputs [a, b) of x into high (vectors) and
// found (one by one). Twice: the half-sample values H[i], read back to x[a - 2 * kPairs + 1].
// Four times: H[i] a sample later (between x[i - kPairs - 1] and x[i - kPairs]), with those
// on either side of it, then the quarter-sample values around each from the samples and half-
// sample values about them; read back to x[a - kReach].
template <class V>
[[gnu::always_inline]] inline void oversampleWindow(const FoldedTaps& t, bool quarters,
                                                    const float* x, std::ptrdiff_t a,
                                                    std::ptrdiff_t b, V& high, float& found) {
    using O = VecOps<V>;
    float h[kWindow + 2 + kOverrun];
    if (t.factor != 4 || !quarters) {
        halfValues<V>(t, t.factor == 4 ? x - 1 : x, a, b, h);
        highestInto(h, static_cast<std::size_t>(b - a), high, found);
        return;
    }
    halfValues<V>(t, x - 1, a - 1, b + 1, h);  // h[1 + i - a] = H[i]
    highestInto(h + 1, static_cast<std::size_t>(b - a), high, found);
    const float g0 = t.second[0], g1 = t.second[1], g2 = t.second[2];
    // Around H[i]: x[s - 1], H[i - 1], x[s], H[i], x[s + 1], H[i + 1], x[s + 2].
    constexpr std::ptrdiff_t before = kPairs + 1;
    std::ptrdiff_t i = a;
    for (; i + O::kWidth <= b; i += O::kWidth) {
        const float* s = x + i - before;
        const float* hi = h + 1 + (i - a);
        const V s0 = O::load(s), s1 = O::load(s + 1);
        const V h0 = O::load(hi), hm = O::load(hi - 1), hp = O::load(hi + 1);
        const V q1 = g0 * (s0 + h0) + g1 * (hm + s1) + g2 * (O::load(s - 1) + hp);
        const V q3 = g0 * (h0 + s1) + g1 * (s0 + hp) + g2 * (hm + O::load(s + 2));
        high = maxOf(high, maxOf(O::abs(q1), O::abs(q3)));
    }
    for (; i < b; ++i) {
        const float* s = x + i - before;
        const float* hi = h + 1 + (i - a);
        const float q1 = g0 * (s[0] + hi[0]) + g1 * (hi[-1] + s[1]) + g2 * (s[-1] + hi[1]);
        const float q3 = g0 * (hi[0] + s[1]) + g1 * (s[0] + hi[1]) + g2 * (hi[-1] + s[2]);
        found = std::max({found, std::fabs(q1), std::fabs(q3)});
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
    V high = {};
    float found = 0.0f;
    unsigned sinceGathered = 0;
    for (std::size_t w = 0; w * kWindow < n; ++w) {
        const std::ptrdiff_t a = static_cast<std::ptrdiff_t>(w * kWindow);
        float reach = highest8(max8(load8(peak + 8 * w), load8(peak + 8 * (w + 1))));
        if (t.factor == 4) reach = std::max(reach, std::fabs(x[a - static_cast<std::ptrdiff_t>(kReach)]));
        const float bound = std::max(best, found);
        const bool quarters = t.gainQuarter * reach > bound;
        if (!quarters && !(t.gainHalf * reach > bound)) continue;
        oversampleWindow(t, quarters, x, a, static_cast<std::ptrdiff_t>(std::min(n, (w + 1) * kWindow)),
                         high, found);
        if (++sinceGathered == 8) {
            found = std::max(found, highestOf(high));
            sinceGathered = 0;
        }
    }
    return std::max(found, highestOf(high));
}

// One copy of every loop for each vector path: plain (the compiler's choice for the build's
// target), AVX2 with FMA, AVX-512 (the filter's pairs and the oversampler in wider vectors).
struct Paths {
    VectorPath path;
    void (*secondDifferences)(const float*, std::size_t, double*);
    double (*filterOne)(const FilterTables&, const double*, std::size_t, double*);
    void (*filterPair)(const FilterTables&, const double*, const double*, std::size_t, double*,
                       double*, double*, double*);
    float (*windowPeaks)(const float*, std::size_t, float*);
    float (*gatedTruePeak)(const FoldedTaps&, const float*, std::size_t, const float*, float);
    float (*peakOfShorts)(const int16_t*, std::size_t);
    void (*splitShorts)(const int16_t*, std::size_t, float, float*, float*);
    void (*splitFloats)(const float*, std::size_t, float, float*, float*);
};

#define SONVERA_LOUDNESS_PATH(NAME, TARGET, OVERSAMPLER_VECTOR, FILTER_PAIR)                      \
    TARGET void secondDifferences##NAME(const float* x, std::size_t n, double* d) {            \
        secondDifferencesOf(x, n, d);                                                          \
    }                                                                                          \
    TARGET double filterOne##NAME(const FilterTables& k, const double* d, std::size_t n,       \
                                  double* y) {                                                 \
        return filterOf(k.fromOutputs, k.fromInputs, k.shelf, k.poles, d, n, y);               \
    }                                                                                          \
    TARGET void filterPair##NAME(const FilterTables& k, const double* da, const double* db,   \
                                 std::size_t n, double* ya, double* yb, double* sumA,          \
                                 double* sumB) {                                               \
        FILTER_PAIR;                                                                           \
    }                                                                                          \
    TARGET float windowPeaks##NAME(const float* x, std::size_t n, float* peak) {               \
        return windowPeaksOf(x, n, peak);                                                      \
    }                                                                                          \
    TARGET float gatedTruePeak##NAME(const FoldedTaps& t, const float* x, std::size_t n,       \
                                     const float* peak, float best) {                          \
        return gatedTruePeakOf<OVERSAMPLER_VECTOR>(t, x, n, peak, best);                       \
    }                                                                                          \
    TARGET float peakOfShorts##NAME(const int16_t* s, std::size_t n) {                         \
        return peakOfShorts(s, n);                                                             \
    }                                                                                          \
    TARGET void splitShorts##NAME(const int16_t* s, std::size_t n, float scale, float* x0,     \
                                  float* x1) {                                                 \
        splitShorts(s, n, scale, x0, x1);                                                      \
    }                                                                                          \
    TARGET void splitFloats##NAME(const float* s, std::size_t n, float scale, float* x0,       \
                                  float* x1) {                                                 \
        splitFloats(s, n, scale, x0, x1);                                                      \
    }                                                                                          \
    const Paths k##NAME = {VectorPath::NAME,   secondDifferences##NAME, filterOne##NAME,       \
                           filterPair##NAME,   windowPeaks##NAME,       gatedTruePeak##NAME,   \
                           peakOfShorts##NAME, splitShorts##NAME,       splitFloats##NAME};

#define SONVERA_FILTER_PAIR_IN_FOURS \
    filterPairOf(k.fromOutputs, k.fromInputs, k.shelf, k.poles, da, db, n, ya, yb, sumA, sumB)
#define SONVERA_FILTER_PAIR_IN_EIGHTS                                                            \
    filterPairOf512(k.fromOutputs8, k.fromInputs8, k.fromOutputs, k.fromInputs, k.shelf, k.poles, \
                    da, db, n, ya, yb, sumA, sumB)

SONVERA_LOUDNESS_PATH(Plain, , Vec8, SONVERA_FILTER_PAIR_IN_FOURS)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
SONVERA_LOUDNESS_PATH(Avx2, __attribute__((target("arch=x86-64-v3"))), Vec8,
                      SONVERA_FILTER_PAIR_IN_FOURS)
SONVERA_LOUDNESS_PATH(Avx512, __attribute__((target("arch=x86-64-v4"))), Vec16,
                      SONVERA_FILTER_PAIR_IN_EIGHTS)
#endif

// The widest this processor runs (and the build has).
const Paths* pathFor(VectorPath path) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    __builtin_cpu_init();
    if (path == VectorPath::Avx512 && __builtin_cpu_supports("x86-64-v4")) return &kAvx512;
    if (path == VectorPath::Avx2 && __builtin_cpu_supports("x86-64-v3")) return &kAvx2;
#endif
    if (path == VectorPath::Plain) return &kPlain;
    return nullptr;
}

const Paths* widest() {
    for (VectorPath p : {VectorPath::Avx512, VectorPath::Avx2})
        if (const Paths* found = pathFor(p)) return found;
    return &kPlain;
}

// Chosen once when the program starts; only the tests change it.
const Paths* gPaths = widest();

}  // namespace

VectorPath ActiveVectorPath() {
    return gPaths->path;
}

#ifdef SONVERA_TESTING
bool UseVectorPathForTesting(VectorPath path) {
    const Paths* found = path == VectorPath::Plain ? &kPlain : pathFor(path);
    if (found == nullptr) return false;
    gPaths = found;
    return true;
}

void UseWidestVectorPathForTesting() {
    gPaths = widest();
}
#endif

float gatedTruePeak(const FoldedTaps& t, const float* x, std::size_t n, const float* peak,
                    float best) {
    return gPaths->gatedTruePeak(t, x, n, peak, best);
}

void filterPair(const FilterTables& k, const double* da, const double* db, std::size_t n,
                double* ya, double* yb, double* sumA, double* sumB) {
    gPaths->filterPair(k, da, db, n, ya, yb, sumA, sumB);
}

double filterOne(const FilterTables& k, const double* d, std::size_t n, double* y) {
    return gPaths->filterOne(k, d, n, y);
}

void secondDifferences(const float* x, std::size_t n, double* d) {
    gPaths->secondDifferences(x, n, d);
}

float windowPeaks(const float* x, std::size_t n, float* peak) {
    return gPaths->windowPeaks(x, n, peak);
}

float peakOfSamples(const int16_t* s, std::size_t n) {
    return gPaths->peakOfShorts(s, n);
}

void splitPair(const int16_t* s, std::size_t n, float scale, float* x0, float* x1) {
    gPaths->splitShorts(s, n, scale, x0, x1);
}

void splitPair(const float* s, std::size_t n, float scale, float* x0, float* x1) {
    gPaths->splitFloats(s, n, scale, x0, x1);
}

}  // namespace audio::kernels
