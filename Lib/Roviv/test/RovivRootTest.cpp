// The physics root's stepping: a ball computed through the root's log with Runge-Kutta substeps,
// the component table's bound, and the instability counter with its repair.
#include "Roviv/RovivRoot.h"

#include "Roviv/RovivLocalBall.h"
#include "Roviv/RovivSingleBall.h"

#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "RovivClockEnvironment.h"
#include "RovivTestTesters.h"
#include "TestLogCapture.h"

#include "ContentVp/ContentVp1.h"
#include "Dob/DobDasp.h"
#include "RovivHostRecord.h"
#include "StubDiraMan.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

struct Repairs : PixRovivPositionSource
{
    std::vector<s64> repaired;
    std::vector<s64> hooks;
    void repair(s64 step, const Triple&, const Triple&) override { repaired.push_back(step); }
    void stepHook(s64 step) override { hooks.push_back(step); }
};

// A force far above any acceleration limit at the chosen steps.
struct Kicks : PixRovivForceSource
{
    std::set<s64> at;
    void forceAtStep(Triple* f, s64 step) override { f->set(at.count(step) ? 1e9 : 0.0, 0, 0); }
};

// A clone of the fixture's object in its own environment (clock at `now`), not yet operating.
struct CloneCopy : RovivClockEnvironment
{
    explicit CloneCopy(s64 now)
    {
        clock.currentStepNumber = now;
        root = NewRovivRoot();
        root->setName("Clone");
        root->setEnvironment(env->environment());
        root->setDiraType(2);
        ball = NewRovivBall();
        ball->setEnvironment(env->environment());
        ball->helper()->setMass(1.0);
        ball->helper()->setRadius(0.1);
        root->addComponent(ball->component());
        root->setPlacement(ball->helper());
    }
    ~CloneCopy()
    {
        root->deleteMe();
        ball->releaseStore();
    }

    PoxRovivRoot* root;
    PoxRovivBall* ball;
};

struct RootFixture : ::testing::Test, RovivClockEnvironment
{
    RootFixture()
    {
        FidEnableFidsInThread();
        root = NewRovivRoot();
        root->setName("Obj");
        root->setEnvironment(env->environment());
        root->setDoid(0x1234);
        root->setDiraType(1);
        root->setSubsteps(4);
        root->setPositionSource(&repairs);
        ball = NewRovivBall();
        ball->setEnvironment(env->environment());
        PoxRovivBallHelper* h = ball->helper();
        h->setMass(1.0);
        h->setRadius(0.1);
        h->setThinMediumDragGain(0.0);
        h->disableCollisions(RovivMedium{0.0, 1.0, Triple(0, 0, 0), 20.0, 9.8}, false);
        h->addForceSource(&kicks);
        root->addComponent(ball->component());
        root->setPlacement(h);
        root->setRunMode(RunModeOperating);
    }
    ~RootFixture() override
    {
        root->deleteMe();
        ball->releaseStore();
    }

    void runTo(s64 step)
    {
        while (clock.currentStepNumber < step) {
            clock.advance();
            root->step();
        }
    }

    Repairs repairs;
    Kicks kicks;
    PoxRovivRoot* root;
    PoxRovivBall* ball;
};

} // namespace

TEST_F(RootFixture, BallFallsThroughTheRootsLogAndIsRoundedToItsRecord)
{
    ball->helper()->setPosVel(90, Triple(10, 50, -3), Triple(2, 0, 0), -1);
    root->step();
    const RovivBallState* s = ball->stateAt(100);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->active, 1);
    // Ten steps of free fall; each stored state is rounded to the Local record's grid
    // (2048 / 2097151 m), which bounds the drift by ten grid steps.
    const double t = 10.0 / 30.0, grid = 2048.0 / 2097151;
    EXPECT_NEAR(s->position.y(), 50 - 0.5 * 9.8 * t * t, 10 * grid);
    EXPECT_NEAR(s->position.x(), 10 + 2 * t, 10 * grid);
    EXPECT_TRUE(root->frame().isValid());
    EXPECT_FALSE(repairs.hooks.empty());
    EXPECT_EQ(repairs.hooks.back(), 100);
}

