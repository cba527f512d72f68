// The colour blender: idle start, a blend begun and stepped, and stepping when idle.
#include "Gra/GraColorBlender.h"

#include <gtest/gtest.h>

namespace {

TEST(GraColorBlender, StartsWhiteAndIdle)
{
    GraColorBlender b;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b.start[i], 255);
        EXPECT_EQ(b.target[i], 255);
        EXPECT_EQ(b.current[i], 255);
    }
    EXPECT_EQ(b.total, -1);
    EXPECT_EQ(b.remaining, -1);
    // With both counters at -1 a step leaves the colour as it was.
    b.step();
    EXPECT_EQ(b.red(), 255);
}

TEST(GraColorBlender, BlendsLinearlyAndTruncates)
{
    GraColorBlender b;
    b.current[0] = 200;
    b.current[1] = 10;
    b.current[2] = 0;
    b.current[3] = 101;
    // The start is taken from the current colour, so the four channels must be set before this
    // call.
    b.begin(100, 20, 3, 0, 4);
    // Begun: x = 0, nothing moves yet.
    EXPECT_EQ(b.red(), 200);
    EXPECT_EQ(b.master(), 101);
    EXPECT_EQ(b.total, 4);
    EXPECT_EQ(b.remaining, 4);
    struct Row
    {
        int remaining;
        int red, green, blue, master;
    };
    // x = 1/4, 1/2, 3/4, 1: red 200 -> 100, green 10 -> 20, blue 0 -> 3 (0.75, 1.5, 2.25
    // truncated), master 101 -> 0 (75.75, 50.5, 25.25 truncated).
    const Row rows[] = {{3, 175, 12, 0, 75}, {2, 150, 15, 1, 50}, {1, 125, 17, 2, 25}, {0, 100, 20, 3, 0}};
    for (const Row& row : rows) {
        // The count is set by hand, so each row stands alone: with 3 of 4 remaining, x = 1 - 3/4
        // and red is 200 - 100 x 1/4 = 175.
        b.remaining = row.remaining;
        b.step();
        EXPECT_EQ(b.red(), row.red) << row.remaining;
        EXPECT_EQ(b.green(), row.green) << row.remaining;
        EXPECT_EQ(b.blue(), row.blue) << row.remaining;
        EXPECT_EQ(b.master(), row.master) << row.remaining;
    }
}

TEST(GraColorBlender, ANewBlendStartsFromTheCurrentColour)
{
    GraColorBlender b;
    b.begin(0, 0, 0, 0, 2);
    b.remaining = 1;
    b.step();  // halfway: 127
    // The second blend sets out from the 127 reached so far, not from the first blend's start 255
    // or target 0, so an interrupted blend does not jump.
    b.begin(255, 255, 255, 255, 1);
    EXPECT_EQ(b.start[0], 127);
    EXPECT_EQ(b.red(), 127);
    b.remaining = 0;
    b.step();
    EXPECT_EQ(b.red(), 255);
}

} // namespace
