// A 1,200-step drive on the vehicle rig (engine start, gas levels, steering, nitro, braking,
// reverse, tipped on its side so that it rolls onto its roof and is set upright, dropped between the
// two walls where they squeeze its wheels together, the driver leaving, stranded on the post and put
// down in front of it) traced per step: the engine share as its five wire bytes and the five balls'
// positions and velocities. The trace equals the committed one, also when a control change reaches
// the source of truth five steps late, and a clone fed the source's records over a loopback traces
// the same.
#include "Buggy/BuggyPhysics.h"

#include "RovivRecordLink.h"
#include "VehicleRig.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kSteps = 1200;
// Lines are written this many steps after their step, when late inputs have been taken in.
constexpr s64 kTraceLag = 12;
const char* const kTraceFile = "/buggy_drive_trace.txt";

std::vector<VehicleRigControl> Script(s64 t0)
{
    // from, gas, brake, heading, bits, seat
    return {
        {t0 + 0, 0.0, 0.0, 0.0, 0, 0},     {t0 + 30, 0.0, 0.0, 0.0, 0, 3},   {t0 + 70, 0.7, 0.0, 0.0, 0, 3},
        {t0 + 150, 1.0, 0.0, 0.0, 0, 3},   {t0 + 210, 0.8, 0.0, 0.5, 0, 3},  {t0 + 300, 0.9, 0.0, -0.6, BuggyControlNitro, 3},
        {t0 + 360, 0.0, 0.6, 0.0, 0, 3},   {t0 + 420, 0.0, 1.0, 0.0, 0, 3},  {t0 + 480, -0.8, 0.0, 0.3, 0, 3},
        {t0 + 560, 0.0, 1.0, 0.0, 0, 3},   {t0 + 620, 0.9, 0.0, 1.0, 0, 3},  {t0 + 760, 0.0, 0.0, 0.0, 0, 3},
        {t0 + 900, 1.0, 0.0, -0.2, BuggyControlNitro, 3},  {t0 + 1000, 0.0, 0.95, 0.0, 0, 3}, {t0 + 1080, 0.0, 0.0, 0.0, 0, 4},
        {t0 + 1100, 0.0, 0.0, 0.0, 0, 0},
    };
}
// The steps at which the buggy is tipped over on its side (past the point where it falls onto its
// roof), dropped between the rig's two walls, and put on the rig's post.
constexpr s64 kTipAt = 800;
constexpr s64 kWedgeAt = 1000;
constexpr s64 kPostAt = 1110;

struct RigControls final : PixBuggyControls
{
    BuggyUiDasp controlsAt(s64 step) override
    {
        const VehicleRigControl c = controlAt(step);
        BuggyUiDasp u{};
        u.gasPedal = c.gas;
        u.brake = c.brake;
        u.heading = c.heading;
        u.bits = c.bits;
        return u;
    }
    u32 driverSeatStateAt(s64 step) override { return controlAt(step).seat; }
    VehicleRigControl controlAt(s64 step) const
    {
        VehicleRigControl c;
        c.seat = 0;
        for (const VehicleRigControl& k : script)
            if (k.from <= step && k.from <= knownThrough)
                c = k;
        return c;
    }
    std::vector<VehicleRigControl> script;
    s64 knownThrough = 1ll << 60;
};

struct Copy
{
    Copy(VehicleRig& rig, u32 diraType, PixEnvironment* env)
    {
        link.host = &rig.host();
        link.root = physics.root();
        physics.setName(diraType == 1 ? "buggy sob" : "buggy clone");
        physics.setEnvironment(env);
        physics.setDoid(0x7a11);
        physics.setDiraType(diraType);
        physics.setPresenceDirectory(rig.directory());
        physics.setControls(&controls);
        if (diraType == 1)
            physics.root()->setRecordSink(&link);
        physics.setRunMode(RunModeOperating);
        controls.script = Script(rig.now());
    }
    RigControls controls;
    RovivRecordLink link;
    BuggyPhysics physics;
};

std::string Line(BuggyPhysics& b, s64 step, s64 t0)
{
    const BuggyPose p = b.poseAt(step);
    u8 state[8] = {};
    const unsigned n = RovivBuggyStateMarshal(p.engine, state, sizeof state);
    char text[1024];
    int at = std::snprintf(text, sizeof text, "%" PRId64 " %02x%02x%02x%02x%02x", static_cast<int64_t>(step - t0),
                           state[0], state[1], state[2], state[3], state[4]);
    if (n != 5)
        at += std::snprintf(text + at, sizeof text - at, " bad");
    for (u32 i = 0; i < BuggyBallCount; ++i)
        at += std::snprintf(text + at, sizeof text - at, " %.9e %.9e %.9e %.9e %.9e %.9e", p.balls[i].x(),
                            p.balls[i].y(), p.balls[i].z(), p.velocities[i].x(), p.velocities[i].y(),
                            p.velocities[i].z());
    return text;
}

