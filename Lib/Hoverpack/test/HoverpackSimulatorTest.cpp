// The hoverpack simulator on a recording link: its settings and records, the heading, height and
// cruise rules of a step, the ball forces and the shared table of published ball states.
#include "Hoverpack/HoverpackSimulator.h"

#include "Marshal/PixMarshaller.h"
#include "DomainRun.h"
#include "RecordingHoverVehicleLinks.h"
#include "ScriptConfigTable.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const kConfig =
    "{ noRiderSpinDegreesPerStep = 3, headingSpringConstant = 0.5, headingFriction = 0.2,"
    " latchHeightAboveGround = 3, testaheadDistance = 1, lookaheadDistance = 2, deadReckoningHeightBias = 0,"
    " highAltitudeCruiseDropRate = 6, highAltitudeCruiseBackRate = 1.5, highAltitudeCruiseFallRate = 3,"
    " highAltitudeCruiseClimbRate = 3, idleFieldHeightMax = 10, idleFieldDropOffHeight = 0.5,"
    " cruiseHeightMax = 20, cruiseDropRate = 0.6, cruiseBackRate = 1.5, cruiseFallRate = 3, cruiseRiseRate = 3,"
    " ledgeFallDistance = 1, towerRiseDistance = 1, centroidFriction = 0.1, flyingGroundPlaneFriction = 0.2,"
    " brakingGroundPlaneFriction = 0.5, idleFieldStrengthMax = 0, turboFieldStrengthMax = 0, forwardForce = 0,"
    " steeringForce = 0, animobPosUpOffset = 0.25 }";

class HoverpackSimulatorTest : public ::testing::Test
{
protected:
    explicit HoverpackSimulatorTest(const char* config = kConfig)
    {
        link.config = script.make(config);
        link.nameBalls({u"root", u"hangBall"});
        link.nameSeats({u"driver"});
        link.doid = 4000 + ++count_;
        sim.setLink(&link);
    }
    ~HoverpackSimulatorTest() override { link.config = ScriptValue(); }

    void start()
    {
        sim.preinitialize();
        sim.initialize();
        state() = HoverpackSimState();
        place(Triple(0, 5, 0), Triple(0, 0, 0), Triple(0, 0, 0));
    }
    void configure(const char* config)
    {
        link.config = script.make(config);
        sim.initialize();
    }
    HoverpackSimState& state() { return link.nextAs<HoverpackSimState>(); }
    // The board ball at p with velocity vb, the hang ball one below with velocity vh.
    void place(const Triple& p, const Triple& vb, const Triple& vh)
    {
        RovivBallContactState& b = link.ball(u"root");
        b = RovivBallContactState();
        b.positionBefore = b.positionAfter = p;
        b.velocityBefore = b.velocityAfter = vb;
        b.mass = 2.0;
        RovivBallContactState& h = link.ball(u"hangBall");
        h = RovivBallContactState();
        h.positionBefore = h.positionAfter = Triple(p.x(), p.y() - 1, p.z());
        h.velocityBefore = h.velocityAfter = vh;
        h.mass = 2.0;
    }
    // A driver whose goal orientation looks along back (its facing is -back).
    void drive(const Triple& back)
    {
        Triple b = back;
        b.normalize();
        Triple right = TripleCross(Triple(0, 1, 0), b);
        right.normalize();
        link.seat(u"driver")->occupant = 9;
        link.seat(u"driver")->goal.setRightUpBackward(right, TripleCross(b, right), b);
    }
    void steer(u32 word)
    {
        word_ = word;
        link.control = &word_;
    }
    // The ground under the latch probe (and nothing elsewhere).
    void groundAhead(double latch, double wall = 10.0)
    {
        link.groundAt = [latch, wall](const Triple&, double maximum) {
            const double d = maximum == 10.0 ? wall : latch;
            return d < maximum ? d : maximum;
        };
    }

    static int count_;
    ScriptConfigTable script;
    RecordingHoverVehicleSimLink link;
    HoverpackSimulator sim;
    u32 word_ = 0;
};
int HoverpackSimulatorTest::count_ = 0;

