// The cue editor's model without any widget: the views' numbers, zoom and scrolling, the
// layout of the shapes, the drag rules, the clamp, the preview's volume and the label texts.
#include "editors/cueeditor.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "descriptions/opis.h"
#include <string>

namespace {

using editors::CueEditor;
using editors::CueMarker;
using editors::cvEnd;
using editors::cvStart;
using editors::cvWhole;

// An editor for a recording of the given length with every cue point at a time, laid out as
// at opening (start view scrolled to 0, end view to 100).
std::unique_ptr<CueEditor> editorFor(int32_t lengthMs) {
    auto ed = std::make_unique<CueEditor>();
    ed->ResetCueState();
    ed->State.AudioPresent = true;
    ed->State.Length = lengthMs;
    ed->State.NowyKoniec = ed->State.FadeOut = ed->State.Outro = lengthMs;
    ed->StartScrollPos = 0;
    ed->EndScrollPos = editors::kScrollMax;
    ed->SetUpWholeView();
    ed->LayoutViews();
    return ed;
}

// One row of the views' numbers: a view at a scale and scroll position.
struct ViewCase {
    const char* name;
    int32_t length;
    int view;
    int zoomIns;   // "Zoom +" presses from scale 1 (start/end), negative for "Zoom -"
    int32_t scroll;
    int32_t scale;
    int32_t span;
    int32_t start;
};

class ViewNumbers : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ViewNumbers, ScaleSpanAndStart) {
    const ViewCase& c = GetParam();
    auto ed = editorFor(c.length);
    for (int i = 0; i < c.zoomIns; ++i) ed->ZoomIn(c.view);
    for (int i = 0; i < -c.zoomIns; ++i) ed->ZoomOut(c.view);
    if (c.view != cvWhole) ed->SetScrollPos(c.view, c.scroll);
    const editors::CueView& v = ed->Views[c.view];
    EXPECT_EQ(v.Scale, c.scale);
    EXPECT_EQ(v.Span, c.span);
    EXPECT_EQ(v.Start, c.start);
}

