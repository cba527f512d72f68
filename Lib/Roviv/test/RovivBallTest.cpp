// The replicated ball: its states in the object's physics state log, computed through its root,
// the records it packs and unpacks in both modes, the lead copy, and a log without a free slot.
#include "Roviv/RovivBall.h"

#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "RovivBallTestRig.h"
#include "RovivClockEnvironment.h"
#include "RovivWordUser.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Stands in as the log's own root, with nothing to add to a step: it reports a fixed id, ignores
// carrier records and step notices, and the tests drive the balls through OwnerRoot instead.
class LogRoot final : public PixRovivStateManRoot
{
public:
    u64 rovivDoid() override { return 7; }
    bool acceptsOutOfWindowPosition() override { return false; }
    // The array parameter is really a pointer, so sizeof would give the pointer's size; 16 is four
    // u32 of 4 bytes each.
    void recordValues(s64, u32 values[4]) override { std::memset(values, 0, 16); }
    void setCarrierRecord(s64, const u32[4]) override {}
    void onStepComputed(s64) override {}
};

// The root as the balls see it: the state log, the frame, and the step over every ball.
class OwnerRoot final : public PixRovivBallOwnerRoot
{
public:
    PixRovivStateMan* log = nullptr;
    DobRefFrame frame;
    // Not owned. make() adds each ball's helper here, and the stepper is built from this list on
    // the first computed step, so a test makes its balls before anything asks for a state.
    std::vector<PoxRovivBallHelper*> bodies;
    std::unique_ptr<Stepper> stepper;
    int computed = 0;

    u64 rovivDoid() override { return 7; }
    Triple upAt(const Triple&, s64) override { return Triple(0, 1, 0); }
    void markInstability() override {}
    void setDobRefFrameOrigin(const Triple& origin, s32) override { frame.setFromPos(origin); }
    void setDobRefFrameLayer(s32) override {}
    void clearDobRefFrame() override { frame = DobRefFrame(); }
    s32 layer() override { return 0; }
    void ensureRootStateAt(s64) override {}
    s64 clockStep() override { return 100; }
    PixRovivVsnPeer* rootPeer() override { return nullptr; }
    PixRovivStateMan* stateMan() override { return log; }
    // One call advances the whole list of bodies together, so a body that refers to another is
    // stepped along with it. The counter lets a test see that states were really computed rather
    // than just stored.
    void computeStep(s64 previous) override
    {
        ++computed;
        if (!stepper)
            stepper = std::make_unique<Stepper>(bodies, nullptr, 4);
        stepper->computeStep(previous);
    }
    const char* rootName() override { return "Obj.RovivRoot"; }
};

// Holds one log and any number of balls that share the owner root. Tests make balls first, then
// set the log running, then push and read states.
struct BallLogFixture : ::testing::Test, RovivClockEnvironment
{
    BallLogFixture()
    {
        FidEnableFidsInThread();
        impl = NewRovivStateManImpl();
        impl->setName("Obj");
        impl->setEnvironment(env->environment());
        impl->setRoot(&logRoot);
        impl->setDiraType(1);
        owner.log = impl->stateMan();
    }
    ~BallLogFixture() override
    {
        // The log releases its users' states as it goes: it goes first.
        impl->deleteMe();
        // The vector holds plain pointers, so every ball still listed must be released here; a
        // test that releases its balls itself has to empty the list.
        for (PoxRovivBall* b : balls)
            b->releaseStore();
    }

