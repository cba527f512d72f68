// Expected scores come from test/hovercraft_scoring.py (the scoring curves with the default
// parameters).
#include "Hovercraft/HovercraftScoringBrainHelper.h"

#include "RecordingHovercraftScoringLink.h"
#include "ScriptConfigTable.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr double HeldThirty = 2.7411011265922482;
// The board's orientation is held in single precision: each step's measured angle is off by up to
// about 1e-4 degrees, which moves a score by less than this.
constexpr double RotationRounding = 2e-4;

class HovercraftScoringTest : public ::testing::Test
{
protected:
    HovercraftScoringTest()
    {
        HovercraftTrickDef* t = link.tuningRecord.tricks;
        t[0] = {};
        t[0].defined = true;
        t[0].keyMask = HovercraftKeyForward;
        t[0].canLand = true;
        t[1] = t[0];
        t[1].keyMask = HovercraftKeyLeft;
        t[1].canLand = false;
        t[2] = t[0];
        t[2].keyMask = HovercraftKeyRight;
        scorer.initialize();
    }

    // One trick step holding the keys, in trick mode or as an airborne trick.
    void trickStep(u32 keys, bool trickMode = true)
    {
        HovercraftControl& c = link.control;
        c = {};
        c.forward = keys & HovercraftKeyForward;
        c.left = keys & HovercraftKeyLeft;
        c.right = keys & HovercraftKeyRight;
        c.trickMode = trickMode;
        c.airborneTrick = !trickMode;
        scorer.step();
    }
    void hold(u32 keys, int steps, bool trickMode = true)
    {
        for (int i = 0; i < steps; ++i)
            trickStep(keys, trickMode);
    }
    // A step without trick flags; the score it publishes, or -1 when no trick completed.
    double finish()
    {
        link.control = {};
        scorer.step();
        return scorer.trickComplete() ? scorer.completedScore() : -1.0;
    }
    // Trick steps turning the board by degrees a step about the axis, from where it stood when the
    // axis was last chosen (each orientation made afresh, so that its rounding does not add up).
    void turn(const Triple& axis, double degrees, int steps)
    {
        if (Triple::dotProduct(axis_, axis) < 0.5) {
            axis_ = axis;
            base_ = link.state.orientation;
            turned_ = 0.0;
        }
        for (int i = 0; i < steps; ++i) {
            turned_ += degrees;
            FastOri by;
            by.setAxisAngle(axis, turned_);
            link.state.orientation = base_;
            link.state.orientation.postApply(by);
            trickStep(0);
        }
    }
    void level()
    {
        link.state.orientation.setIdentity();
        axis_ = Triple(0, 0, 0);
    }

    Triple axis_{0, 0, 0};
    FastOri base_{0, 0, 0, 1};
    double turned_ = 0.0;

    ScriptConfigTable script;
    TestLogCapture log{u"Hovercraft"};
    RecordingHovercraftScoringLink link;
    HovercraftScoringBrainHelper scorer{&link};
};

