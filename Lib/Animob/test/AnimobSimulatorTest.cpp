// The simulator part hosting a product: its call phases, the "custom" state advanced in the
// manager's pass, null state outside an advance, the stepping modes, block B filled with 0xFF, the
// ball snapshot against the live contact state, the physics modes and the helper's forwarding.
#include "Animob/AnimobSimulator.h"

#include "Animob/AnimobObjectStates.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"
#include "Roviv/RovivContact.h"

#include "MapRovivStateMan.h"
#include "RecordingAnimalRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

struct TestProduct final : PixAnimobProductSimulator
{
    void setHelper(SimulatorHelper* h) override { helper = h; }
    void preinitialize() override
    {
        if (onPreinitialize)
            onPreinitialize();
    }
    void initialize() override { ++initializes; }
    void step() override
    {
        ++steps;
        if (onStep)
            onStep();
    }
    void release() override { released = true; }

    // Handed over through setHelper before preinitialize runs, so the hooks can use it there
    // already; tests reach the simulator's answers through it afterwards too.
    SimulatorHelper* helper = nullptr;
    std::function<void()> onPreinitialize;
    std::function<void()> onStep;
    int initializes = 0;
    int steps = 0;
    bool released = false;
};

// A mass with two balls that differ on purpose: ball 0 is "root" and not local, ball 1 is "tail"
// and local. Queries that treat local balls differently can so be told apart by index. An index of
// 2 or more has no contact state and gives null.
struct TwoBallMass final : PixAnimalMassFace
{
    u32 ballCount() override { return 2; }
    RovivBallContactState* ballContactState(u32 ball) override { return ball < 2 ? &balls[ball] : nullptr; }
    bool ballIsLocal(u32 ball) override { return ball == 1; }
    // The names are compared as strings, since comparing the char16_t pointers would compare
    // addresses. A name other than the two gives AnimobNoBall.
    u32 ballByName(const char16_t* name) override
    {
        return std::u16string(name) == u"root" ? 0 : std::u16string(name) == u"tail" ? 1 : AnimobNoBall;
    }
    void integrate() override { ++integrations; }

    // The live states: ballContactState hands out their addresses, so tests can tell a live state
    // from a snapshot by comparing pointers.
    RovivBallContactState balls[2];
    int integrations = 0;
};

// Two counters in [0, 1000]: 8 bytes in memory.
constexpr const char16_t* CounterFormat = u"%0,1000u%0,1000u";

// One simulator on a recording root, with a product that declares two counters starting at 7 and
// 9. Nothing has run when SetUp ends; a test may still replace the hooks, then calls wire() to
// bring the simulator up, or drives the phases itself.
class AnimobSimulatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        format = NewFormatStringMarshaller(CounterFormat);
        root.product = &product;
        // The state has to be declared inside preinitialize, because registerWith follows it and
        // lays out what was declared. Stepping mode 2 makes the product's step run without a
        // tracked ball, which these tests do not set up.
        product.onPreinitialize = [this] {
            const u32 initial[2] = {7, 9};
            product.helper->declareSimulatorState(format, initial);
            product.helper->setSteppingMode(2);
        };
        sim.setMassFace(&mass);
    }
    void TearDown() override { format->deleteMe(); }

    // Preinitialise, register, lay out, store step 0, initialise.
    void wire(bool initialize = true)
    {
        // The order is fixed: the product declares its state in preinitialize, registration takes
        // that declaration, and the total state size is used after registration has closed.
        sim.preinitialize();
        manager.openRegistration();
        sim.registerWith(&manager);
        // A failed ASSERT returns from wire() alone; the calling test would go on with a simulator
        // that is not laid out.
        ASSERT_TRUE(manager.closeRegistration());
        // initState writes straight into this buffer, so it must have its full size first. Step 0
        // is the state that step 1 starts from.
        stateMan.blocks[0].assign(stateMan.stateSize, 0);
        stateMan.user->initState(0, stateMan.blocks[0].data());
        if (initialize)
            sim.initialize();
        sim.startOperating(nullptr);
    }
    // The two counters as stored for a step. Slice 0 is right because "custom" is the first
    // component registered here; a component registered ahead of it would shift the index. Asking
    // for a step that was never stored throws from at().
    const u32* custom(s64 step)
    {
        return reinterpret_cast<const u32*>(stateMan.blocks.at(step).data() + manager.sliceOffset(0));
    }

    PixMarshaller* format = nullptr;
    RecordingAnimalRoot root;
    TestProduct product;
    TwoBallMass mass;
    MapStateMan stateMan;
    // The manager and the simulator are built from addresses of the members above them. Members
    // are constructed in the order of declaration and destroyed in reverse, so these two must stay
    // below what they point to.
    AnimobComponentManager manager{&root, &stateMan};
    AnimobSimulator sim{&root, nullptr};
};

