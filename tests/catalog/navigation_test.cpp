// Cursor and page arithmetic, click areas, the letter jump, marks and the view-mode cycle.
#include "catalog/navigation.h"

#include <gtest/gtest.h>

#include "catalog/catalogstate.h"

namespace {

// Builds a list of total entries with the cursor on one entry, and lets PlaceCursor derive
// PageFirst and Row from it.
catalog::CatalogState listOf(int total, int cursor) {
    catalog::CatalogState st;
    st.Total = total;
    st.Cursor = cursor;
    catalog::PlaceCursor(st);
    return st;
}

// Entries are numbered from 1, so a page starting at 11 with row 3 holds entry 13.
int entryUnderCursor(const catalog::CatalogState& st) {
    return st.PageFirst + st.Row - 1;
}

// Pages hold ten rows. Down from entry 10 opens a page starting at 11 and returns true. Up from
// row 10 to row 9 stays on the page and returns false. cmdLast uses 25 - 9 = 16 as PageFirst, so
// the last page shows ten full rows ending at entry 25. PageUp from 16 goes to 6 and puts the
// cursor on row 1.
TEST(MoveCursor, TwentyFiveEntries) {
    using namespace catalog;
    CatalogState st = listOf(25, 10);
    ASSERT_EQ(st.PageFirst, 1);
    ASSERT_EQ(st.Row, 10);
    EXPECT_TRUE(MoveCursor(st, cmdLineDown));
    EXPECT_EQ(st.PageFirst, 11);
    EXPECT_EQ(st.Row, 1);
    EXPECT_TRUE(MoveCursor(st, cmdLast));
    EXPECT_EQ(st.PageFirst, 16);
    EXPECT_EQ(st.Row, 10);
    EXPECT_EQ(entryUnderCursor(st), 25);
    EXPECT_FALSE(MoveCursor(st, cmdLineUp));
    EXPECT_EQ(entryUnderCursor(st), 24);
    EXPECT_TRUE(MoveCursor(st, cmdPageUp));
    EXPECT_EQ(st.PageFirst, 6);
    EXPECT_EQ(st.Row, 1);
    // Stepping back from row 1 of an offset page goes to PageFirst - 10, at least 1, row 10.
    EXPECT_TRUE(MoveCursor(st, cmdPrev));
    EXPECT_EQ(st.PageFirst, 1);
    EXPECT_EQ(st.Row, 10);
    EXPECT_EQ(entryUnderCursor(st), 10);
    EXPECT_TRUE(MoveCursor(st, cmdFirst));
    EXPECT_EQ(st.PageFirst, 1);
    EXPECT_EQ(st.Row, 1);
    // PgUp on the first page does nothing; Up on row 1 of page 1 stays.
    EXPECT_FALSE(MoveCursor(st, cmdPageUp));
    EXPECT_FALSE(MoveCursor(st, cmdLineUp));
    EXPECT_EQ(entryUnderCursor(st), 1);
}

// PageDown goes from page 1 to 11, then to 21, which holds entries 21..25. There it returns false
// and stays, since no further page exists.
TEST(MoveCursor, PageDownStopsBeforeTheEnd) {
    using namespace catalog;
    CatalogState st = listOf(25, 3);
    EXPECT_TRUE(MoveCursor(st, cmdPageDown));
    EXPECT_EQ(st.PageFirst, 11);
    EXPECT_TRUE(MoveCursor(st, cmdPageDown));
    EXPECT_EQ(st.PageFirst, 21);
    EXPECT_FALSE(MoveCursor(st, cmdPageDown));
    EXPECT_EQ(st.PageFirst, 21);
    // Down past the last entry stays on it.
    for (int i = 0; i < 6; ++i) MoveCursor(st, cmdNext);
    EXPECT_EQ(entryUnderCursor(st), 25);
}

// All seven entries fit on one page, so PageDown and Down on the last row return false. cmdLast
// still returns true, though page and row are unchanged.
TEST(MoveCursor, SevenEntries) {
    using namespace catalog;
    CatalogState st = listOf(7, 7);
    EXPECT_FALSE(MoveCursor(st, cmdPageDown));
    EXPECT_EQ(st.PageFirst, 1);
    EXPECT_EQ(st.Row, 7);
    EXPECT_FALSE(MoveCursor(st, cmdLineDown));
    EXPECT_EQ(st.Row, 7);
    EXPECT_TRUE(MoveCursor(st, cmdLast));
    EXPECT_EQ(st.PageFirst, 1);
    EXPECT_EQ(st.Row, 7);
}

// Every case fits PageFirst = (Cursor-1)/10*10+1 and Row = Cursor-PageFirst+1: 25 gives page 21,
// row 5. A cursor of 0 is treated as 1 and written back.
TEST(PlaceCursor, PagesStartAtMultiplesOfTenAndZeroMeansEntryOne) {
    using namespace catalog;
    struct Case {
        int cursor, pageFirst, row;
    } cases[] = {{0, 1, 1}, {1, 1, 1}, {10, 1, 10}, {11, 11, 1}, {25, 21, 5}, {30, 21, 10}};
    for (const Case& c : cases) {
        CatalogState st;
        st.Cursor = c.cursor;
        PlaceCursor(st);
        EXPECT_EQ(st.PageFirst, c.pageFirst) << c.cursor;
        EXPECT_EQ(st.Row, c.row) << c.cursor;
        EXPECT_EQ(st.Cursor, c.cursor == 0 ? 1 : c.cursor);
    }
}

// Entries is a shared global table, so each test clears it first. Cursor becomes the index whose
// Name+Ext equals SelName exactly, case included; "TAKE.wav" matches nothing and gives 0, as an
// empty list does.
TEST(LocateSelected, ExactNameAndExtensionCaseMatters) {
    using namespace catalog;
    CatalogState st;
    EntryTable& t = Entries;
    t.clear();
    t[1] = {"..", "", 0, 0, 16, false};
    t[2] = {"take", ".wav", 0, 0, 32, false};
    t[3] = {"TAKE", ".WAV", 0, 0, 32, false};
    st.Total = 3;
    st.SelName = "TAKE.WAV";
    LocateSelected(st, t);
    EXPECT_EQ(st.Cursor, 3);
    st.SelName = "TAKE.wav";
    LocateSelected(st, t);
    EXPECT_EQ(st.Cursor, 0);
    st.SelName = "";
    st.Total = 0;
    LocateSelected(st, t);
    EXPECT_EQ(st.Cursor, 0);
}

// The expected pixels are fixed tables, not a formula. Rows step 19 pixels apart, with 20-pixel
// steps at rows 4 to 5 and 8 to 9. Each click area starts one pixel below its frame's top line.
TEST(CatalogGeometry, CursorFramesAndClickAreasOfTheTenRows) {
    const int frameTop[] = {90, 109, 128, 147, 167, 186, 205, 224, 243, 263};
    const int frameBottom[] = {108, 127, 146, 166, 185, 204, 223, 242, 262, 281};
    const int hitTop[] = {91, 110, 129, 148, 168, 187, 206, 225, 244, 264};
    const int hitBottom[] = {108, 127, 146, 165, 185, 204, 223, 242, 261, 281};
    for (int r = 1; r <= 10; ++r) {
        EXPECT_EQ(catalog::CursorFrameTop(r), frameTop[r - 1]) << r;
        EXPECT_EQ(catalog::CursorFrameBottom(r), frameBottom[r - 1]) << r;
        EXPECT_EQ(catalog::RowHitTop(r), hitTop[r - 1]) << r;
        EXPECT_EQ(catalog::RowHitBottom(r), hitBottom[r - 1]) << r;
    }
}

// A hit needs x from 20 to 412 inclusive and y inside the row's click area. y 109 falls between
// row 1's bottom at 108 and row 2's top at 110. Row 4 of this page would be entry 14, past the 13
// entries, so it gives 0.
TEST(ListRowAt, EdgesIncludedAndNothingBelowTheLastEntry) {
    catalog::CatalogState st = listOf(13, 11);  // second page: entries 11..13
    EXPECT_EQ(catalog::ListRowAt(st, 20, 91), 1);
    EXPECT_EQ(catalog::ListRowAt(st, 412, 108), 1);
    EXPECT_EQ(catalog::ListRowAt(st, 19, 100), 0);
    EXPECT_EQ(catalog::ListRowAt(st, 413, 100), 0);
    EXPECT_EQ(catalog::ListRowAt(st, 100, 109), 0);  // between rows 1 and 2
    EXPECT_EQ(catalog::ListRowAt(st, 100, 140), 3);
    EXPECT_EQ(catalog::ListRowAt(st, 100, 150), 0);  // row 4 holds no entry
    st = listOf(0, 0);
    st.Total = 0;
    EXPECT_EQ(catalog::ListRowAt(st, 100, 100), 0);
}

// The cases fit entry = round((y-83)*Total/199), raised to at least 1, so y 83 is the bar's top
// and y 282 gives the last entry.
TEST(BarEntryAt, ProportionalRoundedToNearestAndClamped) {
    catalog::CatalogState st;
    struct Case {
        int total, y, entry;
    } cases[] = {
        {398, 83, 1},                   // 0 is raised to 1
        {398, 84, 2},                   // two entries per pixel of the 199-pixel bar
        {398, 282, 398}, {10, 103, 1},  // 20 * 10 / 199 = 1.005
        {10, 113, 2},                   // 30 * 10 / 199 = 1.508
        {10, 112, 1},                   // 29 * 10 / 199 = 1.457
        {2, 132, 1},                    // 0.492 -> 0 -> 1
        {1, 282, 1},
    };
    for (const Case& c : cases) {
        st.Total = c.total;
        EXPECT_EQ(catalog::BarEntryAt(st, c.y), c.entry) << c.total << " " << c.y;
    }
}

// Entry 23 lies on the page starting at 21, so the page changes and the call returns true. Entry
// 29 is on the same page: only the row moves, to 9, and the call returns false.
TEST(ShowEntry, PutsTheEntryOnItsPage) {
    catalog::CatalogState st = listOf(30, 1);
    EXPECT_TRUE(catalog::ShowEntry(st, 23));
    EXPECT_EQ(st.PageFirst, 21);
    EXPECT_EQ(st.Row, 3);
    EXPECT_FALSE(catalog::ShowEntry(st, 29));
    EXPECT_EQ(st.Row, 9);
}

// Only entries after DirEnd are searched, and the first letter is compared without case. 'm' finds
// Mazurek at 4 before marsz at 5, and an empty name matches a space. With DirEnd at 5 every entry
// is below the limit, so nothing is found.
TEST(FindFileByLetter, FirstFileInListOrderDirectoriesNeverFound) {
    using namespace catalog;
    CatalogState st;
    EntryTable& t = Entries;
    t.clear();
    t[1] = {"MUSIC", "", 0, 0, 16, false};
    t[2] = {"", ".WAV", 0, 0, 32, false};
    t[3] = {"alpha", ".WAV", 0, 0, 32, false};
    t[4] = {"Mazurek", ".WAV", 0, 0, 32, false};
    t[5] = {"marsz", ".WAV", 0, 0, 32, false};
    st.DirEnd = 1;
    st.Total = 5;
    EXPECT_EQ(FindFileByLetter(st, t, 'm'), 4);
    EXPECT_EQ(FindFileByLetter(st, t, 'M'), 4);
    EXPECT_EQ(FindFileByLetter(st, t, 'A'), 3);
    EXPECT_EQ(FindFileByLetter(st, t, ' '), 2);  // an empty name counts as a space
    EXPECT_EQ(FindFileByLetter(st, t, 'z'), 0);
    st.DirEnd = 5;
    EXPECT_EQ(FindFileByLetter(st, t, 'm'), 0);
}

// Entry 1 stays unmarked under both ToggleMark and SetAllMarks. The totals count the four others
// and add their signed sizes: 1000 + 2000 + 0 - 100 = 2900.
TEST(Marks, DirectoriesAreNeverMarkedAndTotalsAreSignedSums) {
    using namespace catalog;
    CatalogState st;
    EntryTable& t = Entries;
    t.clear();
    t[1] = {"SUB", "", 0, 0, 16, false};
    t[2] = {"A", ".WAV", 0, 1000, 32, false};
    t[3] = {"B", ".WAV", 0, 2000, 32, false};
    t[4] = {"C", ".WAV", 0, 0, 32, false};
    t[5] = {"D", ".WAV", 0, -100, 32, false};
    st.Total = 5;
    st.Cursor = 1;
    EXPECT_FALSE(ToggleMark(st, t));
    EXPECT_FALSE(t[1].Marked);
    st.Cursor = 2;
    EXPECT_TRUE(ToggleMark(st, t));
    EXPECT_TRUE(t[2].Marked);
    SetAllMarks(st, t, true);
    EXPECT_FALSE(t[1].Marked);
    int count = 0;
    int64_t sum = 0;
    MarkedTotals(st, t, count, sum);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(sum, 2900);
    SetAllMarks(st, t, false);
    MarkedTotals(st, t, count, sum);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(sum, 0);
}

// The cycle runs Names, Details, Titles, TechInfo and back to Names. The first flag admits Titles
// and the second admits TechInfo. A mode whose flag is false is skipped, so Details with (false,
// false) goes straight to Names.
TEST(NextViewMode, CycleSkipsModesWithoutTheirHook) {
    using namespace catalog;
    EXPECT_EQ(NextViewMode(vmNames, false, false), vmDetails);
    EXPECT_EQ(NextViewMode(vmDetails, true, true), vmTitles);
    EXPECT_EQ(NextViewMode(vmDetails, false, true), vmTechInfo);
    EXPECT_EQ(NextViewMode(vmDetails, false, false), vmNames);
    EXPECT_EQ(NextViewMode(vmTitles, true, true), vmTechInfo);
    EXPECT_EQ(NextViewMode(vmTitles, true, false), vmNames);
    EXPECT_EQ(NextViewMode(vmTechInfo, true, true), vmNames);
}

}  // namespace
