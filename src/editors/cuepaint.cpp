// Painting the cue editor's views; see cuepaint.h.
#include "editors/cuepaint.h"

#include <QPoint>
#include <algorithm>
#include <cmath>
#include <vector>

#include "drawkit/canvas.h"
#include "editors/cueeditor.h"

namespace editors {

namespace {

// Each colour is a 0xRRGGBB value: silver marks the envelope outside the new start and end, and
// white draws the cue outline.
constexpr uint32_t kSilver = 0xC0C0C0;
constexpr uint32_t kWhite = 0xFFFFFF;
// A point of this value reaches the edge of a full-gain column: half the view per 131.
constexpr float kEnvelopeFullScale = 262.0F;

}  // namespace

// The first visible column is the first one whose panel x (column + Left) is not negative. The
// last is the smaller of the paint box's last column and the panel's last column. For example,
// Left = -10, Width = 100 and a panel 50 wide give first 10, last min(99, 59) = 59, count 50. With
// no overlap, last - first + 1 is negative and the count is 0.
VisibleColumns VisibleColumnsOf(const CueEditor& editor, int view) {
    const ViewShapes& s = editor.Shapes[view];
    const int32_t first = std::max(0, -s.PaintBox.Left);
    const int32_t last = std::min(s.PaintBox.Width - 1, s.Panel.Width - 1 - s.PaintBox.Left);
    return {first, std::max(0, last - first + 1)};
}

void PaintCueView(drawkit::Canvas& canvas, int32_t firstColumn, const CueEditor& editor,
                  int view) {
    const CueState& st = editor.State;
    const ViewShapes& s = editor.Shapes[view];
    const int32_t w = s.PaintBox.Width;
    const int32_t h = s.PaintBox.Height;
    const int32_t l = s.PaintBox.Left;
    const int32_t panelWidth = s.Panel.Width;
    const int32_t ox = -firstColumn;  // paint box column to canvas column

    // The four cue times as paint box columns.
    const int32_t a = s.NowyPoczatek.Left - l;
    const int32_t b = s.FadeIn.Left - l;
    // The fade-out and new-end marks count from their right edges, while the new-start and fade-in
    // marks count from their left edges.
    const int32_t c = s.FadeOut.right() - l;
    const int32_t d = s.NowyKoniec.right() - l;

    canvas.pen.Color = st.ViewColor;
    canvas.pen.Width = 1;
    canvas.pen.Style = drawkit::PenStyle::Solid;
    canvas.pen.Mode = drawkit::PenMode::Copy;
    // The frame is the paint box border, moved by ox. Its columns fall on the canvas only when the
    // canvas starts at paint box column 0.
    canvas.moveTo(ox, 0);
    canvas.lineTo(ox + w - 1, 0);
    canvas.lineTo(ox + w - 1, h - 1);
    canvas.lineTo(ox, h - 1);
    canvas.lineTo(ox, 0);

    // The trapezoid rises from the bottom at the new start to the top at the fade-in, runs along
    // the top to the fade-out and falls to the bottom at the new end. The same points are filled
    // when there is no envelope and are outlined in white afterwards.
    const std::vector<QPoint> outline = {{ox + a, h - 1}, {ox + b, 0}, {ox + c, 0}, {ox + d, h - 1}};

    if (st.EnvelopePresent) {
        // The bars run up from m - 1 and down from m + 1, so row m is never drawn. For example,
        // with h = 100, m = 51 and k = 100 / 262. A point of 100 at full gain gives e =
        // trunc(38.17) = 38, which fills rows 13..50 and 52..89.
        const int32_t m = h / 2 + 1;
        const float k = static_cast<float>(h) / kEnvelopeFullScale;
        const int32_t scale = editor.Views[view].Scale;
        const int32_t fadeInPixels = s.FadeIn.Left - s.NowyPoczatek.Left;
        const int32_t fadeOutPixels = s.NowyKoniec.Left - s.FadeOut.Left;
        // Columns 1 .. w that lie inside the panel and on the canvas.
        const int32_t from = std::max({1, 1 - l, firstColumn});
        const int32_t to = std::min({w, panelWidth - 1 - l, firstColumn + canvas.size().width() - 1});
        for (int32_t x = from; x <= to; ++x) {
            float g = 1.0F;
            // The gain ramps linearly across each fade. For a = 10 and b = 30, x = 20 gives g =
            // 0.5. For c = 70 and a fade-out 20 pixels long, x = 75 gives g = 0.75. A fade of zero
            // length is skipped, so no division by zero happens and g stays 1.
            if (a <= x && x <= b && fadeInPixels != 0) {
                g = static_cast<float>(static_cast<double>(x - a) / fadeInPixels);
            } else if (c <= x && x <= d && fadeOutPixels != 0) {
                g = static_cast<float>(1.0 - static_cast<double>(x - c) / fadeOutPixels);
            }
            // Points past what the envelope holds are silence.
            const int64_t point = int64_t{x} * scale - 1;
            const int32_t p = st.pointAt(point);
            const float kg = k * g;  // single precision, as the views always drew it
            const auto e = static_cast<int32_t>(std::trunc(p * static_cast<double>(kg)));
            // Bars before the new start or after the new end are silver. Bars in between, fades
            // included, take the view colour.
            canvas.pen.Color = x < a || x > d ? kSilver : st.ViewColor;
            canvas.moveTo(ox + x, m - e);
            canvas.lineTo(ox + x, m - 1);
            canvas.moveTo(ox + x, m + 1);
            canvas.lineTo(ox + x, m + e);
        }
    } else {
        canvas.brush.Color = st.ViewColor;
        canvas.brush.Style = drawkit::BrushStyle::Solid;
        canvas.fillPolygon(outline);
    }

    canvas.pen.Color = kWhite;
    canvas.moveTo(outline[0].x(), outline[0].y());
    // i runs up to size(), and i % size() wraps back to point 0, so the fourth lineTo closes the
    // trapezoid.
    for (std::size_t i = 1; i <= outline.size(); ++i) {
        const QPoint& p = outline[i % outline.size()];
        canvas.lineTo(p.x(), p.y());
    }
}

}  // namespace editors
