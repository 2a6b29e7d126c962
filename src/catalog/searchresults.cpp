// The results window of the catalog's search: a list in the catalog's look (black field,
// shadowed white rows, the white-over-black cursor frame), the column heads in yellow, the
// whole path of the recording under the cursor below, and four buttons.
#include "catalog/searchresults.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>
#include <optional>

#include "drawkit/colors.h"
#include "drawkit/grid.h"
#include "drawkit/keymap.h"
#include "drawkit/qtext.h"
#include "drawkit/textfit.h"
#include "platform/codepage.h"
#include "services/texthelpers.h"

namespace catalog {

namespace {

using drawkit::clBlack;
using drawkit::clWhite;
using drawkit::clYellow;
using platform::pl;
using services::TRect;

// The list's columns: where each starts, and its head. Each text is cut before the next.
struct Column {
    // Left pixel where the column's text and head start; a click in the head band also picks the
    // column by comparing against these.
    int x;
    const char* head;  // UTF-8
};
// The order here matches the texts array in DrawRow and the column numbers SortBy takes (0 title
// through 5 directory).
constexpr Column kColumns[] = {
    {20, "Tytuł"}, {262, "Wykonawca"}, {426, "Czas"}, {478, "Wstęp"}, {530, "LUFS"},
    {582, "Katalog"},
};
// Right edge of the sunken list frame; row frames, clicks and the information line all end before
// it.
constexpr int kListRight = 686;
// Clip for the last column's text, 5 pixels inside the frame, at 681.
constexpr int kTextRight = kListRight - 5;
// Each column is cut this many pixels before the next one starts, so titles end at 262 - 4 = 258.
constexpr int kColumnGap = 4;


}  // namespace

// A zero or negative length shows as "-".
std::string HitDurationText(const SearchHit& hit) {
    return hit.durationMs > 0 ? services::FormatRoundedTime(hit.durationMs) : std::string("-");
}

// The intro's -1 (none) and also 0 show as "-".
std::string HitIntroText(const SearchHit& hit) {
    return hit.introMs > 0 ? services::FormatRoundedTime(hit.introMs) : std::string("-");
}

// The loudness is rounded to one decimal, so -23.14 gives "-23.1"; an empty optional gives "-".
std::string HitLufsText(const SearchHit& hit) {
    if (!hit.lufs) return "-";
    char text[24];
    std::snprintf(text, sizeof text, "%.1f", *hit.lufs);
    return text;
}

// The buttons sit at y 348, below the two separator lines drawn at 341 and 342. finished_ starts
// true, so closing before any Open is not turned into a return.
TSearchResults::TSearchResults(QWidget* parent) : TRForm(parent) {
    setObjectName("WynikiSzukania");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(drawkit::toQString(pl("Wyniki wyszukiwania")));
    setClientSize(ClientWidth, ClientHeight);
    setFormColor(drawkit::clBtnFace);
    setFocusPolicy(Qt::StrongFocus);
    setModal(true);
    BUTTON_Init(go_, drawkit::RectWH(ListLeft, 348, 80, 20), pl("~Przejdź"), cmdGo);
    BUTTON_Init(pgUp_, drawkit::RectWH(430, 348, 50, 20), "PgUp", cmdPgUp);
    BUTTON_Init(pgDn_, drawkit::RectWH(486, 348, 50, 20), "PgDn", cmdPgDn);
    BUTTON_Init(back_, drawkit::RectWH(606, 348, 80, 20), pl("Opuść"), cmdBack);
}

// Open resets the cursor, the page and the choice. Setting finished_ to false makes the close box
// and reject go through cmdBack until End runs.
void TSearchResults::Open(const std::string& query, std::vector<SearchHit> hits, bool more,
                          std::string note) {
    query_ = query;
    note_ = std::move(note);
    hits_ = std::move(hits);
    more_ = more;
    cursor_ = 0;
    first_ = 0;
    chosen_.reset();
    finished_ = false;
    Paint();
}

// Redraws the whole window, then the list; the count reads "ponad N" when the search found more
// than it gives.
void TSearchResults::Paint() {
    canvas().clear();
    PiszxyCienE(18, 16, "Szukano:");
    PiszPoleWklesleE(drawkit::RectWH(96, 12, 400, 18), clBlack, clBlack, clWhite, query_);
    PiszxyCienE(506, 16, "Znaleziono:");
    std::string count = std::to_string(hits_.size());
    if (more_) count = pl("ponad ") + count;
    PiszPoleWklesleE(drawkit::RectWH(600, 12, 86, 18), clBlack, clBlack, clWhite, count);
    for (const Column& c : kColumns) PiszxyCienKolorE(c.x, 40, pl(c.head), clYellow);
    // The frame is 14 rows × 18 + 4 = 256 pixels high, so it ends at 314, just above the
    // information line at 318.
    ProstokatWkleslyE(TRect{ListLeft, ListTop, kListRight, ListTop + VisibleRows * RowHeight + 4},
                      clBlack, clWhite);
    for (const drawkit::ButtonRec* b : {&go_, &pgUp_, &pgDn_, &back_}) BUTTON_Draw(*b);
    LiniaHKolorE(0, ClientWidth, 341, drawkit::clBtnShadow);
    LiniaHKolorE(0, ClientWidth, 342, drawkit::clBtnHighlight);
    DrawList();
}

// Fills the frame's inside with black before drawing the rows, so rows past the last hit stay
// empty; Move and SortBy redraw only this part.
void TSearchResults::DrawList() {
    PoleKolorE(TRect{ListLeft + 1, ListTop + 1, kListRight - 1, ListTop + VisibleRows * RowHeight + 3},
               clBlack);
    for (int r = 0; r < VisibleRows; ++r) DrawRow(r);
    DrawInfo();
}

void TSearchResults::DrawRow(int r) {
    const std::size_t i = first_ + static_cast<std::size_t>(r);
    if (i >= hits_.size()) return;
    const SearchHit& hit = hits_[i];
    const int top = RowTop(r);
    const TRect frame{ListLeft + 2, top, kListRight - 2, top + RowHeight - 1};
    // The cursor row gets the white-over-black frame; every other row has its frame erased to
    // black.
    if (i == cursor_) {
        ProstokatPonadE(frame, clBlack, clWhite);
    } else {
        ProstokatKasujE(frame, clBlack);
    }
    const std::string texts[] = {
        hit.title.empty() ? pl("(bez tytułu)") : hit.title,
        hit.performer,
        HitDurationText(hit),
        HitIntroText(hit),
        HitLufsText(hit),
        hit.shownDirectory,
    };
    const int n = static_cast<int>(std::size(kColumns));
    for (int c = 0; c < n; ++c) {
        // Each text is clipped just before the next column, the last at kTextRight; for example,
        // the title column ends at 258.
        const int right = c + 1 < n ? kColumns[c + 1].x - kColumnGap : kTextRight;
        canvas().textClipRight = right;
        PiszxyCienKolorE(kColumns[c].x, top + 3, texts[c], clWhite);
    }
    // The clip is reset so text drawn later, such as the information line, is not cut.
    canvas().textClipRight = INT_MAX;
}

// A note wins, then the empty message; otherwise the line reads like "3/120
// T:\MUZYKA\PIOSENKA.WAV". cursor_ is valid here because the list is not empty.
void TSearchResults::DrawInfo() {
    std::string text;
    if (!note_.empty()) {
        text = note_;
    } else if (hits_.empty()) {
        text = pl("Nie znaleziono nagrań");
    } else {
        const SearchHit& hit = hits_[cursor_];
        text = std::to_string(cursor_ + 1) + "/" + std::to_string(hits_.size()) + "  " +
               hit.directory + "\\" + hit.fileName;
    }
    PiszPoleWklesle3KropkiE(drawkit::RectWH(ListLeft, 318, kListRight - ListLeft, 18), clBlack, clBlack,
                            clWhite, text);
}

// Clamps the cursor into the hits: with 120 hits and the cursor on 118, by = 14 gives 119, and the
// page then scrolls so first_ = 119 - 14 + 1 = 106.
void TSearchResults::Move(std::ptrdiff_t by) {
    if (hits_.empty()) return;
    note_.clear();  // said once; the line tells of the hit under the cursor from now on
    const auto last = static_cast<std::ptrdiff_t>(hits_.size()) - 1;
    const auto to = std::clamp(static_cast<std::ptrdiff_t>(cursor_) + by, std::ptrdiff_t{0}, last);
    cursor_ = static_cast<std::size_t>(to);
    // The page follows the cursor: a row at a time at its edges.
    if (cursor_ < first_) first_ = cursor_;
    if (cursor_ >= first_ + VisibleRows) first_ = cursor_ - VisibleRows + 1;
    DrawList();
}

void TSearchResults::Run(uint16_t command) {
    switch (command) {
        case cmdGo:
            if (!hits_.empty()) {
                BUTTON_ON(go_);
                End(cursor_);
            }
            break;
        case cmdBack:
            BUTTON_ON(back_);
            End(std::nullopt);
            break;
        case cmdUp:
            Move(-1);
            break;
        case cmdDown:
            Move(1);
            break;
        case cmdPgUp:
        // first_ moves first, clamped to maxFirst, and then Move follows. With 30 hits, cursor 3
        // and PgDn, first_ becomes 14 and the cursor 17. A second PgDn clamps first_ to 16 and
        // puts the cursor on 29.
        case cmdPgDn: {
            // A page moves the cursor and the page together, as the catalog does.
            if (hits_.empty()) break;
            drawkit::ButtonRec& b = command == cmdPgUp ? pgUp_ : pgDn_;
            BUTTON_ON(b);
            const std::ptrdiff_t by = command == cmdPgUp ? -VisibleRows : VisibleRows;
            // maxFirst is 0 when all hits fit on one page.
            const auto maxFirst = static_cast<std::ptrdiff_t>(
                hits_.size() > VisibleRows ? hits_.size() - VisibleRows : 0);
            first_ = static_cast<std::size_t>(
                std::clamp(static_cast<std::ptrdiff_t>(first_) + by, std::ptrdiff_t{0}, maxFirst));
            Move(by);
            BUTTON_OFF(b);
            break;
        }
        // Moving by the whole count always clamps to the first hit, or for End to the last.
        case cmdHome:
            Move(-static_cast<std::ptrdiff_t>(hits_.size()));
            break;
        case cmdEnd:
            Move(static_cast<std::ptrdiff_t>(hits_.size()));
            break;
    }
}

// ending_ stays true while done() runs, so a closeEvent or reject reached from it passes to
// QDialog instead of calling Run again. The result is Accepted only when a hit was chosen.
void TSearchResults::End(std::optional<std::size_t> chosen) {
    chosen_ = chosen;
    finished_ = true;
    ending_ = true;
    done(chosen ? QDialog::Accepted : QDialog::Rejected);
    ending_ = false;
}

// Every key is accepted, handled or not, so none passes on to the parent.
void TSearchResults::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    switch (event->key()) {
        case Qt::Key_Escape:
            Run(cmdBack);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Run(cmdGo);
            break;
        case Qt::Key_Up:
            Run(cmdUp);
            break;
        case Qt::Key_Down:
            Run(cmdDown);
            break;
        case Qt::Key_PageUp:
            Run(cmdPgUp);
            break;
        case Qt::Key_PageDown:
            Run(cmdPgDn);
            break;
        case Qt::Key_Home:
            Run(cmdHome);
            break;
        case Qt::Key_End:
            Run(cmdEnd);
            break;
        case Qt::Key_P:
            if (ctrl) Run(cmdGo);  // the hot letter of "~Przejdź"
            break;
        default:
            break;
    }
    event->accept();
}

