// The "Czasy" page as the operator meets it: dragging markers with real mouse events, the
// pixels of the views, the preview on the Capture output, the marker buttons, the labels and
// the "Intro:"/"Outro:" fields, opening with and without an audio file and an envelope.
// Mouse events go in where the window system puts them: to the window, which hands them to
// the control under the pointer and keeps sending moves to it while a button is held.
#define QTEST_QPA_MOUSE_HANDLING

#include "editors/cuepage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/dsmixer.h"
#include "audio/envelopemaker.h"
#include "descriptions/envelope.h"
#include "audiotest.h"
#include "descriptions/opis.h"
#include "drawkit/canvas.h"
#include "drawkit/colors.h"
#include "editors/cuepaint.h"
#include "editors/cuepreview.h"

namespace {

using audiotest::AudioTest;
using audiotest::WaveSpec;
using editors::CueMarker;
using editors::cvEnd;
using editors::cvStart;
using editors::cvWhole;
using editors::TCuePage;

constexpr drawkit::TColor kBlue = 0xFF0000;
constexpr drawkit::TColor kGray = drawkit::clGray;

// An envelope file beside a recording: the 128-byte header, then one byte per 10 ms.
void writeEnvelope(const std::filesystem::path& recording, const std::vector<uint8_t>& points) {
    std::filesystem::path obw = recording;
    obw.replace_extension(".OBW");
    std::string bytes(128, '\0');
    bytes.append(points.begin(), points.end());
    std::ofstream(obw, std::ios::binary) << bytes;
}

class CuePage : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        page = std::make_unique<TCuePage>();
        intro.setObjectName("IntroEdit");
        outro.setObjectName("OutroEdit");
        page->AttachIntroOutroFields(&intro, &outro);
        // The tests deliver the play timer's ticks themselves, on the virtual clock; the real
        // timer must not tick in between while events are processed on a busy machine.
        ASSERT_EQ(page->Preview().PlayTimer()->interval(), 30);
        ASSERT_EQ(page->WykresTimer->interval(), 100);
        page->Preview().PlayTimer()->setInterval(24 * 3600 * 1000);
    }
    void TearDown() override {
        page->Closing();
        page.reset();
        AudioTest::TearDown();
    }

    // Opens a recording of the given seconds (stereo 44.1 kHz) with cue times.
    std::string open(const std::string& name, uint32_t seconds, const editors::CueTimes& t,
                     std::string* data = nullptr) {
        const std::string path = makeWave(name, WaveSpec{2, 44100, 16, 44100 * seconds}, data);
        descriptions::SygnalType working;
        working.FileName = path;
        working.TotMs = static_cast<int32_t>(seconds * 1000);  // as the dialog's load gives it
        working.NwPMs = t.NowyPoczatek;
        working.FInMs = t.FadeIn;
        working.IntMs = t.Intro;
        working.OutMs = t.Outro;
        working.FOuMs = t.FadeOut;
        working.NwKMs = t.NowyKoniec;
        page->OpenRecording(working);
        return path;
    }

    // A 180 000 ms recording's state without a file, for the drags and the pixels.
    void useState(int32_t np, int32_t fi, int32_t fo, int32_t nk) {
        editors::CueEditor& ed = page->Editor();
        ed.ResetCueState();
        ed.State.AudioPresent = true;
        ed.State.ViewColor = kBlue;
        ed.State.Length = 180000;
        ed.State.NowyPoczatek = np;
        ed.State.FadeIn = fi;
        ed.State.FadeOut = fo;
        ed.State.NowyKoniec = nk;
        ed.State.Intro = 40000;
        ed.State.Outro = 140000;
        ed.StartScrollPos = 0;
        ed.EndScrollPos = 100;
        page->PoczatekScrollBar->setValue(0);
        page->KoniecScrollBar->setValue(100);
        ed.SetUpWholeView();
        ed.Views[cvStart].Scale = ed.Views[cvEnd].Scale = 1;
        page->LayoutAndRepaint();
    }

    void showPage() {
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }

    // Presses the left button in the middle of a marker and moves the mouse by dx in moves of
    // at most maxStep pixels; then releases. Each move is one step of the drag rules.
    void drag(int view, CueMarker m, int dx, int maxStep = 15) {
        QWidget* shape = page->marker(view, m);
        QWidget* panel = page->Panels[view];
        QPoint at = shape->geometry().center();
        QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, at);
        int done = 0;
        while (done != dx) {
            const int step = std::clamp(dx - done, -maxStep, maxStep);
            done += step;
            QTest::mouseMove(panel, at + QPoint(done, 0));
        }
        QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, at + QPoint(dx, 0));
    }

    int left(int view, CueMarker m) const { return page->marker(view, m)->x(); }

    // The virtual clock moves one play-timer step; the channel's refill ticks come every
    // 400 ms as its timer would deliver them.
    void step() {
        capture_->advance(editors::kPlayTimerMs);
        clockMs_ += editors::kPlayTimerMs;
        if (clockMs_ % 400 < editors::kPlayTimerMs) page->Preview().Channel().Tick();
        page->Preview().PlayTimerTimer();
    }

    editors::CuePreview& preview() { return page->Preview(); }
    int32_t cursor() { return page->Editor().CursorPos; }

    std::unique_ptr<TCuePage> page;
    QLineEdit intro;
    QLineEdit outro;
    int clockMs_ = 0;
};

