// The replicated state machine's timeline: transitions walk the owner's configuration, goals equal
// to the state are dropped, the window limits restart the domain, state records keep their start
// rules, a missing presence is dropped after its limit, and the owner hears every change.
#include "Dswob/DswobStateMachine.h"
#include "Dswob/DswobStateMachineDasp.h"

#include "DswobToggleOwner.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "TestLogCapture.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class DswobStateMachineTest : public ::testing::Test
{
protected:
    DswobStateMachineTest()
    {
        clock.currentStepNumber = 5000;
        machine.setPresenceLookup(&owner);
    }

    // Runs f in a domain of its own; false when the domain was restarted or ended.
    template <class F>
    bool guarded(F&& f)
    {
        const void* object;
        {
            FidSystemScope system;
            const unsigned fid = FidProcessManager()->newFid(0x10000);
            object = FidProcessManager()->allocateIn(fid, 16);
        }
        return FidGuardedCall(object, f);
    }

    DswobStateMachineDanim transition(s64 step, u8 state, u64 who)
    {
        DswobStateMachineDanim d{};
        d.code = 0x4000 + 32;
        d.transition = {static_cast<u32>(step & 0xFFF), state, who};
        return d;
    }

    std::vector<u8> record(s64 step)
    {
        std::vector<u8> out(64);
        u32 n = 0;
        EXPECT_EQ(machine.marshalState(step, nullptr, out.data(), 64, &n), 0);
        out.resize(n);
        return out;
    }

    TestWobClock clock;
    DswobToggleOwner owner;
    DswobStateMachine machine{&owner, &clock};
};

TEST_F(DswobStateMachineTest, TransitionWalksTheOwnersChain)
{
    machine.setOperating(true);
    machine.receiveDanim(transition(5002, 1, 7));
    // Idle at 5002 is instant, "turning" lasts 3 steps, then "on" is open-ended.
    EXPECT_EQ(machine.stateAtStep(5001).currentState, 0);
    EXPECT_EQ(machine.stateAtStep(5002).currentState, 2);
    EXPECT_EQ(machine.stateAtStep(5004).currentState, 2);
    EXPECT_EQ(machine.stateAtStep(5005).currentState, 1);
    EXPECT_EQ(machine.stateAtStep(9000).currentState, 1);
    EXPECT_EQ(machine.stateAtStep(5005).presenceDoid, 7u);
    EXPECT_EQ(machine.stateAtStep(5005).presence, owner.presence);
    EXPECT_EQ(machine.goalAtStep(5005), 255);

    // Back to idle at 5010: the presence ends there.
    machine.receiveDanim(transition(5010, 0, 7));
    EXPECT_EQ(machine.stateAtStep(5009).currentState, 1);
    EXPECT_EQ(machine.stateAtStep(5010).currentState, 0);
    EXPECT_EQ(machine.stateAtStep(5010).presenceDoid, 0u);

    // Stepping tells the owner each change once.
    for (s64 s = 5001; s <= 5011; ++s)
        machine.stepState(s, nullptr, nullptr);
    ASSERT_EQ(owner.changes.size(), 3u);
    EXPECT_EQ(owner.changes[0].to, 2);
    EXPECT_EQ(owner.changes[0].step, 5002);
    EXPECT_EQ(owner.changes[1].to, 1);
    EXPECT_EQ(owner.changes[1].step, 5005);
    EXPECT_EQ(owner.changes[2].from, 1);
    EXPECT_EQ(owner.changes[2].to, 0);
    EXPECT_EQ(owner.changes[2].step, 5010);
}

