// The save journal's two forms and the comparison of the files with what it proves.
#include "descriptions/savejournal.h"

#include <algorithm>

#include "descriptions/riffchunks.h"
#include "platform/file.h"

namespace descriptions::journal {

namespace {

// The first four bytes choose the form, and Decode tries "SVJ3" before "SVJ2"; the state byte
// follows at kStateOffset.
constexpr char kMagicV2[4] = {'S', 'V', 'J', '2'};
constexpr char kMagicV3[4] = {'S', 'V', 'J', '3'};

// Eight bytes, lowest first. Reader::u64 reads them back as two little-endian u32 halves, low half
// first, so the two sides agree.
void putU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// A 4-byte length, then the raw bytes; Reader::text accepts the length only if that many bytes are
// left.
void putText(std::string& out, const std::string& s) {
    out += U32Bytes(static_cast<uint32_t>(s.size()));
    out += s;
}
void putDigest(std::string& out, const Sha256Digest& d) {
    out.append(reinterpret_cast<const char*>(d.data()), d.size());
}
// 25 bytes in all: one flag byte (0 or 1, as Reader::flag demands), then device, inode and size at
// 8 bytes each.
void putIdentity(std::string& out, const Identity& id) {
    out.push_back(id.Present ? 1 : 0);
    putU64(out, id.Device);
    putU64(out, id.Inode);
    putU64(out, static_cast<uint64_t>(id.Size));
}

// The header's checksum finds a journal cut short or damaged; the digests inside prove the
// files, not the journal.
uint32_t checksum(std::string_view s) {
    // FNV-1a over the payload only; the 16-byte header is not covered. An empty payload yields the
    // offset basis 2166136261 unchanged.
    uint32_t h = 2166136261u;  // FNV-1a
    for (const char c : s) {
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return h;
}

// Reads what Encode wrote; every length is checked against what is left.
class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}
    // Every read checks before it advances, so i_ never passes s_.size() and `s_.size() - i_`
    // cannot wrap.
    bool u8(uint8_t& v) {
        if (s_.size() - i_ < 1) return false;
        v = static_cast<uint8_t>(s_[i_++]);
        return true;
    }
    // Any byte other than 0 or 1 fails, so a damaged flag rejects the whole journal.
    bool flag(bool& v) {
        uint8_t b = 0;
        if (!u8(b) || b > 1) return false;
        v = b != 0;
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
    // Lengths above INT64_MAX are refused. A negative int64 written by Encode, such as -1 stored
    // as all 0xFF bytes, therefore fails here.
    bool length(int64_t& v) {
        uint64_t u = 0;
        if (!u64(u) || u > static_cast<uint64_t>(INT64_MAX)) return false;
        v = static_cast<int64_t>(u);
        return true;
    }
    bool text(std::string& out) {
        uint32_t n = 0;
        // Compared with what is left rather than `i_ + n`, so a huge n cannot overflow the sum.
        if (!u32(n) || n > s_.size() - i_) return false;
        out.assign(s_.substr(i_, n));
        i_ += n;
        return true;
    }
    bool digest(Sha256Digest& d) {
        if (s_.size() - i_ < d.size()) return false;
        std::copy_n(s_.data() + i_, d.size(), reinterpret_cast<char*>(d.data()));
        i_ += d.size();
        return true;
    }
    bool identity(Identity& id) {
        return flag(id.Present) && u64(id.Device) && u64(id.Inode) && length(id.Size);
    }
    // Decode ends with this check, so bytes behind the last field make the journal invalid.
    bool atEnd() const { return i_ == s_.size(); }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

// The bytes of a region as the plan leaves it (before any cut).
std::string written(const FileRegion& r, const WavePlan& plan) {
    // Each plan write is laid over the part of r it overlaps; a later write wins where writes
    // overlap. Example: r at 100 with 10 bytes and w at 105 with 20 bytes give from=105 and
    // to=110, so w.Bytes[0..5) lands at out[5..10).
    std::string out = r.Bytes;
    const int64_t end = r.Offset + static_cast<int64_t>(r.Bytes.size());
    for (const FileRegion& w : plan.Writes) {
        const int64_t wEnd = w.Offset + static_cast<int64_t>(w.Bytes.size());
        const int64_t from = std::max(r.Offset, w.Offset);
        const int64_t to = std::min(end, wEnd);
        if (from >= to) continue;
        std::copy_n(w.Bytes.data() + (from - w.Offset), to - from, out.data() + (from - r.Offset));
    }
    return out;
}

}  // namespace

// The payload is built first so that its size and checksum can go into the 16-byte header: magic,
// state byte, three zero bytes, size at 8, checksum at 12. Version 2 leaves out NewLength and
// every digest.
std::string Encode(const Journal& j) {
    std::string p;
    putText(p, j.RecordingName);
    putIdentity(p, j.Recording);
    putIdentity(p, j.Sidecar);
    putText(p, j.TempName);
    putText(p, j.SidecarText);
    p.push_back(j.IsWave ? 1 : 0);
    putU64(p, static_cast<uint64_t>(j.OldLength));
    const bool v3 = j.Version >= 3;
    if (v3) putU64(p, static_cast<uint64_t>(j.NewLength));
    p += U32Bytes(static_cast<uint32_t>(j.Undo.size()));
    for (std::size_t i = 0; i < j.Undo.size(); ++i) {
        putU64(p, static_cast<uint64_t>(j.Undo[i].Offset));
        putText(p, j.Undo[i].Bytes);
        if (v3) {
            putDigest(p, Sha256Of(j.Undo[i].Bytes));
            // A missing After entry is written as a zero-filled digest, so each region keeps its
            // fixed number of fields.
            putDigest(p, i < j.After.size() ? j.After[i] : Sha256Digest{});
        }
    }
    if (v3) {
        putDigest(p, j.Appended);
        p.push_back(j.OldSidecarPresent ? 1 : 0);
        putDigest(p, j.OldSidecar);
        putU64(p, static_cast<uint64_t>(j.OldSidecarSize));
        putText(p, j.OldSidecarText);
    }
    std::string out(v3 ? kMagicV3 : kMagicV2, 4);
    out.push_back(j.Committed ? kCommitted : kPrepared);
    out.append(3, '\0');
    out += U32Bytes(static_cast<uint32_t>(p.size()));
    out += U32Bytes(checksum(p));
    return out + p;
}

// j is reset first, but on false it may still hold the fields read before the failure.
bool Decode(const std::string& bytes, Journal& j) {
    j = Journal{};
    if (bytes.size() < 16) return false;
    if (bytes.compare(0, 4, kMagicV3, 4) == 0) {
        j.Version = 3;
    } else if (bytes.compare(0, 4, kMagicV2, 4) == 0) {
        j.Version = 2;
    } else {
        return false;
    }
    const bool v3 = j.Version == 3;
    const char state = bytes[kStateOffset];
    if (state != kPrepared && state != kCommitted) return false;
    j.Committed = state == kCommitted;
    const auto* h = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint32_t size = GetU32(h + 8);
    // Safe from wrapping because at least 16 bytes were checked above. Any extra or missing byte
    // fails here, before the checksum is computed.
    if (size != bytes.size() - 16) return false;
    const std::string_view payload(bytes.data() + 16, size);
    if (GetU32(h + 12) != checksum(payload)) return false;
    Reader r(payload);
    uint32_t count = 0;
    if (!r.text(j.RecordingName) || !r.identity(j.Recording) || !r.identity(j.Sidecar) ||
        !r.text(j.TempName) || !r.text(j.SidecarText) || !r.flag(j.IsWave) ||
        !r.length(j.OldLength) || (v3 && !r.length(j.NewLength)) || !r.u32(count)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        FileRegion region;
        if (!r.length(region.Offset) || !r.text(region.Bytes)) return false;
        if (v3) {
            Sha256Digest before{}, after{};
            if (!r.digest(before) || !r.digest(after)) return false;
            // The old bytes are what the undo writes: they must be the ones the save read.
            if (before != Sha256Of(region.Bytes)) return false;
            // After stays index-parallel to Undo, which ProveRecording relies on through
            // j.After[i].
            j.After.push_back(after);
        }
        j.Undo.push_back(std::move(region));
    }
    if (v3) {
        if (!r.digest(j.Appended) || !r.flag(j.OldSidecarPresent) || !r.digest(j.OldSidecar) ||
            !r.length(j.OldSidecarSize) || !r.text(j.OldSidecarText)) {
            return false;
        }
    }
    // Trailing payload bytes that no field used reject the journal.
    return r.atEnd();
}

// Undo regions are split at NewLength. Example: a region at 90 with 20 bytes and NewLength 100
// become [90, 10 bytes] and [100, 10 bytes]. Each piece gets the digest of its bytes as the plan
// writes them.
void ProveWavePlan(const WavePlan& plan, Journal& j) {
    j.Version = 3;
    j.OldLength = plan.OldLength;
    j.NewLength = plan.NewLength;
    j.Undo.clear();
    j.After.clear();
    for (const FileRegion& r : plan.Undo) {
        const int64_t end = r.Offset + static_cast<int64_t>(r.Bytes.size());
        std::vector<FileRegion> pieces;
        if (r.Offset < plan.NewLength && end > plan.NewLength) {
            const auto head = static_cast<std::size_t>(plan.NewLength - r.Offset);
            pieces.push_back({r.Offset, r.Bytes.substr(0, head)});
            pieces.push_back({plan.NewLength, r.Bytes.substr(head)});
        } else {
            pieces.push_back(r);
        }
        for (FileRegion& piece : pieces) {
            j.After.push_back(Sha256Of(written(piece, plan)));
            j.Undo.push_back(std::move(piece));
        }
    }
    j.Appended = Sha256Digest{};
    if (plan.NewLength > plan.OldLength) {
        // The appended tail starts as zeros, and the plan's writes are laid over it; bytes no
        // write covers stay zero in the digest's input.
        FileRegion tail{plan.OldLength,
                        std::string(static_cast<std::size_t>(plan.NewLength - plan.OldLength), '\0')};
        j.Appended = Sha256Of(written(tail, plan));
    }
}

// A mismatch is not an error: the function returns errNone with Matches false. Only the file's
// size and read failures come back as errors.
platform::DosError ProveRecording(platform::File& f, const Journal& j, RecordingProof& out) {
    out = RecordingProof{};
    int64_t size = 0;
    if (platform::DosError e = f.size(size)) return e;
    if (size != j.OldLength && size != j.NewLength) return platform::errNone;
    // A growing save appends at most a description chunk and a trailer.
    if (j.NewLength > j.OldLength && j.NewLength - j.OldLength > kMaxJournal)
        return platform::errNone;
    // Example: OldLength 1000, NewLength 1200 and a file of 1000 bytes set AnyBefore, since the
    // size alone shows the old state.
    if (j.OldLength != j.NewLength) (size == j.OldLength ? out.AnyBefore : out.AnyAfter) = true;
    std::string bytes;
    for (std::size_t i = 0; i < j.Undo.size(); ++i) {
        const FileRegion& r = j.Undo[i];
        const int64_t end = r.Offset + static_cast<int64_t>(r.Bytes.size());
        if (r.Bytes.empty()) continue;
        // A region wholly behind the end is accepted only when the file was cut to a NewLength
        // below OldLength; that counts as the after state.
        if (r.Offset >= size) {
            // Cut off: only the save's own cut leaves the file this short.
            if (size != j.NewLength || j.NewLength >= j.OldLength) return platform::errNone;
            out.AnyAfter = true;
            continue;
        }
        if (end > size) return platform::errNone;
        bytes.resize(r.Bytes.size());
        if (platform::DosError e = f.readExactAt(r.Offset, bytes.data(), bytes.size())) return e;
        const bool before = bytes == r.Bytes;
        const bool after = Sha256Of(bytes) == j.After[i];
        if (!before && !after) return platform::errNone;
        // A region whose bytes the save did not change matches both states and sets neither flag.
        if (before != after) (before ? out.AnyBefore : out.AnyAfter) = true;
    }
    if (size == j.NewLength && j.NewLength > j.OldLength) {
        Sha256 tail;
        constexpr int64_t kPiece = 64 * 1024;
        // The tail is hashed in 64 KiB pieces, so the journal's size bound is not the only limit
        // on memory.
        for (int64_t at = j.OldLength; at < j.NewLength; at += kPiece) {
            bytes.resize(static_cast<std::size_t>(std::min(kPiece, j.NewLength - at)));
            if (platform::DosError e = f.readExactAt(at, bytes.data(), bytes.size())) return e;
            tail.update(bytes);
        }
        if (tail.finish() != j.Appended) return platform::errNone;
    }
    out.Matches = true;
    // A save never writes a byte of the audio nor cuts into it.
    const RiffLayout L = ScanRiffLayout(f, true);
    if (L.IoError != 0) return L.IoError;
    const RiffChunk* data = L.data();
    if (data == nullptr) {
        out.TouchesAudio = true;
        return platform::errNone;
    }
    const int64_t body = data->BodyOffset();
    const int64_t bodyEnd = body + data->Size;
    for (const FileRegion& r : j.Undo) {
        const int64_t end = r.Offset + static_cast<int64_t>(r.Bytes.size());
        if (r.Offset < bodyEnd && end > body) out.TouchesAudio = true;
    }
    // A shrink into the audio also counts. Example: body 44 and Size 1000 give bodyEnd 1044, so a
    // smaller length of 1040 sets TouchesAudio.
    if (std::min(j.OldLength, j.NewLength) < bodyEnd) out.TouchesAudio = true;
    return platform::errNone;
}

int64_t LargestSidecarOf(const Journal& j) {
    // The larger of the old size and the new text's size; ProveSidecar's in-between states never
    // exceed it.
    return std::max(j.OldSidecarSize, static_cast<int64_t>(j.SidecarText.size()));
}

SidecarProof ProveSidecar(const Journal& j, bool present, const std::string& bytes) {
    SidecarProof p;
    if (!present) {
        // A missing sidecar is old only when none existed; it is never new or in between.
        p.IsOld = !j.OldSidecarPresent;
        return p;
    }
    const std::string& now = j.SidecarText;
    p.IsOld = j.OldSidecarPresent && static_cast<int64_t>(bytes.size()) == j.OldSidecarSize &&
              Sha256Of(bytes) == j.OldSidecar;
    p.IsNew = bytes == now;
    // A save through a temporary file, or one where no sidecar existed, never leaves a mixed file,
    // so only IsOld and IsNew apply.
    if (!j.TempName.empty() || !j.OldSidecarPresent) return p;
    // Rewritten in place: the save writes the new text from the start and then cuts the file;
    // a failure puts the old text back the same way. So the file can hold the new text's
    // first k bytes over the old text, or the old text whole followed by more of the new.
    const std::string& old = j.OldSidecarText;
    // prefix is the length of the common start of the file and the new text.
    std::size_t prefix = 0;
    while (prefix < bytes.size() && prefix < now.size() && bytes[prefix] == now[prefix]) ++prefix;
    if (bytes.size() == std::max(old.size(), std::min(prefix, bytes.size()))) {
        // The shortest k whose old tail matches: every byte from k on is the old text's.
        std::size_t k = bytes.size();
        while (k > 0 && k <= old.size() && bytes[k - 1] == old[k - 1]) --k;
        // Example: old "abcdef", new "xyz", file "xycdef". prefix is 2 and the size 6 equals
        // max(6, 2); k falls from 6 to 2, and k <= prefix, so the file is in between.
        if (bytes.size() <= old.size() ? k <= prefix : prefix == bytes.size()) p.IsBetween = true;
    }
    // Example: old "ab", new "xyzw", file "abzw". The file starts with "ab", and the rest "zw"
    // equals new[2..4), so it counts as in between.
    if (bytes.size() > old.size() && bytes.size() <= now.size() &&
        bytes.compare(0, old.size(), old) == 0 &&
        bytes.compare(old.size(), std::string::npos, now, old.size(),
                      bytes.size() - old.size()) == 0) {
        p.IsBetween = true;
    }
    return p;
}

}  // namespace descriptions::journal