    // The ball gets its root and helper settings before it is set running. On return it already
    // has its user index if the log had a free slot, even though the log itself is not running
    // yet.
    PoxRovivBall* make(RovivBallActiveMode mode = RovivBallActiveModeRelative)
    {
        PoxRovivBall* b = NewRovivBall();
        balls.push_back(b);
        b->setEnvironment(env->environment());
        configure(b, mode);
        owner.bodies.push_back(b->helper());
        b->setRunMode(RunModeOperating);
        return b;
    }
    // What the owner gives the ball and its helper (a stop forgets the helper's part of it).
    void configure(PoxRovivBall* b, RovivBallActiveMode mode)
    {
        b->setRoot(&owner);
        PoxRovivBallHelper* h = b->helper();
        h->setMass(1.0);
        h->setRadius(0.1);
        h->setThinMediumDragGain(0.0);
        // With collisions off, no drag and gravity 9.8, a pushed ball is in pure free fall, which
        // is why the tests can compare against the closed formula.
        h->disableCollisions(RovivMedium{0.0, 1.0, Triple(0, 0, 0), 20.0, 9.8}, false);
        h->setActiveMode(mode);
        if (mode == RovivBallActiveModeLocal)
            h->setDobRefFrame(&owner.frame);
    }
    // Walks every slot instead of stopping at the first empty one, so a gap between users does not
    // spoil the count.
    int logUsers()
    {
        int n = 0;
        for (u32 i = 0; i < RovivStateManMaxUsers; ++i)
            n += impl->userAt(i) != nullptr ? 1 : 0;
        return n;
    }

    // Packs into a 64-byte buffer and cuts it to the length the ball reports, so the size of the
    // returned vector is the record's size. The return code goes out through result: 0 for a plain
    // record, 3 when a local position did not fit.
    std::vector<u8> marshal(PoxRovivBall* b, const RovivBallState& s, s64 step, int* result)
    {
        std::vector<u8> out(64);
        u32 length = 0;
        *result = b->marshalState(step, &s, out.data(), 64, &length);
        out.resize(length);
        return out;
    }

    LogRoot logRoot;
    OwnerRoot owner;
    PixRovivStateManImpl* impl;
    std::vector<PoxRovivBall*> balls;
};

} // namespace

TEST_F(BallLogFixture, PushedStateFallsThroughTheLog)
{
    PoxRovivBall* b = make();
    impl->setRunMode(RunModeOperating);
    b->helper()->setPosVel(90, Triple(0, 20, 0), Triple(1, 0, 0), -1);
    ASSERT_NE(b->pushedStateAt(90), nullptr);
    const RovivBallState* s = b->stateAt(100);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->active, 1);
    // Ten steps at 30 per second are 0.333 s, so the ball falls 0.5 * 9.8 * 0.111 = 0.544 to about
    // 19.456. Adding velocity times step after each velocity update would miss this by about
    // 0.054, so the tight tolerance demands the exact parabola at every step.
    const double t = 10.0 / 30.0;
    EXPECT_NEAR(s->position.y(), 20 - 0.5 * 9.8 * t * t, 1e-12);
    EXPECT_NEAR(s->position.x(), t, 1e-12);
    // Going from 90 to 100 takes at least ten calls of computeStep(); the log may make more.
    EXPECT_GE(owner.computed, 10);
    // Before the push the ball was inactive.
    EXPECT_EQ(b->stateAt(89)->active, 0);
}

// The log keeps its users across a stop; so does the ball keep its place there, and configured and
// started again it computes its states in that place, without a second registration.
TEST_F(BallLogFixture, AStoppedBallKeepsItsPlaceInTheLogAndComputesAgainOnceStarted)
{
    PoxRovivBall* b = make();
    const u32 index = b->userIndex();
    const int users = logUsers();
    impl->setRunMode(RunModeOperating);
    b->helper()->setPosVel(90, Triple(0, 20, 0), Triple(1, 0, 0), -1);
    ASSERT_EQ(b->stateAt(100)->active, 1);

    b->setRunMode(RunModeReboot);
    impl->setRunMode(RunModeReboot);
    EXPECT_EQ(b->userIndex(), index);
    EXPECT_EQ(b->stateAt(100), nullptr);  // without its root until it is given again
    configure(b, RovivBallActiveModeRelative);
    b->setRunMode(RunModeOperating);
    impl->setRunMode(RunModeOperating);
    EXPECT_EQ(b->userIndex(), index);
    EXPECT_EQ(logUsers(), users);

    // This push differs from the first in step and direction, so a state left over from before the
    // stop could not pass: after five steps z must be 2 * 5 / 30 = 0.333.
    b->helper()->setPosVel(95, Triple(0, 20, 0), Triple(0, 0, 2), -1);
    const RovivBallState* s = b->stateAt(100);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->active, 1);
    const double t = 5.0 / 30.0;
    EXPECT_NEAR(s->position.y(), 20 - 0.5 * 9.8 * t * t, 1e-12);
    EXPECT_NEAR(s->position.z(), 2 * t, 1e-12);
}