// Presences of two users taking turns, each leaving the window before the next: every presence
// starts on a record that once held another's states, and must see none of them.
TEST_F(DswobStateMachineTest, PresencesTakingTurnsSeeNoneOfTheRecordsOldStates)
{
    machine.setOperating(true);
    for (int cycle = 0; cycle < 30; ++cycle) {
        SCOPED_TRACE(cycle);
        const s64 t = 5002 + 40 * cycle;
        const u64 who = cycle % 2 == 0 ? 7 : 8;
        clock.currentStepNumber = t - 2;
        machine.receiveDanim(transition(t, 1, who));
        machine.receiveDanim(transition(t + 10, 0, who));
        // Idle before, turning for 3 steps, on until back to idle at t + 10.
        EXPECT_EQ(machine.stateAtStep(t - 1).currentState, 0);
        EXPECT_EQ(machine.stateAtStep(t).currentState, 2);
        EXPECT_EQ(machine.stateAtStep(t).presenceDoid, who);
        EXPECT_EQ(machine.stateAtStep(t + 2).currentState, 2);
        EXPECT_EQ(machine.stateAtStep(t + 3).currentState, 1);
        EXPECT_EQ(machine.stateAtStep(t + 9).currentState, 1);
        EXPECT_EQ(machine.stateAtStep(t + 9).startStep, t + 3);
        EXPECT_EQ(machine.stateAtStep(t + 10).currentState, 0);
        EXPECT_EQ(machine.stateAtStep(t + 10).presenceDoid, 0u);
        owner.changes.clear();
        for (s64 s = t - 1; s <= t + 12; ++s)
            machine.stepState(s, nullptr, nullptr);
        ASSERT_EQ(owner.changes.size(), 3u);
        EXPECT_EQ(owner.changes[0].from, 0);
        EXPECT_EQ(owner.changes[0].to, 2);
        EXPECT_EQ(owner.changes[0].step, t);
        EXPECT_EQ(owner.changes[0].presence, who);
        EXPECT_EQ(owner.changes[1].to, 1);
        EXPECT_EQ(owner.changes[1].step, t + 3);
        EXPECT_EQ(owner.changes[2].from, 1);
        EXPECT_EQ(owner.changes[2].to, 0);
        EXPECT_EQ(owner.changes[2].step, t + 10);
    }
}

TEST_F(DswobStateMachineTest, GoalEqualToTheStateIsNoGoal)
{
    machine.pushState(5000, 4990, 7, 1, 1);
    EXPECT_EQ(machine.stateAtStep(5000).currentState, 1);
    EXPECT_EQ(machine.stateAtStep(5000).startStep, 4990);
    EXPECT_EQ(machine.goalAtStep(5000), 255);
}

TEST_F(DswobStateMachineTest, ConfigurationErrorEndsThePresence)
{
    machine.setOperating(true);
    owner.failConfig = true;
    TestLogCapture log(u"Dswob");
    machine.receiveDanim(transition(5002, 1, 7));
    EXPECT_TRUE(log.contains(std::string("User returned error from stateConfig doid 1280 pres 7 cur=0")));
    EXPECT_EQ(machine.stateAtStep(5002).presenceDoid, 0u);
}

TEST_F(DswobStateMachineTest, ThirdPresenceInsideTheWindowRestarts)
{
    TestLogCapture log(u"Dswob");
    // Window start is 5000 - 20 = 4980; the first presence ends at 4995, inside it.
    EXPECT_TRUE(guarded([&] {
        machine.pushState(4990, 4990, 7, 1, 1);
        machine.pushState(4995, 4995, 8, 1, 1);
    }));
    EXPECT_FALSE(guarded([&] { machine.pushState(4998, 4998, 9, 1, 1); }));
    EXPECT_TRUE(log.contains(std::string("This is a FidRestart due to more than two presence states in a window")));
    EXPECT_TRUE(log.contains(std::string("Old end 4995, New end 0")));

    // Once the older record has left the window a third presence is fine.
    DswobStateMachine later{&owner, &clock};
    clock.currentStepNumber = 5100;
    EXPECT_TRUE(guarded([&] {
        later.pushState(4990, 4990, 7, 1, 1);
        later.pushState(4995, 4995, 8, 1, 1);
        later.pushState(4998, 4998, 9, 1, 1);
    }));
    EXPECT_EQ(later.stateAtStep(4999).presenceDoid, 9u);
    EXPECT_EQ(later.stateAtStep(4996).presenceDoid, 8u);
}

