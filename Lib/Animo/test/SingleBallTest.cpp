// The point mass and the ball around it: forces, damping, limits, run modes, and what is refused
// before the point mass exists.
#include "Animo/SingleBall.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {

// A ball in RunModeOperating after the given settings.
struct BallScope
{
    // The ball is still in RunModeReboot here, so settings made before setRunMode wait as pending
    // values; each test switches the mode itself.
    BallScope() : ball(NewSingleBall()) {}
    ~BallScope() { ball->deleteMe(); }
    SingleBall* operator->() const { return ball; }
    SingleBall* ball;
};

// A step lasts 1/30 s: 30 / 1 / 30 adds velocity 1, and the position then moves by the new
// velocity, 1 / 30, not by the old one of 0.
TEST(SingleBall, ForceOfThirtyOnUnitMassGivesUnitVelocityInOneStep)
{
    BallScope ball;
    ball->setMass(1.0);
    ball->setDamping(0.0);
    ball->setRunMode(RunModeOperating);
    ball->addForce(30.0);
    ball->step();
    EXPECT_DOUBLE_EQ(ball->velocity(), 1.0);
    EXPECT_DOUBLE_EQ(ball->position(), 1.0 / 30.0);
    // The force is used up by the step.
    ball->step();
    EXPECT_DOUBLE_EQ(ball->velocity(), 1.0);
    EXPECT_DOUBLE_EQ(ball->position(), 2.0 / 30.0);
}

// Leaves mass and damping unset and expects the same velocity as with 1 and 0 set outright; a mass
// of 2 would give 0.5.
TEST(SingleBall, MassAndDampingStartAtOneAndZero)
{
    BallScope ball;
    ball->setRunMode(RunModeOperating);
    EXPECT_EQ(ball->mass(), 1.0);
    ball->addForce(30.0);
    ball->step();
    EXPECT_DOUBLE_EQ(ball->velocity(), 1.0);
}

// The damping must also cancel what the waiting force is about to add. With -1000 on mass 2.5 the
// step would change the velocity by about -13.3, and that goes together with the initial 4.
TEST(SingleBall, FullDampingStopsTheBallWhateverTheForce)
{
    for (double force : {0.0, 30.0, -1000.0}) {
        BallScope ball;
        ball->setMass(2.5);
        ball->setVelocity(4.0);
        ball->setDamping(1.0);
        ball->setRunMode(RunModeOperating);
        ball->addForce(force);
        ball->step();
        EXPECT_NEAR(ball->velocity(), 0.0, 1e-12) << force;
    }
}

TEST(SingleBall, HalfDampingHalvesTheUndampedVelocity)
{
    BallScope ball;
    ball->setMass(2.0);
    ball->setVelocity(3.0);
    ball->setDamping(0.5);
    ball->setRunMode(RunModeOperating);
    ball->addForce(60.0);
    ball->step();
    // Undamped: 3 + 60 / 2 / 30 = 4.
    EXPECT_NEAR(ball->velocity(), 2.0, 1e-12);
}

// Each outer case starts 0.1 inside its limit and moves 30 / 30 = 1 in the step, so 4.9 becomes
// 5.9 and passes 5. A clamp then puts the ball on the limit and stops it; a reset moves it to the
// reset position and leaves the velocity alone.
TEST(SingleBall, LimitsClampOrReset)
{
    struct Case
    {
        const char* what;
        bool upper;
        bool reset;
        double start;
        double velocity;
        double expectPosition;
        double expectVelocity;
    };
    // Limit 5 above, -5 below; resets jump to 2 or -2.
    const Case cases[] = {
        {"upper clamp", true, false, 4.9, 30.0, 5.0, 0.0},
        {"upper reset keeps the velocity", true, true, 4.9, 30.0, 2.0, 30.0},
        {"lower clamp", false, false, -4.9, -30.0, -5.0, 0.0},
        {"lower reset keeps the velocity", false, true, -4.9, -30.0, -2.0, -30.0},
        {"inside the limits", true, false, 0.0, 3.0, 0.1, 3.0},
    };
    for (const Case& c : cases) {
        BallScope ball;
        // Set while the ball is in RunModeReboot, so this also shows that limits survive the way
        // up to RunModeOperating.
        if (c.upper)
            c.reset ? ball->setUpperReset(5.0, 2.0) : ball->setUpperLimit(5.0);
        else
            c.reset ? ball->setLowerReset(-5.0, -2.0) : ball->setLowerLimit(-5.0);
        ball->setPosition(c.start);
        ball->setVelocity(c.velocity);
        ball->setRunMode(RunModeOperating);
        ball->step();
        EXPECT_NEAR(ball->position(), c.expectPosition, 1e-12) << c.what;
        // Without force or damping the velocity passes through unchanged or becomes 0, so it is
        // compared exactly, while the position is a sum and needs a tolerance.
        EXPECT_EQ(ball->velocity(), c.expectVelocity) << c.what;
    }
}

