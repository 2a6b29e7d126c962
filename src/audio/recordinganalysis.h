// The one analysis pass of a recording: a single decode gives its envelope points (as the
// envelope maker makes them), its sound between the silences (as the silence finder finds
// it) and its loudness after EBU R128 (the loudness meter): integrated loudness, loudness
// range, true peak and sample peak.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "audio/envelopemaker.h"
#include "audio/loudnessmeter.h"
#include "audio/silencefinder.h"

namespace audio {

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


}  // namespace audio