// A second sort on the same column flips the direction, while a different column starts ascending;
// clicking Wykonawca twice gives performers in descending order.
void TSearchResults::SortBy(int column) {
    if (column < 0 || column >= static_cast<int>(std::size(kColumns))) return;
    descending_ = sortedBy_ == column && !descending_;
    sortedBy_ = column;
    // Text columns are compared after services::UpperCaseAscii, on copies.
    auto upper = [](std::string s) {
        services::UpperCaseAscii(s);
        return s;
    };
    // Nothing for a figure not known: it goes last either way.
    auto number = [column](const SearchHit& h) -> std::optional<double> {
        if (column == 2) return h.durationMs;
        if (column == 3) return h.introMs < 0 ? std::nullopt : std::optional<double>(h.introMs);
        return h.lufs;
    };
    const bool desc = descending_;
    // The sort is stable, so hits with equal keys keep their previous order, and an earlier sort
    // becomes the tie-breaker.
    std::stable_sort(hits_.begin(), hits_.end(), [&](const SearchHit& a, const SearchHit& b) {
        if (column == 0 || column == 1 || column == 5) {
            const std::string& ta = column == 0 ? a.title : column == 1 ? a.performer : a.directory;
            const std::string& tb = column == 0 ? b.title : column == 1 ? b.performer : b.directory;
            return desc ? upper(tb) < upper(ta) : upper(ta) < upper(tb);
        }
        const std::optional<double> na = number(a), nb = number(b);
        // When a figure is missing, a comes first only if it has one and b does not. The direction
        // is not applied here, so unknown figures stay last both ways.
        if (!na || !nb) return na.has_value() && !nb.has_value();
        return desc ? *nb < *na : *na < *nb;
    });
    cursor_ = 0;
    first_ = 0;
    DrawList();
}

