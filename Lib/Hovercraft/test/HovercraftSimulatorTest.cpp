// The simulator's step and per-ball forces on a helper without a root: the board lies level with
// its front ball at z = -0.5, its rear ball at z = 0.5 and its root ball below them, so that its
// right, up and back axes are the world's x, y and z. Expected values are the closed forms of the
// tuning defaults.
#include "Hovercraft/HovercraftSimulator.h"

#include "Marshal/PixMarshaller.h"
#include "Math/MathGeometry.h"
#include "ExpectTriple.h"
#include "ScriptConfigTable.h"
#include "ScriptedSimulatorHelper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// These indexes pick a ball in helper.balls and are also passed as the ball number to the per-ball
// stages, so both uses depend on the same order.
constexpr u32 Front = 0, Rear = 1, Root = 2;

// A test calls start() before it touches sim. From then on the helper points at the fixture's own
// state and control, so a test sets up a case by writing into them, and what a step changes is
// read back from the same objects.
class HovercraftSimulatorTest : public ::testing::Test
{
protected:
    // Front and rear ball are one metre apart, which makes each lever arm about their middle 0.5.
    // The mass is 2 rather than 1 so that a force proportional to mass can be told from one that
    // is not.
    HovercraftSimulatorTest()
    {
        helper.balls[Front].positionBefore = Triple(0, 0, -0.5);
        helper.balls[Rear].positionBefore = Triple(0, 0, 0.5);
        helper.balls[Root].positionBefore = Triple(0, -0.91, 0);
        for (RovivBallContactState& b : helper.balls)
            b.mass = 2.0;
    }
    // The simulator is held by a plain pointer and has to be released here; sim is still null if a
    // test did not get as far as creating it. The configuration value is dropped afterwards, while
    // the script table that made it still exists.
    ~HovercraftSimulatorTest() override
    {
        if (sim)
            sim->release();
        helper.config = ScriptValue();
    }

    void start(const std::string& config = "{}")
    {
        // The configuration has to be in place before the simulator is set up, because the tuning
        // is read from it during that set-up.
        helper.config = script.make(config);
        sim = NewHovercraftSimulator();
        sim->setHelper(&helper);
        sim->preinitialize();
        sim->initialize();
        // The copy below reads sizeof state bytes, so the sizes must agree first. A failed ASSERT
        // returns from start() alone: the calling test goes on, with the helper's state and
        // control not yet attached.
        ASSERT_EQ(helper.initialState.size(), sizeof state);
        // The test starts from the bytes the simulator registered, not from the defaults of the
        // state's constructor. The cast to void* tells the compiler that the raw copy over a class
        // object is intended.
        std::memcpy(static_cast<void*>(&state), helper.initialState.data(), sizeof state);
        helper.state = &state;
        helper.control = &control;
    }
    // A level board, as the step makes it.
    void level()
    {
        // The per-ball tests call a stage directly, without a step before it, so the orientation
        // that a step would work out from the balls has to be put in by hand.
        state.hasOrientation = true;
        state.orientation.setIdentity();
    }
    // A nonzero occupant makes the board ridden; tests write 0 to empty the seat again.
    void ride() { helper.seat(u"driver")->occupant = 5; }
    // Adds one contact slot to a ball.
    RovivContactSlot* touch(u32 ball, double distance, const Triple& normal = Triple(0, 1, 0), u32 kind = 2)
    {
        RovivBallContactState& b = helper.balls[ball];
        // Takes the first free slot, so repeated calls for one ball add contacts in call order.
        // Tests of ties and of the nearest contact rely on that order.
        for (RovivContactSlot& s : b.slots)
            if (s.kind == RovivContactFree) {
                s.kind = kind;
                s.distance = distance;
                s.normal = normal;
                s.point = b.positionBefore;
                // The point lies the given distance from the ball against the normal: a distance
                // of 0.8 under the front ball gives (0, -0.8, -0.5). A caller that wants an
                // inconsistent contact changes the point afterwards.
                s.point.subtractScaled(normal, distance);
                return &s;
            }
        // All slots of the ball are taken; nothing was added.
        return nullptr;
    }
    // A view into the helper's byte buffer, usable once start() has let the simulator fill it with
    // one record for each of the three balls.
    HovercraftBallRecord* records() { return reinterpret_cast<HovercraftBallRecord*>(helper.ballRecordBytes.data()); }
    const HovercraftTuning& tuning() { return *sim->tuning(); }
    RovivBallContactState* ball(u32 i) { return &helper.balls[i]; }

    // Declared before the helper so that it is destroyed after it; the helper holds a
    // configuration value made by this table.
    ScriptConfigTable script;
    ScriptedSimulatorHelper helper;
    HovercraftSimulator* sim = nullptr;
    HovercraftSimState state;
    HovercraftControl control;
};

}  // namespace

TEST_F(HovercraftSimulatorTest, SetUpRegistersRecordsModesAndTuning)
{
    start();
    // Grab mode 1, mass physics, ball mode 0 and orientation mode 1 in the root's own codes, in
    // that order, then the state record.
    EXPECT_EQ(helper.setUpCalls,
              (std::vector<std::string>{"stepping 1", "option 1", "physics 3", "secondary 2", "state"}));
    EXPECT_EQ(helper.steppingModes, (std::vector<u32>{1}));
    EXPECT_EQ(helper.rootOptions, 1);
    EXPECT_EQ(helper.physicsModes, (std::vector<u32>{3}));
    EXPECT_EQ(helper.secondaryModes, (std::vector<u32>{2}));
    // Two record layouts are declared, and the first must describe the state with exactly the size
    // of the C++ struct, since the state travels as raw bytes.
    ASSERT_EQ(helper.declared.size(), 2u);
    EXPECT_EQ(MarshallerStructSize(helper.declared[0]), sizeof(HovercraftSimState));
    EXPECT_EQ(state.mode, 1u);
    EXPECT_EQ(state.orientation.w, 1.0f);
    // Until a step has worked out an orientation, the flag is off and the quaternion holds the
    // identity.
    EXPECT_FALSE(state.hasOrientation);
    // Padding bytes are zero too.
    EXPECT_EQ(helper.initialState[9], 0);
    EXPECT_EQ(helper.initialState[84], 0);
    EXPECT_EQ(helper.initialControl, std::vector<u8>(sizeof(HovercraftControl), 0));
    ASSERT_EQ(helper.ballRecordBytes.size(), 3 * sizeof(HovercraftBallRecord));
    // Kind 1 stands for no contact in a record, so a ball that has not been stepped yet does not
    // look as if it were on the ground.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(records()[i].contact.kind, 1u);
    EXPECT_EQ(helper.productConfigBytes.size(), sizeof(HovercraftTuning));
    EXPECT_EQ(tuning().maxVelocity, 20.0);
}