TEST_F(BallLogFixture, RecordsOfInactiveAndActiveStates)
{
    for (RovivBallActiveMode mode : {RovivBallActiveModeRelative, RovivBallActiveModeLocal}) {
        PoxRovivBall* b = make(mode);
        owner.frame.setFromPos(Triple(0, 0, 0));
        int result = -1;
        // An inactive state packs to a single zero byte. An active one sets the top bit of the
        // first byte and takes 15 bytes, the same in both modes.
        EXPECT_EQ(marshal(b, RovivBallState{}, 100, &result), std::vector<u8>{0x00}) << mode;
        EXPECT_EQ(result, 0);
        const std::vector<u8> active = marshal(b, RovivBallState{1, Triple(1, 2, 3), Triple(0, 0, 0)}, 100, &result);
        EXPECT_EQ(active.size(), 15u) << mode;
        EXPECT_EQ(active[0] & 0x80, 0x80) << mode;
        EXPECT_EQ(result, 0);
    }
}

TEST_F(BallLogFixture, LocalPositionBeyondTheFrameIsWrittenAsZeroWithResult3)
{
    PoxRovivBall* b = make(RovivBallActiveModeLocal);
    owner.frame.setFromPos(Triple(0, 0, 0));
    int result = -1;
    // The offset is added to the origin read back from the frame, not to the position passed to
    // setFromPos(), so the distance is 1500 wherever the frame really put its origin.
    const std::vector<u8> far = marshal(b, RovivBallState{1, Triple(owner.frame.origin().x() + 1500, 0, 0), Triple(0, 0, 0)}, 100, &result);
    EXPECT_EQ(result, 3);
    // Unpacked with the plain record function, not through the ball, to see the written fields
    // themselves. The tolerance is one rounding step, about 0.001, since zero need not be hit
    // exactly.
    RovivBallLocal r{};
    unsigned used = 0;
    ASSERT_EQ(RovivBallLocalDemarshal(far.data(), static_cast<unsigned>(far.size()), &r, &used), Ok);
    EXPECT_NEAR(r.yes.lpos.localX, 0.0, 2048.0 / 2097151);
    EXPECT_NEAR(r.yes.lpos.localY, 0.0, 2048.0 / 2097151);
}

TEST_F(BallLogFixture, LocalRecordGivesTheLeadCopyUntilTheStepIsCompleted)
{
    PoxRovivBall* b = make(RovivBallActiveModeLocal);
    owner.frame.setFromPos(Triple(100, 0, -50));
    const Triple at(owner.frame.origin().x() + 10.5, 3.25, owner.frame.origin().z() - 2.0);
    int result = -1;
    const std::vector<u8> bytes = marshal(b, RovivBallState{1, at, Triple(1, 0, 0)}, 100, &result);
    ASSERT_EQ(result, 0);
    TestLogCapture log;
    RovivBallState s;
    u32 used = 0;
    // Packed for step 100 but unpacked for 95: the step given here decides which step the lead
    // copy belongs to, so asking for 96 below returns 1.
    ASSERT_EQ(b->demarshalState(95, &s, bytes.data(), static_cast<u32>(bytes.size()), &used), 0);
    EXPECT_EQ(used, 15u);
    EXPECT_EQ(s.active, 1);
    EXPECT_NEAR(s.position.x(), at.x(), 2048.0 / 2097151);
    EXPECT_NEAR(s.position.y(), 3.25, 2048.0 / 2097151);
    Triple lead;
    EXPECT_EQ(b->leadPositionAt(95, &lead), 0);
    EXPECT_EQ(lead.y(), s.position.y());
    EXPECT_EQ(b->leadPositionAt(96, &lead), 1);
    // The start of the message is the text OwnerRoot::rootName() returns.
    EXPECT_TRUE(log.contains(std::string("Obj.RovivRoot.RovivBall: Demarshall lead rovivBall"), 5));
    // Completing the step drops the lead copy, so the same question that returned 0 before now
    // returns 1.
    b->initState(95, &s);
    EXPECT_EQ(b->leadPositionAt(95, &lead), 1);
}

