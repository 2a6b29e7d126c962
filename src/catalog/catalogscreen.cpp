// What the catalog form looks like: labels, frames, buttons, the ten-row list in its four
// view modes, the cursor frame, the path, status and information fields and the position bar.
#include <algorithm>
#include <climits>
#include <string>

#include "catalog/catalogsettings.h"
#include "catalog/catalogstate.h"
#include "catalog/dkatalog.h"
#include "catalog/navigation.h"
#include "catalog/rowtexts.h"
#include "catalog/scandir.h"
#include "drawkit/colors.h"
#include "drawkit/grid.h"
#include "platform/codepage.h"
#include "platform/filesystem.h"
#include "platform/system.h"
#include "services/paths.h"
#include "services/texthelpers.h"

namespace catalog {

namespace {

// A row's third-column text from its hook, asked once per listing (RowTexts keeps it).
std::string hookText(int viewMode, const TextHandler& hook, const std::string& path) {
    // No hook means an empty third column, and nothing is stored.
    if (!hook) return {};
    // A stored text for this view mode and path skips the hook entirely, so a repaint does not ask
    // it again.
    if (const std::string* kept = RowTexts.find(viewMode, path)) return *kept;
    std::string text;
    {
        const ScannedNamesScope scanned;
        hook(path, text);
    }
    // The text is stored even when it is empty.
    RowTexts.store(viewMode, path, text);
    return text;
}

// The gap left between a column's text and the next column, and where the last column's
// text ends: inside the list, left of the cursor's frame.
constexpr int kColumnGap = 3;
// The clip edge used when a text has no next column, so it is the last one in its row.
constexpr int kListTextRight = 417;

using drawkit::clBlack;
using drawkit::clBlue;
using drawkit::clBtnFace;
using drawkit::clRed;
using drawkit::clWhite;
using drawkit::clYellow;
using services::TRect;

using platform::pl;

// Never cuts a longer text. For example, "7" at width 4 becomes "   7".
std::string padLeft(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

std::string sizeText(int64_t bytes) {
    std::string number, unit;
    FormatSize(bytes, number, unit);
    return number + unit;
}

// First character of CurDir, the drive the status and path fields speak of.
char driveOfCurDir() {
    // With no current directory, the fields speak of drive C.
    return State.CurDir.empty() ? 'C' : State.CurDir[0];
}

// "[" + volume label + "]" of a drive entry.
std::string bracketText(const TInfoZb& e) {
    return "[" + services::VolumeLabel(e.Name) + "]";
}

// Insert(' ', text, 28): before the 28th character, or at the end of a shorter text.
void insertSpaceBefore28th(std::string& text) {
    // Index 27 is the 28th character. A text of 27 characters or fewer gets the space at its end;
    // for example, "Abc" becomes "Abc ".
    text.insert(std::min<std::size_t>(27, text.size()), 1, ' ');
}

// One row of the list as it is drawn: each text stays in its column, cut a little before the
// next column starts (upper-case and bold titles are wider than the columns were counted for).
class RowPainter {
public:
    // Each write first sets the canvas's textClipRight, and the setting stays on the canvas after
    // the call. DrawList resets it when its rows are done.
    RowPainter(drawkit::TRForm& form, float row, drawkit::TColor colour)
        : form_(form), row_(row), colour_(colour) {}
    // In the row's colour with a shadow, or black without one (a marked title).
    void shadowed(const std::string& text, float col, float nextCol = 0) {
        clipBefore(nextCol);
        form_.PiszxyCienKolor(text, colour_, col, row_);
    }
    void plain(const std::string& text, float col, float nextCol = 0) {
        clipBefore(nextCol);
        form_.PiszxyKolor(text, clBlack, col, row_);
    }

private:
    void clipBefore(float nextCol) {
        // A nextCol of 0 means the last column, which is clipped at kListTextRight.
        form_.canvas().textClipRight =
            nextCol > 0 ? drawkit::GridX(nextCol) - kColumnGap : kListTextRight;
    }
    drawkit::TRForm& form_;
    float row_;
    drawkit::TColor colour_;
};

// The entry of a row and the texts of its first two columns.
struct ListRow {
    // A reference to the entry, so a ListRow must not outlive it. e is declared first, so it is
    // bound before name10 and ext4 read it.
    const TInfoZb& e;
    bool directory;
    bool drive;
    std::string name10 = e.Name.substr(0, 10);
    std::string ext4 = e.Ext.substr(0, 4);
};

// Drive rows show only name, extension and the bracketed volume label. Directories show a fixed
// text and a blank date. Files show a grouped size and the date and time.
void drawDetails(RowPainter& p, const ListRow& t, const std::string& shortDate,
                 const std::string& longTime) {
    p.shadowed(t.name10, 3.5f, 12.5f);
    p.shadowed(t.ext4, 12.5f, 19.5f);
    if (t.drive) {
        p.shadowed(bracketText(t.e), 6.5f);
        return;
    }
    std::string size = "    Katalog";
    std::string when = "    ";
    if (!t.directory) {
        size = std::to_string(t.e.Size);
        services::GroupThousands(size);
        // Padding comes after grouping, so the 11 characters include the separators.
        size = padLeft(size, 11);
        when = platform::formatDosTime(shortDate, t.e.Time) + "    " +
               platform::formatDosTime(longTime, t.e.Time);
    }
    p.shadowed(size, 19.5f, 36.5f);
    p.shadowed(when, 36.5f);
}

// The third text is cut to 40 characters, then to 34 plus "> " when longer than 35; a 38-character
// text becomes 36. A leading '|' marks the row. A leading ')' is dropped, and if a '|' follows it,
// the row is marked and shown with its whole name. Each removed prefix adds a space before the
// 28th character.
void drawTitles(RowPainter& p, const ListRow& t, std::string third, const std::string& date) {
    third = third.substr(0, 40);
    if (third.size() > 35) third = third.substr(0, 34) + "> ";
    bool marked = false;
    bool whole = false;
    if (!third.empty() && third[0] == '|') {
        third.erase(0, 1);
        insertSpaceBefore28th(third);
        marked = true;
    } else if (!third.empty() && third[0] == ')') {
        third.erase(0, 1);
        insertSpaceBefore28th(third);
        if (!third.empty() && third[0] == '|') {
            third.erase(0, 1);
            insertSpaceBefore28th(third);
            marked = true;
            whole = true;
        }
    }
    if (marked) {
        // Whole-name rows use the full Name and Ext in narrower columns ending at 11.5 and 17.5.
        p.plain(whole ? t.e.Name : t.name10, 3.5f, whole ? 11.5f : 12.5f);
        p.plain(whole ? t.e.Ext : t.ext4, whole ? 11.5f : 12.5f, 17.5f);
        // Marked drive rows show only name and extension, without the bracketed label.
        if (!t.drive) {
            p.plain(third, 17.5f, 44.5f);
            p.plain(date, 44.5f);
        }
        return;
    }
    p.shadowed(t.name10, 3.5f, 12.5f);
    p.shadowed(t.ext4, 12.5f, 17.5f);
    if (t.drive) {
        p.shadowed(bracketText(t.e), 6.5f);
    } else {
        p.shadowed(third, 17.5f, 44.5f);
        p.shadowed(date, 44.5f);
    }
}

// The third text is cut to 40 characters, then to 32 plus "> " when longer than 34, so at most 34
// are drawn.
void drawTechInfo(RowPainter& p, const ListRow& t, std::string third) {
    third = third.substr(0, 40);
    if (third.size() > 34) third = third.substr(0, 32) + "> ";
    p.shadowed(t.name10, 3.5f, 12.5f);
    p.shadowed(t.ext4, 12.5f, 17.5f);
    if (t.drive) {
        p.shadowed(bracketText(t.e), 6.5f);
    } else {
        // There is no next column, so this text runs to kListTextRight.
        p.shadowed(third, 17.5f);
    }
}

}  // namespace

// The cursor frame is drawn after the list so it lies on top of it. The cursor also selects the
// entry that DrawInfoLine describes.
void TKatalog::PaintCatalog() {
    canvas().clear();
    PiszxyCienE(18, 64, pl("Zbiorów:"));
    PiszxyCienE(130, 64, pl("Zajęte:"));
    PiszxyCienE(296, 64, "Wolne:");
    PiszxyCienE(450, 64, "Sort.:");
    ProstokatWkleslyE(State.ListRect, clBlack, clWhite);
    ProstokatWkleslyE(State.BarRect, clBlack, clWhite);
    // Buttons are numbered from 1.
    for (int n = 1; n <= ButtonCount; ++n) BUTTON_Draw(buttons_[n]);
    DrawList(true);
    DrawCursor(true);
    DrawPathLine();
    DrawInfoLine();
    // Bevel1: a lowered line across the form above the bottom buttons.
    LiniaHKolorE(0, 532, 318, drawkit::clBtnShadow);
    LiniaHKolorE(0, 532, 319, drawkit::clBtnHighlight);
}

void TKatalog::DrawStatus() {
    const CatalogState& st = State;
    // Free space of the drive of the current directory.
    PiszPoleWklesleE(drawkit::RectWH(343, 60, 100, 18), clBlack, clBlack, clWhite,
                     sizeText(platform::diskFree(driveOfCurDir())));
    int64_t sum = 0;
    // Sums the Size of every entry from 1 to Total, directory rows included.
    for (int i = 1; i <= st.Total; ++i) sum += Entries[i].Size;
    PiszPoleWklesleE(drawkit::RectWH(175, 60, 100, 18), clBlack, clBlack, clWhite, sizeText(sum));
    // Counts the entries past DirEnd, padded to four characters.
    PiszPoleWklesleE(drawkit::RectWH(71, 60, 40, 18), clBlack, clBlack, clWhite,
                     padLeft(std::to_string(st.Total - st.DirEnd), 4));
}

void TKatalog::DrawPathLine() {
    const CatalogState& st = State;
    const char drive = driveOfCurDir();
    std::string text =
        services::IsNetworkDrive(drive, Settings.DyskOstatni) ? pl("sieć:") : "lok.:";
    text += services::VolumeLabel(std::string(1, drive));
    PiszPoleWklesleE(drawkit::RectWH(14, 38, 142, 18), clBlack, clBlack, clWhite, text);
    PiszPoleWklesle3KropkiE(drawkit::RectWH(158, 38, 285, 18), clBlack, clBlack, clWhite, st.CurDir + "\\");
    // The key is built like withRootBackslash and upper-cased, since preset addresses are stored
    // upper-cased. For example, "c:" becomes "C:\".
    std::string key = st.CurDir.size() == 2 ? st.CurDir + "\\" : st.CurDir;
    services::UpperCaseAscii(key);
    for (int i = 1; i <= PresetCount; ++i) {
        drawkit::ButtonRec& b = buttons_[btnPreset1 + i - 1];
        // Every lit preset button is turned off first, so only those matching the current
        // directory end up lit.
        if (b.State == 1) BUTTON_OFF(b);
        if (key == st.PresetDirs[i].Adres) BUTTON_ON(b);
    }
    DrawStatus();
}

void TKatalog::DrawInfoLine() {
    const CatalogState& st = State;
    // With no entries, the field is left as it was.
    if (st.Total <= 0) return;
    int count = 0;
    int64_t sum = 0;
    MarkedTotals(st, Entries, count, sum);
    std::string text;
    drawkit::TColor colour = clWhite;
    // The choice rests on the marked size alone: marked files totalling 0 bytes fall through to
    // the cursor's description.
    if (sum >= 1) {
        text = "zaznaczonych: " + padLeft(std::to_string(count), 3) + "; " + sizeText(sum);
        colour = clRed;
    } else {
        // The cursor is clamped into the table, so an out-of-range Cursor cannot index past it.
        const TInfoZb& e = Entries[std::clamp(st.Cursor, 1, EntryTable::Capacity)];
        if (IsDirectoryEntry(e)) {
            colour = clYellow;
            if (IsDriveEntry(e)) {
                text = services::IsNetworkDrive(e.Name[0], Settings.DyskOstatni)
                           ? pl("napęd dyskowy sieciowy")
                           : pl("napęd dyskowy lokalny");
            } else if (e.Name == "..") {
                text = pl("katalog nadrzędny");
            } else {
                text = "podkatalog";
            }
        } else {
            // Reads SelPath, which DrawCursor sets through SelectUnderCursor just before calling
            // this.
            text = services::IsReadOnlyFile(st.SelPath) ? pl("zbiór tylko do odczytu")
                                                        : pl("zbiór do odczytu i zapisu");
        }
    }
    PiszPoleWklesleKolorE(drawkit::RectWH(14, 291, 504, 18), clBlack, clBlack, clWhite, text, colour);
}

void TKatalog::DrawCursor(bool show) {
    CatalogState& st = State;
    if (st.Total == 0) return;
    // The frame comes from the current Row, so a caller must hide the cursor before changing Row
    // and show it afterwards.
    const TRect frame{16, CursorFrameTop(st.Row), 418, CursorFrameBottom(st.Row)};
    if (!show) {
        ProstokatKasujE(frame, clBlack);
        return;
    }
    ProstokatPonadE(frame, clBlack, clWhite);
    SelectUnderCursor(st, Entries);
    DrawInfoLine();
}

void TKatalog::DrawList(bool withBackground) {
    // The rows of the page check their directory's stamp once between them.
    const ScannedNamesScope page;
    const CatalogState& st = State;
    // Sets the shared grid units that RowPainter's GridX columns rely on.
    drawkit::GridColWidth = 8;
    drawkit::GridRowUnit = 4.8f;
    if (withBackground) PoleKolorE(drawkit::RectWH(15, 84, 408, 197), clBlack);
    if (st.Total == 0) {
        PiszxyCienKolor(pl("W katalogu nie ma zbiorów"), clWhite, 3.5f, 5.6f);
        DrawScrollBar();
        return;
    }
    // The date and time formats are fetched once per page, not once per row.
    const std::string shortDate = platform::shortDateFormat();
    const std::string longTime = platform::longTimeFormat();
    for (int r = 1; r <= st.Rows; ++r) {
        // For example, PageFirst 21, Columns 1 and r 3 give entry 23.
        const int index = st.PageFirst + (r - 1) * st.Columns;
        if (index < 1 || index > EntryTable::Capacity) continue;
        const TInfoZb& e = Entries[index];
        // Blank slots are skipped without drawing.
        if (e.Name.empty() && e.Ext.empty()) continue;
        const ListRow t{e, IsDirectoryEntry(e), IsDriveEntry(e)};
        const drawkit::TColor colour = t.directory ? clYellow : e.Marked ? clBlue : clWhite;
        // Row r is drawn at 4.6 + r, so the first row lands at 5.6, the line used for the
        // empty-directory message.
        RowPainter p(*this, 4.6f + static_cast<float>(r), colour);
        const std::string fullPath = st.CurDir + "\\" + e.Name + e.Ext;
        switch (st.ViewMode) {
            case vmNames:
                p.shadowed((e.Name + e.Ext).substr(0, 50), 3.5f);
                if (t.drive) p.shadowed(bracketText(e), 6.5f);
                break;
            case vmDetails:
                drawDetails(p, t, shortDate, longTime);
                break;
            case vmTitles:
                if (t.directory) {
                    drawTitles(p, t, "Katalog", "");
                } else {
                    // The hook first, then the date: as the row always asked them.
                    std::string third = hookText(vmTitles, st.Handler4, fullPath);
                    drawTitles(p, t, std::move(third), platform::formatDosTime(shortDate, e.Time));
                }
                break;
            default:  // vmTechInfo
                drawTechInfo(p, t,
                             t.directory ? std::string("     Katalog")
                                         : hookText(vmTechInfo, st.Handler5, fullPath));
                break;
        }
    }
    // Removes the last row's clip so later text on the form is drawn in full.
    canvas().textClipRight = INT_MAX;
    DrawScrollBar();
}

void TKatalog::DrawScrollBar() {
    const CatalogState& st = State;
    // The thumb is drawn inside the bar's frame, inset by one pixel.
    const TRect inner{st.BarRect.Left + 1, st.BarRect.Top + 1, st.BarRect.Right - 1,
                      st.BarRect.Bottom - 1};
    PoleKolorE(inner, clBtnFace);
    TRect thumb = inner;
    if (st.Total > 0) {
        const int64_t h = inner.Bottom - inner.Top;
        // Computed in 64 bits before dividing. For example, height 200, Total 100, PageFirst 21
        // and PerPage 10 put the thumb from +40 to +60.
        thumb.Top = inner.Top + static_cast<int32_t>((st.PageFirst - 1) * h / st.Total);
        thumb.Bottom =
            inner.Top + static_cast<int32_t>((st.PageFirst + st.PerPage - 1) * h / st.Total);
        // Clamped so the thumb stays inside the bar when the page runs past Total. With Total 0,
        // the thumb fills the whole bar.
        thumb.Top = std::max(thumb.Top, inner.Top);
        thumb.Bottom = std::min(thumb.Bottom, inner.Bottom);
    }
    // White bottom and right edges, black top and left: the thumb as the station knows it.
    PoleWypukleE(thumb, clBtnFace, clWhite, clBlack);
}

}  // namespace catalog