TEST_F(RootFixture, ComponentTableHoldsThirtyTwo)
{
    TestLogCapture log;
    std::vector<PoxRovivLocalBall*> extra;
    for (int i = 1; i < 32; ++i) {
        extra.push_back(NewRovivLocalBall());
        EXPECT_TRUE(root->addComponent(extra.back()->component())) << i;
    }
    PoxRovivLocalBall* one = NewRovivLocalBall();
    EXPECT_FALSE(root->addComponent(one->component()));
    EXPECT_TRUE(log.contains(std::string("Obj.RovivRoot: component table full (32), component refused"), 4));
    EXPECT_EQ(root->componentAt(32), nullptr);
    EXPECT_NE(root->componentAt(31), nullptr);
    root->setRunMode(RunModeReboot);
    for (PoxRovivLocalBall* b : extra)
        b->releaseStore();
    one->releaseStore();
}

TEST_F(RootFixture, InstabilitiesThirtyNineApartCountUpAndTheFourthAsksForRepair)
{
    TestLogCapture log;
    ball->helper()->setPosVel(100, Triple(0, 50, 0), Triple(0, 0, 0), -1);
    root->step();
    kicks.at = {110, 149, 188, 227};
    std::vector<int> counts;
    for (s64 s : {110, 149, 188}) {
        runTo(s);
        counts.push_back(root->instabilityRepeats());
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(repairs.repaired.empty());
    runTo(227);
    EXPECT_EQ(repairs.repaired, std::vector<s64>{227});
    EXPECT_EQ(root->instabilityRepeats(), 0);
    EXPECT_TRUE(log.contains(std::string("Obj.RovivRoot: instability detected at time 110"), 4));
    EXPECT_TRUE(log.contains(std::string("Obj.RovivRoot: instability is severe (t=227); notifying object to repair."), 4));
}

TEST_F(RootFixture, InstabilitiesFortyApartStartCountingAgain)
{
    ball->helper()->setPosVel(100, Triple(0, 50, 0), Triple(0, 0, 0), -1);
    root->step();
    kicks.at = {110, 150, 189};
    runTo(150);
    EXPECT_EQ(root->instabilityRepeats(), 1);
    runTo(189);
    EXPECT_EQ(root->instabilityRepeats(), 2);
}

namespace {

struct SentRecords : PixRovivRecordSink
{
    std::vector<std::pair<char, s64>> sent; // 'G' global (parity), 'L' local (12-bit step)
    std::vector<u32> localParities;
    void sendGlobalRecord(const RovivGlobalRecord& r) override { sent.push_back({'G', r.parity}); }
    void sendLocalRecord(const RovivDasp& r) override
    {
        sent.push_back({'L', r.local.step});
        localParities.push_back(r.local.globalParity);
    }
};

} // namespace

TEST_F(RootFixture, SendingRuleAndParityAfterAFrameChange)
{
    SentRecords sink;
    root->setRecordSink(&sink);
    ball->helper()->setPosVel(100, Triple(0, 50, 0), Triple(0, 0, 0), -1);
    // The first step considers 21 steps (from the oldest - 1): nothing is sent.
    root->step();
    EXPECT_TRUE(sink.sent.empty());
    // The next considers one: the newest, after the global record made for the new frame.
    runTo(101);
    ASSERT_EQ(sink.sent.size(), 2u);
    EXPECT_EQ(sink.sent[0], (std::pair<char, s64>{'G', 1}));
    EXPECT_EQ(sink.sent[1], (std::pair<char, s64>{'L', 101}));
    EXPECT_EQ(sink.localParities.back(), 1u);
    runTo(102);
    ASSERT_EQ(sink.sent.size(), 3u);
    EXPECT_EQ(sink.sent[2], (std::pair<char, s64>{'L', 102}));
    // A jump of the clock by 21 steps sends nothing on that step, the next sends one.
    clock.advance(21);
    root->step();
    EXPECT_EQ(sink.sent.size(), 3u);
    runTo(clock.currentStepNumber + 1);
    EXPECT_EQ(sink.sent.size(), 4u);
    // Suppressed: nothing.
    root->setSendSuppressed(true, false);
    runTo(clock.currentStepNumber + 1);
    EXPECT_EQ(sink.sent.size(), 4u);
}

TEST_F(RootFixture, RecordsLeaveThroughTheRootsOwnContentViewProvider)
{
    StubDiraMan host;
    RovivHostRecord record;
    host.admins[0x1234] = &record;
    env->environment()->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&host));
    ASSERT_NE(root->contentVp(), nullptr);
    EXPECT_EQ(root->contentVp()->doid(), 0x1234u);
    EXPECT_EQ(root->contentVp()->environment(), env->environment());
    EXPECT_EQ(root->contentVp()->runMode(), RunModeOperating);
    ball->helper()->setPosVel(100, Triple(0, 50, 0), Triple(0, 0, 0), -1);
    root->step();
    EXPECT_TRUE(record.sent.empty());
    runTo(101);
    // The global record of the new frame (parity 1), then the local record of step 101.
    ASSERT_EQ(record.sent.size(), 2u);
    DobStandardDasp g{};
    unsigned used = 0;
    ASSERT_EQ(DobStandardDaspDemarshal(record.sent[0].data(), static_cast<unsigned>(record.sent[0].size()), &g, &used),
              Ok);
    EXPECT_EQ(g.code, 1u);
    EXPECT_EQ(g.global.globalParity, 1u);
    RovivDasp l{};
    ASSERT_EQ(RovivDaspDemarshal(record.sent[1].data(), static_cast<unsigned>(record.sent[1].size()), &l, &used), Ok);
    EXPECT_EQ(l.local.step, 101u);
    EXPECT_EQ(l.local.globalParity, 1u);
    // After a stop and a new start the provider is the object's again.
    root->setRunMode(RunModeReboot);
    EXPECT_EQ(root->contentVp()->runMode(), RunModeReboot);
    root->setRunMode(RunModeOperating);
    EXPECT_EQ(root->contentVp()->doid(), 0x1234u);
    EXPECT_EQ(root->contentVp()->environment(), env->environment());
    env->environment()->setVariable(DiraManEnvName, nullptr);
}