TEST_F(HoverpackSimulatorTest, PreinitializeMakesTheSettingsAndDefinesTheState)
{
    sim.preinitialize();
    EXPECT_EQ(link.settings, (std::vector<std::string>{"grab 1", "simulated 1", "physics 0", "contact 1"}));
    ASSERT_EQ(link.declared.size(), 1u);
    EXPECT_EQ(MarshallerStructSize(link.declared[0]), sizeof(HoverpackSimState));
    const auto* s = reinterpret_cast<const HoverpackSimState*>(link.initialState.data());
    EXPECT_TRUE(s->latched);
    EXPECT_FALSE(s->wallAhead);
    EXPECT_TRUE(s->hasOrientation);
    EXPECT_TRUE(FastOri::equal(s->orientation, FastOri::identity()));
    EXPECT_EQ(s->height, 0.0);
    EXPECT_EQ(s->heading, 0.0);
    sim.initialize();
    EXPECT_EQ(link.initialPilotInput, std::vector<u8>(sizeof(HoverpackPilotInput), 0));
    EXPECT_EQ(link.paramBytes.size(), sizeof(HoverpackParams));
    EXPECT_EQ(sim.boardBall(), 0u);
    EXPECT_EQ(sim.hangBall(), 1u);
}

// Heading without a driver and toward the driver's facing: the spin, the wrap, the spring and the
// stored rate's limit.
TEST_F(HoverpackSimulatorTest, TheHeadingSpinsUnriddenAndFollowsTheDriversFacing)
{
    start();
    groundAhead(2.0);
    state().heading = 179.0;
    state().headingRate = 7.0;
    sim.step();
    EXPECT_NEAR(state().heading, -178.0, 1e-9);
    EXPECT_EQ(state().headingRate, 0.0);

    // Facing +x from a heading of 0: the target is -90, e = -90, rate = -45 (the spring 0.5 of the
    // error, no previous rate); the heading moves the full step, the stored rate stops at -30.
    drive(Triple(-1, 0, 0));
    state().heading = 0.0;
    state().headingRate = 0.0;
    sim.step();
    EXPECT_NEAR(state().heading, -45.0, 1e-4);
    EXPECT_EQ(state().headingRate, -30.0);
    // The board faces its heading: forward (-back) is 45 degrees between -z and +x.
    Triple r, u, b;
    state().orientation.rightUpBackward(&r, &u, &b);
    EXPECT_NEAR(b.x(), -0.70710678, 1e-5);
    EXPECT_NEAR(b.z(), 0.70710678, 1e-5);
    // Next step: e = -45, rate = -22.5 + 0.8 * -30.
    sim.step();
    EXPECT_NEAR(state().headingRate, -30.0, 1e-9);
    EXPECT_NEAR(state().heading, -45.0 - 46.5, 1e-3);
}