TEST_F(HovercraftSimulatorTest, AnUnriddenStepLevelsTheBoardRefillsNitroAndDrainsTheJump)
{
    start();
    // A step has to cope with a missing control record, which here goes together with an empty
    // seat.
    helper.control = nullptr;
    sim->step();
    EXPECT_EQ(state.mode, HovercraftUnridden);
    EXPECT_TRUE(state.hasOrientation);
    // The orientation comes from the three ball positions: back runs from the front ball to the
    // rear one, and up points away from the root ball.
    ExpectTriple(state.orientation.up(), 0, 1, 0, 1e-6);
    ExpectTriple(state.orientation.back(), 0, 0, 1, 1e-6);
    EXPECT_EQ(state.riderHeading, 0.0);
    EXPECT_EQ(state.riderPitch, 0.0);
    EXPECT_EQ(state.riderHeadingChange, 0.0);
    // One step's refill at the default rate, starting from an empty tank.
    EXPECT_DOUBLE_EQ(state.nitroLevel, 0.01);
    EXPECT_EQ(state.jumpLevel, 0.0);
    EXPECT_EQ(helper.finishedPhysics, 1);
    // The pose: the root ball plus rootHeightOffset along the board's up.
    ASSERT_EQ(helper.poses, 1);
    // The root ball is at y = -0.91 and the pose at 0.09, so the default offset is 1 along the
    // board's up.
    ExpectTriple(helper.posePosition, 0, 0.09, 0, 1e-6);
}

TEST_F(HovercraftSimulatorTest, ACarriedBoardHasNoOrientationAndKeepsThePreviousPose)
{
    start();
    // A nonzero possessor means that somebody carries the board.
    helper.possessor = 9;
    sim->step();
    EXPECT_FALSE(state.hasOrientation);
    EXPECT_EQ(state.orientation.w, 1.0f);
    // Without an orientation the step publishes no pose, which leaves the previous one standing.
    EXPECT_EQ(helper.poses, 0);
    // Values that computePose would not produce, to show that it leaves both outputs untouched
    // when it returns false.
    Triple p(7, 7, 7);
    FastOri o(0, 0, 0, 0);
    EXPECT_FALSE(sim->computePose(state, &p, &o));
    ExpectTriple(p, 7, 7, 7);
    EXPECT_EQ(o.w, 0.0f);
}

TEST_F(HovercraftSimulatorTest, DriveModesFollowTheKeys)
{
    start();
    ride();
    // The rows run in order on one state, so each expected mode depends on the row before. The
    // same idle keys give braking in the third row and coasting in the fifth.
    const struct { bool forward, backward, nitroKey; u32 mode; } steps[] = {
        {false, false, false, HovercraftCoasting},   // from Unridden
        {false, true, false, HovercraftBraking},
        {false, false, false, HovercraftBraking},    // kept after the key is released
        {true, false, false, HovercraftThrusting},
        {false, false, false, HovercraftCoasting},
        {false, false, true, HovercraftCoasting},    // the nitro key without useNitro
    };
    for (const auto& s : steps) {
        control.forward = s.forward;
        control.backward = s.backward;
        control.action1 = s.nitroKey;
        sim->step();
        EXPECT_EQ(state.mode, s.mode);
    }
    helper.control = nullptr;
    sim->step();
    EXPECT_EQ(state.mode, HovercraftCoasting);  // no record: as before
    // An empty seat decides the mode even without a control record, whereas a missing record with
    // a rider aboard keeps the mode.
    helper.seat(u"driver")->occupant = 0;
    sim->step();
    EXPECT_EQ(state.mode, HovercraftUnridden);
}

TEST_F(HovercraftSimulatorTest, TheKickOffFlagThrowsTheDriverOff)
{
    start();
    ride();
    control.kickOff = true;
    sim->step();
    // The seat counts the calls, so this also shows that one step throws the driver off once and
    // not repeatedly.
    EXPECT_EQ(helper.seat(u"driver")->kickOffs, 1);
}

TEST_F(HovercraftSimulatorTest, TheRiderHeadingChangeStaysWithinHalfATurn)
{
    start();
    ride();
    helper.seat(u"driver")->riderOrientation.setHpr(170, 0, 0);
    sim->step();
    // The magnitude is compared, so the test does not depend on which way the heading counts as
    // positive.
    EXPECT_NEAR(MathFabs(state.riderHeading), 170.0, 1e-3);
    helper.seat(u"driver")->riderOrientation.setHpr(-170, 0, 0);
    sim->step();
    EXPECT_NEAR(MathFabs(state.riderHeading), 170.0, 1e-3);
    // From 170 to -170 the plain difference is -340 degrees; brought into half a turn either way
    // it is 20.
    EXPECT_NEAR(MathFabs(state.riderHeadingChange), 20.0, 1e-3);
}

TEST_F(HovercraftSimulatorTest, TheMouseMomentDecaysAndIsCapped)
{
    // A trick without a key is the one chosen while no direction key is held, so trick mode has a
    // defined trick here.
    start("{ tricks = {'t'}, trickDefs = { t = {} } }");
    ride();
    control.trickMode = true;
    state.hasMouseMoment = true;
    state.mouseMomentAxis = Triple(1, 0, 0);
    state.mouseMoment = 1000.0;
    sim->step();
    EXPECT_TRUE(state.hasMouseMoment);
    // The moment keeps 0.94 of its value in a step: 1000 * 0.94 = 940. The mouse is at rest, so
    // nothing is added.
    EXPECT_DOUBLE_EQ(state.mouseMoment, 940.0);
    ExpectTriple(state.mouseMomentAxis, 1, 0, 0);

    // Decayed to nothing: the moment ends, the axis keeps its value.
    state.mouseMoment = 1e-13;
    // 1e-13 * 0.94 is not exactly zero; a moment this small is treated as ended and set to 0, so
    // the decay does not go on for ever.
    sim->step();
    EXPECT_FALSE(state.hasMouseMoment);
    EXPECT_EQ(state.mouseMoment, 0.0);
    ExpectTriple(state.mouseMomentAxis, 1, 0, 0);

    // Sideways mouse: about the board's up axis, or its back axis with action 0; capped.
    control.mouseX = 1.0;
    sim->step();
    // A positive mouseX turns about minus the board's up, which is (0, -1, 0) on this level board.
    // The old axis does not linger, because the moment along it had ended.
    ExpectTriple(state.mouseMomentAxis, 0, -1, 0);
    // A full mouse deflection adds 900 in one step, here to a moment of 0.
    EXPECT_DOUBLE_EQ(state.mouseMoment, 900.0);
    // Divided by the decay factor so that 5000 is left after the decay. That is above the cap, and
    // the step must bring it down to 3000.
    state.mouseMoment = 5000.0 / 0.94;
    control.mouseX = 0.0;
    sim->step();
    EXPECT_EQ(state.mouseMoment, 3000.0);

    control.trickMode = false;
    // Leaving trick mode drops the moment at once instead of letting it decay.
    sim->step();
    EXPECT_FALSE(state.hasMouseMoment);
    EXPECT_EQ(state.mouseMoment, 0.0);
}

