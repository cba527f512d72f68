// The locomotion controller's per-step state: its layout and initial state, commands accepted only
// once the component advanced in the pass, channels that expire after their duration, the turn
// with its dead band, the jump mode and the recovery's end; its physics step: the contact analysis
// (support, walls, ground frame), the drive, the jump and support forces and the tumbling modes.
#include "Animob/AnimobLocomotionComponent1.h"

#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"

#include "MapRovivStateMan.h"
#include "RecordingAnimalRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

struct Ground final : PixAnimalLocomotionWorld
{
    bool massPositionAt(s64, Triple* p) override
    {
        *p = Triple(5, 0, 5);
        return true;
    }
    Triple groundUp(const Triple&) override { return Triple(0, 1, 0); }
};

// Runs a command from inside the pass at one step.
struct Commander final : PixAnimobComponent
{
    void initState(void*) override {}
    void advance(const void*, void*, const AnimobDanimandItem*, u32) override
    {
        if (root->currentStep() == at && run)
            accepted = run();
        if (every)
            every(root->currentStep());
    }
    void postStep(const void*, void*, const AnimobDanimandItem*, u32) override {}
    RecordingAnimalRoot* root = nullptr;
    s64 at = -1;
    std::function<bool()> run;
    // Runs at every step, inside the pass.
    std::function<void(s64)> every;
    bool accepted = false;
};

// The body's orientation is a single-precision quaternion kept on its record's grid: its axes are
// off by up to ~1e-4, which moves directions by that much and forces of ~1000 N by ~0.1 N.
constexpr double kAxes = 1e-3;
constexpr double kForce = 0.2;

// A ball state centred at (5, 1, 5), upright, with its first slot a contact.
RovivBallContactState Ball(s64 step, const Triple& point, double distance, const Triple& normal, u32 kind = 3)
{
    RovivBallContactState b;
    b.step = step;
    b.positionBefore = Triple(5, 1, 5);
    b.mass = 80.0;
    b.up = Triple(0, 1, 0);
    b.slots[0].kind = kind;
    b.slots[0].corrected = b.positionBefore;
    b.slots[0].point = point;
    b.slots[0].distance = distance;
    b.slots[0].normal = normal;
    b.deepest = &b.slots[0];
    return b;
}

RovivBallContactState Floor(s64 step)
{
    return Ball(step, Triple(5, 0, 5), 1.0, Triple(0, 1, 0));
}

void ExpectTriple(const Triple& got, double x, double y, double z, double tolerance = 1e-9)
{
    EXPECT_NEAR(got.x(), x, tolerance);
    EXPECT_NEAR(got.y(), y, tolerance);
    EXPECT_NEAR(got.z(), z, tolerance);
}

struct Walker
{
    explicit Walker(bool commanderFirst = false) : manager(&root, &stateMan), loco(&ground)
    {
        commander.root = &root;
        empty = NewFormatStringMarshaller(u"");
        manager.openRegistration();
        if (commanderFirst)
            manager.registerComponent(u"custom", &commander, empty, false);
        loco.registerWith(&manager);
        loco.setRoot(&root);
        if (!commanderFirst)
            manager.registerComponent(u"custom", &commander, empty, false);
        EXPECT_TRUE(manager.closeRegistration());
        manager.storeInitialStates(100, false);
        root.clockStep = 100;
    }
    ~Walker() { empty->deleteMe(); }
    void stepTo(s64 s)
    {
        stateMan.step(s);
        root.clockStep = s;
    }
    AnimobLocomotionState state()
    {
        root.pushPhase(1, 0, "query", 0);
        const AnimobLocomotionState s =
            *static_cast<const AnimobLocomotionState*>(manager.componentState(loco.componentIndex()));
        root.popPhase();
        return s;
    }

    RecordingAnimalRoot root;
    MapStateMan stateMan;
    Ground ground;
    AnimobComponentManager manager;
    AnimalLocomotionController1 loco;
    Commander commander;
    PixMarshaller* empty;
};

double Heading(const FastOri& o)
{
    double h = 0, p = 0, r = 0;
    o.hpr(&h, &p, &r);
    return h;
}

} // namespace

