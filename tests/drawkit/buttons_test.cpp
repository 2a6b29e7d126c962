// Drawn buttons and description fields: hot keys, faces, hit tests, selection.
#include <gtest/gtest.h>

#include "drawkit/buttonrec.h"
#include "drawkit/trform.h"
#include "pixelcheck.h"
#include "services/uievent.h"
#include "testnames.h"

namespace {

using namespace drawkit;
using namespace drawkittest;
using services::TRect;
using services::UiEvent;

// Each test gets a fresh 120 by 60 form and its own ButtonRec. The shared event state is reset
// both before and after the test, so a UiEvent or last mouse position set by one test cannot reach
// the next.
class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override { services::resetEventState(); }
    void TearDown() override { services::resetEventState(); }
    TestForm t{120, 60};
    ButtonRec b;
};

// One title, and the hot key BUTTON_Init is expected to derive from it; 0 means the title yields
// no hot key.
struct HotKeyCase {
    const char* title;
    uint16_t hotKey;
};

class ButtonHotKeyTest : public ::testing::TestWithParam<HotKeyCase> {};

TEST_P(ButtonHotKeyTest, ComesFromTheLetterAfterTheMarker) {
    TRForm form;
    ButtonRec b;
    // Only the title decides HotKey, so the bounds and command are arbitrary.
    form.BUTTON_Init(b, TRect{0, 0, 10, 10}, w(GetParam().title), 1);
    EXPECT_EQ(b.HotKey, GetParam().hotKey) << GetParam().title;
}

// The nonzero words match the Ctrl+letter words in the key map tests (Ctrl+A 0x1E01 for "Zn~acz",
// Ctrl+K 0x250B for "~Kasuj"), and upper and lower case give the same word. The low byte follows
// the letter's order (a 01, g 07, k 0B, z 1A), so 0x3002 for "A~b~c" shows that the first marker
// decides. No marker, a digit or a non-ASCII letter after it, or a marker at the very end all
// yield 0.
INSTANTIATE_TEST_SUITE_P(
    Titles, ButtonHotKeyTest,
    ::testing::Values(HotKeyCase{"Zn~acz", 0x1E01}, HotKeyCase{"Katalo~g ..", 0x2207},
                      HotKeyCase{"~Kasuj", 0x250B}, HotKeyCase{"~Zmień", 0x2C1A},
                      HotKeyCase{"~o", 0x180F}, HotKeyCase{"Kopiu~j", 0x240A},
                      HotKeyCase{"Opuść", 0}, HotKeyCase{"~1", 0}, HotKeyCase{"Tryb~", 0},
                      HotKeyCase{"~ł", 0}, HotKeyCase{"A~b~c", 0x3002},
                      // the marker lies beyond the 11 kept characters: the key still counts
                      HotKeyCase{"Abcdefghijklm~x", 0x2D18}),
    testsupport::NameBy<&HotKeyCase::title>{});

// These fields are first set to values Init must not leave behind, so the checks prove that Init
// overwrites each one rather than relying on a default-constructed record.
TEST_F(ButtonTest, InitSetsEveryField) {
    b.State = 1;
    b.Visible = 0;
    b.Color = clRed;
    t.form.BUTTON_Init(b, TRect{1, 2, 3, 4}, "Abcdefghijklmno", 1411);
    EXPECT_EQ(b.Bounds.Left, 1);
    EXPECT_EQ(b.Bounds.Bottom, 4);
    // Titles keep only their first 11 characters.
    EXPECT_EQ(b.Title, "Abcdefghijk");
    EXPECT_EQ(b.Command, 1411);
    EXPECT_EQ(b.Visible, 1);
    EXPECT_EQ(b.State, 0);
    EXPECT_EQ(b.Color, 0x808080u);
    // There is no "~" in this title, so there is no hot key.
    EXPECT_EQ(b.HotKey, 0);
}

