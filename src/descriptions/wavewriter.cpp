// Writing the format fields, the data size and the description chunk into a WAVE file so
// that the file stays valid after every operation (see the header for the order).
#include "descriptions/wavewriter.h"

#include <algorithm>

#include "platform/file.h"

namespace descriptions {

namespace {

int writeAt(platform::File& f, int64_t pos, const std::string& bytes) {
    if (int e = f.seek(pos)) return e;
    return f.write(bytes.data(), bytes.size());
}

int rewrite(platform::File& f, const std::string& infoChunk, const FormatFieldsFn& formatFields) {
    const RiffLayout L = ScanRiffLayout(f);
    if (L.IoError != 0) return L.IoError;
    if (!L.writable()) return errBadFormat;

    // 1. Format fields, inside the real "fmt " chunk.
    if (formatFields) {
        const RiffChunk* fmt = L.fmt();
        if (fmt == nullptr) return errBadFormat;
        std::array<uint8_t, 16> fields{};
        if (int e = formatFields(L, fields)) return e;
        if (fields != L.Format.Raw) {
            const std::string bytes(reinterpret_cast<const char*>(fields.data()), fields.size());
            if (int e = writeAt(f, fmt->BodyOffset(), bytes)) return e;
        }
    }

    // 2. A data chunk that runs to the end of the file gets its real size before anything is
    // put behind it; otherwise a description appended now would be played as audio.
    if (L.DataToEnd) {
        const RiffChunk& data = *L.data();
        if (int e = writeAt(f, data.Offset + 4, U32Bytes(static_cast<uint32_t>(data.Size)))) {
            return e;
        }
    }

    // 3. Where the new chunk goes.
    const int64_t len = L.FileLength;
    const RiffChunk* last = L.Chunks.empty() ? nullptr : &L.Chunks.back();
    const bool replaceLast = last != nullptr && last->IsInfoList();
    int64_t at = 0;       // where the new bytes start
    int64_t oldSize = 0;  // bytes of the old chunk they replace
    std::string bytes;    // what is written at `at`
    if (replaceLast) {
        at = last->Offset;
        oldSize = std::min(last->PaddedEnd(), L.TrailerStart) - at;
        bytes = infoChunk;
    } else {
        at = L.TrailerStart;
        // The last chunk lacks its pad byte: supply it before anything follows.
        if (L.MissingPad) bytes.push_back('\0');
        bytes += infoChunk;
    }
    const int64_t newEnd = at + static_cast<int64_t>(bytes.size());
    if (newEnd - 8 > static_cast<int64_t>(UINT32_MAX)) return errBadFormat;
    const uint32_t newRiffSize = static_cast<uint32_t>(newEnd - 8);

    std::string trailer;
    if (L.TrailerStart < len) {
        trailer.resize(static_cast<std::size_t>(len - L.TrailerStart));
        if (int e = f.seek(L.TrailerStart)) return e;
        if (int e = f.readExact(trailer.data(), trailer.size())) return e;
    }
    const int64_t newLength = newEnd + static_cast<int64_t>(trailer.size());
    const bool shrinks = static_cast<int64_t>(bytes.size()) < oldSize;
    bool riffSizeWritten = false;

    if (trailer.empty()) {
        if (!shrinks) {
            if (!bytes.empty()) {
                if (int e = writeAt(f, at, bytes)) return e;
            }
        } else {
            if (!bytes.empty()) {
                // The rest of the old chunk becomes a JUNK chunk in the same write, so the
                // chunk walk ends at the end of the file until the file is cut.
                const int64_t rest = oldSize - static_cast<int64_t>(bytes.size()) - 8;
                const std::string filler =
                    "JUNK" + U32Bytes(static_cast<uint32_t>(std::max<int64_t>(0, rest)));
                if (int e = writeAt(f, at, bytes + filler)) return e;
            }
            if (int e = f.seek(newEnd)) return e;
            if (int e = f.truncate()) return e;
        }
    } else {
        // A shrinking chunk in front of a trailer: the RIFF size first, so that whatever is
        // left behind the new chunk until the cut lies outside the declared RIFF.
        if (shrinks) {
            if (int e = writeAt(f, 4, U32Bytes(newRiffSize))) return e;
            riffSizeWritten = true;
        }
        if (!bytes.empty() || oldSize > 0) {
            if (int e = writeAt(f, at, bytes + trailer)) return e;
        }
        if (shrinks) {
            if (int e = f.seek(newLength)) return e;
            if (int e = f.truncate()) return e;
        }
    }

    // 4. Earlier description chunks stay as they are but under another name.
    const std::size_t keep = replaceLast ? L.Chunks.size() - 1 : L.Chunks.size();
    for (std::size_t i = 0; i < keep; ++i) {
        if (L.Chunks[i].IsInfoList()) {
            if (int e = writeAt(f, L.Chunks[i].Offset, "JUNK")) return e;
        }
    }

    // 5. The RIFF size.
    if (!riffSizeWritten && newRiffSize != L.RiffSize) {
        if (int e = writeAt(f, 4, U32Bytes(newRiffSize))) return e;
    }
    return 0;
}

}  // namespace

int RewriteWaveChunks(const std::string& path, const std::string& infoChunk,
                      const FormatFieldsFn& formatFields) {
    platform::File f;
    if (int e = f.open(path)) return e;
    const int err = rewrite(f, infoChunk, formatFields);
    const int closeErr = f.close();
    return err != 0 ? err : closeErr;
}

}  // namespace descriptions
