// The arithmetic of the catalog's navigation: cursor and page movement, the hit areas of the
// list rows and the position bar, the letter jump, marks and the view-mode cycle. These only
// change the state; the form draws afterwards.
#pragma once

#include <cstdint>

#include "catalog/catalogstate.h"

namespace catalog {

// Commands 101-104 and 150-153 on a list with at least one entry, corrections included.
// Returns true when the list was asked to be redrawn with its background on the way.
bool MoveCursor(CatalogState& st, uint16_t command);

// Pixel rows of the cursor frame of a row (1..10) and of the click area of a row.
int CursorFrameTop(int row);
int CursorFrameBottom(int row);
int RowHitTop(int row);
int RowHitBottom(int row);

// The row (1..) whose click area holds the press, or 0 (below the last entry, or outside).
int ListRowAt(const CatalogState& st, int x, int y);

// The entry (1..Total) a press at y on the position bar stands for; Total must be > 0.
int BarEntryAt(const CatalogState& st, int y);

// Cursor onto entry index, its page starting at a multiple of PerPage plus one. Returns true
// when PageFirst changed.
bool ShowEntry(CatalogState& st, int index);

// The first file (in list order, directories and drives never) whose Name begins with ch,
// letters a..z upper-cased on both sides; a file with an empty Name counts as a space. 0 when
// there is none.
int FindFileByLetter(const CatalogState& st, const EntryTable& table, uint8_t ch);

// Space: inverts the mark of the entry under the cursor unless it is a directory. Returns
// whether anything changed.
bool ToggleMark(CatalogState& st, EntryTable& table);
// Marks or unmarks every entry 1..Total that is not a directory.
void SetAllMarks(const CatalogState& st, EntryTable& table, bool marked);
// Count and 64-bit sum of the sizes (as signed 32-bit numbers) of the marked files.
void MarkedTotals(const CatalogState& st, const EntryTable& table, int& count, int64_t& sum);

// The view mode after current: 1, 2, 3 (with slot 4), 4 (with slot 5), back to 1.
uint8_t NextViewMode(uint8_t current, bool hook4Present, bool hook5Present);

}  // namespace catalog
