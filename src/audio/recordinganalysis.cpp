// The one analysis pass: every block the reader decodes goes to the envelope, the millisecond
// peaks and the loudness meter in turn.
#include "audio/recordinganalysis.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "audio/audiofilereader.h"

namespace audio {

namespace {

constexpr std::size_t kBlockFrames = 65536;

struct MeterDeleter {
    void operator()(ebur128_state* st) const { ebur128_destroy(&st); }
};
using Meter = std::unique_ptr<ebur128_state, MeterDeleter>;

// A failed libebur128 call: the meter could not take the audio.
void checkMeter(int rc) {
    if (rc != EBUR128_SUCCESS) CheckStreamResult(streamresult::kFail);
}

int addFrames(ebur128_state* st, const int16_t* s, std::size_t frames) {
    return ebur128_add_frames_short(st, s, frames);
}
int addFrames(ebur128_state* st, const int32_t* s, std::size_t frames) {
    return ebur128_add_frames_int(st, s, frames);
}
int addFrames(ebur128_state* st, const float* s, std::size_t frames) {
    return ebur128_add_frames_float(st, s, frames);
}
int addFrames(ebur128_state* st, const double* s, std::size_t frames) {
    return ebur128_add_frames_double(st, s, frames);
}

// Full scale of a sample type as libebur128 reads it.
constexpr double fullScaleOf(const int16_t*) {
    return 32768.0;
}
constexpr double fullScaleOf(const int32_t*) {
    return 2147483648.0;
}
constexpr double fullScaleOf(const float*) {
    return 1.0;
}
constexpr double fullScaleOf(const double*) {
    return 1.0;
}

// The most an interpolated value of libebur128's true-peak oversampler can exceed the largest
// sample it is made from: the largest sum of absolute coefficients of its polyphase branches
// (a Hann-windowed sinc of 49 taps, four times oversampled below 96 kHz, twice below 192 kHz,
// not at all above), with a margin for the float arithmetic.
double oversamplerGain(uint32_t rate) {
    const unsigned factor = rate < 96000 ? 4 : rate < 192000 ? 2 : 1;
    if (factor == 1) return 1.0;
    constexpr unsigned kTaps = 49;
    constexpr double kPi = 3.14159265358979323846;
    std::vector<double> sums(factor, 0.0);
    for (unsigned j = 0; j < kTaps; ++j) {
        const double m = static_cast<double>(j) - (kTaps - 1) / 2.0;
        double c = 1.0;
        if (std::fabs(m) > 1e-10) c = std::sin(m * kPi / factor) / (m * kPi / factor);
        c *= 0.5 * (1 - std::cos(2 * kPi * j / (kTaps - 1)));
        sums[j % factor] += std::fabs(c);
    }
    return *std::max_element(sums.begin(), sums.end()) * 1.02;
}

// The true peak, oversampling only the stretches that could raise it. The oversampler is the
// costliest step of the measurement; a stretch whose largest sample, times the oversampler's
// gain, stays at or below the true peak found so far cannot give a higher one, so it is left
// out (silence too).
// Around every stretch left out, the oversampler sees enough real samples (kContextFrames,
// more than its filter's memory) that each value it makes is one it would make over the
// whole recording: what it leaves out is only ever below the peak.
class TruePeakGate {
public:
    TruePeakGate(unsigned channels, uint32_t rate)
        : channels_(channels), rate_(rate), gain_(oversamplerGain(rate)) {}

