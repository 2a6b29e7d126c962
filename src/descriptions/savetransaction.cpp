// The description save as one transaction over the recording and its sidecar (see the
// header for the steps and why they come in this order).
#include "descriptions/savetransaction.h"

#include <random>

#include "descriptions/envelope.h"
#include "descriptions/recordinglock.h"
#include "descriptions/riffchunks.h"
#include "descriptions/sidecar.h"
#include "platform/codepage.h"
#include "platform/dirlisting.h"
#include "platform/doserror.h"
#include "platform/file.h"
#include "platform/filesystem.h"

namespace descriptions {

namespace {

// A journal never holds more than the undo of one description chunk and one trailer (each
// at most 1 MB) and a sidecar; anything larger is not one of ours.
constexpr int64_t kMaxJournal = 8 * 1024 * 1024;
constexpr char kJournalMagic[4] = {'S', 'V', 'J', '2'};
constexpr int64_t kStateOffset = 4;
constexpr char kPrepared = 'P';
constexpr char kCommitted = 'C';
constexpr const char* kJournalSuffix = ".svjournal";

// Paths of one recording's save; every name the save makes is hidden (begins with a dot),
// so the catalog never lists it.
struct SaveNames {
    std::string Dir;      // the recording's directory with its final backslash
    std::string Journal;  // Windows path
    std::string Sidecar;  // Windows path
    std::string SidecarName;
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

std::string journalPathOf(const std::string& recordingPath) {
    return dirOf(recordingPath) + "." + hostNameOf(recordingPath) + kJournalSuffix;
}

SaveNames namesOf(const std::string& recordingPath) {
    SaveNames n;
    n.Dir = dirOf(recordingPath);
    n.Journal = journalPathOf(recordingPath);
    n.Sidecar = SidecarPathOf(recordingPath);
    n.SidecarName = hostNameOf(n.Sidecar);
    return n;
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

// ---- The journal ---------------------------------------------------------------------------

// What a file was when the save began: a journal names the recording and the sidecar it
// belongs to by these, so it is never applied to other files.
struct Identity {
    bool Present = false;
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
};

struct Journal {
    bool Committed = false;
    std::string RecordingName;  // the recording's name in its directory (as the host spells it)
    Identity Recording;
    Identity Sidecar;
    std::string TempName;  // the new sidecar's name in the directory; empty: rewritten in place
    std::string SidecarText;
    bool IsWave = false;
    int64_t OldLength = 0;
    std::vector<FileRegion> Undo;
};

void putU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void putText(std::string& out, const std::string& s) {
    out += U32Bytes(static_cast<uint32_t>(s.size()));
    out += s;
}

uint32_t checksum(std::string_view s) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (const char c : s) {
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return h;
}

void putIdentity(std::string& out, const Identity& id) {
    out.push_back(id.Present ? 1 : 0);
    putU64(out, id.Device);
    putU64(out, id.Inode);
    putU64(out, static_cast<uint64_t>(id.Size));
}

std::string encode(const Journal& j) {
    std::string payload;
    putText(payload, j.RecordingName);
    putIdentity(payload, j.Recording);
    putIdentity(payload, j.Sidecar);
    putText(payload, j.TempName);
    putText(payload, j.SidecarText);
    payload.push_back(j.IsWave ? 1 : 0);
    putU64(payload, static_cast<uint64_t>(j.OldLength));
    payload += U32Bytes(static_cast<uint32_t>(j.Undo.size()));
    for (const FileRegion& r : j.Undo) {
        putU64(payload, static_cast<uint64_t>(r.Offset));
        putText(payload, r.Bytes);
    }
    std::string out(kJournalMagic, 4);
    out.push_back(j.Committed ? kCommitted : kPrepared);
    out.append(3, '\0');
    out += U32Bytes(static_cast<uint32_t>(payload.size()));
    out += U32Bytes(checksum(payload));
    return out + payload;
}

// Reads what encode wrote; false for anything else (a journal cut short by a crash).
class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}
    bool u8(uint8_t& v) {
        if (s_.size() - i_ < 1) return false;
        v = static_cast<uint8_t>(s_[i_++]);
        return true;
    }
    bool u32(uint32_t& v) {
        if (s_.size() - i_ < 4) return false;
        v = GetU32(reinterpret_cast<const uint8_t*>(s_.data() + i_));
        i_ += 4;
        return true;
    }
    bool u64(uint64_t& v) {
        uint32_t lo = 0, hi = 0;
        if (!u32(lo) || !u32(hi)) return false;
        v = (static_cast<uint64_t>(hi) << 32) | lo;
        return true;
    }
    bool text(std::string& out) {
        uint32_t n = 0;
        if (!u32(n) || n > s_.size() - i_) return false;
        out.assign(s_.substr(i_, n));
        i_ += n;
        return true;
    }
    bool atEnd() const { return i_ == s_.size(); }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

bool decode(const std::string& bytes, Journal& j) {
    if (bytes.size() < 16 || bytes.compare(0, 4, kJournalMagic, 4) != 0) return false;
    const char state = bytes[kStateOffset];
    if (state != kPrepared && state != kCommitted) return false;
    j.Committed = state == kCommitted;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint32_t size = GetU32(p + 8);
    if (size != bytes.size() - 16) return false;
    const std::string_view payload(bytes.data() + 16, size);
    if (GetU32(p + 12) != checksum(payload)) return false;
    Reader r(payload);
    auto identity = [&r](Identity& id) {
        uint8_t present = 0;
        uint64_t size = 0;
        if (!r.u8(present) || present > 1 || !r.u64(id.Device) || !r.u64(id.Inode) ||
            !r.u64(size) || size > static_cast<uint64_t>(INT64_MAX)) {
            return false;
        }
        id.Present = present != 0;
        id.Size = static_cast<int64_t>(size);
        return true;
    };
    uint8_t isWave = 0;
    uint64_t oldLength = 0;
    uint32_t count = 0;
    if (!r.text(j.RecordingName) || !identity(j.Recording) || !identity(j.Sidecar) ||
        !r.text(j.TempName) || !r.text(j.SidecarText) || !r.u8(isWave) || isWave > 1 ||
        !r.u64(oldLength) || oldLength > static_cast<uint64_t>(INT64_MAX) || !r.u32(count)) {
        return false;
    }
    j.IsWave = isWave != 0;
    j.OldLength = static_cast<int64_t>(oldLength);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t offset = 0;
        FileRegion region;
        if (!r.u64(offset) || !r.text(region.Bytes)) return false;
        if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
        region.Offset = static_cast<int64_t>(offset);
        j.Undo.push_back(std::move(region));
    }
    return r.atEnd();
}

// Creates the journal and syncs it and its directory entry. It appears whole or not at all
// where the file system has files without a name (written first, named last), so a journal
// cut short is never one of ours; elsewhere it is created by its name, never over anything.
// On failure the journal is gone again.
[[nodiscard]] platform::DosError writeJournal(const std::string& path, const Journal& j) {
    const std::string bytes = encode(j);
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

// ---- Whether a journal is this recording's own ---------------------------------------------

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

// Whether the sidecar is still the one the save began with (or still missing).
bool sidecarAsAtStart(const SaveNames& n, const Identity& id) {
    platform::FileInfo si;
    const platform::DosError e = platform::entryInfoExact(n.Sidecar, si);
    if (!id.Present) return e == platform::errFileNotFound;
    return e == 0 && si.isRegular && !si.isLink && sameFile(si, id);
}

struct JournalAssessment {
    JournalVerdict Verdict = JournalVerdict::None;
    const char* Reason = "";
    Journal J;
    uint32_t Owner = 0;  // the journal's owner
};

JournalAssessment foreign(const char* reason) {
    JournalAssessment a;
    a.Verdict = JournalVerdict::Foreign;
    a.Reason = reason;
    return a;
}

// A journal is acted on only when it is what a save of this very recording wrote: a plain
// file whose owner could have written the recording, naming the recording by its name and
// identity, its temporary name of the save's own form, its undo within the recording as it
// was. Anyone who may add names to a shared directory can put a file there; nothing of such
// a file is trusted.
JournalAssessment assessJournal(const std::string& recordingPath, const SaveNames& n) {
    platform::FileInfo ji;
    const int je = platform::entryInfoExact(n.Journal, ji);
    if (je == platform::errFileNotFound || je == platform::errPathNotFound) return {};
    if (je != 0) return foreign("dziennika nie można odczytać");
    if (ji.isLink || !ji.isRegular || ji.links != 1) return foreign("dziennik nie jest zwykłym zbiorem");
    if (ji.size > kMaxJournal || ji.size < 16) return foreign("dziennik uszkodzony");
    // The sidecar of an MPEG recording that is gone is still saved: then the sidecar, not the
    // recording, tells who could have written the journal.
    platform::FileInfo ri;
    const platform::DosError re = platform::entryInfo(recordingPath, ri);
    const bool recordingThere = re == 0;
    if (re != 0 && re != platform::errFileNotFound) return foreign("dziennik bez swojego nagrania");
    if (recordingThere && (ri.isLink || !ri.isRegular))
        return foreign("dziennik bez swojego nagrania");
    if (recordingThere && !platform::userCouldWrite(ji.owner, ri))
        return foreign("dziennik zapisał ktoś, kto nie może zapisywać nagrania");
    platform::File f;
    if (f.openNoFollow(n.Journal, platform::FileAccess::ReadOnly) != 0)
        return foreign("dziennika nie można odczytać");
    platform::FileInfo opened;
    std::string bytes;
    if (f.info(opened) != 0 || opened.device != ji.device || opened.inode != ji.inode ||
        opened.owner != ji.owner || opened.size > kMaxJournal) {
        return foreign("dziennik zmienił się w czasie odczytu");
    }
    bytes.resize(static_cast<std::size_t>(opened.size));
    if (f.readExact(bytes.data(), bytes.size()) != 0) return foreign("dziennika nie można odczytać");
    (void)f.close();  // read whole; nothing a close could lose

    JournalAssessment a;
    if (!decode(bytes, a.J)) return foreign("dziennik uszkodzony albo obcy");
    const Journal& j = a.J;
    if (j.Recording.Present != recordingThere || j.RecordingName != hostNameOf(recordingPath) ||
        (recordingThere && !sameFile(ri, j.Recording))) {
        return foreign("dziennik innego nagrania");
    }
    if (!recordingThere) {
        platform::FileInfo si;
        if (j.IsWave) return foreign("dziennik bez swojego nagrania");
        if (j.Sidecar.Present && (platform::entryInfoExact(n.Sidecar, si) != 0 ||
                                  !platform::userCouldWrite(ji.owner, si))) {
            return foreign("dziennik zapisał ktoś, kto nie może zapisywać opisu");
        }
    }
    if (!j.TempName.empty() && !isTempNameOf(j.TempName, n.SidecarName))
        return foreign("dziennik wskazuje obcy zbiór");
    if (j.IsWave) {
        if (j.OldLength != j.Recording.Size) return foreign("dziennik niezgodny z nagraniem");
        int64_t undone = 0;
        for (const FileRegion& r : j.Undo) {
            const auto len = static_cast<int64_t>(r.Bytes.size());
            if (r.Offset < 0 || r.Offset > j.Recording.Size || len > j.Recording.Size - r.Offset)
                return foreign("dziennik niezgodny z nagraniem");
            undone += len;
        }
        // A save shortens the file at most by the tail its undo holds.
        if (j.Recording.Size > ri.size + undone) return foreign("dziennik niezgodny z nagraniem");
    } else if (!j.Undo.empty() || j.OldLength != 0) {
        return foreign("dziennik niezgodny z nagraniem");
    }
    // The sidecar is the one the save began with until the new one is put in place (a
    // committed save whose new sidecar is already in place has nothing left to do to it).
    const std::string temp = j.TempName.empty() ? std::string() : n.Dir + j.TempName;
    const bool sidecarPending = !j.Committed || temp.empty() || exists(temp);
    if (j.TempName.empty() && !j.Sidecar.Present) return foreign("dziennik niezgodny z opisem");
    if (sidecarPending && !sidecarAsAtStart(n, j.Sidecar))
        return foreign("dziennik niezgodny z opisem");
    a.Verdict = JournalVerdict::Genuine;
    a.Owner = ji.owner;
    return a;
}

// The temporary sidecar a genuine journal names, when it is what the save made.
bool isOwnTemp(const std::string& temp, uint32_t owner) {
    platform::FileInfo ti;
    return platform::entryInfoExact(temp, ti) == 0 && ti.isRegular && !ti.isLink &&
           ti.links == 1 && ti.owner == owner;
}

// Finishes (committed) or undoes (prepared) the save a genuine journal describes.
[[nodiscard]] platform::DosError applyJournal(const std::string& recordingPath, const SaveNames& n,
                                              const JournalAssessment& a) {
    const Journal& j = a.J;
    const std::string temp = j.TempName.empty() ? std::string() : n.Dir + j.TempName;
    if (j.Committed) {
        // Finish: the WAVE file is already new; the sidecar follows.
        if (temp.empty()) {
            if (!sidecarAsAtStart(n, j.Sidecar)) return platform::errForeignJournal;
            if (platform::DosError e = rewriteInPlace(n.Sidecar, j.SidecarText)) return e;
        } else if (exists(temp)) {
            // Gone: the rename was made before the crash.
            if (!isOwnTemp(temp, a.Owner) || !sidecarAsAtStart(n, j.Sidecar))
                return platform::errForeignJournal;
            if (platform::DosError e = platform::replaceFile(temp, n.Sidecar, true)) return e;
            // A directory that cannot be synced still holds the new name.
            (void)platform::syncDirectoryOf(n.Sidecar);
        }
        return platform::errNone;
    }
    // Undo: the sidecar was not touched yet; the WAVE file gets its old bytes back.
    if (j.IsWave) {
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

}  // namespace

std::string UniqueTempPathFor(const std::string& winPath) {
    const std::string dir = dirOf(winPath);
    return dir + uniqueTempName(winPath.substr(dir.size()));
}

std::string SaveJournalPathOf(const std::string& recordingPath) {
    return journalPathOf(recordingPath);
}

platform::DosError RecoverInterruptedSave(const std::string& recordingPath, JournalRole role) {
    // A directory without any journal answers from the name resolver's table of it.
    if (!platform::mayHoldHiddenNameEndingWith(recordingPath, kJournalSuffix))
        return platform::errNone;
    // Every load asks: one lookup of a name that normally is not there. Where the recording
    // is found, its journal is the entry beside it under its host name (what journalPathOf
    // spells when that name has a Windows form): asked for there, the directory needs no
    // second look-up.
    const platform::HostPath h = platform::resolvePath(recordingPath);
    if (h.error == 0 && h.exists) {
        const std::size_t slash = h.host.find_last_of('/');
        const std::string hostName = h.host.substr(slash + 1);
        bool ok = true;
        (void)platform::utf8ToWin1250(hostName, &ok);
        platform::FileInfo info;
        if (ok && slash != std::string::npos && !hostName.empty() &&
            platform::hostEntryInfo(h.host.substr(0, slash + 1) + "." + hostName + kJournalSuffix,
                                    info) == platform::errFileNotFound) {
            return platform::errNone;
        }
    }
    if (!exists(journalPathOf(recordingPath))) return platform::errNone;
    const SaveNames n = namesOf(recordingPath);
    RecordingLock lock;
    const platform::DosError lockErr = lock.acquire(recordingPath);
    if (lockErr != 0 && lockErr != platform::errFileNotFound) return lockErr;
    JournalAssessment a = assessJournal(recordingPath, n);
    if (a.Verdict == JournalVerdict::None)
        return platform::errNone;  // another process dealt with it
    if (a.Verdict == JournalVerdict::Foreign) {
        // Never acted on and never removed: a reader reads the files as they are, a writer
        // refuses until somebody has looked at it.
        return role == JournalRole::Writer ? platform::errForeignJournal : platform::errNone;
    }
    // A reader that may not write the recording leaves a genuine journal to its writer.
    if (role == JournalRole::Reader && platform::isReadOnly(recordingPath))
        return platform::errNone;
    if (platform::DosError e = applyJournal(recordingPath, n, a)) return e;
    if (platform::DosError e = platform::removeEntry(n.Journal)) return e;
    (void)platform::syncDirectoryOf(n.Journal);  // the journal is gone either way
    return platform::errNone;
}

JournalCheck InspectSaveJournal(const std::string& recordingPath) {
    JournalCheck out;
    if (!platform::mayHoldHiddenNameEndingWith(recordingPath, kJournalSuffix)) return out;
    const SaveNames n = namesOf(recordingPath);
    if (!exists(n.Journal)) return out;
    const JournalAssessment a = assessJournal(recordingPath, n);
    out.JournalPath = n.Journal;
    out.Verdict = a.Verdict;
    out.Reason = a.Reason;
    return out;
}

// The sidecar as a save finds it, under its exact name (a case twin's sidecar is never the
// one written): whether it exists, and whether it is to be rewritten in place with its old
// text kept for putting back. A new file would belong to this user: a sidecar it cannot give
// back to its owner is rewritten in place instead. A link, anything but a regular file, or a
// sidecar this user may not write refuses the save.
namespace {

struct SidecarBeforeSave {
    platform::FileInfo old;
    bool exists = false;
    bool inPlace = false;
    std::string oldText;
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
    if (s.inPlace) return readSmallFile(sidecar, kMaxSidecarRead, s.oldText);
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
    j.OldLength = plan.OldLength;
    j.Undo = plan.Undo;
    return platform::errNone;
}

// The recording locked against other writers (a sidecar may be written for an MPEG recording
// that is gone: there is nothing to lock then), and a save of it that was cut off finished or
// undone first.
[[nodiscard]] platform::DosError lockForSave(RecordingLock& lock, const DescriptionFiles& in) {
    const platform::DosError lockErr = lock.acquire(in.RecordingPath);
    if (lockErr != 0 && (in.IsWave || lockErr != platform::errFileNotFound)) return lockErr;
    return RecoverInterruptedSave(in.RecordingPath, JournalRole::Writer);
}

}  // namespace

platform::DosError SaveDescriptionFiles(const DescriptionFiles& in) {
    RecordingLock lock;
    if (platform::DosError e = lockForSave(lock, in)) return e;
    const SaveNames n = namesOf(in.RecordingPath);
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
    if (platform::DosError e = writeJournal(n.Journal, j)) {
        // A directory this user cannot add a name to has room for neither a journal nor a
        // new sidecar: the sidecar is rewritten in place, without a journal.
        const bool dirClosed = e == platform::errAccessDenied || e == platform::errWriteProtected;
        if (!dirClosed || !side.exists) return e;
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
        if (mayBeCommitted && markJournal(n.Journal, kPrepared) != platform::errNone) return err;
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
        if (journaled) (void)platform::removeEntry(n.Journal);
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
        if (platform::DosError e = markJournal(n.Journal, kCommitted)) return abandon(e);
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
        if (platform::removeEntry(n.Journal) == 0) (void)platform::syncDirectoryOf(n.Journal);
    }
    if (in.IsWave) (void)wave.close();  // synced already: nothing a close could lose
    // The save is done; an envelope whose stamp could not follow is only made again later.
    if (envelopeWasFresh) (void)RestampEnvelope(in.RecordingPath);
    return platform::errNone;
}

}  // namespace descriptions
