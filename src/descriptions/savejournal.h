// The save journal's bytes and what it proves: the record a description save writes beside
// the recording before it changes anything (savetransaction.h), its encoding, and the
// comparison of the files as they stand with the two states the save knows (before it and
// after it). Only the save transaction uses this.
//
// Two forms are read. "SVJ2" names the files by device, inode and size and holds the undo;
// it keeps the meaning it always had. "SVJ3", which every save writes now, adds the proof:
// the exact old and new size of the recording, a SHA-256 digest of every region the undo
// would put back as it was before the save and as the save writes it, of the tail a growing
// save appends, and of the old sidecar (the new one is held whole). A journal of that form is
// acted on only where every region holds exactly its old or its new bytes, the size is the
// old or the new one and the sidecar is the old or the new text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "descriptions/sha256.h"
#include "descriptions/wavewriter.h"
#include "platform/doserror.h"

namespace platform {
class File;
}

namespace descriptions::journal {

constexpr int64_t kStateOffset = 4;
constexpr char kPrepared = 'P';
constexpr char kCommitted = 'C';
// A journal never holds more than the undo of one description chunk and one trailer (each
// at most 1 MB) and a sidecar or two; anything larger is not one of ours.
constexpr int64_t kMaxJournal = 8 * 1024 * 1024;

// What a file was when the save began.
struct Identity {
    bool Present = false;
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
};

struct Journal {
    int Version = 3;
    bool Committed = false;
    std::string RecordingName;  // the recording's name in its directory (as the host spells it)
    Identity Recording;
    Identity Sidecar;
    std::string TempName;  // the new sidecar's name in the directory; empty: rewritten in place
    std::string SidecarText;
    bool IsWave = false;
    int64_t OldLength = 0;
    std::vector<FileRegion> Undo;
    // The proof (version 3).
    int64_t NewLength = 0;
    std::vector<Sha256Digest> After;  // per undo region: its bytes once the save has written
    Sha256Digest Appended{};          // the bytes from OldLength to NewLength after the save
    bool OldSidecarPresent = false;
    Sha256Digest OldSidecar{};
    int64_t OldSidecarSize = 0;
    std::string OldSidecarText;  // a sidecar rewritten in place: its old text whole
};

std::string Encode(const Journal& j);
// Reads what Encode wrote (either form); false for anything else (a journal cut short).
bool Decode(const std::string& bytes, Journal& j);

// Fills the proof of a save from its plan: the undo regions split where the new length falls
// (each then lies wholly inside the file or wholly cut off in either state) and the digests
// of what the plan writes.
void ProveWavePlan(const WavePlan& plan, Journal& j);

// How the recording stands against a version 3 journal.
struct RecordingProof {
    bool Matches = false;   // every region and the size are the old or the new ones
    bool AnyBefore = false;  // something is still as it was before the save
    bool AnyAfter = false;   // something is as the save writes it
    bool TouchesAudio = false;  // a region or a cut lies in the audio (never a save's own)
};
// Reads the regions of the open recording; a read error is an error.
[[nodiscard]] platform::DosError ProveRecording(platform::File& f, const Journal& j,
                                                RecordingProof& out);

// How a sidecar's bytes stand against a version 3 journal.
struct SidecarProof {
    bool IsOld = false;  // the old text (or still missing where there was none)
    bool IsNew = false;  // the new text
    // A sidecar rewritten in place, caught between the texts: the new text written over the
    // old one (wholly or in part) and not yet cut, or the old one written back over the new.
    bool IsBetween = false;
};
// The largest sidecar that can be in one of those states; a larger one is in none.
int64_t LargestSidecarOf(const Journal& j);
// present: whether the sidecar exists; bytes: all of it.
SidecarProof ProveSidecar(const Journal& j, bool present, const std::string& bytes);

}  // namespace descriptions::journal