namespace {

struct Peer : PixRovivVsnPeer
{
    s32 vsnLevel() override { return 0; }
    void setVsnLevel(s32) override {}
    void refreshVsn() override {}
};

struct CountingSource : PixRovivPeerSource
{
    int calls = 0;
    PixRovivVsnPeer* give = nullptr;
    int peers(PixRovivVsnPeer** out, int capacity) override
    {
        ++calls;
        if (give && capacity > 0) {
            out[0] = give;
            return 1;
        }
        return 0;
    }
};

} // namespace

TEST_F(RootFixture, PeerTablesAreBoundedAndListedInOrder)
{
    TestLogCapture log;
    Peer owned[11];
    std::vector<PixRovivVsnPeer*> peers;
    for (Peer& p : owned)
        peers.push_back(&p);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(root->addVsnPeer(peers[i])) << i;
    EXPECT_TRUE(root->addVsnPeer(peers[3])); // already listed: nothing changes
    EXPECT_FALSE(root->addVsnPeer(peers[10]));
    EXPECT_TRUE(log.contains(std::string("Obj.RovivRoot: peer table full (10), peer refused"), 4));
    root->removeVsnPeer(peers[0]);
    CountingSource sources[9];
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(root->addVsnPeerSource(&sources[i])) << i;
    EXPECT_FALSE(root->addVsnPeerSource(&sources[8]));
    EXPECT_TRUE(log.contains(std::string("Obj.RovivRoot: peer source table full (8), source refused"), 4));
    sources[2].give = peers[10];
    PixRovivVsnPeer* out[20] = {};
    ASSERT_EQ(root->vsnPeers(out, 20), 10u);
    EXPECT_EQ(out[0], peers[1]);
    EXPECT_EQ(out[8], peers[9]);
    EXPECT_EQ(out[9], peers[10]);
}