TEST_F(BallLogFixture, RelativeRecordCarriesDeltasFromTheMainBody)
{
    // Gives the same state at every step, so a record packed at 100 and completed at 97 uses the
    // same base. Either output may be null when the caller wants only one of them.
    struct Main : PixRovivPosVelQuery
    {
        int posVelAt(s64, Triple* p, Triple* v) override
        {
            if (p)
                p->set(500, 20, 500);
            if (v)
                v->set(1, 0, 0);
            return 0;
        }
    } main;
    PoxRovivBall* b = make();
    b->helper()->setMainBodySource(&main);
    int result = -1;
    // Against the main body the deltas are 501.5 - 500 = 1.5, 19 - 20 = -1 and, for velocity, 3 -
    // 1 = 2.
    const std::vector<u8> bytes = marshal(b, RovivBallState{1, Triple(501.5, 19, 500), Triple(3, 0, 0)}, 100, &result);
    ASSERT_EQ(bytes.size(), 15u);
    RovivBallRelative r{};
    unsigned used = 0;
    ASSERT_EQ(RovivBallRelativeDemarshal(bytes.data(), 15, &r, &used), Ok);
    EXPECT_NEAR(r.yes.dpos.deltaX, 1.5, 204.8 / 2097151);
    EXPECT_NEAR(r.yes.dpos.deltaY, -1.0, 204.8 / 2097151);
    EXPECT_NEAR(r.yes.dvel.deltaVelX, 2.0, 204.8 / 262143);
    // Unpacking marks the state active; completing it adds the main body's state.
    RovivBallState s;
    u32 consumed = 0;
    ASSERT_EQ(b->demarshalState(97, &s, bytes.data(), 15, &consumed), 0);
    EXPECT_EQ(s.active, 1);
    b->initState(97, &s);
    EXPECT_NEAR(s.position.x(), 501.5, 204.8 / 2097151);
    EXPECT_NEAR(s.velocity.x(), 3.0, 204.8 / 262143);
}

TEST_F(BallLogFixture, WithoutAFreeUserSlotTheBallKeepsNoState)
{
    struct Filler final : RovivWordUser
    {
        const char* rovivUserName() override { return "filler"; }
        void stepState(s64, const void*, void* state) override { std::memset(state, 0, 8); }
        void initState(s64, void* state) override { std::memset(state, 0, 8); }
        void releaseState(void*) override {}
        void onLatestStepNumberJump(s64) override {}
    };
    std::vector<std::unique_ptr<Filler>> fillers;
    // These registrations use up the log's slots, so the ball made afterwards gets
    // RovivStateManNoUser. The fillers are held by pointer so that their addresses stay put while
    // the vector grows.
    for (int i = 0; i < 32; ++i) {
        fillers.push_back(std::make_unique<Filler>());
        impl->stateMan()->registerUser(fillers.back().get(), 8);
    }
    // Capturing starts before make(), and the count is taken after the store and both reads: the
    // whole sequence may report the missing slot only once.
    TestLogCapture log;
    PoxRovivBall* b = make();
    EXPECT_EQ(b->userIndex(), RovivStateManNoUser);
    impl->setRunMode(RunModeOperating);
    EXPECT_EQ(b->storeState(100, RovivBallState{1, Triple(1, 1, 1), Triple(0, 0, 0)}, false), 1);
    EXPECT_EQ(b->stateAt(100), nullptr);
    EXPECT_EQ(b->stateAtIfPresent(100), nullptr);
    EXPECT_EQ(log.count(u"no free user slot"), 1);
    impl->setRunMode(RunModeReboot);
    for (PoxRovivBall* ball : balls)
        ball->releaseStore();
    // Without this the fixture's destructor would release the same balls a second time.
    balls.clear();
}

