// Rides over the vehicle rig: a hoverpack spins unridden, its driver mounts, flies forward, turns
// to a new facing, brakes, climbs by looking up and sinks by looking down. The trace of every step
// (the state record as it travels, each ball's position and velocity) equals the committed one;
// ZAMTA_UPDATE_GOLDENS=1 rewrites it. A control word arriving late is applied by going back to its
// step, and a clone over the loopback rides the same bits.
#include "Hoverpack/HoverpackSimulator.h"
#include "HoverVehicleRide.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace {

const char* const kTraceFile = "/hoverpack_ride_trace.txt";
constexpr s64 kSteps = 600;
constexpr double kTurnTo = 60.0;

// Lift and forces for balls of 2 units of mass.
const char* const kConfig =
    "{ latchHeightAboveGround = 4, testaheadDistance = 0.5, lookaheadDistance = 1.5, idleFieldDropOffHeight = 0.5,"
    " idleFieldHeightMax = 2, idleFieldStrengthMax = 45, idleFieldDropOffPower = 1, idleFieldForceCutOffUpVelocity = 3,"
    " hangBallVerticalForceScale = 1, turboFieldStrengthMax = 30, turboFieldForceCutOffUpVelocity = 2,"
    " cruiseHeightMax = 5, cruiseRiseRate = 1.5, cruiseFallRate = 1.5, cruiseBackRate = 0.3, cruiseDropRate = 0.5,"
    " highAltitudeCruiseDropRate = 1, highAltitudeCruiseClimbRate = 1, highAltitudeCruiseFallRate = 1,"
    " highAltitudeCruiseBackRate = 0.5, towerRiseDistance = 1, ledgeFallDistance = 2, deadReckoningHeightBias = 0,"
    " centroidFriction = 0.05, headingSpringConstant = 0.2, headingFriction = 0.5, noRiderSpinDegreesPerStep = 0.5,"
    " flyingGroundPlaneFriction = 0.01, brakingGroundPlaneFriction = 0.08, forwardForce = 6,"
    " hangBallGroundForceScale = 0.5, steeringForce = 3, steeringForceHeadingVelocityMax = 5,"
    " animobPosUpOffset = 0.3 }";

using Ride = HoverVehicleRide<2>;

// The pitch that makes the driver look up (the goal's back axis points down).
double LookUpPitch()
{
    FastOri o;
    o.setHpr(0, 20, 0);
    Triple r, u, b;
    o.rightUpBackward(&r, &u, &b);
    return b.y() < 0.0 ? 20.0 : -20.0;
}

Ride::Input Script(s64 step)
{
    Ride::Input in;
    in.seated = step >= 60;
    if (step >= 60 && step < 360)
        in.word = HoverpackForward;
    else if (step >= 360 && step < 420)
        in.word = HoverpackBrake;
    else if (step >= 420)
        in.word = HoverpackThrust | HoverpackLookSteer;
    if (step >= 240)
        in.heading = step - 240 < kTurnTo ? double(step - 240) : kTurnTo;
    if (step >= 420 && step < 510)
        in.pitch = LookUpPitch();
    else if (step >= 510)
        in.pitch = -LookUpPitch();
    return in;
}

std::string TracePath() { return std::string(ZAMTA_TEST_DATA_DIR) + kTraceFile; }

struct Pack
{
    Pack(VehicleRig& rig, ScriptConfigTable& script)
        : ride(&rig, &script, kConfig, {u"root", u"hangBall"},
               {Triple(0, VehicleRig::GroundY + 1.4, 20), Triple(0, VehicleRig::GroundY + 0.6, 20)}, {u"driver"},
               NewHoverpackSimStateMarshaller())
    {
        ride.link().doid = 6100 + ++count;
        sim.setLink(&ride.link());
        sim.preinitialize();
        sim.initialize();
        ride.startState();
    }
    void advance(const Ride::Input& in) { ride.advance(in, [this] { sim.step(); }); }
    const HoverpackSimState& state() { return *reinterpret_cast<const HoverpackSimState*>(ride.link().current.data()); }
    double heightAboveGround() { return ride.ball(0).position.y() - VehicleRig::GroundY; }

    static inline int count = 0;
    Ride ride;
    HoverpackSimulator sim;
};

TEST(HoverpackRideTest, TheRideEqualsItsCommittedTrace)
{
    EXPECT_TRUE(HoverVehicleTraceMatches(HoverVehicleScriptedTrace<Pack>(kSteps, Script), TracePath()))
        << "the ride differs from its committed trace";
}

TEST(HoverpackRideTest, AControlWordSixStepsLateGivesTheSameTrace)
{
    const std::string committed = VehicleRig::ReadFile(TracePath());
    EXPECT_TRUE(HoverVehicleScriptedTrace<Pack>(kSteps, Script, 365, 6) == committed);
    // The late word matters: left out of the step it missed, the ride differs.
    EXPECT_FALSE(HoverVehicleScriptedTrace<Pack>(kSteps, Script, 365, 6, false) == committed);
}

// What the script asks, seen on the rig: it hovers, turns to the driver's facing, slows when
// braking, climbs while the driver looks up and sinks while the driver looks down.
TEST(HoverpackRideTest, ItFollowsTheFacingBrakesClimbsAndSinks)
{
    VehicleRig rig;
    ScriptConfigTable script;
    Pack pack(rig, script);
    std::map<s64, double> height, speed, heading;
    while (pack.ride.step() < kSteps) {
        const s64 s = pack.ride.step();
        pack.advance(Script(s));
        height[s] = pack.heightAboveGround();
        speed[s] = pack.ride.ball(0).velocity.length();
        heading[s] = pack.state().heading;
        if (s < 60) {
            EXPECT_EQ(pack.state().headingRate, 0.0);
        }
    }
    // Unridden it spins half a degree a step.
    EXPECT_NEAR(heading[59] - heading[0], 59 * 0.5, 1e-6);
    // It hovers off the ground while flying forward.
    EXPECT_GT(height[200], 0.8);
    EXPECT_GT(speed[230], 2.0);
    // It has turned to the driver's facing: the heading of the driver's goal.
    FastOri goal;
    goal.setHpr(kTurnTo, 0, 0);
    Triple r, u, b;
    goal.rightUpBackward(&r, &u, &b);
    const double target = MathAtan2(b.x(), b.z()) * 57.29577951308232;
    EXPECT_NEAR(heading[355], target, 2.0);
    // Braking slows it.
    EXPECT_LT(speed[419], 0.5 * speed[359]);
    // Looking up it climbs, looking down it sinks.
    EXPECT_GT(height[509], height[420] + 0.5);
    EXPECT_LT(height[599], height[509] - 0.5);
}

TEST(HoverpackRideTest, TheCloneOverTheLoopbackRidesTheSameBits)
{
    VehicleRig rig(3);
    ScriptConfigTable script;
    Pack sob(rig, script);
    Pack clone(rig, script);
    clone.ride.link().doid = sob.ride.link().doid;
    PixMarshaller* format = NewHoverpackPilotInputMarshaller();
    EXPECT_TRUE(HoverVehicleCloneRide<HoverpackPilotInput>(rig, sob, clone, format, kSteps, Script));
    format->deleteMe();
}

}  // namespace
