// One dummy's motion: its first position, the expected interval and speed of later ones, the walk
// around the focus point within the interval, the jump over long distances, the silence that hides
// it, sitting down and standing up, and the morph its skin shows.
#include "DummyDira/DummyDiraData.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct FixedRandom final : PixDummyDiraRandom
{
    double value = 0.5;
    double nextUnit() override { return value; }
};

class DummyDiraDataTest : public ::testing::Test
{
protected:
    DummyDiraDataTest()
    {
        d.doid = 31;
        d.resetMotion(100.0, &random);
        d.visual.visible = 1;
    }
    bool frameAt(double t) { return d.advance(t, Triple(0, 0, 0), FastOri::identity(), nullptr, &random); }

    FixedRandom random;
    DummyDiraData d;
};

TEST_F(DummyDiraDataTest, TheFirstPositionIsTakenAtOnceAndLaterOnesSetTheSpeed)
{
    d.onPositionUpdate(100.0, Triple(10, 0, 0), FastOri::identity());
    EXPECT_TRUE(d.hasPosition);
    EXPECT_EQ(d.currentPosition.x(), 10.0);
    EXPECT_EQ(d.speed, 0.0);
    EXPECT_EQ(d.expectedInterval, 1.0);
    d.onPositionUpdate(100.5, Triple(12, 0, 0), FastOri::identity());
    EXPECT_NEAR(d.expectedInterval, 0.9, 1e-12);
    EXPECT_NEAR(d.speed, 2.0 / 0.9, 1e-12);
    EXPECT_EQ(d.currentPosition.x(), 10.0) << "it walks there";
    // A target nearer than 0.3 stops it.
    d.onPositionUpdate(101.0, Triple(10.2, 0, 0), FastOri::identity());
    EXPECT_EQ(d.speed, 0.0);
}

TEST_F(DummyDiraDataTest, ItWalksAroundTheFocusToReachTheTargetWithinTheInterval)
{
    d.onPositionUpdate(100.0, Triple(10, 0, 0), FastOri::identity());
    d.onPositionUpdate(100.5, Triple(12, 0, 0), FastOri::identity());
    const u32 c = static_cast<u32>(d.expectedInterval * 30);
    ASSERT_EQ(c, 27u);
    // After k steps the remaining way is (c - 1 - k) / (c - 1) of the whole: half way at 13.
    EXPECT_FALSE(frameAt(100.5 + 13 / 30.0 + 1e-9));
    EXPECT_NEAR(d.currentPosition.x(), 11.0, 1e-9);
    EXPECT_NEAR(d.currentPosition.z(), 0.0, 1e-9);
    EXPECT_EQ(d.lastProcessedStep, 13u);
    EXPECT_FALSE(frameAt(100.5 + 26 / 30.0 + 1e-9));
    EXPECT_NEAR(d.currentPosition.x(), 12.0, 1e-9);
    // The walk phase went on by speed x 0.0125 a step.
    EXPECT_NEAR(d.walkPhase, std::fmod(26 * d.speed * 0.0125, 1.0), 1e-5);
}

TEST_F(DummyDiraDataTest, ATargetBeyond40UnitsIsJumpedTo)
{
    d.onPositionUpdate(100.0, Triple(0, 0, 0), FastOri::identity());
    d.onPositionUpdate(100.5, Triple(41, 0, 0), FastOri::identity());
    frameAt(100.6);
    EXPECT_EQ(d.currentPosition.x(), 41.0);
    EXPECT_EQ(d.speed, 0.0);
    d.onPositionUpdate(101.0, Triple(41, 0, 39.9), FastOri::identity());
    frameAt(101.1);
    EXPECT_GT(d.currentPosition.z(), 0.0) << "39.9 units away it walks";
    EXPECT_LT(d.currentPosition.z(), 39.9);
}

TEST_F(DummyDiraDataTest, ThirtySecondsOfSilenceHideIt)
{
    TestLogCapture log(u"DummyDira");
    d.onPositionUpdate(100.0, Triple(5, 0, 5), FastOri::identity());
    // Frames every two steps, from the end of the expected second on.
    for (int step = 30; step < 900; step += 2)
        ASSERT_FALSE(frameAt(100.0 + step / 30.0 + 1e-9)) << step;
    EXPECT_TRUE(d.hasPosition);
    EXPECT_TRUE(frameAt(100.0 + 900 / 30.0 + 1e-9));
    EXPECT_FALSE(d.hasPosition);
    EXPECT_TRUE(log.contains(u"Making Doid 31 invisible since we haven't heard about it in over 30."));
}

TEST_F(DummyDiraDataTest, SilenceSeenOnlyAfterALongGapKeepsThePosition)
{
    d.onPositionUpdate(100.0, Triple(5, 0, 5), FastOri::identity());
    // The first frame after the update comes 40 s later: not steady frames, so it stays.
    EXPECT_FALSE(frameAt(140.0));
    EXPECT_TRUE(d.hasPosition);
    EXPECT_EQ(d.speed, 0.0);
    // Time going back only moves the update's time.
    EXPECT_FALSE(frameAt(90.0));
    EXPECT_EQ(d.lastUpdateTime, 90.0);
}