TEST_F(HovercraftSimulatorTest, RotationRestrictionsZeroTheirMouseAxes)
{
    start("{ tricks = {'t'}, trickDefs = { t = { rotationRestrictions = {'HbYAxis'} } } }");
    ride();
    control.trickMode = true;
    control.mouseX = 1.0;
    control.mouseY = 0.5;
    sim->step();
    // mouseX belongs to the restricted axis and is dropped. Had it counted, the axis would lean
    // towards the board's up and the moment would be larger.
    ExpectTriple(state.mouseMomentAxis, 1, 0, 0);
    // What remains is the vertical mouse: 900 * 0.5 = 450 about the board's right.
    EXPECT_DOUBLE_EQ(state.mouseMoment, 450.0);
}

TEST_F(HovercraftSimulatorTest, TheTrickTimerLoadsCountsDownAndHolds)
{
    start("{ tricks = {'long', 'short'}, trickDefs = { long = { key = {'HbLeftKey'} },"
          " short = { key = {'HbRightKey'}, duration = 10 } } }");
    ride();
    control.trickMode = true;
    control.left = true;
    control.trickStart = true;
    sim->step();
    // The trick gives no duration, so the timer loads the default of 300.
    EXPECT_EQ(state.trickTimer, 300u);
    control.trickStart = false;
    for (int i = 0; i < 5; ++i)
        sim->step();
    // Without a duration of its own the trick does not count down: the timer still shows 300 after
    // five more steps.
    EXPECT_EQ(state.trickTimer, 300u);

    control.left = false;
    control.right = true;
    control.trickStart = true;
    // trickStart loads the timer from the trick that the keys name now, replacing the 300 left by
    // the other trick.
    sim->step();
    EXPECT_EQ(state.trickTimer, 10u);
    control.trickStart = false;
    // The loading step itself does not count, so a duration of 10 takes ten further steps to reach
    // 0.
    for (int i = 0; i < 10; ++i)
        sim->step();
    EXPECT_EQ(state.trickTimer, 0u);
    // The timer is unsigned; another count at 0 would wrap round to a huge value, so it has to
    // stay there.
    sim->step();
    EXPECT_EQ(state.trickTimer, 0u);

    control.trickStart = true;
    sim->step();
    EXPECT_EQ(state.trickTimer, 10u);
    control.trickMode = false;
    // Leaving trick mode clears a timer that is still running.
    sim->step();
    EXPECT_EQ(state.trickTimer, 0u);
}

TEST_F(HovercraftSimulatorTest, EnergySourcesReadTheirKeysAndFollowTheControls)
{
    start("{ nitroConsumptionRate = 0.25, jumpRefillRate = 0.5, useNitro = 1 }");
    ride();
    control.crouch = true;
    sim->step();
    // Crouching charges the jump by jumpRefillRate, from 0 to 0.5 in one step.
    EXPECT_DOUBLE_EQ(state.jumpLevel, 0.5);  // charging
    EXPECT_DOUBLE_EQ(state.nitroLevel, 0.01);
    // Written by hand, because one refill of 0.01 would be too little to show a consumption of
    // 0.25.
    state.nitroLevel = 1.0;
    control.crouch = false;
    control.action1 = true;
    sim->step();
    EXPECT_DOUBLE_EQ(state.nitroLevel, 0.75);
    // Without crouching the charge leaks away: 0.5 - 0.04 = 0.46.
    EXPECT_DOUBLE_EQ(state.jumpLevel, 0.46);  // draining at the default 0.04
    // With useNitro set, the nitro key alone makes the board thrust; the forward key is not held.
    EXPECT_EQ(state.mode, HovercraftThrusting);
}

// The per-ball stages.

TEST_F(HovercraftSimulatorTest, GroundContactRules)
{
    start();
    level();
    // Too far, above the ball, and facing down: none chosen.
    touch(Front, 6000000.0);
    RovivContactSlot* above = touch(Front, 0.5);
    // touch() had put the point at (0, -0.5, -0.5), below the ball. It is moved to y = 2 so that
    // the slot claims a valid distance but lies above.
    above->point = Triple(0, 2, -0.5);
    touch(Front, 0.3, Triple(0, -1, 0));
    // The refused slots stay on the ball for the rest of the test, so later choices also show that
    // the closer ones at 0.3 and 0.5 remain ruled out.
    EXPECT_EQ(sim->findGroundContact(state, *ball(Front)), nullptr);
    // Two at the same distance: the first.
    const RovivContactSlot* first = touch(Front, 0.8);
    touch(Front, 0.8);
    // An equal distance does not replace the choice already made, so the result follows slot
    // order.
    EXPECT_EQ(sim->findGroundContact(state, *ball(Front)), first);
    const RovivContactSlot* nearer = touch(Front, 0.7, Triple(0, 1, 0), 3);
    // The kind does not matter for the choice: a contact of kind 3 at 0.7 is taken before the two
    // of kind 2 at 0.8.
    EXPECT_EQ(sim->findGroundContact(state, *ball(Front)), nearer);

    ball(Front)->contactRadius = 0.25;
    ball(Front)->hitRadius = 2.5;
    HovercraftBallRecord record;
    // Set beforehand to show that preparing a record clears the flag left by an earlier step.
    record.sliding = true;
    // The chosen contact is copied into the record, and the ball's two radii go to separate
    // fields: contactRadius to radius, hitRadius to contactSearchDistance.
    sim->prepareBallRecord(state, *ball(Front), &record);
    EXPECT_EQ(record.contact.kind, 3u);
    EXPECT_EQ(record.contact.distance, 0.7);
    EXPECT_EQ(record.radius, 0.25);
    EXPECT_EQ(record.contactSearchDistance, 2.5);
    EXPECT_FALSE(record.sliding);
}