TEST_F(RootFixture, LogPassesThePeerOperationsToTheRoot)
{
    TestLogCapture log;
    PixRovivStateMan* sm = root->stateMan();
    ASSERT_NE(sm, nullptr);
    EXPECT_EQ(sm->vsnPeer(), root->rootPeer());
    EXPECT_NE(sm->vsnPeer(), nullptr);
    Peer owned[11];
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(sm->addVsnPeer(&owned[i])) << i;
    EXPECT_FALSE(sm->addVsnPeer(&owned[10]));
    EXPECT_TRUE(log.contains(std::string("Obj.RovivRoot: peer table full (10), peer refused"), 4));
    CountingSource sources[9];
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(sm->addVsnPeerSource(&sources[i])) << i;
    EXPECT_FALSE(sm->addVsnPeerSource(&sources[8]));
    PixRovivVsnPeer* out[20] = {};
    ASSERT_EQ(root->vsnPeers(out, 20), 10u);
    EXPECT_EQ(out[0], &owned[0]);
    EXPECT_EQ(out[9], &owned[9]);
    EXPECT_GT(sources[7].calls, 0);
}

TEST_F(RootFixture, CalculatorRefreshesWhenTheOldestStepMatchesTheDoidsLowBits)
{
    CountingSource source;
    root->addVsnPeerSource(&source);
    std::vector<s64> refreshedAt;
    for (int i = 0; i < 40; ++i) {
        const int before = source.calls;
        clock.advance();
        root->step();
        if (source.calls != before)
            refreshedAt.push_back(clock.currentStepNumber);
    }
    // Doid 0x1234: the oldest changeable step (now - 20) ends in 4 at steps 104, 120 and 136.
    EXPECT_EQ(refreshedAt, (std::vector<s64>{104, 120, 136}));
}

TEST_F(RootFixture, LocalRecordFromBeforeTheWindowIsAppliedAtTheCurrentStep)
{
    // The source's records for step 102 (its first step considers 21 steps and sends nothing).
    struct Capture : PixRovivRecordSink
    {
        RovivGlobalRecord global;
        RovivDasp local{};
        void sendGlobalRecord(const RovivGlobalRecord& r) override { global = r; }
        void sendLocalRecord(const RovivDasp& r) override { local = r; }
    } capture;
    root->setRecordSink(&capture);
    ball->helper()->setPosVel(100, Triple(500, 2994, 200), Triple(0, 0, 0), -1);
    runTo(102);
    ASSERT_EQ(capture.local.local.step, 102u);
    const Triple sent = ball->stateAt(102)->position;

    CloneCopy copy(200);
    PoxRovivRoot* clone = copy.root;
    PoxRovivBall* cloneBall = copy.ball;
    clone->receiveGlobalDasp(capture.global);
    clone->receiveRovivLocal(capture.local); // step 102: before the window 180..219
    clone->setRunMode(RunModeOperating);
    const RovivBallState* s = cloneBall->stateAt(200);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->active, 1);
    EXPECT_EQ(s->position.x(), sent.x());
    EXPECT_EQ(s->position.y(), sent.y());
}

namespace {

// Records what the root does with its presence.
struct PlacingDirectory : RovivTestDirectory
{
    char node = 0;
    int added = 0;
    int removed = 0;
    Triple last{0, 0, 0};
    double lastRadius = 0.0;
    WobPresenceNode* addPresence(PiWobPresence*) override
    {
        ++added;
        return reinterpret_cast<WobPresenceNode*>(&node);
    }
    void updatePresence(WobPresenceNode*, const Triple& at, double radius) override
    {
        last = at;
        lastRadius = radius;
    }
    void removePresence(WobPresenceNode*) override { ++removed; }
};

struct Placed : PiWobPresence
{
    Triple presencePosition() override { return Triple(0, 0, 0); }
};

} // namespace

TEST_F(RootFixture, PresenceFollowsTheBallAtTheVisiblePresentationStep)
{
    PlacingDirectory dir;
    Placed presence;
    root->setPresenceDirectory(&dir);
    root->setPresence(&presence);
    root->setPresenceRadius(0.3);
    ball->helper()->setPosVel(100, Triple(500, 2994, 200), Triple(1, 0, 0), -1);
    // The calculator presents the object some steps behind the clock; the ball exists from 100.
    runTo(130);
    const s64 visible = root->visiblePresentationStep();
    ASSERT_NE(visible, 0);
    Triple at;
    ASSERT_EQ(ball->helper()->posVelAt(visible, &at, nullptr), 0);
    EXPECT_EQ(dir.added, 1); // registered once
    EXPECT_EQ(dir.last.x(), at.x());
    EXPECT_EQ(dir.last.y(), at.y());
    EXPECT_EQ(dir.lastRadius, 0.3);
    // Leaving operating takes the presence out of the directory.
    root->setRunMode(RunModeReboot);
    EXPECT_EQ(dir.removed, 1);
}

