// The health of one recording as a librarian needs it before moving a library: can it be read
// and described, does it have its sidecar, do the sidecar and the description chunk agree,
// are its cue times in order and inside it, is its envelope there and current. Only reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "descriptions/opis.h"
#include "platform/doserror.h"
#include "platform/filesystem.h"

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
    HoursDropped,     // a recording of an hour and more whose stored times a writer that
                      // dropped the hours wrote: Ms the stored length, LimitMs the real one,
                      // Field the end times that hold the stored length (", " between them)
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

// The end times (indexes into kCueTimeMembers: new end, fade-out, outro) that a writer which
// dropped the hours left on a recording of totMs, from its stored description: the stored
// length (Tot, always written from the recording's length) is the length without its hours,
// and an end that was at the length holds that same value. dropped tells whether the stored
// length shows such a writer at all (an empty result then means no end to mend). Other times
// of such a description may have lost an hour too; nothing tells which, so they are left.
std::vector<std::size_t> HourDroppedEnds(const OpisType& stored, int32_t totMs, bool& dropped);

// What the names in one directory of a library tell before any file is read.
enum class NameKind {
    Recording,     // a ".WAV", ".MP2" or ".MP3" file, for CheckRecordingHealth
    SubDirectory,  // listed, not entered
    Orphan,        // a ".DAT" or ".OBW" file without a recording of its name beside it
    BadName,       // a recording, companion or directory the catalog cannot show: a character
                   // Windows forbids in names, or one outside Windows-1250
};

struct LibraryName {
    NameKind Kind;
    std::string HostPath;   // the directory's path and the name
    std::string WinPath;    // Recording, SubDirectory: its Windows path
    std::string Extension;  // Orphan: ".DAT" or ".OBW"
};

// The names of the host directory hostDir that a check of a library looks at, in name order;
// other files (and recordings' own companions) are left out. The directory is read once,
// through the platform's listing, which also fills the name resolver's table of it: the checks'
// look-ups of sidecars and envelopes beside the recordings then read nothing. 0, or the errno
// of what failed.
int CheckDirectoryNames(const std::string& hostDir, std::vector<LibraryName>& out);

// Every finding for the recording at winPath (a ".WAV", ".MP2" or ".MP3"), in a fixed order:
// readability, sidecar, agreement, cue times, envelope. Uses the loader, whose state is kept
// per thread: several threads may check recordings at once. stamp, when given, gets the size
// and time the recording had when it was opened (unset when it could not be).
std::vector<HealthFinding> CheckRecordingHealth(const std::string& winPath,
                                                std::optional<platform::FileStamp>* stamp = nullptr);

}  // namespace descriptions