TEST_F(HovercraftSimulatorTest, LevitationSpringAndDamper)
{
    start();
    // The force along the normal is 10 * (1 - distance) minus the speed along it. Half a metre of
    // compression gives 5 upwards, half a metre of extension 5 downwards, and sinking at 2 m/s
    // gives 2 upwards.
    const struct { double distance, vy, force; } cases[] = {
        {1.0, 0.0, 0.0},   // at rest length: no spring
        {1.0, -2.0, 2.0},  // the damper alone
        {0.5, 0.0, 5.0},   // compressed
        {1.5, 0.0, -5.0},  // extended
    };
    for (const auto& c : cases) {
        // A new ball for each case, since the stages add to the force instead of replacing it.
        RovivBallContactState b;
        b.velocityBefore = Triple(0, c.vy, 0);
        RovivContactSlot contact;
        contact.kind = 2;
        contact.distance = c.distance;
        contact.normal = Triple(0, 1, 0);
        sim->applyLevitation(Front, state, &b, &contact);
        ExpectTriple(b.force, 0, c.force, 0);
    }
}

TEST_F(HovercraftSimulatorTest, AnUnriddenBoardBrakesAlongItsLength)
{
    start();
    level();
    RovivBallContactState b;
    b.mass = 2.0;
    b.velocityBefore = Triple(0, 0, -3);  // forward at 3 m/s
    // An empty board brakes without needing a contact or the braking mode.
    sim->applyBrake(Root, state, &b, nullptr);
    // Forward is -z, so the braking force points to +z. It is a deceleration of 8 times the mass
    // of 2.
    ExpectTriple(b.force, 0, 0, 8.0 * 2.0);
    // Ridden: only while braking on a contact, with the pitching couple.
    ride();
    RovivContactSlot contact;
    contact.kind = 2;
    b.force.clear();
    // The board is ridden but not in braking mode yet, so a hovering contact alone gives no force.
    sim->applyBrake(Front, state, &b, &contact);
    ExpectTriple(b.force, 0, 0, 0);
    state.mode = HovercraftBraking;
    sim->applyBrake(Front, state, &b, &contact);
    // The 20 upwards on the front ball and the 20 downwards on the rear one cancel as a push and
    // leave a turn; the 16 along the board is the same brake as without a rider.
    ExpectTriple(b.force, 0, 20.0, 16.0);
    b.force.clear();
    sim->applyBrake(Rear, state, &b, &contact);
    ExpectTriple(b.force, 0, -20.0, 16.0);
}

TEST_F(HovercraftSimulatorTest, TheDriveCapsTheSpeed)
{
    start();
    level();
    ride();
    RovivContactSlot* contact = touch(Root, 0.9);
    // The speed error times 30 is an acceleration, limited to 15. Thrusting at 10 m/s asks for 30
    // * 10 = 300 and gets 15. Coasting acts above the limit of 20 and leaves lower speeds alone.
    const struct { u32 mode; double vz, force; } cases[] = {
        {HovercraftCoasting, -25.0, 15.0},   // 30 * (25 - 20) = 150, limited to 15, backwards
        {HovercraftCoasting, -10.0, 0.0},    // below the limit: nothing
        {HovercraftThrusting, -10.0, -15.0}, // drives forward, limited
        {HovercraftThrusting, -19.9, -3.0},  // 30 * 0.1
        {HovercraftBraking, -10.0, 0.0},
    };
    for (const auto& c : cases) {
        state.mode = c.mode;
        ball(Root)->force.clear();
        ball(Root)->velocityBefore = Triple(0, 0, c.vz);
        sim->applyDrive(Root, state, ball(Root), contact);
        // The table holds accelerations; the mass of 2 turns them into forces.
        ExpectTriple(ball(Root)->force, 0, 0, c.force * 2.0, 1e-6);
    }
    // Touching (not hovering) and without a dense medium: no drive.
    state.mode = HovercraftThrusting;
    contact->kind = 3;
    ball(Root)->force.clear();
    sim->applyDrive(Root, state, ball(Root), contact);
    ExpectTriple(ball(Root)->force, 0, 0, 0);
    // In water the drive follows the board's direction made level.
    ball(Root)->media[1].weight = 1.0;
    ball(Root)->media[1].medium.density = 1.0;
    // The velocity is still the -10 of the last row, so the drive is again held at its limit. No
    // contact is needed in a dense medium.
    sim->applyDrive(Root, state, ball(Root), nullptr);
    ExpectTriple(ball(Root)->force, 0, 0, -15.0 * 2.0, 1e-6);
}

TEST_F(HovercraftSimulatorTest, AirDragAlongTheBoardAxes)
{
    start();
    level();
    // Drag is a coefficient times the speed squared, against the motion, with its own coefficient
    // for each board axis. It does not scale with mass and acts in a medium of the default air
    // density.
    const struct { Triple v; double density; Triple force; } cases[] = {
        {Triple(0, 0, -10), 0.0013, Triple(0, 0, 9.0)},   // forward: 0.09 * 100
        {Triple(0, 10, 0), 0.0013, Triple(0, -100.0, 0)}, // up: 1.0 * 100
        {Triple(10, 0, 0), 0.0013, Triple(-40.0, 0, 0)},  // sideways: 0.4 * 100
        {Triple(0, 0, -10), 0.0014, Triple(0, 0, 0)},     // not the default air
        {Triple(0, 0, 1e-7), 0.0013, Triple(0, 0, 0)},    // too slow
    };
    for (const auto& c : cases) {
        RovivBallContactState b;
        b.velocityBefore = c.v;
        b.media[0].weight = 1.0;
        b.media[0].medium.density = c.density;
        sim->applyAirDrag(Front, state, &b);
        ExpectTriple(b.force, c.force.x(), c.force.y(), c.force.z(), 1e-9);
    }
}