    template <class T>
    void add(const T* s, std::size_t frames) {
        const double scale = 1.0 / fullScaleOf(s);
        for (std::size_t at = 0; at < frames; at += kGateFrames) {
            const std::size_t n = std::min(kGateFrames, frames - at);
            const T* stretch = s + at * channels_;
            double peak = 0.0;
            for (std::size_t i = 0; i < n * channels_; ++i)
                peak = std::max(peak, std::fabs(static_cast<double>(stretch[i])));
            peak *= scale;
            if (gain_ * peak > peakSoFar()) {
                if (!run_) {
                    run_.reset(ebur128_init(channels_, rate_, EBUR128_MODE_TRUE_PEAK));
                    if (!run_) CheckStreamResult(streamresult::kFail);
                    // The real samples before the stretch, so its first values are whole.
                    if (!context_.empty())
                        feed(reinterpret_cast<const T*>(context_.data()),
                             context_.size() / sizeof(T) / channels_);
                    context_.clear();
                }
                tailOwed_ = kContextFrames;
                feed(stretch, n);
                continue;
            }
            if (run_) {
                // The first samples of the stretch left out complete the values before it.
                const std::size_t tail = std::min(n, tailOwed_);
                feed(stretch, tail);
                tailOwed_ -= tail;
                if (tailOwed_ == 0) closeRun();
            }
            // The last samples left out, for the start of the next stretch.
            const std::size_t keep = std::min(n, kContextFrames);
            const T* last = stretch + (n - keep) * channels_;
            context_.insert(context_.end(), reinterpret_cast<const uint8_t*>(last),
                            reinterpret_cast<const uint8_t*>(last + keep * channels_));
            const std::size_t most = kContextFrames * channels_ * sizeof(T);
            if (context_.size() > most)
                context_.erase(context_.begin(), context_.begin() + static_cast<std::ptrdiff_t>(
                                                                        context_.size() - most));
        }
    }

    // The highest value the oversampler made, 1.0 full scale.
    double peak() {
        closeRun();
        return peak_;
    }

private:
    static constexpr std::size_t kGateFrames = 4096;
    static constexpr std::size_t kContextFrames = 32;

    template <class T>
    void feed(const T* s, std::size_t frames) {
        checkMeter(addFrames(run_.get(), s, frames));
    }
    double runPeak() const {
        double p = 0.0;
        for (unsigned c = 0; run_ && c < channels_; ++c) {
            double v = 0.0;
            if (ebur128_true_peak(run_.get(), c, &v) == EBUR128_SUCCESS) p = std::max(p, v);
        }
        return p;
    }
    double peakSoFar() const { return std::max(peak_, runPeak()); }
    void closeRun() {
        peak_ = peakSoFar();
        run_.reset();
    }

    unsigned channels_;
    uint32_t rate_;
    double gain_;
    double peak_ = 0.0;
    Meter run_;                     // the oversampler of the present stretch
    std::size_t tailOwed_ = 0;      // samples still to give it after its stretch ended
    std::vector<uint8_t> context_;  // the last samples left out
};

// The loudness figures of a whole pass from its meter, with the true peak never below the
// highest sample, as libebur128 gives it.
LoudnessFigures figuresOf(ebur128_state* meter, unsigned channels, double truePeakGate) {
    LoudnessFigures L;
    const double minusInf = -std::numeric_limits<double>::infinity();
    if (ebur128_loudness_global(meter, &L.IntegratedLufs) != EBUR128_SUCCESS ||
        !std::isfinite(L.IntegratedLufs))
        L.IntegratedLufs = minusInf;
    if (ebur128_loudness_range(meter, &L.RangeLu) != EBUR128_SUCCESS || !std::isfinite(L.RangeLu))
        L.RangeLu = 0.0;
    double samplePeak = 0.0;
    for (unsigned c = 0; c < channels; ++c) {
        double v = 0.0;
        if (ebur128_sample_peak(meter, c, &v) == EBUR128_SUCCESS && v > samplePeak) samplePeak = v;
    }
    L.TruePeakDbtp = AmplitudeDb(std::max(truePeakGate, samplePeak));
    L.SamplePeakDbfs = AmplitudeDb(samplePeak);
    return L;
}

// One pass over a recording's audio: every block goes to the loudness meter, the true-peak
// gate, the envelope and, for 16-bit audio, the millisecond peaks the silence bounds come
// from. Audio of other widths reaches the meter as 16-bit (8-bit) or 32-bit (24-bit) words.
class AnalysisPass {
public:
    explicit AnalysisPass(const WaveFormat& f)
        : f_(f),
          meter_(ebur128_init(f.channels, f.samplesPerSec,
                              EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_SAMPLE_PEAK)),
          truePeakGate_(f.channels, f.samplesPerSec),
          envelope_(f.samplesPerSec, f.channels),
          peaks_(f.samplesPerSec, f.channels) {
        if (!meter_) CheckStreamResult(streamresult::kUnsupportedStream);
    }

