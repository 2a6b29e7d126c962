// scan's loudness message: a figure near its limit shows as many decimals as it takes to see
// on which side it lies, so that a peak over the limit never reads as the limit itself.
#include "tool/loudness.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tool::internal::LoudnessWindow;
using tool::internal::outsideWindow;

struct WindowCase {
    const char* what;
    double integratedLufs;
    double truePeakDbtp;
    std::string message;  // empty: within the window
};

TEST(LoudnessWindowMessage, ShowsTheFiguresPreciseEnoughToSeeWhy) {
    const LoudnessWindow window;  // -23 ±2 LUFS, true peak at most -1 dBTP
    const WindowCase cases[] = {
        {"a peak just over the limit", -23.0, -0.97,
         "szczyt ponad -1 dBTP: I=-23.0 LUFS, TP=-0.97 dBTP (cel -23 ±2 LUFS, szczyt najwyżej "
         "-1 dBTP)"},
        {"a peak just under the limit", -23.0, -1.03, ""},
        {"a peak far over the limit", -23.0, 0.44,
         "szczyt ponad -1 dBTP: I=-23.0 LUFS, TP=0.4 dBTP (cel -23 ±2 LUFS, szczyt najwyżej "
         "-1 dBTP)"},
        {"a peak a thousandth over the limit", -23.0, -0.999,
         "szczyt ponad -1 dBTP: I=-23.0 LUFS, TP=-0.999 dBTP (cel -23 ±2 LUFS, szczyt najwyżej "
         "-1 dBTP)"},
        {"too loud by a little", -20.96, -3.0,
         "za głośne: I=-20.96 LUFS, TP=-3.0 dBTP (cel -23 ±2 LUFS, szczyt najwyżej -1 dBTP)"},
        {"too quiet by a little", -25.04, -12.0,
         "za ciche: I=-25.04 LUFS, TP=-12.0 dBTP (cel -23 ±2 LUFS, szczyt najwyżej -1 dBTP)"},
        {"within by a little", -21.04, -1.04, ""},
    };
    for (const WindowCase& c : cases) {
        library::StoredAnalysis a;
        a.IntegratedLufs = c.integratedLufs;
        a.TruePeakDbtp = c.truePeakDbtp;
        EXPECT_EQ(outsideWindow(a, window), c.message) << c.what;
    }
}

}  // namespace