TEST(AnimalLocomotionController1Test, LayoutAndInitialStateAndTheFirstAgingExpiresEveryChannel)
{
    Walker w;
    PixMarshaller* f = NewFormatStringMarshaller(u"%-1.0,1.0,0.1f %L %L %-1.0,1.0,0.1f %L %L %-1.0,1.0,0.1f %L %L "
                                                 u"%0.0,1.0,0.1f %L %L %0.0,1.0,0.1f %L %L %0,7u %L %O");
    EXPECT_EQ(MarshallerStructSize(f), sizeof(AnimobLocomotionState));
    f->deleteMe();
    AnimobLocomotionState s = w.state();
    for (const AnimobLocomotionChannel& c : s.channels)
    {
        EXPECT_EQ(c.value, 0.0);
        EXPECT_EQ(c.elapsed, 1800u);
        EXPECT_EQ(c.duration, 0u);
    }
    EXPECT_EQ(s.mode, 0u);
    EXPECT_EQ(s.modeAge, 1800u);
    EXPECT_EQ(s.orientationSet, 1u);
    EXPECT_EQ(s.orientation.w, 1.0f);
    w.stepTo(101);
    s = w.state();
    // Walking ages forward, sideways, turn and crouch; the jump channel ages only while jumping.
    for (u32 c : {0u, 1u, 2u, 4u})
    {
        EXPECT_EQ(s.channels[c].elapsed, 0u) << c;
        EXPECT_EQ(s.channels[c].duration, 1800u) << c;
    }
    EXPECT_EQ(s.channels[3].elapsed, 1800u);
    EXPECT_EQ(s.channels[3].duration, 0u);
    EXPECT_EQ(s.modeAge, 1800u);
}

TEST(AnimalLocomotionController1Test, CommandsNeedTheComponentAdvancedAndChannelsLastTheirDuration)
{
    for (const bool commanderFirst : {false, true})
    {
        Walker w(commanderFirst);
        w.commander.at = 102;
        w.commander.run = [&] { return w.loco.command(AnimobChannelForward, 0.5, 10); };
        EXPECT_FALSE(w.loco.command(AnimobChannelForward, 0.5, 10)); // outside a pass
        for (s64 s = 101; s <= 115; ++s)
        {
            w.stepTo(s);
            const double value = w.state().channels[AnimobChannelForward].value;
            const bool lasting = !commanderFirst && s >= 102 && s <= 111;
            EXPECT_EQ(value, lasting ? 0.5 : 0.0) << s << " " << commanderFirst;
        }
        EXPECT_EQ(w.commander.accepted, !commanderFirst);
        // After a pass, outside the next one, a command is still refused.
        EXPECT_FALSE(w.loco.command(AnimobChannelForward, 0.5, 10));
    }
}

TEST(AnimalLocomotionController1Test, TurnWithItsDeadBandAndTheSpeedReaders)
{
    // The turn channel holds tenths; a turn of at most 0.1 degree a step counts as none. The
    // orientation is kept on its record's grid and re-levelled every step: 0.05 degree of tolerance.
    struct Case
    {
        double rate;
        double turn;
        double heading; // after three steps of turning
    };
    // 0.005 at the default rate of 10: 0.05 degree a step, no turn.
    for (const Case c :
         {Case{0.1, 1.0, 0.0}, Case{10.0, 0.005, 0.0}, Case{10.0, 0.5, 15.0}, Case{10.0, -0.3, -9.0}})
    {
        Walker w;
        w.loco.setTurnRate(c.rate);
        w.commander.at = 101;
        w.commander.run = [&] {
            return w.loco.command(AnimobChannelTurn, c.turn, 1800) && w.loco.command(AnimobChannelForward, -0.5, 1800);
        };
        for (s64 s = 101; s <= 103; ++s)
            w.stepTo(s);
        double h = Heading(w.state().orientation);
        if (h > 180.0)
            h -= 360.0;
        EXPECT_NEAR(std::fabs(h), std::fabs(c.heading), 0.05) << c.rate << " " << c.turn;
        w.root.pushPhase(1, 0, "query", 0);
        // Backward at 0.5: 0.5 x the backward speed 1.0.
        EXPECT_NEAR(w.loco.speed(), -0.5, 1e-12);
        // The channel is kept on its slice's grid of tenths.
        EXPECT_NEAR(w.loco.turnRate(), std::round(c.turn * 10.0) / 10.0 * c.rate, 1e-12);
        EXPECT_EQ(w.loco.legLength(), 1.0);
        w.root.popPhase();
    }
}