TEST_F(ButtonTest, SettersStoreWithoutDrawing) {
    t.form.BUTTON_Init(b, TRect{10, 10, 50, 30}, "~Nazwa", 1411);
    // The new title is cut to 11 characters, just as Init cuts it.
    t.form.BUTTON_SetTitle(b, "Bardzo dluga nazwa");
    EXPECT_EQ(b.Title, "Bardzo dlug");
    EXPECT_EQ(b.HotKey, 0x310E) << "the hot key is not recomputed";
    t.form.BUTTON_SetVisible(b, 0);
    t.form.BUTTON_SetState(b, 1);
    t.form.BUTTON_SetColor(b, clBlue);
    t.form.BUTTON_Rect(b, TRect{1, 1, 5, 5});
    EXPECT_EQ(b.Visible, 0);
    EXPECT_EQ(b.State, 1);
    EXPECT_EQ(b.Color, clBlue);
    EXPECT_EQ(b.Bounds.Right, 5);
    // None of the setters paints anything: every canvas pixel is still the background.
    EXPECT_TRUE(touched(t.canvas()).empty());
}

// Bounds are inclusive on all four sides. The edges lie on x 10 and 60 and on y 10 and 30, the
// gray face fills 11..59 by 11..29, and x 61 is background.
TEST_F(ButtonTest, ReleasedFaceIsRaised) {
    t.form.BUTTON_Init(b, TRect{10, 10, 60, 30}, "Tryb", 1400);
    t.form.BUTTON_Draw(b);
    Canvas& c = t.canvas();
    EXPECT_EQ(c.pixel(10, 10), clWhite);  // top-left edges white
    EXPECT_EQ(c.pixel(30, 10), clWhite);
    EXPECT_EQ(c.pixel(10, 20), clWhite);
    EXPECT_EQ(c.pixel(10, 30), clWhite);
    EXPECT_EQ(c.pixel(30, 30), clBlack);  // bottom-right edges black
    EXPECT_EQ(c.pixel(60, 20), clBlack);
    EXPECT_EQ(c.pixel(60, 10), kBackground);  // the corner the edges leave out
    EXPECT_EQ(c.pixel(11, 11), clGray);
    EXPECT_EQ(c.pixel(59, 29), clGray);
    EXPECT_EQ(c.pixel(61, 20), kBackground);
    // Only white pixels strictly inside the frame are counted, so the white top and left edges are
    // not taken for caption text.
    int captionWhite = 0;
    for (const Pixel& p : pixelsOf(c, clWhite)) {
        captionWhite += p.first > 10 && p.first < 60 && p.second > 10 && p.second < 30;
    }
    EXPECT_GT(captionWhite, 0) << "the caption is white";
}

TEST_F(ButtonTest, PressedFaceIsRedAndSunkWithTheCaptionMoved) {
    t.form.BUTTON_Init(b, TRect{10, 10, 60, 30}, "Tryb", 1400);
    // Captions are measured in the font as it is; make it bold on both forms first.
    TestForm released{120, 60};
    // An empty PiszxyE on each form sets the bold font before anything is measured. Both captions
    // are then laid out in the same font and can be compared pixel for pixel.
    released.form.PiszxyE(0, 0, "");
    t.form.PiszxyE(0, 0, "");
    released.form.BUTTON_Draw(b);
    // ON both sets State and repaints the face; no separate Draw call follows.
    t.form.BUTTON_ON(b);
    EXPECT_EQ(b.State, 1);
    Canvas& c = t.canvas();
    // Pressed, the edge colours swap (dark top-left, light bottom-right) and the face is red.
    EXPECT_EQ(c.pixel(10, 10), clBlack);
    EXPECT_EQ(c.pixel(10, 20), clBlack);
    EXPECT_EQ(c.pixel(30, 30), clWhite);
    EXPECT_EQ(c.pixel(60, 20), clWhite);
    EXPECT_EQ(c.pixel(11, 11), clRed);
    // The caption of the pressed button is that of the released one moved by (1, 1).
    PixelSet shifted;
    // Each released caption pixel, moved one right and one down, must give exactly the pressed
    // caption set, not merely overlap it.
    for (const Pixel& p : pixelsOf(released.canvas(), clWhite)) {
        if (p.first > 10 && p.first < 60 && p.second > 10 && p.second < 30) {
            shifted.insert({p.first + 1, p.second + 1});
        }
    }
    PixelSet captionPressed;
    for (const Pixel& p : pixelsOf(c, clWhite)) {
        if (p.first > 10 && p.first < 60 && p.second > 10 && p.second < 30) {
            captionPressed.insert(p);
        }
    }
    EXPECT_FALSE(captionPressed.empty());
    EXPECT_EQ(captionPressed, shifted);

    // OFF redraws the whole face, so the red fill and the moved caption are gone and the image
    // equals a plain released Draw.
    t.form.BUTTON_OFF(b);
    EXPECT_EQ(b.State, 0);
    EXPECT_EQ(c.image(), released.canvas().image());
}

