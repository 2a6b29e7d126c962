// The canvas: pixel-exact lines, frames and fills on a QImage, text through QPainter.
#include "drawkit/canvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPoint>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "drawkit/fonts.h"
#include "drawkit/qtext.h"

namespace drawkit {

namespace {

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
    {
        const int dx = std::abs(x2 - x1);
        const int dy = -std::abs(y2 - y1);
        const int sx = x1 < x2 ? 1 : -1;
        const int sy = y1 < y2 ? 1 : -1;
        int err = dx + dy;
        int x = x1;
        int y = y1;
        while (x != x2 || y != y2) {
            points.emplace_back(x, y);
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
        if (fixed >= 0 && fixed < fixedLimit) {
            for (int i = std::max(lo, 0); i <= std::min(hi, limit - 1); ++i) {
                if (across) {
                    plot(i, fixed, rgb, pen.Mode);
                } else {
                    plot(fixed, i, rgb, pen.Mode);
                }
            }
        }
    } else {
        const int dx = std::abs(x2 - x1);
        const int dy = -std::abs(y2 - y1);
        const int sx = x1 < x2 ? 1 : -1;
        const int sy = y1 < y2 ? 1 : -1;
        int err = dx + dy;
        int x = x1;
        int y = y1;
        while (x != x2 || y != y2) {
            plot(x, y, rgb, pen.Mode);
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
    for (int y = ct; y < cb; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(image_.scanLine(y));
        std::fill(line + cl, line + cr, rgb);
    }
    changed(QRect(QPoint(cl, ct), QPoint(cr - 1, cb - 1)));
}

QFont Canvas::qfont() const {
    return programFont(font.Name, font.Size, font.Bold);
}

void Canvas::textOut(int x, int y, const std::string& text) {
    if (image_.isNull()) return;
    const QFont f = qfont();
    const QFontMetrics fm(f);
    const QString s = toQString(text);
    const QRect cell(x, y, fm.horizontalAdvance(s), fm.height());
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    if (brush.Style == BrushStyle::Solid && !cell.isEmpty()) {
        p.fillRect(cell, toQColor(brush.Color));
    }
    p.setFont(f);
    p.setPen(toQColor(font.Color));
    p.drawText(QPoint(x, y + fm.ascent()), s);
    p.end();
    changed(cell.adjusted(-2, 0, 2, 0));
}

void Canvas::shadowedTextOut(int x, int y, const std::string& text, TColor shadowColour,
                             TColor colour) {
    font.Color = colour;
    if (image_.isNull()) return;
    const QFont f = qfont();
    const QFontMetrics fm(f);
    QTextLayout layout(toQString(text), f);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) return;  // an empty text draws nothing
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setFont(f);
    // The layout's line sits with its baseline at its ascent: shift it so that the baseline
    // lands where drawText puts it (y + the font's ascent).
    const qreal shift = fm.ascent() - line.ascent();
    p.setPen(toQColor(shadowColour));
    layout.draw(&p, QPointF(x + 1, y + 1 + shift));
    p.setPen(toQColor(colour));
    layout.draw(&p, QPointF(x, y + shift));
    p.end();
    const QRect cell(x, y, static_cast<int>(std::ceil(line.naturalTextWidth())), fm.height());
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