// Height aloft and on the ground, by the driver's look and controls.
TEST_F(HoverpackSimulatorTest, HeightAndCruiseFollowTheRulesOfAStep)
{
    start();
    struct Case
    {
        const char* name;
        double latchGround;  // 3 or more: nothing under the latch probe
        double boardY, upSpeed;
        bool driver;
        double lookUp;  // the up part of the driver's goal back axis
        u32 word;
        bool hasWord;
        double cruise;
        bool latched;
        double height, newCruise;
    };
    const Case cases[] = {
        // Aloft without a driver: dead-reckoned (5 + 3 / 30) and dropped by 6 / 30.
        {"aloft unridden", 5.0, 5, 3.0, false, 0.0, 0, false, 4.0, false, 5.3, 4.0},
        // Looking down with boost and look steering: + 0.6 * 3 / 30.
        {"aloft looking down", 5.0, 5, 0.0, true, 0.6, HoverpackThrust | HoverpackLookSteer, true, 4.0, false, 5.06, 4.0},
        // Looking up: - 0.6 * 3 / 30, but not higher than 10000 over sea level.
        {"aloft looking up", 5.0, 5, 0.0, true, -0.6, HoverpackForward | HoverpackLookSteer, true, 4.0, false, 4.94, 4.0},
        {"aloft looking up high", 5.0, 6010001, 0.0, true, -0.6, HoverpackForward | HoverpackLookSteer, true, 4.0, false, 5.0, 4.0},
        // Braking aloft: + 1.5 / 30.
        {"aloft braking", 5.0, 5, 0.0, true, 0.0, HoverpackBrake, true, 4.0, false, 5.05, 4.0},
        // Aloft with a driver the height stays within the cruise plus the field's top.
        {"aloft capped", 5.0, 5, 300.0, true, 0.0, 0, false, 4.0, false, 14.0, 4.0},
        // Aloft the height is at least 1; over 100 it is 100.
        {"aloft floor", 5.0, 5, -300.0, false, 0.0, 0, false, 4.0, false, 1.0, 4.0},
        {"aloft ceiling", 5.0, 5, 300.0, false, 0.0, 0, false, 95.0, false, 100.0, 95.0},
        // Latched: the height is the probe's ground distance; the cruise moves by the rules.
        {"latched unridden", 2.0, 5, 0.0, false, 0.0, 0, false, 1.0, true, 2.0, 0.98},
        {"latched unridden below", 1.2, 5, 0.0, false, 0.0, 0, false, 1.0, true, 1.2, 0.68},
        {"latched looking down", 2.0, 5, 0.0, true, 0.6, HoverpackThrust | HoverpackLookSteer, true, 1.5, true, 2.0, 1.44},
        {"latched looking up", 2.0, 5, 0.0, true, -0.6, HoverpackThrust | HoverpackLookSteer, true, 1.0, true, 2.0, 1.06},
        {"latched braking", 2.0, 5, 0.0, true, 0.0, HoverpackBrake, true, 1.0, true, 2.0, 0.95},
        // A ledge: the ground fell away (cruise + margin - height < -1), the cruise follows it.
        {"latched ledge", 2.9, 5, 0.0, true, 0.0, 0, true, 0.5, true, 2.9, 1.4},
        // A tower: the ground rose, the cruise comes down to the height's margin plus the rise.
        {"latched tower", 0.5, 5, 0.0, true, 0.0, 0, true, 3.0, true, 0.5, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        place(Triple(0, c.boardY, 0), Triple(0, c.upSpeed, 0), Triple(0, c.upSpeed, 0));
        groundAhead(c.latchGround);
        link.seat(u"driver")->occupant = 0;
        if (c.driver)
            drive(Triple(0, c.lookUp, MathSqrt(1.0 - c.lookUp * c.lookUp)));
        state() = HoverpackSimState();
        state().height = 5.0;
        state().cruise = c.cruise;
        if (c.name == std::string("aloft ceiling"))
            state().height = 99.0;
        if (c.hasWord)
            steer(c.word);
        else
            link.control = nullptr;
        sim.step();
        EXPECT_EQ(state().latched, c.latched);
        EXPECT_NEAR(state().height, c.height, 1e-6);
        EXPECT_NEAR(state().cruise, c.newCruise, 1e-6);
    }
}

TEST_F(HoverpackSimulatorTest, TheWallProbeSeesASurfaceAboveIt)
{
    start();
    groundAhead(2.0, -0.5);
    sim.step();
    EXPECT_TRUE(state().wallAhead);
    groundAhead(2.0, 4.0);
    sim.step();
    EXPECT_FALSE(state().wallAhead);
}

// Forces without lift fields, thrust or steering: the centroid damping on both balls, the
// ground-plane friction and the translation resistance on the board ball only.
TEST_F(HoverpackSimulatorTest, TheHangBallGetsNoFrictionSteeringOrResistance)
{
    start();
    groundAhead(2.0);
    const Triple vb(0.2, 0, 0), vh(0, 0, 0.4);
    // Mean velocity (0.1, 0, 0.2). Board: centroid 2 * 0.1 * -30 * (0.1, 0, -0.2); friction 0.5 of
    // the level velocity, 2 * 30 * (-0.1, 0, 0); resistance 2 * -30 * (0.2, 0, 0).
    place(Triple(0, 5, 0), vb, vh);
    sim.step();
    const Triple& fb = link.ball(u"root").force;
    const Triple& fh = link.ball(u"hangBall").force;
    EXPECT_NEAR(fb.x(), -0.6 - 6.0 - 12.0, 1e-9);
    EXPECT_NEAR(fb.z(), 1.2, 1e-9);
    EXPECT_NEAR(fh.x(), 0.6, 1e-9);
    EXPECT_NEAR(fh.z(), -1.2, 1e-9);

    // A held control skips the resistance.
    place(Triple(0, 5, 0), vb, vh);
    steer(HoverpackLeft);
    sim.step();
    EXPECT_NEAR(link.ball(u"root").force.x(), -6.6, 1e-9);
}

TEST_F(HoverpackSimulatorTest, LiftTurboThrustAndSteeringForces)
{
    start();
    configure("{ latchHeightAboveGround = 3, testaheadDistance = 1, lookaheadDistance = 2, idleFieldDropOffHeight = 0.5,"
              " idleFieldHeightMax = 3, idleFieldStrengthMax = 20, idleFieldDropOffPower = 2,"
              " idleFieldForceCutOffUpVelocity = 2, hangBallVerticalForceScale = 0.5, turboFieldStrengthMax = 10,"
              " turboFieldForceCutOffUpVelocity = 4, forwardForce = 8, hangBallGroundForceScale = 0.25,"
              " steeringForce = 4, steeringForceHeadingVelocityMax = 15, headingSpringConstant = 1,"
              " headingFriction = 0, centroidFriction = 0, flyingGroundPlaneFriction = 0, brakingGroundPlaneFriction = 0,"
              " translationResistanceVelMax = 0, cruiseHeightMax = 20, ledgeFallDistance = 1, towerRiseDistance = 1,"
              " cruiseBackRate = 0 }");
    groundAhead(2.0);
    state().cruise = 1.0;
    // Lift: 20 - 20 * ((2 - 1.5) / 2.5)^2 = 19.2 at rest, 0.5 of it on the hang ball. Turbo: 10
    // and 5. Thrust along the board's forward, |b . b'| = 1: 8 and 2. No steering at rate 0.
    drive(Triple(0, 0, 1));
    steer(HoverpackTurbo | HoverpackThrust);
    sim.step();
    EXPECT_NEAR(link.ball(u"root").force.y(), 19.2 + 10.0, 1e-6);
    EXPECT_NEAR(link.ball(u"hangBall").force.y(), 9.6 + 5.0, 1e-6);
    EXPECT_NEAR(link.ball(u"root").force.z(), -8.0, 1e-5);
    EXPECT_NEAR(link.ball(u"hangBall").force.z(), -2.0, 1e-5);
    EXPECT_NEAR(link.ball(u"root").force.x(), 0.0, 1e-5);

    // Rising at half the cut-off: the lift is a quarter. Braking stops the thrust and the turbo
    // (forward with brake brings the turbo back).
    place(Triple(0, 5, 0), Triple(0, 1, 0), Triple(0, 1, 0));
    state().cruise = 1.0;
    steer(HoverpackBrake);
    sim.step();
    EXPECT_NEAR(link.ball(u"root").force.y(), 19.2 * 0.25, 1e-6);
    EXPECT_NEAR(link.ball(u"root").force.z(), 0.0, 1e-9);
    place(Triple(0, 5, 0), Triple(0, 0, 0), Triple(0, 0, 0));
    state().cruise = 1.0;
    steer(HoverpackBrake | HoverpackForward);
    sim.step();
    EXPECT_NEAR(link.ball(u"root").force.y(), 19.2 + 10.0, 1e-6);

    // Turning left toward a facing of +x: rate -45 stored as -30, the full steering force along
    // the board's right axis (the sign opposite the rate's), none on the hang ball.
    place(Triple(0, 5, 0), Triple(0, 0, 0), Triple(0, 0, 0));
    state() = HoverpackSimState();
    state().cruise = 1.0;
    drive(Triple(-1, 0, 0));
    steer(0);
    sim.step();
    Triple r, u, b;
    state().orientation.rightUpBackward(&r, &u, &b);
    Triple expected = TripleScaled(r, 4.0);
    EXPECT_NEAR(link.ball(u"root").force.x(), expected.x(), 1e-5);
    EXPECT_NEAR(link.ball(u"root").force.z(), expected.z(), 1e-5);
    EXPECT_NEAR(link.ball(u"hangBall").force.x(), 0.0, 1e-9);
}

TEST_F(HoverpackSimulatorTest, ThePoseIsTheBoardBallRaisedAlongTheUp)
{
    start();
    groundAhead(2.0);
    place(Triple(1, 5, 2), Triple(0, 0, 0), Triple(0, 0, 0));
    sim.step();
    EXPECT_EQ(link.poses, 1);
    EXPECT_NEAR(link.posePosition.y(), 5.25, 1e-12);
    EXPECT_TRUE(FastOri::equal(link.poseOrientation, state().orientation));
}

TEST_F(HoverpackSimulatorTest, TheStepPublishesBothBallsAndAReleasedHoverpackTakesThemOut)
{
    HoverpackBallStateTable& table = HoverpackBallStateTable::Shared();
    const size_t before = table.size();
    {
        RecordingHoverVehicleSimLink other;
        other.config = link.config;
        other.nameBalls({u"root", u"hangBall"});
        other.nameSeats({u"driver"});
        other.doid = 99001;
        other.step = 5;
        HoverpackSimulator second;
        second.setLink(&other);
        second.preinitialize();
        second.initialize();
        other.nextAs<HoverpackSimState>() = HoverpackSimState();
        other.ball(u"root").positionBefore = Triple(0, 5, 0);
        other.ball(u"root").mass = 3.0;
        other.ball(u"hangBall").positionBefore = Triple(0, 4, 0);
        second.step();
        const auto* board = table.find(99001, 0);
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(board->contact.mass, 3.0);
        EXPECT_EQ(board->step, 5);
        EXPECT_NE(table.find(99001, 1), nullptr);
        EXPECT_EQ(table.size(), before + 2);
        other.config = ScriptValue();
    }
    EXPECT_EQ(table.find(99001, 0), nullptr);
    EXPECT_EQ(table.size(), before);
}

TEST(HoverpackBallStateTableTest, KeepsTheNewestStateOfTenPairs)
{
    HoverpackBallStateTable table;
    HoverpackSimState s;
    RovivBallContactState ball;
    s.height = 1.0;
    EXPECT_TRUE(table.write(7, s, 0, ball, 10));
    s.height = 2.0;
    EXPECT_TRUE(table.write(7, s, 0, ball, 10));
    s.height = 3.0;
    EXPECT_FALSE(table.write(7, s, 0, ball, 9));  // older than the entry
    EXPECT_EQ(table.find(7, 0)->state.height, 2.0);
    EXPECT_EQ(table.size(), 1u);
    for (u64 doid = 8; doid < 17; ++doid)
        EXPECT_TRUE(table.write(doid, s, 0, ball, 1));
    EXPECT_EQ(table.size(), 10u);
    EXPECT_FALSE(table.write(17, s, 0, ball, 1));  // the eleventh pair
    EXPECT_EQ(table.find(17, 0), nullptr);
    EXPECT_EQ(table.find(7, 1), nullptr);
    table.remove(7);
    EXPECT_EQ(table.size(), 9u);
    EXPECT_TRUE(table.write(17, s, 0, ball, 1));
    EXPECT_NE(table.find(17, 0), nullptr);
    EXPECT_NE(table.find(16, 0), nullptr);
}

// The shared table is the process's: made on first use from inside a hoverpack's domain, it lives
// on when that domain ends, with what was written from there.
TEST(HoverpackBallStateTableTest, MadeFromAnObjectsDomainItOutlivesTheDomain)
{
    DomainRun pack;
    HoverpackSimState s;
    s.height = 4.0;
    const RovivBallContactState ball;
    pack([&] { EXPECT_TRUE(HoverpackBallStateTable::Shared().write(88001, s, 0, ball, 3)); });
    pack.end();
    HoverpackBallStateTable& table = HoverpackBallStateTable::Shared();
    const HoverpackBallStateTable::Entry* entry = table.find(88001, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->state.height, 4.0);
    table.remove(88001);
    EXPECT_EQ(table.find(88001, 0), nullptr);
}

// A configuration without the hang ball: the hoverpack does not step, and says so once.
TEST_F(HoverpackSimulatorTest, WithoutItsBallsTheHoverpackDoesNotStep)
{
    link.nameBalls({u"root"});
    TestLogCapture log(u"Hoverpack");
    sim.preinitialize();
    sim.initialize();
    state() = HoverpackSimState();
    link.ball(u"root").positionBefore = Triple(0, 5, 0);
    sim.step();
    sim.step();
    EXPECT_EQ(link.poses, 0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].message.find(u"hangBall"), std::u16string::npos);
}

}  // namespace