// ---- dragging ------------------------------------------------------------------------------

TEST_F(CuePage, NewStartPushesTheFadeInAtTheSameDistance) {
    useState(20000, 30000, 150000, 170000);  // whole view: pixels 73 and 105
    showPage();
    ASSERT_EQ(left(cvWhole, CueMarker::NowyPoczatek), 73);
    ASSERT_EQ(left(cvWhole, CueMarker::FadeIn), 105);
    // One quick move: the fade-in keeps the 32 pixels it had.
    drag(cvWhole, CueMarker::NowyPoczatek, 40, 40);
    const editors::CueState& s = page->Editor().State;
    EXPECT_EQ(s.NowyPoczatek, 113 * 320 - 3600);
    EXPECT_EQ(s.FadeIn, 145 * 320 - 3600);
    EXPECT_EQ(left(cvWhole, CueMarker::FadeIn) - left(cvWhole, CueMarker::NowyPoczatek), 32);
    // The other views follow the new times.
    EXPECT_EQ(left(cvStart, CueMarker::NowyPoczatek), s.NowyPoczatek / 10);
}

TEST_F(CuePage, NewStartPushesTheFadeInInTheStartView) {
    useState(1000, 1500, 150000, 170000);  // start view: pixels 100 and 150
    showPage();
    // Moves of 15 pixels: 100, 115, 130, 145, then 160 passes the fade-in at 150, which
    // moves 15 to 165 (5 ahead, as before that move), and 170 takes it to 175.
    drag(cvStart, CueMarker::NowyPoczatek, 70);
    const editors::CueState& s = page->Editor().State;
    EXPECT_EQ(s.NowyPoczatek, 1700);
    EXPECT_EQ(s.FadeIn, 1750);
    EXPECT_EQ(left(cvStart, CueMarker::FadeIn), 175);
}

TEST_F(CuePage, FadeInDragsTheNewStartToTheSamePixel) {
    useState(20000, 30000, 150000, 170000);
    showPage();
    drag(cvWhole, CueMarker::FadeIn, -50);
    const editors::CueState& s = page->Editor().State;
    EXPECT_EQ(s.FadeIn, 55 * 320 - 3600);
    EXPECT_EQ(s.NowyPoczatek, s.FadeIn);
    EXPECT_EQ(left(cvWhole, CueMarker::NowyPoczatek), 55);
}

TEST_F(CuePage, NewEndTakesTheFadeOutOntoItselfInTheWholeView) {
    useState(20000, 30000, 150000, 170000);  // fade-out handle at 470, new end at 532
    showPage();
    drag(cvWhole, CueMarker::NowyKoniec, -100);
    const editors::CueState& s = page->Editor().State;
    EXPECT_EQ(s.NowyKoniec, 442 * 320 - 3600);
    EXPECT_EQ(s.FadeOut, s.NowyKoniec);
    EXPECT_EQ(left(cvWhole, CueMarker::FadeOut), 432);
}

TEST_F(CuePage, NewEndTakesTheFadeOutAlongInTheEndView) {
    // End view from 177 289 ms at 10 ms per pixel: new end at 171, fade-out at 121.
    useState(20000, 30000, 178500, 179000);
    showPage();
    ASSERT_EQ(left(cvEnd, CueMarker::NowyKoniec), 161);
    ASSERT_EQ(left(cvEnd, CueMarker::FadeOut), 111);
    drag(cvEnd, CueMarker::NowyKoniec, -60, 60);
    const editors::CueState& s = page->Editor().State;
    EXPECT_EQ(s.NowyKoniec, 177289 + 111 * 10);
    // Moved by the same 60 pixels, its time taken one pixel before its right edge.
    EXPECT_EQ(s.FadeOut, 177289 + (51 + 10 - 1) * 10);
}

TEST_F(CuePage, NewEndDraggedToTheFarRightGivesTheLength) {
    useState(20000, 30000, 150000, 170000);
    showPage();
    drag(cvWhole, CueMarker::NowyKoniec, 200);
    EXPECT_EQ(page->Editor().State.NowyKoniec, 180000);
    // The end view stops at its paint box's last pixel: 100 ms before the view's end.
    useState(20000, 30000, 178500, 179000);
    drag(cvEnd, CueMarker::NowyKoniec, 900);
    EXPECT_EQ(page->Editor().State.NowyKoniec, 177289 + 271 * 10);
}

TEST_F(CuePage, IntroLineDragsWithoutRepaintingTheViews) {
    useState(20000, 30000, 150000, 170000);
    showPage();
    drag(cvWhole, CueMarker::Intro, 30);  // from 136
    EXPECT_EQ(page->Editor().State.Intro, 166 * 320 - 3600);
    EXPECT_EQ(left(cvStart, CueMarker::Intro), (166 * 320 - 3600) / 10);
}

TEST_F(CuePage, PressesOutsideThePaintBoxes) {
    useState(20000, 30000, 150000, 170000);
    showPage();
    page->Editor().CursorPos = 12345;
    // On the start panel outside its paint box: nothing.
    page->Editor().StartScrollPos = 0;
    QTest::mouseClick(page->Panels[cvStart], Qt::LeftButton, Qt::NoModifier, QPoint(140, 2));
    EXPECT_EQ(cursor(), 12345);
    // On the whole panel outside its paint box: the cursor goes to the pixel's time.
    QTest::mouseClick(page->Panels[cvWhole], Qt::LeftButton, Qt::NoModifier, QPoint(5, 2));
    EXPECT_EQ(cursor(), 5 * 320 - 3600);
    // On a paint box: the same mapping in panel pixels.
    QWidget* box = page->PaintBoxes[cvStart];
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    EXPECT_EQ(cursor(), (box->x() + 30) * 10);
    EXPECT_FALSE(preview().Running());
}

