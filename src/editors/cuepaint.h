// Painting one of the cue editor's views: the frame, the envelope as two short bars per pixel
// column (shortened by the fades, silver outside the new start and end) or, without an
// envelope, the cue outline filled, and the outline in white. On the program's own canvas, so
// every pixel can be checked without a display.
#pragma once

#include <cstdint>

namespace drawkit {
class Canvas;
}

namespace editors {

class CueEditor;

// The paint box columns of a view that fall inside its panel: first .. first + count - 1.
struct VisibleColumns {
    int32_t First = 0;
    int32_t Count = 0;
};
VisibleColumns VisibleColumnsOf(const CueEditor& editor, int view);

// Paints view onto canvas, whose column 0 is paint box column firstColumn and whose rows are
// the paint box's rows. Only what falls on the canvas is touched; the canvas is not cleared.
void PaintCueView(drawkit::Canvas& canvas, int32_t firstColumn, const CueEditor& editor, int view);

}  // namespace editors
