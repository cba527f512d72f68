// The single ball: advancing on demand, contacts and targets along its path in report order, and
// the announced hit.
#include "Roviv/RovivSingleBall.h"

#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "RovivClockEnvironment.h"
#include "RovivTestTesters.h"
#include "TestLogCapture.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Report
{
    s64 step;
    u64 value;
    bool expected;
    double distance;
};

struct Recorder : PixRovivSingleBallUser
{
    std::vector<Report> reports;
    void collided(s64 step, u64 value, bool expected, const RovivContactSlot& slot) override
    {
        reports.push_back({step, value, expected, slot.distance});
    }
};

struct Owner : PixRovivTargetOwner
{
    PixRovivTargetTester* tester = nullptr;
    PixRovivTargetTester* targetTester() override { return tester; }
};

// A box whose face at x = 5 stands across the path along +x.
struct WallAtFive : RovivTestBox
{
    WallAtFive()
    {
        doid = 1;
        lo.set(5, -1, -1);
        hi.set(6, 1, 1);
    }
};

// A small light ball reporting to the user.
void SetUpBall(PoxRovivSingleBall* ball, Recorder* user)
{
    ball->setSingleBallUser(user);
    ball->setDoid(99);
    ball->setMass(0.01);
    ball->setRadius(0.05);
    ball->setMinHitRadius(0.05);
}

struct SingleFixture : ::testing::Test
{
    SingleFixture()
    {
        FidEnableFidsInThread();
        clock.currentStepNumber = 100;
        clock.stateWindowLow = -20;
        clock.stateWindowHigh = 19;
        ball = NewRovivSingleBall();
        ball->setServices(&dir, &clock, nullptr);
        SetUpBall(ball, &user);
    }
    ~SingleFixture() override { ball->releaseSubthob(); }

    TestWobClock clock;
    RovivTestDirectory dir;
    Recorder user;
    PoxRovivSingleBall* ball;
};

} // namespace

TEST_F(SingleFixture, AdvanceOutsideTheWindowOnlyMovesTheStep)
{
    ball->setPosVel(100, Triple(1, 2, 3), Triple(30, 0, 0));
    ball->advanceTo(200);
    EXPECT_EQ(ball->contactState()->step, 200);
    EXPECT_EQ(ball->contactState()->positionAfter.x(), 1.0);
    EXPECT_TRUE(user.reports.empty());
}

TEST_F(SingleFixture, WithoutTargetsTheBallMovesByItsVelocity)
{
    // The default thin medium has no gravity, and without drag the ball goes 1 m per step.
    ball->setThinMediumDragGain(0.0);
    ball->setPosVel(100, Triple(0, 10, 0), Triple(30, 0, 0));
    Triple p;
    ball->positionAt(&p, 103);
    EXPECT_NEAR(p.x(), 3.0, 1e-12);
    EXPECT_EQ(p.y(), 10.0);
    EXPECT_TRUE(user.reports.empty());
    // A floor just below: the contact is reported with the step as value.
    RovivTestPlane floor;
    floor.doid = 5;
    floor.offset = 9.96;
    dir.shapes = {&floor};
    ball->advanceTo(104);
    ASSERT_FALSE(user.reports.empty());
    EXPECT_EQ(user.reports[0].step, 104);
    EXPECT_EQ(user.reports[0].value, 104u);
    EXPECT_FALSE(user.reports[0].expected);
}

TEST_F(SingleFixture, TargetsBeforeTheHitAreReportedFirstAndTargetsBehindItNot)
{
    WallAtFive wall;
    RovivTestSphere before, behind;
    before.cls = behind.cls = 2; // crossed, but not a hit for the sweep
    before.doid = 2;
    before.id = 222;
    before.at.set(3, 0, 0);
    before.radius = 0.5;
    behind.doid = 3;
    behind.id = 333;
    behind.at.set(8, 0, 0);
    behind.radius = 0.5;
    dir.shapes = {&behind, &wall, &before};
    ball->setThinMediumDragGain(0.0);
    ball->setPosVel(100, Triple(0, 0, 0), Triple(300, 0, 0)); // 10 m per step
    ball->advanceTo(101);
    ASSERT_EQ(user.reports.size(), 2u);
    EXPECT_EQ(user.reports[0].value, 222u);
    EXPECT_NEAR(user.reports[0].distance, 2.5, 1e-9); // the surface point along the path
    EXPECT_EQ(user.reports[1].value, 100u);            // the hit: the contact state's step
    EXPECT_NEAR(user.reports[1].distance, 5.0, 1e-9);
    // The ball stops on the wall's face and bounces back (bounce 0.5 x 1).
    EXPECT_NEAR(ball->contactState()->positionAfter.x(), 4.95, 1e-9);
    EXPECT_NEAR(ball->contactState()->velocityAfter.x(), -150.0, 1e-9);
}

