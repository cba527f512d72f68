// The look-around's bounds: the tuning's, narrowed by the view's pitch bounds with a camera.
#include "Av3/Avatar3LookAround.h"

#include <gtest/gtest.h>

namespace {

Avatar3DaspOriAdvisorTuning Tuning()
{
    Avatar3DaspOriAdvisorTuning t{};
    t.minPitch = -80;
    t.maxPitch = 70;
    t.minHeading = -75;
    t.maxHeading = 75;
    return t;
}

TEST(Avatar3LookAround, PitchNeverLeavesTheTuningBounds)
{
    const Avatar3LookBounds b = Avatar3LookAroundBounds(Tuning(), nullptr, nullptr);
    double pitch = 0, heading = 0;
    // Steps of 3.5 reach 70 on the 20th round and steps of -4 pass -75 on the 19th, so the rounds
    // after that push against a limit already met.
    for (int i = 0; i < 100; ++i) {
        Avatar3AbsoluteLook(b, 3.5, -4.0, &pitch, &heading);
        EXPECT_LE(pitch, 70.0);
        EXPECT_GE(heading, -75.0);
    }
    EXPECT_EQ(pitch, 70.0);
    EXPECT_EQ(heading, -75.0);
    // The way back starts from the stored limits, not from the 350 and -400 the steps add up to:
    // 150 degrees at 9 a round take 17 rounds.
    for (int i = 0; i < 100; ++i)
        Avatar3AbsoluteLook(b, -9, 9, &pitch, &heading);
    EXPECT_EQ(pitch, -80.0);
    EXPECT_EQ(heading, 75.0);
}

TEST(Avatar3LookAround, WithACameraTheViewsPitchBoundsLimitFurther)
{
    Avatar3CameraSet set{};
    // The tighter limit wins on each side: of -80 and -30 the minimum becomes -30.
    set.v[Avatar3MinPitch] = -30;
    set.v[Avatar3MaxPitch] = 85;  // wider than the tuning: the tuning's 70 stands
    const Avatar3LookBounds b = Avatar3LookAroundBounds(Tuning(), nullptr, &set);
    EXPECT_EQ(b.minPitch, -30.0);
    EXPECT_EQ(b.maxPitch, 70.0);
    EXPECT_EQ(b.minHeading, -75.0);
    double pitch = 0, heading = 0;
    Avatar3AbsoluteLook(b, -50, 0, &pitch, &heading);
    EXPECT_EQ(pitch, -30.0);
}

TEST(Avatar3LookAround, TheInputsOwnBoundsReplaceTheTuning)
{
    // The heading pair comes first, then the pitch pair, as the expectations show: maxHeading 10,
    // maxPitch 5.
    const Avatar3LookBounds own{-10, 10, -5, 5};
    const Avatar3LookBounds b = Avatar3LookAroundBounds(Tuning(), &own, nullptr);
    EXPECT_EQ(b.maxPitch, 5.0);
    EXPECT_EQ(b.maxHeading, 10.0);
}

}  // namespace
