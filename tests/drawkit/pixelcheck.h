// Helpers for pixel tests: a form with a canvas of a known background, and pixel sets.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "drawkit/colors.h"
#include "drawkit/trform.h"

namespace drawkittest {

using Pixel = std::pair<int, int>;  // x, y
using PixelSet = std::set<Pixel>;

// A colour no primitive under test uses, so every touched pixel shows.
constexpr drawkit::TColor kBackground = 0x203040;

// A form with a canvas of the given size filled with kBackground.
struct TestForm {
    explicit TestForm(int width = 64, int height = 48);
    drawkit::TRForm form;
    drawkit::Canvas& canvas() { return form.canvas(); }
};

// Every pixel of the canvas that has the colour.
PixelSet pixelsOf(const drawkit::Canvas& canvas, drawkit::TColor color);
// Every pixel that is not the background.
PixelSet touched(const drawkit::Canvas& canvas);

PixelSet rectPixels(int l, int t, int r, int b);  // l..r-1 by t..b-1
PixelSet hLine(int x1, int x2, int y);            // x1..x2-1 (or x2+1..x1)
PixelSet vLine(int x, int y1, int y2);            // y1..y2-1 (or y2+1..y1)
PixelSet unite(std::initializer_list<PixelSet> sets);

std::string describe(const PixelSet& pixels);

// Windows-1250 from a UTF-8 literal.
std::string w(const char* utf8);

}  // namespace drawkittest
