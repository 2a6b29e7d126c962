// The canvas: pixel-exact lines, frames and fills on a QImage, text through QPainter.
#include "drawkit/canvas.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QPoint>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "drawkit/fonts.h"
#include "drawkit/qtext.h"

namespace drawkit {

namespace {

// Visits the points of the line from (x1, y1) to (x2, y2) without its end point, as the
// platform draws a line (Bresenham).
template <typename Visit>
void forEachLinePoint(int x1, int y1, int x2, int y2, Visit visit) {
    const int dx = std::abs(x2 - x1);
    const int dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int x = x1;
    int y = y1;
    while (x != x2 || y != y2) {
        visit(x, y);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

uint32_t toRgb32(TColor color) {
    const TColor c = resolveColor(color);
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// Dotted and dashed pens: pixels on, pixels off, repeating from the line's first point.
struct DashPattern {
    int on;
    int off;
};

DashPattern patternFor(PenStyle style) {
    switch (style) {
        case PenStyle::Dot:
            return {3, 3};
        case PenStyle::Dash:
            return {18, 6};
        case PenStyle::Solid:
            break;
    }
    return {1, 0};
}

}  // namespace

Canvas::Canvas(QSize size, TColor background)
    : image_(size.expandedTo(QSize(0, 0)), QImage::Format_RGB32), background_(background) {
    brush.Color = background;
    clear();
}

void Canvas::resize(QSize size) {
    size = size.expandedTo(QSize(0, 0));
    if (size == image_.size()) return;
    QImage next(size, QImage::Format_RGB32);
    next.fill(toRgb32(background_));
    if (!image_.isNull() && !next.isNull()) {
        QPainter p(&next);
        p.drawImage(0, 0, image_);
    }
    image_ = next;
    changed(QRect(QPoint(0, 0), size));
}

void Canvas::clear() {
    if (image_.isNull()) return;
    image_.fill(toRgb32(background_));
    changed(image_.rect());
}

void Canvas::changed(const QRect& area) {
    if (onChanged && !area.isEmpty()) onChanged(area);
}

void Canvas::plot(int x, int y, uint32_t rgb, PenMode mode) {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return;
    auto* line = reinterpret_cast<uint32_t*>(image_.scanLine(y));
    if (mode == PenMode::Xor) {
        line[x] = 0xFF000000u | ((line[x] ^ rgb) & 0x00FFFFFFu);
    } else {
        line[x] = rgb;
    }
}

void Canvas::moveTo(int x, int y) {
    penX_ = x;
    penY_ = y;
}

void Canvas::lineTo(int x2, int y2) {
    const int x1 = penX_;
    const int y1 = penY_;
    penX_ = x2;
    penY_ = y2;

    if (pen.Width <= 1 && pen.Style == PenStyle::Solid) {
        solidLine(x1, y1, x2, y2);
        return;
    }

    // Bresenham over the points of the line without its end point.
    std::vector<QPoint> points;
    forEachLinePoint(x1, y1, x2, y2, [&](int x, int y) { points.emplace_back(x, y); });
    if (points.empty() && pen.Width <= 1) return;

    const uint32_t penRgb = toRgb32(pen.Color);
    if (pen.Width > 1) {
        // A wide pen covers a disc of its width around every point, the end point included.
        points.emplace_back(x2, y2);
        const int r = pen.Width / 2;
        std::vector<QPoint> covered;
        for (const QPoint& p : points) {
            for (int oy = -r; oy <= r; ++oy) {
                for (int ox = -r; ox <= r; ++ox) {
                    if (pen.Width > 3 && ox * ox + oy * oy > r * r) continue;
                    covered.emplace_back(p.x() + ox, p.y() + oy);
                }
            }
        }
        // Each pixel once, so that an XOR pen inverts it once.
        std::sort(covered.begin(), covered.end(), [](const QPoint& a, const QPoint& b) {
            return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
        });
        covered.erase(std::unique(covered.begin(), covered.end()), covered.end());
        for (const QPoint& p : covered) plot(p.x(), p.y(), penRgb, pen.Mode);
    } else {
        const DashPattern pattern = patternFor(pen.Style);
        const int period = pattern.on + pattern.off;
        const bool opaqueGaps = brush.Style == BrushStyle::Solid;
        const uint32_t gapRgb = toRgb32(brush.Color);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const bool on = pattern.off == 0 || static_cast<int>(i % period) < pattern.on;
            if (on) {
                plot(points[i].x(), points[i].y(), penRgb, pen.Mode);
            } else if (opaqueGaps) {
                plot(points[i].x(), points[i].y(), gapRgb, PenMode::Copy);
            }
        }
    }
    const int w = pen.Width / 2;
    changed(QRect(QPoint(std::min(x1, x2) - w, std::min(y1, y2) - w),
                  QPoint(std::max(x1, x2) + w, std::max(y1, y2) + w)));
}

void Canvas::solidLine(int x1, int y1, int x2, int y2) {
    if (x1 == x2 && y1 == y2) return;
    const uint32_t rgb = toRgb32(pen.Color);
    if (y1 == y2 || x1 == x2) {
        // Straight lines touch only what lies on the surface, however long they are.
        const bool across = y1 == y2;
        const int fixed = across ? y1 : x1;
        const int from = across ? x1 : y1;
        const int to = across ? x2 : y2;  // left out
        const int lo = from < to ? from : to + 1;
        const int hi = from < to ? to - 1 : from;
        const int limit = across ? image_.width() : image_.height();
        const int fixedLimit = across ? image_.height() : image_.width();
        const int first = std::max(lo, 0);
        const int last = std::min(hi, limit - 1);
        if (fixed >= 0 && fixed < fixedLimit && first <= last) {
            // The pixels written straight into the lines of the image, as plot() would.
            uchar* bits = image_.bits();
            const qsizetype stride = image_.bytesPerLine();
            const bool xorMode = pen.Mode == PenMode::Xor;
            for (int i = first; i <= last; ++i) {
                uint32_t& px = across ? reinterpret_cast<uint32_t*>(bits + fixed * stride)[i]
                                      : reinterpret_cast<uint32_t*>(bits + i * stride)[fixed];
                px = xorMode ? 0xFF000000u | ((px ^ rgb) & 0x00FFFFFFu) : rgb;
            }
        }
    } else {
        forEachLinePoint(x1, y1, x2, y2, [&](int x, int y) { plot(x, y, rgb, pen.Mode); });
    }
    changed(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
                  QPoint(std::max(x1, x2), std::max(y1, y2))));
}

void Canvas::fillPolygon(const std::vector<QPoint>& points) {
    const int n = static_cast<int>(points.size());
    if (n < 3 || image_.isNull()) return;
    const uint32_t rgb = toRgb32(brush.Color);
    int top = points[0].y();
    int bottom = top;
    for (const QPoint& p : points) {
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    top = std::max(top, 0);
    bottom = std::min(bottom, image_.height() - 1);
    std::vector<double> crossings;
    for (int y = top; y <= bottom; ++y) {
        // Edges crossing the row's centre line, counted half-open so a vertex counts once.
        const double cy = y + 0.5;
        crossings.clear();
        for (int i = 0; i < n; ++i) {
            const QPoint& a = points[i];
            const QPoint& b = points[(i + 1) % n];
            if ((a.y() <= cy) == (b.y() <= cy)) continue;
            crossings.push_back(a.x() + (cy - a.y()) * (b.x() - a.x()) / (b.y() - a.y()));
        }
        std::sort(crossings.begin(), crossings.end());
        auto* line = reinterpret_cast<uint32_t*>(image_.scanLine(y));
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Pixels whose centres lie inside.
            const int from = std::max(static_cast<int>(std::ceil(crossings[i] - 0.5)), 0);
            const int to =
                std::min(static_cast<int>(std::ceil(crossings[i + 1] - 0.5)), image_.width());
            if (from < to) std::fill(line + from, line + to, rgb);
        }
    }
    if (top <= bottom) changed(QRect(0, top, image_.width(), bottom - top + 1));
}

void Canvas::frameRect(int l, int t, int r, int b) {
    if (r <= l || b <= t) return;
    const uint32_t rgb = toRgb32(brush.Color);
    for (int x = l; x < r; ++x) {
        plot(x, t, rgb, PenMode::Copy);
        plot(x, b - 1, rgb, PenMode::Copy);
    }
    for (int y = t; y < b; ++y) {
        plot(l, y, rgb, PenMode::Copy);
        plot(r - 1, y, rgb, PenMode::Copy);
    }
    changed(QRect(QPoint(l, t), QPoint(r - 1, b - 1)));
}

void Canvas::fillRect(int l, int t, int r, int b) {
    const int cl = std::max(l, 0);
    const int ct = std::max(t, 0);
    const int cr = std::min(r, image_.width());
    const int cb = std::min(b, image_.height());
    if (cr <= cl || cb <= ct) return;
    const uint32_t rgb = toRgb32(brush.Color);
    // One line filled, the others copied from it.
    uchar* bits = image_.bits();
    const qsizetype stride = image_.bytesPerLine();
    auto* first = reinterpret_cast<uint32_t*>(bits + ct * stride) + cl;
    std::fill(first, first + (cr - cl), rgb);
    for (int y = ct + 1; y < cb; ++y) {
        std::memcpy(reinterpret_cast<uint32_t*>(bits + y * stride) + cl, first,
                    static_cast<std::size_t>(cr - cl) * sizeof(uint32_t));
    }
    changed(QRect(QPoint(cl, ct), QPoint(cr - 1, cb - 1)));
}

QFont Canvas::qfont() const {
    return programFont(font.Name, font.Size, font.Bold);
}

void Canvas::clipText(QPainter& p) const {
    if (textClipRight != INT_MAX)
        p.setClipRect(QRect(0, 0, std::max(textClipRight, 0), image_.height()));
}

void Canvas::textOut(int x, int y, const std::string& text) {
    if (image_.isNull()) return;
    // Bold text over what is there is drawn as the shadowed text is (the same glyph pixels,
    // the same accents of the Polish capitals).
    if (brush.Style != BrushStyle::Solid && font.Bold && textBySpans(x, y, text)) return;
    const QFont f = qfont();
    const QFontMetrics fm(f);
    const QString s = toQString(text);
    const QRect cell(x, y, fm.horizontalAdvance(s), fm.height());
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    clipText(p);
    if (brush.Style == BrushStyle::Solid && !cell.isEmpty()) {
        p.fillRect(cell, toQColor(brush.Color));
    }
    p.setFont(f);
    p.setPen(toQColor(font.Color));
    p.drawText(QPoint(x, y + fm.ascent()), s);
    p.end();
    changed(cell.adjusted(-2, 0, 2, 0));
}

namespace {

// A text shaped in a font: its glyphs placed as a one-line layout places them, with the
// baseline where drawText puts it, and its cell. The catalog draws the same names and row
// texts page after page, so the shapes are kept (a few thousand at most).
struct ShapedText {
    QList<QGlyphRun> runs;
    int width = 0;
    int height = 0;
    qreal shift = 0;  // from the layout's line to drawText's baseline
    bool empty = true;
    // The pixels the glyphs set, as runs of a line relative to the text's origin. The
    // program's fonts are drawn without antialiasing, so a glyph pixel is the pen colour or
    // untouched: setting these pixels is drawing the text. Where the glyphs came out
    // blended after all, there are no runs and the glyphs are drawn.
    struct Span {
        int dy, dx, length;
    };
    std::vector<Span> spans;
    bool bySpans = false;
    // The box the spans cover, relative to the origin: [left, right) x [top, bottom).
    int left = 0, right = 0, top = 0, bottom = 0;
};

// A Polish capital whose accent the small bold face squeezes into one pixel, so that Ó, Ź
// and Ż (ŁÓDŹ, ŁÓDŻ) would look alike: it gets an accent drawn here instead.
struct RedrawnAccent {
    int left = 0, right = 0;  // the letter's columns, relative to the text's origin
    bool dot = false;         // Ż; the others (Ć Ń Ó Ś Ź) take the acute
};

// The top row of the capitals (the letter O) below a text's origin, per font.
int capitalTop(const QFont& f) {
    static std::unordered_map<QString, int> kept;
    const QString key = f.key();
    if (const auto it = kept.find(key); it != kept.end()) return it->second;
    const QFontMetrics fm(f);
    QImage probe(fm.height() + 8, fm.height() + 8, QImage::Format_ARGB32);
    probe.fill(Qt::transparent);
    {
        QPainter p(&probe);
        p.setFont(f);
        p.setPen(QColor(255, 255, 255));
        p.drawText(QPoint(2, 2 + fm.ascent()), QStringLiteral("O"));
    }
    int top = 0;
    for (int y = 0; y < probe.height(); ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(probe.constScanLine(y));
        if (std::any_of(line, line + probe.width(), [](uint32_t px) { return (px >> 24) != 0; })) {
            top = y - 2;
            break;
        }
    }
    return kept.emplace(key, top).first->second;
}

// The letters of text whose accents are drawn anew, with their columns in line.
std::vector<RedrawnAccent> redrawnAccents(const QString& text, const QTextLine& line) {
    std::vector<RedrawnAccent> out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool acute = c == u'\u0106' || c == u'\u0143' || c == u'\u00D3' || c == u'\u015A' ||
                           c == u'\u0179';
        if (!acute && c != u'\u017B') continue;
        const int left = static_cast<int>(std::lround(line.cursorToX(static_cast<int>(i))));
        const int right = static_cast<int>(std::lround(line.cursorToX(static_cast<int>(i) + 1)));
        out.push_back({left, right, !acute});
    }
    return out;
}

// The pixels of the glyph runs drawn at (0, shift), found by drawing them once onto a
// transparent image with room around the cell for overhanging glyphs. The accents listed are
// drawn two pixels high, a pixel above the capital: an acute slanting up to the right, the
// dot of Ż a square, so no two of them look alike.
void findSpans(ShapedText& shaped, const std::vector<RedrawnAccent>& accents, int capTop) {
    constexpr int kMargin = 8;
    QImage probe(shaped.width + 2 * kMargin, shaped.height + 2 * kMargin, QImage::Format_ARGB32);
    probe.fill(Qt::transparent);
    {
        QPainter p(&probe);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setPen(QColor(255, 255, 255));
        for (const QGlyphRun& run : shaped.runs) {
            p.drawGlyphRun(QPointF(kMargin, kMargin + shaped.shift), run);
        }
    }
    for (const RedrawnAccent& a : accents) {
        const int top = kMargin + capTop;  // the capital's first row in the probe
        for (int y = 0; y < top; ++y) {
            auto* line = reinterpret_cast<uint32_t*>(probe.scanLine(y));
            for (int x = kMargin + a.left; x < kMargin + a.right && x < probe.width(); ++x) line[x] = 0;
        }
        const int cx = kMargin + (a.left + a.right) / 2 - 1;
        const int r0 = top - 3;
        const int r1 = top - 2;
        if (r0 < 0 || cx < 0 || cx + 2 >= probe.width()) continue;
        auto set = [&probe](int x, int y) {
            reinterpret_cast<uint32_t*>(probe.scanLine(y))[x] = 0xFFFFFFFFu;
        };
        if (a.dot) {
            set(cx, r0), set(cx + 1, r0), set(cx, r1), set(cx + 1, r1);
        } else {
            set(cx + 1, r0), set(cx + 2, r0), set(cx, r1), set(cx + 1, r1);
        }
    }
    for (int y = 0; y < probe.height(); ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(probe.constScanLine(y));
        for (int x = 0; x < probe.width();) {
            const uint32_t alpha = line[x] >> 24;
            if (alpha == 0) {
                ++x;
                continue;
            }
            if (alpha != 255 || (line[x] & 0xFFFFFFu) != 0xFFFFFFu) return;  // blended
            const int start = x;
            while (x < probe.width() && line[x] == 0xFFFFFFFFu) ++x;
            // A glyph reaching the probe's edge may reach further: drawn as glyphs then.
            if (start == 0 || x == probe.width() || y == 0 || y == probe.height() - 1) return;
            shaped.spans.push_back({y - kMargin, start - kMargin, x - start});
        }
    }
    shaped.bySpans = true;
    for (const ShapedText::Span& s : shaped.spans) {
        shaped.left = std::min(shaped.left, s.dx);
        shaped.right = std::max(shaped.right, s.dx + s.length);
        shaped.top = std::min(shaped.top, s.dy);
        shaped.bottom = std::max(shaped.bottom, s.dy + 1);
    }
}

const ShapedText& shapedText(const Font& font, const QFont& (*qfontOf)(const Font&),
                             const std::string& text) {
    static std::unordered_map<std::string, ShapedText> kept;
    std::string key = font.Name;
    key += '\0';
    key += std::to_string(font.Size);
    key += font.Bold ? 'b' : 'r';
    key += text;
    if (const auto it = kept.find(key); it != kept.end()) return it->second;
    if (kept.size() >= 4096) kept.clear();
    const QFont& f = qfontOf(font);
    const QFontMetrics fm(f);
    ShapedText shaped;
    QTextLayout layout(toQString(text), f);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (line.isValid()) {  // an empty text draws nothing
        shaped.empty = false;
        shaped.runs = layout.glyphRuns();
        // The layout's line sits with its baseline at its ascent: shifted so that the
        // baseline lands where drawText puts it (y + the font's ascent).
        shaped.shift = fm.ascent() - line.ascent();
        shaped.width = static_cast<int>(std::ceil(line.naturalTextWidth()));
        shaped.height = fm.height();
        findSpans(shaped, f.bold() ? redrawnAccents(layout.text(), line) : std::vector<RedrawnAccent>{},
                  capitalTop(f));
        if (!shaped.bySpans) shaped.spans.clear();
    }
    return kept.emplace(std::move(key), std::move(shaped)).first->second;
}

const QFont& qfontOfFont(const Font& font) {
    // The last font asked for, kept: a page of rows is drawn in one or two fonts.
    static Font last;
    static QFont made;
    static bool have = false;
    if (!have || last.Name != font.Name || last.Size != font.Size || last.Bold != font.Bold) {
        made = programFont(font.Name, font.Size, font.Bold);
        last = font;
        have = true;
    }
    return made;
}

// Sets the shaped text's pixels with their origin at (dx, dy), left of textClipRight.
void paintSpans(QImage& image, int clipRight, const ShapedText& shaped, int dx, int dy,
                uint32_t rgb) {
    const int w = std::min(image.width(), clipRight);
    const int h = image.height();
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    if (dx + shaped.left >= 0 && dx + shaped.right <= w && dy + shaped.top >= 0 &&
        dy + shaped.bottom <= h) {
        // Wholly inside the image, as a row of the list always is: nothing to clip.
        auto* base = reinterpret_cast<uint32_t*>(bits);
        const qsizetype words = stride / static_cast<qsizetype>(sizeof(uint32_t));
        uint32_t* origin = base + dy * words + dx;
        for (const ShapedText::Span& s : shaped.spans) {
            uint32_t* p = origin + s.dy * words + s.dx;
            for (int k = 0; k < s.length; ++k) p[k] = rgb;
        }
        return;
    }
    for (const ShapedText::Span& s : shaped.spans) {
        const int row = dy + s.dy;
        if (row < 0 || row >= h) continue;
        const int from = std::max(dx + s.dx, 0);
        const int to = std::min(dx + s.dx + s.length, w);
        if (from >= to) continue;
        auto* line = reinterpret_cast<uint32_t*>(bits + row * stride);
        std::fill(line + from, line + to, rgb);
    }
}

}  // namespace

bool Canvas::textBySpans(int x, int y, const std::string& text) {
    const ShapedText& shaped = shapedText(font, qfontOfFont, text);
    if (shaped.empty) return true;
    if (!shaped.bySpans) return false;
    paintSpans(image_, textClipRight, shaped, x, y, toRgb32(font.Color));
    changed(QRect(x, y, shaped.width, shaped.height).adjusted(-2, -2, 3, 1));
    return true;
}

void Canvas::shadowedTextOut(int x, int y, const std::string& text, TColor shadowColour,
                             TColor colour) {
    font.Color = colour;
    if (image_.isNull()) return;
    // Shaped once, drawn twice: the shadow one pixel down and right, then the text.
    const ShapedText& shaped = shapedText(font, qfontOfFont, text);
    if (shaped.empty) return;
    if (shaped.bySpans) {
        paintSpans(image_, textClipRight, shaped, x + 1, y + 1, toRgb32(shadowColour));
        paintSpans(image_, textClipRight, shaped, x, y, toRgb32(colour));
        changed(QRect(x, y, shaped.width, shaped.height).adjusted(-2, -2, 3, 1));
        return;
    }
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    clipText(p);
    p.setPen(toQColor(shadowColour));
    for (const QGlyphRun& run : shaped.runs)
        p.drawGlyphRun(QPointF(x + 1, y + 1 + shaped.shift), run);
    p.setPen(toQColor(colour));
    for (const QGlyphRun& run : shaped.runs) p.drawGlyphRun(QPointF(x, y + shaped.shift), run);
    p.end();
    const QRect cell(x, y, shaped.width, shaped.height);
    changed(cell.adjusted(-2, 0, 3, 1));
}

int Canvas::textWidth(const std::string& text) const {
    return QFontMetrics(qfont()).horizontalAdvance(toQString(text));
}

int Canvas::textHeight(const std::string& text) const {
    (void)text;  // the cell height does not depend on the characters
    return QFontMetrics(qfont()).height();
}

TColor Canvas::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return 0xFFFFFFFFu;
    return fromQRgb(image_.pixel(x, y));
}

}  // namespace drawkit
