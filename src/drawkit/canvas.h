// A drawing surface with the pen, brush and font of a form's canvas, painting on a QImage
// with the pixel rules the screens were designed with: a line leaves out its end point, a
// frame or fill of (l, t, r, b) covers columns l .. r-1 and rows t .. b-1, text is placed by
// the top-left corner of its cell. Pen, brush and font persist between calls.
#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "drawkit/colors.h"

class QPainter;

namespace drawkit {

enum class PenMode { Copy, Xor };
enum class PenStyle { Solid, Dot, Dash };
enum class BrushStyle { Solid, Clear };

struct Pen {
    TColor Color = clBlack;
    PenMode Mode = PenMode::Copy;
    PenStyle Style = PenStyle::Solid;
    int Width = 1;
};

struct Brush {
    TColor Color = clWhite;
    BrushStyle Style = BrushStyle::Solid;
};

struct Font {
    std::string Name = "MS Sans Serif";
    int Size = 11;  // the original's pixel height; fonts.h maps it to the face drawn
    TColor Color = clWindowText;
    bool Bold = false;
};

class Canvas {
public:
    explicit Canvas(QSize size = QSize(0, 0), TColor background = clBtnFace);

    Pen pen;
    Brush brush;
    Font font;

    QImage& image() { return image_; }
    const QImage& image() const { return image_; }
    QSize size() const { return image_.size(); }
    // New size; what lay inside both sizes stays, the rest is the background colour.
    void resize(QSize size);
    void setBackground(TColor color) { background_ = color; }
    // Fills the whole surface with the background colour.
    void clear();

    // Called with the area each operation touched (for the owning widget's repaint).
    std::function<void(const QRect&)> onChanged;

    // Current pen position, as MoveTo/LineTo keep it.
    void moveTo(int x, int y);
    // Line from the pen position to (x, y) in the pen's colour, style, width and mode; the
    // end point is left out (a width above 1 draws round-capped, end point included). The pen
    // position becomes (x, y).
    void lineTo(int x, int y);
    int penX() const { return penX_; }
    int penY() const { return penY_; }

    // The inside of the closed outline through points (pixels whose centres lie inside, by
    // the even-odd rule) in the brush colour; the outline itself is drawn with lines.
    void fillPolygon(const std::vector<QPoint>& points);

    // One-pixel border of (l, t, r, b) in the brush colour: columns l and r-1, rows t and b-1.
    void frameRect(int l, int t, int r, int b);
    // Pixels l .. r-1 by t .. b-1 in the brush colour.
    void fillRect(int l, int t, int r, int b);
    // Text (and its shadow and cell) is not drawn at or right of this pixel column: a column
    // of a list keeps its text to itself. INT_MAX: no limit.
    int textClipRight = INT_MAX;

    // Windows-1250 text with its cell's top-left corner at (x, y) in the font's colour; a
    // solid brush paints the cell behind it first.
    void textOut(int x, int y, const std::string& text);
    // The text with its shadow one pixel down and right: shadow in shadowColour, then the
    // text in colour, without filling (as two textOut calls with a clear brush would draw
    // them), the text shaped once for both. font.Color is left at colour.
    void shadowedTextOut(int x, int y, const std::string& text, TColor shadowColour,
                         TColor colour);
    int textWidth(const std::string& text) const;
    int textHeight(const std::string& text) const;

    // The Qt font for the current font settings.
    QFont qfont() const;

    // 0x00BBGGRR of one pixel; 0xFFFFFFFF outside the surface.
    TColor pixel(int x, int y) const;

private:
    void plot(int x, int y, uint32_t rgb, PenMode mode);
    // A solid one-pixel line without its end point.
    void solidLine(int x1, int y1, int x2, int y2);
    void changed(const QRect& area);
    // Draws bold text from its shaped pixels; false when it has none (blended glyphs).
    bool textBySpans(int x, int y, const std::string& text);
    // Limits a painter to the columns left of textClipRight.
    void clipText(QPainter& p) const;

    QImage image_;
    TColor background_;
    int penX_ = 0;
    int penY_ = 0;
};

}  // namespace drawkit
