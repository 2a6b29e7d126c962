// The catalog's process-wide state and the cursor placement procedures.
#include "catalog/catalogstate.h"

namespace catalog {

CatalogState State;
EntryTable Entries;

void EntryTable::clear() {
    for (TInfoZb& e : entries_) e = TInfoZb{};
}

// Compares Name and Ext against the two parts of SelName without building the joined string, so
// "song" with ".mp3" matches "song.mp3" exactly and case-sensitively; the first match among
// 1..Total wins.
void LocateSelected(CatalogState& st, const EntryTable& table) {
    st.Cursor = 0;
    for (int i = 1; i <= st.Total; ++i) {
        const TInfoZb& e = table[i];
        if (e.Name.size() + e.Ext.size() == st.SelName.size() &&
            st.SelName.compare(0, e.Name.size(), e.Name) == 0 &&
            st.SelName.compare(e.Name.size(), std::string::npos, e.Ext) == 0) {
            st.Cursor = i;
            return;
        }
    }
}

void PlaceCursor(CatalogState& st) {
    if (st.Cursor == 0) {
        st.PageFirst = 1;
        st.Row = 1;
        st.Cursor = 1;
        return;
    }
    // With Rows 10 and Cursor 23, PageFirst is 21 and Row is 3.
    st.PageFirst = st.Rows * ((st.Cursor - 1) / st.Rows) + 1;
    st.Row = st.Cursor % st.PerPage;
    // A cursor on the last row of a page gives remainder 0: Cursor 20 gives Row 10.
    if (st.Row == 0) st.Row = st.PerPage;
}

void SelectUnderCursor(CatalogState& st, const EntryTable& table) {
    st.Cursor = st.PageFirst + st.Row - 1;
    // Cursor keeps the out-of-range value, but the Sel fields stay as they were.
    if (st.Cursor < 1 || st.Cursor > EntryTable::Capacity) return;
    const TInfoZb& e = table[st.Cursor];
    st.SelName = e.Name + e.Ext;
    st.SelBase = e.Name;
    st.SelPath = st.CurDir + "\\" + st.SelName;
}

}  // namespace catalog
