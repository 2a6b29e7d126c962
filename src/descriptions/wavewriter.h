// The one place that writes into a WAVE file: new format fields, a corrected data size and
// the description chunk, in an order that leaves a valid file after every single operation.
//
// Order of the writes (the file is scanned first and refused when it is not safe to change):
//   1. the format fields inside the real "fmt " chunk, when they change;
//   2. the size of a "data" chunk whose size field was 0 or ran past the end of the file;
//   3. the new "LIST"/"INFO" chunk: over the old one when that is the last chunk (a shorter
//      chunk is followed by a "JUNK" filler up to the old end in the same write, then the
//      file is cut), otherwise behind the last chunk; a trailer behind the RIFF (ID3v1, APE,
//      stray bytes) is written again behind the new chunk in the same write;
//   4. every other "LIST"/"INFO" chunk is renamed "JUNK", so it stays byte for byte but is no
//      longer read as the description;
//   5. the RIFF size (first instead of last when a chunk shrinks in front of a trailer).
// No byte of the "data" chunk's body is ever written, and the file is never cut in front of
// the end of the last chunk the writer keeps.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "descriptions/riffchunks.h"

namespace descriptions {

// Gives the 16 bytes of format fields to write into the "fmt " chunk of the scanned file,
// or returns an error number to refuse the save.
using FormatFieldsFn = std::function<int(const RiffLayout&, std::array<uint8_t, 16>&)>;

// Replaces the description chunk of the WAVE file path by infoChunk (a whole "LIST" chunk,
// even length, or empty for none) and, when formatFields is given, writes the format fields.
// Returns 0, the DOS error number of the first failing operation (nothing after it is done)
// or errBadFormat (215) for a file it will not change (then not a byte of it changes).
int RewriteWaveChunks(const std::string& path, const std::string& infoChunk,
                      const FormatFieldsFn& formatFields = {});

}  // namespace descriptions