TEST_F(DswobStateMachineTest, EleventhDynamicStateInsideTheWindowRestarts)
{
    TestLogCapture log(u"Dswob");
    // Ten states at ten steps fill the ring.
    EXPECT_TRUE(guarded([&] {
        for (s64 i = 0; i < 10; ++i)
            machine.pushState(4990 + i, 4990, 7, static_cast<u8>(1 + i % 2), static_cast<u8>(1 + i % 2));
    }));
    EXPECT_EQ(machine.stateAtStep(4999).currentState, 2);
    EXPECT_EQ(machine.stateAtStep(4990).currentState, 1);
    EXPECT_FALSE(guarded([&] { machine.pushState(5000, 4990, 7, 1, 1); }));
    EXPECT_TRUE(log.contains(std::string("This is the more than 10 dynamic states in a window FidRestart")));

    // States replaced at their own step never took effect and are reused silently.
    DswobStateMachine same{&owner, &clock};
    EXPECT_TRUE(guarded([&] {
        for (int i = 0; i < 25; ++i)
            same.pushState(4990, 4990, 7, static_cast<u8>(1 + i % 2), static_cast<u8>(1 + i % 2));
    }));
    EXPECT_EQ(same.stateAtStep(4990).currentState, 1);
}

TEST_F(DswobStateMachineTest, StateRecordStartRules)
{
    struct Case
    {
        s64 start;
        s64 step;
        u32 wantStart;
    };
    const Case cases[] = {
        {5000 - 1800, 5000, 8191},                 // 1800 back: no step
        {5000 - 1799, 5000, (5000 - 1799) & 0xFFF}, // 1799 back: its low bits
        {5000, 5000, 5000 & 0xFFF},
    };
    for (const Case& c : cases) {
        DswobStateMachine m{&owner, &clock};
        m.pushState(c.step, c.start, 7, 1, 1);
        u8 bytes[64];
        u32 n = 0;
        m.marshalState(c.step, nullptr, bytes, sizeof bytes, &n);
        ASSERT_EQ(n, 4u + 9u);
        DswobStateMachineDaspState part{};
        unsigned used = 0;
        ASSERT_EQ(DswobStateMachineDaspStateDemarshal(bytes, n, &part, &used), Ok);
        EXPECT_EQ(part.startStep, c.wantStart) << c.start;
        EXPECT_EQ(part.currentState, 1u);
        EXPECT_EQ(part.goalState, 255u);
    }

    // A state not tied to a step writes no start.
    machine.setStateFlags(1, DswobStateMachine::StateNotTiedToStep);
    machine.pushState(5000, 4999, 7, 1, 1);
    EXPECT_EQ(record(5000), (std::vector<u8>{0xFF, 0xF8, 0x0F, 0xF8, 0x80, 0, 0, 0, 0, 0, 0, 0x03, 0x80}));

    // Idle (0, no goal) writes the state part alone.
    DswobStateMachine idle{&owner, &clock};
    u8 bytes[64];
    u32 n = 0;
    idle.marshalState(5000, nullptr, bytes, sizeof bytes, &n);
    EXPECT_EQ(std::vector<u8>(bytes, bytes + n), (std::vector<u8>{0xFF, 0xF8, 0x07, 0xF8}));
}

