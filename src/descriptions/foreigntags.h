// Tags other programs write into recordings: ID3v2 (2.2, 2.3, 2.4) and ID3v1 in MPEG files,
// standard LIST/INFO items (INAM, IART, IPRD, ICRD, ...) in WAVE files. Read only; the
// description import takes its values from here and never writes a tag.
#pragma once

#include <cstdint>
#include <string>

#include "platform/doserror.h"

namespace descriptions {

// Texts in UTF-8, empty when the tags do not carry them.
struct ForeignTags {
    std::string Title;
    std::string Performer;
    std::string Album;
    std::string Year;  // four digits, or empty
    std::string Composer;
    std::string Comment;
    // A WAVE file's INFO chunk without any item of our own: its ICMT is another program's
    // comment, not our title, and what the loader took from it as the title is none.
    bool ForeignInfoChunk = false;

    platform::DosError Error = platform::errNone;  // why the file could not be read
};

// Reads the tags of a recording (".MP2", ".MP3": ID3v2 at the start, else ID3v1 at the end,
// the ID3v2 value winning field by field; ".WAV": the first LIST/INFO chunk). Every length
// read from the file is checked against the file; at most 1 MiB of a tag is looked at.
ForeignTags ReadForeignTags(const std::string& winPath);

// The parsers on bytes in memory, for the reader and for tests.
void ParseId3v2(const std::string& tag, ForeignTags& out);  // from "ID3" on
void ParseId3v1(const std::string& last128, ForeignTags& out);
void ParseInfoItems(const std::string& body, ForeignTags& out);  // after "INFO"

}  // namespace descriptions
