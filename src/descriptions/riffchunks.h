// RIFF chunk access: the RIFF size field, chunk search, the canonical WAVE header, the
// low-level appends the description chunk is made of, and a bounded scan of a WAVE file's
// top-level chunks that the loader and the writer share.
//
// Every operation opens the file itself with the shared file access mode and closes it again.
// Numbers in files are little-endian. No size field read from a file is used before it has
// been checked against the file's real length.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "descriptions/opis.h"

namespace platform {
class File;
}

namespace descriptions {

// ---- The original's operations -------------------------------------------------------------
// The writers among them report no error, as the original's never did: a failure leaves the
// file as the failed step found it. FindChunk records the result in LastIoError.

// The RIFF size field, or -1 when the file does not begin with "RIFF" or cannot be read.
int64_t ReadRiffSize(const std::string& path);
// For a file beginning with "RIFF": when size is odd, appends one zero byte and counts it;
// then writes size at offset 4. Other files stay unchanged. Errors are swallowed.
void WriteRiffSize(const std::string& path, int64_t size);
// WriteRiffSize(path, length - 8) for a file of at least 8 bytes.
void FixRiffSize(const std::string& path);
// Removes the file's "LIST"/"INFO" description chunk and sets the RIFF size to the length
// minus 8 (the length made even). A chunk that is not the last one is turned into a "JUNK"
// chunk, so nothing behind it is lost. A file the writer cannot change safely stays as it is.
void RemoveInfoChunk(const std::string& path);
// 0 for an empty text, else 8 + (length + 1 rounded up to even): what AppendInfoItem adds.
int InfoItemSize(std::string_view text);
// Appends the 4 characters of id (space-filled).
void AppendFourCC(const std::string& path, std::string_view id);
// Appends a zero byte when the file length is odd, then id and size.
void AppendChunkHeader(const std::string& path, std::string_view id, uint32_t size);
// Appends one INFO item (id, n, MazoviaToWin1250(text) and a zero byte, a pad byte when n is
// odd); nothing for an empty text.
void AppendInfoItem(const std::string& path, std::string_view id, std::string_view text);
// First top-level chunk id of a RIFF file (lists not entered), found by ScanRiffLayout's walk:
// size := its size (for a "data" chunk whose size field is wrong, its real size), dataPos :=
// offset of its first data byte; true when found. For a RIFF file size is 0 when the chunk
// is not found. LastIoError := the result of the file operations.
bool FindChunk(const std::string& path, std::string_view id, uint32_t& size, int64_t& dataPos);
// The canonical 44-byte header for a 16-bit PCM file described by sygnal.
void BuildWaveHeader(const SygnalType& sygnal, SygnalWAVType& wav);

// ---- Our own helpers -----------------------------------------------------------------------

// id space-filled or cut to exactly four characters.
std::string FourCC(std::string_view id);
// One INFO item as AppendInfoItem writes it (empty for an empty text).
std::string InfoItemBytes(std::string_view id, std::string_view text);

constexpr int kMaxChunks = 4096;              // top-level chunks a scan looks at
constexpr int64_t kMaxTrailer = 1024 * 1024;  // bytes behind the RIFF the writer will carry
// The most of a description chunk the reader looks at (and the writer copies).
constexpr int64_t kMaxDescriptionRead = 1024 * 1024;

// Why the writer must leave a file alone.
enum class RiffProblem {
    None,
    NotWave,        // does not begin with "RIFF" ... "WAVE"
    Rf64,           // "RF64"/"BW64": 64-bit sizes this writer does not handle
    TooLarge,       // longer than a 32-bit RIFF size can describe
    TwoFmt,         // more than one "fmt " chunk
    TwoData,        // more than one "data" chunk
    BadFmt,         // "fmt " chunk shorter than 16 bytes
    Malformed,      // a chunk inside the RIFF (or any "LIST") runs past the end of the file
    TooManyChunks,  // more than kMaxChunks chunks
    TrailerTooLarge,
};

// The raw fields of the "fmt " chunk (its first 16 bytes), as the file states them; the
// audio module's WaveFormat is the format a reader decodes to.
struct FmtChunkFields {
    uint16_t FormatTag = 0;
    uint16_t Channels = 0;
    uint32_t SampleRate = 0;
    uint32_t ByteRate = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsPerSample = 0;
    std::array<uint8_t, 16> Raw{};
};

struct RiffChunk {
    std::string Id;          // four characters
    int64_t Offset = 0;      // of the 8-byte chunk header
    uint32_t SizeField = 0;  // the size as the file states it
    int64_t Size = 0;        // the body's real size (differs only for a data chunk cut short)
    std::string ListType;    // "INFO", "adtl", ... for a "LIST" chunk
    int64_t BodyOffset() const { return Offset + 8; }
    int64_t End() const { return Offset + 8 + Size; }
    int64_t PaddedEnd() const { return End() + (Size & 1); }
    bool IsInfoList() const { return Id == "LIST" && ListType == "INFO"; }
};

// A WAVE file's top-level chunks as they really lie in the file.
//
// The walk ends at the end of the file, or where the bytes no longer form a chunk. What
// follows the chunks is a trailer (an ID3v1 or APE tag, stray bytes) when it lies at or behind
// the end the RIFF size declares; inside the declared RIFF it makes the file malformed.
// The "data" chunk's real size is RealDataSize's. A "LIST" chunk cut short by the end of the
// file is listed with what there is of it (and makes the file malformed).
struct RiffLayout {
    // The error of a failed open, size or read; the rest is then partial.
    platform::DosError IoError = platform::errNone;
    RiffProblem Problem = RiffProblem::None;
    bool IsRiff = false;  // begins with "RIFF" (of any form: others are walked, not written)
    int64_t FileLength = 0;
    uint32_t RiffSize = 0;
    std::vector<RiffChunk> Chunks;
    int FmtIndex = -1;         // first "fmt " chunk
    int DataIndex = -1;        // first "data" chunk
    FmtChunkFields Format;     // valid when FmtIndex >= 0 and the chunk holds 16 bytes
    bool DataToEnd = false;    // the data chunk's size field is wrong: it runs to the end
    bool MissingPad = false;   // the last chunk has an odd size and no pad byte
    int64_t TrailerStart = 0;  // end of the chunks; FileLength when no trailer follows

