// The description chunk of a WAVE file: a RIFF "LIST" chunk of type "INFO" with the
// standard upper-case items and the program's own lower-case ones, in a fixed order.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "descriptions/opis.h"
#include "descriptions/riffchunks.h"

namespace platform {
class File;
}

namespace descriptions {

struct InfoItemInfo {
    const char* Id;     // "ICMT", "ipta", ...
    OpisMember Member;  // the OpisType field it carries
    bool Read;          // the reader takes it back
};
constexpr std::size_t kInfoItemCount = 72;
// The items in the order the writer writes them (the A-items in z/t pairs).
extern const std::array<InfoItemInfo, kInfoItemCount> kInfoItems;

// Values longer than this (bytes, terminating zero included) are skipped by the reader.
constexpr uint32_t kMaxInfoValue = 100;
// The reader looks at no more than this much of a description chunk.
constexpr int64_t kMaxInfoChunkRead = kMaxDescriptionRead;

// The description chunk for opis: "LIST", 4 + size of the items, "INFO", the items; empty
// when every field is empty and no other program's item is carried. A field whose text is
// still what the chunk read gave (opis.Origin) is written with the bytes it was read with;
// the items of other programs follow ours unchanged, in their order.
std::string BuildInfoChunk(const OpisType& opis);

// Replaces the description chunk of the WAVE file path by one built from opis; with every
// field empty the file is left without one. Returns 0 or the error that stopped it.
[[nodiscard]] platform::DosError WriteInfoChunk(const std::string& path, const OpisType& opis);

// Fills the fields of opis that the file's first top-level description chunk carries (other
// fields keep their value), found by ScanRiffLayout's walk. Lists of other types are stepped
// over whole; only the items inside the description chunk are read. opis.Origin keeps the
// bytes of what was read and the items this program does not use. LastIoError := the result
// of the file operations.
void ReadInfoChunk(const std::string& path, OpisType& opis);
// The same from a file the caller has open (read from its start); the file is closed after.
void ReadInfoChunk(platform::File& file, OpisType& opis);
// The same from an open file whose layout the caller has walked already; the file stays
// open. Returns 0 or the error of the read (LastIoError is left alone).
[[nodiscard]] platform::DosError ReadInfoChunkOf(platform::File& file, const RiffLayout& layout,
                                                 OpisType& opis);
// ReadInfoChunk from a file whose layout the caller has walked already (a full walk, not
// formatAndDataOnly); the file is closed after and LastIoError set, as ReadInfoChunk does.
void ReadInfoChunk(platform::File& file, const RiffLayout& layout, OpisType& opis);

}  // namespace descriptions
