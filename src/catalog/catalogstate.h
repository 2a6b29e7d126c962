// The catalog's working data: the entry record and the 8000-entry table, the working state
// that survives between runs, the command numbers, and the cursor placement procedures.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "catalog/katstan.h"
#include "services/uievent.h"

namespace catalog {

// One listed entry: a drive, a directory or a file.
struct TInfoZb {
    std::string Name;   // up to the extension; a drive is letter and colon
    std::string Ext;    // with its leading dot, or empty
    int32_t Time = 0;   // packed DOS date (high 16 bits) and time (low 16 bits)
    int64_t Size = 0;   // bytes; 0 for directories and drives
    uint32_t Attr = 0;  // exactly 16 for directories and drives
    bool Marked = false;
};

// An entry counts as a directory (drives included) when its attributes are exactly 16.
inline bool IsDirectoryEntry(const TInfoZb& e) {
    return e.Attr == 16;
}
// A drive entry: a directory whose Name has ":" as its second character.
inline bool IsDriveEntry(const TInfoZb& e) {
    return IsDirectoryEntry(e) && e.Name.size() >= 2 && e.Name[1] == ':';
}

// Entries 1..DriveCount are drives, DriveCount+1..DirEnd directories, DirEnd+1..Total files.
class EntryTable {
public:
    static constexpr int Capacity = 8000;
    TInfoZb& operator[](int index) { return entries_[index - 1]; }  // 1-based
    const TInfoZb& operator[](int index) const { return entries_[index - 1]; }
    void clear();

private:
    std::array<TInfoZb, Capacity> entries_{};
};

struct PresetDir {
    std::string Opis;   // caption of the preset button
    std::string Adres;  // directory
};

constexpr int PresetCount = 14;

struct CatalogState {
    std::string Title;
    services::TRect ListRect{14, 83, 424, 282};
    services::TRect BarRect{427, 83, 442, 282};
    uint8_t SortMode = sortName;
    uint8_t ViewMode = 0;  // 0 before the first run
    bool AllowDelete = false;
    std::string CurDir;  // "C:" for a root, otherwise without a trailing backslash
    ShortString<29> Extensions;
    std::string SelName;
    std::string SelBase;
    std::string SelPath;
    std::string InUsePath;
    std::string SearchText;  // what "Szukaj" was given last, offered again (Windows-1250)
    int DriveCount = 0;
    int DirEnd = 0;
    int Total = 0;
    int Cursor = 0;
    int PageFirst = 1;
    int PerPage = 10;
    int Row = 1;
    int Columns = 1;
    int Rows = 10;
    int ColWidth = 48;
    InfoHandler Handler1;
    PlayHandler Handler2;
    PathHandler Handler3;
    bool Hook4Present = false;
    TextHandler Handler4;
    bool Hook5Present = false;
    TextHandler Handler5;
    std::array<PresetDir, PresetCount + 1> PresetDirs{};  // 1-based
};

// The process-wide instances; they keep their values between catalog runs.
extern CatalogState State;
extern EntryTable Entries;

// Command numbers of the catalog.
enum : uint16_t {
    cmdRename = 3,
    cmdDelete = 4,
    cmdFirst = 101,
    cmdNext = 102,
    cmdPrev = 103,
    cmdLast = 104,
    cmdLineUp = 150,
    cmdLineDown = 151,
    cmdPageUp = 152,
    cmdPageDown = 153,
    cmdMarkAll = 201,
    cmdMarkToggle = 202,
    cmdUnmarkAll = 203,
    cmdSearch = 210,
    cmdParentDir = 211,
    cmdCopy = 212,
    cmdViewMode = 1400,
    cmdSortName = 1411,
    cmdSortType = 1412,
    cmdSortDate = 1413,
    cmdSortSize = 1414,
    cmdRescan = 1420,  // Ctrl+F5: read the directory again, the cursor kept on its entry
    cmdHook1 = 1511,
    cmdHook2 = 1512,
    cmdHook3 = 1513,
    cmdPickDir = 1514,
    cmdPreset1 = 1601,
    cmdPreset14 = 1614,
};

// Cursor := the first entry whose Name + Ext equals SelName exactly, or 0.
void LocateSelected(CatalogState& st, const EntryTable& table);
// PageFirst and Row from Cursor; Cursor 0 puts the cursor on entry 1.
void PlaceCursor(CatalogState& st);
// Cursor := PageFirst + Row - 1 and SelName, SelBase, SelPath from that entry (what showing
// the cursor frame does).
void SelectUnderCursor(CatalogState& st, const EntryTable& table);

}  // namespace catalog