TEST_F(HovercraftSimulatorTest, CrouchingAndTricksChooseTheirDragCoefficients)
{
    // Coefficients are listed in the order right, up, back. The board moves along its length at 10
    // m/s, so the third one counts: 0.5 * 100 = 50 crouching, 2 * 100 = 200 for the trick.
    start("{ crouchDragCoefficients = {0, 0, 0.5}, tricks = {'t', 'u'},"
          " trickDefs = { t = { key = {'HbLeftKey'}, dragCoefficients = {0, 0, 2} }, u = { key = {'HbRightKey'} } } }");
    level();
    RovivBallContactState b;
    b.velocityBefore = Triple(0, 0, -10);
    b.media[0].weight = 1.0;
    b.media[0].medium.density = 0.0013;
    const struct { bool crouch, trickMode, left, right; double force; } cases[] = {
        {true, false, false, false, 50.0},
        {true, true, true, false, 200.0},  // the trick's own, crouch not looked at
        {true, true, false, true, 9.0},    // a trick without coefficients: idle
        {false, false, false, false, 9.0},
    };
    for (const auto& c : cases) {
        // Assigned in place, because the helper keeps a pointer to this object. The reset stops a
        // key of one row from reaching the next.
        control = HovercraftControl();
        control.crouch = c.crouch;
        control.trickMode = c.trickMode;
        control.left = c.left;
        control.right = c.right;
        b.force.clear();
        sim->applyAirDrag(Front, state, &b);
        EXPECT_NEAR(b.force.z(), c.force, 1e-9);
    }
}

TEST_F(HovercraftSimulatorTest, AnUpsideDownBoardNearASurfaceKicksItsRiderOff)
{
    start();
    ride();
    state.hasOrientation = true;
    state.orientation.setHpr(0, 0, 180);  // rolled over: up is down
    RovivBallContactState b;
    b.up = Triple(0, 1, 0);
    RovivContactSlot contact;
    contact.kind = 2;
    contact.normal = Triple(0, 1, 0);
    contact.distance = 1.0;
    sim->checkKickOff(Front, state, &b, &contact);
    EXPECT_EQ(helper.seat(u"driver")->kickOffs, 1);
    // At 1.75 the surface is too far away for an upside-down board to throw its rider, so the
    // count stays at 1.
    contact.distance = 1.75;
    sim->checkKickOff(Front, state, &b, &contact);
    EXPECT_EQ(helper.seat(u"driver")->kickOffs, 1);
    // This stage decides about the rider and leaves the ball's force alone.
    EXPECT_EQ(b.force.lengthSquared(), 0.0);
}

TEST_F(HovercraftSimulatorTest, TheSidewaysGripBreaksBeyondTheStaticFriction)
{
    start();
    level();
    RovivContactSlot contact;
    contact.kind = 2;
    contact.normal = Triple(0, 1, 0);
    HovercraftBallRecord records[HovercraftBallRecordCount];
    // The stage receives the whole block and marks the record belonging to the ball number; this
    // reference watches the front one.
    HovercraftBallRecord& record = records[HovercraftFrontRecord];
    RovivBallContactState b;
    b.mass = 1.0;
    b.velocityBefore = Triple(1, 0, 0);  // Fc = -30
    sim->applyLateralForces(Front, state, &b, &contact, records);
    EXPECT_FALSE(record.sliding);
    // The grip asks for 30 times the sideways speed against the motion. At 1 m/s that is 30,
    // within the static friction, so it is applied in full.
    ExpectTriple(b.force, -30.0, 0, 0);

    b.force.clear();
    b.velocityBefore = Triple(4, 0, 0);  // Fc = -120
    sim->applyLateralForces(Front, state, &b, &contact, records);
    // At 4 m/s the grip would need 120, which is more than static friction holds. The ball starts
    // to slide and gets the smaller dynamic friction of 55.
    EXPECT_TRUE(record.sliding);
    EXPECT_FALSE(records[HovercraftRearRecord].sliding || records[HovercraftRootRecord].sliding);
    ExpectTriple(b.force, -55.0, 0, 0, 1e-9);  // the dynamic friction force

    // Heading control in the air: aerial gains on the board's right.
    state.riderHeading = 2.0;
    state.riderHeadingChange = 0.5;
    b.force.clear();
    sim->applyLateralForces(Rear, state, &b, nullptr, records);
    // The result is 10 + 25 = 35. The ball still moves sideways at 4 m/s, but without a contact no
    // grip is added.
    ExpectTriple(b.force, 5.0 * 2.0 + 50.0 * 0.5, 0, 0);
    // A contact normal along the board's back: skipped.
    contact.normal = Triple(0, 0, 1);
    b.force.clear();
    // A contact that gives no sideways direction is not treated as being in the air: the aerial
    // heading force of 35 does not appear either.
    sim->applyLateralForces(Rear, state, &b, &contact, records);
    ExpectTriple(b.force, 0, 0, 0);
}

TEST_F(HovercraftSimulatorTest, TheJumpPushesAndLifts)
{
    start();
    level();
    ride();
    control.jump = true;
    state.jumpLevel = 0.5;
    RovivBallContactState b;
    b.mass = 2.0;
    sim->applyJump(Front, state, &b);
    // The jump is an acceleration of 900, so the force grows with the mass.
    ExpectTriple(b.force, 0, 900.0 * 2.0, 0);
    // The lift is added to the velocity from before the step, so stages that run later and read it
    // see the ball already rising.
    ExpectTriple(b.velocityBefore, 0, 10.0, 0);
    // With the charge used up, the key that is still held gives no more push.
    state.jumpLevel = 0.0;
    b.force.clear();
    sim->applyJump(Front, state, &b);
    ExpectTriple(b.force, 0, 0, 0);
}

