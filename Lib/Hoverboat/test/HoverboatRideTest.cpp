// Rides over the vehicle rig: a driver boards a hoverboat floating on the water box, lifts it,
// thrusts, turns, brakes, leaves it to sink and comes back to lift it again. The trace of every
// step (the state record as it travels, each ball's position and velocity) equals the committed
// one; ZAMTA_UPDATE_GOLDENS=1 rewrites it. A control word arriving late is applied by going back
// to its step, and a clone over the loopback rides the same bits.
#include "Hoverboat/HoverboatSimulator.h"
#include "HoverVehicleRide.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace {

const char* const kTraceFile = "/hoverboat_ride_trace.txt";
constexpr s64 kSteps = 900;

// Lift and forces for balls of 2 units of mass.
const char* const kConfig =
    "{ launchHeight = 0.8, backSinkSpeed = 1.5, hillHuggingHeight = 3, pitchOffset = 0.05, thrustPitchAmount = 0.1,"
    " brakePitchAmount = 0.1, turnRollAmount = 0.2, riseVel = 1.5, sinkVel = 1, autoLandHeightThreshold = 0.6,"
    " autoLandSpeedThreshold = 0.5, deadReckoningHeightBias = 0, pillowRampThickness = 5, pillowForceMax = 60,"
    " pillowRampUpVelocityMax = 4, flyingGroundPlaneFriction = 0.01, brakingGroundPlaneFriction = 0.05,"
    " speedLimit = 8, speedLimitFriction = 0.02, forwardForce = 12, corneringAbility = 0.02, turnForce = 6,"
    " turnForceFalloff = 1.5, stabilizerForce = 8, centroidFriction = 0.05 }";

using Ride = HoverVehicleRide<3>;

Ride::Input Script(s64 step)
{
    Ride::Input in;
    in.seated = !(step >= 600 && step < 700);
    if (step >= 30 && step < 60)
        in.word = HoverboatForward;
    else if (step >= 60 && step < 450)
        in.word = HoverboatForward2;
    else if (step >= 450 && step < 600)
        in.word = HoverboatBackward;
    else if (step >= 700 && step < 800)
        in.word = HoverboatForward2 | HoverboatBackward2;
    if (step >= 300 && step < 450)
        in.heading = step - 300 < 40 ? double(step - 300) : 40.0;
    return in;
}

std::string TracePath() { return std::string(ZAMTA_TEST_DATA_DIR) + kTraceFile; }

struct Boat
{
    Boat(VehicleRig& rig, ScriptConfigTable& script)
        : ride(&rig, &script, kConfig, {u"frontLeft", u"frontRight", u"root"},
               {Triple(-50.8, VehicleRig::GroundY + 1.3, -43.2), Triple(-49.2, VehicleRig::GroundY + 1.3, -43.2),
                Triple(-50, VehicleRig::GroundY + 1.3, -40.8)},
               {u"driver", u"frontLeft", u"frontRight", u"backLeft", u"backRight"}, NewHoverboatSimStateMarshaller())
    {
        sim.setLink(&ride.link());
        sim.preinitialize();
        sim.initialize();
        ride.startState();
    }
    void advance(const Ride::Input& in) { ride.advance(in, [this] { sim.step(); }); }

    Ride ride;
    HoverboatSimulator sim;
};

TEST(HoverboatRideTest, TheRideEqualsItsCommittedTrace)
{
    EXPECT_TRUE(HoverVehicleTraceMatches(HoverVehicleScriptedTrace<Boat>(kSteps, Script), TracePath()))
        << "the ride differs from its committed trace";
}

TEST(HoverboatRideTest, AControlWordSixStepsLateGivesTheSameTrace)
{
    const std::string committed = VehicleRig::ReadFile(TracePath());
    EXPECT_TRUE(HoverVehicleScriptedTrace<Boat>(kSteps, Script, 100, 6) == committed);
    // The late word matters: left out of the step it missed, the ride differs.
    EXPECT_FALSE(HoverVehicleScriptedTrace<Boat>(kSteps, Script, 100, 6, false) == committed);
}

// The boat does what the script asks: it floats, lifts off the water, moves forward (toward -z)
// under thrust, and sinks back without a driver.
TEST(HoverboatRideTest, TheBoatLiftsThrustsAndSettles)
{
    VehicleRig rig;
    ScriptConfigTable script;
    Boat boat(rig, script);
    const double water = VehicleRig::GroundY + VehicleRig::WaterDepth;
    double highest = -1e9, startZ = boat.ride.ball(2).position.z();
    double zAtTurn = 0.0;
    while (boat.ride.step() < kSteps) {
        boat.advance(Script(boat.ride.step()));
        for (int i = 0; i < 3; ++i)
            highest = std::max(highest, boat.ride.ball(i).position.y());
        if (boat.ride.step() == 300)
            zAtTurn = boat.ride.ball(2).position.z();
        if (boat.ride.step() == 700) {
            const auto& a = boat.ride.link().sharedAs<HoverboatSharedBlock>()->analysis;
            EXPECT_TRUE(a.braking);
            EXPECT_EQ(a.driverDoid, 0u);
        }
    }
    EXPECT_GT(highest, water + 0.3);
    EXPECT_LT(zAtTurn, startZ - 3.0);
}

// The source of truth rides with the words as they travel (marshalled and read back) and sends
// each to the clone over the loopback, three steps late; the clone rides without a word for a step
// whose word has not come, and goes back to that step when it arrives.
TEST(HoverboatRideTest, TheCloneOverTheLoopbackRidesTheSameBits)
{
    VehicleRig rig(3);
    ScriptConfigTable script;
    Boat sob(rig, script);
    Boat clone(rig, script);
    PixMarshaller* format = NewHoverboatPilotInputMarshaller();
    EXPECT_TRUE(HoverVehicleCloneRide<HoverboatPilotInput>(rig, sob, clone, format, kSteps, Script));
    format->deleteMe();
}

}  // namespace
