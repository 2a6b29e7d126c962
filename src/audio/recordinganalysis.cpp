// The one analysis pass: every block the reader decodes goes to the envelope, the millisecond
// peaks and the loudness meter in turn.
#include "audio/recordinganalysis.h"

#include <ebur128.h>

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
    const std::size_t channels = f.channels;
    const bool isFloat = f.formatTag == kWaveFormatIeeeFloat;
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

    Meter meter(ebur128_init(
        static_cast<unsigned>(channels), f.samplesPerSec,
        EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK));
    if (!meter) CheckStreamResult(streamresult::kUnsupportedStream);

    RecordingAnalysis result;
    EnvelopeAccumulator envelope(f.samplesPerSec, f.channels);
    result.SoundKnown = f.bitsPerSample == 16;
    MillisecondPeaks peaks(f.samplesPerSec, f.channels);

    std::vector<uint8_t> buffer(kBlockFrames * f.blockAlign);
    std::vector<int16_t> shorts;  // 8-bit audio for the meter
    std::vector<int32_t> ints;    // 24-bit audio for the meter
    for (;;) {
        const uint32_t got = reader.Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
        if (got == 0) break;
        const std::size_t frames = got / f.blockAlign;
        const void* p = buffer.data();
        switch (f.bitsPerSample) {
            case 8: {
                const auto* s = static_cast<const uint8_t*>(p);
                envelope.addU8(s, frames);
                shorts.resize(frames * channels);
                for (std::size_t i = 0; i < shorts.size(); ++i)
                    shorts[i] = static_cast<int16_t>((s[i] - 128) * 256);
                checkMeter(ebur128_add_frames_short(meter.get(), shorts.data(), frames));
                break;
            }
            case 16: {
                const auto* s = static_cast<const int16_t*>(p);
                envelope.addS16(s, frames);
                peaks.addS16(s, frames);
                checkMeter(ebur128_add_frames_short(meter.get(), s, frames));
                break;
            }
            case 24: {
                const auto* s = static_cast<const uint8_t*>(p);
                envelope.addS24(s, frames);
                ints.resize(frames * channels);
                for (std::size_t i = 0; i < ints.size(); ++i) {
                    const uint8_t* b = s + 3 * i;
                    ints[i] = static_cast<int32_t>(static_cast<uint32_t>(b[0]) << 8 |
                                                   static_cast<uint32_t>(b[1]) << 16 |
                                                   static_cast<uint32_t>(b[2]) << 24);
                }
                checkMeter(ebur128_add_frames_int(meter.get(), ints.data(), frames));
                break;
            }
            case 32:
                if (isFloat) {
                    const auto* s = static_cast<const float*>(p);
                    envelope.addFloat(s, frames);
                    checkMeter(ebur128_add_frames_float(meter.get(), s, frames));
                } else {
                    const auto* s = static_cast<const int32_t*>(p);
                    envelope.addS32(s, frames);
                    checkMeter(ebur128_add_frames_int(meter.get(), s, frames));
                }
                break;
            case 64: {
                const auto* s = static_cast<const double*>(p);
                envelope.addDouble(s, frames);
                checkMeter(ebur128_add_frames_double(meter.get(), s, frames));
                break;
            }
        }
    }

    result.Envelope = {envelope.finish(), f.samplesPerSec, f.channels};
    if (result.SoundKnown) result.Sound = FindSoundBounds(peaks.finish(), silenceThresholdDb);

    LoudnessFigures& L = result.Loudness;
    const double minusInf = -std::numeric_limits<double>::infinity();
    if (ebur128_loudness_global(meter.get(), &L.IntegratedLufs) != EBUR128_SUCCESS ||
        !std::isfinite(L.IntegratedLufs))
        L.IntegratedLufs = minusInf;
    if (ebur128_loudness_range(meter.get(), &L.RangeLu) != EBUR128_SUCCESS ||
        !std::isfinite(L.RangeLu))
        L.RangeLu = 0.0;
    double truePeak = 0.0, samplePeak = 0.0;
    for (unsigned c = 0; c < channels; ++c) {
        double v = 0.0;
        if (ebur128_true_peak(meter.get(), c, &v) == EBUR128_SUCCESS && v > truePeak) truePeak = v;
        if (ebur128_sample_peak(meter.get(), c, &v) == EBUR128_SUCCESS && v > samplePeak)
            samplePeak = v;
    }
    L.TruePeakDbtp = AmplitudeDb(truePeak);
    L.SamplePeakDbfs = AmplitudeDb(samplePeak);
    return result;
}

}  // namespace audio
