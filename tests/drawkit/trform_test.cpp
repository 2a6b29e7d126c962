// TRForm's primitives, pixel by pixel, and the canvas state they leave behind.
#include "drawkit/trform.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "drawkit/grid.h"
#include "pixelcheck.h"
#include "testnames.h"

namespace {

using namespace drawkit;
using namespace drawkittest;
using services::TRect;

// Passed as the two edge colours in CompositeFieldsFillThenEdge, so any blue pixel there can only
// come from the fill.
constexpr TColor kA = 0x111111;  // two edge colours no primitive picks by itself
constexpr TColor kB = 0xEEEEEE;

// ---- fills and frames

TEST(TRFormFields, PoleKolorEFillsRightAndBottomInclusive) {
    TestForm t;
    t.form.PoleKolorE(TRect{10, 10, 12, 12}, clRed);
    // The expected set runs to 13 for a TRect ending at 12, which is the test's claim that the
    // fill includes the rectangle's right column and bottom row.
    EXPECT_EQ(touched(t.canvas()), rectPixels(10, 10, 13, 13));
}

TEST(TRFormFields, PoleKolorE_1FillsOnlyTheInside) {
    TestForm t;
    t.form.PoleKolorE_1(TRect{10, 10, 12, 12}, clRed);
    // Every edge is left out, so a rectangle from 10 to 12 leaves just the single pixel (11, 11).
    EXPECT_EQ(touched(t.canvas()), (PixelSet{{11, 11}}));
}

TEST(TRFormFrames, ProstokatKolorEDrawsColumnsLeftAndRight) {
    TestForm t;
    t.form.ProstokatKolorE(TRect{10, 10, 20, 20}, clRed);
    // Top and bottom rows at 10 and 20 and left and right columns at 10 and 20, each line given
    // with 21 as its end.
    EXPECT_EQ(touched(t.canvas()),
              unite({hLine(10, 21, 10), hLine(10, 21, 20), vLine(10, 10, 21), vLine(20, 10, 21)}));
}

TEST(TRFormFrames, ProstokatKasujEDrawsATwoPixelRingInside) {
    TestForm t;
    t.form.ProstokatKasujE(TRect{10, 10, 20, 20}, clRed);
    // Four bands, each two pixels deep, along the inside of the rectangle; the second check shows
    // that every touched pixel has the given colour.
    const PixelSet ring = unite({rectPixels(10, 10, 20, 12), rectPixels(10, 18, 20, 20),
                                 rectPixels(10, 10, 12, 20), rectPixels(18, 10, 20, 20)});
    EXPECT_EQ(touched(t.canvas()), ring);
    EXPECT_EQ(pixelsOf(t.canvas(), clRed), ring);
}

TEST(TRFormFrames, Prostokat2KolorELeavesTheTopRightCornerUndrawn) {
    TestForm t;
    t.form.Prostokat2KolorE(TRect{5, 5, 15, 12}, clRed, clWhite);
    // The second argument colours the bottom and right, the third the left and top; neither pair
    // covers (15, 5), as the next checks show.
    const PixelSet low = unite({hLine(6, 15, 12), vLine(15, 12, 5)});
    const PixelSet high = unite({vLine(5, 12, 5), hLine(5, 15, 5)});
    EXPECT_EQ(pixelsOf(t.canvas(), clRed), low);
    EXPECT_EQ(pixelsOf(t.canvas(), clWhite), high);
    EXPECT_EQ(t.canvas().pixel(15, 5), kBackground);
    // Both colours pass through (5, 12), and the expected white there shows that the left and top
    // lines are drawn after the bottom.
    EXPECT_EQ(t.canvas().pixel(5, 12), clWhite);  // the corner the high colour drew last
}

TEST(TRFormFrames, RaisedAndSunkEdgesSwapTheColours) {
    TestForm raised, sunk;
    const TRect r{2, 2, 9, 9};
    raised.form.ProstokatWypuklyE(r, clBlack, clWhite);
    sunk.form.ProstokatWkleslyE(r, clBlack, clWhite);
    // In the raised edge the second argument colours the bottom and the third the left; the sunk
    // edge uses them the other way round.
    EXPECT_EQ(raised.canvas().pixel(8, 9), clBlack);  // bottom
    EXPECT_EQ(raised.canvas().pixel(2, 4), clWhite);  // left
    EXPECT_EQ(sunk.canvas().pixel(8, 9), clWhite);
    EXPECT_EQ(sunk.canvas().pixel(2, 4), clBlack);
}

TEST(TRFormFrames, ProstokatPonadEIsAnOffsetDoubleFrame) {
    TestForm t;
    t.form.ProstokatPonadE(TRect{16, 10, 40, 28}, clBlack, clWhite);
    // The white frame stops one short of the rectangle's right and bottom (39 and 27); the black
    // one is the same frame moved by (1, 1).
    const PixelSet outer =
        unite({hLine(16, 40, 10), hLine(16, 40, 27), vLine(16, 10, 28), vLine(39, 10, 28)});
    const PixelSet shadow =
        unite({hLine(17, 41, 11), hLine(17, 41, 28), vLine(17, 11, 29), vLine(40, 11, 29)});
    EXPECT_EQ(pixelsOf(t.canvas(), clWhite), outer);
    // Black is expected only where the shadow is not covered by the white frame, since white wins
    // every pixel the two share.
    PixelSet blackExpected;
    for (const Pixel& p : shadow) {
        if (!outer.count(p)) blackExpected.insert(p);
    }
    EXPECT_EQ(pixelsOf(t.canvas(), clBlack), blackExpected);
}

TEST(TRFormFrames, ProstokatWewnatrzEIsAGroove) {
    TestForm t;
    t.form.ProstokatWewnatrzE(TRect{10, 10, 20, 20}, clRed, clWhite);
    // Outer ring (sunk): top/left red, bottom/right white; inner ring (raised): the reverse.
    EXPECT_EQ(t.canvas().pixel(9, 15), clRed);
    EXPECT_EQ(t.canvas().pixel(15, 9), clRed);
    EXPECT_EQ(t.canvas().pixel(21, 15), clWhite);
    EXPECT_EQ(t.canvas().pixel(15, 21), clWhite);
    // Rows and columns 10 and 20 lie on the rectangle itself and form the inner ring; 9 and 21 lie
    // one pixel outside it and form the outer ring.
    EXPECT_EQ(t.canvas().pixel(10, 15), clWhite);
    EXPECT_EQ(t.canvas().pixel(15, 10), clWhite);
    EXPECT_EQ(t.canvas().pixel(20, 15), clRed);
    EXPECT_EQ(t.canvas().pixel(15, 20), clRed);
}

TEST(TRFormFields, CompositeFieldsFillThenEdge) {
    TestForm ramka, wypukle, wewnatrz;
    const TRect r{4, 4, 12, 10};
    ramka.form.PoleRamkaE(r, clBlue, clRed);
    EXPECT_EQ(touched(ramka.canvas()), rectPixels(4, 4, 13, 11));
    // The fill covers only the inside, one pixel in from each side, while the frame's colour takes
    // the edge around it.
    EXPECT_EQ(pixelsOf(ramka.canvas(), clBlue), rectPixels(5, 5, 12, 10));

    wypukle.form.PoleWypukleE(r, clBlue, kA, kB);
    EXPECT_EQ(pixelsOf(wypukle.canvas(), clBlue), rectPixels(5, 5, 12, 10));
    // The raised field leaves its top-right corner undrawn, just as the two-colour frame does.
    EXPECT_EQ(wypukle.canvas().pixel(12, 4), kBackground);

    wewnatrz.form.PoleWewnatrzE(r, clBlue, kA, kB);
    // The groove reaches one pixel outside the rectangle on every side, from 3 to 13 across and
    // from 3 to 11 down.
    PixelSet groove = rectPixels(3, 3, 14, 12);
    groove.erase({13, 3});  // the outer edge's undrawn top-right corner
    EXPECT_EQ(touched(wewnatrz.canvas()), groove);
}

TEST(TRFormFrames, PrimitivesRestoreTheColoursTheyChange) {
    TestForm t;
    Canvas& c = t.canvas();
    c.pen.Color = clGreen;
    c.brush.Color = clYellow;
    c.font.Color = clBlue;
    const TRect r{2, 2, 20, 15};
    // One call of each kind that sets a pen, brush or font colour, all made in sequence on one
    // canvas.
    t.form.LiniaHKolorE(1, 5, 1, clRed);
    t.form.LiniaVCienE(1, 1, 5, clRed, clWhite);
    t.form.ProstokatKolorE(r, clRed);
    t.form.ProstokatKasujE(r, clRed);
    t.form.Prostokat2KolorE(r, clRed, clWhite);
    t.form.ProstokatPonadE(r, clRed, clWhite);
    t.form.PoleRamkaE(r, clRed, clWhite);
    t.form.PoleWewnatrzE(r, clRed, clWhite, clBlack);
    t.form.PiszxyKolorE(0, 0, "x", clRed);
    t.form.PiszxyCienE(0, 0, "x");
    t.form.PiszxyKolor("x", clRed, 1, 1);
    t.form.PiszxyCien("x", clRed, 1, 1);
    // All three colours set before the calls must come back unchanged, whatever each primitive set
    // in between.
    EXPECT_EQ(c.pen.Color, clGreen);
    EXPECT_EQ(c.brush.Color, clYellow);
    EXPECT_EQ(c.font.Color, clBlue);
    EXPECT_EQ(c.brush.Style, BrushStyle::Solid);
}

// ---- lines

TEST(TRFormLines, ShadowLinesAreOffsetByOnePixel) {
    TestForm h, v;
    h.form.LiniaHCienE(3, 9, 5, clWhite, clBlack);
    EXPECT_EQ(pixelsOf(h.canvas(), clWhite), hLine(3, 9, 5));
    // The horizontal shadow only moves down a row and keeps the same columns.
    EXPECT_EQ(pixelsOf(h.canvas(), clBlack), hLine(3, 9, 6));
    v.form.LiniaVCienE(4, 2, 8, clWhite, clBlack);
    EXPECT_EQ(pixelsOf(v.canvas(), clWhite), vLine(4, 2, 8));
    // The vertical shadow moves one pixel right and one pixel down.
    EXPECT_EQ(pixelsOf(v.canvas(), clBlack), vLine(5, 3, 9));
}

TEST(TRFormLines, PenOperationsChangeThePenUntilChangedAgain) {
    TestForm t;
    Canvas& c = t.canvas();
    t.form.g_xorput();
    EXPECT_EQ(c.pen.Mode, PenMode::Xor);
    t.form.LiniaHKolorE(0, 4, 0, clWhite);
    t.form.LiniaHKolorE(0, 4, 0, clWhite);  // XOR twice: back to the background
    // An empty touched set means every pixel is back to the background.
    EXPECT_TRUE(touched(c).empty());
    t.form.g_copyput();
    EXPECT_EQ(c.pen.Mode, PenMode::Copy);
    t.form.g_solidln3();
    EXPECT_EQ(c.pen.Width, 3);
    EXPECT_EQ(c.pen.Style, PenStyle::Solid);
    // g_dottedln1 brings the width back to 1 after g_solidln3 set it to 3.
    t.form.g_dottedln1();
    EXPECT_EQ(c.pen.Width, 1);
    EXPECT_EQ(c.pen.Style, PenStyle::Dot);
    t.form.g_dashedln1();
    EXPECT_EQ(c.pen.Style, PenStyle::Dash);
    t.form.g_solidln1();
    EXPECT_EQ(c.pen.Style, PenStyle::Solid);
    EXPECT_EQ(c.pen.Width, 1);
}

TEST(TRFormLines, LiniaUsesTheCurrentPen) {
    TestForm t;
    t.canvas().pen.Color = clLime;
    // No colour argument is given, so the pixels take the pen colour set just before.
    t.form.linia(2, 2, 2, 7);
    EXPECT_EQ(pixelsOf(t.canvas(), clLime), vLine(2, 2, 7));
}

// ---- texts

TEST(TRFormText, PiszxyEDrawsBoldWithoutBackgroundAndLeavesBold) {
    TestForm t(100, 30);
    Canvas& c = t.canvas();
    c.font.Color = clWhite;
    c.brush.Color = clRed;
    EXPECT_FALSE(c.font.Bold);
    t.form.PiszxyE(5, 5, "Ab");
    // Bold is not reset after the call.
    EXPECT_TRUE(c.font.Bold);
    EXPECT_EQ(c.brush.Style, BrushStyle::Solid);
    // The brush is solid red, yet no pixel turns red, so the text's cells are not filled.
    EXPECT_TRUE(pixelsOf(c, clRed).empty()) << "no cell background";
    EXPECT_FALSE(pixelsOf(c, clWhite).empty());
}

TEST(TRFormText, ShadowIsBlackOnePixelDownAndRight) {
    TestForm t(100, 30);
    t.form.PiszxyCienE(5, 5, "I");
    const PixelSet white = pixelsOf(t.canvas(), clWhite);
    ASSERT_FALSE(white.empty());
    // The shadow is the same glyph moved by (1, 1), partly covered by the white text.
    for (const Pixel& p : white) {
        // Each white pixel's neighbour down and to the right must be either shadow black or
        // another white text pixel.
        const Pixel below{p.first + 1, p.second + 1};
        const TColor at = t.canvas().pixel(below.first, below.second);
        EXPECT_TRUE(at == clBlack || at == clWhite) << below.first << "," << below.second;
    }
    // The canvas was never given a font colour here, so clWindowText is the value it started with.
    EXPECT_EQ(t.canvas().font.Color, clWindowText) << "font colour restored";
}

TEST(TRFormText, PiszxyCienKolorELeavesTheFontColour) {
    TestForm t(100, 30);
    t.form.PiszxyCienKolorE(2, 2, "A", clYellow);
    EXPECT_EQ(t.canvas().font.Color, clYellow);
    TestForm fresh(100, 30);
    fresh.form.PiszxyCienKolorE(2, 2, "A", clYellow);
    fresh.form.PiszxyE(40, 2, "W");
    bool yellowRight = false;
    // Any yellow pixel at column 40 or beyond can only come from the "W" drawn at x 40.
    for (const Pixel& p : pixelsOf(fresh.canvas(), clYellow)) yellowRight |= p.first >= 40;
    EXPECT_TRUE(yellowRight) << "the following PiszxyE draws yellow";
}

TEST(TRFormText, PiszxyCienKolorLeavesTheBrushColour) {
    TestForm t(100, 40);
    t.canvas().brush.Color = clBlue;
    t.form.PiszxyCienKolor("A", clYellow, 2, 2);
    // Unlike the font colour, the brush keeps the text colour after the call.
    EXPECT_EQ(t.canvas().brush.Color, clYellow);
    EXPECT_EQ(t.canvas().brush.Style, BrushStyle::Solid);
    EXPECT_EQ(t.canvas().font.Color, clWindowText);
}

TEST(TRFormText, PiszxyAtColumnOneRowOneDrawsAtPixelZeroFour) {
    InitUtilities();
    TestForm grid(60, 30), pixel(60, 30);
    grid.canvas().font.Color = clWhite;
    pixel.canvas().font.Color = clWhite;
    grid.form.Piszxy("Hm", 1, 1);
    pixel.form.PiszxyE(0, 4, "Hm");
    // Column 1, row 1 of the grid must give exactly the image of the pixel call at (0, 4); the
    // next check rules out both images being blank.
    EXPECT_EQ(grid.canvas().image(), pixel.canvas().image());
    EXPECT_FALSE(touched(grid.canvas()).empty());
}

TEST(TRFormText, GridVariantsMatchTheirPixelCounterparts) {
    InitUtilities();
    const float col = 3.5f, row = 5.6f;
    // Fractional grid positions go through GridX and GridY, so the grid variants must convert them
    // the same way to give identical images.
    const int x = GridX(col), y = GridY(row);
    TestForm a(120, 120), b(120, 120);
    a.form.PiszxyKolor("Kolor", clRed, col, row);
    b.form.PiszxyKolorE(x, y, "Kolor", clRed);
    EXPECT_EQ(a.canvas().image(), b.canvas().image());
    TestForm c(120, 120), d(120, 120);
    c.form.PiszxyCien("Cien", clYellow, col, row);
    d.form.PiszxyCienKolorE(x, y, "Cien", clYellow);
    EXPECT_EQ(c.canvas().image(), d.canvas().image());
}

// ---- texts in sunk fields

// Draws what a sunk field with the given text should look like, from the primitives.
void drawExpected(TRForm& f, const TRect& r, int x, int y, const std::string& s, TColor colour) {
    // The same three colours that every sunk-text test passes to the call under test, so only the
    // text's place and cut can differ.
    f.PoleWklesleE(r, clBlack, clBlack, clWhite);
    f.PiszxyCienKolorE(x, y, s, colour);
}

TEST(TRFormSunkText, PiszPoleWklesleECutsAHundredPixelFieldToTenCharacters) {
    const TRect r{10, 10, 110, 28};  // 100 wide: room 92, n = 11
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    TestForm drawn(140, 40), expected(140, 40);
    drawn.form.PiszPoleWklesleE(r, clBlack, clBlack, clWhite, text);
    // The whole alphabet must be wider than the 92 pixels of room, or there would be no cut to
    // check.
    ASSERT_GT(expected.canvas().textWidth(text), 92);
    // Ten letters and a closing '>' make the eleven characters; the text starts five pixels right
    // of the field's left edge, at its top plus 4 less 1.
    drawExpected(expected.form, r, 15, 10 + 4 - 1, "ABCDEFGHIJ>", clWhite);
    EXPECT_EQ(drawn.canvas().image(), expected.canvas().image());
}

TEST(TRFormSunkText, ATextThatFitsIsDrawnWhole) {
    const TRect r{10, 10, 110, 28};
    TestForm drawn(140, 40), expected(140, 40);
    drawn.form.PiszPoleWklesleE(r, clBlack, clBlack, clWhite, w("Wolne"));
    drawExpected(expected.form, r, 15, 13, w("Wolne"), clWhite);
    EXPECT_EQ(drawn.canvas().image(), expected.canvas().image());
}

TEST(TRFormSunkText, KolorVariantSitsOnePixelLowerInItsColour) {
    const TRect r{14, 4, 200, 22};
    TestForm drawn(220, 30), expected(220, 30);
    drawn.form.PiszPoleWklesleKolorE(r, clBlack, clBlack, clWhite, "podkatalog", clYellow);
    // The colour variant draws at the top plus 4 rather than plus 3, and starts five pixels in
    // from 14, at 19.
    drawExpected(expected.form, r, 19, 4 + 4, "podkatalog", clYellow);
    EXPECT_EQ(drawn.canvas().image(), expected.canvas().image());
    EXPECT_EQ(drawn.canvas().font.Color, clYellow);
}

TEST(TRFormSunkText, CentredTextUsesTheMeasuredWidth) {
    const TRect r{10, 10, 90, 30};
    TestForm drawn(120, 40), expected(120, 40);
    drawn.form.PiszPoleWklesleCentrE(r, clBlack, clBlack, clWhite, "Jazz");
    const int width = expected.canvas().textWidth("Jazz");
    // Measured before any text primitive ran: the font is not bold yet for the fit, but the
    // position is measured after the fit, still before drawing.
    drawExpected(expected.form, r, 10 + (80 - width) / 2, 10 + 5 - 2, "Jazz", clWhite);
    EXPECT_EQ(drawn.canvas().image(), expected.canvas().image());
}

TEST(TRFormSunkText, CentredFieldNarrowerThanEightPixelsShowsOnlyTheField) {
    const TRect r{10, 10, 17, 30};  // 7 wide
    TestForm drawn(40, 40), expected(40, 40);
    drawn.form.PiszPoleWklesleCentrE(r, clBlack, clBlack, clWhite, "Long text");
    expected.form.PoleWklesleE(r, clBlack, clBlack, clWhite);
    EXPECT_EQ(drawn.canvas().image(), expected.canvas().image());
    // Rules out both images being blank.
    EXPECT_FALSE(touched(drawn.canvas()).empty());
}

TEST(TRFormSunkText, ThreeDotsKeepBothEnds) {
    // 80 wide: room 72, n = 9, h = 3.
    const TRect r{10, 10, 90, 28};
    const std::string text = "C:\\NAGRANIA\\ARCHIWUM\\";
    ASSERT_EQ(text.size(), 21u);
    TestForm drawn(120, 40), expected(120, 40);
    drawn.form.PiszPoleWklesle3KropkiE(r, clBlack, clBlack, clWhite, text);
    // Nine characters: the first three and the last three of the path, around three dots.
    drawExpected(expected.form, r, 15, 14, "C:\\...UM\\", clWhite);
    EXPECT_EQ(drawn.canvas().image(), expected.canvas().image());
}

TEST(TRFormSunkText, ShortFieldsMoveTheTextAboveTheTop) {
    const TRect r{10, 20, 100, 26};  // 6 high: Trunc(-4 / 2) = -2
    TestForm drawn(120, 40), expected(120, 40);
    drawn.form.PiszPoleWklesleE(r, clBlack, clBlack, clWhite, "Ab");
    // The text's top lands at 17, three pixels above the field's top at 20.
    drawExpected(expected.form, r, 15, 20 - 2 - 1, "Ab", clWhite);
    EXPECT_EQ(drawn.canvas().image(), expected.canvas().image());
}

// ---- seven-segment digit

// An "8" of width 8 and height 14 at (0, 0), as it stands on the screen: every segment three
// lines that narrow toward the inside of the cell, each line without its end point.
const char* const kEightPixels[] = {
    " RRRRRR  ",  //
    "R RRRR  R",  //
    "RR RR  RR",  //
    "RRR   RRR",  //
    "RR     RR",  //
    "R       R",  //
    "  RRRR   ",  //
    " RRRRRR  ",  //
    "R RRRR  R",  //
    "RR     RR",  //
    "RRR   RRR",  //
    "RR     RR",  //
    "R  RR   R",  //
    "  RRRR   ",  //
    " RRRRRR  ",  //
};

TEST(CyfraPisz, AnEightLightsEverySegmentInItsShape) {
    TestForm t(12, 18);
    t.form.CYFRAPisz("8", 0, 0, 8, 14, clRed);
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 12; ++x) {
            // Every pixel outside the 9 by 15 picture must stay background, so nothing is drawn
            // past one pixel beyond the cell's width of 8 and height of 14.
            const bool lit = y < 15 && x < 9 && kEightPixels[y][x] == 'R';
            EXPECT_EQ(t.canvas().pixel(x, y), lit ? clRed : kBackground) << x << "," << y;
        }
    }
    // The pen colour is left white after drawing.
    EXPECT_EQ(t.canvas().pen.Color, clWhite);
}

