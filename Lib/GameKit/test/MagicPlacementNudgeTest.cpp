// The keypad nudges of a piece placed by hand: speeds that ramp while keys are held, the limits of
// the offset, and what each key's release and the reset key clear.
#include "GameKit/MagicPlacementNudge.h"

#include "Gui/UiEventBuilder.h"
#include "Ui/UiKeyCode.h"

#include <gtest/gtest.h>

namespace {

// Press and Release also check that the nudge takes the event as its own, so a key it does not
// know fails right here.
void Press(MagicPlacementNudge& n, int key)
{
    EXPECT_TRUE(n.onKeyEvent(UiEventBuilder::key(key, true)));
}
void Release(MagicPlacementNudge& n, int key)
{
    EXPECT_TRUE(n.onKeyEvent(UiEventBuilder::key(key, false)));
}
void Steps(MagicPlacementNudge& n, int count)
{
    for (int i = 0; i < count; ++i)
        n.step();
}

// The two ramps mirror each other. A speed at rest or in the other direction is replaced by the
// start speed and then grows by one percent: 0.01 becomes 0.0101. The limit stops the growth but
// does not cut the speed, so 0.1005 stays as it is above 0.1.
TEST(MagicPlacementNudge, RampsStartAtTheirFirstSpeedAndGrowByOnePercentBelowTheLimit)
{
    const struct
    {
        double speed, start, limit, up, down;
    } cases[] = {
        {0.0, 0.01, 0.1, 0.0101, -0.0101},           // from rest either way
        {-0.05, 0.01, 0.1, 0.0101, -0.0505},         // reversing starts again
        {0.05, 0.01, 0.1, 0.0505, -0.0101},
        {0.1005, 0.01, 0.1, 0.1005, -0.0101},        // at the limit no more growth
        {0.0, 0.1, 6.0, 0.101, -0.101},              // the heading's ramp
        {6.02, 0.1, 6.0, 6.02, -0.101},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(MagicPlacementRampUp(c.speed, c.start, c.limit), c.up, 1e-12) << c.speed;
        EXPECT_NEAR(MagicPlacementRampDown(c.speed, c.start, c.limit), c.down, 1e-12) << c.speed;
    }
}

// After n steps the speed is 0.01 times 1.01 to the power n. For 100 steps that is 0.027, and the
// steps add up to 1.72.
TEST(MagicPlacementNudge, HoldingEightMovesAwayWithARampingSpeed)
{
    MagicPlacementNudge n;
    Press(n, UiKeyCodeNumPad8);
    Steps(n, 100);
    EXPECT_NEAR(n.offset().z(), -1.72, 0.005);
    EXPECT_NEAR(n.speedZ(), -0.027, 0.0005);
    EXPECT_TRUE(n.fudged());
    int firstAbove = 0;
    // The loop looks for the step on which the speed passes 0.1. 1.01 to the power n exceeds 10
    // first at n = 232, where the speed is 0.1006, and there it stays.
    for (int step = 101; step <= 400 && firstAbove == 0; ++step) {
        n.step();
        if (n.speedZ() < -0.1)
            firstAbove = step;
    }
    EXPECT_EQ(firstAbove, 232);
    EXPECT_NEAR(n.speedZ(), -0.1006, 0.00005);
    // About 9.15 is covered by step 232, so the limit of 10 is reached a few steps later, while
    // the key is still held.
    Steps(n, 300);
    EXPECT_NEAR(n.speedZ(), -0.1006, 0.00005) << "the speed stays";
    EXPECT_EQ(n.offset().z(), -10.0) << "the offset stops at its limit";
}

// The range is not symmetric: 10 up but 2 down. 500 steps are enough for the 12 units back, as the
// ramp starts again after the release.
TEST(MagicPlacementNudge, UpAndDownStopAtTheirLimits)
{
    MagicPlacementNudge n;
    Press(n, UiKeyCodeNumPadPlus);
    Steps(n, 500);
    EXPECT_EQ(n.offset().y(), 10.0);
    Release(n, UiKeyCodeNumPadPlus);
    EXPECT_EQ(n.speedY(), 0.0);
    Press(n, UiKeyCodeNumPadMinus);
    Steps(n, 500);
    EXPECT_EQ(n.offset().y(), -2.0);
}

TEST(MagicPlacementNudge, EachKeyMovesItsAxesAndItsReleaseStopsThem)
{
    const struct
    {
        int key;
        int sx, sz;  // the signs of the x and z movement after one step
    } cases[] = {
        {UiKeyCodeNumPad8, 0, -1}, {UiKeyCodeNumPad2, 0, 1}, {UiKeyCodeNumPad4, -1, 0}, {UiKeyCodeNumPad6, 1, 0},
        {UiKeyCodeNumPad7, -1, -1}, {UiKeyCodeNumPad9, 1, -1}, {UiKeyCodeNumPad1, -1, 1}, {UiKeyCodeNumPad3, 1, 1},
    };
    const auto sign = [](double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); };
    for (const auto& c : cases) {
        MagicPlacementNudge n;
        Press(n, c.key);
        n.step();
        EXPECT_EQ(sign(n.offset().x()), c.sx) << c.key;
        EXPECT_EQ(sign(n.offset().z()), c.sz) << c.key;
        EXPECT_TRUE(n.keysHeld()) << c.key;
        Release(n, c.key);
        EXPECT_EQ(n.speedX(), 0.0) << c.key;
        EXPECT_EQ(n.speedZ(), 0.0) << c.key;
        EXPECT_FALSE(n.keysHeld()) << c.key;
        // A release clears the speed but keeps the offset, so the piece stays where it was nudged
        // to.
        const Triple at = n.offset();
        n.step();
        EXPECT_EQ(n.offset().x(), at.x()) << c.key;
        EXPECT_EQ(n.offset().z(), at.z()) << c.key;
    }
}