TEST_F(HovercraftSimulatorTest, TrickTurnsOnTheThreeBalls)
{
    start("{ tricks = {'roll', 'pitch', 'push'}, trickDefs = {"
          " roll = { key = {'HbLeftKey'}, forces = { {magnitude = 2, type = 'HbRotate', direction = 'HbZAxis'} } },"
          " pitch = { key = {'HbRightKey'}, forces = { {magnitude = 3, type = 'HbRotate', direction = 'HbXAxis'},"
          "                                            {magnitude = 4, type = 'HbRotate', direction = 'HbYAxis'} } },"
          " push = { forces = { {magnitude = 6, direction = 'HbMouseAxis'}, {magnitude = 1, direction = 'HbYAxis'} } } } }");
    level();
    control.airborneTrick = true;
    // A turn about the board's right or up puts the full magnitude on the two end balls in
    // opposite directions. A turn about its back puts the magnitude on the root ball and half of
    // it, reversed, on each end. In both cases the forces add up to zero.
    const struct { bool left, right; u32 ball; Triple force; } cases[] = {
        {true, false, Front, Triple(-1, 0, 0)}, {true, false, Rear, Triple(-1, 0, 0)},
        {true, false, Root, Triple(2, 0, 0)},   {false, true, Front, Triple(4, -3, 0)},
        {false, true, Rear, Triple(-4, 3, 0)},  {false, true, Root, Triple(0, 0, 0)},
        {false, false, Root, Triple(0, 1, 0)},
    };
    for (const auto& c : cases) {
        // The keys select the trick: left rolls, right pitches, and neither picks the trick
        // without a key. That one adds 1 along up, while its mouse axis force adds nothing here.
        control.left = c.left;
        control.right = c.right;
        RovivBallContactState b;
        sim->applyTrickForces(c.ball, state, &b);
        ExpectTriple(b.force, c.force.x(), c.force.y(), c.force.z());
    }
    // In trick mode the scripted forces do not act.
    control.trickMode = true;
    control.left = true;
    RovivBallContactState b;
    sim->applyTrickForces(Root, state, &b);
    ExpectTriple(b.force, 0, 0, 0);
}

TEST_F(HovercraftSimulatorTest, RigidHeightForcesSumToZero)
{
    start();
    level();
    helper.balls[Root].positionBefore = Triple(0, -0.5, 0.2);
    Triple total(0, 0, 0);
    // Positions come from the helper's balls; the local ball just collects the force for its
    // number.
    for (u32 i : {Front, Rear, Root}) {
        RovivBallContactState b;
        sim->applyRigidHeight(i, state, &b);
        total.add(b.force);
        if (i == Root)
            ExpectTriple(b.force, 0, 10.0 * (-0.5 - 0.91), 10.0 * 0.2);
    }
    // What the root ball receives is given back by the other two, so this stage shapes the board
    // without pushing it as a whole.
    ExpectTriple(total, 0, 0, 0, 1e-12);
}

TEST_F(HovercraftSimulatorTest, InternalFrictionDampsAgainstTheMeanVelocity)
{
    // The switch is read but turns nothing off.
    start("{ inAirInternalFrictionDamperConstant = 4, disableInternalFriction = 1 }");
    ASSERT_TRUE(tuning().disableInternalFriction);
    // The other two balls rest and the masses are equal, so the mean velocity is 1 and the front
    // ball is 2 faster than it.
    helper.balls[Front].velocityBefore = Triple(3, 0, 0);
    RovivContactSlot contact;
    contact.kind = 2;
    RovivBallContactState* b = ball(Front);
    sim->applyInternalFriction(Front, state, b, &contact);
    // The damper constant is 10 on a contact and the configured 4 in the air, each times the
    // difference of 2.
    ExpectTriple(b->force, -10.0 * 2.0, 0, 0);
    b->force.clear();
    sim->applyInternalFriction(Front, state, b, nullptr);
    ExpectTriple(b->force, -4.0 * 2.0, 0, 0);
}

TEST_F(HovercraftSimulatorTest, TheVerticalStabilizerSwitchesTurnTheLevitationOff)
{
    const struct { const char* config; bool ridden; bool levitates; } cases[] = {
        {"{}", false, true},
        {"{ disableVerticalStabilizers = 1 }", true, false},
        {"{ disableVerticalStabilizersWhenNotRidden = 1 }", false, false},
        {"{ disableVerticalStabilizersWhenNotRidden = 1 }", true, true},
    };
    for (const auto& c : cases) {
        // start() creates a new simulator and overwrites the pointer, so the previous one has to
        // be released here. The fixture's destructor releases the last.
        if (sim)
            sim->release();
        start(c.config);
        // Set explicitly for each row, because the helper and its seat are shared and would keep
        // the rider of the row before.
        helper.seat(u"driver")->occupant = c.ridden ? 5 : 0;
        RovivBallContactState b;
        RovivContactSlot contact;
        contact.kind = 2;
        contact.distance = 0.5;
        contact.normal = Triple(0, 1, 0);
        sim->applyLevitation(Front, state, &b, &contact);
        // The 5 is the spring at half its rest length. The second switch acts while the seat is
        // empty; the first also acts with a rider.
        ExpectTriple(b.force, 0, c.levitates ? 5.0 : 0.0, 0);
    }
}

TEST_F(HovercraftSimulatorTest, NitroDrivesFasterAndPitchesTheHoveringBoard)
{
    start("{ useNitro = 1, nitroRotationForce = 5 }");
    level();
    ride();
    state.mode = HovercraftThrusting;
    state.nitroLevel = 0.5;
    RovivContactSlot* front = touch(Front, 0.9);
    RovivContactSlot* rear = touch(Rear, 0.9);
    // Forward at 10 m/s: 30 * (23 - 10) limited to the nitro acceleration 20, along the board's
    // forward; the couple of 5 up on the front ball and down on the rear one.
    const struct { bool nitroKey; u32 ball; RovivContactSlot* contact; Triple force; } cases[] = {
        {true, Front, front, Triple(0, 5.0, -20.0 * 2.0)},
        {true, Rear, rear, Triple(0, -5.0, -20.0 * 2.0)},
        {false, Front, front, Triple(0, 0, -15.0 * 2.0)},  // without nitro: maxAcceleration, no couple
    };
    // The drive scales with the mass of 2, while the couple of 5 is a plain force. Without the key
    // the limits return to 20 m/s and 15, so 30 * 10 = 300 is cut to 15.
    for (const auto& c : cases) {
        control.action1 = c.nitroKey;
        ball(c.ball)->force.clear();
        ball(c.ball)->velocityBefore = Triple(0, 0, -10);
        sim->applyDrive(c.ball, state, ball(c.ball), c.contact);
        ExpectTriple(ball(c.ball)->force, c.force.x(), c.force.y(), c.force.z(), 1e-9);
    }
    // An empty nitro tank: no nitro.
    state.nitroLevel = 0.0;
    control.action1 = true;
    ball(Front)->force.clear();
    // The key is held and useNitro is on, but the empty tank brings back both the ordinary limit
    // and the absence of the couple.
    sim->applyDrive(Front, state, ball(Front), front);
    ExpectTriple(ball(Front)->force, 0, 0, -15.0 * 2.0, 1e-9);
}

