// EBU R128 loudness, fast enough to run beside every decode. The audio is measured in
// stretches of 1024 frames (a channel pair's samples stay in the first-level cache):
//  - the K-weighting filter (a high shelf and a high-pass, libebur128's coefficients) takes
//    the second difference (the high-pass's zeros) as a plain loop, then the shelf's zeros and
//    the four poles on 16 outputs at once (8 of each of two channels, interleaved): a block's
//    outputs are a fixed matrix times the last four outputs plus a fixed matrix times its
//    differences, so the recursion waits on itself once per block instead of once per sample;
//  - the squares go to the present 100 ms; every 100 ms gives a 400 ms block and every
//    second a 3 s block, as libebur128 times them;
//  - the oversampler (the half-sample values from 64 samples, four times the quarter-sample
//    values from those and the samples around them) runs only over the windows of 64
//    samples whose highest sample, times the most it can gain, could beat the highest value
//    known.
// The hot loops have copies for AVX2 and AVX-512, chosen when the program starts.
#include "audio/loudnessmeter.h"

#include "audio/loudnesskernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif


namespace audio {

namespace {

constexpr std::size_t kStretch = 1024;
using kernels::kWindow;
// The oversampler reaches up to kReach samples back, the filter 4; the window peaks take the
// last window's worth. A whole number of vectors.
constexpr std::size_t kHistory = 72;
static_assert(kernels::kReach < kHistory && kWindow <= kHistory);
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

// Four times oversampled below 192 kHz, twice from there: a tone of up to a quarter of the
// rate then has a value at its crest or within an eighth of a period of it.
int oversamplingOf(uint32_t rate) {
    return rate < 192000 ? 4 : 2;
}

// The zeroth-order modified Bessel function, for the Kaiser window.
double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60 && term > 1e-17 * sum; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// A Kaiser-windowed sinc: the weight of a value d samples (or values) from the point, in an
// interpolator reading `pairs` on either side.
double windowedSinc(double d, int pairs, double beta) {
    const double r = d / pairs;
    const double window =
        besselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / besselI0(beta);
    return (std::fabs(d) < 1e-12 ? 1.0 : std::sin(kPi * d) / (kPi * d)) * window;
}

// Pair k of an interpolator halfway between two values, from `pairs` on either side, the
// pairs made to sum to 1/2 (a constant stays itself).
std::vector<double> halfwayPairs(int pairs, double beta) {
    std::vector<double> tap(static_cast<std::size_t>(pairs));
    double sum = 0.0;
    for (int k = 0; k < pairs; ++k) sum += tap[static_cast<std::size_t>(k)] = windowedSinc(k + 0.5, pairs, beta);
    for (double& t : tap) t /= 2.0 * sum;
    return tap;
}

// A speaker's bit of a channel mask, in the order the channels lie in the frames (those
// the weights name; the front three come first).
namespace speaker {
constexpr uint32_t kLowFrequency = 0x8, kBackLeft = 0x10, kBackRight = 0x20, kSideLeft = 0x200,
                   kSideRight = 0x400;
}  // namespace speaker

}  // namespace

std::vector<double> ChannelWeights(unsigned channels, uint32_t channelMask) {
    constexpr double kBeside = 1.41;  // a speaker level with the listener, 60 to 120 degrees off
    std::vector<double> w(channels, 1.0);
    if (channelMask != 0) {
        // Each named speaker by where it stands: the LFE is no loudness; the side pair is
        // beside the listener; the back pair is there too where there is no side pair (the
        // surrounds of 5.1), behind it where there is (7.1). Everything else (front, centre,
        // back centre, the height layer) and the channels beyond what the mask names weigh 1.
        const bool sides = (channelMask & (speaker::kSideLeft | speaker::kSideRight)) != 0;
        unsigned c = 0;
        for (unsigned bit = 0; bit < 18 && c < channels; ++bit) {
            const uint32_t b = 1u << bit;
            if ((channelMask & b) == 0) continue;
            if (b == speaker::kLowFrequency) w[c] = 0.0;
            if (b == speaker::kSideLeft || b == speaker::kSideRight) w[c] = kBeside;
            if ((b == speaker::kBackLeft || b == speaker::kBackRight) && !sides) w[c] = kBeside;
            ++c;
        }
        return w;
    }
    // No mask: L R C LFE Ls Rs, four channels L R Ls Rs, five L R C Ls Rs; seven and eight
    // channels are 7.1 (L R C LFE, the back pair, the side pair).
    switch (channels) {
        case 4:
            w[2] = w[3] = kBeside;
            break;
        case 5:
            w[3] = w[4] = kBeside;
            break;
        case 6:
            w[3] = 0.0;
            w[4] = w[5] = kBeside;
            break;
        case 7:
        case 8:
            w[3] = 0.0;
            for (unsigned c = 6; c < channels; ++c) w[c] = kBeside;
            break;
        default:
            break;
    }
    return w;
}

namespace {
}  // namespace

double AmplitudeDb(double amplitude) {
    if (!(amplitude > 0.0)) return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(amplitude);
}

LoudnessMeter::LoudnessMeter(unsigned channels, uint32_t rate, uint32_t channelMask)
    : channels_(channels),
      ch_(channels),
      d_(kStretch + 2),
      dPair_(kStretch + 2),
      framesPer100ms_(std::max<std::size_t>(1, (static_cast<std::size_t>(rate) + 5) / 10)) {
    const std::vector<double> weights = ChannelWeights(channels, channelMask);
    for (unsigned c = 0; c < channels; ++c) {
        ch_[c].x.assign(kHistory + kStretch + kernels::kOverrun, 0.0f);
        ch_[c].weight = weights[c];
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
    // The half-sample values from 64 samples (beta 5: flat to 20 kHz at 44.1 kHz); the
    // quarter-sample ones from 6 values at twice the rate (beta 6).
    // Pair k of the half-sample values is the samples k and 63 - k back: the nearest last.
    std::vector<double> half = halfwayPairs(kernels::kPairs, 5.0);
    std::reverse(half.begin(), half.end());
    const std::vector<double> second = halfwayPairs(kernels::kSecondPairs, 6.0);
    for (int k = 0; k < kernels::kPairs; ++k) os_.half[k] = static_cast<float>(half[static_cast<std::size_t>(k)]);
    for (int k = 0; k < kernels::kSecondPairs; ++k)
        os_.second[k] = static_cast<float>(second[static_cast<std::size_t>(k)]);
    // The most a value can exceed the highest sample it is made from: the sum of the absolute
    // weights of the samples in it (a quarter-sample value written out as samples), with a
    // margin for the single-precision sums.
    double gainHalf = 0.0;
    for (double t : half) gainHalf += 2.0 * std::fabs(t);
    os_.gainHalf = static_cast<float>(gainHalf * 1.02);
    if (os_.factor == 4) {
        // Weights by samples back from output i: H[i + d] takes x[i - 1 - k] by pair
        // min(k, 63 - k); x[s + e] is x[i - 33 + e].
        constexpr int kBack = 2 * kernels::kPairs + 3;
        const auto addHalf = [&](double* w, int d, double g) {
            for (int k = 0; k < 2 * kernels::kPairs; ++k)
                w[k + 1 - d] += g * half[static_cast<std::size_t>(std::min(k, 2 * kernels::kPairs - 1 - k))];
        };
        const auto addSample = [](double* w, int e, double g) { w[kernels::kPairs + 1 - e] += g; };
        double q1[kBack + 1] = {}, q3[kBack + 1] = {};
        const double g0 = second[0], g1 = second[1], g2 = second[2];
        // A quarter past x[s]: x[s] and H[i] weigh g0, H[i - 1] and x[s + 1] g1, x[s - 1]
        // and H[i + 1] g2. Three quarters past: H[i] and x[s + 1] g0, x[s] and H[i + 1] g1,
        // H[i - 1] and x[s + 2] g2.
        addSample(q1, 0, g0);
        addHalf(q1, 0, g0);
        addHalf(q1, -1, g1);
        addSample(q1, 1, g1);
        addSample(q1, -1, g2);
        addHalf(q1, 1, g2);
        addHalf(q3, 0, g0);
        addSample(q3, 1, g0);
        addSample(q3, 0, g1);
        addHalf(q3, 1, g1);
        addHalf(q3, -1, g2);
        addSample(q3, 2, g2);
        double g1Sum = 0.0, g3Sum = 0.0;
        for (int m = 0; m <= kBack; ++m) {
            g1Sum += std::fabs(q1[m]);
            g3Sum += std::fabs(q3[m]);
        }
        os_.gainQuarter = static_cast<float>(std::max(g1Sum, g3Sum) * 1.02);
    }
}

template <class T>
void LoudnessMeter::addFrames(const T* s, std::size_t frames, float scale, float highestSample) {
    const FlushDenormals flush;
    // The highest sample of all that was handed over: the result is never below it, so no
    // value between the samples that stays under it needs to be made, here or before it.
    ahead_ = highestSample >= 0.0f ? highestSample : kernels::peakOfSamples(s, frames * channels_) * scale;
    while (frames > 0) {
        const std::size_t n = std::min(frames, kStretch);
        if (channels_ == 2) {
            kernels::splitPair(s, n, scale, ch_[0].x.data() + kHistory,
                               ch_[1].x.data() + kHistory);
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
        const float highest = kernels::windowPeaks(x, n, peaks);
        c.samplePeak = std::max(c.samplePeak, highest);
        best = std::max({best, c.samplePeak, c.truePeak});
        const float reach = std::max(highest, *std::max_element(peaks, peaks + 8));
        const float gain = std::max(os_.gainHalf, os_.gainQuarter);
        if (!(gain * reach > best)) continue;
        c.truePeak = std::max(c.truePeak, kernels::gatedTruePeak(os_, x, n, peaks, best));
        best = std::max(best, c.truePeak);
    }

    // The loudness: the stretch in pieces that end where a 100 ms ends; each weighed
    // channel through the filter, its squares to the piece they belong to.
    segments_.clear();
    for (std::size_t at = 0, filled = filled_; at < n;) {
        const std::size_t piece = std::min(n - at, framesPer100ms_ - filled);
        filled = (filled + piece) % framesPer100ms_;
        segments_.push_back({piece, filled == 0, 0.0});
        at += piece;
    }
    // Channels two by two (the weighed ones), through the filter together.
    Channel* waiting = nullptr;
    for (Channel& c : ch_) {
        if (c.weight == 0.0) continue;
        double* d = (waiting != nullptr ? dPair_.data() : d_.data()) + 2;
        kernels::secondDifferences(c.x.data() + kHistory, n, d);
        if (waiting == nullptr && &c != &ch_[lastWeighed_]) {
            waiting = &c;
            continue;
        }
        const double* da = d_.data() + 2;
        const double* db = dPair_.data() + 2;
        for (Segment& g : segments_) {
            if (waiting == nullptr) {
                g.energy += c.weight * kernels::filterOne(k_, da, g.frames, c.y);
            } else {
                double ea = 0.0, eb = 0.0;
                kernels::filterPair(k_, da, db, g.frames, waiting->y, c.y, &ea, &eb);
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

// A 100 ms is complete: every 100 ms from the fourth on closes a 400 ms block, from the
// thirtieth on a 3 s block too (the range looks at the short-term loudness ten times a
// second). Blocks below -70 LUFS are never counted.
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
    if (subBlocks_ >= 30) {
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