TEST_F(AnimobSimulatorTest, LifecycleCallsRunInTheirPhasesAndTheInitialStateIsRegistered)
{
    wire();
    ASSERT_GE(root.pushed.size(), 2u);
    EXPECT_EQ(root.pushed[0].name, "preinitialize");
    EXPECT_EQ(root.pushed[0].kind, 0u);
    EXPECT_EQ(root.pushed[0].step, 0);
    EXPECT_EQ(root.pushed[0].flag, 1u);
    EXPECT_EQ(root.pushed.back().name, "initialize");
    EXPECT_EQ(root.pushed.back().flag, 1u);
    // The pushed list keeps the history while phases holds those still open, so an empty one shows
    // that the pushes were matched by pops.
    EXPECT_TRUE(root.phases.empty());
    EXPECT_EQ(product.initializes, 1);
    EXPECT_EQ(sim.componentIndex(), 0u);
    EXPECT_EQ(manager.indexOfComponent(u"custom"), 0u);
    // Two u32 counters of 4 bytes make the 8.
    EXPECT_EQ(sim.stateSize(), 8u);
    EXPECT_EQ(custom(0)[0], 7u);
    EXPECT_EQ(custom(0)[1], 9u);
}

TEST_F(AnimobSimulatorTest, TheProductsStepUpdatesTheNewStateInPlaceAndTheStateIsNullOutsideAnAdvance)
{
    s64 seenCurrent = -1;
    // Copied while the step runs, because the phase is gone from the root's stack once the step
    // returns.
    RecordingAnimalPhase seenPhase{};
    product.onStep = [&] {
        u32* state = static_cast<u32*>(product.helper->simulatorState());
        // A failure here leaves the lambda, not the test, which is why the values it fills in
        // start at ones that cannot pass the checks below.
        ASSERT_NE(state, nullptr);
        state[0] += 1;
        seenCurrent = product.helper->currentStep();
        seenPhase = root.phases.back();
    };
    wire();
    EXPECT_EQ(product.helper->simulatorState(), nullptr);
    stateMan.step(1);
    stateMan.step(2);
    EXPECT_EQ(product.helper->simulatorState(), nullptr);
    // The new state starts as a copy of the previous one: 7 becomes 8 at step 1 and 9 at step 2,
    // while the second counter, which the product never writes, stays 9.
    EXPECT_EQ(custom(1)[0], 8u);
    EXPECT_EQ(custom(2)[0], 9u);
    EXPECT_EQ(custom(2)[1], 9u);
    // The step runs for the step before the one being computed; the current step is the new one.
    EXPECT_EQ(seenCurrent, 2);
    EXPECT_EQ(seenPhase.name, "step");
    EXPECT_EQ(seenPhase.kind, 2u);
    EXPECT_EQ(seenPhase.step, 1);
    EXPECT_EQ(seenPhase.flag, 1u);
    // The step record is taken for the step being computed.
    EXPECT_EQ(root.stepRecordSteps, (std::vector<s64>{1, 2}));
}

