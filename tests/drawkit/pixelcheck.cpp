// Pixel test helpers.
#include "pixelcheck.h"

#include <sstream>

#include "platform/codepage.h"

namespace drawkittest {

// The known background is what lets touched() pick out every pixel a primitive drew.
TestForm::TestForm(int width, int height) {
    form.setClientSize(width, height);
    form.setFormColor(kBackground);
}

PixelSet pixelsOf(const drawkit::Canvas& canvas, drawkit::TColor color) {
    PixelSet result;
    // The wanted colour goes through resolveColor once, outside the loops, and each pixel is
    // compared with that result.
    const drawkit::TColor want = drawkit::resolveColor(color);
    for (int y = 0; y < canvas.size().height(); ++y) {
        for (int x = 0; x < canvas.size().width(); ++x) {
            if (canvas.pixel(x, y) == want) result.insert({x, y});
        }
    }
    return result;
}

PixelSet touched(const drawkit::Canvas& canvas) {
    PixelSet result;
    for (int y = 0; y < canvas.size().height(); ++y) {
        for (int x = 0; x < canvas.size().width(); ++x) {
            // Compared with kBackground as it stands, the same value the form was filled with in
            // TestForm.
            if (canvas.pixel(x, y) != kBackground) result.insert({x, y});
        }
    }
    return result;
}

PixelSet rectPixels(int l, int t, int r, int b) {
    PixelSet result;
    for (int y = t; y < b; ++y) {
        for (int x = l; x < r; ++x) result.insert({x, y});
    }
    return result;
}

PixelSet hLine(int x1, int x2, int y) {
    PixelSet result;
    // The end point is excluded in either direction. hLine(5, 2, y) gives x = 5, 4, 3, and equal
    // ends give an empty set.
    const int step = x1 <= x2 ? 1 : -1;
    for (int x = x1; x != x2; x += step) result.insert({x, y});
    return result;
}

PixelSet vLine(int x, int y1, int y2) {
    PixelSet result;
    const int step = y1 <= y2 ? 1 : -1;
    for (int y = y1; y != y2; y += step) result.insert({x, y});
    return result;
}

PixelSet unite(std::initializer_list<PixelSet> sets) {
    PixelSet result;
    for (const PixelSet& s : sets) result.insert(s.begin(), s.end());
    return result;
}

std::string describe(const PixelSet& pixels) {
    std::ostringstream out;
    out << pixels.size() << " pixels:";
    int n = 0;
    for (const Pixel& p : pixels) {
        // The count is printed in full, but at most 40 pixels are listed, so failure messages stay
        // short for large sets.
        if (++n > 40) {
            out << " ...";
            break;
        }
        out << " (" << p.first << "," << p.second << ")";
    }
    return out.str();
}

std::string w(const char* utf8) {
    return platform::utf8ToWin1250(utf8);
}

}  // namespace drawkittest