TEST_F(BallLogFixture, PrintStateWritesTheModesTexts)
{
    // 0.1 has no exact double, so it prints with twenty significant digits as
    // 0.10000000000000000555, while 1.5 and -4 are exact and print short.
    const RovivBallState active{1, Triple(1.5, -2, 3), Triple(0.1, 0, -4)};
    const struct
    {
        RovivBallActiveMode mode;
        std::u16string pos, vel, inactive;
    } cases[] = {
        {RovivBallActiveModeLocal, u"LocalPos: 1.5 -2 3\n",
         u"LocalVel: 0.10000000000000000555 0 -4\n", u"Local Inactive (RovivBallActiveMode: 0)\n"},
        {RovivBallActiveModeRelative, u"RelPos: 1.5 -2 3\n",
         u"RelVel: 0.10000000000000000555 0 -4\n", u"Relative Inactive.(RovivBallActiveMode: 0)\n"},
    };
    for (const auto& c : cases) {
        PoxRovivBall* b = make(c.mode);
        // A new capture for each mode, opened after make(), keeps setup messages out of the count
        // of three: two lines for the active state and one for the inactive.
        TestLogCapture log;
        b->printState(&active);
        EXPECT_TRUE(log.has(c.pos, 4)) << c.mode;
        EXPECT_TRUE(log.has(c.vel, 4)) << c.mode;
        EXPECT_FALSE(log.has(c.inactive)) << c.mode;
        const RovivBallState inactive{};
        b->printState(&inactive);
        EXPECT_TRUE(log.has(c.inactive, 4)) << c.mode;
        EXPECT_EQ(log.lines.size(), 3u) << c.mode;
    }
}

TEST_F(BallLogFixture, PushesOfTwoBodiesForOneStepBothHold)
{
    PoxRovivBall* main = make();
    PoxRovivBall* second = make();
    second->helper()->setMainBodySource(main->helper()->posVelQuery());
    impl->setRunMode(RunModeOperating);
    main->helper()->setPosVel(95, Triple(0, 20, 0), Triple(1, 0, 0), -1);
    // Rounding the second body's push reads the main body at step 95, which computes that step;
    // the second push then makes the log compute it again, still with the main body's push.
    second->helper()->setPosVel(95, Triple(1.5, 20, 0), Triple(0, 0, 0), -1);
    for (PoxRovivBall* b : {main, second}) {
        const RovivBallState* s = b->stateAt(95);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->active, 1);
    }
    // The pushed values are rounded, so these checks allow 1e-3 where an exact push would allow
    // far less.
    EXPECT_NEAR(main->stateAt(95)->position.y(), 20.0, 1e-3);
    EXPECT_NEAR(second->stateAt(95)->position.x(), 1.5, 1e-3);
    // Five steps of free fall from the pushed state.
    const RovivBallState* later = main->stateAt(100);
    ASSERT_NE(later, nullptr);
    const double t = 5.0 / 30.0;
    EXPECT_NEAR(later->position.y(), 20.0 - 0.5 * 9.8 * t * t, 1e-3);
    EXPECT_NEAR(later->position.x(), t, 1e-3);
}

TEST_F(BallLogFixture, PushedStateSurvivesALateInputBeforeIt)
{
    PoxRovivBall* b = make();
    impl->setRunMode(RunModeOperating);
    b->helper()->setPosVel(95, Triple(0, 20, 0), Triple(0, 0, 0), -1);
    // Reading step 100 first makes the log compute past the push, so the invalidation below has
    // finished steps to throw away.
    ASSERT_NE(b->stateAt(100), nullptr);
    // A late input for an earlier step: the log computes 90 onwards again.
    impl->stateMan()->invalidate(90);
    // The push at 95 lies inside the recomputed range and must be applied again; otherwise the
    // ball would still be inactive at 100. Five steps of fall give 20 - 0.136 = 19.864.
    const RovivBallState* s = b->stateAt(100);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->active, 1);
    const double t = 5.0 / 30.0;
    EXPECT_NEAR(s->position.y(), 20.0 - 0.5 * 9.8 * t * t, 1e-3);
}