    bool writable() const { return IoError == 0 && Problem == RiffProblem::None; }
    const RiffChunk* fmt() const { return FmtIndex >= 0 ? &Chunks[FmtIndex] : nullptr; }
    const RiffChunk* data() const { return DataIndex >= 0 ? &Chunks[DataIndex] : nullptr; }
};

// Scans an open file (the position is left anywhere). With formatAndDataOnly the walk stops
// as soon as the format and the data chunk are known (enough for rate, channels and length):
// the chunks behind them are not listed, nor any problem they have.
RiffLayout ScanRiffLayout(platform::File& file, bool formatAndDataOnly = false);
// Opens path with the shared file access mode, scans it and closes it.
RiffLayout ScanRiffLayout(const std::string& path);

// The speaker bits of a WAVE file's extensible format (format tag 0xFFFE: which speaker each
// channel is for; the mask lies 20 bytes into the "fmt " chunk); 0 for any other file, one
// whose chunk is too short to hold it, or one that cannot be read.
uint32_t WaveChannelMask(const std::string& path);

// The real size of a "data" chunk whose body starts at bodyOffset. A size of 0 is taken as it
// stands when what follows walks cleanly as chunks to the end of the file (an ID3v1 tag may
// end it). A size of 0 otherwise, or one past the end of the file, was never filled in: the
// audio runs to the end of the file, except that a final "LIST"/"INFO" chunk ending exactly
// at the end of the file ends it (the description written behind a recording stopped hard).
int64_t RealDataSize(platform::File& file, int64_t bodyOffset, uint32_t sizeField,
                     int64_t fileLength);

// Little-endian helpers shared by the readers and writers of this module.
uint16_t GetU16(const uint8_t* p);
uint32_t GetU32(const uint8_t* p);
void PutU16(uint8_t* p, uint16_t v);
void PutU32(uint8_t* p, uint32_t v);
std::string U32Bytes(uint32_t v);
// Four bytes of printable ASCII, as every chunk id is.
bool IsPrintableId(const uint8_t* p);

}  // namespace descriptions
