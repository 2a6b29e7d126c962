// Filling the entry table from the current directory (drives, directories, files of the
// extension list), sorting it, the two housekeeping warnings, and the size formatting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "catalog/catalogstate.h"
#include "platform/lookupstep.h"

namespace catalog {

// Most extension items used from the list; further items are ignored.
constexpr int MaxExtensionItems = 6;

// Rebuilds Entries from the process's current directory with the pattern ("*") and the
// extension list (".WAV:.MP2:.MP3"), sorts it, warns about too many files or too little free
// space on a local drive, and sets DriveCount, DirEnd and Total. The cursor is not moved.
void ScanDirectory(const std::string& pattern, const std::string& extensions);

// The look-ups of one page of rows (or of one row), on this thread: the rows' hooks find a
// recording, its sidecar and the absence of a save journal with one check of their
// directory's stamp between them (on a share, each question is a round trip). The names come
// from the name resolver's table of the directory, which the scan's listing filled; a change
// made since by anyone (another workstation included) changes the stamp, and the next page
// or row drawn sees it. Scopes do not nest: a row's inside a page's is the page's.
class ScannedNamesScope {
public:
    ScannedNamesScope();
    ~ScannedNamesScope();
    ScannedNamesScope(const ScannedNamesScope&) = delete;
    ScannedNamesScope& operator=(const ScannedNamesScope&) = delete;

private:
    platform::LookupStep step_;
};

// Sorts the directory range by name and the file range by State.SortMode. Equal keys end in
// the order a selection sort (first minimum, exchanged into place) leaves them.
void SortEntries();
void SortEntries(CatalogState& st, EntryTable& table);

// Name and Ext of a found name: the first "." among its first 12 characters splits it
// (Ext runs to the end of the whole name). For a directory a dot at position 1 does not split.
void SplitEntryName(const std::string& found, bool isDirectory, std::string& name,
                    std::string& ext);

// The extension list split at ":" into at most MaxExtensionItems items.
int SplitExtensionList(const std::string& extensions, std::string items[MaxExtensionItems]);

// Byte count -> number text (right-aligned in 8 characters, "1,500" style) and unit text.
void FormatSize(int64_t bytes, std::string& number, std::string& unit);

// The two warnings after a scan (also called alone by tests).
void CheckDirectoryLimits();

}  // namespace catalog
