// The text grid and the rectangle helpers.
#include "drawkit/grid.h"

#include <gtest/gtest.h>

namespace {

using namespace drawkit;

// Tests change the shared metrics, so they are restored to the standard values before and after
// each test.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override { InitUtilities(); }
    void TearDown() override { InitUtilities(); }
};

TEST_F(GridTest, InitUtilitiesSetsTheStandardMetrics) {
    // Odd values are set first so the checks show that InitUtilities overwrites them.
    GridRowUnit = 1.0f;
    GridColWidth = 3;
    GridCharHeight = 5;
    InitUtilities();
    EXPECT_EQ(GridRowUnit, 4.8f);
    EXPECT_EQ(GridColWidth, 8);
    EXPECT_EQ(GridCharHeight, 8);
}

TEST_F(GridTest, RowUnitIsKeptInSinglePrecision) {
    // 4.8f widened to double is not 4.8, which shows the row unit is stored as float.
    EXPECT_NE(static_cast<double>(GridRowUnit), 4.8);
    EXPECT_FLOAT_EQ(GridRowUnit, 4.8f);
}

TEST_F(GridTest, ColumnOneRowOneIsPixelZeroFour) {
    EXPECT_EQ(GridX(1.0f), 0);
    EXPECT_EQ(GridY(1.0f), 4);
}

TEST_F(GridTest, ListRowsLandOnTheCatalogPixels) {
    // Rows 4.6 + r of the catalog list, computed as the catalog does in single precision.
    const int expected[] = {92, 111, 130, 149, 169, 188, 207, 226, 245, 265};
    for (int r = 1; r <= 10; ++r) {
        // The sum is formed in float as the catalog forms it. The expected rows then step by about
        // 19.2 pixels: 92, 111, 130 and so on.
        const float row = 4.6f + static_cast<float>(r);
        EXPECT_EQ(GridY(row), expected[r - 1]) << "row " << r;
    }
    EXPECT_EQ(GridY(2.0f), 23);
    EXPECT_EQ(GridY(6.0f), 100);
}

TEST_F(GridTest, FractionalColumnsTruncate) {
    const struct {
        float col;
        int x;
    } cases[] = {{3.5f, 20},   {6.5f, 44},   {11.5f, 84},  {12.5f, 92},
                 {17.5f, 132}, {19.5f, 148}, {36.5f, 284}, {44.5f, 348}};
    // Each value is (col - 1) * GridColWidth truncated: 3.5 gives 2.5 * 8 = 20, and 44.5 gives
    // 43.5 * 8 = 348.
    for (const auto& c : cases) EXPECT_EQ(GridX(c.col), c.x) << c.col;
}

TEST_F(GridTest, PositionsLeftOfColumnOneTruncateTowardZero) {
    // 0.5 gives -0.5 * 8 = -4, exactly.
    EXPECT_EQ(GridX(0.5f), -4);
    EXPECT_EQ(GridX(0.95f), 0);  // -0.4 truncates to 0, not -1
}

TEST_F(GridTest, ChangedMetricsAreUsed) {
    GridColWidth = 10;
    GridRowUnit = 5.0f;
    GridCharHeight = 6;
    EXPECT_EQ(GridX(3.0f), 20);
    EXPECT_EQ(GridY(2.0f), 23);  // 1 * 4 * 5 + 3
}

TEST(Rect, MakeRectAndMakeRectWH) {
    services::TRect r;
    MakeRect(r, 1, 2, 3, 4);
    EXPECT_EQ(r.Left, 1);
    EXPECT_EQ(r.Top, 2);
    EXPECT_EQ(r.Right, 3);
    EXPECT_EQ(r.Bottom, 4);
    // MakeRectWH adds width and height to the corner: 343 + 100 = 443 and 60 + 18 = 78.
    MakeRectWH(r, 343, 60, 100, 18);
    EXPECT_EQ(r.Left, 343);
    EXPECT_EQ(r.Top, 60);
    EXPECT_EQ(r.Right, 443);
    EXPECT_EQ(r.Bottom, 78);
}

}  // namespace