TEST_F(HovercraftSimulatorTest, TheAerialHeadingControlRestsDuringTricks)
{
    start("{ tricks = {'t'}, trickDefs = { t = { key = {'HbLeftKey'} } } }");
    level();
    state.riderHeading = 2.0;
    state.riderHeadingChange = 0.5;
    // 10 + 25 = 35, the same aerial force as for a board that does no trick.
    const double aerial = 5.0 * 2.0 + 50.0 * 0.5;
    // Trick mode is enough by itself to rest the heading control. The airborne flag also needs
    // keys that name a defined trick, and the left key without either flag changes nothing.
    const struct { bool trickMode, airborneTrick, left; double force; } cases[] = {
        {true, false, false, 0.0},
        {false, true, true, 0.0},      // a scripted trick under way
        {false, true, false, aerial},  // signalled, but no trick named
        {false, false, true, aerial},
    };
    for (const auto& c : cases) {
        control = HovercraftControl();
        control.trickMode = c.trickMode;
        control.airborneTrick = c.airborneTrick;
        control.left = c.left;
        HovercraftBallRecord records[HovercraftBallRecordCount];
        RovivBallContactState b;
        sim->applyLateralForces(Rear, state, &b, nullptr, records);
        ExpectTriple(b.force, c.force, 0, 0, 1e-12);
    }
}

// The lean of a trick leaning back (along the board's back axis): L = (0, 0, 1) level, so
// A = L x g = (9.8, 0, 0); each ball gets A x r about the mean of the three balls (0, -0.91/3, 0).
TEST_F(HovercraftSimulatorTest, TheTrickLeanTurnsTheBoardAboutItsHorizontalAxis)
{
    start("{ tricks = {'lean', 'flat'}, trickDefs = { lean = { key = {'HbLeftKey'}, leanInfluence = {0, 0, 1} },"
          " flat = { key = {'HbRightKey'}, leanInfluence = {0, 1, 0} } } }");
    level();
    control.trickMode = true;
    control.left = true;
    // How far the mean of the three balls lies below the line from front to rear: about 0.3033.
    // The root ball is then about 0.6067 below the mean.
    const double c = 0.91 / 3.0;
    // The front ball sits at r = (0, c, -0.5) from the mean, so A x r = (0, 9.8 * 0.5, 9.8 * c).
    // The masses do not enter.
    const struct { u32 ball; Triple force; } cases[] = {
        {Front, Triple(0, 4.9, 9.8 * c)},
        {Rear, Triple(0, -4.9, 9.8 * c)},
        {Root, Triple(0, 0, 9.8 * (c - 0.91))},
    };
    Triple total(0, 0, 0);
    for (const auto& k : cases) {
        ball(k.ball)->force.clear();
        sim->applyTrickLean(k.ball, state, ball(k.ball));
        ExpectTriple(ball(k.ball)->force, k.force.x(), k.force.y(), k.force.z(), 1e-9);
        total.add(ball(k.ball)->force);
    }
    // Arms measured from the plain mean add up to zero, and so do the forces: the lean turns the
    // board without pushing it.
    ExpectTriple(total, 0, 0, 0, 1e-9);
    // A lean straight up has no horizontal part; outside trick mode nothing leans.
    for (bool trickMode : {true, false}) {
        // The first round selects the flat trick in trick mode; the second selects the leaning one
        // with trick mode off. Each removes a different condition.
        control.trickMode = trickMode;
        control.left = !trickMode;
        control.right = trickMode;
        ball(Front)->force.clear();
        sim->applyTrickLean(Front, state, ball(Front));
        ExpectTriple(ball(Front)->force, 0, 0, 0);
    }
}

// A mouse moment of 10 about the board's right axis turns the balls about the weighted centre
// 0.25 root + 0.375 front + 0.375 rear = (0, -0.2275, 0).
TEST_F(HovercraftSimulatorTest, TheMouseMomentTurnsTheBallsAboutTheWeightedCentre)
{
    // No tricks are configured: the mouse moment needs trick mode and a moment, not a defined
    // trick.
    start();
    level();
    control.trickMode = true;
    state.hasMouseMoment = true;
    state.mouseMomentAxis = Triple(1, 0, 0);
    state.mouseMoment = 10.0;
    // The root ball is 0.6825 below the centre, which gives 10 * 0.6825 = 6.825 along -z. The
    // forces add up to zero when weighted like the centre, not as a plain sum.
    const struct { u32 ball; Triple force; } cases[] = {
        {Front, Triple(0, 5.0, 2.275)},
        {Rear, Triple(0, -5.0, 2.275)},
        {Root, Triple(0, 0, -6.825)},
    };
    for (const auto& k : cases) {
        ball(k.ball)->force.clear();
        sim->applyMouseMoment(k.ball, state, ball(k.ball));
        ExpectTriple(ball(k.ball)->force, k.force.x(), k.force.y(), k.force.z(), 1e-9);
    }
    // The axis in board coordinates: the board turned a quarter about its up, its right is -z.
    state.orientation.setHpr(90, 0, 0);
    Triple right, up, back;
    state.orientation.rightUpBackward(&right, &up, &back);
    ball(Root)->force.clear();
    sim->applyMouseMoment(Root, state, ball(Root));
    // Built from the board's actual right axis, so the check holds whichever way a heading turns.
    // The arm is the root ball's offset from the weighted centre.
    const Triple expected = TripleCross(TripleScaled(right, 10.0), Triple(0, -0.6825, 0));
    ExpectTriple(ball(Root)->force, expected.x(), expected.y(), expected.z(), 1e-6);
    // Guards the comparison above: if right lay along the arm, the expected force would vanish and
    // a stage doing nothing would pass.
    EXPECT_GT(expected.lengthSquared(), 1.0);
    state.orientation.setIdentity();
    // Without trick mode, or without a moment: nothing.
    const struct { bool trickMode, hasMoment; double moment; } off[] = {{false, true, 10.0}, {true, false, 10.0}, {true, true, 0.0}};
    for (const auto& o : off) {
        control.trickMode = o.trickMode;
        state.hasMouseMoment = o.hasMoment;
        state.mouseMoment = o.moment;
        ball(Front)->force.clear();
        sim->applyMouseMoment(Front, state, ball(Front));
        ExpectTriple(ball(Front)->force, 0, 0, 0);
    }
}