TEST_F(AnimobSimulatorTest, AnAdvanceBeforeInitialisationLeavesThePreviousState)
{
    // 500 would show in the stored state if the step ran although initialize was left out; the
    // stored 7 shows that the state was still carried over from step 0.
    product.onStep = [&] { static_cast<u32*>(product.helper->simulatorState())[0] = 500; };
    wire(false);
    stateMan.step(1);
    EXPECT_EQ(product.steps, 0);
    EXPECT_EQ(custom(1)[0], 7u);
}

TEST_F(AnimobSimulatorTest, SteppingModeAndTrackedBallDecideWhetherTheStepRunsWithBlockBFilled)
{
    struct Case
    {
        u32 stepping;
        bool tracked;
        bool runs;
    };
    // Mode 2 runs the step without a tracked ball, mode 0 needs one, and mode 1 is tried with one.
    // Every case gets its own root, product and manager, so the step count starts at 0 and no
    // block B is left over from the case before.
    for (const Case c : {Case{2, false, true}, Case{0, false, false}, Case{0, true, true}, Case{1, true, true}})
    {
        RecordingAnimalRoot r;
        TestProduct p;
        r.product = &p;
        bool allFF = false;
        p.onPreinitialize = [&] {
            // None of these bytes is 0xFF, so a fill cannot be mistaken for the values set here.
            const u8 b[5] = {1, 2, 3, 4, 5};
            p.helper->setRootValueB(b, sizeof b);
            p.helper->setSteppingMode(c.stepping);
        };
        p.onStep = [&] {
            u32 n = 0;
            const u8* b = p.helper->rootValueB(&n);
            // The length is part of the check: with n of 0 the loop would never run and a missing
            // block would pass as filled.
            allFF = n == 5;
            for (u32 i = 0; i < n; ++i)
                allFF = allFF && b[i] == 0xFF;
        };
        r.trackedActive = c.tracked;
        MapStateMan sm;
        AnimobComponentManager m(&r, &sm);
        AnimobSimulator s(&r, nullptr);
        s.preinitialize();
        m.openRegistration();
        s.registerWith(&m);
        ASSERT_TRUE(m.closeRegistration());
        sm.blocks[0].assign(sm.stateSize, 0);
        s.initialize();
        sm.step(1);
        EXPECT_EQ(p.steps, c.runs ? 1 : 0) << c.stepping << " " << c.tracked;
        if (c.runs) {
            EXPECT_TRUE(allFF) << c.stepping << " " << c.tracked;
        }
        u32 n = 0;
        const u8* b = p.helper->rootValueB(&n);
        // The fill stays after the step has run. Where the step did not run, the block still
        // starts with the 1 set in preinitialize.
        EXPECT_EQ(b[0], c.runs ? 0xFF : 1);
    }
}