// The press position is stored in services::LastMouseX/Y before the buttons are tested.
void TSearchResults::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = toClient(event->position());
    services::LastMouseX = p.x();
    services::LastMouseY = p.y();
    // The head band runs from y 36 to the list's top; the column chosen is the last one starting
    // at or left of the click, so x = 500 picks 3 (Wstęp).
    if (p.y() >= 36 && p.y() < ListTop && p.x() > ListLeft && p.x() < kListRight) {
        // The columns' heads: the list sorted by the one clicked.
        int column = 0;
        for (int c = 0; c < static_cast<int>(std::size(kColumns)); ++c)
            if (p.x() >= kColumns[c].x) column = c;
        SortBy(column);
        return;
    }
    for (const drawkit::ButtonRec* b : {&go_, &pgUp_, &pgDn_, &back_}) {
        if (BUTTON_MouseIn(*b)) {
            Run(b->Command);
            return;
        }
    }
    // Presses outside the rows' area, frame edges included, do nothing.
    if (p.x() <= ListLeft || p.x() >= kListRight || p.y() < RowTop(0) ||
        p.y() >= RowTop(VisibleRows))
        return;
    // Row from the y offset: y = 100 gives (100 - 60) / 18 = 2, so the hit is first_ + 2.
    const std::size_t i = first_ + static_cast<std::size_t>((p.y() - RowTop(0)) / RowHeight);
    if (i >= hits_.size()) return;
    if (i == cursor_) {
        Run(cmdGo);  // a second click on the row goes there, as in the catalog
    } else {
        Move(static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(cursor_));
    }
}

// A double click arrives as a second press on the same row. The first press has moved the cursor
// there, so this one runs cmdGo.
void TSearchResults::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void TSearchResults::closeEvent(QCloseEvent* event) {
    // Once End has finished, or while done() runs, the close goes ahead.
    if (!ending_ && !finished_) {
        // The close box returns, as Esc does.
        event->ignore();
        Run(cmdBack);
        return;
    }
    event->accept();
}

// After the window has finished and outside End, the call is ignored, so the dialog cannot be
// rejected twice.
void TSearchResults::reject() {
    if (ending_) {
        QDialog::reject();
    } else if (!finished_) {
        Run(cmdBack);
    }
}

}  // namespace catalog