TEST_F(SingleFixture, AnnouncedHitIsReportedBeforeTheSameTestersOwn)
{
    WallAtFive wall;
    dir.shapes = {&wall};
    Owner owner;
    owner.tester = &wall;
    ball->setThinMediumDragGain(0.0);
    ball->setPosVel(100, Triple(0, 0, 0), Triple(300, 0, 0));
    ball->expectHit(101, 99, &owner);
    ball->advanceTo(101);
    ASSERT_EQ(user.reports.size(), 2u);
    EXPECT_TRUE(user.reports[0].expected);
    EXPECT_EQ(user.reports[0].value, 99u);
    EXPECT_FALSE(user.reports[1].expected);
    EXPECT_EQ(user.reports[1].value, 100u);
}

TEST_F(SingleFixture, AnnouncedHitWithAShadowOutsideTheWindowIsDropped)
{
    TestLogCapture log;
    Owner owner;
    ball->setPosVel(100, Triple(0, 0, 0), Triple(30, 0, 0));
    ball->expectHit(101, 50, &owner);
    ball->advanceTo(101);
    EXPECT_TRUE(log.contains(std::string("Bullet 99: expected hit shadow is out of window; discarding hit request"), 4));
    EXPECT_TRUE(user.reports.empty());
}

TEST_F(SingleFixture, MassOfZeroIsRefused)
{
    EXPECT_FALSE(ball->setMass(0.0));
    EXPECT_FALSE(ball->setMass(-2.0));
    EXPECT_EQ(ball->contactState()->mass, 0.01);
    ball->setRadius(0.25);
    EXPECT_EQ(PoxRovivSingleBall::sharedRadius(), 0.25);
}

TEST_F(SingleFixture, ExpectHitAndRedoStepsBackAndComputesTheStepAgain)
{
    WallAtFive wall;
    dir.shapes = {&wall};
    Owner owner;
    owner.tester = &wall;
    ball->setThinMediumDragGain(0.0);
    ball->setPosVel(100, Triple(0, 0, 0), Triple(300, 0, 0));
    ball->advanceTo(101);
    ASSERT_EQ(user.reports.size(), 1u); // the wall, not announced
    EXPECT_FALSE(user.reports[0].expected);
    // Announced afterwards for the step already taken: step 101 is computed again from step 100.
    ball->expectHitAndRedo(101, 99, &owner);
    ASSERT_EQ(user.reports.size(), 3u);
    EXPECT_TRUE(user.reports[1].expected);
    EXPECT_EQ(user.reports[1].value, 99u);
    EXPECT_EQ(user.reports[2].value, 100u);
    EXPECT_EQ(ball->contactState()->step, 101);
    EXPECT_NEAR(ball->contactState()->positionAfter.x(), 4.95, 1e-9);
}

TEST(RovivSingleBallEnvironmentTest, ClockDirectoryAndCompassComeFromTheEnvironment)
{
    FidEnableFidsInThread();
    RovivClockEnvironment scene; // step 100, window 20 back and 19 ahead
    RovivTestDirectory dir;
    WallAtFive wall;
    dir.shapes = {&wall};
    RovivTestSideCompass compass;
    SetWobPresenceDirectory(scene.env->environment(), &dir);
    scene.env->environment()->setVariable(RovivCompassEnvName, static_cast<PixRovivCompass*>(&compass));
    Recorder user;
    PoxRovivSingleBall* ball = NewRovivSingleBall();
    ball->setEnvironment(scene.env->environment());
    SetUpBall(ball, &user);
    ball->setThinMediumDragGain(0.0);
    ball->setPosVel(100, Triple(0, 0, 0), Triple(300, 0, 0)); // 10 m per step
    ball->advanceTo(101);
    // The clock's window lets the step be computed; the directory's wall is hit.
    ASSERT_EQ(user.reports.size(), 1u);
    EXPECT_NEAR(user.reports[0].distance, 5.0, 1e-9);
    EXPECT_NEAR(ball->contactState()->positionAfter.x(), 4.95, 1e-9);
    const Triple& up = ball->contactState()->up;
    EXPECT_EQ(up.x(), 1.0);
    EXPECT_EQ(up.y(), 0.0);
    ball->releaseSubthob();
}