TEST_F(AnimobSimulatorTest, ContactStatesAreTheSnapshotInAnAdvanceAndLiveInsideCustomPhysics)
{
    mass.balls[0].positionAfter = Triple(1, 2, 3);
    const RovivBallContactState* seen = nullptr;
    Triple seenPosition;
    product.onStep = [&] {
        // The product moves the live ball; the snapshot keeps the start of the step.
        mass.balls[0].positionAfter = Triple(50, 50, 50);
        // Just the address is kept for later; the position is copied now, because the snapshot is
        // no longer offered once the advance ends.
        seen = product.helper->ballContactState(0);
        seenPosition = seen->positionAfter;
    };
    wire();
    stateMan.step(1);
    EXPECT_NE(seen, &mass.balls[0]);
    EXPECT_EQ(seenPosition.x(), 1.0);
    EXPECT_EQ(seenPosition.z(), 3.0);
    EXPECT_EQ(product.helper->ballContactState(0), nullptr); // no snapshot outside an advance

    // Custom physics of step 2 advances the "custom" component inside the pass: live states.
    product.onStep = [&] {
        seen = product.helper->ballContactState(0);
        product.helper->applyMassPhysics();
    };
    // A component without state whose advance calls the simulator's customPhysics. The simulator
    // is so advanced from within another component's turn, before its own turn in the pass comes.
    // The test must set sim and step before the manager steps.
    struct PhysicsFirst final : PixAnimobComponent
    {
        void initState(void*) override {}
        void advance(const void*, void*, const AnimobDanimandItem*, u32) override { sim->customPhysics(step); }
        void postStep(const void*, void*, const AnimobDanimandItem*, u32) override {}
        AnimobSimulator* sim;
        s64 step;
    };
    RecordingAnimalRoot r;
    TestProduct p;
    r.product = &p;
    p.onPreinitialize = [&] { p.helper->setSteppingMode(2); };
    const RovivBallContactState* live = nullptr;
    p.onStep = [&] {
        live = p.helper->ballContactState(0);
        p.helper->applyMassPhysics();
    };
    MapStateMan sm;
    AnimobComponentManager m(&r, &sm);
    AnimobSimulator s(&r, nullptr);
    s.setMassFace(&mass);
    PhysicsFirst first;
    first.sim = &s;
    first.step = 1;
    PixMarshaller* empty = NewFormatStringMarshaller(u"");
    s.preinitialize();
    m.openRegistration();
    // Registered ahead of the simulator so that its advance comes first; the other way round the
    // simulator would already have advanced on its own when customPhysics is called.
    m.registerComponent(u"physics", &first, empty, false);
    s.registerWith(&m);
    ASSERT_TRUE(m.closeRegistration());
    sm.blocks[0].assign(sm.stateSize, 0);
    s.initialize();
    sm.step(1);
    EXPECT_EQ(live, &mass.balls[0]);
    // The mass is shared with the fixture's simulator, but the step that one ran above did not
    // apply the mass physics, so the single integration belongs to this one.
    EXPECT_EQ(mass.integrations, 1);
    // The simulator advanced once in the pass, from inside the custom physics.
    EXPECT_EQ(p.steps, 1);
    empty->deleteMe();
}

TEST_F(AnimobSimulatorTest, TheAdvisorsBallPreStepSavesThePositionAndVelocity)
{
    RovivBallContactState c;
    c.positionBefore = Triple(1, 2, 3);
    c.velocityBefore = Triple(4, 5, 6);
    // Works on a simulator that was never preinitialised: the call copies the "before" values into
    // the "after" ones, so y of the position is 2 and z of the velocity is 6.
    sim.ballPreStep(0, &c);
    EXPECT_EQ(c.positionAfter.y(), 2.0);
    EXPECT_EQ(c.velocityAfter.z(), 6.0);
    EXPECT_TRUE(sim.acceptBall(0, 1, 2, 3));
}

TEST_F(AnimobSimulatorTest, PhysicsAndSecondaryModesMapAsTheHelperSays)
{
    struct Case
    {
        u32 n;
        u32 mode;
        u32 physicsRoot;
    };
    // Left is the number the product passes, then the two modes the root ends up with. Mode 2 is
    // the one that also sets the physics root mode; 3 and 9 leave both at 0.
    for (const Case c : {Case{0, 3, 0}, Case{1, 2, 0}, Case{2, 6, 6}, Case{4, 5, 0}, Case{3, 0, 0}, Case{9, 0, 0}})
    {
        RecordingAnimalRoot r;
        TestProduct p;
        r.product = &p;
        p.onPreinitialize = [&] { p.helper->setPhysicsMode(c.n); };
        AnimobSimulator s(&r, nullptr);
        s.preinitialize();
        EXPECT_EQ(r.physicsMode, c.mode) << c.n;
        EXPECT_EQ(r.physicsRootMode, c.physicsRoot) << c.n;
    }
    RecordingAnimalRoot r;
    TestProduct p;
    r.product = &p;
    AnimobSimulator s(&r, nullptr);
    s.preinitialize();
    p.helper->setSecondaryMode(0);
    EXPECT_EQ(r.secondaryMode, 4u);
    p.helper->setSecondaryMode(1);
    EXPECT_EQ(r.secondaryMode, 2u);
    // Must follow the call with 1: an unknown number changes nothing, so the 2 from that call
    // remains.
    p.helper->setSecondaryMode(7);
    EXPECT_EQ(r.secondaryMode, 2u);
}