TEST_F(ButtonTest, CaptionIsCentredAndTheHotLetterUnderlined) {
    t.form.BUTTON_Init(b, TRect{14, 10, 64, 28}, "Zn~acz", 202);
    // The font is bold after any text primitive; measure as the button will.
    t.form.PiszxyE(0, 0, "");
    Canvas& c = t.canvas();
    // Worked example: the box spans 64 - 14 + 1 = 51 columns and 28 - 10 + 1 = 19 rows, and the
    // caption is centred in them, with Y raised one more row. The "~" is not drawn, so widths are
    // measured on "Znacz". The span x1..x2 covers "a", the letter after the marker.
    const int W = c.textWidth("Znacz"), H = c.textHeight("Znacz");
    const int X = 14 + (64 - 14 + 1 - W) / 2;
    const int Y = 10 + (28 - 10 + 1 - H) / 2 - 1;
    const int x1 = X + c.textWidth("Zn");
    const int x2 = x1 + c.textWidth("a");
    t.form.BUTTON_Draw(b);

    // The expected image is rebuilt from the same primitives in the same order: raised face,
    // shadowed white caption, then the two-row rule under the hot letter.
    TestForm expected{120, 60};
    expected.form.PiszxyE(0, 0, "");
    expected.form.PoleWypukleE(b.Bounds, clGray, clBlack, clWhite);
    expected.form.PiszxyCienKolorE(X, Y, "Znacz", clWhite);
    expected.form.LiniaHCienE(x1, x2, Y + H + 1, clWhite, clBlack);
    EXPECT_EQ(c.image(), expected.canvas().image());
    // The rule is as wide as the letter: white on Y + H + 1, black below it.
    for (int x = x1; x < x2; ++x) {
        EXPECT_EQ(c.pixel(x, Y + H + 1), clWhite);
        EXPECT_EQ(c.pixel(x, Y + H + 2), clBlack);
    }
}

TEST_F(ButtonTest, HiddenButtonNeitherDrawsNorReacts) {
    t.form.BUTTON_Init(b, TRect{10, 10, 60, 30}, "~Kasuj", 4);
    t.form.BUTTON_SetVisible(b, 0);
    t.form.BUTTON_Draw(b);
    // A hidden button ignores ON as it ignores Draw; State is not checked here.
    t.form.BUTTON_ON(b);
    EXPECT_TRUE(touched(t.canvas()).empty());

    // The key is this button's own hot key and the mouse is inside its bounds, yet both events
    // pass through unchanged while it is hidden.
    UiEvent = {services::evKey, 0x250B, 0, 0};
    t.form.BUTTON_Selected(b);
    EXPECT_EQ(UiEvent.What, services::evKey);
    services::LastMouseX = 20;
    services::LastMouseY = 20;
    UiEvent = {services::evMouse, 1, 20, 20};
    EXPECT_FALSE(t.form.BUTTON_MouseIn(b));
    t.form.BUTTON_Selected(b);
    EXPECT_EQ(UiEvent.What, services::evMouse);

    t.form.BUTTON_SetVisible(b, 2);  // only 1 counts as visible
    t.form.BUTTON_Selected(b);
    EXPECT_EQ(UiEvent.What, services::evMouse);
}

