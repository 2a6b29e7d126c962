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
constexpr char kJournalMagic[4] = {'S', 'V', 'J', '1'};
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

struct Journal {
    bool Committed = false;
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

std::string encode(const Journal& j) {
    std::string payload;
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
    uint8_t isWave = 0;
    uint64_t oldLength = 0;
    uint32_t count = 0;
    if (!r.text(j.TempName) || !r.text(j.SidecarText) || !r.u8(isWave) || !r.u64(oldLength) ||
        !r.u32(count)) {
        return false;
    }
    j.IsWave = isWave != 0;
    j.OldLength = static_cast<int64_t>(oldLength);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t offset = 0;
        FileRegion region;
        if (!r.u64(offset) || !r.text(region.Bytes)) return false;
        region.Offset = static_cast<int64_t>(offset);
        j.Undo.push_back(std::move(region));
    }
    // A temporary name is one of ours: a plain name in the recording's directory.
    if (j.TempName.find_first_of("\\/:") != std::string::npos) return false;
    return r.atEnd() && j.OldLength >= 0;
}

// Creates the journal (never over anything) and syncs it and its directory entry. On
// failure the journal is gone again.
int writeJournal(const std::string& path, const Journal& j) {
    const std::string bytes = encode(j);
    platform::File f;
    if (int e = f.createExclusive(path)) return e;
    int err = f.write(bytes.data(), bytes.size());
    if (err == 0) err = f.flush();
    const int closeErr = f.close();
    if (err == 0) err = closeErr;
    if (err == 0) err = platform::syncDirectoryOf(path);
    if (err != 0) (void)platform::removeEntry(path);  // the write's error is the one to report
    return err;
}

int markCommitted(const std::string& path) {
    platform::File f;
    if (int e = f.openNoFollow(path, platform::FileAccess::ReadWrite)) return e;
    int err = f.seek(kStateOffset);
    if (err == 0) err = f.write(&kCommitted, 1);
    if (err == 0) err = f.flush();
    const int closeErr = f.close();
    return err != 0 ? err : closeErr;
}

int readSmallFile(const std::string& path, int64_t limit, std::string& out) {
    out.clear();
    platform::File f;
    if (int e = f.openNoFollow(path, platform::FileAccess::ReadOnly)) return e;
    int64_t size = 0;
    if (int e = f.size(size)) return e;
    if (size > limit) return errBadFormat;
    out.resize(static_cast<std::size_t>(size));
    if (int e = f.readExact(out.data(), out.size())) return e;
    return f.close();
}

// Writes text over the sidecar in place (owner, mode and links stay) and syncs it.
int rewriteInPlace(const std::string& path, const std::string& text) {
    platform::File f;
    if (int e = f.openNoFollow(path, platform::FileAccess::ReadWrite)) return e;
    int err = f.write(text.data(), text.size());
    if (err == 0) err = f.seek(static_cast<int64_t>(text.size()));
    if (err == 0) err = f.truncate();
    if (err == 0) err = f.flush();
    const int closeErr = f.close();
    return err != 0 ? err : closeErr;
}

int writeNewSidecar(const std::string& path, const std::string& text,
                    const platform::FileInfo* keep) {
    platform::File f;
    if (int e = f.createExclusive(path)) return e;
    int err = f.write(text.data(), text.size());
    if (err == 0 && keep != nullptr) err = f.setOwnerAndMode(keep->owner, keep->group, keep->mode);
    if (err == 0) err = f.flush();
    const int closeErr = f.close();
    return err != 0 ? err : closeErr;
}

bool exists(const std::string& path) {
    platform::FileInfo info;
    return platform::entryInfoExact(path, info) == 0;
}

}  // namespace

std::string UniqueTempPathFor(const std::string& winPath) {
    const std::string dir = dirOf(winPath);
    return dir + uniqueTempName(winPath.substr(dir.size()));
}

std::string SaveJournalPathOf(const std::string& recordingPath) {
    return journalPathOf(recordingPath);
}

int RecoverInterruptedSave(const std::string& recordingPath) {
    // A directory without any journal answers from the name resolver's table of it.
    if (!platform::mayHoldHiddenNameEndingWith(recordingPath, kJournalSuffix)) return 0;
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
            return 0;
        }
    }
    if (!exists(journalPathOf(recordingPath))) return 0;
    const SaveNames n = namesOf(recordingPath);
    RecordingLock lock;
    const int lockErr = lock.acquire(recordingPath);
    // The sidecar of a recording that is gone is still finished or undone.
    if (lockErr != 0 && lockErr != platform::errFileNotFound) return lockErr;
    platform::FileInfo info;
    if (platform::entryInfoExact(n.Journal, info) != 0) return 0;  // another process did it
    Journal j;
    std::string bytes;
    const bool ours = info.isRegular && !info.isLink &&
                      readSmallFile(n.Journal, kMaxJournal, bytes) == 0 && decode(bytes, j);
    if (ours) {
        const std::string temp = j.TempName.empty() ? std::string() : n.Dir + j.TempName;
        if (j.Committed) {
            // Finish: the WAVE file is already new; the sidecar follows.
            if (temp.empty()) {
                if (int e = rewriteInPlace(n.Sidecar, j.SidecarText)) return e;
            } else if (exists(temp)) {
                if (int e = platform::replaceFile(temp, n.Sidecar, true)) return e;
                // A directory that cannot be synced still holds the new name.
                (void)platform::syncDirectoryOf(n.Sidecar);
            }
        } else {
            // Undo: the sidecar was not touched yet; the WAVE file gets its old bytes back.
            if (j.IsWave) {
                platform::File w;
                int err = w.open(recordingPath, platform::FileAccess::ReadWrite);
                if (err == 0) err = RestoreRegions(w, j.Undo, j.OldLength);
                if (err == 0) err = w.flush();
                if (err != 0) return err;
            }
            // A temporary file left behind is only clutter; the undo itself is done.
            if (!temp.empty() && exists(temp)) (void)platform::removeEntry(temp);
        }
    }
    // A journal cut short by a crash was written before anything else: nothing to undo.
    if (int e = platform::removeEntry(n.Journal)) return e;
    (void)platform::syncDirectoryOf(n.Journal);  // the journal is gone either way
    return 0;
}

