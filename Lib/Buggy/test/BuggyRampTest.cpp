// The segment ramp: the hood's rise, hold and fall over steps, a single segment's end, and values
// after the ramp ends.
#include "Buggy/BuggyRamp.h"

#include <gtest/gtest.h>

namespace {

TEST(BuggyRampTest, HoodPeaksAtEightHoldsToTenAndFallsBackBySixteen)
{
    BuggyRamp ramp;
    ramp.setSegments(2, BuggyHoodRamp);
    ramp.start(500);
    EXPECT_TRUE(ramp.isActive());
    const struct
    {
        s64 step;
        double value;
    } expected[] = {{500, 0.0},  {504, 45.0}, {508, 90.0}, {509, 90.0}, {510, 90.0},
                    {513, 45.0}, {516, 0.0},  {517, 0.0}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.step);
        EXPECT_NEAR(ramp.valueAt(e.step), e.value, 1e-9);
    }
    EXPECT_FALSE(ramp.isActive());
}

TEST(BuggyRampTest, OneSegmentEndsAfterItsLengthAndKeepsItsEndValue)
{
    const BuggyRampSegmentInput one[1] = {{4, 6, 10.0, 30.0}};
    BuggyRamp ramp;
    ramp.setSegments(1, one);
    ramp.start(100);
    EXPECT_DOUBLE_EQ(ramp.valueAt(100), 10.0);
    EXPECT_DOUBLE_EQ(ramp.valueAt(102), 20.0);
    EXPECT_DOUBLE_EQ(ramp.valueAt(104), 30.0);
    EXPECT_DOUBLE_EQ(ramp.valueAt(106), 30.0);
    EXPECT_TRUE(ramp.isActive());
    EXPECT_DOUBLE_EQ(ramp.valueAt(107), 30.0);
    EXPECT_FALSE(ramp.isActive());
    EXPECT_FALSE(ramp.segment(0)->active);
    EXPECT_DOUBLE_EQ(ramp.valueAt(900), 30.0);
    // The peak written into the segments before a start.
    BuggyRamp hood;
    hood.setSegments(2, BuggyHoodRamp);
    hood.segment(0)->endValue = 40.0;
    hood.segment(1)->startValue = 40.0;
    hood.start(0);
    EXPECT_DOUBLE_EQ(hood.valueAt(8), 40.0);
    EXPECT_EQ(hood.segment(2), nullptr);
}

}  // namespace
