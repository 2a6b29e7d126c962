// The one analysis pass of a recording: a single decode gives its envelope points (as the
// envelope maker makes them), its sound between the silences (as the silence finder finds
// it) and its loudness after EBU R128 (libebur128): integrated loudness, loudness range, true
// peak and sample peak. Mono is one channel (no +3 dB); more channels take libebur128's
// standard map (L R C LFE Ls Rs; four channels L R Ls Rs, five L R C Ls Rs).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "audio/envelopemaker.h"
#include "audio/silencefinder.h"

namespace audio {

// Figures of a whole recording. Silence has no loudness and no peak: those are -infinity
// (std::isinf), never a made-up number.
struct LoudnessFigures {
    double IntegratedLufs = 0.0;  // LUFS, gated
    double RangeLu = 0.0;         // LU
    double TruePeakDbtp = 0.0;    // dBTP, the highest of the channels
    double SamplePeakDbfs = 0.0;  // dBFS, the highest of the channels
};

struct RecordingAnalysis {
    RecordingEnvelope Envelope;
    // The sound between the silences at the threshold given; nothing when all is silence.
    std::optional<SoundBounds> Sound;
    // False when the decoded audio is not 16-bit, which the silence finder does not take
    // (trim refuses such a recording too); Sound is then empty.
    bool SoundKnown = false;
    LoudnessFigures Loudness;
};

// Decodes the recording (a Windows path) once. Raises EAudioReadError when it cannot be read.
RecordingAnalysis AnalyseRecording(const std::string& winPath,
                                   double silenceThresholdDb = kDefaultSilenceThresholdDb);

// Linear amplitude (1.0 full scale) in decibels; -infinity for 0.
double AmplitudeDb(double amplitude);

}  // namespace audio
