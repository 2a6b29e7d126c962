// The description save as one transaction over the recording and its sidecar (see the
// header for the steps and why they come in this order).
#include "descriptions/savetransaction.h"

#include <random>

#include "descriptions/envelope.h"
#include "descriptions/recordinglock.h"
#include "descriptions/riffchunks.h"
#include "descriptions/savejournal.h"
#include "descriptions/sidecar.h"
#include "platform/codepage.h"
#include "platform/dirlisting.h"
#include "platform/doserror.h"
#include "platform/file.h"
#include "platform/filesystem.h"

namespace descriptions {

namespace {

using journal::Identity;
using journal::Journal;
using journal::kCommitted;
using journal::kMaxJournal;
using journal::kPrepared;
using journal::kStateOffset;

constexpr const char* kJournalSuffix = ".svjournal";
// Places for journals beside one recording: the first is the usual one; the others take the
// save of a user who finds there a journal of somebody else's that it may leave standing
// (one that cannot be removed, in a sticky directory) but not write over.
constexpr int kJournalSlots = 4;

// What the last save or recovery of this thread has to tell about journals it met.
thread_local std::string gJournalNote;

// Paths of one recording's save; every name the save makes is hidden (begins with a dot),
// so the catalog never lists it.
struct SaveNames {
    std::string Dir;      // the recording's directory with its final backslash
    std::string Journal;  // Windows path of the first place for a journal
    std::string Sidecar;  // Windows path
    std::string SidecarName;
    std::string HostName;  // the recording's name as the host spells it
};

// The name the host really gives the file (the program may spell it in another case).
std::string hostNameOf(const std::string& winPath) {
    const std::size_t slash = winPath.find_last_of('\\');
    std::string name = slash == std::string::npos ? winPath : winPath.substr(slash + 1);
    const platform::HostPath h = platform::resolvePath(winPath);
    if (h.error == 0 && h.exists) {
        const std::size_t s = h.host.find_last_of('/');
        bool ok = true;
        std::string real = platform::utf8ToWin1250(h.host.substr(s + 1), &ok);
        if (ok) name = real;
    }
    return name;
}

std::string dirOf(const std::string& winPath) {
    const std::size_t slash = winPath.find_last_of('\\');
    return slash == std::string::npos ? std::string() : winPath.substr(0, slash + 1);
}

// ".NAME.WAV.svjournal", and ".NAME.WAV.1.svjournal" and on for the further places.
std::string journalPathIn(const std::string& dir, const std::string& hostName, int slot) {
    std::string path = dir + "." + hostName;
    if (slot > 0) path += "." + std::to_string(slot);
    return path + kJournalSuffix;
}

std::string journalPathOf(const std::string& recordingPath) {
    return journalPathIn(dirOf(recordingPath), hostNameOf(recordingPath), 0);
}

SaveNames namesOf(const std::string& recordingPath) {
    SaveNames n;
    n.Dir = dirOf(recordingPath);
    n.HostName = hostNameOf(recordingPath);
    n.Journal = journalPathIn(n.Dir, n.HostName, 0);
    n.Sidecar = SidecarPathOf(recordingPath);
    n.SidecarName = hostNameOf(n.Sidecar);
    return n;
}

std::string nameOnly(const std::string& winPath) {
    const std::size_t slash = winPath.find_last_of('\\');
    return slash == std::string::npos ? winPath : winPath.substr(slash + 1);
}

std::string uniqueTempName(const std::string& sidecarName) {
    static const char* const kHex = "0123456789abcdef";
    std::random_device rd;
    std::string suffix;
    for (int i = 0; i < 4; ++i) {
        const unsigned v = rd();
        for (int k = 0; k < 4; ++k) suffix.push_back(kHex[(v >> (4 * k)) & 15]);
    }
    return "." + sidecarName + "." + suffix + ".tmp";
}

// ---- Writing the journal and the sidecar ---------------------------------------------------

// Creates the journal and syncs it and its directory entry. It appears whole or not at all
// where the file system has files without a name (written first, named last), so a journal
// cut short is never one of ours; elsewhere it is created by its name, never over anything.
// On failure the journal is gone again.
[[nodiscard]] platform::DosError writeJournal(const std::string& path, const Journal& j) {
    const std::string bytes = journal::Encode(j);
    platform::File f;
    bool unsupported = false;
    const platform::DosError unnamed = f.createUnnamedBeside(path, &unsupported);
    const bool named = unnamed != 0;
    if (named) {
        if (!unsupported) return unnamed;
        if (platform::DosError e = f.createExclusive(path)) return e;
    }
    platform::DosError err = f.write(bytes.data(), bytes.size());
    if (err == 0) err = f.flush();
    if (err == 0 && !named) err = f.giveName(path);
    // Only a name this save made is ever removed again: one that was there is somebody else's.
    const bool nameIsOurs = named || err == 0;
    const platform::DosError closeErr = f.close();
    if (err == 0) err = closeErr;
    if (err == 0) err = platform::syncDirectoryOf(path);
    // The write's error is the one to report; an unnamed file vanishes with its close.
    if (err != 0 && nameIsOurs) (void)platform::removeEntry(path);
    return err;
}

// Sets the journal's state (kPrepared or kCommitted) and syncs it.
[[nodiscard]] platform::DosError markJournal(const std::string& path, char state) {
    platform::File f;
    if (platform::DosError e = f.openNoFollow(path, platform::FileAccess::ReadWrite)) return e;
    platform::DosError err = f.seek(kStateOffset);
    if (err == 0) err = f.write(&state, 1);
    if (err == 0) err = f.flush();
    const platform::DosError closeErr = f.close();
    return err != 0 ? err : closeErr;
}

[[nodiscard]] platform::DosError readSmallFile(const std::string& path, int64_t limit,
                                               std::string& out) {
    out.clear();
    platform::File f;
    if (platform::DosError e = f.openNoFollow(path, platform::FileAccess::ReadOnly)) return e;
    int64_t size = 0;
    if (platform::DosError e = f.size(size)) return e;
    if (size > limit) return platform::errBadFormat;
    out.resize(static_cast<std::size_t>(size));
    if (platform::DosError e = f.readExact(out.data(), out.size())) return e;
    return f.close();
}

// The size and digest of a whole file, read a piece at a time (a sidecar has no bound).
[[nodiscard]] platform::DosError digestOfFile(const std::string& path, int64_t& size,
                                              Sha256Digest& digest) {
    platform::File f;
    if (platform::DosError e = f.openNoFollow(path, platform::FileAccess::ReadOnly)) return e;
    if (platform::DosError e = f.size(size)) return e;
    Sha256 sha;
    std::string piece;
    constexpr int64_t kPiece = 64 * 1024;
    for (int64_t at = 0; at < size; at += kPiece) {
        piece.resize(static_cast<std::size_t>(std::min(kPiece, size - at)));
        if (platform::DosError e = f.readExactAt(at, piece.data(), piece.size())) return e;
        sha.update(piece);
    }
    digest = sha.finish();
    return f.close();
}

// Writes text over the sidecar in place (owner, mode and links stay) and syncs it.
[[nodiscard]] platform::DosError rewriteInPlace(const std::string& path, const std::string& text) {
    platform::File f;
    if (platform::DosError e = f.openNoFollow(path, platform::FileAccess::ReadWrite)) return e;
    platform::DosError err = f.write(text.data(), text.size());
    if (err == 0) err = f.seek(static_cast<int64_t>(text.size()));
    if (err == 0) err = f.truncate();
    if (err == 0) err = f.flush();
    const platform::DosError closeErr = f.close();
    return err != 0 ? err : closeErr;
}

[[nodiscard]] platform::DosError writeNewSidecar(const std::string& path, const std::string& text,
                                                 const platform::FileInfo* keep) {
    platform::File f;
    if (platform::DosError e = f.createExclusive(path)) return e;
    platform::DosError err = f.write(text.data(), text.size());
    if (err == 0 && keep != nullptr) err = f.setOwnerAndMode(keep->owner, keep->group, keep->mode);
    if (err == 0) err = f.flush();
    const platform::DosError closeErr = f.close();
    return err != 0 ? err : closeErr;
}

bool exists(const std::string& path) {
    platform::FileInfo info;
    return platform::entryInfoExact(path, info) == 0;
}

// ---- Whether a journal is this recording's own, and who may act on it ---------------------

// The form uniqueTempName gives: "." + the sidecar's name + "." + 16 hex digits + ".tmp".
bool isTempNameOf(const std::string& temp, const std::string& sidecarName) {
    const std::string head = "." + sidecarName + ".";
    constexpr std::string_view tail = ".tmp";
    if (temp.size() != head.size() + 16 + tail.size()) return false;
    if (temp.compare(0, head.size(), head) != 0) return false;
    if (temp.compare(temp.size() - tail.size(), tail.size(), tail) != 0) return false;
    for (std::size_t i = head.size(); i < head.size() + 16; ++i) {
        const char c = temp[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool sameFile(const platform::FileInfo& info, const Identity& id) {
    return id.Present && info.device == id.Device && info.inode == id.Inode;
}

// Whether the sidecar is still the one the save began with (or still missing): how a journal
// of the first form tells it.
bool sidecarAsAtStart(const SaveNames& n, const Identity& id) {
    platform::FileInfo si;
    const platform::DosError e = platform::entryInfoExact(n.Sidecar, si);
    if (!id.Present) return e == platform::errFileNotFound;
    return e == 0 && si.isRegular && !si.isLink && sameFile(si, id);
}

// The temporary sidecar a genuine journal names, when it is what the save made.
bool isOwnTemp(const std::string& temp, uint32_t owner) {
    platform::FileInfo ti;
    return platform::entryInfoExact(temp, ti) == 0 && ti.isRegular && !ti.isLink &&
           ti.links == 1 && ti.owner == owner;
}

// Whether the user could put a new file in place of the sidecar: the directory lets them add
// and remove names, and where it is sticky, the sidecar (if any) or the directory is theirs.
bool userCouldReplace(uint32_t uid, const SaveNames& n) {
    std::string dir = n.Dir;
    if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
    platform::FileInfo di;
    if (platform::entryInfo(dir, di) != 0 || !platform::userCouldWrite(uid, di)) return false;
    constexpr uint32_t kSticky = 01000;
    if ((di.mode & kSticky) == 0 || uid == 0 || uid == di.owner) return true;
    platform::FileInfo si;
    const platform::DosError se = platform::entryInfoExact(n.Sidecar, si);
    return se == platform::errFileNotFound || (se == 0 && si.owner == uid);
}

struct JournalAssessment {
    JournalVerdict Verdict = JournalVerdict::None;
    const char* Reason = "";
    Journal J;
    uint32_t Owner = 0;   // the journal's owner
    bool Pending = true;  // finishing or undoing it would still change a file
    bool MayRewriteSidecar = false;  // its owner could write the sidecar in place
    bool Settled = false;            // left standing by a save that found it done with
    // Foreign to the files as they stand, but provably without a trace in them: a save that
    // had written nothing yet (the recording exactly as before it) over a sidecar changed since.
    bool Untouched = false;
    std::string Digest;              // of the journal's bytes (hex)
};

JournalAssessment foreign(const char* reason, uint32_t owner = 0) {
    JournalAssessment a;
    a.Verdict = JournalVerdict::Foreign;
    a.Reason = reason;
    a.Owner = owner;
    return a;
}

// The proof of a journal of the second form against the files as they stand (the common
// checks passed): acted on only where the recording and the sidecar are each in a state its
// save can leave, and then only in ways its owner could act directly.
JournalAssessment proveJournal(const std::string& recordingPath, const SaveNames& n,
                               JournalAssessment a, bool recordingThere) {
    const Journal& j = a.J;
    const uint32_t owner = a.Owner;
    journal::RecordingProof rec;
    if (j.IsWave) {
        if (!recordingThere) return foreign("dziennik bez swojego nagrania", owner);
        platform::File f;
        if (f.open(recordingPath, platform::FileAccess::ReadOnly) != 0 ||
            journal::ProveRecording(f, j, rec) != 0) {
            return foreign("nagrania nie można odczytać", owner);
        }
        if (!rec.Matches) return foreign("dziennik nie pasuje do nagrania", owner);
        if (rec.TouchesAudio) return foreign("dziennik sięga do dźwięku nagrania", owner);
    } else if (j.NewLength != 0 || !j.After.empty()) {
        return foreign("dziennik niezgodny z nagraniem", owner);
    }
    platform::FileInfo si;
    const platform::DosError se = platform::entryInfoExact(n.Sidecar, si);
    if (se != 0 && se != platform::errFileNotFound) return foreign("opisu nie można odczytać", owner);
    std::string bytes;
    bool comparable = true;  // small enough to be in one of the journal's states
    if (se == 0) {
        if (si.isLink || !si.isRegular) return foreign("dziennik nie pasuje do opisu", owner);
        comparable = si.size <= journal::LargestSidecarOf(j);
        if (comparable && readSmallFile(n.Sidecar, si.size, bytes) != 0)
            return foreign("opisu nie można odczytać", owner);
    }
    journal::SidecarProof side;
    if (comparable) side = journal::ProveSidecar(j, se == 0, bytes);
    const std::string temp = j.TempName.empty() ? std::string() : n.Dir + j.TempName;
    if (!j.Committed) {
        // Until the commit mark the save has not touched the sidecar.
        if (!side.IsOld) {
            JournalAssessment f = foreign("dziennik nie pasuje do opisu", owner);
            f.Untouched = !j.IsWave || !rec.AnyAfter;
            f.Digest = a.Digest;
            return f;
        }
        a.Pending = rec.AnyAfter;
    } else {
        // Committed: every write into the recording is made; the sidecar follows.
        if (rec.AnyBefore) return foreign("dziennik nie pasuje do nagrania", owner);
        if (!temp.empty() && !exists(temp)) {
            // The new sidecar was put in place (a failed rename sets the journal back to
            // prepared): whatever the sidecar holds now came later and is left as it is.
            a.Pending = false;
        } else if (side.IsNew) {
            a.Pending = false;
        } else if (side.IsOld || (side.IsBetween && temp.empty())) {
            if (!temp.empty() && !isOwnTemp(temp, owner))
                return foreign("dziennik nie pasuje do opisu", owner);
            a.Pending = true;
        } else {
            return foreign("dziennik nie pasuje do opisu", owner);
        }
        // Whose it is: the sidecar is written for the journal's owner only where the owner
        // could write it (in place) or put a new one in its place.
        if (a.Pending) {
            a.MayRewriteSidecar = se == 0 && si.links == 1 && platform::userCouldWrite(owner, si);
            const bool could = a.MayRewriteSidecar || (!temp.empty() && userCouldReplace(owner, n));
            if (!could) return foreign("dziennik zapisał ktoś, kto nie może zapisywać opisu", owner);
        }
    }
    a.Verdict = JournalVerdict::Genuine;
    return a;
}

// The mark a save leaves beside a journal of somebody else's that it found done with but could
// not remove, before it changes the files: from then on the files move on, and the journal no
// longer proves anything about them. Named by the journal's digest, so it stands for those
// very bytes and nothing else.
std::string settledMarkOf(const std::string& journalPath, const std::string& digest) {
    return journalPath + "." + digest.substr(0, 32) + ".settled";
}

// A mark is trusted where its maker could have acted on the journal: its owner is the
// journal's, or may write the recording and the sidecar.
bool isTrustedSettledMark(const std::string& mark, uint32_t journalOwner,
                          const std::string& recordingPath, const SaveNames& n) {
    platform::FileInfo mi;
    if (platform::entryInfoExact(mark, mi) != 0 || !mi.isRegular || mi.isLink || mi.links != 1)
        return false;
    if (mi.owner == journalOwner) return true;
    platform::FileInfo ri, si;
    if (platform::entryInfo(recordingPath, ri) == 0 && !platform::userCouldWrite(mi.owner, ri))
        return false;
    const platform::DosError se = platform::entryInfoExact(n.Sidecar, si);
    return se == platform::errFileNotFound || (se == 0 && platform::userCouldWrite(mi.owner, si));
}

[[nodiscard]] platform::DosError leaveSettledMark(const std::string& mark) {
    platform::File f;
    platform::DosError err = f.createExclusive(mark);
    if (err == platform::errAccessDenied && exists(mark)) return platform::errNone;
    if (err == 0) err = f.flush();
    const platform::DosError closeErr = f.close();
    if (err == 0) err = closeErr;
    if (err == 0) err = platform::syncDirectoryOf(mark);
    return err;
}

// A journal is acted on only when it is what a save of this very recording wrote: a plain
// file whose owner could have written the recording, naming the recording by its name and
// identity, its temporary name of the save's own form, its undo within the recording as it
// was; and, for a journal of the second form, only when the files are in a state its save
// leaves. Anyone who may add names to a shared directory can put a file there; nothing of such
// a file is trusted.
JournalAssessment assessJournal(const std::string& recordingPath, const SaveNames& n,
                                const std::string& journalPath) {
    platform::FileInfo ji;
    const int je = platform::entryInfoExact(journalPath, ji);
    if (je == platform::errFileNotFound || je == platform::errPathNotFound) return {};
    if (je != 0) return foreign("dziennika nie można odczytać");
    if (ji.isLink || !ji.isRegular || ji.links != 1)
        return foreign("dziennik nie jest zwykłym zbiorem", ji.owner);
    if (ji.size > kMaxJournal || ji.size < 16) return foreign("dziennik uszkodzony", ji.owner);
    // The sidecar of an MPEG recording that is gone is still saved: then the sidecar, not the
    // recording, tells who could have written the journal.
    platform::FileInfo ri;
    const platform::DosError re = platform::entryInfo(recordingPath, ri);
    const bool recordingThere = re == 0;
    if (re != 0 && re != platform::errFileNotFound)
        return foreign("dziennik bez swojego nagrania", ji.owner);
    if (recordingThere && (ri.isLink || !ri.isRegular))
        return foreign("dziennik bez swojego nagrania", ji.owner);
    if (recordingThere && !platform::userCouldWrite(ji.owner, ri))
        return foreign("dziennik zapisał ktoś, kto nie może zapisywać nagrania", ji.owner);
    platform::File f;
    if (f.openNoFollow(journalPath, platform::FileAccess::ReadOnly) != 0)
        return foreign("dziennika nie można odczytać", ji.owner);
    platform::FileInfo opened;
    std::string bytes;
    if (f.info(opened) != 0 || opened.device != ji.device || opened.inode != ji.inode ||
        opened.owner != ji.owner || opened.size > kMaxJournal) {
        return foreign("dziennik zmienił się w czasie odczytu", ji.owner);
    }
    bytes.resize(static_cast<std::size_t>(opened.size));
    if (f.readExact(bytes.data(), bytes.size()) != 0)
        return foreign("dziennika nie można odczytać", ji.owner);
    (void)f.close();  // read whole; nothing a close could lose

    JournalAssessment a;
    a.Owner = ji.owner;
    if (!journal::Decode(bytes, a.J)) return foreign("dziennik uszkodzony albo obcy", ji.owner);
    a.Digest = Sha256Hex(Sha256Of(bytes));
    const Journal& j = a.J;
    if (j.Recording.Present != recordingThere || j.RecordingName != n.HostName ||
        (recordingThere && !sameFile(ri, j.Recording))) {
        return foreign("dziennik innego nagrania", ji.owner);
    }
    if (!recordingThere) {
        platform::FileInfo si;
        if (j.IsWave) return foreign("dziennik bez swojego nagrania", ji.owner);
        if (j.Sidecar.Present && (platform::entryInfoExact(n.Sidecar, si) != 0 ||
                                  !platform::userCouldWrite(ji.owner, si))) {
            return foreign("dziennik zapisał ktoś, kto nie może zapisywać opisu", ji.owner);
        }
    }
    if (!j.TempName.empty() && !isTempNameOf(j.TempName, n.SidecarName))
        return foreign("dziennik wskazuje obcy zbiór", ji.owner);
    if (j.IsWave) {
        if (j.OldLength != j.Recording.Size)
            return foreign("dziennik niezgodny z nagraniem", ji.owner);
        int64_t undone = 0;
        for (const FileRegion& r : j.Undo) {
            const auto len = static_cast<int64_t>(r.Bytes.size());
            if (r.Offset < 0 || r.Offset > j.Recording.Size || len > j.Recording.Size - r.Offset)
                return foreign("dziennik niezgodny z nagraniem", ji.owner);
            undone += len;
        }
        // A save shortens the file at most by the tail its undo holds.
        if (j.Version == 2 && j.Recording.Size > ri.size + undone)
            return foreign("dziennik niezgodny z nagraniem", ji.owner);
    } else if (!j.Undo.empty() || j.OldLength != 0) {
        return foreign("dziennik niezgodny z nagraniem", ji.owner);
    }
    if (j.TempName.empty() && !j.Sidecar.Present)
        return foreign("dziennik niezgodny z opisem", ji.owner);
    if (j.Version >= 3) {
        if (isTrustedSettledMark(settledMarkOf(journalPath, a.Digest), ji.owner, recordingPath, n)) {
            // Done with when a later save began: the files have moved on since.
            a.Verdict = JournalVerdict::Genuine;
            a.Pending = false;
            a.Settled = true;
            return a;
        }
        return proveJournal(recordingPath, n, std::move(a), recordingThere);
    }

    // The first form: the sidecar is the one the save began with until the new one is put in
    // place (a committed save whose new sidecar is already in place has nothing left to do
    // to it).
    const std::string temp = j.TempName.empty() ? std::string() : n.Dir + j.TempName;
    const bool sidecarPending = !j.Committed || temp.empty() || exists(temp);
    if (sidecarPending && !sidecarAsAtStart(n, j.Sidecar))
        return foreign("dziennik niezgodny z opisem", ji.owner);
    a.Verdict = JournalVerdict::Genuine;
    return a;
}

// Finishes (committed) or undoes (prepared) the save a genuine journal describes.
[[nodiscard]] platform::DosError applyJournal(const std::string& recordingPath, const SaveNames& n,
                                              const JournalAssessment& a) {
    const Journal& j = a.J;
    const bool proven = j.Version >= 3;
    const std::string temp = j.TempName.empty() ? std::string() : n.Dir + j.TempName;
    if (j.Committed) {
        if (!a.Pending) return platform::errNone;
        // Finish: the WAVE file is already new; the sidecar follows.
        if (temp.empty()) {
            if (!proven && !sidecarAsAtStart(n, j.Sidecar)) return platform::errForeignJournal;
            if (platform::DosError e = rewriteInPlace(n.Sidecar, j.SidecarText)) return e;
        } else if (exists(temp)) {
            // Gone: the rename was made before the crash.
            if (!isOwnTemp(temp, a.Owner) || (!proven && !sidecarAsAtStart(n, j.Sidecar)))
                return platform::errForeignJournal;
            const platform::DosError e = platform::replaceFile(temp, n.Sidecar, true);
            if (e == 0) {
                // A directory that cannot be synced still holds the new name.
                (void)platform::syncDirectoryOf(n.Sidecar);
            } else if (!proven || e != platform::errAccessDenied || !a.MayRewriteSidecar) {
                return e;
            } else if (platform::DosError e2 = rewriteInPlace(n.Sidecar, j.SidecarText)) {
                // A sticky directory keeps another user's temporary file where it is: the
                // new text goes into the sidecar itself, as its owner could have put it.
                return e2;
            }
        }
        return platform::errNone;
    }
    // Undo: the sidecar was not touched yet; the WAVE file gets its old bytes back.
    if (j.IsWave && a.Pending) {
        platform::File w;
        platform::DosError err = w.open(recordingPath, platform::FileAccess::ReadWrite);
        platform::FileInfo wi;
        if (err == 0) err = w.info(wi);
        if (err == 0 && !sameFile(wi, j.Recording)) return platform::errForeignJournal;
        if (err == 0) err = RestoreRegions(w, j.Undo, j.OldLength);
        if (err == 0) err = w.flush();
        if (err != 0) return err;
    }
    // A temporary file left behind is only clutter; the undo itself is done.
    if (!temp.empty() && isOwnTemp(temp, a.Owner)) (void)platform::removeEntry(temp);
    return platform::errNone;
}

// The journals beside a recording, in the order they are dealt with: the newest place first,
// so that a save made beside a journal left standing is undone before that one is judged.
std::vector<std::string> journalsOf(const std::string& recordingPath, const SaveNames& n) {
    std::vector<std::string> out;
    // A directory without any journal answers from the name resolver's table of it.
    if (!platform::mayHoldHiddenNameEndingWith(recordingPath, kJournalSuffix)) return out;
    for (int slot = kJournalSlots - 1; slot >= 0; --slot) {
        const std::string path = journalPathIn(n.Dir, n.HostName, slot);
        if (exists(path)) out.push_back(path);
    }
    return out;
}

std::string journalNote(const std::string& journalPath, const JournalAssessment& a) {
    const std::string why = *a.Reason != '\0' ? std::string(": ") + a.Reason : std::string();
    return platform::utf8ToWin1250("ukryty zbiór ") + nameOnly(journalPath) +
           platform::utf8ToWin1250(", właściciel " + platform::userName(a.Owner) + why);
}

struct Recovery {
    platform::DosError Error = platform::errNone;
    std::vector<std::string> LeftStanding;  // genuine journals with nothing left to do
};

// Deals with every journal beside the recording as set out in the header; with the lock held.
Recovery recoverAll(const std::string& recordingPath, const SaveNames& n, JournalRole role,
                    const std::vector<std::string>& journals) {
    Recovery out;
    std::string blocker;
    for (const std::string& path : journals) {
        JournalAssessment a = assessJournal(recordingPath, n, path);
        if (a.Verdict == JournalVerdict::None) continue;  // another process dealt with it
        if (a.Verdict == JournalVerdict::Foreign) {
            // Never acted on and never removed: a reader reads the files as they are, a writer
            // refuses until somebody has looked at it, unless the journal provably left no
            // trace in the files: then the save goes on beside it, marking it done with.
            if (a.Untouched && role == JournalRole::Writer) {
                out.LeftStanding.push_back(journalNote(path, a));
                (void)leaveSettledMark(settledMarkOf(path, a.Digest));
                continue;
            }
            if (blocker.empty()) blocker = journalNote(path, a);
            continue;
        }
        // A reader that may not write the recording leaves a genuine journal to its writer.
        if (a.Pending && role == JournalRole::Reader && platform::isReadOnly(recordingPath))
            continue;
        if (platform::DosError e = applyJournal(recordingPath, n, a)) {
            out.Error = e;
            return out;
        }
        if (platform::DosError e = platform::removeEntry(path)) {
            // A journal of the first form keeps the meaning it had: one not removed is acted
            // on again, so it stops the save. One of the second form that is done with only
            // stands there: it proves the files are as its save left them.
            if (a.J.Version < 3) {
                out.Error = e;
                return out;
            }
            out.LeftStanding.push_back(journalNote(path, a));
            // A writer changes the files next: the mark says the journal was done with before.
            // Without it the journal only goes on to name itself to later saves.
            if (role == JournalRole::Writer && !a.Settled)
                (void)leaveSettledMark(settledMarkOf(path, a.Digest));
            continue;
        }
        (void)platform::syncDirectoryOf(path);  // the journal is gone either way
        // A mark somebody left beside it goes with it where this user may remove it.
        if (a.J.Version >= 3 && exists(settledMarkOf(path, a.Digest)))
            (void)platform::removeEntry(settledMarkOf(path, a.Digest));
    }
    if (!blocker.empty() && role == JournalRole::Writer) {
        gJournalNote = blocker;
        out.Error = platform::errForeignJournal;
    }
    return out;
}

}  // namespace

std::string UniqueTempPathFor(const std::string& winPath) {
    const std::string dir = dirOf(winPath);
    return dir + uniqueTempName(winPath.substr(dir.size()));
}

std::string SaveJournalPathOf(const std::string& recordingPath) {
    return journalPathOf(recordingPath);
}

std::string TakeJournalNote() {
    std::string note;
    note.swap(gJournalNote);
    return note;
}

platform::DosError RecoverInterruptedSave(const std::string& recordingPath, JournalRole role) {
    if (!platform::mayHoldHiddenNameEndingWith(recordingPath, kJournalSuffix))
        return platform::errNone;
    const SaveNames n = namesOf(recordingPath);
    const std::vector<std::string> journals = journalsOf(recordingPath, n);
    if (journals.empty()) return platform::errNone;
    RecordingLock lock;
    // A reader never waits for another process's save: it reads the files as they stand.
    const platform::DosError lockErr =
        lock.acquire(recordingPath, role == JournalRole::Reader ? 0 : kLockWaitMs);
    if (lockErr == platform::errLockViolation && role == JournalRole::Reader)
        return platform::errNone;
    if (lockErr != 0 && lockErr != platform::errFileNotFound) return lockErr;
    return recoverAll(recordingPath, n, role, journals).Error;
}

JournalCheck InspectSaveJournal(const std::string& recordingPath) {
    JournalCheck out;
    if (!platform::mayHoldHiddenNameEndingWith(recordingPath, kJournalSuffix)) return out;
    const SaveNames n = namesOf(recordingPath);
    for (const std::string& path : journalsOf(recordingPath, n)) {
        const JournalAssessment a = assessJournal(recordingPath, n, path);
        if (a.Verdict == JournalVerdict::None) continue;
        if (out.Verdict == JournalVerdict::Foreign) break;
        out.JournalPath = path;
        out.Verdict = a.Verdict;
        out.Reason = a.Reason;
        out.Owner = a.Owner;
    }
    return out;
}

// The sidecar as a save finds it, under its exact name (a case twin's sidecar is never the
// one written): whether it exists, and whether it is to be rewritten in place with its old
// text kept for putting back. A new file would belong to this user: a sidecar it cannot give
// back to its owner is rewritten in place instead. A link, anything but a regular file, or a
// sidecar this user may not write refuses the save. So does a sidecar with a second name (a
// hard link) that could only be rewritten in place: the other name's description would change
// with it. The old sidecar's digest goes into the journal.
namespace {

struct SidecarBeforeSave {
    platform::FileInfo old;
    bool exists = false;
    bool inPlace = false;
    std::string oldText;
    int64_t oldSize = 0;
    Sha256Digest oldDigest{};
};

[[nodiscard]] platform::DosError sidecarBeforeSave(const std::string& sidecar,
                                                   SidecarBeforeSave& s) {
    const platform::DosError se = platform::entryInfoExact(sidecar, s.old);
    s.exists = se == 0;
    if (se != 0 && se != platform::errFileNotFound) return se;
    if (s.exists) {
        if (s.old.isLink || !s.old.isRegular) return platform::errSidecarNotRegular;
        if (platform::isReadOnly(sidecar)) return platform::errAccessDenied;
    }
    s.inPlace = s.exists && !platform::canGiveOwnership(s.old.owner, s.old.group);
    if (s.inPlace && s.old.links > 1) return platform::errSidecarNotRegular;
    if (s.inPlace) {
        if (platform::DosError e = readSmallFile(sidecar, kMaxSidecarRead, s.oldText)) return e;
    }
    if (s.exists) return digestOfFile(sidecar, s.oldSize, s.oldDigest);
    return platform::errNone;
}

// The journal of a save: what it belongs to (the recording and the sidecar as they are now)
// and what finishing or undoing it needs.
[[nodiscard]] platform::DosError journalOf(const DescriptionFiles& in, const SaveNames& n,
                                           platform::File& wave, const WavePlan& plan,
                                           const SidecarBeforeSave& side, Journal& j) {
    j.RecordingName = hostNameOf(in.RecordingPath);
    platform::FileInfo rec;
    const platform::DosError re =
        in.IsWave ? wave.info(rec) : platform::entryInfo(in.RecordingPath, rec);
    if (re == 0 && rec.isRegular && !rec.isLink) {
        j.Recording = Identity{true, rec.device, rec.inode, rec.size};
    } else if (in.IsWave) {
        return re != 0 ? re : platform::errBadFormat;
    }
    if (side.exists) j.Sidecar = Identity{true, side.old.device, side.old.inode, side.old.size};
    j.TempName = side.inPlace ? std::string() : uniqueTempName(n.SidecarName);
    j.SidecarText = in.SidecarText;
    j.IsWave = in.IsWave;
    // The proof: what every region and the sidecar hold before and after.
    if (in.IsWave) journal::ProveWavePlan(plan, j);
    j.OldSidecarPresent = side.exists;
    j.OldSidecarSize = side.oldSize;
    j.OldSidecar = side.oldDigest;
    if (side.inPlace) j.OldSidecarText = side.oldText;
    return platform::errNone;
}

// The recording locked against other writers (a sidecar may be written for an MPEG recording
// that is gone: there is nothing to lock then), a save of it that was cut off finished or
// undone first, and the place for this save's journal: the first one free. A journal left
// standing there (done with, but not removable by this user) is said once.
[[nodiscard]] platform::DosError lockForSave(RecordingLock& lock, const DescriptionFiles& in,
                                             const SaveNames& n, std::string& journalPath) {
    const platform::DosError lockErr = lock.acquire(in.RecordingPath);
    if (lockErr != 0 && (in.IsWave || lockErr != platform::errFileNotFound)) return lockErr;
    const std::vector<std::string> journals = journalsOf(in.RecordingPath, n);
    Recovery r;
    if (!journals.empty()) r = recoverAll(in.RecordingPath, n, JournalRole::Writer, journals);
    if (r.Error != 0) return r.Error;
    for (int slot = 0; slot < kJournalSlots && journalPath.empty(); ++slot) {
        const std::string path = journalPathIn(n.Dir, n.HostName, slot);
        if (!exists(path)) journalPath = path;
    }
    if (journalPath.empty()) {
        gJournalNote = platform::utf8ToWin1250("wszystkie miejsca na dziennik zapisu są zajęte");
        return platform::errForeignJournal;
    }
    if (!r.LeftStanding.empty()) {
        gJournalNote = platform::utf8ToWin1250("zapisano obok dziennika innego zapisu, który "
                                               "niczego tu już nie zmieni (") +
                       r.LeftStanding.front() + ")";
    }
    return platform::errNone;
}

}  // namespace

platform::DosError SaveDescriptionFiles(const DescriptionFiles& in) {
    gJournalNote.clear();
    const SaveNames n = namesOf(in.RecordingPath);
    RecordingLock lock;
    std::string journalPath;
    if (platform::DosError e = lockForSave(lock, in, n, journalPath)) return e;
    // The description changes the WAVE file's size and time but not its audio: an envelope
    // made from this audio stays fresh (its stamp follows the file), a stale one stays stale.
    const bool envelopeWasFresh =
        in.IsWave && CheckEnvelope(in.RecordingPath).State == EnvelopeState::Fresh;

    // Everything that can refuse the save does so before the first write.
    platform::File wave;
    WavePlan plan;
    if (in.IsWave) {
        if (platform::DosError e = wave.open(in.RecordingPath, platform::FileAccess::ReadWrite))
            return e;
        if (platform::DosError e = PlanWaveRewrite(wave, in.InfoChunk, in.FormatFields, plan))
            return e;
    }
    SidecarBeforeSave side;
    if (platform::DosError e = sidecarBeforeSave(n.Sidecar, side)) return e;
    bool inPlace = side.inPlace;

    Journal j;
    if (platform::DosError e = journalOf(in, n, wave, plan, side, j)) return e;
    bool journaled = true;
    if (platform::DosError e = writeJournal(journalPath, j)) {
        // A directory this user cannot add a name to has room for neither a journal nor a
        // new sidecar: the sidecar is rewritten in place, without a journal.
        const bool dirClosed = e == platform::errAccessDenied || e == platform::errWriteProtected;
        if (!dirClosed || !side.exists) return e;
        // Nor may a sidecar with a second name be rewritten in place.
        if (side.old.links > 1) return platform::errSidecarNotRegular;
        if (!inPlace) {
            if (platform::DosError e2 = readSmallFile(n.Sidecar, kMaxSidecarRead, side.oldText))
                return e2;
        }
        journaled = false;
        inPlace = true;
    }
    const std::string temp = inPlace ? std::string() : n.Dir + j.TempName;

    bool waveWritten = false;
    bool mayBeCommitted = false;  // the journal's commit mark may be on the disk
    auto abandon = [&](platform::DosError err) {
        // A journal that may say committed is set back to prepared first: left so over a
        // WAVE file put back, it would have the next load finish the save on the sidecar
        // alone. Where that fails, both files and the journal stay as they are, and the next
        // load finishes or undoes the save, whichever the journal says: whole either way.
        if (mayBeCommitted && markJournal(journalPath, kPrepared) != platform::errNone) return err;
        if (waveWritten) {
            platform::DosError undo = UndoWavePlan(wave, plan);
            if (undo == 0) undo = wave.flush();
            // The journal stays when the WAVE file could not be put back: the next load or
            // save undoes it.
            if (undo != 0) return err;
        }
        // The save's own error is the one to report; what stays behind is undone by the
        // next load or is only clutter.
        if (!temp.empty()) (void)platform::removeEntry(temp);
        if (journaled) (void)platform::removeEntry(journalPath);
        return err;
    };

    if (!inPlace) {
        if (platform::DosError e =
                writeNewSidecar(temp, in.SidecarText, side.exists ? &side.old : nullptr)) {
            return abandon(e);
        }
    }
    if (in.IsWave) {
        waveWritten = true;
        platform::DosError e = ApplyWavePlan(wave, plan);
        if (e == 0) e = wave.flush();
        if (e != 0) return abandon(e);
    }
    if (journaled) {
        mayBeCommitted = true;  // even when the mark fails, its byte may have been written
        if (platform::DosError e = markJournal(journalPath, kCommitted)) return abandon(e);
    }
    if (!inPlace) {
        if (platform::DosError e = platform::replaceFile(temp, n.Sidecar, true)) return abandon(e);
        (void)platform::syncDirectoryOf(n.Sidecar);  // the rename is done either way
    } else if (platform::DosError e = rewriteInPlace(n.Sidecar, in.SidecarText)) {
        // The old text goes back over what the failed rewrite left. Should that fail too, the
        // sidecar is neither old nor new: a committed journal is then kept (the WAVE file
        // stays new) and the next load or save finishes the save, writing the new sidecar;
        // without a journal nothing can mend it, and the rewrite's error is reported.
        if (rewriteInPlace(n.Sidecar, side.oldText) != platform::errNone && journaled) return e;
        return abandon(e);
    }
    if (journaled) {
        // Should this fail, the committed journal is finished (removed) by the next load.
        if (platform::removeEntry(journalPath) == 0) (void)platform::syncDirectoryOf(journalPath);
    }
    if (in.IsWave) (void)wave.close();  // synced already: nothing a close could lose
    // The save is done; an envelope whose stamp could not follow is only made again later.
    if (envelopeWasFresh) (void)RestampEnvelope(in.RecordingPath);
    return platform::errNone;
}

}  // namespace descriptions