TEST_F(HovercraftSimulatorTest, PushesAndTheTurnAboutGlobalUp)
{
    // A trick keeps four forces. A fifth that was kept would show as 107 instead of 7 along y in
    // each row.
    start("{ tricks = {'t'}, trickDefs = { t = { forces = {"
          " {magnitude = 2, type = 'HbRotate', direction = 'HbGlobalUpAxis'},"
          " {magnitude = 3, type = 'HbTranslate', direction = 'HbXAxis'},"
          " {magnitude = 4, type = 'HbTranslate', direction = 'HbZAxis'},"
          " {magnitude = 7, type = 'HbTranslate', direction = 'HbGlobalUpAxis'},"
          " {magnitude = 100, type = 'HbTranslate', direction = 'HbYAxis'} } } } }");
    level();
    control.airborneTrick = true;
    // (2 G) x r about the middle of front and rear ball: -1 and +1 along x; the root ball takes
    // no turn; every ball takes the pushes 3 R + 4 B + 7 G. The fifth force is not kept.
    const struct { u32 ball; Triple force; } cases[] = {
        {Front, Triple(-1.0 + 3.0, 7.0, 4.0)},
        {Rear, Triple(1.0 + 3.0, 7.0, 4.0)},
        {Root, Triple(3.0, 7.0, 4.0)},
    };
    for (const auto& k : cases) {
        RovivBallContactState& b = *ball(k.ball);
        b.force.clear();
        sim->applyTrickForces(k.ball, state, &b);
        ExpectTriple(b.force, k.force.x(), k.force.y(), k.force.z(), 1e-12);
    }
}

TEST_F(HovercraftSimulatorTest, TheSlidingFlagGoesToTheBallsOwnRecord)
{
    start();
    const struct { u32 ball; int record; } cases[] = {
        {Front, HovercraftFrontRecord}, {Rear, HovercraftRearRecord}, {Root, HovercraftRootRecord}, {7, -1},
    };
    for (const auto& c : cases) {
        HovercraftBallRecord block[HovercraftBallRecordCount];
        // Ball 7 has no record, so its call must leave the whole block unmarked; -1 in the table
        // matches none of the indexes.
        sim->setSlidingFlag(c.ball, block, true);
        for (u32 i = 0; i < HovercraftBallRecordCount; ++i)
            EXPECT_EQ(block[i].sliding, static_cast<int>(i) == c.record) << c.ball << " " << i;
        // Keeps the -1 from being used as an index.
        if (c.record >= 0) {
            sim->setSlidingFlag(c.ball, block, false);
            EXPECT_FALSE(block[c.record].sliding);
        }
    }
    // A missing block has to be tolerated, because the stage writes through this pointer.
    sim->setSlidingFlag(Front, nullptr, true);  // no block: nothing
}

// A contact normal along the board's length, or a zero one, gives no sideways direction: the
// grip and the hovering drive add nothing for that ball, and nothing that is not a number.
TEST_F(HovercraftSimulatorTest, ADegenerateContactNormalSkipsTheGripAndTheDrive)
{
    start();
    level();
    ride();
    state.mode = HovercraftThrusting;
    // Heading, sideways speed and thrust are all nonzero, so a stage that went on with any
    // substitute direction would leave a visible force.
    state.riderHeading = 3.0;
    for (const Triple& normal : {Triple(0, 0, 1), Triple(0, 0, -1), Triple(0, 0, 0)}) {
        RovivContactSlot contact;
        contact.kind = 2;
        contact.distance = 0.9;
        contact.normal = normal;
        HovercraftBallRecord block[HovercraftBallRecordCount];
        RovivBallContactState b;
        b.mass = 2.0;
        b.velocityBefore = Triple(4, 0, -3);
        sim->applyLateralForces(Front, state, &b, &contact, block);
        sim->applyDrive(Front, state, &b, &contact);
        ExpectTriple(b.force, 0, 0, 0);
        // At 4 m/s sideways an ordinary contact would start to slide; a skipped ball must not be
        // marked.
        EXPECT_FALSE(block[HovercraftFrontRecord].sliding);
    }
}

// The rider is measured against the board's back axis levelled by the world's up, so a board
// rolled by 30 degrees measures the same heading and pitch as a level one (the frame of a level
// board is the world's).
TEST_F(HovercraftSimulatorTest, TheRiderIsMeasuredAgainstTheLevelledBoard)
{
    start();
    ride();
    helper.seat(u"driver")->riderOrientation.setHpr(30, 20, 0);
    double pitch = 0.0, heading = 0.0;
    // The expected angles are taken against the identity, which is the frame of the level board,
    // and then serve for the rolled one as well.
    MathRelativePitchHeading(FastOri::identity(), helper.seat(u"driver")->riderOrientation, &pitch, &heading);
    // Confirms that the reference itself is about 30 and 20 degrees, so the loop does not compare
    // against zeros.
    ASSERT_NEAR(MathFabs(heading), 30.0, 1e-3);
    ASSERT_NEAR(MathFabs(pitch), 20.0, 1e-3);
    const double s = 0.5, c = 0.8660254037844386;
    // The second position swings the root ball by 30 degrees about the line through the other two,
    // keeping its distance of 0.91. The step derives the roll from the balls alone.
    for (const Triple& root : {Triple(0, -0.91, 0), Triple(0.91 * s, -0.91 * c, 0)}) {
        helper.balls[Root].positionBefore = root;
        sim->step();
        ASSERT_TRUE(state.hasOrientation);
        EXPECT_NEAR(state.riderHeading, heading, 1e-3);
        EXPECT_NEAR(state.riderPitch, pitch, 1e-3);
    }
    // The state is from the last round, whose up is the root ball's direction reversed: (-0.5,
    // 0.866, 0).
    ExpectTriple(state.orientation.up(), -s, c, 0, 1e-6);  // the board did roll
    // Nobody on board: both are 0, and the change is measured from the last heading.
    helper.seat(u"driver")->occupant = 0;
    sim->step();
    EXPECT_EQ(state.riderHeading, 0.0);
    EXPECT_EQ(state.riderPitch, 0.0);
    // The heading falls to 0 in this step and the change is still taken as new minus old, so it is
    // minus the last heading and not 0.
    EXPECT_NEAR(state.riderHeadingChange, -heading, 1e-3);
}
