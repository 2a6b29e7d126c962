// TRForm's drawing primitives: lines, shadowed texts, frames, fields and the digit cell.
#include "drawkit/trform.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <cmath>

#include "drawkit/formscale.h"
#include "drawkit/grid.h"
#include "drawkit/textfit.h"

namespace drawkit {

// The canvas is held in client pixels, which are widget pixels divided by scale_. It starts empty
// in clBtnFace.
TRForm::TRForm(QWidget* parent)
    : QDialog(parent), canvas_(QSize(0, 0), clBtnFace), scale_(FormScale()) {
    // paintEvent covers every pixel it is asked for from the canvas, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    canvas_.resize(size() / scale_);
    // The canvas reports changes in its own pixels. With scale 2, an area at (10,5) of 20 x 8
    // becomes an update of (20,10) of 40 x 16 widget pixels.
    canvas_.onChanged = [this](const QRect& area) {
        update(QRect(area.topLeft() * scale_, area.size() * scale_));
    };
}

// floor, unlike integer division, maps negative positions down. With scale 2, x = -1 gives -1, not
// 0.
QPoint TRForm::toClient(const QPointF& widgetPos) const {
    return QPoint(static_cast<int>(std::floor(widgetPos.x() / scale_)),
                  static_cast<int>(std::floor(widgetPos.y() / scale_)));
}

// Both the background and the brush take the colour, and clear then repaints the whole canvas with
// it.
void TRForm::setFormColor(TColor color) {
    canvas_.setBackground(color);
    canvas_.brush.Color = color;
    canvas_.clear();
}

void TRForm::setClientSize(int width, int height) {
    // The widget is the client size times the scale, and it is fixed, so the user cannot resize
    // it.
    setFixedSize(width * scale_, height * scale_);
    // A hidden widget gets its resize event only when shown; the canvas is needed now.
    canvas_.resize(QSize(width, height));
}

// At scale 1 the dirty rectangle is copied straight from the canvas.
void TRForm::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    if (scale_ == 1) {
        p.drawImage(event->rect(), canvas_.image(), event->rect());
        return;
    }
    // Each canvas pixel becomes a scale x scale square: nearest neighbour, no smoothing.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect r = event->rect();
    // Dividing truncates at both edges, so 2 canvas pixels are added. With scale 2 and a dirty
    // rect (3,3) of 5 x 5, the source is (1,1) of 4 x 4, which covers widget pixels 2..9 and so
    // the dirty 3..7.
    const QRect source(r.left() / scale_, r.top() / scale_, r.width() / scale_ + 2,
                       r.height() / scale_ + 2);
    // The padded source is clipped to the image so that drawImage never reads past the canvas.
    const QRect clipped = source.intersected(canvas_.image().rect());
    p.drawImage(QRect(clipped.topLeft() * scale_, clipped.size() * scale_), canvas_.image(),
                clipped);
}

void TRForm::resizeEvent(QResizeEvent* event) {
    // The canvas follows the widget's size in client pixels.
    canvas_.resize(event->size() / scale_);
    QDialog::resizeEvent(event);
}

// ---- pen operations and lines

void TRForm::linia(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    // After the line, the canvas's current position stays at (X2, Y2).
    canvas_.moveTo(X1, Y1);
    canvas_.lineTo(X2, Y2);
}

// Mode, style and width are canvas state. They affect every later line until they are set again.
void TRForm::g_xorput() {
    canvas_.pen.Mode = PenMode::Xor;
}
void TRForm::g_copyput() {
    canvas_.pen.Mode = PenMode::Copy;
}

void TRForm::g_solidln1() {
    canvas_.pen.Style = PenStyle::Solid;
    canvas_.pen.Width = 1;
}

void TRForm::g_solidln3() {
    canvas_.pen.Style = PenStyle::Solid;
    canvas_.pen.Width = 3;
}

void TRForm::g_dottedln1() {
    canvas_.pen.Style = PenStyle::Dot;
    canvas_.pen.Width = 1;
}

void TRForm::g_dashedln1() {
    canvas_.pen.Style = PenStyle::Dash;
    canvas_.pen.Width = 1;
}

void TRForm::lineInColour(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TColor Colour) {
    // Only the pen colour is restored. The mode, style and width in force at the time are used and
    // kept.
    const TColor saved = canvas_.pen.Color;
    canvas_.pen.Color = Colour;
    linia(X1, Y1, X2, Y2);
    canvas_.pen.Color = saved;
}

// ---- texts