// The source of truth is presented at the clock's current step, whatever the lead the world
// gives clones (20 steps here); a clone at the default level is presented that lead behind it.
TEST_F(RootFixture, SourceOfTruthIsPresentedAtTheCurrentStep)
{
    clock.uiLead = 20;
    ball->helper()->setPosVel(100, Triple(0, 3000, 0), Triple(1, 0, 0), -1);
    runTo(105);
    EXPECT_EQ(root->presentationStep(), 105);
    EXPECT_EQ(root->visiblePresentationStep(), 105);
    EXPECT_EQ(root->vsnCalc()->referenceStep(), 105);

    CloneCopy clone(105);
    clone.clock.uiLead = 20;
    clone.root->setDoid(0x1234);
    EXPECT_EQ(clone.root->vsnCalc()->referenceStep(), 85);  // level 4: behind by the lead
}

// An object whose owner steps it only on one world step in 16 (an idle vehicle) is still shown at
// its presentation step on every world step: its state there is computed when it is asked for.
TEST_F(RootFixture, ObjectSteppedOnceInSixteenStepsIsShownAtEveryStep)
{
    clock.uiLead = 20;
    ball->helper()->setPosVel(100, Triple(0, 3000, 0), Triple(0, 0, 0), -1);
    std::vector<s64> unshown;
    while (clock.currentStepNumber < 140) {
        clock.advance();
        const s64 now = clock.currentStepNumber;
        if (((now ^ 0x1234) & 15) == 0)
            root->step();
        const s64 visible = root->visiblePresentationStep();
        Triple at;
        if (visible != now || ball->helper()->posVelAt(visible, &at, nullptr) != 0)
            unshown.push_back(now);
    }
    EXPECT_EQ(unshown, std::vector<s64>{});
}

// The same object asked only for the step it is shown at, without computing: the log grows on the
// owner's one step in 16 alone, and the answer is the current step wherever the placement the
// carrier gives shows it (modes 0 and 2), 0 where it hides it (1 and 3); a state the log holds at
// that step decides over the carrier.
TEST_F(RootFixture, ViewStepIsTheShownStepAndComputesNothing)
{
    struct Carrier : PixRovivCarrierSource
    {
        u64 carrierState(s64, u32* m) override
        {
            *m = mode;
            return mode >= 2 ? 0x55 : 0;
        }
        Triple carrierPosition(s64) override { return Triple(0, 3000, 0); }
        u32 mode = 0;
    } carrier;
    root->setCarrierSource(&carrier);
    clock.uiLead = 20;
    ball->helper()->setPosVel(100, Triple(0, 3000, 0), Triple(0, 0, 0), -1);
    root->step();
    std::vector<s64> wrong, computed;
    while (clock.currentStepNumber < 260) {
        clock.advance();
        const s64 now = clock.currentStepNumber;
        carrier.mode = static_cast<u32>((now / 40) % 4);  // 40 steps in each mode
        const bool own = ((now ^ 0x1234) & 15) == 0;
        if (own)
            root->step();
        const s64 latest = root->log()->stateMan()->latestLoggedStep();
        const s64 expected = carrier.mode == 0 || carrier.mode == 2 ? now : 0;
        if (root->viewStep() != expected)
            wrong.push_back(now);
        if (root->log()->stateMan()->latestLoggedStep() != latest)
            computed.push_back(now);
    }
    EXPECT_EQ(wrong, std::vector<s64>{});
    EXPECT_EQ(computed, std::vector<s64>{});

    // Computed at 276 while hidden (mode 3), then shown by the carrier: at 276 the logged state
    // holds; from 277, not yet computed, the carrier's placement decides.
    carrier.mode = 3;
    clock.currentStepNumber = 276;
    root->step();
    ASSERT_EQ(root->log()->stateMan()->latestLoggedStep(), 276);
    carrier.mode = 0;
    EXPECT_EQ(root->viewStep(), 0);
    clock.advance();
    EXPECT_EQ(root->viewStep(), 277);
    EXPECT_EQ(root->log()->stateMan()->latestLoggedStep(), 276);
    // The computing read gives the same step, computing it.
    EXPECT_EQ(root->visiblePresentationStep(), 277);
    EXPECT_EQ(root->log()->stateMan()->latestLoggedStep(), 277);
}

