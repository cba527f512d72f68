// The buggy's body driven on the vehicle rig: it settles on its wheels, the engine starts from the
// driver seat, gas moves it forward and the brake stops it.
#include "Buggy/BuggyPhysics.h"

#include "VehicleRig.h"

#include <gtest/gtest.h>

namespace {

// The rig's scripted controls as the buggy reads them.
struct RigControls final : PixBuggyControls
{
    explicit RigControls(VehicleRig* r) : rig(r) {}
    BuggyUiDasp controlsAt(s64 step) override
    {
        const VehicleRigControl c = rig->controlAt(step);
        BuggyUiDasp u{};
        u.gasPedal = c.gas;
        u.brake = c.brake;
        u.heading = c.heading;
        u.bits = c.bits;
        return u;
    }
    u32 driverSeatStateAt(s64 step) override { return rig->controlAt(step).seat; }
    VehicleRig* rig;
};

struct Drive : ::testing::Test
{
    Drive() : controls(&rig)
    {
        buggy.setName("buggy");
        buggy.setEnvironment(rig.sobEnvironment());
        buggy.setDoid(0x5003);
        buggy.setDiraType(1);
        buggy.setPresenceDirectory(rig.directory());
        buggy.setControls(&controls);
        buggy.setRunMode(RunModeOperating);
        buggy.resetAt(rig.now(), Triple(0, VehicleRig::GroundY + 0.62, 0), BuggyFrame());
        rig.host().setSob([this](s64) { buggy.step(); });
    }
    void run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            rig.host().step();
    }

    VehicleRig rig;
    RigControls controls;
    BuggyPhysics buggy;
};

TEST_F(Drive, SettlesOnItsWheelsThenDrivesForwardAndBrakes)
{
    run(60);
    BuggyPose p = buggy.poseAt(rig.now());
    EXPECT_TRUE(p.frameValid);
    EXPECT_GT(p.chassis.up.y(), 0.99);
    // Wheels on the ground (radius 0.6), chassis above them.
    for (u32 i = 1; i < BuggyBallCount; ++i)
        EXPECT_NEAR(p.balls[i].y() - VehicleRig::GroundY, 0.8, 0.05) << i;  // contact radius 0.6 + 0.2
    EXPECT_GT(p.balls[BuggyBallChassis].y(), p.presence.y());
    EXPECT_LT(p.velocities[BuggyBallChassis].length(), 0.2);
    EXPECT_EQ(p.engine.engineState, BuggyEngineStop);
    EXPECT_FALSE(buggy.stuckAt(rig.now()));

    const s64 t0 = rig.now();
    rig.setControls({{t0, 0.0, 0.0, 0.0, 0, 3}, {t0 + 40, 0.9, 0.0, 0.0, 0, 3}, {t0 + 100, 0.0, 1.0, 0.0, 0, 3}});
    run(40);
    EXPECT_EQ(buggy.poseAt(rig.now()).engine.engineState, BuggyEngineRunning);
    run(60);
    p = buggy.poseAt(rig.now());
    // Forward is -z: it went some way and is going.
    EXPECT_LT(p.presence.z(), -3.0);
    EXPECT_LT(p.forwardSpeed, -2.0);
    // Full brake locks the wheels and stops it within three seconds.
    run(10);
    EXPECT_TRUE(buggy.wheel(0).flags().locked);
    run(80);
    p = buggy.poseAt(rig.now());
    EXPECT_LT(MathFabs(p.forwardSpeed), 0.3);
}

}  // namespace

namespace {

TEST_F(Drive, OnItsRoofItIsSetUprightWithinSixtyFourSteps)
{
    BuggyFrame roof;  // upside down, same heading
    roof.up = Triple(0, -1, 0);
    roof.right = Triple(-1, 0, 0);
    // Wheels up in the air, the chassis ball on the ground.
    buggy.resetAt(rig.now(), Triple(0, VehicleRig::GroundY + 1.6, 0), roof);
    run(10);
    ASSERT_LT(buggy.poseAt(rig.now()).chassis.up.y(), -0.9);
    run(64);
    EXPECT_EQ(buggy.resets(), 1);
    EXPECT_TRUE(BuggyPeriodicTestStep(buggy.lastResetStep(), 0x5003));
    run(30);
    const BuggyPose p = buggy.poseAt(rig.now());
    EXPECT_GT(p.chassis.up.y(), 0.99);
    EXPECT_NEAR(p.presence.x(), 0.0, 0.5);
    EXPECT_NEAR(p.presence.z(), 0.0, 0.5);
}

TEST_F(Drive, ResetIntervalPutsItBackAtItsResetPosition)
{
    buggy.setPeriodicReset(50, Triple(5, VehicleRig::GroundY + 0.62, 5));
    run(60);
    EXPECT_EQ(buggy.lastResetStep() % 50, 0);
    EXPECT_GE(buggy.resets(), 1);
    const BuggyPose p = buggy.poseAt(rig.now());
    EXPECT_NEAR(p.presence.x(), 5.0, 0.2);
    EXPECT_NEAR(p.presence.z(), 5.0, 0.2);
}

}  // namespace