void TRForm::PiszxyE(int32_t X, int32_t Y, const std::string& Text) {
    // A clear brush leaves the text's background undrawn. Afterwards the brush is set back to
    // Solid, not to its earlier style, and the font stays bold.
    canvas_.brush.Style = BrushStyle::Clear;
    canvas_.font.Bold = true;
    canvas_.textOut(X, Y, Text);
    canvas_.brush.Style = BrushStyle::Solid;
}

void TRForm::PiszxyKolorE(int32_t X, int32_t Y, const std::string& Text, TColor Colour) {
    const TColor saved = canvas_.font.Color;
    canvas_.font.Color = Colour;
    PiszxyE(X, Y, Text);
    canvas_.font.Color = saved;
}

void TRForm::shadowedText(int32_t X, int32_t Y, const std::string& Text, TColor Colour) {
    // Black one pixel down and right, then the colour, as PiszxyE twice would; shaped once.
    canvas_.brush.Style = BrushStyle::Clear;
    canvas_.font.Bold = true;
    canvas_.shadowedTextOut(X, Y, Text, clBlack, Colour);
    canvas_.brush.Style = BrushStyle::Solid;
}

void TRForm::PiszxyCienE(int32_t X, int32_t Y, const std::string& Text) {
    const TColor saved = canvas_.font.Color;
    shadowedText(X, Y, Text, clWhite);
    canvas_.font.Color = saved;
}

void TRForm::PiszxyCienKolorE(int32_t X, int32_t Y, const std::string& Text, TColor Colour) {
    shadowedText(X, Y, Text, Colour);
}

// Column and row go through the grid into pixels, then are written like PiszxyE.
void TRForm::Piszxy(const std::string& Text, float Col, float Row) {
    PiszxyE(GridX(Col), GridY(Row), Text);
}

void TRForm::PiszxyKolor(const std::string& Text, TColor Colour, float Col, float Row) {
    const TColor saved = canvas_.font.Color;
    canvas_.font.Color = Colour;
    Piszxy(Text, Col, Row);
    canvas_.font.Color = saved;
}

void TRForm::PiszxyCien(const std::string& Text, TColor Colour, float Col, float Row) {
    const TColor saved = canvas_.font.Color;
    shadowedText(GridX(Col), GridY(Row), Text, Colour);
    canvas_.font.Color = saved;
}

void TRForm::PiszxyCienKolor(const std::string& Text, TColor Colour, float Col, float Row) {
    // The brush colour stays Colour after the call.
    canvas_.brush.Color = Colour;
    PiszxyCien(Text, Colour, Col, Row);
}

// ---- lines in a colour

void TRForm::LiniaHKolorE(int32_t X1, int32_t X2, int32_t Y, TColor Colour) {
    lineInColour(X1, Y, X2, Y, Colour);
}

void TRForm::LiniaVKolorE(int32_t X, int32_t Y1, int32_t Y2, TColor Colour) {
    lineInColour(X, Y1, X, Y2, Colour);
}

void TRForm::LiniaHCienE(int32_t X1, int32_t X2, int32_t Y, TColor Colour1, TColor Colour2) {
    // The second line runs one pixel lower, which gives a two-tone edge.
    lineInColour(X1, Y, X2, Y, Colour1);
    lineInColour(X1, Y + 1, X2, Y + 1, Colour2);
}

void TRForm::LiniaVCienE(int32_t X, int32_t Y1, int32_t Y2, TColor Colour1, TColor Colour2) {
    // The second line is one pixel to the right and both of its ends are one pixel lower.
    lineInColour(X, Y1, X, Y2, Colour1);
    lineInColour(X + 1, Y1 + 1, X + 1, Y2 + 1, Colour2);
}

// ---- frames and edges

void TRForm::frameInColour(int32_t L, int32_t T, int32_t Rt, int32_t B, TColor Colour) {
    const TColor saved = canvas_.brush.Color;
    // The frame is drawn with the brush colour, so the brush colour is set and then restored
    // rather than the pen's.
    canvas_.brush.Color = Colour;
    canvas_.frameRect(L, T, Rt, B);
    canvas_.brush.Color = saved;
}

void TRForm::fillInColour(int32_t L, int32_t T, int32_t Rt, int32_t B, TColor Colour) {
    const TColor saved = canvas_.brush.Color;
    canvas_.brush.Color = Colour;
    canvas_.fillRect(L, T, Rt, B);
    canvas_.brush.Color = saved;
}

void TRForm::ProstokatKasujE(const TRect& R, TColor Colour) {
    // Two frames, the inner one first, cover a two-pixel edge in a single colour.
    frameInColour(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1, Colour);
    frameInColour(R.Left, R.Top, R.Right, R.Bottom, Colour);
}

void TRForm::ProstokatKolorE(const TRect& R, TColor Colour) {
    // Right and Bottom are passed one further out, so the frame covers the same inclusive edges
    // that Prostokat2KolorE draws lines on.
    frameInColour(R.Left, R.Top, R.Right + 1, R.Bottom + 1, Colour);
}

