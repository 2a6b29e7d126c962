// Planning and making the writes of a description save into a WAVE file (see the header).
#include "descriptions/wavewriter.h"

#include <algorithm>

#include "platform/file.h"

namespace descriptions {

namespace {

[[nodiscard]] platform::DosError readRegion(platform::File& f, int64_t at, int64_t n,
                                            std::string& out) {
    out.assign(static_cast<std::size_t>(n), '\0');
    if (n == 0) return platform::errNone;
    if (platform::DosError e = f.seek(at)) return e;
    return f.readExact(out.data(), out.size());
}

[[nodiscard]] platform::DosError writeRegion(platform::File& f, const FileRegion& r) {
    if (r.Bytes.empty()) return platform::errNone;
    if (platform::DosError e = f.seek(r.Offset)) return e;
    return f.write(r.Bytes.data(), r.Bytes.size());
}

[[nodiscard]] platform::DosError setLength(platform::File& f, int64_t length) {
    int64_t now = 0;
    if (platform::DosError e = f.size(now)) return e;
    if (now == length) return platform::errNone;
    if (platform::DosError e = f.seek(length)) return e;
    return f.truncate();
}

}  // namespace

platform::DosError PlanWaveRewrite(platform::File& f, const std::string& infoChunk,
                                   const FormatFieldsFn& formatFields, WavePlan& plan) {
    plan = WavePlan{};
    const RiffLayout L = ScanRiffLayout(f);
    if (L.IoError != 0) return L.IoError;
    if (!L.writable()) return platform::errBadFormat;
    plan.OldLength = L.FileLength;

    // 1. Format fields, inside the real "fmt " chunk.
    if (formatFields) {
        const RiffChunk* fmt = L.fmt();
        if (fmt == nullptr) return platform::errBadFormat;
        std::array<uint8_t, 16> fields{};
        if (platform::DosError e = formatFields(L, fields)) return e;
        if (fields != L.Format.Raw) {
            plan.Writes.push_back(
                {fmt->BodyOffset(),
                 std::string(reinterpret_cast<const char*>(fields.data()), fields.size())});
        }
    }

    // 2. A data chunk that runs to the end of the file gets its real size before anything is
    // put behind it; otherwise a description appended now would be played as audio.
    if (L.DataToEnd) {
        const RiffChunk& data = *L.data();
        plan.Writes.push_back({data.Offset + 4, U32Bytes(static_cast<uint32_t>(data.Size))});
    }

    // 3. Where the new chunk goes. An old description larger than the reader ever reads is
    // left in place as JUNK rather than copied into the journal.
    const RiffChunk* last = L.Chunks.empty() ? nullptr : &L.Chunks.back();
    const bool replaceLast =
        last != nullptr && last->IsInfoList() && last->Size <= kMaxDescriptionRead;
    int64_t at = 0;
    std::string bytes;
    if (replaceLast) {
        at = last->Offset;
        bytes = infoChunk;
    } else {
        at = L.TrailerStart;
        // The last chunk lacks its pad byte: supply it before anything follows.
        if (L.MissingPad) bytes.push_back('\0');
        bytes += infoChunk;
    }
    const int64_t newEnd = at + static_cast<int64_t>(bytes.size());
    if (newEnd - 8 > static_cast<int64_t>(UINT32_MAX)) return platform::errBadFormat;
    const uint32_t newRiffSize = static_cast<uint32_t>(newEnd - 8);
    std::string trailer;
    if (platform::DosError e =
            readRegion(f, L.TrailerStart, L.FileLength - L.TrailerStart, trailer))
        return e;
    const int64_t oldTail = L.FileLength - at;  // bytes from `at` on today
    std::string block = bytes + trailer;
    if (block.size() != static_cast<std::size_t>(oldTail) || !bytes.empty()) {
        if (!block.empty()) plan.Writes.push_back({at, std::move(block)});
    }
    plan.NewLength = newEnd + static_cast<int64_t>(trailer.size());

    // 4. Earlier description chunks stay as they are but under another name.
    const std::size_t keep = replaceLast ? L.Chunks.size() - 1 : L.Chunks.size();
    for (std::size_t i = 0; i < keep; ++i) {
        if (L.Chunks[i].IsInfoList()) plan.Writes.push_back({L.Chunks[i].Offset, "JUNK"});
    }

    // 5. The RIFF size.
    if (newRiffSize != L.RiffSize) plan.Writes.push_back({4, U32Bytes(newRiffSize)});

    // What all this overwrites or cuts off.
    for (const FileRegion& w : plan.Writes) {
        const int64_t end =
            std::min<int64_t>(w.Offset + static_cast<int64_t>(w.Bytes.size()), plan.OldLength);
        if (end <= w.Offset) continue;
        FileRegion old{w.Offset, {}};
        if (platform::DosError e = readRegion(f, w.Offset, end - w.Offset, old.Bytes)) return e;
        plan.Undo.push_back(std::move(old));
    }
    if (plan.NewLength < plan.OldLength) {
        FileRegion cut{plan.NewLength, {}};
        if (platform::DosError e =
                readRegion(f, plan.NewLength, plan.OldLength - plan.NewLength, cut.Bytes)) {
            return e;
        }
        plan.Undo.push_back(std::move(cut));
    }
    return platform::errNone;
}

platform::DosError ApplyWavePlan(platform::File& f, const WavePlan& plan) {
    for (const FileRegion& w : plan.Writes) {
        if (platform::DosError e = writeRegion(f, w)) return e;
    }
    return setLength(f, plan.NewLength);
}

platform::DosError RestoreRegions(platform::File& f, const std::vector<FileRegion>& undo,
                                  int64_t oldLength) {
    // The old length first: a cut-off tail is written back into room the file already has,
    // and what a failed write appended is gone before anything else can fail.
    int64_t now = 0;
    if (platform::DosError e = f.size(now)) return e;
    if (now > oldLength) {
        if (platform::DosError e = setLength(f, oldLength)) return e;
    }
    for (const FileRegion& r : undo) {
        if (platform::DosError e = writeRegion(f, r)) return e;
    }
    return setLength(f, oldLength);
}

platform::DosError UndoWavePlan(platform::File& f, const WavePlan& plan) {
    return RestoreRegions(f, plan.Undo, plan.OldLength);
}

platform::DosError RewriteWaveChunks(const std::string& path, const std::string& infoChunk,
                                     const FormatFieldsFn& formatFields) {
    platform::File f;
    if (platform::DosError e = f.open(path)) return e;
    WavePlan plan;
    platform::DosError err = PlanWaveRewrite(f, infoChunk, formatFields, plan);
    if (err == 0) {
        err = ApplyWavePlan(f, plan);
        // The write's error is the one to report; the undo puts back what it can.
        if (err != 0) (void)UndoWavePlan(f, plan);
    }
    const platform::DosError closeErr = f.close();
    return err != 0 ? err : closeErr;
}

}  // namespace descriptions