TEST_F(RootFixture, FindNearbyObjectSkipsItselfAndClassesThatDoNotMeet)
{
    RovivTestSphere self, wall, post, other;
    self.doid = 0x1234; // the root's own doid
    self.cls = 2;
    self.at.set(500, 2994, 200);
    wall.doid = 1;
    wall.cls = 3; // class 1 meets 3
    wall.at.set(500.5, 2994, 200);
    other.doid = 2;
    other.cls = 5; // class 1 does not meet 5
    other.at.set(500, 2994.5, 200);
    post.doid = 3;
    post.cls = 4;
    post.at.set(499.5, 2994, 200);
    RovivTestDirectory dir;
    dir.shapes = {&self, &other, &wall, &post};
    root->setPresenceDirectory(&dir);
    root->setCollisionClass(1);
    root->setGatherMargin(1.0);
    ball->helper()->setPosVel(100, Triple(500, 2994, 200), Triple(0, 0, 0), -1);
    root->step();
    EXPECT_EQ(root->findNearbyObject(100, 0), static_cast<PixRovivCollTester*>(&wall));
    EXPECT_EQ(root->findNearbyObject(100, 1), static_cast<PixRovivCollTester*>(&post));
    EXPECT_EQ(root->findNearbyObject(100, 2), nullptr);
}

TEST_F(RootFixture, GivenIntegratorIsUsed)
{
    // Explicit Euler with the velocity first: after N substeps of h from rest the ball has fallen
    // g h^2 N (N + 1) / 2, more than the parabola's g (N h)^2 / 2. The stored states are rounded
    // to the record grid each step (at most half of 2048 / 2097151 m each, 10 steps).
    PoxMathEulerIntegrator* euler = NewMathEulerIntegrator();
    root->setIntegrator(euler);
    euler->unlockMe(); // the root holds its own reference
    ball->helper()->setPosVel(90, Triple(500, 2994, 200), Triple(0, 0, 0), -1);
    root->step();
    const double h = 1.0 / 120, n = 40, g = 9.8;
    EXPECT_NEAR(ball->stateAt(100)->position.y(), 2994 - g * h * h * n * (n + 1) / 2, 5 * 2048.0 / 2097151);
}

// A state asked of a ball whose root is not operating yet (an object given its properties before
// it starts) has no integrator to move it: the ball keeps the place and velocity it was given.
TEST(RovivRootBeforeOperatingTest, AStateAskedBeforeTheRootOperatesKeepsTheBallAsItWasSet)
{
    FidEnableFidsInThread();
    CloneCopy copy(100);
    copy.ball->helper()->setPosVel(90, Triple(10, 50, -3), Triple(2, 0, 0), -1);
    const RovivBallState* s = copy.ball->stateAt(95);
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->position.x(), 10, 1e-3);
    EXPECT_NEAR(s->position.y(), 50, 1e-3);
    EXPECT_NEAR(s->position.z(), -3, 1e-3);
    // Five steps of motion would have carried it a third of a metre; the velocity is only rounded
    // to its record's grid.
    EXPECT_NEAR(s->velocity.x(), 2, 0.01);
}

TEST_F(RootFixture, PreserveAndRestoreAnEntry)
{
    ball->helper()->setPosVel(95, Triple(500, 2994, 200), Triple(0, 0, 0), -1);
    root->step();
    const RovivBallState before = *ball->stateAt(100);
    root->setSendSuppressed(true, false);
    root->preserve(100);
    PoxRovivLocalBall* later = NewRovivLocalBall();
    root->addComponent(later->component());
    root->restore(100);
    EXPECT_EQ(later->runMode(), RunModeOperating);
    const RovivBallState* after = ball->stateAt(100);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->position.y(), before.position.y());
    root->setRunMode(RunModeReboot);
    later->releaseStore();
}

