// The ".OBW" envelope file beside a recording: a 128-byte header the program does not read,
// then one level byte per 10 ms of audio. Read only; files are made elsewhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace descriptions {

constexpr std::size_t kEnvelopeCapacity = 100000;  // bytes of the file the reader takes
constexpr int32_t kEnvelopeHeaderSize = 128;

// The envelope as the cue editor keeps it: point i (10 ms each) at Envelope[i], the rest 0.
struct EnvelopeData {
    bool EnvelopePresent = false;  // an envelope file was read
    int32_t EnvelopeSize = 0;      // the file's size, at most 100 000, at least 128 once read
    std::array<uint8_t, kEnvelopeCapacity> Envelope{};

    // Points the file gave: EnvelopeSize - 128, or 0.
    int32_t pointCount() const {
        return EnvelopePresent && EnvelopeSize > kEnvelopeHeaderSize
                   ? EnvelopeSize - kEnvelopeHeaderSize
                   : 0;
    }
};

// The envelope file's name: the recording's directory and name with ".OBW".
std::string EnvelopePathOf(const std::string& recordingPath);

// Reads the envelope of the recording recordingPath into env. Without an envelope file
// nothing changes. Otherwise every point is cleared, EnvelopePresent set, EnvelopeSize the
// file's size cut to 100 000, and the points after the header read in one block; a file
// shorter than its header reads as an envelope without points (EnvelopeSize 128). The file is
// opened with the shared file access mode. Failures throw services::EInOutError.
void ReadEnvelope(const std::string& recordingPath, EnvelopeData& env);

}  // namespace descriptions