void TRForm::Prostokat2KolorE(const TRect& R, TColor ColourLow, TColor ColourHigh) {
    const TColor saved = canvas_.pen.Color;
    // The low colour goes on the bottom and right, the high colour on the left and top.
    // ProstokatWypuklyE passes its colours as given and ProstokatWkleslyE swaps them.
    canvas_.pen.Color = ColourLow;
    linia(R.Left, R.Bottom, R.Right, R.Bottom);
    linia(R.Right, R.Bottom, R.Right, R.Top);
    canvas_.pen.Color = ColourHigh;
    linia(R.Left, R.Bottom, R.Left, R.Top);
    linia(R.Left, R.Top, R.Right, R.Top);
    canvas_.pen.Color = saved;
}

void TRForm::ProstokatWypuklyE(const TRect& R, TColor A, TColor B) {
    Prostokat2KolorE(R, A, B);
}

void TRForm::ProstokatWkleslyE(const TRect& R, TColor A, TColor B) {
    Prostokat2KolorE(R, B, A);
}

void TRForm::ProstokatPonadE(const TRect& R, TColor Colour1, TColor Colour2) {
    // Colour1's frame is one pixel down and right; Colour2's frame at R is drawn over it second.
    frameInColour(R.Left + 1, R.Top + 1, R.Right + 1, R.Bottom + 1, Colour1);
    frameInColour(R.Left, R.Top, R.Right, R.Bottom, Colour2);
}

void TRForm::ProstokatWewnatrzE(const TRect& R, TColor A, TColor B) {
    // A sunk edge is drawn one pixel outside R and a raised edge on R, giving a double bevel.
    ProstokatWkleslyE(TRect{R.Left - 1, R.Top - 1, R.Right + 1, R.Bottom + 1}, A, B);
    ProstokatWypuklyE(R, A, B);
}

// ---- fields

void TRForm::PoleKolorE(const TRect& R, TColor Colour) {
    // The whole of R is filled, edges included.
    fillInColour(R.Left, R.Top, R.Right + 1, R.Bottom + 1, Colour);
}

void TRForm::PoleKolorE_1(const TRect& R, TColor Colour) {
    // Only the inside of R's edge is filled, leaving the edge for the frame that the callers draw
    // after it.
    fillInColour(R.Left + 1, R.Top + 1, R.Right, R.Bottom, Colour);
}

void TRForm::PoleRamkaE(const TRect& R, TColor Fill, TColor Frame) {
    PoleKolorE(R, Fill);
    ProstokatKolorE(R, Frame);
}

void TRForm::PoleWypukleE(const TRect& R, TColor Fill, TColor A, TColor B) {
    PoleKolorE_1(R, Fill);
    ProstokatWypuklyE(R, A, B);
}

void TRForm::PoleWklesleE(const TRect& R, TColor Fill, TColor A, TColor B) {
    PoleKolorE_1(R, Fill);
    ProstokatWkleslyE(R, A, B);
}

void TRForm::PoleWewnatrzE(const TRect& R, TColor Fill, TColor A, TColor B) {
    PoleKolorE(R, Fill);
    ProstokatWewnatrzE(R, A, B);
}

// ---- texts in sunk fields

namespace {

// Fields reckon the text's room as the width less 4 pixels of edge and margin each side.
int32_t innerWidth(const services::TRect& R) {
    // For a field from x 10 to x 110, the room is 92 pixels.
    return R.Right - R.Left - 8;
}

}  // namespace

void TRForm::PiszPoleWklesleE(const TRect& R, TColor Fill, TColor A, TColor B,
                              const std::string& Text) {
    PoleWklesleE(R, Fill, A, B);
    const std::string text = CutWithMarker(
        Text, innerWidth(R), [this](const std::string& s) { return canvas_.textWidth(s); }, false);
    // The text is centred for a height of 10 pixels and then raised by 1. For a field 20 high, y
    // is Top + 4.
    PiszxyCienKolorE(R.Left + 5, R.Top + (R.Bottom - R.Top - 10) / 2 - 1, text, clWhite);
}

void TRForm::PiszPoleWklesleKolorE(const TRect& R, TColor Fill, TColor A, TColor B,
                                   const std::string& Text, TColor TextColour) {
    PoleWklesleE(R, Fill, A, B);
    const std::string text = CutWithMarker(
        Text, innerWidth(R), [this](const std::string& s) { return canvas_.textWidth(s); }, false);
    PiszxyCienKolorE(R.Left + 5, R.Top + (R.Bottom - R.Top - 10) / 2, text, TextColour);
}

