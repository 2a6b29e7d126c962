// The text grid that turns column/row positions into pixels, and the rectangle helpers.
#pragma once

#include <cstdint>

#include "services/uievent.h"

namespace drawkit {

// One text row is 4 x GridRowUnit pixels high. Kept in single precision on purpose: the
// catalog's row positions (92, 111, 130, 149, 169, ...) come out of 4.80000019, not 4.8.
extern float GridRowUnit;
// Width of one text column in pixels.
extern int32_t GridColWidth;
// Half of it is the top offset of row 1.
extern int32_t GridCharHeight;

// Sets the three metrics to their standard values (4.8, 8, 8).
void InitUtilities();

// Pixel x of a 1-based grid column: Trunc((Col - 1) * GridColWidth).
int32_t GridX(float col);
// Pixel y of a 1-based grid row: Trunc((Row - 1) * 4 * GridRowUnit + GridCharHeight / 2).
int32_t GridY(float row);

void MakeRect(services::TRect& r, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Right = X + Width, Bottom = Y + Height.
void MakeRectWH(services::TRect& r, int32_t x, int32_t y, int32_t width, int32_t height);
// The same as a value.
inline services::TRect RectWH(int32_t x, int32_t y, int32_t width, int32_t height) {
    services::TRect r;
    MakeRectWH(r, x, y, width, height);
    return r;
}

}  // namespace drawkit
