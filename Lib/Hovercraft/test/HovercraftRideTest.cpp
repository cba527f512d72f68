// Rides over the vehicle rig: a scripted rider accelerates up the ramp, turns, charges and makes a
// jump, performs a trick in the air and lands, and a second board drives into the water box. The
// trace of every step (the state record as it travels, each ball's position and velocity) equals
// the committed one; ZAMTA_UPDATE_GOLDENS=1 rewrites it.
#include "HovercraftRide.h"

#include "Marshal/PixMarshaller.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

const char* const kTraceFile = "/hovercraft_ride_trace.txt";
constexpr s64 kRampSteps = 600;
constexpr s64 kWaterSteps = 300;

// Springs and gains for balls of HovercraftRide::Mass.
const char* const kConfig =
    "{ useNitro = 1, levitationSpringCompressionConstant = 60, levitationSpringExtensionConstant = 30,"
    " levitationDamperConstant = 6, headingStableKp = 3, headingStableKd = 10, headingUnstableKp = 1,"
    " headingUnstableKd = 4, headingAerialKp = 1, headingAerialKd = 4, minJumpForce = 5, maxJumpForce = 30,"
    " jumpAndTuckVelocity = 0.4, mouseMomentMagnitude = 20, mouseMomentMaximum = 60, tricks = {'spin'}, trickDefs = { spin = { key = {'HbLeftKey'}, duration = 40,"
    " leanInfluence = {0, 0, 0.1}, forces = { {magnitude = 8, type = 'HbRotate', direction = 'HbGlobalUpAxis'} } } } }";

// The rider's script over the ramp: up the slope with a burst of nitro, a jump charged on the
// plateau and made at its end, a trick while falling, the landing, a turn to the right and one to
// the left.
HovercraftRide::Input RampInput(s64 step)
{
    HovercraftRide::Input in;
    HovercraftControl& c = in.control;
    c.forward = (step >= 30 && step < 245) || (step >= 300 && step < 520);
    c.action1 = step >= 180 && step < 200;  // nitro
    if (step >= 200 && step < 235)
        c.crouch = c.action0 = true;
    c.jump = step >= 235 && step < 245;
    if (step >= 245 && step < 290) {
        c.trickMode = true;
        c.left = true;
        c.trickStart = step == 245;
        c.mouseX = 0.5;
    }
    if (step >= 290 && step < 300) {
        c.airborneTrick = true;
        c.left = true;
    }
    // The rider turns by a degree a step.
    if (step >= 300 && step < 520)
        in.riderHeading = step - 300 < 20 ? double(step - 300) : 20.0;
    if (step >= 520)
        in.riderHeading = step - 520 < 30 ? -double(step - 520) : -30.0;
    return in;
}

HovercraftRide::Input WaterInput(s64 step)
{
    HovercraftRide::Input in;
    in.control.forward = step >= 10 && step < 200;
    return in;
}

std::string TracePath() { return std::string(ZAMTA_TEST_DATA_DIR) + kTraceFile; }

// Rides the ramp script; the record of lateStep, when given, arrives `late` steps after its step:
// until then the step ran with the all-zero record, and the ride goes back to it when it comes.
std::map<s64, std::string> RideRamp(VehicleRig& rig, ScriptConfigTable& script, s64 lateStep = -1, s64 late = 0,
                                    bool rewind = true)
{
    HovercraftRide ride(&rig, &script, kConfig, Triple(50, VehicleRig::GroundY + 0.8, 30));
    std::map<s64, std::string> lines;
    while (ride.step() < kRampSteps) {
        const s64 s = ride.step();
        HovercraftRide::Input in = RampInput(s);
        if (s == lateStep)
            in.control = HovercraftControl();
        ride.advance(in);
        lines[s] = ride.traceLine();
        if (rewind && lateStep >= 0 && s == lateStep + late) {
            ride.rewindTo(lateStep);
            while (ride.step() <= s) {
                const s64 r = ride.step();
                ride.advance(RampInput(r));
                lines[r] = ride.traceLine();
            }
        }
    }
    return lines;
}

std::string Ride(s64 lateStep = -1, s64 late = 0, bool rewind = true)
{
    VehicleRig rig;
    ScriptConfigTable script;
    std::string text;
    for (const auto& [step, line] : RideRamp(rig, script, lateStep, late, rewind))
        text += "ramp " + line + "\n";
    HovercraftRide water(&rig, &script, kConfig, Triple(-50, VehicleRig::GroundY + 0.8, -30));
    while (water.step() < kWaterSteps) {
        water.advance(WaterInput(water.step()));
        text += "water " + water.traceLine() + "\n";
    }
    return text;
}

