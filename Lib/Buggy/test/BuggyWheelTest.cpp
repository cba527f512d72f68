// The tyre model on one contact: the load carried by the surface, lateral grip and slide, braking
// (capped, locked), drive and wheel spin, sticking on a resting surface, and the contacts that get
// no grip (too deep, too slanted, upside down); the drive during a gear change; the chassis ball's
// start push, timed impulses and floor.
#include "Buggy/BuggyWheel.h"

#include <gtest/gtest.h>

namespace {

// A wheel of 200 kg on level ground (normal up), back axis +z: the lateral axis is +x and the
// rolling axis +z. Weight 1000 pressing down.
struct Ground
{
    Ground(u32 kind, const Triple& velocity, double staticFriction = 0.5)
    {
        state.mass = 200;
        state.contactRadius = 0.8;
        state.positionAfter = Triple(0, 0.7, 0);
        state.velocityAfter = velocity;
        state.force = Triple(0, -1000, 0);
        slot.kind = kind;
        slot.normal = Triple(0, 1, 0);
        slot.point = Triple(0, 0, 0);
        slot.staticFriction = staticFriction;
        slot.kineticFriction = 0.4;
        state.slots[0] = slot;
        state.deepest = &state.slots[0];
    }

    void run(const BuggyTyre& tyre) { BuggyTyreContact(&state, &state.slots[0], tyre, &flags); }