// Runs the drive; the control change of `lateFrom` (its step) is known only `late` steps after it.
// With a clone, the clone's trace is returned. Without recompute the log is not told to go back
// for the late control.
std::string Drive(s64 late, bool clone, bool recompute = true)
{
    VehicleRig rig(2);
    const s64 t0 = rig.now();
    Copy sob(rig, 1, rig.sobEnvironment());
    std::unique_ptr<Copy> copy;
    if (clone)
        copy = std::make_unique<Copy>(rig, 2, rig.cloneEnvironment());
    sob.physics.resetAt(t0, Triple(0, VehicleRig::GroundY + 0.62, 0), BuggyFrame());
    if (copy)
        copy->physics.resetAt(t0, Triple(0, VehicleRig::GroundY + 0.62, 0), BuggyFrame());
    const s64 lateFrom = t0 + 300;
    rig.host().setSob([&](s64 now) {
        if (late != 0) {
            sob.controls.knownThrough = now < lateFrom + late ? lateFrom - 1 : now;
            if (now == lateFrom + late && recompute)
                sob.physics.root()->stateMan()->invalidate(lateFrom);
        }
        if (now == t0 + kTipAt) {
            // Turned 120 degrees about its long axis: it rolls on over onto its roof.
            BuggyFrame tipped;
            tipped.right = Triple(-0.5, 0.8660254037844386, 0);
            tipped.up = Triple(-0.8660254037844386, -0.5, 0);
            const BuggyPose p = sob.physics.poseAt(now);
            sob.physics.resetAt(now, Triple(p.presence.x(), VehicleRig::GroundY + 1.6, p.presence.z()), tipped);
        }
        if (now == t0 + kWedgeAt)
            sob.physics.resetAt(now,
                                Triple((VehicleRig::WallGapLeft + VehicleRig::WallGapRight) / 2,
                                       VehicleRig::GroundY + 0.62, 30.0),
                                BuggyFrame());
        if (now == t0 + kPostAt)
            sob.physics.resetAt(now,
                                Triple(VehicleRig::PostX, VehicleRig::GroundY + VehicleRig::PostHeight - 0.1,
                                       VehicleRig::PostZ),
                                BuggyFrame());
        sob.physics.step();
    });
    if (copy)
        rig.host().setClone([&](s64) { copy->physics.step(); },
                            [&](const TwoCopyRecord& r) { copy->link.receive(r); });
    std::string trace;
    BuggyPhysics& traced = copy ? copy->physics : sob.physics;
    for (int i = 1; i <= kSteps + kTraceLag; ++i) {
        rig.host().step();
        const s64 at = rig.now() - kTraceLag;
        if (at > t0)
            trace += Line(traced, at, t0) + "\n";
    }
    return trace;
}

std::string TracePath()
{
    return std::string(ZAMTA_TEST_DATA_DIR) + kTraceFile;
}

TEST(BuggyTraceTest, DriveEqualsItsCommittedTrace)
{
    const std::string trace = Drive(0, false);
    if (std::getenv("ZAMTA_WRITE_BUGGY_TRACE")) {
        ASSERT_TRUE(VehicleRig::WriteFile(TracePath(), trace));
        GTEST_SKIP() << "trace written";
    }
    const std::string committed = VehicleRig::ReadFile(TracePath());
    ASSERT_FALSE(committed.empty());
    EXPECT_TRUE(trace == committed) << "the drive differs from its committed trace";
}

TEST(BuggyTraceTest, LateControlGivesTheSameTrace)
{
    EXPECT_TRUE(Drive(5, false) == VehicleRig::ReadFile(TracePath()));
    // The late control does matter: kept out of the steps it missed, the drive differs.
    EXPECT_FALSE(Drive(5, false, false) == VehicleRig::ReadFile(TracePath()));
}

// The clone, fed the source's records over a loopback two steps late, follows them bit for bit,
// through the placements and resets made on the source alone.
TEST(BuggyTraceTest, CloneTracesTheSame)
{
    EXPECT_TRUE(Drive(0, true) == VehicleRig::ReadFile(TracePath()));
}

}  // namespace
