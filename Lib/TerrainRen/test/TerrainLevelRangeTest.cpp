// Drawn levels from the camera's heights, the level step, and the two depth ranges.
#include "TerrainRen/TerrainLevelRange.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(TerrainLevelRange, DrawnLevelsFollowTheCameraHeights)
{
    struct Row
    {
        double aboveGround, aboveSphere;
        int minLevel, maxLevel;
    };
    const Row rows[] = {
        {5, 100, 11, 22},         // near the ground: every level down to 21
        {30000, 25000, 0, 11},    // high above deep ground: f = 12 cut to 11
        {29, 1000, 8, 21},        // step 1 just below its upper bound
        {30, 1000, 8, 20},        // the jump to 2 at the upper bound
        {0, 0, 11, 22},           // clamped to 1e-12
        {6000000, 7000000, 0, 11},
        {100, 20001, 0, 18},      // above 20,000 the coarsest level is allowed; s(20, 30, 100) = 4
        {100, 500, 9, 20},        // s(250, 500, 500) = 2, u = 13; f = 4 cut to 2
    };
    for (const Row& row : rows) {
        const TerrainLevelRange r = TerrainDrawnLevels(row.aboveGround, row.aboveSphere);
        EXPECT_EQ(r.minLevel, row.minLevel) << row.aboveGround << " " << row.aboveSphere;
        EXPECT_EQ(r.maxLevel, row.maxLevel) << row.aboveGround << " " << row.aboveSphere;
        EXPECT_GE(r.maxLevel - r.minLevel, 11);
    }
}

TEST(TerrainLevelRange, StepFunction)
{
    EXPECT_EQ(TerrainLevelStep(20, 30, 19.999), 0);
    EXPECT_EQ(TerrainLevelStep(20, 30, 20), 1);
    EXPECT_EQ(TerrainLevelStep(20, 30, 29.999), 1);
    EXPECT_EQ(TerrainLevelStep(20, 30, 30), 2);
    EXPECT_EQ(TerrainLevelStep(20, 30, 49.999), 2);
    EXPECT_EQ(TerrainLevelStep(20, 30, 50), 3);  // (50 - 30 + 20) / 20 = 2
    EXPECT_EQ(TerrainLevelStep(20, 30, 90), 4);  // 80 / 20 = 4
}

TEST(TerrainLevelRange, DepthRanges)
{
    // Below 5,990,000 the radius is raised to it: c = 0.
    TerrainDepthRanges low = TerrainDepthRangesAt(5000000);
    EXPECT_DOUBLE_EQ(low.nearPlane, 100);
    EXPECT_DOUBLE_EQ(low.farPlane, 10000);
    EXPECT_DOUBLE_EQ(low.farThreshold, 4000);

    // 10,005 above 5,990,000: c = 10005^1.2; near = 0.0001 (c + 10,000).
    const double c = std::pow(10005.0, 1.2);
    TerrainDepthRanges ground = TerrainDepthRangesAt(6000005);
    EXPECT_NEAR(ground.farPlane, c + 10000, 1e-6);
    EXPECT_DOUBLE_EQ(ground.nearPlane, 100);  // 0.0001 * about 73,000 is below 100
    EXPECT_DOUBLE_EQ(ground.farThreshold, 4000);

    // 200 km above the sphere: near exceeds 100 and the threshold doubles it.
    const double c2 = std::pow(210000.0, 1.2);
    TerrainDepthRanges space = TerrainDepthRangesAt(6200000);
    EXPECT_NEAR(space.nearPlane, 0.0001 * (c2 + 10000), 1e-9);
    EXPECT_GT(space.nearPlane, 100);
    EXPECT_NEAR(space.farThreshold, 2 * space.nearPlane, 1e-9);
}

} // namespace
