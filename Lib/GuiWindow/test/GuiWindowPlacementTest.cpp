// Window placement: the examples of the moved and resized windows, the limits left alone, and the
// level scales.
#include "GuiWindow/GuiWindowPlacement.h"

#include <gtest/gtest.h>

namespace {

struct Area final : PiGuiWindowPlacementArea
{
    int top() override { return 0; }
    int bottom() override { return 600; }
    int left() override { return 0; }
    int right() override { return 800; }
};

TEST(GuiWindowPlacement, PositionTable)
{
    struct Case
    {
        int x, y, w, h;
        bool keepInside;
        int xOut, yOut;
        bool changed;
    } cases[] = {
        {-170, 10, 200, 100, false, -160, 10, true},  // 40 pixels stay on the left
        {-150, 10, 200, 100, false, -150, 10, false},
        {300, 560, 200, 100, false, 300, 540, true},  // 60 pixels stay at the bottom
        {300, 560, 200, 100, true, 300, 500, true},   // the whole window inside
        {300, 10, 200, 700, true, 300, 0, true},      // taller than the area: the top wins
        {300, -5, 200, 100, false, 300, 0, true},
        {790, 10, 200, 100, false, 740, 10, true},
        {740, 540, 200, 100, false, 740, 540, false},  // exactly at the limits
        {-160, 540, 200, 100, false, -160, 540, false},
    };
    Area area;
    for (const Case& c : cases) {
        int x = 0, y = 0;
        EXPECT_EQ(ConstrainGuiWindowPosition(&area, c.x, c.y, c.w, c.h, &x, &y, c.keepInside), c.changed)
            << c.x << "," << c.y;
        EXPECT_EQ(x, c.xOut) << c.x << "," << c.y;
        EXPECT_EQ(y, c.yOut) << c.x << "," << c.y;
    }
}

TEST(GuiWindowPlacement, RectTable)
{
    struct Case
    {
        int x, y, w, h;
        int xOut, yOut, wOut, hOut;
        bool changed;
    } cases[] = {
        {300, 580, 200, 100, 300, 540, 200, 140, true},  // bottom edge stays
        {-200, 10, 200, 100, -200, 10, 240, 100, true},  // right edge 40 inside the left
        {760, 10, 200, 100, 740, 10, 220, 100, true},    // right edge stays
        {300, -20, 200, 100, 300, 0, 200, 100, true},     // height unchanged at the top
        {740, 540, 200, 100, 740, 540, 200, 100, false},
        {-160, 10, 200, 100, -160, 10, 200, 100, false},
    };
    Area area;
    for (const Case& c : cases) {
        int x = 0, y = 0, w = 0, h = 0;
        EXPECT_EQ(ConstrainGuiWindowRect(&area, c.x, c.y, c.w, c.h, &x, &y, &w, &h), c.changed) << c.x << "," << c.y;
        EXPECT_EQ(x, c.xOut) << c.x << "," << c.y;
        EXPECT_EQ(y, c.yOut) << c.x << "," << c.y;
        EXPECT_EQ(w, c.wOut) << c.x << "," << c.y;
        EXPECT_EQ(h, c.hOut) << c.x << "," << c.y;
    }
}

TEST(GuiWindowPlacement, ScaleForLevelInSinglePrecision)
{
    EXPECT_EQ(GuiWindowScaleForLevel(0), static_cast<double>(0.91f));
    EXPECT_NEAR(GuiWindowScaleForLevel(1), 0.9167, 1e-4);
    EXPECT_FLOAT_EQ(static_cast<float>(GuiWindowScaleForLevel(3)), 0.93f);
    EXPECT_FLOAT_EQ(static_cast<float>(GuiWindowScaleForLevel(6)), 0.95f);
    // Single-precision factors: the value is a float widened, not the double-precision sum.
    const double level1 = GuiWindowScaleForLevel(1);
    EXPECT_EQ(level1, static_cast<double>(static_cast<float>(level1)));
}

}  // namespace