TEST(SingleBall, SettingOneModeOfASideClearsTheOther)
{
    BallScope ball;
    ball->setUpperReset(5.0, 2.0);
    // Comes after the reset and must replace it: from 6 the ball lands on 5, not on the reset
    // position 2.
    ball->setUpperLimit(5.0);
    ball->setRunMode(RunModeOperating);
    ball->setPosition(6.0);
    ball->step();
    EXPECT_EQ(ball->position(), 5.0);
    ball->clearUpperLimit();
    ball->setPosition(6.0);
    ball->step();
    EXPECT_EQ(ball->position(), 6.0);
}

// The velocity is set to 0 before each step, so only a limit could move the ball, even at 1e300.
TEST(SingleBall, LimitsStartInactive)
{
    BallScope ball;
    ball->setRunMode(RunModeOperating);
    for (double position : {1e300, -1e300, 0.0}) {
        ball->setPosition(position);
        ball->setVelocity(0.0);
        ball->step();
        EXPECT_EQ(ball->position(), position);
    }
}

TEST(SingleBall, RunModesPassOneAtATime)
{
    BallScope ball;
    EXPECT_EQ(ball->runMode(), RunModeReboot);
    ball->setPosition(7.0);
    ball->setVelocity(-3.0);
    ball->setMass(4.0);
    ball->setUpperLimit(8.0);
    ball->setRunMode(RunModeOperating);
    EXPECT_EQ(ball->runMode(), RunModeOperating);
    EXPECT_EQ(ball->position(), 7.0);
    EXPECT_EQ(ball->velocity(), -3.0);
    EXPECT_EQ(ball->mass(), 4.0);

    // 3 to 1 passes through 2: the point mass goes and so do the limit modes.
    ball->setRunMode(RunModeReboot);
    EXPECT_EQ(ball->runMode(), RunModeReboot);
    {
        // The earlier position 7 is gone with the point mass, so the reader answers 0 and logs the
        // refusal.
        TestLogCapture log(u"Animation");
        EXPECT_EQ(ball->position(), 0.0);
        EXPECT_TRUE(log.contains(std::string("position refused")));
    }
    ball->setRunMode(RunModeFrozen);
    ball->setPosition(9.0);
    ball->setVelocity(6.0);
    // 9 + 6 / 30 = 9.2. The upper limit of 8 set earlier would have clamped this, so the result
    // also proves that the limit was cleared, and that a ball in RunModeFrozen can be stepped.
    ball->step();
    EXPECT_DOUBLE_EQ(ball->position(), 9.2);

    // A new mass keeps position and velocity.
    ball->setMass(8.0);
    EXPECT_DOUBLE_EQ(ball->position(), 9.2);
    EXPECT_EQ(ball->velocity(), 6.0);
    // 240 / 8 / 30 = 1 on top of 6 gives 7, so the new mass is the one in use.
    ball->addForce(240.0);
    ball->step();
    EXPECT_DOUBLE_EQ(ball->velocity(), 7.0);
}

TEST(SingleBall, OperationsOnTheMissingPointMassAreRefused)
{
    BallScope ball;
    TestLogCapture log(u"Animation");
    ball->addForce(30.0);
    ball->step();
    EXPECT_EQ(ball->velocity(), 0.0);
    EXPECT_EQ(ball->position(), 0.0);
    EXPECT_EQ(ball->mass(), 0.0);
    // Each refusal names its operation in the log, so the names here have to match the method
    // names.
    for (const char* operation : {"addForce", "step", "velocity", "position", "mass"})
        EXPECT_TRUE(log.contains(std::string(operation) + " refused")) << operation;
    // The refused force does not reach the point mass made later.
    ball->setRunMode(RunModeOperating);
    ball->step();
    EXPECT_EQ(ball->velocity(), 0.0);
}

TEST(SingleBall, UnknownRunModeIsRefused)
{
    BallScope ball;
    TestLogCapture log(u"Animation");
    ball->setRunMode(RunModeNull);
    EXPECT_EQ(ball->runMode(), RunModeReboot);
    EXPECT_TRUE(log.contains(std::string("no run mode 0")));
}

} // namespace
