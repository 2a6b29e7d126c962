// The one place that decides what a description save writes into a WAVE file: new format
// fields, a corrected data size and the description chunk. The writes are planned from the
// file's scanned layout first, so that the save can keep what they overwrite (to put the file
// back after a failure or a crash) before it changes a byte.
//
// What a plan writes (the file is scanned first and refused when it is not safe to change):
//   1. the format fields inside the real "fmt " chunk, when they change;
//   2. the size of a "data" chunk whose size field was 0 or ran past the end of the file;
//   3. the new "LIST"/"INFO" chunk: over the old one when that is the last chunk (and not
//      larger than the reader ever looks at), otherwise behind the last chunk; a trailer
//      behind the RIFF (ID3v1, APE, stray bytes) is written again behind the new chunk;
//   4. every other "LIST"/"INFO" chunk is renamed "JUNK", so it stays byte for byte but is no
//      longer read as the description;
//   5. the RIFF size; then the file is cut to its new length when it shrinks.
// No byte of the "data" chunk's body is ever written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "descriptions/riffchunks.h"
#include "platform/doserror.h"

namespace platform {
class File;
}

namespace descriptions {

// Gives the 16 bytes of format fields to write into the "fmt " chunk of the scanned file,
// or returns an error number to refuse the save.
using FormatFieldsFn =
    std::function<platform::DosError(const RiffLayout&, std::array<uint8_t, 16>&)>;

// Bytes at an offset of the file.
struct FileRegion {
    int64_t Offset = 0;
    std::string Bytes;
};

// What a save writes into one WAVE file, and what it overwrites.
struct WavePlan {
    int64_t OldLength = 0;
    int64_t NewLength = 0;
    std::vector<FileRegion> Writes;  // in the order they are made
    std::vector<FileRegion> Undo;    // the old bytes of every region the writes or the cut touch
};

// Plans the rewrite of the open file: infoChunk is a whole "LIST" chunk of even length, or
// empty for none. Returns 0, the DOS error of a failed read, platform::errBadFormat for a
// file that must not be changed, or the error formatFields gave.
[[nodiscard]] platform::DosError PlanWaveRewrite(platform::File& file, const std::string& infoChunk,
                                                 const FormatFieldsFn& formatFields,
                                                 WavePlan& plan);
// Makes the planned writes and sets the new length. Returns 0 or the first error.
[[nodiscard]] platform::DosError ApplyWavePlan(platform::File& file, const WavePlan& plan);
// Puts every byte the plan touched back and the old length; idempotent.
[[nodiscard]] platform::DosError UndoWavePlan(platform::File& file, const WavePlan& plan);
// The same from the undo regions and the old length alone (a save's journal).
[[nodiscard]] platform::DosError RestoreRegions(platform::File& file,
                                                const std::vector<FileRegion>& undo,
                                                int64_t oldLength);

// Replaces the description chunk of the WAVE file path by infoChunk and, when formatFields
// is given, writes the format fields. Returns 0, the DOS error number of the first failing
// operation (the file is then put back as it was, as far as the file system allows) or
// platform::errBadFormat for a file it will not change (then not a byte of it changes).
[[nodiscard]] platform::DosError RewriteWaveChunks(const std::string& path,
                                                   const std::string& infoChunk,
                                                   const FormatFieldsFn& formatFields = {});

}  // namespace descriptions