TEST_F(HovercraftScoringTest, APoseScoresByItsHeldCountAndHalvesEachTimeItEnds)
{
    const struct { int steps; bool trickMode; double first; } cases[] = {
        {31, true, HeldThirty},           // held count 30
        {15, true, 0.0},                  // held count 14: below the minimum
        {16, true, 1.0},                  // held count 15: the minimum's points
        {31, false, 0.75 * HeldThirty},   // an airborne trick outside trick mode
        {60, true, 5.0},                  // beyond the maximum
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        scorer.reset();
        hold(HovercraftKeyForward, c.steps, c.trickMode);
        trickStep(HovercraftKeyRight, c.trickMode);  // ends the pose; right becomes current
        EXPECT_NEAR(scorer.total(), c.first, 1e-12);
        // The same pose again, held 30, then again: half, then a quarter of its points.
        const double type = c.trickMode ? 1.0 : 0.75;
        hold(HovercraftKeyForward, 31, c.trickMode);
        trickStep(HovercraftKeyRight, c.trickMode);
        EXPECT_NEAR(scorer.total(), c.first + 0.5 * type * HeldThirty, 1e-12);
        hold(HovercraftKeyForward, 31, c.trickMode);
        trickStep(HovercraftKeyRight, c.trickMode);
        EXPECT_NEAR(scorer.total(), c.first + 0.75 * type * HeldThirty, 1e-12);
        // A pose still held when the trick ends is not evaluated; the trick is long enough for no
        // bonus and lands level.
        EXPECT_NEAR(finish(), c.first + 0.75 * type * HeldThirty, 1e-12);
    }
    EXPECT_TRUE(log.has(u"Pose Evaluation score:2.741101 typemult:1.000000 mult:1.000000 total:2.741101\n", 5));
    EXPECT_TRUE(log.has(u"Pose Evaluation score:0.000000 typemult:1.000000 mult:1.000000 total:0.000000\n", 5));
    EXPECT_TRUE(log.has(u"Pose Evaluation score:2.741101 typemult:0.750000 mult:0.500000 total:3.083739\n", 5));
    EXPECT_TRUE(log.has(u"Trick Start\n", 5));
}

TEST_F(HovercraftScoringTest, KeysThatMatchNoTrickScoreOnlyRotationsBonusAndLanding)
{
    hold(HovercraftKeyForward | HovercraftKeyLeft, 40);
    EXPECT_EQ(log.count(u"Pose Evaluation"), 0);
    EXPECT_EQ(finish(), 0.0);
    EXPECT_TRUE(log.has(u"Trick Complete total score:0.000000\n"));
}

TEST_F(HovercraftScoringTest, AFixedRotationScoresItsTurnsAndAFinishNearTwiceTheArc)
{
    const Triple flip(1, 0, 0), yaw(0, 1, 0);
    const struct { Triple axis; int steps; double points, finish, yaw; } cases[] = {
        {flip, 36, 0.66148364032053009, 1.0, 1.0},
        {flip, 45, 0.78487628279284238, 0.02, 1.0},
        {flip, 27, 0.56119085721355844, 0.02, 1.0},
        {flip, 14, 0.0, 0.0, 1.0},              // 0.39 turns: below the minimum
        {yaw, 36, 0.66148364032053009, 1.0, 0.75},  // a flat yaw
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        level();
        hold(0, 20);                  // past the start's no-land countdown
        turn(c.axis, 10.0, 1);        // the rotation starts: nothing counted yet
        turn(c.axis, 10.0, c.steps);  // 10 degrees a step
        turn(c.axis, 0.5, 1);         // too slow: the rotation ends with its finish
        EXPECT_FALSE(scorer.rotating());
        level();
        EXPECT_NEAR(finish(), c.yaw * c.points + c.finish, RotationRounding);
    }
    // The points before the yaw multiplier, then the finish and the type multiplier.
    EXPECT_EQ(log.count(u"Fixed Rotation score:0.661"), 2);
    EXPECT_EQ(log.count(u" finish:1.000000 typemult:1.000000 total:1.661"), 1);
    EXPECT_EQ(log.count(u" finish:1.000000 typemult:1.000000 total:1.496"), 1);
}

TEST_F(HovercraftScoringTest, ARotationStillTurningWhenTheTrickEndsIsEvaluatedOutsideTrickModeToo)
{
    hold(0, 20, false);
    for (int i = 1; i <= 37; ++i) {
        link.state.orientation.setAxisAngle(Triple(1, 0, 0), 10.0 * i);
        trickStep(0, false);
    }
    EXPECT_TRUE(scorer.rotating());
    level();
    EXPECT_NEAR(finish(), 0.75 * (0.66148364032053009 + 1.0), RotationRounding);
}

