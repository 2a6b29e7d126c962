// Text grid metrics and rectangle helpers.
#include "drawkit/grid.h"

namespace drawkit {

float GridRowUnit = 4.8f;
int32_t GridColWidth = 8;
int32_t GridCharHeight = 8;

void InitUtilities() {
    GridRowUnit = 4.8f;
    GridColWidth = 8;
    GridCharHeight = 8;
}

// The products are formed in double from the single-precision inputs and truncated toward
// zero, which reproduces the pixel positions the screens were laid out with.
int32_t GridX(float col) {
    return static_cast<int32_t>((static_cast<double>(col) - 1.0) * GridColWidth);
}

int32_t GridY(float row) {
    return static_cast<int32_t>((static_cast<double>(row) - 1.0) * 4.0 *
                                    static_cast<double>(GridRowUnit) +
                                GridCharHeight / 2.0);
}

void MakeRect(services::TRect& r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    r.Left = left;
    r.Top = top;
    r.Right = right;
    r.Bottom = bottom;
}

void MakeRectWH(services::TRect& r, int32_t x, int32_t y, int32_t width, int32_t height) {
    MakeRect(r, x, y, x + width, y + height);
}

}  // namespace drawkit
