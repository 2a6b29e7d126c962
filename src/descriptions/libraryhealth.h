// The health of one recording as a librarian needs it before moving a library: can it be read
// and described, does it have its sidecar, do the sidecar and the description chunk agree,
// are its cue times in order and inside it, is its envelope there and current. Only reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/doserror.h"

namespace descriptions {

enum class HealthKind {
    Unreadable,       // the recording (or its sidecar) cannot be read: Error
    Unsupported,      // readable, but the description dialog refuses it: Reason
    NoSidecar,        // no ".DAT" beside it
    Disagreement,     // sidecar and description chunk differ on Field
    CueOrder,         // Field (new start) after Other (new end)
    CueOutside,       // Field at Ms lies outside the recording of LimitMs
    EnvelopeMissing,  // no ".OBW" beside it
    EnvelopeStale,    // ".OBW" made before the recording last changed
    ForeignJournal,   // a save journal beside it that is not its own: Field (the journal's
                      // name), Reason (why, UTF-8); left as it is, and saves refuse
};

struct HealthFinding {
    explicit HealthFinding(HealthKind kind) : Kind(kind) {}
    HealthKind Kind;
    std::string Field;         // "Tyt", "NwPMs", ".DAT"
    std::string Other;         // the second cue time of a CueOrder
    std::string ChunkValue;    // Disagreement: the description chunk's text (Mazovia)
    std::string SidecarValue;  // Disagreement: the sidecar's text (Mazovia)
    int32_t Ms = -1;           // CueOrder, CueOutside: the time
    int32_t LimitMs = -1;      // CueOrder: the other time; CueOutside: the duration
    platform::DosError Error = platform::errNone;  // Unreadable: why (errBadFormat among them)
    std::string Reason;        // Unsupported: the dialog's text (Windows-1250)
};

// Every finding for the recording at winPath (a ".WAV", ".MP2" or ".MP3"), in a fixed order:
// readability, sidecar, agreement, cue times, envelope. Uses the loader, whose state is kept
// per thread: several threads may check recordings at once.
std::vector<HealthFinding> CheckRecordingHealth(const std::string& winPath);

}  // namespace descriptions
