// The avatar's drawing state: hiding, cover-up, blush, collision sound pacing, first person.
#include "Av3/Avatar3DrawState.h"

#include <gtest/gtest.h>

namespace {

// Asking skipFrame() uses up one hidden frame, so the order of the calls matters; hidden() turns
// false as soon as the second skip has been taken, before a third is asked for.
TEST(Avatar3DrawState, HideForOneStepHidesExactlyTwoFrames)
{
    Avatar3DrawState s;
    EXPECT_FALSE(s.skipFrame());
    s.hideForOneStep();
    EXPECT_TRUE(s.hidden());
    EXPECT_TRUE(s.skipFrame());
    EXPECT_TRUE(s.skipFrame());
    EXPECT_FALSE(s.hidden());
    EXPECT_FALSE(s.skipFrame());
}

TEST(Avatar3DrawState, TheCoverUpGrowsAndExpiresAfter200Frames)
{
    Avatar3DrawState s;
    s.startCoverUp(false);
    EXPECT_TRUE(s.coverUpForced());
    EXPECT_EQ(s.coverUpSize(), 0.0f);
    float expected = 0.0f;
    for (int frame = 1; frame < 200; ++frame) {
        EXPECT_FALSE(s.coverUpFrame()) << frame;
        // Each frame closes a quarter of the gap to 1: 0.25, 0.4375, 0.578 and so on. Growth stops
        // once the size reaches 0.999, on frame 25, and the size then holds just short of 1 until
        // expiry sets it to exactly 1.
        if (expected < 0.999f)
            expected += (1.0f - expected) * 0.25f;
        EXPECT_FLOAT_EQ(s.coverUpSize(), expected) << frame;
    }
    EXPECT_EQ(s.coverUpCounter(), 1);
    EXPECT_TRUE(s.coverUpFrame());  // frame 200
    EXPECT_FALSE(s.coverUpForced());
    EXPECT_EQ(s.coverUpSize(), 1.0f);
    EXPECT_FALSE(s.coverUpFrame());
    // A cover-up already forced keeps its counter and size.
    s.startCoverUp(false);
    // 50 frames off the 200 leave 150, the value a restart would have put back to 200.
    for (int i = 0; i < 50; ++i)
        s.coverUpFrame();
    const float size = s.coverUpSize();
    s.startCoverUp(true);
    EXPECT_EQ(s.coverUpCounter(), 150);
    EXPECT_EQ(s.coverUpSize(), size);
}

TEST(Avatar3DrawState, AnUnchangedBlushDoesNotRecolour)
{
    Avatar3DrawState s;
    // The first call reports a change even for 0.0, so a new state gets coloured once whatever its
    // blush.
    EXPECT_TRUE(s.blushChanged(0.0));
    EXPECT_FALSE(s.blushChanged(0.0));
    EXPECT_TRUE(s.blushChanged(0.5));
    EXPECT_FALSE(s.blushChanged(0.5));
}

TEST(Avatar3DrawState, BlushReddensAndDarkensGreen)
{
    struct Case
    {
        Avatar3Rgb in;
        double b;
        Avatar3Rgb out;
    };
    // Red moves towards 1 by 0.4 * b of what is left and green loses 0.1 * b of itself: for 0.2
    // and 0.8 at b = 0.5, red is 0.2 + 0.8 * 0.2 = 0.36 and green 0.8 * 0.95 = 0.76.
    const Case cases[] = {
        {{0.5, 0.5, 0.5}, 1.0, {0.7, 0.45, 0.5}},
        {{0.2, 0.8, 0.1}, 0.5, {0.36, 0.76, 0.1}},
        {{1.0, 1.0, 1.0}, 0.0, {1.0, 1.0, 1.0}},
        {{0.9, 0.1, 0.3}, 3.0, {1.0, 0.07, 0.3}},  // limited to 1
    };
    for (const Case& c : cases) {
        const Avatar3Rgb o = Avatar3Blushed(c.in, c.b);
        EXPECT_NEAR(o.r, c.out.r, 1e-12);
        EXPECT_NEAR(o.g, c.out.g, 1e-12);
        EXPECT_NEAR(o.b, c.out.b, 1e-12);
    }
}

TEST(Avatar3DrawState, TheCollisionSoundPlaysAtMostOncePer20Steps)
{
    Avatar3DrawState s;
    double volume = 0, pitch = 0;
    EXPECT_FALSE(s.collisionSound(100, &volume, &pitch));  // nothing pending
    s.collisionHit();
    s.collisionHit();
    ASSERT_TRUE(s.collisionSound(100, &volume, &pitch));
    EXPECT_NEAR(volume, 0.6, 1e-12);
    EXPECT_NEAR(pitch, 0.7, 1e-12);
    int played = 0;
    // Step 120 is 20 after the last sound and still silent; 121 is the first that may play. Hits
    // in between are kept and counted into the next sound.
    for (s64 step = 101; step <= 120; ++step) {
        s.collisionHit();
        played += s.collisionSound(step, &volume, &pitch);
    }
    EXPECT_EQ(played, 0);
    s.collisionHit();
    EXPECT_TRUE(s.collisionSound(121, &volume, &pitch));
    EXPECT_NEAR(volume, 0.0, 1e-12);  // 21 hits: limited to 0
    EXPECT_NEAR(pitch, 1.0, 1e-12);
}

TEST(Avatar3DrawState, OnlyThePilotInViewTwoWithACameraIsFirstPerson)
{
    EXPECT_TRUE(Avatar3FirstPerson(2, 2, true));
    // Each refused call differs from the accepted one in a single argument.
    EXPECT_FALSE(Avatar3FirstPerson(1, 2, true));
    EXPECT_FALSE(Avatar3FirstPerson(2, 1, true));
    EXPECT_FALSE(Avatar3FirstPerson(2, 2, false));
}

}  // namespace