TEST_F(AnimobSimulatorTest, BallPositionsOfLocalBallsAreZeroAndAfterTheMassPhysicsReadTheNewStep)
{
    // The nines are values no answer gives, so zeros found later must have been written by the
    // call.
    Triple position(9, 9, 9), velocity(9, 9, 9);
    std::vector<std::pair<u32, s64>> queries;
    product.onStep = [&] {
        // Three queries, two of which reach the root: ball 1 is local and answered at once, ball 0
        // is asked for once before and once after the mass physics, which changes the phase it is
        // read in.
        product.helper->ballPositionVelocity(1, &position, &velocity);
        product.helper->ballPositionVelocity(0, &position, &velocity);
        product.helper->applyMassPhysics();
        product.helper->ballPositionVelocity(0, &position, &velocity);
    };
    wire();
    stateMan.step(5 - 4); // step 1
    // The local ball (1) is answered with zeros without asking the root.
    ASSERT_EQ(root.positionQueries.size(), 2u);
    // Before the mass physics: the step phase (kind 2 at step 0) and the current step 1.
    EXPECT_EQ(root.positionQueries[0], (std::pair<u32, s64>{2, 1}));
    // After it: a kind-4 phase at the phase step plus 1.
    EXPECT_EQ(root.positionQueries[1], (std::pair<u32, s64>{4, 1}));
    // The same answer holds outside an advance.
    product.helper->ballPositionVelocity(1, &position, &velocity);
    EXPECT_EQ(position.x(), 0.0);
    EXPECT_EQ(velocity.z(), 0.0);
    EXPECT_EQ(product.helper->ballByName(u"tail"), 1u);
    EXPECT_EQ(product.helper->ballByName(u"nose"), AnimobNoBall);
}

// A controller whose value getters answer distinct numbers, so a helper operation wired to the
// wrong one shows at once. The setters append to one list in the order of the calls, and the
// commands do nothing.
struct ValueLocomotion final : PixAnimalLocomotion
{
    void setTurnRate(double v) override { set.push_back(v); }
    void setForwardSpeed(double v) override { set.push_back(v); }
    void setBackwardSpeed(double v) override { set.push_back(v); }
    void setSidewaysSpeed(double v) override { set.push_back(v); }
    void setMaxSupportForce(double v) override { set.push_back(v); }
    void setFrictionForce(double v) override { set.push_back(v); }
    void setJumpFactor(double v) override { set.push_back(v); }
    void setLegLength(double v) override { set.push_back(v); }
    void setCrouchedLegLength(double v) override { set.push_back(v); }
    void setFloorCosine(double v) override { set.push_back(v); }
    void setStepHeight(double v) override { set.push_back(v); }
    void commandForward(double, double) override {}
    void commandTurn(double, double) override {}
    void commandSideways(double, double) override {}
    void commandJump(double) override {}
    void commandCrouch(double, double) override {}
    void bodyPose(Triple* p, FastOri*) override { *p = Triple(4, 5, 6); }
    bool supportContact() override { return true; }
    bool wallContact() override { return true; }
    double turnValue() override { return 71; }
    // Differs from turnValue so that a turn channel reading the rate would be caught.
    double turnRate() override { return -1; }
    double forwardValue() override { return 72; }
    double sidewaysValue() override { return 73; }
    double jumpValue() override { return 74; }
    double crouchValue() override { return 75; }
    double speed() override { return 77; }
    double sidewaysSpeed() override { return 78; }
    double jumpForce() override { return 79; }
    double legLength() override { return 80; }
    u32 mode() override { return 81; }
    std::vector<double> set;
};

