// RIFF chunk access and the bounded scan of a WAVE file's chunks.
#include "descriptions/riffchunks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "descriptions/wavewriter.h"
#include "platform/file.h"
#include "services/texthelpers.h"

namespace descriptions {

uint16_t GetU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string U32Bytes(uint32_t v) {
    uint8_t b[4];
    PutU32(b, v);
    return std::string(reinterpret_cast<const char*>(b), 4);
}

bool IsPrintableId(const uint8_t* p) {
    for (int i = 0; i < 4; ++i) {
        if (p[i] < 0x20 || p[i] > 0x7E) return false;
    }
    return true;
}

std::string FourCC(std::string_view id) {
    std::string s(id.substr(0, 4));
    s.resize(4, ' ');
    return s;
}

namespace {

// Reads exactly n bytes at pos.
[[nodiscard]] platform::DosError readAt(platform::File& f, int64_t pos, void* buf, std::size_t n) {
    return f.readExactAt(pos, buf, n);
}

// Appends bytes at the end of an open file.
[[nodiscard]] platform::DosError appendBytes(platform::File& f, const std::string& bytes) {
    int64_t len = 0;
    if (platform::DosError e = f.size(len)) return e;
    if (platform::DosError e = f.seek(len)) return e;
    return f.write(bytes.data(), bytes.size());
}

// Opens path and checks that it begins with "RIFF".
[[nodiscard]] platform::DosError openRiff(platform::File& f, const std::string& path,
                                          bool& isRiff) {
    isRiff = false;
    if (platform::DosError e = f.open(path)) return e;
    char id[4];
    std::size_t got = 0;
    if (platform::DosError e = f.read(id, 4, got)) return e;
    isRiff = got == 4 && std::memcmp(id, "RIFF", 4) == 0;
    return platform::errNone;
}

}  // namespace

// ---- The original's operations -------------------------------------------------------------

int64_t ReadRiffSize(const std::string& path) {
    platform::File f;
    if (f.open(path) != 0) return -1;
    uint8_t head[8];
    if (f.readExact(head, 8) != 0 || std::memcmp(head, "RIFF", 4) != 0) return -1;
    return GetU32(head + 4);
}

void WriteRiffSize(const std::string& path, int64_t size) {
    platform::File f;
    bool isRiff = false;
    if (openRiff(f, path, isRiff) != 0 || !isRiff) return;
    if (size & 1) {
        if (appendBytes(f, std::string(1, '\0')) != 0) return;
        ++size;
    }
    const std::string bytes = U32Bytes(static_cast<uint32_t>(size));
    if (f.seek(4) != 0) return;
    // Like every helper here, it reports nothing; a failed write leaves the old size.
    (void)f.write(bytes.data(), 4);
}

void FixRiffSize(const std::string& path) {
    int64_t len = 0;
    {
        platform::File f;
        if (f.open(path) != 0 || f.size(len) != 0) return;
    }
    if (len >= 8) WriteRiffSize(path, len - 8);
}

void RemoveInfoChunk(const std::string& path) {
    // Reports nothing (see the header); a file it cannot change is left as it was.
    (void)RewriteWaveChunks(path, std::string());
}

int InfoItemSize(std::string_view text) {
    if (text.empty()) return 0;
    const int n = static_cast<int>(text.size()) + 1;
    return 8 + n + (n & 1);
}

std::string InfoItemBytes(std::string_view id, std::string_view text) {
    if (text.empty()) return {};
    std::string value = services::MazoviaToWin1250(text);
    value.push_back('\0');
    const uint32_t n = static_cast<uint32_t>(value.size());
    std::string item = FourCC(id) + U32Bytes(n) + value;
    if (n & 1) item.push_back('\0');
    return item;
}

void AppendFourCC(const std::string& path, std::string_view id) {
    platform::File f;
    if (f.open(path) != 0) return;
    (void)appendBytes(f, FourCC(id));  // reports nothing, like WriteRiffSize
}

void AppendChunkHeader(const std::string& path, std::string_view id, uint32_t size) {
    platform::File f;
    if (f.open(path) != 0) return;
    int64_t len = 0;
    if (f.size(len) != 0) return;
    std::string bytes = (len & 1) ? std::string(1, '\0') : std::string();
    bytes += FourCC(id) + U32Bytes(size);
    if (f.seek(len) != 0) return;
    (void)f.write(bytes.data(), bytes.size());  // reports nothing, like WriteRiffSize
}

void AppendInfoItem(const std::string& path, std::string_view id, std::string_view text) {
    const std::string item = InfoItemBytes(id, text);
    if (item.empty()) return;
    platform::File f;
    if (f.open(path) != 0) return;
    (void)appendBytes(f, item);  // reports nothing, like WriteRiffSize
}

bool FindChunk(const std::string& path, std::string_view id, uint32_t& size, int64_t& dataPos) {
    platform::File f;
    platform::DosError err = f.open(path);
    bool found = false;
    if (err == 0) {
        // The same walk the loader and the writer use, so they can never disagree about
        // where a chunk lies.
        const RiffLayout L = ScanRiffLayout(f);
        err = L.IoError;
        if (err == 0 && L.IsRiff) {
            size = 0;
            const std::string want = FourCC(id);
            for (const RiffChunk& c : L.Chunks) {
                if (c.Id == want) {
                    size = static_cast<uint32_t>(c.Size);
                    dataPos = c.BodyOffset();
                    found = true;
                    break;
                }
            }
        }
        const platform::DosError closeErr = f.close();
        if (err == 0) err = closeErr;
    }
    LastIoError = err;
    return found;
}

void BuildWaveHeader(const SygnalType& s, SygnalWAVType& wav) {
    uint8_t* h = wav.Header.data();
    const uint32_t dataBytes = static_cast<uint32_t>(s.DataLength) * 2u;
    std::memcpy(h, "RIFF", 4);
    PutU32(h + 4, dataBytes + 36);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    PutU32(h + 16, s.FmtSize);
    PutU16(h + 20, s.FormatTag);
    PutU16(h + 22, s.Channels);
    PutU32(h + 24, s.SampleRate);
    // Computed in floating point and truncated, as the original did.
    const double bytesPerSecond = static_cast<double>(s.SampleRate) * 2.0 * s.Channels;
    PutU32(h + 28, static_cast<uint32_t>(std::trunc(bytesPerSecond)));
    PutU16(h + 32, static_cast<uint16_t>(s.Channels * 2));
    PutU16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutU32(h + 40, dataBytes);
    wav.Name = s.Name;
    wav.FileName = s.FileName;
}

// ---- The scan ------------------------------------------------------------------------------

namespace {

// True when the chunks from pos on fit the file and end exactly at its end (the last pad
// byte may be missing). Used to tell an empty "data" chunk followed by chunks from a data
// chunk whose size was never filled in.
bool chunksRunToEnd(platform::File& f, int64_t pos, int64_t len) {
    for (int steps = 0; steps < kMaxChunks; ++steps) {
        if (pos == len) return true;
        if (len - pos < 8) return false;
        uint8_t head[8];
        if (readAt(f, pos, head, 8) != 0 || !IsPrintableId(head)) return false;
        const int64_t size = GetU32(head + 4);
        if (size > len - pos - 8) return false;
        pos += 8 + size;
        if (size & 1) {
            if (pos == len) return true;
            ++pos;
        }
    }
    return false;
}

}  // namespace

namespace {

constexpr int64_t kId3v1Size = 128;

bool hasId3v1(platform::File& f, int64_t from, int64_t len) {
    if (len - from < kId3v1Size) return false;
    char tag[3];
    return readAt(f, len - kId3v1Size, tag, 3) == 0 && std::memcmp(tag, "TAG", 3) == 0;
}

// True when the items of an INFO list body walk cleanly to its end.
bool itemsWalkCleanly(std::string_view items) {
    std::size_t i = 0;
    while (i < items.size()) {
        if (items.size() - i < 8) return false;
        const auto* p = reinterpret_cast<const uint8_t*>(items.data() + i);
        if (!IsPrintableId(p)) return false;
        const uint32_t n = GetU32(p + 4);
        if (n > items.size() - i - 8) return false;
        i += 8 + n;
        if ((n & 1) && i < items.size()) ++i;
    }
    return true;
}

// Offset of a "LIST"/"INFO" chunk behind `from` whose items walk cleanly and which ends
// exactly at the end of the file, or -1. Only the last part of the file is searched.
int64_t finalInfoChunkAt(platform::File& f, int64_t from, int64_t len) {
    const int64_t start = std::max(from, len - kMaxDescriptionRead - 12);
    if (len - start < 12) return -1;
    std::string tail(static_cast<std::size_t>(len - start), '\0');
    if (readAt(f, start, tail.data(), tail.size()) != 0) return -1;
    for (std::size_t p = tail.find("LIST"); p != std::string::npos; p = tail.find("LIST", p + 1)) {
        if (tail.size() - p < 12 || tail.compare(p + 8, 4, "INFO") != 0) continue;
        const int64_t size = GetU32(reinterpret_cast<const uint8_t*>(tail.data() + p + 4));
        const int64_t end = static_cast<int64_t>(p) + 8 + size;
        const int64_t room = static_cast<int64_t>(tail.size());
        if (size < 4 || !(end == room || ((size & 1) && end + 1 == room))) continue;
        if (itemsWalkCleanly(
                std::string_view(tail).substr(p + 12, static_cast<std::size_t>(size - 4)))) {
            return start + static_cast<int64_t>(p);
        }
    }
    return -1;
}

}  // namespace

int64_t RealDataSize(platform::File& f, int64_t bodyOffset, uint32_t sizeField, int64_t len) {
    const int64_t available = len - bodyOffset;
    if (static_cast<int64_t>(sizeField) <= available) {
        if (sizeField != 0 || available == 0) return sizeField;
        // An empty data chunk followed by chunks (and perhaps an ID3v1 tag) is just that.
        if (chunksRunToEnd(f, bodyOffset, len)) return 0;
        if (hasId3v1(f, bodyOffset, len) && chunksRunToEnd(f, bodyOffset, len - kId3v1Size)) {
            return 0;
        }
    }
    // The size was never filled in (a recorder stopped hard): the audio runs to the end of
    // the file, or up to a description chunk that ends exactly there.
    const int64_t info = finalInfoChunkAt(f, bodyOffset, len);
    if (info < 0) return available;
    const int64_t size = info - bodyOffset;
    return size - (size & 1);
}

namespace {

// The walk asks for a dozen small pieces, nearly all in the first and the last few KiB of the
// file (the header chunks before the audio, the description chunk behind it): each of those
// two windows is read once, when first needed, and every piece inside it comes from memory.
// On a network share that is two round trips instead of one for every chunk header.
class LayoutReader {
public:
    LayoutReader(platform::File& f, int64_t len) : f_(f), len_(len) {}