TEST(AnimalLocomotionController1Test, SupportedJumpEntersModeOneUntilTheJumpChannelExpires)
{
    Walker w;
    RovivBallContactState floor = Floor(101);
    w.loco.analyseContacts(&floor);
    ASSERT_TRUE(w.loco.supportContact());
    w.commander.at = 102;
    w.commander.run = [&] { return w.loco.command(AnimobChannelJump, 0.5, 1); };
    std::vector<u32> modes;
    for (s64 s = 101; s <= 105; ++s)
    {
        w.stepTo(s);
        modes.push_back(w.state().mode);
        if (s == 102)
        {
            w.root.pushPhase(1, 0, "query", 0);
            EXPECT_EQ(w.loco.jumpForce(), 1000.0);
            w.root.popPhase();
        }
    }
    EXPECT_EQ(modes, (std::vector<u32>{0, 1, 1, 0, 0}));
    EXPECT_EQ(w.state().modeAge, 1u);
}

TEST(AnimalLocomotionController1Test, RecoveryEndsOnceItsAgeExceedsFourteen)
{
    Walker w;
    w.stepTo(101);
    AnimobLocomotionState s = w.state();
    s.mode = AnimobModeRecovering;
    s.modeAge = 0;
    ASSERT_TRUE(w.manager.writeComponentState(w.loco.componentIndex(), 101, &s));
    std::vector<u32> modes;
    for (s64 step = 102; step <= 117; ++step)
    {
        w.stepTo(step);
        modes.push_back(w.state().mode);
    }
    // Ages 1 to 14 recovering; at age 15 walking again with age 0.
    EXPECT_EQ(std::count(modes.begin(), modes.end(), 5u), 14);
    EXPECT_EQ(modes[14], 0u);
    EXPECT_EQ(w.state().modeAge, 1u);
}

TEST(AnimalLocomotionController1Test, ContactAnalysisPicksTheSupportAndBuildsTheGroundFrame)
{
    // The body is upright (identity orientation: right +x, up +y, backward +z) at (5, 1, 5).
    const double c30 = std::sqrt(3.0) / 2.0;
    struct Slot
    {
        Triple point;
        double distance;
        Triple normal;
    };
    struct Case
    {
        const char* name;
        std::vector<Slot> slots;
        int support; // the supporting slot, -1 none
        double height, depth;
        Triple groundUp, groundBack;
    };
    const Triple up(0, 1, 0), back(0, 0, 1);
    const std::vector<Case> cases = {
        {"flat floor at the leg length", {{Triple(5, 0, 5), 1.0, up}}, 0, -1.0, 1.0, up, back},
        // A 30-degree slope 0.8 from the centre: measured straight down, 0.8 / cos 30 below.
        {"slope",
         {{Triple(5, 1 - 0.8 * c30, 5 - 0.8 * 0.5), 0.8, Triple(0, c30, 0.5)}},
         0,
         -0.8 / c30,
         0.8 / c30,
         Triple(0, c30, 0.5),
         Triple(0, -0.5, c30)},
        {"the shallower of two floors",
         {{Triple(5, 0, 5), 1.0, up}, {Triple(5, 0.2, 5), 0.8, up}},
         1,
         -0.8,
         0.8,
         up,
         back},
        {"ceiling", {{Triple(5, 1.9, 5), 0.9, Triple(0, -1, 0)}}, -1, 0, 0, up, back},
        {"floor too far to the side", {{Triple(5, 0.5, 5.9), 1.0, up}}, -1, 0, 0, up, back},
        {"floor below the leg length", {{Triple(5, -0.2, 5), 1.2, up}}, -1, 0, 0, up, back},
    };
    for (const Case& c : cases)
    {
        Walker w;
        RovivBallContactState b = Ball(101, c.slots[0].point, c.slots[0].distance, c.slots[0].normal);
        for (size_t i = 1; i < c.slots.size(); ++i)
        {
            b.slots[i].kind = 3;
            b.slots[i].point = c.slots[i].point;
            b.slots[i].distance = c.slots[i].distance;
            b.slots[i].normal = c.slots[i].normal;
        }
        w.loco.analyseContacts(&b);
        SCOPED_TRACE(c.name);
        if (c.support < 0)
        {
            EXPECT_FALSE(w.loco.supportContact());
            // Without support the ground frame is the body's and the support point a leg below.
            ExpectTriple(w.loco.supportPoint(), 5, 0, 5);
            ExpectTriple(w.loco.groundUpVector(), 0, 1, 0);
            continue;
        }
        ASSERT_TRUE(w.loco.supportContact());
        EXPECT_EQ(w.loco.supportSlot(), &b.slots[c.support]);
        EXPECT_NEAR(w.loco.supportHeight(), c.height, 1e-9);
        EXPECT_NEAR(w.loco.supportDepth(), c.depth, 1e-9);
        ExpectTriple(w.loco.groundUpVector(), c.groundUp.x(), c.groundUp.y(), c.groundUp.z());
        ExpectTriple(w.loco.groundBackward(), c.groundBack.x(), c.groundBack.y(), c.groundBack.z());
        ExpectTriple(w.loco.groundRight(), 1, 0, 0);
    }
}