    RovivBallContactState state;
    RovivContactSlot slot;
    BuggyWheelFlags flags;
};

BuggyTyre Tyre(double brake, double drive)
{
    BuggyTyre t;
    t.staticFriction = 10;
    t.dynamicFriction = 0.25;
    t.brake = brake;
    t.appliedDrive = drive;
    return t;
}

void ExpectTriple(const Triple& got, const Triple& want)
{
    EXPECT_NEAR(got.x(), want.x(), 1e-9);
    EXPECT_NEAR(got.y(), want.y(), 1e-9);
    EXPECT_NEAR(got.z(), want.z(), 1e-9);
}

struct TyreCase
{
    const char* what;
    u32 kind;
    Triple velocity;
    double staticFriction;
    double brake;
    double drive;
    Triple force;
    bool sliding, locked, spinning, spinningForward;
};

// Load N = 1000; grip G = N x 10 x surface static friction; slide base Pd = N x 0.25 x 0.4 = 100.
// Sideways speed 0.5: J = 0.5 x 200 x 30 = 3000. Rolling speed 2: R = 12000, L^2 m = 800.
TEST(BuggyTyreTest, GripSlideBrakeDriveAndSpin)
{
    const TyreCase cases[] = {
        {"grip and drive", 3, {0.5, -0.1, 2}, 0.5, 0, 1500, {-3000, 0, -1500}, false, false, false, false},
        // G = 2000 <= 3000: slide by 100 + 0.25 x 2900.
        {"slide", 3, {0.5, -0.1, 2}, 0.2, 0, 1500, {-825, 0, -1500}, true, false, false, false},
        // 2000 x 0.95 = 1900 <= 12000: capped, not locked.
        {"brake 0.95", 3, {0.5, -0.1, 2}, 0.5, 0.95, 1500, {-3000, 0, -1900}, false, false, false, false},
        {"brake 0.96 locks", 3, {0.5, -0.1, 2}, 0.5, 0.96, 0, {-3000, 0, -100}, true, true, false, false},
        // R = 0.1 x 6000 = 600 < 1000: cancelled.
        {"gentle brake", 3, {0.5, -0.1, 0.1}, 0.5, 0.5, 0, {-3000, 0, -600}, false, false, false, false},
        {"brake 0.01 is none", 3, {0.5, -0.1, 2}, 0.5, 0.01, 1500, {-3000, 0, -1500}, false, false, false, false},
        // 10000 >= 800 + 5000: spin, 100 + 0.25 x 9900.
        {"spin rolling back", 3, {0.5, -0.1, 2}, 0.5, 0, 10000, {-3000, 0, -2575}, false, false, true, false},
        {"spin rolling forward", 3, {0.5, -0.1, -2}, 0.5, 0, 10000, {-3000, 0, -2575}, false, false, true, true},
        // Sticking: the force is dropped on a kind 3 surface, then the drive.
        {"stick on kind 3", 3, {0.05, -0.02, 0.05}, 0.5, 0, 40, {0, 0, -40}, false, false, false, false},
        // Kind 4 moving away keeps its force (no load carried either).
        {"no stick on kind 4", 4, {0.05, 0.02, 0.05}, 0.5, 0, 40, {0, -1000, -40}, false, false, false, false},
        // Sinking too fast for grip: only the load.
        {"too deep", 3, {0.5, -0.6533333333333333, 2}, 0.5, 0, 1500, {0, 0, 0}, false, false, false, false},
    };
    for (const TyreCase& c : cases) {
        SCOPED_TRACE(c.what);
        Ground g(c.kind, c.velocity, c.staticFriction);
        g.run(Tyre(c.brake, c.drive));
        ExpectTriple(g.state.force, c.force);
        EXPECT_EQ(g.flags.sliding, c.sliding);
        EXPECT_EQ(g.flags.locked, c.locked);
        EXPECT_EQ(g.flags.spinning, c.spinning);
        EXPECT_EQ(g.flags.spinningForward, c.spinningForward);
        EXPECT_TRUE(g.flags.touching);
    }
}

TEST(BuggyTyreTest, SlantedUpsideDownAndShallowContactsGetNoGrip)
{
    // The wheel's up axis tilted: n . u = 0.29 (no grip), and -0.71 (no tyre forces at all).
    for (double a : {0.29, -0.71}) {
        SCOPED_TRACE(a);
        Ground g(3, {0.5, -0.1, 2});
        BuggyTyre t = Tyre(0, 1500);
        t.up = Triple(MathSqrt(1 - a * a), a, 0);
        g.run(t);
        ExpectTriple(g.state.force, a < 0 ? Triple(0, -1000, 0) : Triple(0, 0, 0));
        ExpectTriple(g.state.velocityAfter, Triple(0.5, -0.1, 2));
        EXPECT_EQ(g.flags.touching, a > 0);
    }
    // Exactly -0.7 against up is still the tyre's.
    Ground g(3, {0.5, -0.1, 2});
    BuggyTyre t = Tyre(0, 0);
    t.up = Triple(MathSqrt(1 - 0.49), -0.7, 0);
    g.run(t);
    EXPECT_TRUE(g.flags.touching);
    // A contact that is not the deepest carries its load and gets nothing else.
    Ground other(3, {0.5, -0.1, 2});
    other.state.deepest = &other.state.slots[1];
    other.run(Tyre(0, 1500));
    ExpectTriple(other.state.force, Triple(0, 0, 0));
    // Kinds other than 2 to 4 are not the tyre's.
    Ground free(1, {0.5, -0.1, 2});
    free.run(Tyre(0, 1500));
    ExpectTriple(free.state.force, Triple(0, -1000, 0));
    EXPECT_FALSE(free.flags.touching);
}

TEST(BuggyTyreTest, ApproachingPenetrationBecomesATouch)
{
    Ground g(4, {0.5, -0.3, 2});
    g.run(Tyre(0, 0));
    EXPECT_EQ(g.state.slots[0].kind, static_cast<u32>(RovivContactTouching));
    // The load is then carried and the grip applies: the normal speed is gone.
    EXPECT_NEAR(g.state.velocityAfter.y(), 0.0, 1e-12);
    ExpectTriple(g.state.force, Triple(-3000, 0, 0));  // no brake, no drive
}

TEST(BuggyWheelDriveTest, NoDriveDuringAGearChangeNitroAndSign)
{
    EXPECT_EQ(BuggyWheelDrive(6, 900, false, 2, 1.0), 0.0);
    EXPECT_EQ(BuggyWheelDrive(1, 900, true, 2, 1.0), 0.0);
    EXPECT_EQ(BuggyWheelDrive(0, 900, false, 2, 0.5), 900.0);
    EXPECT_EQ(BuggyWheelDrive(0, 900, true, 2, 0.5), 1800.0);
    EXPECT_EQ(BuggyWheelDrive(0, 900, false, 2, -0.5), -900.0);
    EXPECT_EQ(BuggyWheelBrake(true, 0.2), 1.0);
    EXPECT_EQ(BuggyWheelBrake(false, 0.2), 0.2);
}

struct Chassis final : PixBuggyChassisOwner
{
    BuggyChassisInputs chassisInputsAt(s64 step) override
    {
        BuggyChassisInputs in;
        in.engineState = step == startingAt ? 1u : 2u;
        in.presence = Triple(0, 0, 0);
        in.radius = 0.5;
        return in;
    }
    s64 startingAt = -1;
};

TEST(BuggyChassisTest, StartPushOnlyWhileTheEngineStartsTheStepBefore)
{
    Chassis owner;
    owner.startingAt = 41;
    BuggyChassisBallUser user;
    user.setOwner(&owner);
    for (s64 step : {41, 42, 43}) {
        SCOPED_TRACE(step);
        RovivBallContactState st;
        st.step = step;
        user.applyForces(&st);
        // Front (0, 0, -1) plus up (0, 1, 0), times 1500, for the state of 41 (acting at 42).
        ExpectTriple(st.force, step == 42 ? Triple(0, 1500, -1500) : Triple(0, 0, 0));
        EXPECT_EQ(user.step(), step);
    }
}

TEST(BuggyChassisTest, TimedImpulseActsForItsDurationAndOverlapsAreDropped)
{
    Chassis owner;
    BuggyChassisBallUser user;
    user.setOwner(&owner);
    // A first impulse counts from step 0.
    EXPECT_FALSE(user.addTimedImpulse(10, 10, Triple(1, 0, 0)));
    ASSERT_TRUE(user.addTimedImpulse(100, 5, Triple(0, 50, 0)));
    EXPECT_FALSE(user.addTimedImpulse(105, 5, Triple(0, 99, 0)));  // within 5 of 100
    for (s64 step = 99; step <= 106; ++step) {
        SCOPED_TRACE(step);
        RovivBallContactState st;
        st.step = step;
        user.applyForces(&st);
        ExpectTriple(st.force, step >= 100 && step < 105 ? Triple(0, 50, 0) : Triple(0, 0, 0));
    }
    EXPECT_FALSE(user.impulseActive());
    EXPECT_TRUE(user.addTimedImpulse(106, 5, Triple(0, 1, 0)));
}

TEST(BuggyChassisTest, FloorKeepsTheChassisItsRadiusAboveTheWheels)
{
    Chassis owner;
    BuggyChassisBallUser user;
    user.setOwner(&owner);
    RovivBallContactState st;
    st.step = 10;
    st.bounceFactor = 0.5;
    st.positionBefore = Triple(0, 0.2, 0);
    st.velocityBefore = Triple(1, -2, 0);
    st.slots[0].kind = RovivContactTouching;
    st.slots[0].point = Triple(0, -0.3, 0);
    st.slots[0].normal = Triple(0, 1, 0);
    st.deepest = &st.slots[0];
    user.floorConstraint(&st);
    EXPECT_TRUE(user.onFloor());
    ExpectTriple(st.positionAfter, Triple(0, 0.5, 0));
    ExpectTriple(st.velocityAfter, Triple(1, 1, 0));  // -2 reflected with restitution 0.5
}

}  // namespace
