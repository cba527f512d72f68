// The locomotion controller's per-step state: its layout and initial state, commands accepted only
// once the component advanced in the pass, channels that expire after their duration, the turn
// with its dead band, the jump mode and the recovery's end.
#include "Animob/AnimobLocomotionComponent1.h"

#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"

#include "MapRovivStateMan.h"
#include "RecordingAnimalRoot.h"

#include <gtest/gtest.h>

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
    }
    void postStep(const void*, void*, const AnimobDanimandItem*, u32) override {}
    RecordingAnimalRoot* root = nullptr;
    s64 at = -1;
    std::function<bool()> run;
    bool accepted = false;
};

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
    for (const Case c : {Case{0.1, 1.0, 0.0}, Case{10.0, 0.5, 15.0}, Case{10.0, -0.3, -9.0}})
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
        EXPECT_NEAR(w.loco.turnRate(), c.turn * c.rate, 1e-12);
        EXPECT_EQ(w.loco.legLength(), 1.0);
        w.root.popPhase();
    }
}

TEST(AnimalLocomotionController1Test, SupportedJumpEntersModeOneUntilTheJumpChannelExpires)
{
    Walker w;
    w.loco.setSupported(true);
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