TEST_F(ButtonTest, HotKeyTurnsTheEventIntoTheCommand) {
    t.form.BUTTON_Init(b, TRect{10, 10, 60, 30}, "~Kasuj", 4);
    // 0x256B differs from the hot key 0x250B only in its low byte. Only an exact match of the
    // whole word converts the event.
    UiEvent = {services::evKey, 0x256B, 7, 8};  // plain K: not the hot key
    t.form.BUTTON_Selected(b);
    EXPECT_EQ(UiEvent.What, services::evKey);
    UiEvent.Code = 0x250B;
    t.form.BUTTON_Selected(b);
    // The conversion replaces What and Code with evCommand and the button's Command, but keeps X.
    EXPECT_EQ(UiEvent.What, services::evCommand);
    EXPECT_EQ(UiEvent.Code, 4);
    EXPECT_EQ(UiEvent.X, 7);
}

TEST_F(ButtonTest, ButtonWithoutHotKeyIgnoresEveryKey) {
    t.form.BUTTON_Init(b, TRect{10, 10, 60, 30}, "Tryb", 1400);
    // With HotKey 0, no key may match: not Enter, not 0xFFFF (the word the key map gives keys that
    // have no code), and not Ctrl+A.
    for (uint16_t code : {uint16_t(0x1C0D), uint16_t(0xFFFF), uint16_t(0x1E01)}) {
        UiEvent = {services::evKey, code, 0, 0};
        t.form.BUTTON_Selected(b);
        EXPECT_EQ(UiEvent.What, services::evKey) << code;
    }
}

TEST_F(ButtonTest, ClicksOnEveryEdgePixelSelect) {
    t.form.BUTTON_Init(b, TRect{446, 326, 516, 346}, "Akceptuj", 20);
    // The bounds 446..516 by 326..346 include both end values. All four corners select, and one
    // pixel past any side does not, although the form's canvas is only 120 by 60.
    const struct {
        int x, y;
        bool in;
    } cases[] = {{446, 326, true},  {516, 346, true},  {516, 326, true},
                 {446, 346, true},  {480, 336, true},  {445, 336, false},
                 {517, 336, false}, {480, 325, false}, {480, 347, false}};
    for (const auto& c : cases) {
        services::LastMouseX = c.x;
        services::LastMouseY = c.y;
        UiEvent = {services::evMouse, 1, c.x, c.y};
        EXPECT_EQ(t.form.BUTTON_MouseIn(b), c.in) << c.x << "," << c.y;
        t.form.BUTTON_Selected(b);
        EXPECT_EQ(UiEvent.What, c.in ? services::evCommand : services::evMouse);
        if (c.in) {
            EXPECT_EQ(UiEvent.Code, 20);
        }
    }
}

TEST_F(ButtonTest, MouseTestReadsTheLastRealPressNotTheEvent) {
    t.form.BUTTON_Init(b, TRect{10, 10, 60, 30}, "Tryb", 1400);
    services::LastMouseX = 20;
    services::LastMouseY = 20;
    // The hit test uses LastMouseX and LastMouseY, not the event's X and Y. A queued mouse event
    // carrying 0, 0 therefore still selects when the last real press was inside.
    UiEvent = {services::evMouse, 1, 0, 0};  // a delivered queued event: X, Y are 0
    t.form.BUTTON_Selected(b);
    EXPECT_EQ(UiEvent.What, services::evCommand);
    EXPECT_EQ(UiEvent.Code, 1400);
}

TEST_F(ButtonTest, SelectedLeavesACommandUntouched) {
    t.form.BUTTON_Init(b, TRect{10, 10, 60, 30}, "~Kasuj", 4);
    services::LastMouseX = 20;
    services::LastMouseY = 20;
    // The Code equals this button's hot key and the mouse is inside, yet an event that is already
    // a command is not altered. One button cannot overwrite another's command.
    UiEvent = {services::evCommand, 0x250B, 20, 20};
    t.form.BUTTON_Selected(b);
    EXPECT_EQ(UiEvent.What, services::evCommand);
    EXPECT_EQ(UiEvent.Code, 0x250B);
}

