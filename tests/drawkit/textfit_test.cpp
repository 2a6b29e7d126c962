// Fitting texts into fields: the cut with ">" and the middle ellipsis.
#include "drawkit/textfit.h"

#include <gtest/gtest.h>

#include <string>

#include "testnames.h"

namespace {

using namespace drawkit;

// Every character 9 pixels: wider than the 8 pixels the rules reckon with.
int nineEach(const std::string& s) {
    return static_cast<int>(s.size()) * 9;
}

struct CutCase {
    const char* text;
    int innerWidth;
    bool atLeastOne;
    const char* expected;
};

class CutWithMarkerTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutWithMarkerTest, Cuts) {
    const CutCase& c = GetParam();
    EXPECT_EQ(CutWithMarker(c.text, c.innerWidth, nineEach, c.atLeastOne), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutWithMarkerTest,
    ::testing::Values(CutCase{"ABCDEFGHIJ", 90, false, "ABCDEFGHIJ"},             // exactly fits
                      CutCase{"ABCDEFGHIJKLMNOPQRST", 92, false, "ABCDEFGHIJ>"},  // n = 11 keeps 10
                      CutCase{"ABCDEFGHIJK", 92, false, "ABCDEFGHIJ>"},
                      CutCase{"ABCDEFGHIJ", 89, false,
                              "ABCDEFGHIJ>"},              // n = 11 beyond the end: nothing cut
                      CutCase{"ABC", 8, false, ">"},       // n = 1 keeps nothing
                      CutCase{"ABC", 7, false, "ABC>"},    // n = 0: nothing removed
                      CutCase{"ABC", -20, false, "ABC>"},  // negative room: nothing removed
                      CutCase{"ABC", 7, true, ">"},        // raised to 1
                      CutCase{"ABC", -20, true, ">"},
                      CutCase{"", -1, false, ">"}),  // even empty text is "too wide"
    [](const ::testing::TestParamInfo<CutCase>& info) {
        const CutCase& c = info.param;
        return testsupport::caseName(c.text) + "In" +
               testsupport::caseName(std::to_string(c.innerWidth)) +
               (c.atLeastOne ? "AtLeastOne" : "");
    });

struct EllipsisCase {
    const char* text;
    int innerWidth;
    const char* expected;
};

class MiddleEllipsisTest : public ::testing::TestWithParam<EllipsisCase> {};

TEST_P(MiddleEllipsisTest, Shortens) {
    const EllipsisCase& c = GetParam();
    EXPECT_EQ(MiddleEllipsis(c.text, c.innerWidth, nineEach), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MiddleEllipsisTest,
    ::testing::Values(EllipsisCase{"ABCDEFGHIJKLMNOPQRST", 72, "ABC...RST"},  // n = 9, h = 3
                      EllipsisCase{"ABCDEFGHIJKLMNOPQRST", 80, "ABC...RST"},  // n = 10, h = 3
                      EllipsisCase{"ABCDEFGHIJKLMNOPQRST", 88, "ABCD...QRST"},
                      EllipsisCase{"ABCDEFGHIJ", 80,
                                   "ABCDEFGHIJ"},               // n = 10 is not below the length
                      EllipsisCase{"ABCDEFGHIJ", 40, "A...J"},  // n = 5, h = 1
                      EllipsisCase{"ABCDEFGHIJ", 32, "..."},    // n = 4, h = 0
                      EllipsisCase{"ABCDEFGHIJ", 0, "..."},     // n raised to 1, h = -1
                      EllipsisCase{"ABCD", 35, "ABCD"}),        // fits: unchanged
    [](const ::testing::TestParamInfo<EllipsisCase>& info) {
        return testsupport::caseName(info.param.text) + "In" +
               testsupport::caseName(std::to_string(info.param.innerWidth));
    });

TEST(TextFit, OnlyTheFirstTestMeasures) {
    int calls = 0;
    auto counting = [&calls](const std::string& s) {
        ++calls;
        return static_cast<int>(s.size()) * 9;
    };
    EXPECT_EQ(CutWithMarker("ABCDEFGHIJKLMNOPQRST", 92, counting, false), "ABCDEFGHIJ>");
    EXPECT_EQ(calls, 1);
}

}  // namespace