// Seven drives x and z, and its release clears the movement of both axes without regard to which
// key set it.
TEST(MagicPlacementNudge, ReleasingSevenClearsBothAxesEvenWithFourHeld)
{
    MagicPlacementNudge n;
    Press(n, UiKeyCodeNumPad4);
    Press(n, UiKeyCodeNumPad7);
    Steps(n, 3);
    Release(n, UiKeyCodeNumPad7);
    EXPECT_FALSE(n.keysHeld()) << "the x movement of the held 4 ends too";
    EXPECT_EQ(n.speedX(), 0.0);
    EXPECT_EQ(n.speedZ(), 0.0);
}

TEST(MagicPlacementNudge, TurningWrapsTheHeadingAndFiveResetsEverything)
{
    MagicPlacementNudge n;
    Press(n, UiKeyCodeNumPadDot);
    // The heading's ramp passes 6 at step 412 with about 6.03. In 500 steps the piece turns more
    // than three times round, so the heading must have wrapped to stay in its range.
    Steps(n, 500);
    EXPECT_GE(n.heading(), -180.0);
    EXPECT_LE(n.heading(), 180.0);
    EXPECT_NEAR(n.headingSpeed(), 6.0, 0.07);
    Release(n, UiKeyCodeNumPadDot);
    EXPECT_EQ(n.headingSpeed(), 0.0);
    Press(n, UiKeyCodeNumPad0);
    n.step();
    // The other direction starts at its first speed, 0.1 plus one percent.
    EXPECT_NEAR(n.headingSpeed(), -0.101, 1e-12);
    Press(n, UiKeyCodeNumPad8);
    n.step();
    ASSERT_TRUE(n.fudged());

    // Keys 0 and 8 are still down here. The reset drops them along with the offset and the
    // heading, or the next step would move the piece again.
    Press(n, UiKeyCodeNumPad5);
    EXPECT_FALSE(n.fudged());
    EXPECT_FALSE(n.keysHeld());
    EXPECT_EQ(n.offset().z(), 0.0);
    EXPECT_EQ(n.heading(), 0.0);
    n.step();
    EXPECT_FALSE(n.fudged()) << "nothing moves until the next nudge";
    Release(n, UiKeyCodeNumPad5);
    EXPECT_FALSE(n.fudged());
}

// Refused events return false and leave the nudge unchanged. The typed character 8 is not the
// keypad's key 8.
TEST(MagicPlacementNudge, OtherKeysAndEventsAreNotNudges)
{
    MagicPlacementNudge n;
    EXPECT_FALSE(n.onKeyEvent(UiEventBuilder::key(UiKeyCodeNumPadAsterisk)));
    EXPECT_FALSE(n.onKeyEvent(UiEventBuilder::key(0x6C)));
    EXPECT_FALSE(n.onKeyEvent(UiEventBuilder::character(u'8')));
    n.step();
    EXPECT_FALSE(n.fudged());
}

}  // namespace
