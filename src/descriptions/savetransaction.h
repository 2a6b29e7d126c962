// A description save as one transaction over the recording and its sidecar.
//
// Under the recording's lock (recordinglock.h) a save
//   1. finishes or undoes a save that a crash interrupted (its journal is still there);
//   2. plans the WAVE writes and refuses an unsafe file before anything is written;
//   3. writes a journal beside the recording (".NAME.WAV.svjournal", hidden): the new
//      sidecar text and every byte of the WAVE file the writes will overwrite, and syncs it;
//   4. writes the new sidecar into a new, uniquely named hidden file (created exclusively,
//      never through a link) with the old sidecar's owner, group and mode, and syncs it;
//   5. makes the WAVE writes and syncs the WAVE file;
//   6. marks the journal committed: from here on the save is finished, not undone;
//   7. puts the new sidecar in place by renaming it over the old one, or, where the
//      directory cannot hold a new file or the owner cannot be kept, rewrites the sidecar in
//      place;
//   8. removes the journal.
// A failure at any step undoes what was done and reports the error; nothing has changed
// then. A crash at any step leaves the journal, and the next load, save or check of that
// recording finishes the save (committed) or undoes it (not committed). Either way the
// recording and its sidecar read back wholly old or wholly new. Undoing after step 6 sets the
// journal back to prepared first; where that fails, or where a sidecar rewritten in place
// cannot get its old text back after the new one failed, everything is left as a crash
// leaves it, for the next load or save to finish or undo as the journal says.
//
// Without a writable directory there is no room for a journal: the WAVE file is written and
// synced first and the sidecar rewritten in place; failures are still undone, but a crash
// between the two files cannot be.
#pragma once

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
// Only a journal that a save of this very recording wrote is acted on (see
// InspectSaveJournal): anything else is left as it is, and a writer gets
// platform::errForeignJournal.
// A reader that may not write the recording leaves even a genuine journal alone.
[[nodiscard]] platform::DosError RecoverInterruptedSave(const std::string& recordingPath,
                                                        JournalRole role = JournalRole::Reader);

enum class JournalVerdict { None, Genuine, Foreign };
struct JournalCheck {
    JournalVerdict Verdict = JournalVerdict::None;
    std::string JournalPath;  // Windows path, when there is a journal
    const char* Reason = "";  // why a foreign one is not trusted (Polish, UTF-8)
};
// Looks at the recording's journal without acting on it: none, one of its own saves, or a
// foreign one, with the reason. For the library scan.
JournalCheck InspectSaveJournal(const std::string& recordingPath);

// The journal of a recording's save (a Windows path; hidden name beside the recording).
std::string SaveJournalPathOf(const std::string& recordingPath);

// A hidden path beside winPath for a new file that will take its name
// ("DIR\.NAME.xxxxxxxxxxxxxxxx.tmp"), random, so that it is created exclusively and never
// meets a file or link placed there.
std::string UniqueTempPathFor(const std::string& winPath);

}  // namespace descriptions