namespace {

TEST_F(Drive, StrandedOnAPostIsPutOnTheGroundInFrontOfIt)
{
    // The chassis on the post, the wheels hanging on both sides of it.
    const Triple at(VehicleRig::PostX, VehicleRig::GroundY + VehicleRig::PostHeight + 0.7 - 0.8, VehicleRig::PostZ);
    buggy.resetAt(rig.now(), at, BuggyFrame());
    run(20);
    ASSERT_EQ(buggy.resets(), 0);
    EXPECT_TRUE(buggy.stuckAt(rig.now()));
    Triple chassis;
    for (int i = 0; i < 50 && buggy.resets() == 0; ++i) {
        chassis = buggy.poseAt(rig.now()).balls[BuggyBallChassis];
        run(1);
    }
    ASSERT_EQ(buggy.resets(), 1);
    const s64 reset = buggy.lastResetStep();
    ASSERT_EQ(reset, rig.now());
    EXPECT_TRUE(BuggyPeriodicTestStep(reset, 0x5003));
    // The first candidate, 1.75 lengths (3.85) in front (-z), is clear of the post's mesh: the
    // buggy is put 0.7 above the ground there.
    const BuggyPose p = buggy.poseAt(reset);
    EXPECT_NEAR(p.presence.x(), chassis.x(), 0.05);
    EXPECT_NEAR(p.presence.z(), chassis.z() - 3.85, 0.05);
    EXPECT_NEAR(p.presence.y(), VehicleRig::GroundY + 0.7, 0.05);
    EXPECT_GT(p.chassis.up.y(), 0.99);
}

}  // namespace

namespace {

TEST_F(Drive, ClimbsTheRampOnToThePlateau)
{
    const double x = (VehicleRig::RampX0 + VehicleRig::RampX1) / 2;
    buggy.resetAt(rig.now(), Triple(x, VehicleRig::GroundY + 0.62, VehicleRig::RampFootZ + 10), BuggyFrame());
    const s64 t0 = rig.now();
    rig.setControls({{t0, 0.0, 0.0, 0.0, 0, 3}, {t0 + 40, 1.0, 0.0, 0.0, 0, 3}});
    bool onSlope = false;
    double highest = 0.0;
    for (int i = 0; i < 150; ++i) {
        run(1);
        const BuggyPose p = buggy.poseAt(rig.now());
        highest = p.presence.y() > highest ? p.presence.y() : highest;
        // On the slope the chassis leans back by the ramp's 20 degrees.
        if (p.presence.z() < VehicleRig::RampFootZ - 5 && p.presence.z() > VehicleRig::RampFootZ - 13)
            onSlope = onSlope || MathFabs(p.chassis.up.y() - MathCos(20.0 * 0.017453292519943295)) < 0.02;
    }
    EXPECT_TRUE(onSlope);
    // Up the slope (6.84 m) and on to the plateau beyond its top.
    const BuggyPose p = buggy.poseAt(rig.now());
    const double top = VehicleRig::GroundY + VehicleRig::RampLength * MathSin(20.0 * 0.017453292519943295);
    EXPECT_GT(highest, top + 0.8);
    EXPECT_LT(p.presence.z(), VehicleRig::RampFootZ - VehicleRig::RampLength * MathCos(20.0 * 0.017453292519943295));
    EXPECT_GT(p.presence.y(), top);
}

}  // namespace

namespace {

// The step's mesh gives a contact on its front face's top edge the face's normal: a wheel meets
// it as a wall. Driven at it, the buggy stops with its front wheels resting against that edge at
// their contact distance (radius 0.6 + 0.2), their centres above the edge, the rear wheels on the
// ground.
TEST_F(Drive, StopsWithItsFrontWheelsAgainstTheStepsEdge)
{
    buggy.resetAt(rig.now(), Triple(0, VehicleRig::GroundY + 0.62, VehicleRig::StepFromZ + 8), BuggyFrame());
    const s64 t0 = rig.now();
    rig.setControls({{t0, 0.0, 0.0, 0.0, 0, 3}, {t0 + 40, 0.9, 0.0, 0.0, 0, 3}, {t0 + 140, 0.0, 1.0, 0.0, 0, 3}});
    run(200);
    const BuggyPose p = buggy.poseAt(rig.now());
    const Triple edge(0, VehicleRig::GroundY + VehicleRig::StepHeight, VehicleRig::StepFromZ);
    for (u32 i : {BuggyBallFrontLeft, BuggyBallFrontRight}) {
        const double dy = p.balls[i].y() - edge.y(), dz = p.balls[i].z() - edge.z();
        EXPECT_NEAR(MathSqrt(dy * dy + dz * dz), 0.8, 0.02) << i;
        EXPECT_GT(dy, 0.0) << i;
        EXPECT_GT(dz, 0.0) << i;
    }
    for (u32 i : {BuggyBallRearLeft, BuggyBallRearRight})
        EXPECT_NEAR(p.balls[i].y() - VehicleRig::GroundY, 0.8, 0.05) << i;
    EXPECT_LT(MathFabs(p.forwardSpeed), 0.3);
}

}  // namespace