TEST_F(HovercraftScoringTest, AChangeOfAxisEvaluatesWithoutTheFinishAndCountsAgain)
{
    hold(0, 20);
    turn(Triple(1, 0, 0), 10.0, 28);  // start, then 27 steps: 0.75 turns
    turn(Triple(0, 0, 1), 10.0, 1);   // the axis changes: evaluated without the finish
    EXPECT_NEAR(scorer.total(), 0.56119085721355844, RotationRounding);
    EXPECT_EQ(scorer.accumulatedRotation(), 0.0);
    EXPECT_EQ(log.count(u"Fixed Rotation score:0.561"), 1);
    EXPECT_EQ(log.count(u" typemult:1.000000 total:0.561"), 1);
    EXPECT_EQ(log.count(u"finish:"), 0);
    turn(Triple(0, 0, 1), 10.0, 36);  // one more turn about the new axis
    level();
    EXPECT_NEAR(finish(), 0.56119085721355844 + 0.66148364032053009 + 1.0, RotationRounding);
}

TEST_F(HovercraftScoringTest, ANoLandPoseShortlyBeforeTheEndEarnsABonus)
{
    const struct { int after; double bonus; } cases[] = {{10, 0.275}, {19, 0.0725}, {20, 0.0}, {30, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        hold(0, 25);                   // long enough that the start's countdown ran out
        trickStep(HovercraftKeyLeft);  // a pose that cannot be landed
        hold(0, c.after);
        EXPECT_NEAR(finish(), c.bonus, 1e-12);
    }
    EXPECT_TRUE(log.has(u"No land trick bonus score:0.275000 total:0.275000\n", 5));
    // A trick shorter than the countdown earns it without such a pose: one step, 19 left.
    trickStep(0);
    EXPECT_NEAR(finish(), 0.4775, 1e-12);
}

TEST_F(HovercraftScoringTest, TheLandingScalesTheTotalByTheBoardsAlignment)
{
    const std::string level = "{}";
    const struct { const char* config; double roll; double factor; } cases[] = {
        {"{}", 0.0, 1.0},
        {"{}", 60.0, 0.5},
        {"{landingScoreMinimum = 0.6}", 60.0, 0.0},
        {"{landingScoreMinimum = 0.5}", 60.0, 0.0},  // at the minimum
        {"{landingScoreMultiplier = 0.5}", 60.0, 0.75},
        {"{landingScoreMultiplier = 1.5}", 60.0, 0.5},
        {"{trickScoreMultiplier = 2}", 0.0, 2.0},
        {"{}", 180.0, 0.0},  // upside down
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.config) + " " + std::to_string(c.roll));
        link.config = script.make(c.config);
        scorer.initialize();
        link.state.orientation.setIdentity();
        trickStep(0);
        link.state.orientation.setAxisAngle(Triple(0, 0, 1), c.roll);  // about the board's length
        EXPECT_NEAR(finish(), 0.4775 * c.factor, 1e-12);
    }
}

TEST_F(HovercraftScoringTest, ABallInTheAirLandsAtItsPosition)
{
    // The rear ball has no contact and hangs a metre above where its contact would be: the length
    // from the front contact rises at 45 degrees, and the level board's up meets the up left after
    // removing that length at 45 degrees.
    link.records[1].contact.kind = 1;
    link.balls[1] = Triple(0, 0, 0.5);
    trickStep(0);
    EXPECT_NEAR(finish(), 0.4775 * 0.70710678118654757, 1e-12);
}

TEST_F(HovercraftScoringTest, MissingOrDegenerateLandingDataPublishesTheTotalUnscaled)
{
    link.state.orientation.setAxisAngle(Triple(0, 0, 1), 60.0);
    trickStep(0);
    link.hasRecords = false;
    EXPECT_NEAR(finish(), 0.4775, 1e-12);
    EXPECT_TRUE(log.has(u"Missing state unable to evaluate landing\n", 5));

    link.hasRecords = true;
    trickStep(0);
    link.state.hasOrientation = false;
    EXPECT_NEAR(finish(), 0.4775, 1e-12);
    EXPECT_EQ(log.count(u"Missing state unable to evaluate landing\n"), 2);

    link.state.hasOrientation = true;
    link.records[1].contact.point = link.records[0].contact.point;
    trickStep(0);
    EXPECT_NEAR(finish(), 0.4775, 1e-12);
    EXPECT_TRUE(log.has(u"Bad Landing data total:0.477500\n", 5));
}

