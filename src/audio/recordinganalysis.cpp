// The one analysis pass: every block the reader decodes goes to the envelope, the millisecond
// peaks and the loudness meter in turn.
#include "audio/recordinganalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "audio/audiofilereader.h"

namespace audio {

namespace {

constexpr std::size_t kBlockFrames = 65536;

// One pass over a recording's audio: every block goes to the loudness meter, the envelope
// and, for 16-bit audio, the millisecond peaks the silence bounds come
// from. Audio of other widths reaches the meter as 16-bit (8-bit) or 32-bit (24-bit) words.
class AnalysisPass {
public:
    AnalysisPass(const WaveFormat& f, uint32_t channelMask)
        : f_(f),
          meter_(f.channels, f.samplesPerSec, channelMask),
          envelope_(f.samplesPerSec, f.channels),
          peaks_(f.samplesPerSec, f.channels) {}

    // decoded: the decoder's floating-point values the 16-bit samples were made from, where
    // there are (MPEG): the loudness is measured on them, so a true peak beyond full scale
    // shows as such.
    void add(const void* p, std::size_t frames, const float* decoded) {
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
                const std::size_t from = peaks_.Completed();
                peaks_.addS16(s, frames);
                // The millisecond peaks just found hold the block's highest sample (or, held
                // at full scale, one no higher than the decoder's).
                if (decoded != nullptr)
                    meter_.add(decoded, frames, peaks_.HighestSince(from));
                else
                    meter_.add(s, frames, peaks_.HighestSince(from));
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
        result.Loudness = meter_.figures();
        return result;
    }

private:
    template <class T>
    void measure(const T* s, std::size_t frames) {
        meter_.add(s, frames);
    }

    const WaveFormat& f_;
    LoudnessMeter meter_;
    EnvelopeAccumulator envelope_;
    MillisecondPeaks peaks_;
    std::vector<int16_t> shorts_;  // 8-bit audio for the meter
    std::vector<int32_t> ints_;    // 24-bit audio for the meter
};

}  // namespace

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
    AnalysisPass pass(f, reader.ChannelMask());
    std::vector<uint8_t> buffer(kBlockFrames * f.blockAlign);
    for (;;) {
        const uint32_t got = reader.Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
        if (got == 0) break;
        pass.add(buffer.data(), got / f.blockAlign, reader.DecodedFloats());
    }
    return pass.finish(silenceThresholdDb);
}

}  // namespace audio
