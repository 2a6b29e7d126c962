// Cursor, page, click and mark arithmetic of the catalog list.
#include "catalog/navigation.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace catalog {

// Commands first change Row (1-based place on the page) or PageFirst (index of the first shown
// entry); the checks after the switch then pull Row back onto an existing entry. Example: Total
// 25, PerPage 10, PageFirst 21, Row 5, cmdNext gives Row 6; only 5 entries are shown and entry 25
// is the last, so Row stays 5 without a redraw.
bool MoveCursor(CatalogState& st, uint16_t command) {
    bool redraw = false;
    const int page = st.Columns * st.Rows;
    switch (command) {
        case cmdFirst:
            st.PageFirst = 1;
            st.Row = 1;
            redraw = true;
            break;
        case cmdNext:
            st.Row += 1;
            break;
        case cmdPrev:
            st.Row -= 1;
            break;
        case cmdLast:
            // The last page ends on the last entry. Example: Total 25, page 10 gives PageFirst 16
            // and Row 10; Total 4 gives PageFirst 1 and Row 4.
            st.PageFirst = std::max(1, st.Total - page + 1);
            st.Row = st.Total - st.PageFirst + 1;
            redraw = true;
            break;
        case cmdLineUp:
            st.Row -= st.Columns;
            break;
        case cmdLineDown:
            st.Row += st.Columns;
            break;
        case cmdPageUp:
            // Moves back only when a whole page lies before; otherwise nothing changes and no
            // redraw is asked.
            if (st.PageFirst - page >= 1) {
                st.PageFirst -= page;
                st.Row = 1;
                redraw = true;
            }
            break;
        case cmdPageDown:
            if (st.PageFirst + page <= st.Total) {
                st.PageFirst += page;
                st.Row = 1;
                redraw = true;
            }
            break;
        default:
            return false;
    }
    // This must come before the backward step, or a move up from the first page would put the
    // cursor on its last row.
    if (st.Row < 1 && st.PageFirst == 1) st.Row = 1;
    if (st.Row < 1) {
        st.PageFirst = std::max(1, st.PageFirst - st.PerPage);
        redraw = true;
        st.Row = st.PerPage;
    }
    // Entries on the current page, fewer than PerPage only on the last page.
    const int shown = std::min(st.Total - st.PageFirst + 1, st.PerPage);
    if (st.Row > shown) {
        if (st.PageFirst + shown - 1 == st.Total) {
            st.Row = shown;
        } else {
            st.PageFirst += st.PerPage;
            redraw = true;
            st.Row = 1;
        }
    }
    return redraw;
}

// The frame and hit rows are computed in single precision, as the screen always was.
int CursorFrameTop(int row) {
    // Row 1: (1 + 3.7) * 19.2 is about 90.24, which truncates to 90.
    return static_cast<int>((static_cast<float>(row) + 3.7f) * 19.2f);
}
int CursorFrameBottom(int row) {
    return static_cast<int>((static_cast<float>(row) + 4.7f) * 19.2f - 3.0f) + 2;
}
int RowHitTop(int row) {
    return static_cast<int>((static_cast<float>(row) + 3.7f) * 19.2f + 1.0f);
}
int RowHitBottom(int row) {
    return RowHitTop(row) + 17;
}

// Only rows holding an entry count, within the band x 20..412. Example: PageFirst 21, Total 25
// tests rows 1..5 only.
int ListRowAt(const CatalogState& st, int x, int y) {
    if (st.Total <= 0) return 0;
    const int last = std::min(st.Total - st.PageFirst + 1, st.Rows);
    for (int r = 1; r <= last; ++r) {
        if (x >= 20 && x <= 412 && y >= RowHitTop(r) && y <= RowHitBottom(r)) return r;
    }
    return 0;
}

// The press is scaled from bar pixels to entries. Example: Top 100, Bottom 300, Total 50: y 110
// gives 2.5, which rounds to 2; y 101 gives 0.25, which rounds to 0 and is raised to 1. A
// zero-height bar gives 1.
int BarEntryAt(const CatalogState& st, int y) {
    const int height = st.BarRect.Bottom - st.BarRect.Top;
    double e = 0;
    if (height != 0) {
        // Halves go to the even neighbour.
        const double exact = static_cast<double>(y - st.BarRect.Top) * st.Total / height;
        e = std::nearbyint(exact);
    }
    return std::clamp(static_cast<int>(e), 1, std::max(1, st.Total));
}

// Example: PerPage 10, index 25 gives PageFirst 21 and Row 5. Index must be at least 1.
bool ShowEntry(CatalogState& st, int index) {
    const int old = st.PageFirst;
    st.PageFirst = st.PerPage * ((index - 1) / st.PerPage) + 1;
    st.Row = index - st.PageFirst + 1;
    return st.PageFirst != old;
}

int FindFileByLetter(const CatalogState& st, const EntryTable& table, uint8_t ch) {
    auto upper = [](uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; };
    ch = upper(ch);
    // The search starts after DirEnd, so drives and directories are skipped. Characters other than
    // a..z are compared unchanged.
    for (int i = st.DirEnd + 1; i <= st.Total; ++i) {
        const std::string& name = table[i].Name;
        const uint8_t first = name.empty() ? ' ' : upper(static_cast<uint8_t>(name[0]));
        if (first == ch) return i;
    }
    return 0;
}

bool ToggleMark(CatalogState& st, EntryTable& table) {
    // Works on Cursor, the entry index, not on Row; an index outside 1..Total changes nothing.
    if (st.Total <= 0 || st.Cursor < 1 || st.Cursor > st.Total) return false;
    TInfoZb& e = table[st.Cursor];
    if (IsDirectoryEntry(e)) return false;
    e.Marked = !e.Marked;
    return true;
}

void SetAllMarks(const CatalogState& st, EntryTable& table, bool marked) {
    for (int i = 1; i <= st.Total; ++i) {
        if (!IsDirectoryEntry(table[i])) table[i].Marked = marked;
    }
}

void MarkedTotals(const CatalogState& st, const EntryTable& table, int& count, int64_t& sum) {
    count = 0;
    sum = 0;
    // Both totals are reset first. A directory entry counts for nothing, even with its Marked flag
    // set.
    for (int i = 1; i <= st.Total; ++i) {
        const TInfoZb& e = table[i];
        if (e.Marked && !IsDirectoryEntry(e)) {
            ++count;
            sum += e.Size;
        }
    }
}

// Example: current 2 with only slot 5 present gives 4. Any value other than 1, 2 or 3 goes back to
// 1.
uint8_t NextViewMode(uint8_t current, bool hook4Present, bool hook5Present) {
    switch (current) {
        case vmNames:
            return vmDetails;
        case vmDetails:
            return hook4Present ? vmTitles : hook5Present ? vmTechInfo : vmNames;
        case vmTitles:
            return hook5Present ? vmTechInfo : vmNames;
        default:
            return vmNames;
    }
}

}  // namespace catalog