TEST_F(DswobStateMachineTest, ReceivedStateRecordIsAppliedAuthoritatively)
{
    // Start 5010 after the record's step 5000 is taken as 5000.
    DswobStateMachine sob{&owner, &clock};
    sob.pushState(5000, 5000, 7, 1, 1);
    std::vector<u8> bytes(64);
    u32 n = 0;
    sob.marshalState(5000, nullptr, bytes.data(), 64, &n);
    bytes[0] = static_cast<u8>((5010 & 0xFFF) >> 4);
    bytes[1] = static_cast<u8>(((5010 & 0xF) << 4) | (bytes[1] & 0x07));
    u32 used = 0;
    ASSERT_EQ(machine.demarshalState(5000, nullptr, bytes.data(), n, &used), 0);
    EXPECT_EQ(used, n);
    machine.initState(5000, nullptr);
    EXPECT_EQ(machine.stateAtStep(5000).currentState, 1);
    EXPECT_EQ(machine.stateAtStep(5000).startStep, 5000);
    EXPECT_EQ(machine.stateAtStep(5000).presenceDoid, 7u);

    // No start: a state that is not idle began 2048 steps before now.
    const u8 noStart[] = {0xFF, 0xF8, 0x0F, 0xF8, 0x80, 0, 0, 0, 0, 0, 0, 0x03, 0x80};
    DswobStateMachine clone{&owner, &clock};
    ASSERT_EQ(clone.demarshalState(4990, nullptr, noStart, sizeof noStart, &used), 0);
    clone.initState(4990, nullptr);
    EXPECT_EQ(clone.stateAtStep(4990).startStep, 5000 - 2048);
    EXPECT_EQ(clone.stateAtStep(4990).presenceDoid, 7u);

    // Short data is refused.
    EXPECT_NE(clone.demarshalState(4990, nullptr, noStart, 8, &used), 0);
}

// One presence through twelve states, each leaving the window before the next: the ring of ten
// keeps the last ten, so the presence record, from 5000 on, covers 5000 to 5199 with none of its
// states. There the machine answers idle and writes the idle record.
TEST_F(DswobStateMachineTest, RecordCoveringAStepWithoutAStateAnswersIdle)
{
    for (int i = 0; i < 12; ++i) {
        const s64 at = 5000 + 100 * i;
        clock.currentStepNumber = at;
        const u8 state = static_cast<u8>(1 + i % 2);
        machine.pushState(at, at, 7, state, state);
    }
    struct Case
    {
        s64 step;
        u8 state;
        u64 presenceDoid;
    };
    const Case cases[] = {{5000, 0, 0}, {5050, 0, 0}, {5199, 0, 0}, {5200, 1, 7}, {5350, 2, 7}, {6150, 2, 7}};
    for (const Case& c : cases) {
        const DswobStateInfo info = machine.stateAtStep(c.step);
        EXPECT_EQ(info.currentState, c.state) << c.step;
        EXPECT_EQ(info.presenceDoid, c.presenceDoid) << c.step;
    }
    EXPECT_EQ(machine.goalAtStep(5050), 255);
    // Idle: no start, state 0, no goal, and no presence part.
    EXPECT_EQ(record(5050), (std::vector<u8>{0xFF, 0xF8, 0x07, 0xF8}));
}

TEST_F(DswobStateMachineTest, MissingPresenceLimit)
{
    struct Case
    {
        s64 limit;
        int resolutions;
        bool ended;
    };
    const Case cases[] = {{300, 300, false}, {300, 301, true}, {DswobStateMachine::NeverMissing, 1000, false}};
    for (const Case& c : cases) {
        DswobToggleOwner o;
        o.missingDoid = 7;
        DswobStateMachine m{&o, &clock};
        m.setPresenceLookup(&o);
        m.setDiraType(DswobStateMachine::DiraSourceOfTruth);
        m.pushState(5000, 5000, 7, 1, 1);
        m.setOperating(true);
        m.setMissingPresenceLimit(c.limit);
        TestLogCapture log(u"Dswob");
        for (int i = 0; i < c.resolutions; ++i)
            m.step(5001);
        EXPECT_EQ(m.stateAtStep(5001).presenceDoid, c.ended ? 0u : 7u) << c.resolutions;
        EXPECT_EQ(log.contains(std::string("killing Doid 7 cause I can't find it")), c.ended);
    }
}