TEST_F(DummyDiraDataTest, ASeatedLookSitsDownAndStandsUpAgain)
{
    d.onPositionUpdate(100.0, Triple(0, 0, 0), FastOri::identity());
    d.visual.objectState = DummyDiraObjectStateSeated;
    const Triple front = FastOri::identity().front();
    frameAt(100.01);
    EXPECT_EQ(d.seatState, DummyDiraSeatApproach);
    EXPECT_NEAR(d.targetPosition.x(), front.x(), 1e-12);
    EXPECT_NEAR(d.targetPosition.z(), front.z(), 1e-12);
    // Standing still and facing the seat: it settles.
    d.speed = 0.0;
    frameAt(100.02);
    EXPECT_EQ(d.seatBlend, 1.0f);
    frameAt(100.03);
    EXPECT_EQ(d.seatState, DummyDiraSeatSettle);
    EXPECT_EQ(d.seatBlend, 0.0f);
    for (int i = 0; i < 10 && d.seatState == DummyDiraSeatSettle; ++i)
        frameAt(100.04 + i * 0.01);
    EXPECT_EQ(d.seatState, DummyDiraSeatSeated);
    EXPECT_EQ(d.seatBlend, 1.0f);
    // Seated, the seat morph shows with the blend.
    const int all[5] = {0, 1, 2, 3, 4};
    float weight = 0;
    EXPECT_EQ(d.selectMorph(0, 0, all, &weight), DummyDiraMorphSeated);
    EXPECT_EQ(weight, 1.0f);
    // The look says standing: it rises, the blend falling by 0.133 a frame.
    d.visual.objectState = 0;
    d.leaveSeat();
    EXPECT_EQ(d.seatState, DummyDiraSeatRise);
    frameAt(101.0);
    EXPECT_NEAR(d.seatBlend, 1.0f - 0.133f, 1e-6);
    for (int i = 0; i < 8; ++i)
        frameAt(101.1 + i * 0.01);
    EXPECT_EQ(d.seatState, DummyDiraSeatNone);
    EXPECT_EQ(d.seatBlend, 0.0f);
}

TEST_F(DummyDiraDataTest, LeavingTheSeatWhileApproachingGivesItUp)
{
    d.seatState = DummyDiraSeatApproach;
    d.seatBlend = 1.0f;
    d.leaveSeat();
    EXPECT_EQ(d.seatState, DummyDiraSeatNone);
    EXPECT_EQ(d.seatBlend, 0.0f);
    d.seatState = DummyDiraSeatSettle;
    d.leaveSeat();
    EXPECT_EQ(d.seatState, DummyDiraSeatRise);
    // A seated dummy that moves faster than 0.1 rises.
    d.seatState = DummyDiraSeatSeated;
    d.onPositionUpdate(100.0, Triple(0, 0, 0), FastOri::identity());
    d.onPositionUpdate(101.0, Triple(3, 0, 0), FastOri::identity());
    EXPECT_EQ(d.seatState, DummyDiraSeatRise);
}

TEST_F(DummyDiraDataTest, WalkingAndStandingPickTheirMorphs)
{
    const int all[5] = {0, 1, 2, 3, 4};
    float weight = 0;
    d.speed = 1.0;
    struct Case
    {
        float phase;
        int morph;
        float weight;
    };
    for (const Case& c : {Case{0.25f, DummyDiraMorphWalk1, 1.0f}, Case{0.5f, DummyDiraMorphWalk2, 0.0f},
                          Case{0.75f, DummyDiraMorphWalk2, 1.0f}, Case{0.125f, DummyDiraMorphWalk1, 0.5f}}) {
        d.walkPhase = c.phase;
        EXPECT_EQ(d.selectMorph(0, 0, all, &weight), c.morph) << c.phase;
        EXPECT_FLOAT_EQ(weight, c.weight) << c.phase;
    }
    // Only the first group of the first list; a morph the asset lacks is none.
    EXPECT_EQ(d.selectMorph(1, 0, all, &weight), -1);
    EXPECT_EQ(d.selectMorph(0, 2, all, &weight), -1);
    const int noWalk[5] = {0, 1, -1, -1, 4};
    d.walkPhase = 0.25f;
    EXPECT_EQ(d.selectMorph(0, 0, noWalk, &weight), -1);
    EXPECT_EQ(weight, 0.0f);
    // Standing: the sway drifts towards the idle target (0.8 here) and leans right.
    d.speed = 0.0;
    d.walkPhase = 0.0f;
    d.idleTarget = 0.8f;
    d.idleSway = 0.7f;
    EXPECT_EQ(d.selectMorph(0, 0, all, &weight), DummyDiraMorphRight);
    EXPECT_NEAR(d.idleSway, 0.71f, 1e-6);
    EXPECT_NEAR(weight, 2 * (0.71f - 0.5f), 1e-6);
    d.idleTarget = 0.0f;
    d.idleSway = 0.2f;
    EXPECT_EQ(d.selectMorph(0, 0, all, &weight), DummyDiraMorphLeft);
    EXPECT_NEAR(weight, 1 - 2 * 0.18f, 1e-6);
    // Stopping mid-stride: the phase settles on the nearer end of the stride.
    d.walkPhase = 0.4f;
    d.selectMorph(0, 0, all, &weight);
    EXPECT_NEAR(d.walkPhase, 0.15f * 0.5f + 0.85f * 0.4f, 1e-6);
}

TEST_F(DummyDiraDataTest, TheWalkPhaseWrapsIntoZeroToOne)
{
    d.speed = 40.0;
    d.walkPhase = 0.75f;
    d.advanceWalkPhase();
    EXPECT_NEAR(d.walkPhase, 0.25f, 1e-6);
    d.speed = 0.0;
    d.advanceWalkPhase();
    EXPECT_NEAR(d.walkPhase, 0.25f, 1e-6);
}

}  // namespace