    [[nodiscard]] platform::DosError read(int64_t pos, void* buf, std::size_t n) {
        // A file that reads ahead keeps its own block: a window here would copy it again.
        if (f_.readsAhead()) return readAt(f_, pos, buf, n);
        const int64_t end = pos + static_cast<int64_t>(n);
        if (end <= std::min(len_, kWindow)) return fromWindow(head_, 0, pos, buf, n);
        if (pos >= len_ - kWindow && end <= len_)
            return fromWindow(tail_, std::max<int64_t>(0, len_ - kWindow), pos, buf, n);
        return readAt(f_, pos, buf, n);
    }

private:
    static constexpr int64_t kWindow = 4096;

    struct Window {
        bool loaded = false;
        char bytes[kWindow];  // no allocation: a catalog row walks one file after another
    };

    [[nodiscard]] platform::DosError fromWindow(Window& w, int64_t start, int64_t pos, void* buf,
                                                std::size_t n) {
        if (!w.loaded) {
            const auto size = static_cast<std::size_t>(std::min(kWindow, len_ - start));
            if (platform::DosError e = readAt(f_, start, w.bytes, size)) return e;
            w.loaded = true;
        }
        std::memcpy(buf, w.bytes + (pos - start), n);
        return platform::errNone;
    }

    platform::File& f_;
    int64_t len_;
    Window head_, tail_;
};

// The first problem found is the one the layout reports.
void firstProblem(RiffLayout& L, RiffProblem p) {
    if (L.Problem == RiffProblem::None) L.Problem = p;
}

// The 12 bytes of the RIFF header: false when no chunk walk follows (no RIFF file, an RF64
// one, or a read error in L.IoError).
bool readRiffHeader(RiffLayout& L, LayoutReader& reader) {
    uint8_t head[12];
    if (L.FileLength < 12) {
        L.Problem = RiffProblem::NotWave;
        return false;
    }
    if ((L.IoError = reader.read(0, head, 12)) != 0) return false;
    if (std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0) {
        L.Problem = RiffProblem::Rf64;
        return false;
    }
    if (std::memcmp(head, "RIFF", 4) != 0) {
        L.Problem = RiffProblem::NotWave;
        return false;
    }
    L.IsRiff = true;
    // Another RIFF form is walked (its chunks can be listed) but never written.
    if (std::memcmp(head + 8, "WAVE", 4) != 0) L.Problem = RiffProblem::NotWave;
    L.RiffSize = GetU32(head + 4);
    if (L.FileLength - 8 > static_cast<int64_t>(UINT32_MAX)) L.Problem = RiffProblem::TooLarge;
    return true;
}

// What the layout keeps of a chunk about to be listed as chunk number L.Chunks.size(): a
// list's type, the format's fields, where the format and the data are (the first of each).
// 0, or the error of a read.
[[nodiscard]] platform::DosError noteChunk(RiffLayout& L, LayoutReader& reader, RiffChunk& c,
                                           int64_t body) {
    const int index = static_cast<int>(L.Chunks.size());
    if (c.Id == "LIST" && c.Size >= 4) {
        char type[4];
        if (platform::DosError e = reader.read(body, type, 4)) return e;
        c.ListType.assign(type, 4);
    } else if (c.Id == "fmt ") {
        if (L.FmtIndex >= 0) {
            firstProblem(L, RiffProblem::TwoFmt);
        } else if (c.Size < 16) {
            firstProblem(L, RiffProblem::BadFmt);
            L.FmtIndex = index;
        } else {
            L.FmtIndex = index;
            FmtChunkFields& w = L.Format;
            if (platform::DosError e = reader.read(body, w.Raw.data(), 16)) return e;
            w.FormatTag = GetU16(&w.Raw[0]);
            w.Channels = GetU16(&w.Raw[2]);
            w.SampleRate = GetU32(&w.Raw[4]);
            w.ByteRate = GetU32(&w.Raw[8]);
            w.BlockAlign = GetU16(&w.Raw[12]);
            w.BitsPerSample = GetU16(&w.Raw[14]);
        }
    } else if (c.Id == "data") {
        if (L.DataIndex >= 0) {
            firstProblem(L, RiffProblem::TwoData);
        } else {
            L.DataIndex = index;
        }
    }
    return platform::errNone;
}

}  // namespace

RiffLayout ScanRiffLayout(platform::File& f, bool formatAndDataOnly) {
    RiffLayout L;
    if ((L.IoError = f.size(L.FileLength)) != 0) return L;
    const int64_t len = L.FileLength;
    L.TrailerStart = len;
    LayoutReader reader(f, len);
    if (!readRiffHeader(L, reader)) return L;
    const int64_t declaredEnd = 8 + static_cast<int64_t>(L.RiffSize);
    // The bytes from pos on are not a chunk: a trailer behind the declared RIFF, or damage.
    auto stopAt = [&](int64_t pos) {
        L.TrailerStart = pos;
        if (pos < declaredEnd) {
            firstProblem(L, RiffProblem::Malformed);
        } else if (len - pos > kMaxTrailer) {
            firstProblem(L, RiffProblem::TrailerTooLarge);
        }
    };

    L.Chunks.reserve(8);  // fmt, data, a description and a few more in one allocation
    int64_t pos = 12;
    while (true) {
        if (pos == len) break;
        if (static_cast<int>(L.Chunks.size()) >= kMaxChunks) {
            firstProblem(L, RiffProblem::TooManyChunks);
            L.TrailerStart = pos;
            break;
        }
        if (len - pos < 8) {
            stopAt(pos);
            break;
        }
        uint8_t h[8];
        if ((L.IoError = reader.read(pos, h, 8)) != 0) return L;
        if (!IsPrintableId(h)) {
            stopAt(pos);
            break;
        }
        RiffChunk c;
        c.Id.assign(reinterpret_cast<const char*>(h), 4);
        c.Offset = pos;
        c.SizeField = GetU32(h + 4);
        c.Size = c.SizeField;
        const int64_t body = pos + 8;
        bool cut = false;
        if (c.Id == "data" && L.DataIndex < 0) {
            c.Size = RealDataSize(f, body, c.SizeField, len);
            if (c.Size != c.SizeField) L.DataToEnd = true;
        } else if (c.Size > len - body) {
            // A cut list is damage, never a trailer to carry along; inside the declared RIFF
            // what is there of it is still listed (and read).
            if (c.Id == "LIST") firstProblem(L, RiffProblem::Malformed);
            if (c.Id != "LIST" || pos >= declaredEnd) {
                stopAt(pos);
                break;
            }
            c.Size = len - body;
            cut = true;
        }
        if ((L.IoError = noteChunk(L, reader, c, body)) != 0) return L;
        L.Chunks.push_back(c);
        if (cut) {
            L.TrailerStart = len;
            break;
        }
        if (formatAndDataOnly && L.FmtIndex >= 0 && L.DataIndex >= 0) break;
        pos = c.End();
        if (c.Size & 1) {
            if (pos == len) {
                L.MissingPad = true;
                break;
            }
            ++pos;
        }
    }
    return L;
}

uint32_t WaveChannelMask(const std::string& path) {
    platform::File f;
    if (f.open(path) != platform::errNone) return 0;
    const RiffLayout layout = ScanRiffLayout(f, true);
    const RiffChunk* fmt = layout.fmt();
    if (fmt == nullptr || layout.Format.FormatTag != 0xFFFE || fmt->Size < 24) return 0;
    uint8_t mask[4];
    if (f.readExactAt(fmt->BodyOffset() + 20, mask, sizeof mask) != platform::errNone) return 0;
    return GetU32(mask);
}

RiffLayout ScanRiffLayout(const std::string& path) {
    platform::File f;
    if (platform::DosError e = f.open(path)) {
        RiffLayout L;
        L.IoError = e;
        return L;
    }
    return ScanRiffLayout(f);
}

}  // namespace descriptions
