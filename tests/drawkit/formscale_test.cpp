// Self-drawn forms at a whole factor: the factor's choice, every screen pixel a copy of its
// canvas pixel, and positions divided back.
#include "drawkit/formscale.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include "drawkit/messageboxes.h"
#include "drawkit/trform.h"

namespace {

using namespace drawkit;

TEST(FormScale, EnvironmentThenIniKeyThenScreenDensity) {
    struct Case {
        const char* env;
        const char* ini;
        double dpi;
        int expected;
    } cases[] = {
        {"2", "3", 96, 2},    {"3", "", 300, 3},     {nullptr, "2", 96, 2},
        {"0", "3", 96, 3},    {"7", "", 192, 2},     {"x", "x", 96, 1},
        {nullptr, "", 96, 1}, {nullptr, "", 143, 1}, {nullptr, "", 144, 2},
        {nullptr, "", 192, 2}, {nullptr, "", 288, 3}, {nullptr, "", 1000, 4},
        {nullptr, "", 0, 1},  {nullptr, " 2 ", 96, 2}, {nullptr, "12", 96, 1},
    };
    // A valid environment value wins, else a valid ini value, else the screen density. "2" and "3"
    // are accepted, an ini value with surrounding spaces too, while "0", "7", "12" and "x" fall
    // through. By density: below 144 gives 1, 144 and 192 give 2, 288 gives 3, 1000 gives 4, and 0
    // gives 1.
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseFormScale(c.env, c.ini, c.dpi), c.expected)
            << (c.env ? c.env : "(none)") << " / " << c.ini << " / " << c.dpi;
    }
}

TEST(FormScale, OnlyTheOperatorsChoiceIsRequested) {
    struct Case {
        const char* env;
        const char* ini;
        int expected;  // 0: nothing asked for, the screen's density decides
    } cases[] = {
        {"2", "3", 2}, {nullptr, "2", 2}, {"0", "3", 3}, {"x", "", 0},
        {nullptr, "", 0}, {"1", "", 1}, {nullptr, "12", 0},
    };
    // Environment and ini are judged as above, but density is never consulted. When neither value
    // is valid the result is 0, and "1" counts as a real request.
    for (const Case& c : cases) {
        EXPECT_EQ(RequestedFormScale(c.env, c.ini), c.expected)
            << (c.env ? c.env : "(none)") << " / " << c.ini;
    }
}

// A window is placed wholly on its screen, or with its top-left corner on it when larger;
// one that fits where it is wanted stays there.
TEST(FormScale, WindowsArePlacedWhollyOnTheScreen) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Cases are relative to the primary screen's available area, so they hold for any offscreen
    // screen size.
    const QRect area = screen->availableGeometry();
    QWidget small;
    small.resize(200, 100);
    QWidget large;
    large.resize(area.width() + 50, area.height() + 50);
    struct Case {
        const char* name;
        QWidget* window;
        QPoint wanted;
        QPoint expected;
    } cases[] = {
        {"FitsWhereWanted", &small, area.topLeft() + QPoint(10, 20), area.topLeft() + QPoint(10, 20)},
        {"AboveTheTop", &small, area.topLeft() + QPoint(10, -40), area.topLeft() + QPoint(10, 0)},
        {"PastTheRightAndBottom", &small, area.bottomRight(),
         QPoint(area.right() + 1 - 200, area.bottom() + 1 - 100 - 30)},
        {"LargerThanTheScreen", &large, area.topLeft() + QPoint(-100, -40), area.topLeft()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointOnScreen(c.window, c.wanted), c.expected) << c.name;
}

// The form as the screen gets it at 1x, 2x and 3x: each canvas pixel a whole square.
class ScaledForm : public ::testing::TestWithParam<int> {
protected:
    // Resetting the scale here keeps later tests at 1x even when an expectation fails midway.
    void TearDown() override { SetFormScale(1); }
};

TEST_P(ScaledForm, EveryCanvasPixelBecomesAWholeSquareAndPositionsMapBack) {
    const int f = GetParam();
    SetFormScale(f);
    TRForm form;
    form.setClientSize(40, 30);
    // The window grows by the factor while the canvas stays 40 by 30.
    EXPECT_EQ(form.width(), 40 * f);
    EXPECT_EQ(form.height(), 30 * f);
    EXPECT_EQ(form.canvas().image().size(), QSize(40, 30));
    form.PoleKolorE(services::TRect{3, 4, 20, 9}, clRed);
    form.ProstokatWypuklyE(services::TRect{1, 12, 30, 25}, clWhite, clBlack);
    form.PiszxyCienE(2, 14, "Ab");
    const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage& canvas = form.canvas().image();
    ASSERT_EQ(shot.size(), QSize(40 * f, 30 * f));
    int different = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != (canvas.pixel(x / f, y / f) | 0xFF000000u)) ++different;
    EXPECT_EQ(different, 0);
    EXPECT_EQ(form.toClient(QPointF(0, 0)), QPoint(0, 0));
    // toClient divides and truncates. At f = 2, the point 7, 8 maps to 3, 4, and 78.5, 59.5 maps
    // to 39, 29.
    EXPECT_EQ(form.toClient(QPointF(3 * f + f - 1, 4 * f)), QPoint(3, 4));
    EXPECT_EQ(form.toClient(QPointF(39 * f + 0.5, 29 * f + f - 0.5)), QPoint(39, 29));
}

INSTANTIATE_TEST_SUITE_P(Factors, ScaledForm, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Times" + std::to_string(info.param);
                         });

}  // namespace