// Other digits as a seven-segment display shows them ("_" and "|" lit); the unlit segments
// are drawn black. Texts that are no digit leave every segment dark.
struct DigitCase {
    const char* digit;
    // Three rows of three characters: row 0 holds the top bar, row 1 the upper sides and the
    // middle, row 2 the lower sides and the bottom.
    const char* rows[3];
};

// Lets gtest print a case by its digit text in failure messages instead of as raw bytes.
void PrintTo(const DigitCase& c, std::ostream* os) {
    *os << "'" << c.digit << "'";
}

class CyfraPiszDigits : public ::testing::TestWithParam<DigitCase> {};

TEST_P(CyfraPiszDigits, LightsTheSegmentsOfTheDigitAndDarkensTheRest) {
    const DigitCase& c = GetParam();
    TestForm t(12, 18);
    t.form.CYFRAPisz(c.digit, 0, 0, 8, 14, clRed);
    // A pixel of each segment of the cell above, and where the display's picture shows it.
    struct Segment {
        const char* name;
        int x, y;      // the pixel
        int row, col;  // its place in the picture
        char mark;
    } const segments[] = {
        {"top", 3, 1, 0, 1, '_'},        {"upper left", 0, 3, 1, 0, '|'},
        {"middle", 3, 7, 1, 1, '_'},     {"upper right", 8, 3, 1, 2, '|'},
        {"lower left", 0, 10, 2, 0, '|'}, {"bottom", 3, 13, 2, 1, '_'},
        {"lower right", 8, 10, 2, 2, '|'},
    };
    for (const Segment& s : segments) {
        // A segment counts as lit only when the picture holds its mark at its place; every other
        // segment must be black, not background.
        const bool lit = c.rows[s.row][s.col] == s.mark;
        EXPECT_EQ(t.canvas().pixel(s.x, s.y), lit ? clRed : clBlack) << s.name;
    }
    EXPECT_EQ(t.canvas().pen.Color, clWhite);
}

INSTANTIATE_TEST_SUITE_P(
    Digits, CyfraPiszDigits,
    ::testing::Values(DigitCase{"1", {"   ", "  |", "  |"}}, DigitCase{"2", {" _ ", " _|", "|_ "}},
                      DigitCase{"4", {"   ", "|_|", "  |"}}, DigitCase{"7", {" _ ", "  |", "  |"}},
                      DigitCase{"9", {" _ ", "|_|", " _|"}}, DigitCase{"-", {"   ", " _ ", "   "}},
                      DigitCase{" ", {"   ", "   ", "   "}}, DigitCase{"A", {"   ", "   ", "   "}},
                      DigitCase{"11", {"   ", "   ", "   "}}, DigitCase{"", {"   ", "   ", "   "}}),
    [](const ::testing::TestParamInfo<DigitCase>& info) {
        const std::string digit = info.param.digit;
        // A space is not allowed in a gtest parameter name, so that case is named Blank and the
        // other texts go through caseName.
        return "Digit" + (digit == " " ? std::string("Blank") : testsupport::caseName(digit));
    });

}  // namespace