TEST(HovercraftRideTest, TheRideEqualsItsCommittedTrace)
{
    const std::string trace = Ride();
    if (std::getenv("ZAMTA_UPDATE_GOLDENS")) {
        ASSERT_TRUE(VehicleRig::WriteFile(TracePath(), trace));
        GTEST_SKIP() << "trace written";
    }
    const std::string committed = VehicleRig::ReadFile(TracePath());
    ASSERT_FALSE(committed.empty());
    EXPECT_TRUE(trace == committed) << "the ride differs from its committed trace";
}

TEST(HovercraftRideTest, AControlRecordSixStepsLateGivesTheSameTrace)
{
    const std::string committed = VehicleRig::ReadFile(TracePath());
    EXPECT_TRUE(Ride(240, 6) == committed);
    // The late record matters: left out of the steps it missed, the ride differs.
    EXPECT_FALSE(Ride(240, 6, false) == committed);
}

TEST(HovercraftRideTest, TwoCopiesRideTheSameBits)
{
    VehicleRig rig;
    ScriptConfigTable script;
    EXPECT_TRUE(RideRamp(rig, script) == RideRamp(rig, script));
}

// The source of truth rides with the control records as they travel (marshalled and read back)
// and sends each to the clone over the loopback, three steps late; the clone rides with the records
// it has, the all-zero record for a step whose record has not come, and goes back to a step when
// its record arrives. Once every record has arrived the clone has ridden the same bits.
TEST(HovercraftRideTest, TheCloneOverTheLoopbackRidesTheSameBits)
{
    VehicleRig rig(3);
    ScriptConfigTable script;
    const Triple start(50, VehicleRig::GroundY + 0.8, 30);
    HovercraftRide sob(&rig, &script, kConfig, start);
    HovercraftRide clone(&rig, &script, kConfig, start);
    PixMarshaller* format = NewHovercraftControlMarshaller();
    const s64 t0 = rig.now();
    std::map<s64, std::string> sobLines, cloneLines;
    std::map<s64, HovercraftControl> received;
    std::set<s64> arrived;

    auto onTheWire = [&](const HovercraftControl& c, std::vector<u8>* bytes) {
        u8 buffer[16] = {};
        u32 written = 0;
        MarshallerMarshal(format, buffer, sizeof buffer, const_cast<HovercraftControl*>(&c), Triple(0, 0, 0), &written);
        bytes->assign(buffer, buffer + written);
    };
    auto cloneInput = [&](s64 step) {
        HovercraftRide::Input in = RampInput(step);
        const auto it = received.find(step);
        in.control = it != received.end() ? it->second : HovercraftControl();
        return in;
    };
    rig.host().setSob([&](s64 now) {
        const s64 step = now - t0 - 1;
        if (step >= kRampSteps)
            return;
        HovercraftRide::Input in = RampInput(step);
        std::vector<u8> bytes;
        onTheWire(in.control, &bytes);
        u32 consumed = 0;
        MarshallerDemarshal(format, bytes.data(), static_cast<u32>(bytes.size()), &in.control, Triple(0, 0, 0),
                            &consumed);
        sob.advance(in);
        sobLines[step] = sob.traceLine();
        rig.host().send(TwoCopyRecordKind::Danim, step, std::move(bytes));
    });
    rig.host().setClone(
        [&](s64 now) {
            const s64 step = now - t0 - 1;
            // Back to the earliest step whose record came since the last step.
            if (!arrived.empty() && *arrived.begin() < clone.step()) {
                const s64 until = clone.step();
                clone.rewindTo(*arrived.begin());
                while (clone.step() < until) {
                    const s64 r = clone.step();
                    clone.advance(cloneInput(r));
                    cloneLines[r] = clone.traceLine();
                }
            }
            arrived.clear();
            if (step >= kRampSteps || step < 0)
                return;
            clone.advance(cloneInput(step));
            cloneLines[step] = clone.traceLine();
        },
        [&](const TwoCopyRecord& r) {
            HovercraftControl c;
            u32 consumed = 0;
            ASSERT_EQ(MarshallerDemarshal(format, r.bytes.data(), static_cast<u32>(r.bytes.size()), &c,
                                          Triple(0, 0, 0), &consumed),
                      0);
            received[r.step] = c;
            arrived.insert(r.step);
        });
    while (rig.now() < t0 + kRampSteps + 5)
        rig.host().step();
    format->deleteMe();
    ASSERT_EQ(rig.host().pending(), 0u);
    ASSERT_EQ(sobLines.size(), static_cast<size_t>(kRampSteps));
    EXPECT_TRUE(sobLines == cloneLines);
    // The records mattered: the ride moved and turned.
    EXPECT_NE(sob.ball(0).position.z(), start.z());
}

}  // namespace