TEST_F(DswobStateMachineTest, DanimsBeforeTheHoldStepAndOutsideTheWindowAreIgnored)
{
    machine.setOperating(true);
    owner.holdStep = 5003;
    machine.receiveDanim(transition(5002, 1, 7));
    EXPECT_EQ(machine.stateAtStep(5002).currentState, 0);
    machine.receiveDanim(transition(4970, 1, 7));
    EXPECT_EQ(machine.stateAtStep(4975).currentState, 0);
    machine.receiveDanim(transition(5004, 1, 7));
    EXPECT_EQ(machine.stateAtStep(5004).currentState, 2);
}

TEST_F(DswobStateMachineTest, ViolationReachesTheOwnerAtItsStep)
{
    DswobStateMachineDanim v{};
    v.code = 33;
    v.violation = {5003 & 0xFFF, 4, 9};
    machine.receiveDanim(v);
    machine.stepState(5002, nullptr, nullptr);
    EXPECT_TRUE(owner.violations.empty());
    machine.stepState(5003, nullptr, nullptr);
    ASSERT_EQ(owner.violations.size(), 1u);
    EXPECT_EQ(owner.violations[0].from, 4);
    EXPECT_EQ(owner.violations[0].presence, 9u);
}

TEST_F(DswobStateMachineTest, OwnerRefusalKeepsThePreviousPresence)
{
    machine.pushState(5000, 5000, 7, 1, 1);
    machine.pushState(5002, 5002, 7, 2, 2);
    owner.refuse = true;
    owner.refuseWith = 1;
    TestLogCapture log(u"Dswob");
    machine.stepState(5002, nullptr, nullptr);
    EXPECT_TRUE(log.contains(std::string("User could not transition at step 5002.  Old fromStateId 1")));
    EXPECT_TRUE(log.contains(std::string("old toStateId 2, supplied toId 1")));
    EXPECT_EQ(machine.stateAtStep(5002).currentState, 1);
    EXPECT_TRUE(owner.changes.empty());
}

}  // namespace

// The owner configures and drives the machine through its primary face alone.
TEST_F(DswobStateMachineTest, PrimaryFaceDrivesTheMachine)
{
    PixDswobStateMachine* face = &machine;
    EXPECT_EQ(face->slaveProvider(), static_cast<PixAnimatableSkeleton*>(&machine));
    ASSERT_NE(face->subthob(), nullptr);
    machine.setOperating(true);

    DswobStateMachineDanim d = transition(5002, 1, 7);
    face->receiveDanim(d);
    EXPECT_EQ(face->stateAtStep(5002).currentState, 2);
    EXPECT_EQ(face->knownStateAtStep(5005).currentState, 1);
    EXPECT_EQ(face->knownStateAtStep(5005).presenceDoid, 7u);
    EXPECT_EQ(face->stateAtStep(5001).presenceDoid, 0u);

    // The toggle's states have no teleport blur.
    Triple at;
    FastOri ori;
    EXPECT_FALSE(face->teleblurStart(5005, &at, &ori));

    // A second owner takes over the calls.
    DswobToggleOwner other;
    face->setUser(&other);
    face->receiveDanim(transition(5030, 0, 7));
    for (s64 s = 5021; s <= 5031; ++s)
        machine.stepState(s, nullptr, nullptr);
    EXPECT_TRUE(owner.changes.empty());
    ASSERT_FALSE(other.changes.empty());
    EXPECT_EQ(other.changes.back().to, 0);
    EXPECT_EQ(other.changes.back().step, 5030);
}

// Pushing the same state twice for a step is fine; a different one ends the pusher's domain.
TEST_F(DswobStateMachineTest, ContradictingPushedStateEndsThePusher)
{
    machine.setOperating(true);
    TestLogCapture log(u"Roviv");
    const std::string contradiction = "discarding new data, but does not match oldData. FidExit";
    EXPECT_TRUE(guarded([&] {
        machine.pushState(5002, 5002, 7, 1, 1);
        machine.pushState(5002, 5002, 7, 1, 1);
    }));
    EXPECT_FALSE(log.contains(contradiction));
    EXPECT_TRUE(log.contains(std::string("Safe overwrite of data at step 5002, ignoring")));
    EXPECT_FALSE(guarded([&] { machine.pushState(5002, 5002, 8, 1, 1); }));
    EXPECT_TRUE(log.contains(contradiction));
}

