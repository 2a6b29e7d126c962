// The canvas's pixel rules: lines without their end point, frames and fills with the
// right and bottom values outside, pen modes and styles, text cells.
#include "drawkit/canvas.h"

#include <gtest/gtest.h>

#include "pixelcheck.h"

namespace {

using namespace drawkit;
using namespace drawkittest;

// Every test starts from a surface filled with kBackground, so the pixels that differ from it are
// the ones drawing changed.
Canvas makeCanvas(int w = 40, int h = 30) {
    return Canvas(QSize(w, h), kBackground);
}

TEST(Canvas, LineLeavesOutItsEndPoint) {
    Canvas c = makeCanvas();
    c.pen.Color = clRed;
    // x 2..9 are drawn and x 10 is left out, yet the pen ends on 10, 5, so a following lineTo
    // continues from there.
    c.moveTo(2, 5);
    c.lineTo(10, 5);
    EXPECT_EQ(touched(c), hLine(2, 10, 5)) << describe(touched(c));
    EXPECT_EQ(c.penX(), 10);
    EXPECT_EQ(c.penY(), 5);
}

TEST(Canvas, LinesBackwardsAndVertical) {
    Canvas c = makeCanvas();
    c.pen.Color = clRed;
    c.moveTo(10, 3);
    // Drawn backwards, the start is still drawn and the end left out: x 10 down to 5, and y 12
    // down to 3.
    c.lineTo(4, 3);
    c.moveTo(20, 12);
    c.lineTo(20, 2);
    EXPECT_EQ(pixelsOf(c, clRed), unite({hLine(10, 4, 3), vLine(20, 12, 2)}));
}

TEST(Canvas, LineToItsOwnStartDrawsNothing) {
    Canvas c = makeCanvas();
    c.moveTo(5, 5);
    // A zero-length line has only its end point, which is left out, so nothing is drawn.
    c.lineTo(5, 5);
    EXPECT_TRUE(touched(c).empty());
}

TEST(Canvas, DiagonalLineIsOnePixelPerStep) {
    Canvas c = makeCanvas();
    c.pen.Color = clWhite;
    c.moveTo(0, 0);
    // One pixel per step, (0,0) to (4,4); the end 5, 5 is left out as in straight lines.
    c.lineTo(5, 5);
    EXPECT_EQ(touched(c), (PixelSet{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}));
}

TEST(Canvas, XorPenInvertsWithItsColourAndTwiceRestores) {
    Canvas c = makeCanvas();
    c.pen.Color = clWhite;
    c.pen.Mode = PenMode::Xor;
    c.moveTo(1, 1);
    c.lineTo(6, 1);
    // XOR with white flips every colour bit of kBackground, and x 6, the end, is unchanged.
    // Drawing the same line again flips the pixels back, so nothing differs afterwards.
    EXPECT_EQ(c.pixel(1, 1), kBackground ^ 0xFFFFFFu);
    EXPECT_EQ(c.pixel(6, 1), kBackground);
    c.moveTo(1, 1);
    c.lineTo(6, 1);
    EXPECT_TRUE(touched(c).empty());
}

TEST(Canvas, DottedPenDrawsThreeOnThreeOffWithBrushColouredGaps) {
    Canvas c = makeCanvas();
    c.pen.Color = clRed;
    c.pen.Style = PenStyle::Dot;
    c.brush.Color = clYellow;
    c.moveTo(0, 2);
    c.lineTo(12, 2);
    // The pattern along the line: x 0..2 pen colour, 3..5 brush colour, 6..8 pen colour, 9..11
    // brush colour, and the end 12 left out.
    EXPECT_EQ(pixelsOf(c, clRed), unite({hLine(0, 3, 2), hLine(6, 9, 2)}));
    EXPECT_EQ(pixelsOf(c, clYellow), unite({hLine(3, 6, 2), hLine(9, 12, 2)}));

    Canvas clear = makeCanvas();
    clear.pen.Style = PenStyle::Dot;
    clear.pen.Color = clRed;
    clear.brush.Style = BrushStyle::Clear;
    clear.moveTo(0, 2);
    clear.lineTo(12, 2);
    // With a clear brush the gaps are not painted, so only the red dashes differ from the
    // background.
    EXPECT_EQ(touched(clear), pixelsOf(clear, clRed));
}

TEST(Canvas, WidePenCoversThreePixelsAcrossIncludingTheEnd) {
    Canvas c = makeCanvas();
    c.pen.Color = clWhite;
    c.pen.Width = 3;
    c.moveTo(5, 10);
    c.lineTo(15, 10);
    // A 3-pixel pen covers rows 9..11 and columns 4..16: one column before the start and, unlike a
    // thin pen, the end 15 plus one more.
    EXPECT_EQ(touched(c), rectPixels(4, 9, 17, 12)) << describe(touched(c));
}

TEST(Canvas, FrameRectLeavesRightAndBottomOutside) {
    Canvas c = makeCanvas();
    c.brush.Color = clGreen;
    // The ring covers x 10..19 and y 10..14, painted in the brush colour, not the pen's.
    c.frameRect(10, 10, 20, 15);
    const PixelSet ring =
        unite({hLine(10, 20, 10), hLine(10, 20, 14), vLine(10, 10, 15), vLine(19, 10, 15)});
    EXPECT_EQ(touched(c), ring);
}

TEST(Canvas, FillRectCoversLeftTopToRightBottomExclusive) {
    Canvas c = makeCanvas();
    c.brush.Color = clBlue;
    // Filled pixels are x 3..5 and y 4..7.
    c.fillRect(3, 4, 6, 8);
    EXPECT_EQ(touched(c), rectPixels(3, 4, 6, 8));
}

TEST(Canvas, EmptyAndInvertedRectanglesDrawNothing) {
    Canvas c = makeCanvas();
    // Zero width, negative width and zero height all draw nothing.
    c.fillRect(5, 5, 5, 9);
    c.fillRect(5, 5, 3, 9);
    c.frameRect(5, 5, 9, 5);
    EXPECT_TRUE(touched(c).empty());
}

TEST(Canvas, DrawingIsClippedToTheSurface) {
    Canvas c = makeCanvas(10, 10);
    c.brush.Color = clWhite;
    // The fill from -5, -5 keeps only 0..2 on each axis. The line from x -10 to 20 covers all 10
    // columns of row 8.
    c.fillRect(-5, -5, 3, 3);
    c.pen.Color = clWhite;
    c.moveTo(-10, 8);
    c.lineTo(20, 8);
    EXPECT_EQ(touched(c), unite({rectPixels(0, 0, 3, 3), hLine(0, 10, 8)}));
}

TEST(Canvas, LinesFarLongerThanTheSurfaceDrawOnlyWhatFallsOnIt) {
    Canvas c = makeCanvas();
    c.pen.Color = clRed;
    // Coordinates hundreds of thousands of pixels off the surface draw only the part on it: all 40
    // columns of row 4, and column 7 from row 29 up to row 0.
    c.moveTo(-100000, 4);
    c.lineTo(100000, 4);
    c.moveTo(7, 200000);
    c.lineTo(7, -3);
    c.moveTo(39, 29);  // ends on the surface's last pixel, which is left out
    c.lineTo(-500, 29);
    EXPECT_EQ(pixelsOf(c, clRed), unite({hLine(0, 40, 4), vLine(7, 29, -1), hLine(38, -1, 29),
                                         PixelSet{{39, 29}}}))
        << describe(pixelsOf(c, clRed));
}

TEST(Canvas, FillPolygonCoversThePixelsWhoseCentresLieInside) {
    Canvas c = makeCanvas();
    c.brush.Color = clBlue;
    c.fillPolygon({{2, 2}, {12, 2}, {12, 6}, {2, 6}});  // a rectangle: 2..11 by 2..5
    EXPECT_EQ(pixelsOf(c, clBlue), rectPixels(2, 2, 12, 6)) << describe(pixelsOf(c, clBlue));
    Canvas t = makeCanvas();
    t.brush.Color = clBlue;
    // The cue outline's shape: up, level, down; rows run from its bottom edge to the top.
    t.fillPolygon({{0, 9}, {4, 0}, {20, 0}, {30, 9}});
    EXPECT_EQ(t.pixel(15, 5), clBlue);
    EXPECT_EQ(t.pixel(1, 1), kBackground);   // left of the rising edge
    EXPECT_EQ(t.pixel(29, 1), kBackground);  // right of the falling edge
    EXPECT_EQ(t.pixel(15, 9), kBackground);  // the bottom edge's row lies outside
    // Off the surface: clipped, nothing wraps.
    t.fillPolygon({{-50, -50}, {90, -50}, {90, 90}, {-50, 90}});
    // A polygon enclosing the whole surface fills exactly its 40 * 30 = 1200 pixels.
    EXPECT_EQ(pixelsOf(t, clBlue).size(), 40u * 30u);
}

TEST(Canvas, TextStaysInsideItsCellAndUsesTheFontColour) {
    Canvas c = makeCanvas(120, 40);
    c.brush.Style = BrushStyle::Clear;
    c.font.Color = clYellow;
    c.font.Bold = true;
    const std::string text = w("Zażółć");
    c.textOut(10, 5, text);
    const PixelSet drawn = touched(c);
    ASSERT_FALSE(drawn.empty());
    // The allowed cell is columns 10..10 + W, one column more than the text width, and rows 5..5 +
    // H - 1. Every drawn pixel must lie in it and have the font colour.
    const PixelSet cell = rectPixels(10, 5, 10 + c.textWidth(text) + 1, 5 + c.textHeight(text));
    for (const Pixel& p : drawn) {
        EXPECT_TRUE(cell.count(p)) << p.first << "," << p.second;
        EXPECT_EQ(c.pixel(p.first, p.second), clYellow);
    }
}

TEST(Canvas, SolidBrushPaintsTheTextCellFirst) {
    Canvas c = makeCanvas(80, 30);
    c.brush.Color = clBlue;
    c.font.Color = clWhite;
    // With the default solid brush, the whole W by H cell starting at 4, 3 is filled before the
    // glyphs; column 4 + W is not.
    c.textOut(4, 3, "Ab");
    EXPECT_EQ(c.pixel(4, 3), clBlue);
    EXPECT_EQ(c.pixel(4 + c.textWidth("Ab") - 1, 3 + c.textHeight("Ab") - 1), clBlue);
    EXPECT_EQ(c.pixel(4 + c.textWidth("Ab"), 3), kBackground);
    EXPECT_FALSE(pixelsOf(c, clWhite).empty());
}

TEST(Canvas, ShadowedTextIsPixelForPixelTheTwoPlainTextsItReplaces) {
    for (const std::string& text :
         {w("Zażółć gęślą jaźń"), std::string("    44100 Hz    stereo       3m05s"),
          std::string("TAKE1"), std::string(".WAV"), std::string("> ")}) {
        SCOPED_TRACE(text);
        // Each text in each font twice: the second time its kept shape is drawn.
        for (const int size : {11, 16, 11}) {
            for (const bool bold : {true, false, true}) {
                Canvas twice = makeCanvas(300, 30);
                Canvas once = makeCanvas(300, 30);
                for (Canvas* c : {&twice, &once}) {
                    c->brush.Style = BrushStyle::Clear;
                    c->font.Bold = bold;
                    c->font.Size = size;
                }
                twice.font.Color = clBlack;
                twice.textOut(6, 4, text);
                twice.font.Color = clYellow;
                twice.textOut(5, 3, text);
                // The shadowed call must equal black text at x + 1, y + 1 followed by yellow text
                // at x, y. It must also leave the font colour set to the foreground colour.
                once.shadowedTextOut(5, 3, text, clBlack, clYellow);
                EXPECT_FALSE(pixelsOf(once, clYellow).empty());
                EXPECT_TRUE(once.image() == twice.image())
                    << (bold ? "bold " : "plain ") << size << " px";
                EXPECT_EQ(once.font.Color, clYellow);
            }
        }
        // Cut by every edge of the image in turn, and the shadow alone inside it.
        for (const auto& [x, y] : {std::pair{-6, 3}, std::pair{5, -5}, std::pair{250, 3},
                                   std::pair{5, 20}, std::pair{-1, -1}, std::pair{299, 29}}) {
            Canvas twice = makeCanvas(300, 30);
            Canvas once = makeCanvas(300, 30);
            for (Canvas* c : {&twice, &once}) c->brush.Style = BrushStyle::Clear;
            twice.font.Color = clBlack;
            twice.textOut(x + 1, y + 1, text);
            twice.font.Color = clYellow;
            twice.textOut(x, y, text);
            once.shadowedTextOut(x, y, text, clBlack, clYellow);
            EXPECT_TRUE(once.image() == twice.image()) << "at " << x << "," << y;
        }
    }
}

TEST(Canvas, ResizeKeepsWhatFitsAndFillsTheRestWithTheBackground) {
    Canvas c = makeCanvas(10, 10);
    c.brush.Color = clRed;
    c.fillRect(8, 8, 10, 10);
    // The old 10 by 10 image stays at the top-left, and the newly added area is background.
    c.resize(QSize(20, 12));
    EXPECT_EQ(c.pixel(9, 9), clRed);
    EXPECT_EQ(c.pixel(15, 11), kBackground);
    // x 20 lies past the 20-pixel width; reading there gives 0xFFFFFFFF.
    EXPECT_EQ(c.pixel(20, 0), 0xFFFFFFFFu);
}

TEST(Canvas, SystemColoursResolveToTheClassicScheme) {
    Canvas c = makeCanvas(4, 4);
    c.brush.Color = clBtnFace;
    c.fillRect(0, 0, 1, 1);
    // clBtnFace resolves to 0xC0C0C0 and clBtnShadow to 0x808080. A system index with no entry,
    // here 200, resolves to black.
    EXPECT_EQ(c.pixel(0, 0), 0xC0C0C0u);
    EXPECT_EQ(resolveColor(clBtnShadow), 0x808080u);
    EXPECT_EQ(resolveColor(clSystemColor | 200), clBlack);
}

}  // namespace