TEST_F(RootFixture, CarriedObjectsRecordIsAppliedWhateverTheParities)
{
    struct Carrier : PixRovivCarrierSource
    {
        u64 carrierState(s64, u32* mode) override
        {
            *mode = 2;
            return 0x55;
        }
        Triple carrierPosition(s64) override { return Triple(0, 0, 0); }
    } carrier;
    struct Capture : PixRovivRecordSink
    {
        int globals = 0;
        RovivDasp local{};
        void sendGlobalRecord(const RovivGlobalRecord&) override { ++globals; }
        void sendLocalRecord(const RovivDasp& r) override { local = r; }
    } capture;
    root->setCarrierSource(&carrier);
    root->setRecordSink(&capture);
    root->step();
    runTo(102);
    ASSERT_EQ(capture.local.local.posMode, 2u);
    EXPECT_EQ(capture.local.local.carriedAndOut, 0x55u);
    EXPECT_EQ(capture.globals, 0);

    // A clone that has no global record at all takes it.
    CloneCopy copy(103);
    PoxRovivRoot* clone = copy.root;
    clone->setRunMode(RunModeOperating);
    TestLogCapture log;
    clone->receiveRovivLocal(capture.local);
    EXPECT_FALSE(log.contains(std::string("Parity mismatch")));
    u32 mode = 0;
    EXPECT_EQ(clone->lastCarrierRecord(&mode), 0x55u);
    EXPECT_EQ(mode, 2u);
    const RovivRootState* own = clone->ownStateAt(102);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->carrier, 0x55u);
    EXPECT_EQ(own->placementMode, 2u);
    // A free object's record without the matching global record waits.
    RovivDasp free = capture.local;
    free.local.posMode = 0;
    free.local.globalParity = 1;
    clone->receiveRovivLocal(free);
    EXPECT_TRUE(log.contains(std::string("Clone.RovivRoot: Parity mismatch, at step 102"), 4));
}

TEST_F(RootFixture, RootPrintsThatItDoesNotPrintItsState)
{
    TestLogCapture log;
    static_cast<PixRovivStateManUser*>(root)->printState(nullptr);
    EXPECT_TRUE(log.has(u"     bummer, I don't yet print out my state\n", 5));
}

TEST_F(RootFixture, ReadyToGoOperatingFollowsTheReceivedRecords)
{
    DobRefFrame far;
    far.setFromPos(Triple(500, 2994, 200));
    const DobGlobalPos valid = far.getDobGlobalPos();
    const DobGlobalPos invalid{}; // radius 0
    enum Global { None, Parity0, Parity1, Parity0AtNoPosition };
    const struct
    {
        const char* name;
        Global global;
        bool local;
        u32 posMode, localParity;
        bool initialized;
        bool ready;
        const char* line;
        int priority;
    } cases[] = {
        {"parities match", Parity1, true, 0, 1, false, true,
         "Clone.RovivRoot: Reported ready to go op, parity matched, at step 190", 5},
        {"parities differ", Parity0, true, 0, 1, false, false,
         "Clone.RovivRoot: not readyToGoOperating: allComponentsInitialized_ = 0, globalInitialized_ = 1, "
         "localInitialized_ = 1, parities = 0,1",
         5},
        {"no global record", None, true, 0, 0, false, false, "globalInitialized_ = 0, localInitialized_ = 1", 5},
        {"carried, whatever the parity", Parity0, true, 2, 1, false, true, "Reported ready to go op", 5},
        {"carried, no global record", None, true, 2, 0, false, true, "Reported ready to go op", 5},
        {"position not valid", Parity0AtNoPosition, true, 0, 0, false, false,
         "Clone.RovivRoot: Parities matched, but position not valid.", 4},
        {"position not valid, initialised", Parity0AtNoPosition, true, 0, 0, true, true,
         "Clone.RovivRoot: Parities matched, but position not valid.", 4},
        {"nothing received", None, false, 0, 0, false, false,
         "allComponentsInitialized_ = 0, globalInitialized_ = 0, localInitialized_ = 0", 5},
        {"initialised locally", None, false, 0, 0, true, true, "", 5},
    };
    for (const auto& c : cases) {
        CloneCopy copy(200);
        PoxRovivRoot* clone = copy.root;
        TestLogCapture log;
        if (c.global != None) {
            RovivGlobalRecord g;
            g.origin = c.global == Parity0AtNoPosition ? invalid : valid;
            g.parity = c.global == Parity1 ? 1 : 0;
            clone->receiveGlobalDasp(g);
        }
        if (c.local) {
            RovivDasp l{};
            l.code = 2;
            l.local.step = 190;
            l.local.globalParity = c.localParity;
            l.local.posMode = c.posMode;
            clone->receiveRovivLocal(l);
        }
        if (c.initialized)
            clone->initializeAt(195);
        EXPECT_EQ(clone->readyToGoOperating(), c.ready) << c.name;
        if (*c.line) {
            EXPECT_TRUE(log.contains(std::string(c.line), c.priority)) << c.name;
        }
    }
}