void TRForm::PiszPoleWklesleCentrE(const TRect& R, TColor Fill, TColor A, TColor B,
                                   const std::string& Text) {
    PoleWklesleE(R, Fill, A, B);
    std::string text = CutWithMarker(
        Text, innerWidth(R), [this](const std::string& s) { return canvas_.textWidth(s); }, true);
    // A field narrower than 8 pixels gets no text, even though atLeastOne produced ">".
    if (R.Right - R.Left < 8) text.clear();
    // The text is centred on the measured width of the text after cutting.
    const int32_t x = R.Left + (R.Right - R.Left - canvas_.textWidth(text)) / 2;
    PiszxyCienKolorE(x, R.Top + (R.Bottom - R.Top - 10) / 2 - 2, text, clWhite);
}

void TRForm::PiszPoleWklesle3KropkiE(const TRect& R, TColor Fill, TColor A, TColor B,
                                     const std::string& Text) {
    PoleWklesleE(R, Fill, A, B);
    std::string text = MiddleEllipsis(
        Text, innerWidth(R), [this](const std::string& s) { return canvas_.textWidth(s); });
    if (R.Right - R.Left < 8) text.clear();
    PiszxyCienKolorE(R.Left + 5, R.Top + (R.Bottom - R.Top - 10) / 2, text, clWhite);
}

// ---- seven-segment digit

namespace {

uint8_t segmentMask(const std::string& digit) {
    static constexpr struct {
        char c;
        uint8_t mask;
    } kDigits[] = {{' ', 0x00}, {'-', 0x08}, {'0', 0x77}, {'1', 0x24}, {'2', 0x5D}, {'3', 0x6D},
                   {'4', 0x2E}, {'5', 0x6B}, {'6', 0x7B}, {'7', 0x25}, {'8', 0x7F}, {'9', 0x6F}};
    // A text other than one known character gives mask 0, and every segment is drawn unlit.
    if (digit.size() != 1) return 0;
    for (const auto& d : kDigits) {
        if (d.c == digit[0]) return d.mask;
    }
    return 0;
}

}  // namespace

void TRForm::CYFRAPisz(const std::string& Digit, int32_t X, int32_t Y, int32_t W, int32_t H,
                       TColor Colour) {
    const uint8_t mask = segmentMask(Digit);
    // The middle segment sits at Y + hh.
    const int32_t hh = H / 2;
    struct Line {
        int32_t x1, y1, x2, y2;
    };
    // Each segment is three parallel lines that narrow toward the inside of the cell.
    const Line segments[7][3] = {
        {{X + 1, Y, X + W - 1, Y},
         {X + 2, Y + 1, X + W - 2, Y + 1},
         {X + 3, Y + 2, X + W - 3, Y + 2}},
        {{X, Y + 1, X, Y + hh - 1},
         {X + 1, Y + 2, X + 1, Y + hh - 2},
         {X + 2, Y + 3, X + 2, Y + hh - 3}},
        {{X + W, Y + 1, X + W, Y + hh - 1},
         {X + W - 1, Y + 2, X + W - 1, Y + hh - 2},
         {X + W - 2, Y + 3, X + W - 2, Y + hh - 3}},
        {{X + 2, Y + hh - 1, X + W - 2, Y + hh - 1},
         {X + 1, Y + hh, X + W - 1, Y + hh},
         {X + 2, Y + hh + 1, X + W - 2, Y + hh + 1}},
        {{X, Y + hh + 1, X, Y + H - 1},
         {X + 1, Y + hh + 2, X + 1, Y + H - 2},
         {X + 2, Y + hh + 3, X + 2, Y + H - 3}},
        {{X + W, Y + hh + 1, X + W, Y + H - 1},
         {X + W - 1, Y + hh + 2, X + W - 1, Y + H - 2},
         {X + W - 2, Y + hh + 3, X + W - 2, Y + H - 3}},
        {{X + 3, Y + H - 2, X + W - 3, Y + H - 2},
         {X + 2, Y + H - 1, X + W - 2, Y + H - 1},
         {X + 1, Y + H, X + W - 1, Y + H}},
    };
    // Bit s of the mask selects segment s, in the order top, upper left, upper right, middle,
    // lower left, lower right, bottom. Unlit segments are drawn in black, so the whole cell is
    // redrawn each time.
    for (int s = 0; s < 7; ++s) {
        canvas_.pen.Color = (mask & (1u << s)) != 0 ? Colour : clBlack;
        for (const Line& l : segments[s]) linia(l.x1, l.y1, l.x2, l.y2);
    }
    // The pen is left white, not set back to its earlier colour.
    canvas_.pen.Color = clWhite;
}

}  // namespace drawkit