TEST_F(AnimobSimulatorTest, LocomotionOperationsReachTheControllerAndTheTurnChannelReadsTheTurnValue)
{
    ValueLocomotion loco;
    // Replaces the fixture's hook, so no state is declared here. The wish for locomotion has to be
    // known before startOperating offers the controller.
    product.onPreinitialize = [&] { product.helper->useLocomotion(true); };
    sim.preinitialize();
    EXPECT_TRUE(sim.usesLocomotion());
    sim.startOperating(&loco);
    SimulatorHelper* h = product.helper;
    const double answers[] = {h->turnValue(), h->forwardValue(), h->sidewaysValue(), h->jumpValue(),
                              h->crouchValue(), h->turnChannelValue(), h->speed(), h->sidewaysSpeed(),
                              h->jumpForce(), h->legLength(), static_cast<double>(h->mode())};
    // The sixth entry is the turn channel: it repeats the 71 of turnValue instead of having a
    // number of its own.
    const double expected[] = {71, 72, 73, 74, 75, 71, 77, 78, 79, 80, 81};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(answers[i], expected[i]) << "operation " << 71 + i;
    h->setTurnRate(1);
    h->setStepHeight(11);
    // The first and the last setter of the interface are tried, with their positions 1 and 11 as
    // values.
    EXPECT_EQ(loco.set, (std::vector<double>{1, 11}));
    EXPECT_EQ(h->bodyPosition().y(), 5.0);
    EXPECT_TRUE(h->wallContact());
    EXPECT_EQ(root.pushed.back().kind, 4u);

    // A product without locomotion gets no controller even when one is offered.
    RecordingAnimalRoot r;
    TestProduct p;
    r.product = &p;
    AnimobSimulator s(&r, nullptr);
    s.preinitialize();
    s.startOperating(&loco);
    EXPECT_EQ(p.helper->turnValue(), 0.0);
}

TEST_F(AnimobSimulatorTest, PrivateStateAndRandomAndFocusQueriesGoWhereTheHelperSays)
{
    // Declared before the simulator that is given its address, so it is also destroyed after it.
    AnimobPrivateState privateState;
    AnimobSimulator s(&root, &privateState);
    PixMarshaller* one = NewFormatStringMarshaller(u"%0,1000u");
    // The format describes one counter, so 42 is the whole private state; the second entry lies
    // beyond what the format covers.
    const u32 initial[2] = {42, 0};
    product.onPreinitialize = [&] {
        EXPECT_EQ(product.helper->declarePrivateState(one, initial), MarshallerStructSize(one));
        product.helper->setSteppingMode(2);
    };
    u32 seenPrivate = 0;
    u64 firstDraw = 0;
    product.onStep = [&] {
        // Read inside the step, where the state is available. The 42 was written into step 0 by
        // initState and carried into step 1.
        seenPrivate = *static_cast<const u32*>(product.helper->privateState());
        firstDraw = product.helper->randomInteger();
    };
    s.preinitialize();
    EXPECT_EQ(product.helper->privateState(), nullptr); // before registration
    manager.openRegistration();
    s.registerWith(&manager);
    // The private state is a component of its own and has to be registered separately, before
    // registration closes; the simulator's registerWith does not stand in for it.
    privateState.registerWith(&manager);
    ASSERT_TRUE(manager.closeRegistration());
    stateMan.blocks[0].assign(stateMan.stateSize, 0);
    stateMan.user->initState(0, stateMan.blocks[0].data());
    s.initialize();
    stateMan.step(1);
    EXPECT_EQ(seenPrivate, 42u);
    // The draw comes back as u64 but holds just the low 32 bits of the root's number, hence the
    // cast on the expected side.
    EXPECT_EQ(firstDraw, static_cast<u32>(RecordingAnimalRandom(1, 0)));
    EXPECT_FALSE(product.helper->hasFocus());
    EXPECT_EQ(root.queryFlags, 1);
    one->deleteMe();
}

} // namespace