TEST(AnimalLocomotionController1Test, AWallAheadSlowsTheDriveAndANearOneStopsIt)
{
    struct Case
    {
        double wallDistance; // 0: no wall
        bool wall;
        double driveZ;
    };
    // Forward at 1: speed 2, along the ground's front, times 1.01 (the drive has no upward part).
    for (const Case c : {Case{0.0, false, -2.02}, Case{0.8, true, -1.01}, Case{0.5, true, 0.0}, Case{1.2, true, -2.02}})
    {
        Walker w;
        w.commander.at = 102;
        w.commander.run = [&] { return w.loco.command(AnimobChannelForward, 1.0, 1800); };
        bool analysed = false;
        w.commander.every = [&](s64 step) {
            if (step != 103)
                return;
            RovivBallContactState b = Floor(step);
            if (c.wallDistance > 0.0)
            {
                // A wall ahead, one unit above the centre (the lowest height that counts as a wall).
                b.slots[1].kind = 3;
                b.slots[1].point = Triple(5, 2, 5 - c.wallDistance);
                b.slots[1].distance = c.wallDistance;
                b.slots[1].normal = Triple(0, 0, 1);
            }
            w.loco.analyseContacts(&b);
            analysed = true;
            EXPECT_EQ(w.loco.wallContact(), c.wall);
            if (c.wall)
            {
                EXPECT_NEAR(w.loco.wallDistance(), c.wallDistance, 1e-6);
            }
            ExpectTriple(w.loco.drive(), 0, 0, c.driveZ, kAxes);
        };
        for (s64 s = 101; s <= 103; ++s)
            w.stepTo(s);
        EXPECT_TRUE(analysed);
    }
}

