// The tests' own loudness meter: see loudnessreference.h.
#include "loudnessreference.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace loudnessref {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double step(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The high shelf (+4 dB from about 1.7 kHz, the head's effect) and the high-pass (38 Hz) of
// the K-weighting, by the bilinear transform of their analogue forms at this rate.
Biquad shelfAt(uint32_t rate) {
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan(kPi * f0 / rate);
    const double vh = std::pow(10.0, gainDb / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

Biquad highPassAt(uint32_t rate) {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(kPi * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

double lufsOf(double energy) {
    return -0.691 + 10.0 * std::log10(energy);
}

// The blocks at or above -70 LUFS, then those at or above the mean of these less `belowLu`.
std::vector<double> gated(const std::vector<double>& blocks, double belowLu) {
    std::vector<double> loud;
    for (double e : blocks)
        if (lufsOf(e) >= -70.0) loud.push_back(e);
    if (loud.empty()) return loud;
    double mean = 0.0;
    for (double e : loud) mean += e;
    mean /= static_cast<double>(loud.size());
    std::vector<double> kept;
    for (double e : loud)
        if (lufsOf(e) >= lufsOf(mean) - belowLu) kept.push_back(e);
    return kept;
}

double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 80; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

}  // namespace

double truePeak16Db(const double* x, std::size_t n, std::size_t stride) {
    // 15 points between each two samples, each from the 512 samples around it (a Kaiser-
    // windowed sinc, beta 10), every phase made to sum to 1.
    constexpr int kPairs = 256, kFactor = 16;
    static const std::vector<std::vector<double>> taps = [] {
        std::vector<std::vector<double>> t(kFactor, std::vector<double>(2 * kPairs));
        for (int p = 1; p < kFactor; ++p) {
            double sum = 0.0;
            for (int k = 0; k < 2 * kPairs; ++k) {
                const double d = kPairs - k - static_cast<double>(p) / kFactor;
                const double r = d / kPairs;
                const double w = besselI0(10.0 * std::sqrt(std::max(0.0, 1.0 - r * r))) /
                                 besselI0(10.0);
                sum += t[p][k] = std::sin(kPi * d) / (kPi * d) * w;
            }
            for (double& v : t[p]) v /= sum;
        }
        return t;
    }();
    const auto at = [&](std::ptrdiff_t i) {
        return i < 0 || i >= static_cast<std::ptrdiff_t>(n) ? 0.0 : x[static_cast<std::size_t>(i) * stride];
    };
    double samplePeak = 0.0;
    for (std::size_t i = 0; i < n; ++i) samplePeak = std::max(samplePeak, std::fabs(at(i)));
    double peak = samplePeak;
    // Between samples i and i + 1. Only where a sample near them is within 6 dB of the
    // highest sample: no value 16 samples from every loud sample comes near the peak.
    std::vector<double> loudNear(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        double m = 0.0;
        for (std::ptrdiff_t j = -16; j <= 16; ++j) m = std::max(m, std::fabs(at(static_cast<std::ptrdiff_t>(i) + j)));
        loudNear[i] = m;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (loudNear[i] < samplePeak / 2.0) continue;
        for (int p = 1; p < kFactor; ++p) {
            double v = 0.0;
            // Tap k is sample i + kPairs - k, kPairs - k - p / 16 samples from the point.
            for (int k = 0; k < 2 * kPairs; ++k)
                v += taps[p][k] * at(static_cast<std::ptrdiff_t>(i) + kPairs - k);
            peak = std::max(peak, std::fabs(v));
        }
    }
    return peak > 0.0 ? 20.0 * std::log10(peak) : -std::numeric_limits<double>::infinity();
}

Figures measure(const std::vector<double>& frames, unsigned channels, uint32_t rate,
                const std::vector<double>& weights, bool withTruePeak) {
    const std::size_t n = frames.size() / channels;
    const std::size_t per100ms = (rate + 5) / 10;
    // The weighed squares of each 100 ms.
    std::vector<double> tenths(n / per100ms, 0.0);
    for (unsigned c = 0; c < channels; ++c) {
        if (weights[c] == 0.0) continue;
        Biquad shelf = shelfAt(rate), highPass = highPassAt(rate);
        for (std::size_t i = 0; i < tenths.size() * per100ms; ++i) {
            const double y = highPass.step(shelf.step(frames[i * channels + c]));
            tenths[i / per100ms] += weights[c] * y * y;
        }
    }
    const auto blocksOf = [&](std::size_t length) {
        std::vector<double> blocks;
        for (std::size_t end = length; end <= tenths.size(); ++end) {
            double sum = 0.0;
            for (std::size_t j = end - length; j < end; ++j) sum += tenths[j];
            blocks.push_back(sum / static_cast<double>(length * per100ms));
        }
        return blocks;
    };
    Figures f{};
    const std::vector<double> momentary = gated(blocksOf(4), 10.0);
    double sum = 0.0;
    for (double e : momentary) sum += e;
    f.integrated = momentary.empty() ? -std::numeric_limits<double>::infinity()
                                     : lufsOf(sum / static_cast<double>(momentary.size()));
    std::vector<double> shortTerm = gated(blocksOf(30), 20.0);
    f.range = 0.0;
    if (!shortTerm.empty()) {
        std::sort(shortTerm.begin(), shortTerm.end());
        // The percentile as the value at that fraction of the sorted blocks, to the nearest.
        const auto percentile = [&](double p) {
            return shortTerm[static_cast<std::size_t>(
                std::lround(p * static_cast<double>(shortTerm.size() - 1)))];
        };
        f.range = lufsOf(percentile(0.95)) - lufsOf(percentile(0.10));
    }
    double samplePeak = 0.0;
    for (double v : frames) samplePeak = std::max(samplePeak, std::fabs(v));
    f.samplePeak = samplePeak > 0.0 ? 20.0 * std::log10(samplePeak)
                                    : -std::numeric_limits<double>::infinity();
    f.truePeak = -std::numeric_limits<double>::infinity();
    if (withTruePeak)
        for (unsigned c = 0; c < channels; ++c)
            f.truePeak = std::max(f.truePeak, truePeak16Db(frames.data() + c, n, channels));
    return f;
}

}  // namespace loudnessref
