/*
 * Drives DogBehaviour frame by frame and checks its state and the sounds it asks for. A recording
 * voice stands in for the real one: it lists what was played and stopped, and its queue of random
 * numbers decides each draw, so the order of the stages decides which number goes to which draw.
 * Some tests call a single stage, others run them all through behave(). State carries over from
 * frame to frame, so most cases begin with a new Dog.
 */
#include "Dog/DogBehaviour.h"
#include "RecordingDogVoice.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Dog
{
    RecordingDogVoice voice;
    // Breed 2 has a sneeze and growl pitch of 0.4, which is the pitch the sneeze and growl tests
    // expect.
    DogBreedParams breed = DogBreedParameters(2);
    DogBehaviour behaviour{&voice, &breed};
    DogPoseInput in;
    DogFrameContext context{0, 0, 0.3, 0.5, {0, 0.5, 0}, {0, 0, -1}, {1, 0, 0}};

    Dog() { in.up = Triple(0, 1, 0); }
    // Runs all the stages for one frame. Timers compare frame numbers, so a test may jump straight
    // to the frame it needs.
    void behave(s64 frame)
    {
        context.frame = frame;
        behaviour.behaviourStages(in, context);
    }
};

// A weight moves by a fixed rate per frame and stops exactly at 1 or 0. Eight frames mean a rate
// of at least 1/8 but below 1/7: after seven frames the weight is still short of 1, and the eighth
// step is cut off at 1. Modes 15 and 16 feed the same weight.
TEST(DogBehaviour, WeightsReachOneAfterCeilOfOneOverRateFramesAndFallBackAlike)
{
    struct Case
    {
        int mode;
        DogPoseWeight weight;
        int frames;  // ceil(1 / rate)
    };
    const Case cases[] = {
        {14, DogWeight14, 8},  {15, DogWeight15And16, 15}, {16, DogWeight15And16, 15}, {23, DogWeight23, 8},
        {19, DogWeight19, 10}, {20, DogWeight20, 10},       {22, DogWeight22, 8},       {21, DogWeight21, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Dog d;
        d.in.poseMode = c.mode;
        bool rising[DogWeightCount];
        for (int i = 1; i <= c.frames; ++i) {
            d.behaviour.poseWeightStages(d.in, d.context, rising);
            EXPECT_TRUE(rising[c.weight]);
            if (i < c.frames) {
                EXPECT_LT(d.behaviour.state.weights[c.weight], 1.0) << i;
            }
        }
        EXPECT_EQ(d.behaviour.state.weights[c.weight], 1.0);
        // A mode must leave the weights of the other poses at 0.
        for (int w = 0; w < DogWeightCount; ++w)
            if (w != c.weight) {
                EXPECT_EQ(d.behaviour.state.weights[w], 0.0);
            }
        // Mode 1 raises none of the weights in the table, so the risen one falls at the same rate.
        d.in.poseMode = 1;
        for (int i = 1; i <= c.frames; ++i) {
            if (i > 1) {
                EXPECT_GT(d.behaviour.state.weights[c.weight], 0.0) << i;
            }
            d.behaviour.poseWeightStages(d.in, d.context, rising);
            EXPECT_FALSE(rising[c.weight]);
        }
        EXPECT_EQ(d.behaviour.state.weights[c.weight], 0.0);
    }
}

TEST(DogBehaviour, WeightsDoNotRiseWithTheHipHigh)
{
    Dog d;
    d.in.poseMode = 14;
    d.context.hipHeight = 1.0;  // twice the hind leg
    bool rising[DogWeightCount];
    d.behaviour.poseWeightStages(d.in, d.context, rising);
    EXPECT_FALSE(rising[DogWeight14]);
    EXPECT_EQ(d.behaviour.state.weights[DogWeight14], 0.0);
}

TEST(DogBehaviour, SneezePlaysThirtyFramesAfterArmingAndEndsAtForty)
{
    Dog d;
    d.behaviour.state.panting = true;
    d.behaviour.armSneeze(1000);
    // Arming ends the panting at once, before any stage has run.
    EXPECT_FALSE(d.behaviour.state.panting);
    int sneezeFrame = -1, endFrame = -1;
    // The loop runs well past frame 1040 to show that the sneeze is not played a second time.
    for (s64 f = 1001; f < 1100; ++f) {
        const size_t before = d.voice.played.size();
        d.behaviour.sneezeStage(f);
        if (d.voice.played.size() > before)
            sneezeFrame = int(f - 1000);
        if (endFrame < 0 && !d.behaviour.state.sneezeArmed)
            endFrame = int(f - 1000);
    }
    EXPECT_EQ(sneezeFrame, 30);
    EXPECT_EQ(d.voice.count(DogSoundSneeze), 1);
    EXPECT_EQ(d.voice.played[0].pitch, 0.4);
    EXPECT_EQ(endFrame, 40);
}

TEST(DogBehaviour, WhimperStartsOnlyWhenTheCounterModuloSixHundredIsOne)
{
    // 601 and 1201 leave 1 when divided by 600; 600 and 1800 leave 0, and 602 leaves 2. Each frame
    // gets its own Dog, so a whimper already begun cannot hide a wrong start.
    for (s64 frame : {600, 601, 602, 1201, 1800}) {
        Dog d;
        d.in.attitude = 5;
        // Panting and look draws first (no), then the whimper's draw (yes).
        d.voice.randoms = {0.5, 0.5, 0.1};
        d.behave(frame);
        EXPECT_EQ(d.behaviour.state.whimpering, frame % 600 == 1) << frame;
    }
    Dog moving;
    moving.in.attitude = 5;
    // Same frame and same draws as the case that starts, so only the speed holds the whimper back.
    moving.context.horizontalSpeed = 0.02;
    moving.voice.randoms = {0.5, 0.5, 0.1};
    moving.behave(601);
    EXPECT_FALSE(moving.behaviour.state.whimpering);
}

TEST(DogBehaviour, WhimperPlaysItsWhineAtFifteenAndEndsAtSixty)
{
    Dog d;
    d.behaviour.state.whimpering = true;
    d.behaviour.state.whimperStart = 601;
    for (s64 f = 601; f <= 661; ++f) {
        d.behaviour.whimperStage(f);
        // Frame 631 is 30 of the 60 frames in, and the value stands at one half.
        if (f == 631) {
            EXPECT_NEAR(d.behaviour.state.whimperValue, 0.5, 1e-12);
        }
        if (f == 616) {
            ASSERT_EQ(d.voice.played.size(), 1u);
            EXPECT_EQ(d.voice.played[0].sound, DogSoundWhine5);
        }
        // With a start at 601, the whimper still runs on frame 660 and is over once 661 has been
        // handled.
        EXPECT_EQ(d.behaviour.state.whimpering, f < 661) << f;
    }
    EXPECT_EQ(d.voice.played.size(), 1u);
}

TEST(DogBehaviour, AggressiveDogsGrowl)
{
    // Mode argument 5: a growl each frame, neck target 0.
    Dog d;
    d.in.attitude = 1;
    d.in.modeArgument2 = 5;
    d.behaviour.state.neckPitchTarget = 45;
    d.voice.randoms = {0.5};  // picks t = (int)(-2.5) = -2: the third growl
    d.behave(7);
    ASSERT_EQ(d.voice.played.size(), 1u);
    EXPECT_EQ(d.voice.played[0].sound, DogSoundGrowl3);
    EXPECT_EQ(d.voice.played[0].pitch, 0.4);
    EXPECT_EQ(d.behaviour.state.neckPitchTarget, 0.0);
    EXPECT_EQ(d.behaviour.state.jawOpening, -25.0);
    EXPECT_EQ(d.behaviour.state.barkCounter, 1.0);

    // Every 30 frames at phase 5, with r < 0.4: a growl and target 30 - 30 r.
    struct Case
    {
        s64 frame;
        double chance;
        bool growls;
    };
    // 35 and 5 both leave 5 when divided by 30, while 36 leaves 6 and stays silent even with a low
    // draw. At 35 the draw 0.5 is not below 0.4, so nothing happens.
    for (const Case& c : {Case{35, 0.3, true}, Case{35, 0.5, false}, Case{36, 0.1, false}, Case{5, 0.0, true}}) {
        Dog g;
        g.in.attitude = 1;
        g.behaviour.state.neckPitchTarget = 45;
        // The draws are used in this order: whether to growl, which growl, then r for the neck
        // target.
        g.voice.randoms = {c.chance, 0.0 /* growl 1 */, 0.2};
        g.behave(c.frame);
        EXPECT_EQ(g.voice.played.size(), c.growls ? 1u : 0u) << c.frame;
        // With r = 0.2 the target is 30 - 30 x 0.2 = 24; without a growl it keeps the 45 set
        // above.
        EXPECT_EQ(g.behaviour.state.neckPitchTarget, c.growls ? 24.0 : 45.0) << c.frame;
    }

    // Lying: no growl and the target is not changed by the attitude.
    Dog lying;
    lying.in.attitude = 1;
    lying.in.modeArgument2 = 5;
    lying.in.poseMode = 17;
    lying.behave(1);  // lies down (the attitude ran first, standing)
    // The first frame may have growled and moved the neck, so both are reset before the frame
    // under test. Standing, frame 35 would growl on either rule.
    lying.voice.played.clear();
    lying.behaviour.state.neckPitchTarget = 45;
    lying.voice.randoms = {0.0, 0.0};
    lying.behave(35);
    EXPECT_EQ(lying.voice.played.size(), 0u);
    EXPECT_EQ(lying.behaviour.state.neckPitchTarget, 45.0);
}

TEST(DogBehaviour, SoundPicksFollowTheTruncatedDraw)
{
    struct Case
    {
        double r;
        DogSound bark, whine;
    };
    // (int)(-3r) and (int)(-9r): 0 the first, -1 the second ...; the last takes the rest.
    const Case cases[] = {
        {0.0, DogSoundBark1, DogSoundWhine1},
        {0.34, DogSoundBark2, DogSoundWhine4},
        {0.7, DogSoundBark3, DogSoundWhine7},
        {0.999, DogSoundBark3, DogSoundWhine9},
    };
    for (const Case& c : cases) {
        Dog d;
        // bark() and whine() take one draw each, so the number is queued twice.
        d.voice.randoms = {c.r, c.r};
        d.behaviour.bark();
        d.behaviour.whine();
        ASSERT_EQ(d.voice.played.size(), 2u);
        EXPECT_EQ(d.voice.played[0].sound, c.bark) << c.r;
        EXPECT_EQ(d.voice.played[1].sound, c.whine) << c.r;
        EXPECT_EQ(d.behaviour.state.barkCounter, 4.0);
    }
}

TEST(DogBehaviour, HoldFollowsTheLookTargetAndLyingRestoresTheNeck)
{
    Dog d;
    d.in.lookTargetFound = true;
    d.in.lookPoint = Triple(4, 5, 6);
    d.in.poseMode = 3;
    d.behave(1);
    EXPECT_TRUE(d.behaviour.state.hold);
    EXPECT_TRUE(Triple::equal(d.behaviour.state.headTarget, Triple(4, 5, 6)));
    // The same dog goes through all five modes, with 17 and 18 last so that it is lying when the
    // loop ends.
    for (int mode : {8, 10, 21, 17, 18}) {
        d.in.poseMode = mode;
        d.behave(2);
        EXPECT_FALSE(d.behaviour.state.hold) << mode;
    }
    // The dog lay down in mode 17 / 18 above; any other mode gets it up with the rest pitch.
    EXPECT_TRUE(d.behaviour.state.lying);
    d.behaviour.state.neckRestPitch = 120;
    d.in.poseMode = 3;
    d.behave(3);
    EXPECT_FALSE(d.behaviour.state.lying);
    // The rest pitch of 120 comes back as a target of 90, not 120.
    EXPECT_EQ(d.behaviour.state.neckPitchTarget, 90.0);
    EXPECT_EQ(d.voice.stopped.back(), DogSoundSniff);
}

}  // namespace