TEST_F(RootFixture, LeavingOperatingForgetsTheReceivedRecords)
{
    DobRefFrame far;
    far.setFromPos(Triple(500, 2994, 200));
    CloneCopy copy(200);
    PoxRovivRoot* clone = copy.root;
    RovivGlobalRecord g;
    g.origin = far.getDobGlobalPos();
    clone->receiveGlobalDasp(g);
    RovivDasp l{};
    l.code = 2;
    l.local.step = 190;
    clone->receiveRovivLocal(l);
    clone->initializeAt(195);
    ASSERT_TRUE(clone->readyToGoOperating());
    clone->setRunMode(RunModeOperating);
    clone->setRunMode(RunModeReboot);
    TestLogCapture log;
    EXPECT_FALSE(clone->readyToGoOperating());
    EXPECT_TRUE(log.contains(
        std::string("not readyToGoOperating: allComponentsInitialized_ = 0, globalInitialized_ = 0, localInitialized_ = 0"),
        5));
}

TEST(RovivRootCompassTest, GravityFollowsTheEnvironmentsCompass)
{
    FidEnableFidsInThread();
    RovivTestSideCompass compass;
    RovivClockEnvironment scene;
    scene.env->environment()->setVariable(RovivCompassEnvName, static_cast<PixRovivCompass*>(&compass));
    PoxRovivRoot* root = NewRovivRoot();
    root->setName("Side");
    root->setEnvironment(scene.env->environment());
    root->setDiraType(1);
    root->setSubsteps(4);
    PoxRovivBall* ball = NewRovivBall();
    ball->setEnvironment(scene.env->environment());
    PoxRovivBallHelper* h = ball->helper();
    h->setMass(1.0);
    h->setRadius(0.1);
    h->setThinMediumDragGain(0.0);
    h->disableCollisions(RovivMedium{0.0, 1.0, Triple(0, 0, 0), 20.0, 9.8}, false);
    root->addComponent(ball->component());
    root->setPlacement(h);
    root->setRunMode(RunModeOperating);
    const Triple up = root->upAt(Triple(0, 0, 0), 100);
    EXPECT_EQ(up.x(), 1.0);
    EXPECT_EQ(up.y(), 0.0);
    h->setPosVel(100, Triple(500, 3000, 200), Triple(0, 0, 0), -1);
    const RovivBallState* s = ball->stateAt(110);
    ASSERT_NE(s, nullptr);
    // Ten steps of free fall along -x, each stored state rounded to the Local record's grid
    // (2048 / 2097151 m), which bounds the drift by ten grid steps.
    const double t = 10.0 / 30.0, grid = 2048.0 / 2097151;
    EXPECT_NEAR(s->position.x(), 500 - 0.5 * 9.8 * t * t, 10 * grid);
    EXPECT_NEAR(s->position.y(), 3000, 10 * grid);
    EXPECT_NEAR(s->position.z(), 200, 10 * grid);
    root->deleteMe();
    ball->releaseStore();
}