// ---- zoom, scroll, wheel -------------------------------------------------------------------

TEST_F(CuePage, ZoomButtonsAndScrollBarsLayOutTheirView) {
    useState(20000, 30000, 150000, 170000);
    page->Button9->click();  // start view "Zoom -"
    EXPECT_EQ(page->Editor().Views[cvStart].Scale, 2);
    EXPECT_EQ(left(cvStart, CueMarker::NowyPoczatek), 1000);
    page->Button8->click();
    page->Button8->click();
    EXPECT_EQ(page->Editor().Views[cvStart].Scale, 1);
    page->PoczatekScrollBar->setValue(50);
    EXPECT_EQ(page->Editor().Views[cvStart].Start, 45000);
    EXPECT_EQ(left(cvStart, CueMarker::NowyPoczatek), (20000 - 45000) / 10);
    page->Button11->click();  // end view "Zoom -"
    EXPECT_EQ(page->Editor().Views[cvEnd].Scale, 2);
    EXPECT_EQ(page->Editor().Views[cvStart].Scale, 1);
}

TEST_F(CuePage, WheelOverTheStartViewZoomsAndMovesTheScrollBar) {
    useState(20000, 30000, 150000, 170000);
    page->PoczatekScrollBar->setValue(40);  // start 36 000
    showPage();
    const int32_t before = page->Editor().PixelToTime(cvStart, 140);
    QWheelEvent out(QPointF(140, 50), page->Panels[cvStart]->mapToGlobal(QPointF(140, 50)),
                    QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
    QApplication::sendEvent(page->PaintBoxes[cvStart], &out);  // the control under the pointer
    EXPECT_EQ(page->Editor().Views[cvStart].Scale, 4);
    EXPECT_EQ(page->PoczatekScrollBar->value(), page->Editor().StartScrollPos);
    EXPECT_LE(std::abs(page->Editor().PixelToTime(cvStart, 140) - before), 900);
    EXPECT_EQ(page->Editor().Views[cvEnd].Scale, 1);
}

// ---- painting ------------------------------------------------------------------------------

// Paints a whole view of the given state on a canvas as wide as its paint box.
drawkit::Canvas paintWhole(const editors::CueEditor& ed) {
    const editors::ShapeRect& box = ed.Shapes[cvWhole].PaintBox;
    drawkit::Canvas canvas(QSize(box.Width, box.Height), kGray);
    editors::PaintCueView(canvas, 0, ed, cvWhole);
    return canvas;
}

TEST_F(CuePage, EnvelopeColumnsWithGainAndSilverOutside) {
    // Whole view: 320 ms per pixel; paint box 562 x 94 at 11; new start at column 62 (73-11),
    // fade-in end 94, fade-out 469 (480-11), new end 531.
    useState(20000, 30000, 150000, 170000);
    editors::CueEditor& ed = page->Editor();
    ed.State.EnvelopePresent = true;
    ed.State.EnvelopeSize = 128 + 90000;
    ed.State.Envelope.assign(90000, 0);
    auto setColumn = [&](int x, uint8_t v) { ed.State.Envelope[x * 32 - 1] = v; };
    setColumn(200, 132);
    setColumn(201, 131);
    setColumn(30, 131);   // before the new start
    setColumn(78, 131);   // half way up the fade-in (62 .. 94)
    setColumn(545, 131);  // after the new end
    const drawkit::Canvas c = paintWhole(ed);
    const int m = 94 / 2 + 1;  // 48
    // Half-heights in single precision: 132 * 0.35877863 = 47.4 reaches the first row inside
    // the frame; 131 gives 46.99999997, truncated to 46, one row short in this 94-pixel view.
    EXPECT_EQ(c.pixel(200, 1), kBlue);
    EXPECT_EQ(c.pixel(200, 92), kBlue);
    EXPECT_EQ(c.pixel(200, m - 1), kGray);  // the axis covers the middle two rows
    EXPECT_EQ(c.pixel(200, m), kGray);
    EXPECT_EQ(c.pixel(201, 1), kGray);
    EXPECT_EQ(c.pixel(201, 2), kBlue);
    EXPECT_EQ(c.pixel(201, m + 44), kBlue);
    // Outside the new start and end the columns are silver.
    EXPECT_EQ(c.pixel(30, 10), drawkit::clSilver);
    EXPECT_EQ(c.pixel(545, 10), drawkit::clSilver);
    EXPECT_EQ(c.pixel(201, 10), kBlue);
    // Half way up the fade-in the half-height is halved: 131 * 0.3587786 * 0.5 = 23.5 -> 23.
    EXPECT_EQ(c.pixel(78, m - 23), kBlue);
    EXPECT_EQ(c.pixel(78, m - 24), kGray);
    EXPECT_EQ(c.pixel(78, m + 22), kBlue);
    EXPECT_EQ(c.pixel(78, m + 23), kGray);
    // A silent column draws its two middle rows.
    EXPECT_EQ(c.pixel(300, m), kBlue);
    EXPECT_EQ(c.pixel(300, m + 1), kBlue);
    EXPECT_EQ(c.pixel(300, m - 1), kGray);
    // Frame in the view colour, outline in white: level along the top between the fades.
    EXPECT_EQ(c.pixel(0, 40), kBlue);
    EXPECT_EQ(c.pixel(561, 40), kBlue);
    EXPECT_EQ(c.pixel(300, 0), drawkit::clWhite);
    EXPECT_EQ(c.pixel(20, 93), kBlue);              // bottom frame before the new start
    EXPECT_EQ(c.pixel(100, 93), drawkit::clWhite);  // the outline's bottom line
}

TEST_F(CuePage, A131ColumnReachesTheEdgeOfTheStartView) {
    // 101 pixels high: 131 * 0.38549617 = 50.5 -> 50 from the middle row 51 reaches row 1.
    useState(0, 0, 150000, 170000);
    editors::CueEditor& ed = page->Editor();
    ed.State.EnvelopePresent = true;
    ed.State.EnvelopeSize = 100000;
    ed.State.Envelope.assign(100000 - 128, 0);
    ed.State.Envelope[200 - 1] = 131;  // column 200 at 10 ms per pixel
    const editors::VisibleColumns vc = editors::VisibleColumnsOf(ed, cvStart);
    ASSERT_EQ(vc.First, 0);
    ASSERT_EQ(vc.Count, 281);
    drawkit::Canvas c(QSize(vc.Count, 101), kGray);
    editors::PaintCueView(c, vc.First, ed, cvStart);
    EXPECT_EQ(c.pixel(200, 1), kBlue);
    EXPECT_EQ(c.pixel(200, 99), kBlue);
    EXPECT_EQ(c.pixel(199, 2), kGray);
    // Only the columns inside the panel get their bars: up to 280 on a wider canvas.
    std::fill(ed.State.Envelope.begin(), ed.State.Envelope.end(), 100);
    drawkit::Canvas wide(QSize(300, 101), kGray);
    editors::PaintCueView(wide, 0, ed, cvStart);
    EXPECT_EQ(wide.pixel(280, 20), kBlue);
    EXPECT_EQ(wide.pixel(281, 20), kGray);
}

TEST_F(CuePage, WithoutAnEnvelopeTheOutlineIsFilled) {
    useState(20000, 30000, 150000, 170000);
    const drawkit::Canvas c = paintWhole(page->Editor());
    EXPECT_EQ(c.pixel(300, 47), kBlue);   // inside
    EXPECT_EQ(c.pixel(300, 0), drawkit::clWhite);
    EXPECT_EQ(c.pixel(30, 47), kGray);    // before the new start
    EXPECT_EQ(c.pixel(66, 40), kGray);    // left of the rising edge (62,93)-(94,0)
    EXPECT_EQ(c.pixel(90, 40), kBlue);    // right of it
    EXPECT_EQ(c.pixel(545, 47), kGray);   // after the new end
}

TEST_F(CuePage, AHeaderOnlyEnvelopeDrawsAFlatLine) {
    std::filesystem::path host = hostFile("FLAT.WAV");
    writeEnvelope(host, {});
    open("FLAT.WAV", 3, {0, 0, 0, 3000, 3000, 3000});
    const editors::CueEditor& ed = page->Editor();
    ASSERT_TRUE(ed.State.EnvelopePresent);
    const drawkit::Canvas c = paintWhole(ed);
    const int m = 48;
    const int w = ed.Shapes[cvWhole].PaintBox.Width;
    for (int x = 2; x < w - 2; ++x) {
        for (int y = 2; y < 92; ++y) {
            const drawkit::TColor expected = (y == m || y == m + 1) ? kBlue : kGray;
            ASSERT_EQ(c.pixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(CuePage, AnHourLongEnvelopeIsDrawnToItsEndAndShorterOnesEndInSilence) {
    // A 60-minute programme at 6380 ms per pixel: its envelope of 360 000 points reaches the
    // last column; an envelope cut short draws silence past its last point.
    useState(0, 0, 180000, 180000);
    editors::CueEditor& ed = page->Editor();
    ed.State.Length = 3600000;
    ed.State.FadeOut = ed.State.NowyKoniec = ed.State.Outro = 3600000;
    ed.SetUpWholeView();
    ed.LayoutViews();
    ed.State.EnvelopePresent = true;
    const int scale = ed.Views[cvWhole].Scale;  // 638
    const int w = ed.Shapes[cvWhole].PaintBox.Width;
    ASSERT_EQ(w, 3600000 / (scale * 10));

    ed.State.Envelope.assign(360000, 200);
    ed.State.EnvelopeSize = 128 + 360000;
    const drawkit::Canvas whole = paintWhole(ed);
    EXPECT_EQ(whole.pixel(w - 2, 10), kBlue);
    EXPECT_EQ(whole.pixel(w / 2, 10), kBlue);

    ed.State.Envelope.assign(100000, 200);
    ed.State.EnvelopeSize = 128 + 100000;
    const drawkit::Canvas cut = paintWhole(ed);
    const int lastWithPoint = 100000 / scale;  // point x * scale - 1 < 100 000
    EXPECT_EQ(cut.pixel(lastWithPoint, 10), kBlue);
    EXPECT_EQ(cut.pixel(lastWithPoint + 1, 10), kGray);
    EXPECT_EQ(cut.pixel(lastWithPoint + 1, 48), kBlue);
}

TEST_F(CuePage, TheScreenShowsWhatThePaintBoxPainted) {
    useState(20000, 30000, 150000, 170000);
    showPage();
    QApplication::processEvents();
    const QImage shot = page->grab().toImage();
    const QImage painted = page->PaintBoxes[cvWhole]->render();
    const QPoint at = page->PaintBoxes[cvWhole]->mapTo(page.get(), QPoint(0, 0));
    // A column clear of every shape: 300 is between the intro and outro lines.
    for (int y = 0; y < painted.height(); ++y) {
        if (y >= 47 && y <= 48) continue;  // the axis
        ASSERT_EQ(shot.pixel(at.x() + 289, at.y() + y), painted.pixel(289, y)) << y;
    }
    EXPECT_EQ(drawkit::fromQRgb(shot.pixel(at.x() + 289, at.y() + 47)), drawkit::clSilver);
}

// ---- preview -------------------------------------------------------------------------------

TEST_F(CuePage, IntroWhileStoppedPlaysFromThreeSecondsBefore) {
    std::string data;
    open("TEN.WAV", 10, {500, 500, 2000, 9000, 10000, 10000}, &data);
    page->Button1->click();  // "Intro"
    EXPECT_EQ(cursor(), -1000);
    EXPECT_TRUE(preview().Running());
    EXPECT_EQ(page->Button12->text(), QStringLiteral("S T O P"));
    int ticks = 0;
    while (!preview().Channel().Playing() && ticks < 200) {
        step();
        ++ticks;
    }
    ASSERT_EQ(preview().Channel().Playing(), 1);
    EXPECT_EQ(ticks, 50);  // silent from -1000 to 500 ms
    EXPECT_EQ(cursor(), 500);
    const std::size_t before = capture_->heardAs16Bit().size();
    for (const int16_t v : capture_->heardAs16Bit()) ASSERT_EQ(v, 0);
    for (int i = 0; i < 20; ++i) step();
    const std::vector<int16_t> heard = capture_->heardAs16Bit();
    const auto* file = reinterpret_cast<const int16_t*>(data.data()) + 44100 / 2 * 2;
    ASSERT_GT(heard.size(), before + 2000);
    // The first sample heard is the recording's sample at the new start.
    EXPECT_TRUE(std::equal(heard.begin() + before, heard.begin() + before + 2000, file));
}

TEST_F(CuePage, FadeInVolumeHalfWayIsMinus2501) {
    open("TEN.WAV", 10, {1000, 2000, 1000, 9000, 9000, 10000});
    page->Editor().CursorPos = 970;
    preview().StartPreview();
    step();
    ASSERT_EQ(preview().Channel().Playing(), 1);
    EXPECT_EQ(cursor(), 1000);
    EXPECT_EQ(preview().Channel().Volume(), -5001);
    capture_->advance(400);  // the channel's refill comes between the timer's steps
    preview().Channel().Tick();
    capture_->advance(100);
    preview().PlayTimerTimer();
    EXPECT_EQ(cursor(), 1500);
    EXPECT_EQ(preview().Channel().Volume(), -2501);
}

TEST_F(CuePage, PreviewStopsOnTheFirstTickAfterTheNewEnd) {
    open("FOUR.WAV", 4, {0, 0, 0, 1000, 1000, 1000});
    page->Editor().CursorPos = 0;
    page->Button12->click();  // "P L A Y"
    int32_t last = 0;
    while (preview().Running()) {
        last = cursor();
        step();
        ASSERT_LT(clockMs_, 3000);
    }
    EXPECT_LE(last, 1000);
    EXPECT_GT(cursor(), 1000);
    EXPECT_EQ(preview().Channel().Playing(), 0);
    EXPECT_EQ(page->Button12->text(), QStringLiteral("P L A Y"));
}

TEST_F(CuePage, RightClickAfterTheNewEndStopsOnItsFirstTick) {
    open("FOUR.WAV", 4, {0, 0, 0, 1000, 1000, 2000});
    showPage();
    page->Editor().LayoutViews();
    page->applyLayout();
    // Start view, 10 ms per pixel: pixel 250 is 2 500 ms.
    QTest::mouseClick(page->PaintBoxes[cvStart], Qt::RightButton, Qt::NoModifier,
                      QPoint(250 - page->PaintBoxes[cvStart]->x(), 20));
    EXPECT_EQ(cursor(), 2500);
    EXPECT_TRUE(preview().Running());
    step();
    EXPECT_FALSE(preview().Running());
    EXPECT_EQ(preview().Channel().Playing(), 0);
}

TEST_F(CuePage, MarkerButtonsWhileRunningSetTheMarkerWhenTheConditionHolds) {
    open("TEN.WAV", 10, {1000, 2000, 3000, 7000, 8000, 9000});
    page->Editor().CursorPos = 8500;  // at or after the fade-out
    preview().StartPreview();
    page->Button3->click();  // "NPocz": needs the cursor before the fade-out
    EXPECT_TRUE(preview().Running());
    EXPECT_EQ(page->Editor().State.NowyPoczatek, 1000);
    page->Button4->click();  // "NKon" at 8500; the fade-out before it stays
    EXPECT_FALSE(preview().Running());
    EXPECT_EQ(page->Editor().State.NowyKoniec, 8500);
    EXPECT_EQ(page->Editor().State.FadeOut, 8000);
    page->Editor().CursorPos = 500;
    preview().StartPreview();
    page->Button5->click();  // "FadeIn": needs new start <= cursor
    EXPECT_TRUE(preview().Running());
    page->Button3->click();  // "NPocz" at 500
    EXPECT_EQ(page->Editor().State.NowyPoczatek, 500);
    EXPECT_EQ(page->Editor().State.FadeIn, 2000);
    EXPECT_EQ(left(cvStart, CueMarker::NowyPoczatek), 50);
}

TEST_F(CuePage, SpaceBarPlaysAndStopsWhileThePageIsShown) {
    open("TEN.WAV", 10, {0, 0, 0, 10000, 10000, 10000});
    showPage();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    page->Button3->setFocus();  // a focused button does not take the space bar
    QTest::keyClick(page.get(), Qt::Key_Space);
    EXPECT_TRUE(preview().Running());
    EXPECT_EQ(page->Editor().State.NowyPoczatek, 0);
    QTest::keyClick(page->Button3, Qt::Key_Space);
    EXPECT_FALSE(preview().Running());
    page->hide();
    QTest::keyClick(page.get(), Qt::Key_Space);
    EXPECT_FALSE(preview().Running());
}

TEST_F(CuePage, MarkerButtonsCarryTheirHotKeys) {
    const std::vector<std::pair<QPushButton*, QString>> buttons = {
        {page->Button3, "&NPocz"}, {page->Button5, "&FadeIn"}, {page->Button1, "&Intro"},
        {page->Button2, "&Outro"}, {page->Button6, "FadeO&ut"}, {page->Button4, "N&Kon"}};
    int x = 0;
    for (const auto& [button, caption] : buttons) {
        EXPECT_EQ(button->text(), caption);
        EXPECT_EQ(button->y(), 256);
        EXPECT_GT(button->x(), x) << caption.toStdString();
        x = button->x();
    }
}

// ---- labels and fields ---------------------------------------------------------------------

TEST_F(CuePage, LabelsAndFieldsFollowTheCuePoints) {
    open("TEN.WAV", 10, {1200, 1500, 4800, 6000, 9000, 9500});
    page->Editor().CursorPos = 2345;
    page->WykresTimerTimer();
    EXPECT_EQ(page->OPISIntroLabel->text(), QStringLiteral("00:03.6"));
    EXPECT_EQ(page->OPISOutroLabel->text(), QStringLiteral("00:03.5"));
    EXPECT_EQ(page->OPISKursorLabel->text(), QStringLiteral("00:02.345"));
    EXPECT_EQ(page->OPISTrwaLabel->text(), QStringLiteral("00:08.300"));
    EXPECT_EQ(intro.text(), QStringLiteral("3"));
    EXPECT_EQ(outro.text(), QStringLiteral("3"));
    EXPECT_EQ(page->Cursors[cvStart]->x(), 234);

    // An intro before the new start: the label shows zero, the field the whole seconds.
    page->Editor().State.Intro = -400;
    page->Editor().CursorPos = -700;  // outside the recording: the position label stays
    page->WykresTimerTimer();
    EXPECT_EQ(page->OPISIntroLabel->text(), QStringLiteral("00:00.0"));
    EXPECT_EQ(intro.text(), QStringLiteral("-1"));
    EXPECT_EQ(page->OPISKursorLabel->text(), QStringLiteral("00:02.345"));

    // Typed seconds: intro from the new start, outro back from the new end.
    page->SetIntroSeconds(5);
    page->SetOutroSeconds(2);
    EXPECT_EQ(page->Times().Intro, 6200);
    EXPECT_EQ(page->Times().Outro, 7500);
    intro.setText("x");
    page->WykresTimerTimer();
    EXPECT_EQ(intro.text(), QStringLiteral("x"));  // the remembered seconds did not change
}

TEST_F(CuePage, TimesOfAnHourAndMoreKeepTheirMinutesAndFitTheirLabels) {
    useState(0, 0, 180000, 180000);
    editors::CueEditor& ed = page->Editor();
    const int fullSize = page->OPISTrwaLabel->font().pixelSize();
    ed.State.Length = ed.State.FadeOut = ed.State.NowyKoniec = 3000000;  // 50 minutes
    ed.State.Outro = 2900000;
    page->WykresTimerTimer();
    EXPECT_EQ(page->OPISTrwaLabel->text(), QStringLiteral("50:00.000"));
    EXPECT_EQ(page->OPISTrwaLabel->font().pixelSize(), fullSize);  // as it always looked

    ed.State.Length = ed.State.FadeOut = ed.State.NowyKoniec = 7530000;
    ed.State.Outro = 7530000 - 3661000;
    ed.CursorPos = 3600000;
    page->WykresTimerTimer();
    EXPECT_EQ(page->OPISTrwaLabel->text(), QStringLiteral("125:30.000"));
    EXPECT_EQ(page->OPISKursorLabel->text(), QStringLiteral("60:00.000"));
    EXPECT_EQ(page->OPISOutroLabel->text(), QStringLiteral("61:01.0"));
    for (QLabel* label : {page->OPISTrwaLabel, page->OPISKursorLabel, page->OPISOutroLabel}) {
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
            << label->text().toStdString();
    }
}

TEST_F(CuePage, EnterOnAnyPageButtonPressesTheDialogsDefaultButton) {
    QDialog dialog;
    auto* accept = new QPushButton("Akceptuj", &dialog);
    accept->setDefault(true);
    int accepted = 0;
    QObject::connect(accept, &QPushButton::clicked, [&] { ++accepted; });
    auto* czasy = new TCuePage(&dialog);
    czasy->move(0, 30);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const int startScale = czasy->Editor().Views[cvStart].Scale;
    const QList<QPushButton*> buttons = czasy->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 11);
    for (QPushButton* b : buttons) {
        SCOPED_TRACE(b->objectName().toStdString());
        b->setFocus();
        const int before = accepted;
        QTest::keyClick(b, Qt::Key_Return);
        EXPECT_EQ(accepted, before + 1);
        EXPECT_FALSE(b->autoDefault());
    }
    EXPECT_EQ(czasy->Editor().Views[cvStart].Scale, startScale);  // "Zoom -" was not pressed
    czasy->Closing();
}

TEST_F(CuePage, KeptPositionsAreFittedToTheNextRecording) {
    // A 27-second song left with the cursor at its end and the start view at the end of its
    // scroll bar, the end view at the start of its own.
    open("SONG.WAV", 27, {0, 0, 0, 27000, 27000, 27000});
    page->Editor().CursorPos = 27000;
    page->PoczatekScrollBar->setValue(100);
    page->KoniecScrollBar->setValue(0);
    ASSERT_EQ(page->Editor().Views[cvStart].Start, 13500);

    // Opened again, the song keeps them as they were.
    open("SONG.WAV", 27, {0, 0, 0, 27000, 27000, 27000});
    EXPECT_EQ(page->Editor().CursorPos, 27000);
    EXPECT_EQ(page->Editor().StartScrollPos, 100);
    EXPECT_EQ(page->Editor().EndScrollPos, 0);

    // A 3-second jingle: the cursor inside it, both views inside it, the bars where they are.
    open("JINGLE.WAV", 3, {0, 0, 0, 3000, 3000, 3000});
    const editors::CueEditor& ed = page->Editor();
    EXPECT_EQ(ed.CursorPos, 3000);
    page->WykresTimerTimer();
    EXPECT_EQ(page->OPISKursorLabel->text(), QStringLiteral("00:03.000"));
    EXPECT_EQ(ed.StartScrollPos, 19);  // 19 * 3000 / 200 + 2811 = 3096 <= 3100
    EXPECT_LE(ed.Views[cvStart].Start + ed.Views[cvStart].Span, 3000 + 100);
    EXPECT_GE(ed.Views[cvEnd].Start, 0);
    EXPECT_EQ(page->PoczatekScrollBar->value(), ed.StartScrollPos);
    EXPECT_EQ(page->KoniecScrollBar->value(), ed.EndScrollPos);

    // A 5-second one keeps as much of the start view's position as fits.
    page->PoczatekScrollBar->setValue(100);
    open("FIVE.WAV", 5, {0, 0, 0, 5000, 5000, 5000});
    EXPECT_EQ(ed.StartScrollPos, 91);  // 91 * 5000 / 200 + 2811 = 5086 <= 5100
    EXPECT_EQ(page->PoczatekScrollBar->value(), 91);
}

TEST_F(CuePage, OpeningReadsTheCueTimesAndTheEnvelope) {
    std::filesystem::path host = hostFile("ENV.WAV");
    writeEnvelope(host, std::vector<uint8_t>(300, 50));
    std::filesystem::permissions(host.parent_path() / "ENV.OBW",
                                 std::filesystem::perms::owner_read);
    open("ENV.WAV", 3, {100, 200, 300, 2500, 2600, 2900});
    const editors::CueState& s = page->Editor().State;
    EXPECT_TRUE(s.AudioPresent);
    EXPECT_EQ(s.ViewColor, kBlue);
    EXPECT_EQ(s.Length, 3000);
    EXPECT_TRUE(s.EnvelopePresent);
    EXPECT_EQ(s.pointCount(), 300);
    EXPECT_EQ(page->Editor().Views[cvWhole].Scale, 1);
    EXPECT_EQ(page->Times().FadeOut, 2600);

    // "Czyść" and "Początkowe" on "Czasy".
    page->ClearTimes();
    EXPECT_EQ(page->Times().NowyKoniec, 3000);
    EXPECT_EQ(page->Times().Intro, 0);
    page->RestoreInitial();
    page->LayoutAndRepaint();
    EXPECT_EQ(page->Times().Intro, 300);
    EXPECT_TRUE(page->Editor().State.EnvelopePresent);
}

TEST_F(CuePage, TheLabelTimerRestsWhileNothingMovesAndTheLabelsStillFollowTheOperator) {
    open("TEN.WAV", 10, {1000, 1000, 0, 9000, 9000, 9000});
    page->Shown();
    EXPECT_FALSE(page->WykresTimer->isActive());  // nothing plays: no wake-ups
    EXPECT_EQ(page->OPISTrwaLabel->text(), QStringLiteral("00:08.000"));

    // What the operator does shows at once, without a tick.
    page->SetIntroSeconds(3);
    EXPECT_EQ(page->OPISIntroLabel->text(), QStringLiteral("00:03.0"));
    page->cursorPressed(cvWhole, page->Editor().TimeToPixel(cvWhole, 5000), false);
    EXPECT_EQ(page->OPISKursorLabel->text().left(4), QStringLiteral("00:0"));
    EXPECT_NE(page->OPISKursorLabel->text(), QStringLiteral("00:00.000"));
    page->ClearTimes();
    page->LayoutAndRepaint();
    EXPECT_EQ(page->OPISTrwaLabel->text(), QStringLiteral("00:10.000"));
    EXPECT_FALSE(page->WykresTimer->isActive());

    // Playing, the timer runs as it always did; stopped, it rests with the last position shown.
    page->Editor().CursorPos = 0;
    preview().StartPreview();
    EXPECT_TRUE(page->WykresTimer->isActive());
    EXPECT_EQ(page->WykresTimer->interval(), 100);
    for (int i = 0; i < 20; ++i) step();
    preview().StopPreview();
    EXPECT_FALSE(page->WykresTimer->isActive());
    EXPECT_EQ(page->OPISKursorLabel->text(),
              QString::fromStdString(editors::PositionLabelText(page->Editor().CursorPos)));
}

TEST_F(CuePage, ClosingStopsTheSoundAndTheTimers) {
    open("TEN.WAV", 10, {0, 0, 0, 10000, 10000, 10000});
    page->Shown();
    page->Editor().CursorPos = 0;
    preview().StartPreview();
    step();
    EXPECT_TRUE(page->WykresTimer->isActive());
    ASSERT_EQ(preview().Channel().Playing(), 1);
    page->Closing();
    EXPECT_EQ(preview().Channel().Playing(), 0);
    EXPECT_TRUE(preview().Channel().FileName().empty());
    EXPECT_FALSE(preview().Running());
    EXPECT_FALSE(page->WykresTimer->isActive());
}

TEST_F(CuePage, WithoutAnAudioFileThePreviewRunsSilentlyAndStops) {
    descriptions::SygnalType working;
    working.FileName = audiotest::winPathOf(hostFile("BRAK.WAV"));
    page->OpenRecording(working);
    EXPECT_FALSE(page->Editor().State.AudioPresent);
    EXPECT_TRUE(page->PaintBoxes[cvWhole]->isHidden());  // no width
    page->Editor().CursorPos = -60;
    page->Button12->click();
    step();
    EXPECT_TRUE(preview().Running());  // -30
    step();
    EXPECT_TRUE(preview().Running());  // 0 is still the new end
    step();
    EXPECT_FALSE(preview().Running());
    for (const int16_t v : capture_->heardAs16Bit()) ASSERT_EQ(v, 0);
}

}  // namespace

namespace {

// Waits (events flowing) until the page's made envelope is whole; false after 20 s.
bool waitForMadeEnvelope(TCuePage& page) {
    for (int i = 0; i < 400; ++i) {
        if (page.EnvelopeNote->text().contains(QStringLiteral("href"))) return true;
        QTest::qWait(50);
    }
    return false;
}

}  // namespace

// A recording copied in without an envelope file: the views draw an envelope made from the
// audio, the page says so, and the file is written only when the operator asks.
TEST_F(CuePage, WithoutAnEnvelopeFileTheAudioGivesOneSavedOnlyWhenAsked) {
    const std::string path = open("BEZ.WAV", 3, {0, 0, 0, 3000, 3000, 3000});
    EXPECT_TRUE(page->EnvelopeNote->isVisibleTo(page.get()));
    EXPECT_TRUE(page->EnvelopeNote->text().contains(QString::fromUtf8("Brak obwiedni .OBW")))
        << page->EnvelopeNote->text().toStdString();
    ASSERT_TRUE(waitForMadeEnvelope(*page));
    const audio::RecordingEnvelope expected = audio::MakeEnvelope(path);
    const editors::CueEditor& ed = page->Editor();
    EXPECT_TRUE(ed.State.EnvelopePresent);
    EXPECT_EQ(ed.State.Envelope, expected.Points);
    EXPECT_EQ(ed.State.pointCount(), static_cast<int32_t>(expected.Points.size()));
    EXPECT_EQ(ed.Initial.Envelope, expected.Points);  // "Początkowe" keeps it
    EXPECT_FALSE(std::filesystem::exists(hostFile("BEZ.OBW")));

    emit page->EnvelopeNote->linkActivated(QStringLiteral("save"));
    ASSERT_TRUE(std::filesystem::exists(hostFile("BEZ.OBW")));
    EXPECT_EQ(descriptions::CheckEnvelope(path).State, descriptions::EnvelopeState::Fresh);
    descriptions::EnvelopeData read;
    descriptions::ReadEnvelope(path, read);
    EXPECT_EQ(read.Envelope, expected.Points);
}

// An envelope made elsewhere (a header we do not know) is the old workstation's: it is drawn
// as it is and nothing is made in its place.
TEST_F(CuePage, AForeignEnvelopeIsDrawnAsItIsWithoutANote) {
    writeEnvelope(hostFile("OBCA.WAV"), {10, 20, 30});
    open("OBCA.WAV", 3, {0, 0, 0, 3000, 3000, 3000});
    EXPECT_FALSE(page->EnvelopeNote->isVisibleTo(page.get()));
    EXPECT_EQ(page->Editor().State.Envelope, (std::vector<uint8_t>{10, 20, 30}));
}