TEST_F(HovercraftScoringTest, TheResultStartsClearedAndLastsOneStep)
{
    EXPECT_FALSE(scorer.trickComplete());
    EXPECT_EQ(scorer.completedScore(), 0.0);
    trickStep(0);
    EXPECT_GT(finish(), 0.0);
    EXPECT_EQ(finish(), -1.0);
    EXPECT_EQ(scorer.completedScore(), 0.0);
}

TEST_F(HovercraftScoringTest, NoControlRecordEndsTheTrick)
{
    trickStep(0);
    link.hasControl = false;
    scorer.step();
    EXPECT_TRUE(scorer.trickComplete());
    EXPECT_NEAR(scorer.completedScore(), 0.4775, 1e-12);
}

TEST_F(HovercraftScoringTest, WithoutARiderOrWhileGrabbedNoTrickCompletes)
{
    trickStep(0);
    EXPECT_GT(finish(), 0.0);
    // Grabbed: every step only resets and leaves the earlier result.
    link.carrying = 2;
    trickStep(0);
    EXPECT_TRUE(scorer.trickComplete());
    EXPECT_FALSE(scorer.trickStarted());
    link.carrying = 1;
    link.driver = 0;
    hold(HovercraftKeyForward, 40);
    EXPECT_EQ(scorer.total(), 0.0);
    EXPECT_EQ(finish(), -1.0);
}

TEST_F(HovercraftScoringTest, ATrickStepWithoutTheStateRecordAddsNoPoints)
{
    hold(HovercraftKeyForward, 31);
    link.hasState = false;
    trickStep(HovercraftKeyRight);  // would end the held pose
    EXPECT_EQ(scorer.total(), 0.0);
    link.hasState = true;
    trickStep(HovercraftKeyRight);
    EXPECT_NEAR(scorer.total(), HeldThirty, 1e-12);
}

TEST_F(HovercraftScoringTest, ParametersComeFromTheConfigurationWhereTheyAreNumbers)
{
    link.config = script.make(
        "{trickFrequencyMultiplier = 0.25, flatYawMultiplier = 'x', simpleTrickMultiplier = 0.5,"
        " poseDesc = {stepsAtMinimum = 3.9, stepsAtMaximum = 'many', pointsAtMaximum = 7},"
        " fixedRotationEval = 4,"
        " fixedRotationFinishEval = {scoringArcAtWhichRiderGetsMostPoints = 0.5, curveExponent = {}},"
        " noLandTrickBonus = {maxStepsToGetBonus = 8, pointsAtMinimum = 2}}");
    scorer.initialize();
    const auto& p = scorer.parameters();
    EXPECT_EQ(p.trickFrequencyMultiplier, 0.25);
    EXPECT_EQ(p.flatYawMultiplier, 0.0);  // present, not a number
    EXPECT_EQ(p.simpleTrickMultiplier, 0.5);
    EXPECT_EQ(p.landingScoreMultiplier, 1.0);
    EXPECT_EQ(p.stepsAtMinimum, 3u);
    EXPECT_EQ(p.stepsAtMaximum, 45u);
    EXPECT_EQ(p.pose.pointsAtMaximum, 7.0);
    EXPECT_EQ(p.pose.exponent, 1.2);
    EXPECT_EQ(p.rotationsAtMinimum, 0.5);  // not a table: every default
    EXPECT_EQ(p.axisAligmentMinimum, 0.65);
    EXPECT_EQ(p.scoringArc, 0.5);
    EXPECT_EQ(p.finish.exponent, 3.0);
    EXPECT_EQ(p.maxStepsToGetBonus, 8u);
    EXPECT_EQ(p.noLand.pointsAtMinimum, 2.0);
    // The countdown starts at the configured count: one trick step leaves 7 of 8.
    trickStep(0);
    EXPECT_NEAR(finish(), 2.0 + (0.05 - 2.0) * (1.0 / 8.0), 1e-12);
}

}  // namespace