int SaveDescriptionFiles(const DescriptionFiles& in) {
    RecordingLock lock;
    const int lockErr = lock.acquire(in.RecordingPath);
    // A sidecar may be written for an MPEG recording that is gone; there is nothing to lock.
    if (lockErr != 0 && (in.IsWave || lockErr != platform::errFileNotFound)) return lockErr;
    if (int e = RecoverInterruptedSave(in.RecordingPath)) return e;
    const SaveNames n = namesOf(in.RecordingPath);
    // The description changes the WAVE file's size and time but not its audio: an envelope
    // made from this audio stays fresh (its stamp follows the file), a stale one stays stale.
    const bool envelopeWasFresh =
        in.IsWave && CheckEnvelope(in.RecordingPath).State == EnvelopeState::Fresh;

    // Everything that can refuse the save does so before the first write.
    platform::File wave;
    WavePlan plan;
    if (in.IsWave) {
        if (int e = wave.open(in.RecordingPath, platform::FileAccess::ReadWrite)) return e;
        if (int e = PlanWaveRewrite(wave, in.InfoChunk, in.FormatFields, plan)) return e;
    }
    // The sidecar's name is exact: a case twin's sidecar is never the one written.
    platform::FileInfo old;
    const int se = platform::entryInfoExact(n.Sidecar, old);
    const bool sidecarExists = se == 0;
    if (se != 0 && se != platform::errFileNotFound) return se;
    if (sidecarExists) {
        if (old.isLink || !old.isRegular) return errSidecarNotRegular;
        if (platform::isReadOnly(n.Sidecar)) return platform::errAccessDenied;
    }
    // A new file would belong to this user: a sidecar it cannot give back to its owner is
    // rewritten in place instead.
    bool inPlace = sidecarExists && !platform::canGiveOwnership(old.owner, old.group);
    std::string oldText;
    if (inPlace) {
        if (int e = readSmallFile(n.Sidecar, kMaxSidecarRead, oldText)) return e;
    }

    Journal j;
    j.TempName = inPlace ? std::string() : uniqueTempName(n.SidecarName);
    j.SidecarText = in.SidecarText;
    j.IsWave = in.IsWave;
    j.OldLength = plan.OldLength;
    j.Undo = plan.Undo;
    bool journaled = true;
    if (int e = writeJournal(n.Journal, j)) {
        // A directory this user cannot add a name to has room for neither a journal nor a
        // new sidecar: the sidecar is rewritten in place, without a journal.
        const bool dirClosed = e == platform::errAccessDenied || e == platform::errWriteProtected;
        if (!dirClosed || !sidecarExists) return e;
        if (!inPlace) {
            if (int e2 = readSmallFile(n.Sidecar, kMaxSidecarRead, oldText)) return e2;
        }
        journaled = false;
        inPlace = true;
    }
    const std::string temp = inPlace ? std::string() : n.Dir + j.TempName;

    bool waveWritten = false;
    auto abandon = [&](int err) {
        if (waveWritten) {
            int undo = UndoWavePlan(wave, plan);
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
        if (int e = writeNewSidecar(temp, in.SidecarText, sidecarExists ? &old : nullptr)) {
            return abandon(e);
        }
    }
    if (in.IsWave) {
        waveWritten = true;
        int e = ApplyWavePlan(wave, plan);
        if (e == 0) e = wave.flush();
        if (e != 0) return abandon(e);
    }
    if (journaled) {
        if (int e = markCommitted(n.Journal)) return abandon(e);
    }
    if (!inPlace) {
        if (int e = platform::replaceFile(temp, n.Sidecar, true)) return abandon(e);
        (void)platform::syncDirectoryOf(n.Sidecar);  // the rename is done either way
    } else if (int e = rewriteInPlace(n.Sidecar, in.SidecarText)) {
        rewriteInPlace(n.Sidecar, oldText);
        return abandon(e);
    }
    if (journaled) {
        // Should this fail, the committed journal is finished (removed) by the next load.
        if (platform::removeEntry(n.Journal) == 0) (void)platform::syncDirectoryOf(n.Journal);
    }
    if (in.IsWave) (void)wave.close();  // synced already: nothing a close could lose
    // The save is done; an envelope whose stamp could not follow is only made again later.
    if (envelopeWasFresh) (void)RestampEnvelope(in.RecordingPath);
    return 0;
}

}  // namespace descriptions