TEST(AnimalLocomotionController1Test, SupportForceHoldsTheLegLengthWithinItsLimits)
{
    struct Case
    {
        const char* name;
        double distance;
        Triple force;
        bool forward;
        Triple forceAfter;
        Triple velocityAfter;
    };
    const std::vector<Case> cases = {
        // Standing at the leg length on its weight: the support cancels it exactly.
        {"standing", 1.0, Triple(0, -784, 0), false, Triple(0, 0, 0), Triple(0, 0, 0)},
        // 0.1 too low: dv = 3.5 x 0.1 up; f = 0.35 x 80 x 30 + 784.
        {"too low", 0.9, Triple(0, -784, 0), false, Triple(0, 840, 0), Triple(0, 0.35, 0)},
        // The normal force stops at 2000.
        {"too heavy", 1.0, Triple(0, -3000, 0), false, Triple(0, -1000, 0), Triple(0, 0, 0)},
        // Walking forward: the 4848 wanted along the ground stop at the friction limit 250.
        {"friction limit", 1.0, Triple(0, -784, 0), true, Triple(0, 0, -250), Triple(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Walker w;
        if (c.forward)
        {
            w.commander.at = 102;
            w.commander.run = [&] { return w.loco.command(AnimobChannelForward, 1.0, 1800); };
        }
        bool applied = false;
        w.commander.every = [&](s64 step) {
            if (step != 103)
                return;
            RovivBallContactState b = Ball(step, Triple(5, 1 - c.distance, 5), c.distance, Triple(0, 1, 0));
            w.loco.analyseContacts(&b);
            b.force = c.force;
            w.loco.applyForces(&b);
            ExpectTriple(b.force, c.forceAfter.x(), c.forceAfter.y(), c.forceAfter.z(), kForce);
            ExpectTriple(b.velocityAfter, c.velocityAfter.x(), c.velocityAfter.y(), c.velocityAfter.z(), kAxes);
            applied = true;
        };
        for (s64 s = 101; s <= 103; ++s)
            w.stepTo(s);
        EXPECT_TRUE(applied);
    }
}

TEST(AnimalLocomotionController1Test, JumpingAddsTheJumpForceAlongTheAxisWhileSupported)
{
    Walker w;
    RovivBallContactState floor = Floor(101);
    w.loco.analyseContacts(&floor);
    w.commander.at = 102;
    w.commander.run = [&] { return w.loco.command(AnimobChannelJump, 0.5, 3); };
    std::vector<double> lift;
    w.commander.every = [&](s64 step) {
        RovivBallContactState b = Floor(step);
        w.loco.analyseContacts(&b);
        w.loco.applyForces(&b);
        lift.push_back(b.force.y());
        // Unsupported, nothing is applied.
        RovivBallContactState air = Ball(step, Triple(5, -5, 5), 6.0, Triple(0, 1, 0), 2);
        w.loco.analyseContacts(&air);
        EXPECT_FALSE(w.loco.supportContact());
        w.loco.applyForces(&air);
        ExpectTriple(air.force, 0, 0, 0);
        // Leave the support in place for the post-step.
        w.loco.analyseContacts(&b);
    };
    for (s64 s = 101; s <= 107; ++s)
        w.stepTo(s);
    // Walking on the floor at rest the support force is 0; jumping (steps 103 to 106, the channel of
    // duration 3 expiring at the fourth aging) adds 2.0 x 2000 x 0.5 = 2000.
    EXPECT_EQ(lift, (std::vector<double>{0, 0, 2000, 2000, 2000, 2000, 0}));
}

TEST(AnimalLocomotionController1Test, TooFastOnTheSupportTumblesThenRecoversThenWalks)
{
    Walker w;
    std::vector<u32> modes;
    w.commander.every = [&](s64 step) {
        RovivBallContactState b = Floor(step);
        // Moving forward at 6 (forward speed 2 + 4) relative to the floor for one step (6.01: the
        // body's axes are off the exact ones by ~1e-4).
        if (step == 102)
            b.velocityBefore = Triple(0, 0, -6.01);
        w.loco.analyseContacts(&b);
    };
    for (s64 s = 101; s <= 133; ++s)
    {
        w.stepTo(s);
        modes.push_back(w.state().mode);
    }
    std::vector<u32> expected(33, 0);
    std::fill(expected.begin() + 1, expected.begin() + 17, 4u);  // 102..117
    std::fill(expected.begin() + 17, expected.begin() + 31, 5u); // 118..131
    EXPECT_EQ(modes, expected);

    // Just below 6 nothing happens.
    Walker slow;
    slow.commander.every = [&](s64 step) {
        RovivBallContactState b = Floor(step);
        b.velocityBefore = Triple(0, 0, -5.99);
        slow.loco.analyseContacts(&b);
    };
    for (s64 s = 101; s <= 104; ++s)
        slow.stepTo(s);
    EXPECT_EQ(slow.state().mode, 0u);
}

TEST(AnimalLocomotionController1Test, TheManagerMakesItRegistersItFirstAndHandsItToTheMassAsBallUser)
{
    struct SimulatorAdvisor final : PixAnimalPhysAdvisor
    {
        void ballPreStep(u32, RovivBallContactState*) override {}
        bool acceptBall(u32, u32, u32, u32) override { return true; }
        void ballNotifyFirst(u32, u32) override {}
        void ballNotifySecond(u32, u32) override {}
        void customPhysics(s64) override {}
        void poseQuery(Triple*, FastOri*) override {}
    } simulator;
    RecordingAnimalRoot root;
    MapStateMan stateMan;
    Ground ground;
    Commander custom;
    PixMarshaller* empty = NewFormatStringMarshaller(u"");
    {
        // Without locomotion the simulator part advises the mass.
        AnimobComponentManager plain(&root, &stateMan);
        EXPECT_EQ(plain.locomotionController(), nullptr);
        EXPECT_EQ(plain.physicsAdvisor(&simulator), &simulator);
    }
    AnimobComponentManager manager(&root, &stateMan);
    AnimalLocomotionController1* loco = manager.makeLocomotion(&ground, &root);
    ASSERT_NE(loco, nullptr);
    EXPECT_EQ(manager.makeLocomotion(&ground, &root), loco);
    manager.openRegistration();
    EXPECT_EQ(manager.registerComponent(u"custom", &custom, empty, false), 1u);
    EXPECT_TRUE(manager.closeRegistration());
    EXPECT_EQ(loco->componentIndex(), 0u);
    EXPECT_EQ(manager.componentNamed(u"locomotion"), static_cast<PixAnimobComponent*>(loco));
    EXPECT_EQ(manager.physicsAdvisor(&simulator), static_cast<PixAnimalPhysAdvisor*>(loco));
    empty->deleteMe();
}