    void add(const void* p, std::size_t frames) {
        const std::size_t values = frames * f_.channels;
        switch (f_.bitsPerSample) {
            case 8: {
                const auto* s = static_cast<const uint8_t*>(p);
                envelope_.addU8(s, frames);
                shorts_.resize(values);
                for (std::size_t i = 0; i < values; ++i)
                    shorts_[i] = static_cast<int16_t>((s[i] - 128) * 256);
                measure(shorts_.data(), frames);
                break;
            }
            case 16: {
                const auto* s = static_cast<const int16_t*>(p);
                envelope_.addS16(s, frames);
                peaks_.addS16(s, frames);
                measure(s, frames);
                break;
            }
            case 24: {
                const auto* s = static_cast<const uint8_t*>(p);
                envelope_.addS24(s, frames);
                ints_.resize(values);
                for (std::size_t i = 0; i < values; ++i) {
                    const uint8_t* b = s + 3 * i;
                    ints_[i] = static_cast<int32_t>(static_cast<uint32_t>(b[0]) << 8 |
                                                    static_cast<uint32_t>(b[1]) << 16 |
                                                    static_cast<uint32_t>(b[2]) << 24);
                }
                measure(ints_.data(), frames);
                break;
            }
            case 32:
                if (f_.formatTag == kWaveFormatIeeeFloat) {
                    const auto* s = static_cast<const float*>(p);
                    envelope_.addFloat(s, frames);
                    measure(s, frames);
                } else {
                    const auto* s = static_cast<const int32_t*>(p);
                    envelope_.addS32(s, frames);
                    measure(s, frames);
                }
                break;
            case 64: {
                const auto* s = static_cast<const double*>(p);
                envelope_.addDouble(s, frames);
                measure(s, frames);
                break;
            }
        }
    }

    RecordingAnalysis finish(double silenceThresholdDb) {
        RecordingAnalysis result;
        result.SoundKnown = f_.bitsPerSample == 16;
        result.Envelope = {envelope_.finish(), f_.samplesPerSec, f_.channels};
        if (result.SoundKnown) result.Sound = FindSoundBounds(peaks_.finish(), silenceThresholdDb);
        result.Loudness = figuresOf(meter_.get(), f_.channels, truePeakGate_.peak());
        return result;
    }

private:
    template <class T>
    void measure(const T* s, std::size_t frames) {
        checkMeter(addFrames(meter_.get(), s, frames));
        truePeakGate_.add(s, frames);
    }

    const WaveFormat& f_;
    Meter meter_;
    TruePeakGate truePeakGate_;
    EnvelopeAccumulator envelope_;
    MillisecondPeaks peaks_;
    std::vector<int16_t> shorts_;  // 8-bit audio for the meter
    std::vector<int32_t> ints_;    // 24-bit audio for the meter
};

}  // namespace

double AmplitudeDb(double amplitude) {
    if (!(amplitude > 0.0)) return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(amplitude);
}

RecordingAnalysis AnalyseRecording(const std::string& winPath, double silenceThresholdDb) {
    TAudioFileReader reader(winPath);
    const WaveFormat& f = reader.Format();
    if (f.channels == 0 || f.samplesPerSec == 0 || f.blockAlign == 0)
        CheckStreamResult(streamresult::kUnsupportedStream);
    switch (f.bitsPerSample) {
        case 8:
        case 16:
        case 24:
        case 32:
        case 64:
            break;
        default:
            CheckStreamResult(streamresult::kUnsupportedStream);
    }
    AnalysisPass pass(f);
    std::vector<uint8_t> buffer(kBlockFrames * f.blockAlign);
    for (;;) {
        const uint32_t got = reader.Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
        if (got == 0) break;
        pass.add(buffer.data(), got / f.blockAlign);
    }
    return pass.finish(silenceThresholdDb);
}

}  // namespace audio