namespace {

// The state log as the machine's records see it: the steps it is told to compute again.
class RecomputeLog final : public PixRovivStateMan
{
public:
    u32 registerUser(PixRovivStateManUser*, u32) override { return 0; }
    void addListener(PixRovivStateManListener* listener) override { listeners.push_back(listener); }
    void* stateAtIfPresent(u32, s64) override { return nullptr; }
    int setUserState(u32, s64, const void*, u32) override { return 0; }
    int clearUserState(u32, s64) override { return 0; }
    bool inCallback() override { return false; }
    s64 findLoggedStepNear(s64 step) override { return step; }
    s64 latestLoggedStep() override { return 5000; }
    void invalidate(s64 step) override { invalidated.push_back(step); }
    double randomUnit(s64, u32) override { return 0; }
    bool randomBelow(s64, u32, double) override { return false; }
    void* stateAt(const char*, u32, s64) override { return nullptr; }

    std::vector<PixRovivStateManListener*> listeners;
    std::vector<s64> invalidated;
};

// Pushed states are kept from just after the window's start (now - 20) to its end (now + 19); each
// kept push and each received transition record makes the log compute its step again.
TEST_F(DswobStateMachineTest, PushesAndRecordsAreKeptInsideTheWindowAndRecomputed)
{
    struct Case
    {
        s64 step;
        bool kept;
    };
    const Case cases[] = {{4980, false}, {4981, true}, {5019, true}, {5020, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        RecomputeLog log;
        DswobToggleOwner owner;
        DswobStateMachine machine{&owner, &clock};
        machine.setPresenceLookup(&owner);
        machine.setStateMan(&log);
        machine.setOperating(true);
        // The pushed-state keeper listens to the log's steps.
        EXPECT_EQ(log.listeners.size(), 1u);
        machine.pushState(c.step, c.step, 7, 1, 1);
        machine.stepState(c.step, nullptr, nullptr);
        EXPECT_EQ(machine.stateAtStep(c.step).currentState, c.kept ? 1 : 0);
        EXPECT_EQ(log.invalidated, c.kept ? std::vector<s64>{c.step} : std::vector<s64>{});
    }

    RecomputeLog log;
    machine.setStateMan(&log);
    machine.setOperating(true);
    machine.receiveDanim(transition(5002, 1, 7));
    EXPECT_EQ(log.invalidated, (std::vector<s64>{5002}));
    EXPECT_EQ(machine.stateAtStep(5002).currentState, 2);
}

// A computed step's pushed state gives way to a new push instead of ending the pusher.
TEST_F(DswobStateMachineTest, PushForAComputedStepReplacesTheOldOne)
{
    RecomputeLog log;
    machine.setStateMan(&log);
    machine.setOperating(true);
    ASSERT_EQ(log.listeners.size(), 1u);
    EXPECT_TRUE(guarded([&] { machine.pushState(5002, 5002, 7, 1, 1); }));
    log.listeners[0]->onRovivStep(5002, false);
    EXPECT_TRUE(guarded([&] { machine.pushState(5002, 5002, 8, 1, 1); }));
    machine.stepState(5002, nullptr, nullptr);
    EXPECT_EQ(machine.stateAtStep(5002).presenceDoid, 8u);
    EXPECT_EQ(log.invalidated, (std::vector<s64>{5002, 5002}));
}

// After a jump of the log's newest step, the stored records after it are processed again in step
// order; outside the log's callbacks the borrowers are not told.
TEST_F(DswobStateMachineTest, JumpProcessesTheStoredRecordsAfterIt)
{
    RecomputeLog log;
    machine.setStateMan(&log);
    machine.setOperating(true);
    machine.receiveDanim(transition(5008, 0, 7));
    machine.receiveDanim(transition(5002, 1, 7));
    TestLogCapture capture(u"Dswob");
    machine.onLatestStepNumberJump(5001);
    EXPECT_TRUE(capture.contains(std::string("Processing danim at 5002 due to latestStepNumberJump at 5001")));
    EXPECT_TRUE(capture.contains(std::string("Processing danim at 5008 due to latestStepNumberJump at 5001")));
    EXPECT_TRUE(capture.contains(std::string("Skipping notifyMasters JUMP doid 1280 step 5001")));
    EXPECT_EQ(machine.stateAtStep(5002).currentState, 2);
    EXPECT_EQ(machine.stateAtStep(5007).currentState, 1);
    EXPECT_EQ(machine.stateAtStep(5008).currentState, 0);

    // Nothing stored after the step: nothing to tell.
    TestLogCapture quiet(u"Dswob");
    machine.onLatestStepNumberJump(5010);
    EXPECT_FALSE(quiet.contains(std::string("Skipping notifyMasters JUMP")));
}

// Answers for a step stay right however the timeline changes around it after it was asked.
TEST_F(DswobStateMachineTest, StateQueriesFollowEveryChangeOfTheTimeline)
{
    machine.setOperating(true);
    EXPECT_EQ(machine.stateAtStep(5006).currentState, 0);
    machine.receiveDanim(transition(5002, 1, 7));
    EXPECT_EQ(machine.stateAtStep(5006).currentState, 1);
    EXPECT_EQ(machine.stateAtStep(5006).presenceDoid, 7u);
    EXPECT_EQ(machine.stateAtStep(5003).currentState, 2);
    EXPECT_EQ(machine.stateAtStep(5012).currentState, 1);
    machine.receiveDanim(transition(5010, 0, 7));
    EXPECT_EQ(machine.stateAtStep(5012).currentState, 0);
    EXPECT_EQ(machine.stateAtStep(5012).presenceDoid, 0u);
    EXPECT_EQ(machine.stateAtStep(5009).currentState, 1);

    // A set state of another presence inside a remembered stretch.
    DswobStateMachine direct{&owner, &clock};
    direct.pushState(5001, 5001, 7, 1, 1);
    EXPECT_EQ(direct.stateAtStep(5020).presenceDoid, 7u);
    direct.pushState(5015, 5015, 8, 1, 1);
    EXPECT_EQ(direct.stateAtStep(5020).presenceDoid, 8u);
    EXPECT_EQ(direct.stateAtStep(5014).presenceDoid, 7u);
    EXPECT_EQ(direct.stateAtStep(5015).startStep, 5015);

    // Stepping through a change tells the owner once, at the step it happens.
    for (s64 s = 5001; s <= 5012; ++s)
        machine.stepState(s, nullptr, nullptr);
    ASSERT_EQ(owner.changes.size(), 3u);
    EXPECT_EQ(owner.changes[0].step, 5002);
    EXPECT_EQ(owner.changes[1].step, 5005);
    EXPECT_EQ(owner.changes[2].step, 5010);
}

// Idle steps leave nothing to do; a transition afterwards still has its presence resolved on every
// step: the record's own resolution counts one, so the 300th step after it is the 301st.
TEST_F(DswobStateMachineTest, StepsAfterAnIdleStretchStillResolveTheNewPresence)
{
    for (const int steps : {299, 300}) {
        SCOPED_TRACE(steps);
        DswobToggleOwner o;
        o.missingDoid = 7;
        DswobStateMachine m{&o, &clock};
        m.setPresenceLookup(&o);
        m.setDiraType(DswobStateMachine::DiraSourceOfTruth);
        m.setOperating(true);
        m.setMissingPresenceLimit(300);
        for (int i = 0; i < 5; ++i)
            m.step(5001);
        m.receiveDanim(transition(5002, 1, 7));
        ASSERT_EQ(m.stateAtStep(5002).presenceDoid, 7u);
        for (int i = 0; i < steps; ++i)
            m.step(5001);
        EXPECT_EQ(m.stateAtStep(5002).presenceDoid, steps == 300 ? 0u : 7u);
    }
}

} // namespace
