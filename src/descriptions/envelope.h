// The ".OBW" envelope file beside a recording: a 128-byte header the program does not read,
// then one level byte per 10 ms of audio. The cue editor only reads it; sonvera-tool makes
// it (the points come from the audio module's envelope maker, the file from here).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/filesystem.h"

namespace descriptions {

constexpr int32_t kEnvelopeHeaderSize = 128;
// The most points an envelope may hold: a day of audio at 10 ms a point. A longer file is
// refused rather than read into memory.
constexpr std::size_t kMaxEnvelopePoints = std::size_t{24} * 3600 * 100;

// The envelope as the cue editor keeps it: point i (10 ms each) at Envelope[i]; points past
// the end of Envelope are silence.
struct EnvelopeData {
    bool EnvelopePresent = false;  // an envelope file was read
    int32_t EnvelopeSize = 0;      // the file's size, at least 128 once read
    std::vector<uint8_t> Envelope;  // pointCount() points

    // The point at index i, 0 past the points read.
    uint8_t pointAt(int64_t i) const {
        return i >= 0 && i < static_cast<int64_t>(Envelope.size())
                   ? Envelope[static_cast<std::size_t>(i)]
                   : 0;
    }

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
// nothing changes. Otherwise the earlier points are dropped, EnvelopePresent set, EnvelopeSize
// the file's size, and every point after the header read in one block; a file shorter than
// its header reads as an envelope without points (EnvelopeSize 128). A file of more than
// kMaxEnvelopePoints points is refused (read error 100) before anything is read. The file is
// opened for reading only, whatever the shared file access mode. Failures throw
// services::EInOutError.
void ReadEnvelope(const std::string& recordingPath, EnvelopeData& env);

// ---- Making envelope files -------------------------------------------------------------------
// The header is ours (the reader skips it), little-endian:
//   0  16  magic text "Sonvera envelope"
//  16   4  version (1)
//  20   4  point count
//  24   4  milliseconds per point (10)
//  28   4  the value of full scale (131)
//  32   8  the recording's size in bytes when the points were made
//  40   8  the recording's modification time then, nanoseconds since 1970
//  48   4  sample rate, 52 2 channels of the decoded audio (for diagnosis)
//  54..127 zero
// Envelopes made elsewhere have a header we do not know; they are kept as they are.
constexpr char kEnvelopeMagic[] = "Sonvera envelope";  // 16 characters, no terminating zero
constexpr uint32_t kEnvelopeVersion = 1;
constexpr int kEnvelopePointMs = 10;
constexpr int kEnvelopeFullScale = 131;  // a point of this value reaches the edge of a view

struct EnvelopeHeader {
    uint32_t Version = kEnvelopeVersion;
    uint32_t PointCount = 0;
    platform::FileStamp Recording;  // size and modification time of the recording
    uint32_t SampleRate = 0;
    uint16_t Channels = 0;
};

// The 128 header bytes.
std::string EnvelopeHeaderBytes(const EnvelopeHeader& header);
// The header of an envelope file's first bytes, when it is one of ours (magic text); the
// fields are taken as they stand.
bool ParseEnvelopeHeader(const std::string& bytes, EnvelopeHeader& out);

enum class EnvelopeState {
    Missing,  // no envelope file
    Fresh,    // ours, whole, made from the recording as it is now
    Stale,    // ours but the recording changed since, or cut short, or shorter than a header
    Foreign,  // made by another program: we cannot tell, so it is kept
};

struct EnvelopeCheck {
    EnvelopeState State = EnvelopeState::Missing;
    // Why the recording or the envelope could not be read; errNone when it could.
    platform::DosError Error = platform::errNone;
};
// Looks at the envelope beside recordingPath against the recording's size and time; reads
// only the envelope's header and asks the size of both files. A caller that has just opened
// the recording may give its stamp (File::stampAtOpen) instead of having it asked again.
EnvelopeCheck CheckEnvelope(const std::string& recordingPath,
                            const platform::FileStamp* recordingStamp = nullptr);

// Writes the envelope file of recordingPath: header and points go to a temporary file beside
// it, flushed, which then takes the envelope's name in one step, so a reader sees the old
// file or the new one, never a part. Returns 0 or the DOS error number; on failure nothing
// is left behind and an older envelope stays as it was.
[[nodiscard]] platform::DosError WriteEnvelope(const std::string& recordingPath,
                                               const EnvelopeHeader& header,
                                               const std::vector<uint8_t>& points);

// Gives the envelope of recordingPath the recording's present size and time, its points
// unchanged (written again as WriteEnvelope writes them): for a recording whose audio did not
// change, as after a description save. Only an envelope of ours whose points are whole and at
// most kMaxRestampPoints; 0, or the DOS error number (errDiskRead for a file that is not such an
// envelope; the old envelope then stays as it was).
constexpr std::size_t kMaxRestampPoints = kMaxEnvelopePoints;
[[nodiscard]] platform::DosError RestampEnvelope(const std::string& recordingPath);

}  // namespace descriptions