TEST_F(ButtonTest, OverlappingButtonsTheFirstAskedWins) {
    ButtonRec first, second;
    t.form.BUTTON_Init(first, TRect{10, 10, 60, 30}, "A", 1);
    t.form.BUTTON_Init(second, TRect{20, 20, 70, 40}, "B", 2);
    services::LastMouseX = 25;
    services::LastMouseY = 25;
    UiEvent = {services::evMouse, 1, 25, 25};
    // Both buttons contain 25, 25. The caller asks them in order and stops at the first command,
    // so the earlier button's command 1 is the one delivered.
    for (const ButtonRec* button : {&first, &second}) {
        if (UiEvent.What == services::evCommand) break;
        t.form.BUTTON_Selected(*button);
    }
    EXPECT_EQ(UiEvent.Code, 1);
}

// ---- description fields

TEST(OpisFieldTest, InitMovesTheInnerFieldInAndCutsTheText) {
    TRForm form;
    OpisField f;
    // The inner field is the outer one moved in by 3 on each side: 14..84 becomes 17..81 and 4..19
    // becomes 7..16. The text keeps its first 20 characters.
    form.OPIS_Init(f, TRect{14, 4, 84, 19}, clBtnFace, clWhite, clBlack, clBlack, 5, 6,
                   "Abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(f.Inner.Left, 17);
    EXPECT_EQ(f.Inner.Top, 7);
    EXPECT_EQ(f.Inner.Right, 81);
    EXPECT_EQ(f.Inner.Bottom, 16);
    EXPECT_EQ(f.Text, "Abcdefghijklmnopqrst");
    EXPECT_EQ(f.Extra1, 5);
    EXPECT_EQ(f.Extra2, 6);
    // A text shorter than the limit is stored whole.
    form.OPIS_Tekst(f, "Krótki");
    EXPECT_EQ(f.Text, "Krótki");
}

TEST(OpisFieldTest, DrawIsARaisedFrameAroundASunkCentredField) {
    TestForm t{120, 40};
    OpisField f;
    // The expected drawing below shows how the colours are used: clGray is the frame face, clWhite
    // and clBlack its light and dark edges, and clBlue goes to the sunk inner field.
    t.form.OPIS_Init(f, TRect{10, 5, 90, 30}, clGray, clWhite, clBlack, clBlue, 0, 0, w("Jazz"));
    t.form.OPIS_Draw(f);

    TestForm expected{120, 40};
    expected.form.PoleWypukleE(f.Outer, clGray, clBlack, clWhite);
    expected.form.PiszPoleWklesleCentrE(f.Inner, clBlue, clBlack, clWhite, w("Jazz"));
    EXPECT_EQ(t.canvas().image(), expected.canvas().image());
    // Raised outside: light top-left, dark bottom-right; sunk inside: the reverse.
    EXPECT_EQ(t.canvas().pixel(10, 10), clWhite);
    EXPECT_EQ(t.canvas().pixel(90, 10), clBlack);
    // x 13 and x 87 are the inner field's left and right edges, three in from the outer 10 and 90.
    EXPECT_EQ(t.canvas().pixel(13, 20), clBlack);
    EXPECT_EQ(t.canvas().pixel(87, 20), clWhite);
    EXPECT_EQ(t.canvas().pixel(11, 6), clGray);
    EXPECT_FALSE(pixelsOf(t.canvas(), clBlue).empty());
}

TEST(OpisFieldTest, PiszRedrawsOnlyTheInnerField) {
    TestForm t{120, 40};
    OpisField f;
    t.form.OPIS_Init(f, TRect{10, 5, 90, 30}, clGray, clWhite, clBlack, clBlue, 0, 0, "A");
    // Pisz may touch one column right of Inner, two rows above it and one row below it, but never
    // the outer frame. That frame was never drawn, so 10, 10 stays background.
    t.form.OPIS_Pisz(f);
    for (const Pixel& p : touched(t.canvas())) {
        EXPECT_GE(p.first, f.Inner.Left);
        EXPECT_LE(p.first, f.Inner.Right + 1);
        EXPECT_GE(p.second, f.Inner.Top - 2);
        EXPECT_LE(p.second, f.Inner.Bottom + 1);
    }
    EXPECT_EQ(t.canvas().pixel(10, 10), kBackground);
}

}  // namespace