// 180 000 ms: whole view 32 x 10 ms per pixel; the start view runs from the start (0) to the
// middle (100), the end view ends 100 ms after the end (100) or after the middle (0).
INSTANTIATE_TEST_SUITE_P(
    Cue, ViewNumbers,
    ::testing::Values(
        ViewCase{"Whole180s", 180000, cvWhole, 0, 0, 32, 187201, -3600},
        ViewCase{"WholeEmpty", 0, cvWhole, 0, 0, 1, 5851, -2925},
        ViewCase{"Whole1h", 3600000, cvWhole, 0, 0, 638, 3732301, -66150},
        ViewCase{"Start0", 180000, cvStart, 0, 0, 1, 2811, 0},
        ViewCase{"Start50", 180000, cvStart, 0, 50, 1, 2811, 45000},
        ViewCase{"Start100", 180000, cvStart, 0, 100, 1, 2811, 90000},
        ViewCase{"End100", 180000, cvEnd, 0, 100, 1, 2811, 177289},
        ViewCase{"End0", 180000, cvEnd, 0, 0, 1, 2811, 87289},
        ViewCase{"StartZoomOut3", 180000, cvStart, -3, 0, 8, 22481, 0},
        ViewCase{"ZoomInStopsAt1", 180000, cvStart, 2, 0, 1, 2811, 0},
        ViewCase{"ZoomOutStopsAt128", 180000, cvEnd, -9, 100, 128, 359681, -179581},
        // Position times length passes 32 bits past 21 474 836 ms; it must not wrap.
        ViewCase{"Start100Of8h20m", 30000000, cvStart, 0, 100, 1, 2811, 15000000},
        ViewCase{"Start37Of24h", 86400000, cvStart, 0, 37, 1, 2811, 15984000},
        ViewCase{"Whole24h", 86400000, cvWhole, 0, 0, 15293, 89464051, -1532025},
        ViewCase{"End0Of24h", 86400000, cvEnd, 0, 0, 1, 2811, 43197289}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

TEST(CueEditor, ZoomButtonsReportWhetherTheyLaidOut) {
    auto ed = editorFor(180000);
    EXPECT_FALSE(ed->ZoomIn(cvStart));  // 1 stays 1
    EXPECT_TRUE(ed->ZoomOut(cvStart));
    EXPECT_EQ(ed->Views[cvStart].Scale, 2);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(ed->ZoomOut(cvStart));
    EXPECT_EQ(ed->Views[cvStart].Scale, 128);
    EXPECT_FALSE(ed->ZoomOut(cvStart));
    EXPECT_EQ(ed->Views[cvStart].Scale, 128);
    EXPECT_TRUE(ed->ZoomIn(cvStart));
    EXPECT_EQ(ed->Views[cvStart].Scale, 64);
}

TEST(CueEditor, MappingTruncatesTowardZero) {
    auto ed = editorFor(180000);  // whole view: Start -3600, 320 ms per pixel
    EXPECT_EQ(ed->TimeToPixel(cvWhole, 0), 11);        // 3600 / 320 = 11.25
    EXPECT_EQ(ed->TimeToPixel(cvWhole, -3700), 0);     // -100 / 320 = -0.3 -> 0, not -1
    EXPECT_EQ(ed->TimeToPixel(cvWhole, -4000), -1);    // -400 / 320 = -1.25 -> -1
    EXPECT_EQ(ed->TimeToPixel(cvWhole, 180000), 573);  // 183600 / 320 = 573.75
    EXPECT_EQ(ed->PixelToTime(cvWhole, 0), -3600);
    EXPECT_EQ(ed->PixelToTime(cvWhole, 574), 180080);
    ed->Views[cvStart].Scale = 0;  // taken as 1
    EXPECT_EQ(ed->TimeToPixel(cvStart, 1234), 123);
}

TEST(CueEditor, LayoutPlacesEveryShapeFromTheTimes) {
    auto ed = editorFor(180000);
    ed->State.NowyPoczatek = 20000;
    ed->State.FadeIn = 30000;
    ed->State.Intro = 40000;
    ed->State.Outro = 140000;
    ed->State.FadeOut = 150000;
    ed->State.NowyKoniec = 170000;
    ed->CursorPos = 90000;
    ed->LayoutViews();
    const editors::ViewShapes& w = ed->Shapes[cvWhole];
    using R = editors::ShapeRect;
    EXPECT_EQ(w.Axis, (R{1, 52, 583, 2}));
    EXPECT_EQ(w.PaintBox, (R{11, 5, 562, 94}));
    EXPECT_EQ(w.NowyPoczatek, (R{73, 89, 10, 10}));  // 23600 / 320
    EXPECT_EQ(w.FadeIn, (R{105, 5, 10, 10}));
    EXPECT_EQ(w.FadeOut, (R{470, 5, 10, 10}));      // 480 less the handle
    EXPECT_EQ(w.NowyKoniec, (R{532, 89, 10, 10}));  // 542 less the handle
    EXPECT_EQ(w.IntroLine, (R{136, 5, 2, 94}));
    EXPECT_EQ(w.OutroLine, (R{448, 5, 2, 94}));
    EXPECT_EQ(w.Cursor, (R{292, 5, 2, 94}));
    const editors::ViewShapes& s = ed->Shapes[cvStart];
    EXPECT_EQ(s.Axis, (R{1, 56, 279, 2}));
    EXPECT_EQ(s.PaintBox, (R{0, 6, 18000, 101}));
    EXPECT_EQ(s.NowyPoczatek, (R{2000, 97, 10, 10}));
    const editors::ViewShapes& e = ed->Shapes[cvEnd];
    EXPECT_EQ(e.PaintBox, (R{-17728, 6, 17999, 101}));  // ends 10 pixels (100 ms) before 281
    EXPECT_EQ(e.NowyKoniec, (R{-17728 + 17000 - 10, 97, 10, 10}));
}

TEST(CueEditor, ClampKeepsThePointsInsideTheRecording) {
    auto ed = editorFor(10000);
    ed->State.NowyPoczatek = -5;
    ed->State.FadeIn = -1;
    ed->State.Intro = -100;
    ed->State.Outro = 10001;
    ed->State.FadeOut = 20000;
    ed->State.NowyKoniec = 10500;
    ed->ClampCuePoints();
    EXPECT_EQ(ed->State.NowyPoczatek, 0);
    EXPECT_EQ(ed->State.FadeIn, 0);
    EXPECT_EQ(ed->State.Intro, 0);
    EXPECT_EQ(ed->State.Outro, 10000);
    EXPECT_EQ(ed->State.FadeOut, 10000);
    EXPECT_EQ(ed->State.NowyKoniec, 10000);
    // Nothing else: an intro past the end or an order the drags would not give stays.
    ed->State.Intro = 50000;
    ed->State.FadeIn = 9000;
    ed->State.FadeOut = 1000;
    ed->ClampCuePoints();
    EXPECT_EQ(ed->State.Intro, 50000);
    EXPECT_EQ(ed->State.FadeIn, 9000);
    EXPECT_EQ(ed->State.FadeOut, 1000);
}

TEST(CueEditor, HiddenHandlesCannotBeDraggedInTheirView) {
    auto ed = editorFor(180000);
    ed->PressMarker(5);
    EXPECT_EQ(ed->MoveMarker(cvStart, CueMarker::NowyKoniec, 50), editors::CueRefresh::Nothing);
    EXPECT_EQ(ed->MoveMarker(cvEnd, CueMarker::FadeIn, 50), editors::CueRefresh::Nothing);
    EXPECT_EQ(ed->State.NowyKoniec, 180000);
    EXPECT_EQ(ed->State.FadeIn, 0);
}

TEST(CueEditor, IntroAndOutroLinesStayOnThePaintBox) {
    auto ed = editorFor(180000);
    ed->State.Intro = 40000;
    ed->LayoutViews();
    ed->PressMarker(1);
    // Far left: the paint box's left edge, time of pixel 11.
    EXPECT_EQ(ed->MoveMarker(cvWhole, CueMarker::Intro, -500), editors::CueRefresh::Layout);
    EXPECT_EQ(ed->State.Intro, 11 * 320 - 3600);
    // Far right: the paint box's right edge.
    ed->MoveMarker(cvWhole, CueMarker::Outro, 900);
    EXPECT_EQ(ed->State.Outro, 573 * 320 - 3600);
}

TEST(CueEditor, WheelZoomKeepsTheTimeUnderThePointer) {
    auto ed = editorFor(600000);
    ed->SetScrollPos(cvStart, 40);  // Start 120 000
    const int32_t x = 140;
    const int32_t before = ed->PixelToTime(cvStart, x);
    ASSERT_TRUE(ed->WheelZoom(cvStart, -3, x));  // out three steps: 80 ms per pixel
    EXPECT_EQ(ed->Views[cvStart].Scale, 8);
    // The scroll bar's whole positions are 3 000 ms apart here; the time stays within half.
    EXPECT_LE(std::abs(ed->PixelToTime(cvStart, x) - before), 1500);
    EXPECT_NE(ed->StartScrollPos, 40);
    ASSERT_TRUE(ed->WheelZoom(cvStart, 3, x));
    EXPECT_EQ(ed->Views[cvStart].Scale, 1);
    EXPECT_LE(std::abs(ed->PixelToTime(cvStart, x) - before), 1500);
    EXPECT_FALSE(ed->WheelZoom(cvStart, 1, x));  // already at 1: nothing moves
    EXPECT_FALSE(ed->WheelZoom(cvWhole, 1, x));
}

TEST(CueEditor, LoadWithoutAnAudioFileKeepsTheResetStateAsTheInitialCopy) {
    CueEditor ed;
    ed.Initial.Length = 99999;  // an earlier opening's copy
    ed.Initial.NowyKoniec = 99999;
    descriptions::SygnalType working;
    working.FileName = "Q:\\NIE\\MA.WAV";
    working.IntMs = 5000;
    ed.Open(working);
    EXPECT_FALSE(ed.State.AudioPresent);
    EXPECT_EQ(ed.State.ViewColor, editors::kCueWhite);
    EXPECT_EQ(ed.State.Intro, 0);
    ed.State.Intro = 777;
    ed.RestoreInitial();
    EXPECT_EQ(ed.State.Intro, 0);
    EXPECT_EQ(ed.State.Length, 0);
    EXPECT_EQ(ed.State.NowyKoniec, 0);
    EXPECT_EQ(ed.Views[cvWhole].Scale, 1);
}

struct VolumeCase {
    const char* name;
    int32_t cursor;
    int32_t current;
    int32_t expected;  // 1 for "left as it is"
};

class PreviewVolume : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(PreviewVolume, FadesAsVolume) {
    editors::CueState s;
    s.NowyPoczatek = 1000;
    s.FadeIn = 2000;
    s.FadeOut = 8000;
    s.NowyKoniec = 9000;
    const VolumeCase& c = GetParam();
    const auto v = editors::PreviewVolume(s, c.cursor, c.current);
    if (c.expected == 1) {
        EXPECT_FALSE(v.has_value());
    } else {
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cue, PreviewVolume,
    ::testing::Values(VolumeCase{"BeforeNewStart", 999, 0, -10000},
                      VolumeCase{"AtNewStart", 1000, 0, -5001},
                      VolumeCase{"HalfwayUpIsMinus2501", 1500, -5001, -2501},
                      VolumeCase{"JustBeforeFadeInEnd", 1999, 0, -6},
                      VolumeCase{"AtFadeInEndUnchangedWhenFull", 2000, 0, 1},
                      VolumeCase{"BetweenFadesBackToFull", 5000, -300, 0},
                      VolumeCase{"AtFadeOut", 8000, 0, 0},
                      VolumeCase{"HalfwayDown", 8500, 0, -2500},
                      VolumeCase{"AtNewEnd", 9000, 0, -5000},
                      VolumeCase{"AfterNewEnd", 9001, 0, -10000}),
    [](const ::testing::TestParamInfo<VolumeCase>& info) { return std::string(info.param.name); });

// Seconds typed into "Intro:" and "Outro:" for a 10 s recording with its new start at 1.2 s
// and new end at 9.5 s; seconds * 1000 passes 32 bits for 2 147 484 and more.
struct TypedSeconds {
    const char* name;
    bool intro;
    int32_t seconds;
    bool audio;
    int32_t expected;
};

class IntroOutroFields : public ::testing::TestWithParam<TypedSeconds> {};

TEST_P(IntroOutroFields, ComputeIn64BitsAndStayInsideTheRecording) {
    const TypedSeconds& c = GetParam();
    auto ed = editorFor(10000);
    ed->State.AudioPresent = c.audio;
    ed->State.NowyPoczatek = 1200;
    ed->State.NowyKoniec = 9500;
    if (c.intro) {
        ed->SetIntroSeconds(c.seconds);
        EXPECT_EQ(ed->State.Intro, c.expected);
    } else {
        ed->SetOutroSeconds(c.seconds);
        EXPECT_EQ(ed->State.Outro, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cue, IntroOutroFields,
    ::testing::Values(TypedSeconds{"Intro5", true, 5, true, 6200},
                      TypedSeconds{"Intro9999999", true, 9999999, true, 10000},
                      TypedSeconds{"IntroMaxInt", true, INT32_MAX, true, 10000},
                      TypedSeconds{"IntroNegative", true, -9999999, true, 0},
                      TypedSeconds{"Outro2", false, 2, true, 7500},
                      TypedSeconds{"Outro9999999", false, 9999999, true, 0},
                      TypedSeconds{"OutroNegative", false, -9999999, true, 10000},
                      TypedSeconds{"IntroNoAudio", true, 9999999, false, INT32_MAX},
                      TypedSeconds{"OutroNoAudio", false, 9999999, false, INT32_MIN}),
    [](const ::testing::TestParamInfo<TypedSeconds>& info) { return std::string(info.param.name); });

TEST(CueEditor, FadeOutOfNoLengthIsFull) {
    editors::CueState s;
    s.NowyPoczatek = 0;
    s.FadeIn = 0;
    s.FadeOut = s.NowyKoniec = 5000;
    EXPECT_EQ(editors::PreviewVolume(s, 5000, -40), 0);
}

// The four labels' texts: under an hour as they always were, an hour and more with the
// minutes whole.
struct LabelCase {
    std::string (*format)(int32_t);
    int32_t ms;
    const char* text;
};

TEST(CueEditor, LabelTexts) {
    using editors::IntroOutroLabelText;
    using editors::PositionLabelText;
    using editors::WholeLabelText;
    const LabelCase cases[] = {
        {IntroOutroLabelText, -1, "00:00.0"},
        {IntroOutroLabelText, 0, "00:00.0"},
        {IntroOutroLabelText, 83456, "01:23.4"},
        {IntroOutroLabelText, 3599999, "59:59.9"},
        {IntroOutroLabelText, 3600000 + 61999, "61:01.9"},
        {IntroOutroLabelText, 7530000, "125:30.0"},
        {PositionLabelText, 83456, "01:23.456"},
        {PositionLabelText, 3600000, "60:00.000"},
        {PositionLabelText, 86400000, "1440:00.000"},
        {WholeLabelText, -5, "00:00.000"},
        {WholeLabelText, 180000, "03:00.000"},
        {WholeLabelText, 3600000, "60:00.000"},
        {WholeLabelText, 7530000, "125:30.000"},
    };
    for (const LabelCase& c : cases) EXPECT_EQ(c.format(c.ms), c.text) << c.ms << " ms";
    EXPECT_EQ(editors::SecondsFieldText(7), "7");
    EXPECT_EQ(editors::SecondsFieldText(-12), "-12");
    EXPECT_EQ(editors::SecondsFieldText(12345), "123");
}

}  // namespace
