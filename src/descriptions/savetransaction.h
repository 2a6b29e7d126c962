// A description save as one transaction over the recording and its sidecar.
//
// Under the recording's lock (recordinglock.h) a save
//   1. finishes or undoes a save that a crash interrupted (its journal is still there);
//   2. plans the WAVE writes and refuses an unsafe file before anything is written;
//   3. writes a journal beside the recording (".NAME.WAV.svjournal", hidden): the new
//      sidecar text, every byte of the WAVE file the writes will overwrite, and the proof of
//      the files' two states (the exact old and new size of the recording, a digest of every
//      region as it was and as the save writes it, of the old and the new sidecar), and
//      syncs it;
//   4. writes the new sidecar into a new, uniquely named hidden file (created exclusively,
//      never through a link) with the old sidecar's owner, group and mode, and syncs it;
//   5. makes the WAVE writes and syncs the WAVE file;
//   6. marks the journal committed: from here on the save is finished, not undone;
//   7. puts the new sidecar in place by renaming it over the old one, or, where the owner
//      cannot be kept, rewrites the sidecar in place (never one with a second name: that
//      save is refused);
//   8. removes the journal.
// A failure at any step undoes what was done and reports the error; nothing has changed
// then. A crash at any step leaves the journal, and the next load, save or check of that
// recording finishes the save (committed) or undoes it (not committed). Either way the
// recording and its sidecar read back wholly old or wholly new. Undoing after step 6 sets the
// journal back to prepared first; where that fails, or where a sidecar rewritten in place
// cannot get its old text back after the new one failed, everything is left as a crash
// leaves it, for the next load or save to finish or undo as the journal says.
//
// A journal is acted on only where it proves the state: every region holds exactly its old
// or its new bytes, the recording has its old or its new size, the sidecar is byte for byte
// the old or the new text (or, rewritten in place, the new text over the rest of the old).
// Anything else is not its save's doing (a new take copied over the name, a colleague's newer
// sidecar): nothing is written or removed, readers read the files as they stand, the library
// scan names the journal with the reason, writers refuse and name it and its owner, unless the
// files are provably untouched by it (a save cut off before it wrote into the recording, which
// is exactly as it was, whatever the sidecar holds since): then they save and leave it be.
//
// Whose journal it is. A journal is acted on, by anybody who finds it, only in ways its owner
// could act directly: its owner must be able to write the recording, and for the sidecar
// either write it (a save that rewrites it in place) or put a new file in its place (the
// directory writable by the owner and, where it is sticky, the sidecar or the directory the
// owner's); its temporary sidecar must be the owner's. A colleague who may write a recording
// but not its sidecar can therefore never have somebody else's process write that sidecar. A
// process that may not itself write the recording leaves the journal to one who may. Once
// acted on, a journal is removed; where that is refused (a sticky directory), it stays,
// proving only that the files are as its save left them, and never stops a save: the save
// takes the next free place for its own journal (".NAME.WAV.1.svjournal" and on), says once
// that it left one standing, and first leaves a mark beside it (".NAME.WAV.svjournal.<digest of
// the journal>.settled"): from then on the journal counts as done with, for everybody, where
// the mark's owner could have acted on it (the journal's owner, or a user who may write the
// recording and the sidecar). Without the mark the files would move on and the journal would
// stop every later save.
//
// Without a writable directory there is no room for a journal: the WAVE file is written and
// synced first and the sidecar rewritten in place; failures are still undone, but a crash
// between the two files cannot be.
#pragma once

#include <cstdint>
#include <string>

#include "descriptions/wavewriter.h"
#include "platform/doserror.h"

namespace descriptions {

struct DescriptionFiles {
    std::string RecordingPath;    // Windows path
    bool IsWave = false;          // WAVE: the chunks below are written into the file too
    std::string InfoChunk;        // the new "LIST"/"INFO" chunk, or empty for none
    FormatFieldsFn FormatFields;  // the fmt chunk's new fields (WAVE), may be empty
    std::string SidecarText;      // the whole new sidecar
};

// Saves both files as set out above. Returns 0, or the error number of the step that failed
// (then neither file has changed): platform::errSidecarNotRegular for a sidecar that is a
// link or no regular file, platform::errForeignJournal for a journal beside the recording
// that is not what a save of this recording wrote (planted, copied from another recording,
// cut short, from a user who could not write the recording; nothing is acted on then).
[[nodiscard]] platform::DosError SaveDescriptionFiles(const DescriptionFiles& files);

// Who meets a journal: a reader (a load: show, check, the library scan, the catalog's rows,
// the dialog's opening) or a writer (a save).
enum class JournalRole { Reader, Writer };

// Finishes or undoes a save of this recording that a crash interrupted; 0 when there was
// none or it has been dealt with, else the error that stopped it. Cheap when there is none.
// Only a journal that a save of this very recording wrote, over files in a state it proves,
// is acted on (see InspectSaveJournal): anything else is left as it is, and a writer gets
// platform::errForeignJournal (TakeJournalNote then names the journal and its owner).
// A reader never waits for another process's lock: while a save runs it reads the files as
// they stand. A reader that may not write the recording leaves even a genuine journal alone.
[[nodiscard]] platform::DosError RecoverInterruptedSave(const std::string& recordingPath,
                                                        JournalRole role = JournalRole::Reader);

enum class JournalVerdict { None, Genuine, Foreign };
struct JournalCheck {
    JournalVerdict Verdict = JournalVerdict::None;
    std::string JournalPath;  // Windows path, when there is a journal
    const char* Reason = "";  // why a foreign one is not trusted (Polish, UTF-8)
    uint32_t Owner = 0;       // the journal's owner
};
// Looks at the recording's journal without acting on it: none, one of its own saves, or a
// foreign one, with the reason. For the library scan.
JournalCheck InspectSaveJournal(const std::string& recordingPath);

// What the last save or recovery of this thread has to tell the operator about a journal it
// met (Windows-1250), and forgets it: after platform::errForeignJournal the journal that
// stopped it, its owner and why; after a save that went through, the journal it left
// standing. Empty when there is nothing to tell.
std::string TakeJournalNote();

// The journal of a recording's save (a Windows path; hidden name beside the recording).
std::string SaveJournalPathOf(const std::string& recordingPath);

// A hidden path beside winPath for a new file that will take its name
// ("DIR\.NAME.xxxxxxxxxxxxxxxx.tmp"), random, so that it is created exclusively and never
// meets a file or link placed there.
std::string UniqueTempPathFor(const std::string& winPath);

}  // namespace descriptions
