// Channels of the replicated state machine: a state borrows the presence's channels; losing one
// takes the machine to its lost-slave state (at once when the log has passed the step, else in
// time); losses while requests are placed make one move; what the machine lends is cut to its
// timed state and forwarded when it does not hold the channel; a blur's point stands still on its
// first step.
#include "Dswob/DswobStateMachine.h"
#include "Dswob/DswobStateMachineDasp.h"

#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "TestLogCapture.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The presence: six channels with real slave templates, and where it stands.
class Presence final : public PiWobPresence, public PixAnimatableSkeleton, public PixRovivOrientedPointSource
{
public:
    explicit Presence(WobClock* clock)
    {
        for (int i = 0; i < 6; ++i) {
            helpers[i] = std::make_unique<DinSlaveTemplateHelper>();
            helpers[i]->setClock(clock);
            faces[i] = std::make_unique<DinSlaveTemplateFace>(*helpers[i]);
        }
    }
    static int Index(u32 channel, u32 part) { return channel == 0 ? 0 : channel == 1 ? 1 + int(part) : 5; }
    DinSlaveTemplateHelper& channel(u32 kind, u32 part = 0) { return *helpers[Index(kind, part)]; }

    Triple presencePosition() override { return Triple(0, 0, 0); }
    u64 presenceDoid() override { return 7; }
    PixDinSlaveTemplate* channelTemplate(u32 channel, u32 part) override { return faces[Index(channel, part)].get(); }
    void setRequestDetails(u32 channel, u32 part, DinSlaveRequest* request, PixDinDetailsLookup* d) override
    {
        details.push_back({Index(channel, part), request, d});
    }
    void setPosOriFlag(DinSlaveRequest*, u8 flag) override { flags.push_back(flag); }
    PixRovivOrientedPointSource* orientedPointSource() override { return this; }
    void pointAt(s64, u32, RovivOrientedPoint* out) override
    {
        *out = RovivOrientedPoint{};
        out->valid = true;
        out->position = Triple(0, 0, 0);
        out->flags = RovivPointPosition | RovivPointOrientation;
    }

    struct Details
    {
        int channel;
        DinSlaveRequest* request;
        PixDinDetailsLookup* lookup;
    };
    std::unique_ptr<DinSlaveTemplateHelper> helpers[6];
    std::unique_ptr<DinSlaveTemplateFace> faces[6];
    std::vector<Details> details;
    std::vector<u8> flags;
};

struct Source final : PixDinDetails
{
    void* detailsQueryInterface(const StringId&, s32) override { return this; }
};

// 0 idle; 1 held (open, borrows the placement and, when asked, part 0); 2 letting go (4 steps,
// the placement) on the way to 3 dropped (open, borrows nothing); 4 a blur of 6 steps into 1.
class Lever final : public PixDswobStateMachineUser, public PixDswobPresenceLookup
{
public:
    explicit Lever(Presence* p) : presence(p) {}

    char* name(char* buffer, u32 length) override
    {
        std::snprintf(buffer, length, "lever");
        return buffer;
    }
    u64 doid() override { return 0x700; }
    s64 actionStep() override { return 0; }
    s64 danimHoldStep() override { return 0; }
    bool approvePermission(u8, PiWobPresence*) override { return true; }
    bool canTransition(u8, u8, PiWobPresence*, const WChar**) override { return true; }
    bool acceptTransition(u8, u8, s64, u64, u8*) override { return true; }
    void onPermissionViolation(s64, u8, u64) override {}
    void onChannelNotice(s64 step, u64 presenceDoid) override { notices.push_back({step, presenceDoid}); }
    void onDistTransition(u8, u8, s64, u64) override {}
    int stateConfig(const DswobStateQuery& q, u8 goal, DswobStateConfig* c) override
    {
        c->priority = 5;
        c->presenceSkeleton = presence;
        switch (q.currentState) {
        case 1:
            if (goal == 3) {
                c->kind = DswobStateKindInstant;
                c->nextState = 2;
                return 0;
            }
            c->kind = DswobStateKindBorrowing;
            c->duration = DswobUnlimitedDuration;
            c->posOriDetails = &source;
            c->posOriFlag = 3;
            c->partDetails[0] = holdsPart ? &source : nullptr;
            return 0;
        case 2:
            c->kind = DswobStateKindBorrowing;
            c->duration = 4;
            c->posOriDetails = &source;
            c->nextState = 3;
            return 0;
        case 3:
            c->kind = DswobStateKindBorrowing;
            c->priority = 0;
            c->duration = DswobUnlimitedDuration;
            return 0;
        case 4:
            c->kind = DswobStateKindTeleblur;
            c->duration = 6;
            c->nextState = 1;
            return 0;
        default:
            c->kind = DswobStateKindInstant;
            c->nextState = goal;
            return 0;
        }
    }
    int teleblurTarget(u8, s64, PiWobPresence*, bool, const Triple&, Triple* position, FastOri* orientation) override
    {
        *position = Triple(12, 0, 0);
        *orientation = FastOri::identity();
        return 0;
    }
    bool stateOmitsPresence(u8) override { return false; }
    u64 implicitPresence() override { return 0; }
    PiWobPresence* findPresence(u64 doid) override { return doid == 7 ? presence : nullptr; }

    Presence* presence;
    Source source;
    bool holdsPart = false;
    std::vector<std::pair<s64, u64>> notices;
};

// The state log as the machine sees it: a settable newest step, and the steps invalidated.
class Log final : public PixRovivStateMan
{
public:
    u32 registerUser(PixRovivStateManUser*, u32) override { return 3; }
    void addListener(PixRovivStateManListener*) override {}
    void* stateAtIfPresent(u32, s64) override { return this; }
    int setUserState(u32, s64, const void*, u32) override { return 0; }
    int clearUserState(u32, s64) override { return 0; }
    bool inCallback() override { return callback; }
    void catchUpUser(u32 user) override
    {
        caughtUp.push_back(user);
        if (onCatchUp)
            onCatchUp();
    }
    s64 findLoggedStepNear(s64 step) override { return step; }
    s64 latestLoggedStep() override { return newest; }
    void invalidate(s64 step) override { invalidated.push_back(step); }
    double randomUnit(s64, u32) override { return 0; }
    bool randomBelow(s64, u32, double) override { return false; }
    void* stateAt(const char*, u32, s64) override { return nullptr; }

    s64 newest = 5010;
    std::vector<s64> invalidated;
    bool callback = false;
    std::vector<u32> caughtUp;
    std::function<void()> onCatchUp;
};

// Another object that wants the same channels.
struct Rival final : PixDinMaster
{
    u64 dinIdentifier() override { return 99; }
    u64 suggestedDelay(u32, u64) override { return delay; }
    void lostSlave(u32 cookie, u64 winnerStart) override { lost.push_back({cookie, winnerStart}); }
    void requestEnded(u32) override { ++ended; }
    void activeAt(u64, u32) override {}
    void channelNotice(u64 step, u32 cookie) override { notices.push_back({cookie, step}); }

    struct Loss
    {
        u32 cookie;
        u64 at;
    };
    std::vector<Loss> lost;
    std::vector<Loss> notices;
    int ended = 0;
    u64 delay = 0;
};

class DswobChannelTest : public ::testing::Test
{
protected:
    DswobChannelTest()
    {
        FidEnableFidsInThread();
        clock.currentStepNumber = 5000;
        machine.setPresenceLookup(&lever);
        machine.setStateMan(&log);
        machine.setOperating(true);
        machine.setLostSlaveState(3);
    }

    // The state from step on, for presence 7.
    void put(s64 step, u8 state, u8 goal)
    {
        machine.pushState(step, step, 7, state, goal);
        machine.stepState(step, nullptr, nullptr);
    }

    DinSlaveRequest* rival(DinSlaveTemplateHelper& channel, u64 start, s32 priority = 9, u64 end = 0)
    {
        DinRequestDesc d;
        d.master = &other;
        d.cookie = 42;
        d.start = start;
        d.end = end;
        d.priority = priority;
        DinSlaveRequest* r = nullptr;
        channel.addRequest(d, &r);
        return r;
    }

    DinRequestDesc borrow(u64 start, u32 cookie = 5)
    {
        DinRequestDesc d;
        d.master = &other;
        d.cookie = cookie;
        d.start = start;
        d.priority = 1;
        return d;
    }

    TestWobClock clock;
    Presence presence{&clock};
    Lever lever{&presence};
    Log log;
    Rival other;
    DswobStateMachine machine{&lever, &clock};
};

TEST_F(DswobChannelTest, HeldStateBorrowsThePlacementWithItsFlag)
{
    put(5001, 1, 1);
    DinSlaveTemplateHelper& placement = presence.channel(DinChannelPosOri);
    ASSERT_EQ(placement.liveRequestCount(), 1u);
    DinSlaveRequest* r = placement.nthRequest(0);
    EXPECT_EQ(r->desc().start, 5001u);
    EXPECT_EQ(r->desc().end, 0u);
    EXPECT_EQ(r->desc().priority, 5);
    EXPECT_EQ(presence.flags, (std::vector<u8>{3}));
    ASSERT_EQ(presence.details.size(), 1u);
    // The channel gives the machine's details for the source it was configured with.
    PixDinDetails* d = presence.details[0].lookup->detailsAt(5002);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->detailsQueryInterface(StringId(u"Other"), 0), &lever.source);
    EXPECT_EQ(d->detailsQueryInterface(StringId(u"PixDinDetails"), 0), d);
    EXPECT_EQ(presence.channel(DinChannelPart, 0).liveRequestCount(), 0u);
}

TEST_F(DswobChannelTest, LostPlacementGoesToTheLostSlaveStateImmediatelyOrGracefully)
{
    struct Case
    {
        u64 winnerStart;
        s64 moveAt;
        const char* how;
        // States at moveAt - 1, moveAt, and 4 steps on.
        u8 before, at, later;
    };
    // Letting go takes 4 steps, so the move starts 4 steps before the winner; the log has
    // computed up to 5010, so a move due before 5011 happens at 5011 straight into "dropped".
    const Case cases[] = {
        {5012, 5011, "immediately", 1, 3, 3},
        {5030, 5026, "gracefully", 1, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Presence presence(&clock);
        Lever lever(&presence);
        Log log;
        DswobStateMachine machine(&lever, &clock);
        machine.setPresenceLookup(&lever);
        machine.setStateMan(&log);
        machine.setOperating(true);
        machine.setLostSlaveState(3);
        machine.pushState(5001, 5001, 7, 1, 1);
        machine.stepState(5001, nullptr, nullptr);
        ASSERT_EQ(presence.channel(DinChannelPosOri).liveRequestCount(), 1u);

        TestLogCapture capture(u"Dswob");
        rival(presence.channel(DinChannelPosOri), c.winnerStart);
        EXPECT_TRUE(capture.contains("going to lostSlaveState by step " + std::to_string(c.moveAt) + " " + c.how));
        EXPECT_EQ(machine.stateAtStep(c.moveAt - 1).currentState, c.before);
        EXPECT_EQ(machine.stateAtStep(c.moveAt).currentState, c.at);
        EXPECT_EQ(machine.stateAtStep(c.moveAt + 4).currentState, c.later);
        // The pushed state's step, then the one move.
        EXPECT_EQ(log.invalidated, (std::vector<s64>{5001, c.moveAt}));
        // The machine's held request ends where the winner starts.
        DinSlaveTemplateHelper& placement = presence.channel(DinChannelPosOri);
        bool cut = false;
        for (u32 n = 0; DinSlaveRequest* r = placement.nthRequest(n); ++n)
            if (r->desc().master != &other && r->desc().start == 5001)
                cut = r->desc().end != 0 && r->desc().end <= c.winnerStart;
        EXPECT_TRUE(cut);
    }
}

TEST_F(DswobChannelTest, SeveralLossesWhilePlacingRequestsMakeOneMoveAtTheEarliestStep)
{
    lever.holdsPart = true;
    rival(presence.channel(DinChannelPosOri), 5030);
    rival(presence.channel(DinChannelPart, 0), 5025);
    TestLogCapture capture(u"Dswob");
    put(5001, 1, 1);
    EXPECT_EQ(capture.count(u"going to lostSlaveState"), 1);
    EXPECT_TRUE(capture.contains(std::string("going to lostSlaveState by step 5021 gracefully")));
    EXPECT_EQ(machine.stateAtStep(5020).currentState, 1);
    EXPECT_EQ(machine.stateAtStep(5021).currentState, 2);
    EXPECT_EQ(machine.stateAtStep(5025).currentState, 3);
    // The pushed state's step, then the one move.
    EXPECT_EQ(log.invalidated, (std::vector<s64>{5001, 5021}));
}

TEST_F(DswobChannelTest, LentRequestIsCutToItsTimedStatesEnd)
{
    // Letting go from 5001 to 5005 holds the placement.
    put(5001, 2, 3);
    ASSERT_EQ(machine.stateAtStep(5005).currentState, 3);
    PixDinSlaveTemplate* lent = machine.slaveProvider()->channelTemplate(DinChannelPosOri, 0);
    ASSERT_NE(lent, nullptr);
    DinSlaveRequest* r = nullptr;
    EXPECT_EQ(lent->addRequest(borrow(5002), &r), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->desc().end, 5005u);
    ASSERT_EQ(other.lost.size(), 1u);
    EXPECT_EQ(other.lost[0].cookie, 5u);
    EXPECT_EQ(other.lost[0].at, 5005u);
    // Held by the machine: nothing goes on to the presence.
    EXPECT_EQ(presence.channel(DinChannelPosOri).liveRequestCount(), 1u);

    // Without a state at the start, or for a channel neither held nor reachable, the lend is refused.
    EXPECT_EQ(lent->addRequest(borrow(4990), &r), 1);
    EXPECT_EQ(r, nullptr);
}

TEST_F(DswobChannelTest, ChannelNotHeldIsForwardedToThePresence)
{
    put(5001, 1, 1);
    PixDinSlaveTemplate* lent = machine.slaveProvider()->channelTemplate(DinChannelPart, 2);
    DinSlaveRequest* r = nullptr;
    ASSERT_EQ(lent->addRequest(borrow(5003, 8), &r), 0);
    ASSERT_NE(r, nullptr);
    DinSlaveTemplateHelper& part = presence.channel(DinChannelPart, 2);
    ASSERT_EQ(part.liveRequestCount(), 1u);
    DinSlaveRequest* forwarded = part.nthRequest(0);
    EXPECT_EQ(forwarded->desc().start, 5003u);
    EXPECT_EQ(forwarded->desc().master, static_cast<PixDinMaster*>(static_cast<DswobChannel*>(lent)));
    ASSERT_FALSE(presence.details.empty());
    EXPECT_EQ(presence.details.back().channel, Presence::Index(DinChannelPart, 2));
    EXPECT_EQ(presence.details.back().request, forwarded);

    // A better request on the presence: the borrower hears of it with its own cookie.
    rival(part, 5040, 9);
    ASSERT_EQ(other.lost.size(), 1u);
    EXPECT_EQ(other.lost[0].cookie, 8u);
    EXPECT_EQ(other.lost[0].at, 5040u);

    // Deleting the lent request deletes the forwarded one.
    lent->deleteRequest(r);
    EXPECT_EQ(part.liveRequestCount(), 1u);
    EXPECT_EQ(part.nthRequest(0)->desc().master, &other);
}

TEST_F(DswobChannelTest, LendingInsideALogCallbackCatchesTheMachineUpFirst)
{
    put(5001, 1, 1);
    PixDinSlaveTemplate* lent = machine.slaveProvider()->channelTemplate(DinChannelPart, 2);
    DinSlaveTemplateHelper& part = presence.channel(DinChannelPart, 2);
    DinSlaveRequest* r = nullptr;
    ASSERT_EQ(lent->addRequest(borrow(5003, 8), &r), 0);
    ASSERT_NE(r, nullptr);
    // Outside a callback nothing is caught up.
    EXPECT_TRUE(log.caughtUp.empty());

    // Inside one, each lending operation first hands the machine (user 3 of the log) its notice.
    log.callback = true;
    std::vector<u32> seen;
    log.onCatchUp = [&] { seen.push_back(part.liveRequestCount()); };
    DinSlaveRequest* second = nullptr;
    ASSERT_EQ(lent->addRequest(borrow(5004, 9), &second), 0);
    ASSERT_NE(second, nullptr);
    ASSERT_FALSE(log.caughtUp.empty());
    EXPECT_EQ(log.caughtUp.front(), 3u);
    EXPECT_EQ(seen.front(), 1u);  // before the second request went on to the presence

    log.caughtUp.clear();
    lent->setRequestEnd(second, 5030);
    EXPECT_EQ(log.caughtUp, (std::vector<u32>{3}));
    lent->deleteRequest(second);
    EXPECT_EQ(log.caughtUp, (std::vector<u32>{3, 3}));
    EXPECT_EQ(part.liveRequestCount(), 1u);
    log.callback = false;
}

TEST_F(DswobChannelTest, ChannelNoticeReachesTheOwnerOrTheBorrower)
{
    put(5001, 1, 1);
    // The presence's notice on the machine's own placement request: the owner hears it with the
    // presence at that step, or 0 before any presence.
    DinSlaveRequest* own = presence.channel(DinChannelPosOri).nthRequest(0);
    ASSERT_NE(own, nullptr);
    own->desc().master->channelNotice(5006, own->desc().cookie);
    own->desc().master->channelNotice(4990, own->desc().cookie);
    EXPECT_EQ(lever.notices, (std::vector<std::pair<s64, u64>>{{5006, 7}, {4990, 0}}));

    // On a forwarded request the borrower hears it with its own cookie; the owner does not.
    PixDinSlaveTemplate* lent = machine.slaveProvider()->channelTemplate(DinChannelThird, 0);
    DinSlaveRequest* r = nullptr;
    ASSERT_EQ(lent->addRequest(borrow(5003, 11), &r), 0);
    DinSlaveRequest* forwarded = presence.channel(DinChannelThird).nthRequest(0);
    ASSERT_NE(forwarded, nullptr);
    forwarded->desc().master->channelNotice(5008, forwarded->desc().cookie);
    ASSERT_EQ(other.notices.size(), 1u);
    EXPECT_EQ(other.notices[0].cookie, 11u);
    EXPECT_EQ(other.notices[0].at, 5008u);
    EXPECT_EQ(lever.notices.size(), 2u);
}

TEST_F(DswobChannelTest, BlurPointStandsStillOnItsFirstStep)
{
    put(5001, 4, 1);
    ASSERT_EQ(machine.stateAtStep(5001).currentState, 4);
    ASSERT_EQ(machine.stateAtStep(5007).currentState, 1);
    struct Case
    {
        s64 step;
        double x;
        double speed;
    };
    // From (0, 0, 0) to (12, 0, 0) over a 5-step span: the glide lasts 2.5 steps, then holds.
    const Case cases[] = {{5001, 0.0, 0.0}, {5002, 4.8, 144.0}, {5003, 9.6, 144.0}, {5006, 12.0, 0.0}};
    for (const Case& c : cases) {
        RovivOrientedPoint point;
        machine.pointAt(c.step, RovivPointPosition | RovivPointVelocity, &point);
        EXPECT_TRUE(point.valid) << c.step;
        EXPECT_EQ(point.flags, RovivPointPosition | RovivPointVelocity) << c.step;
        EXPECT_NEAR(point.position.x(), c.x, 1e-9) << c.step;
        EXPECT_NEAR(point.velocity.x(), c.speed, 1e-6) << c.step;
    }
    RovivOrientedPoint outside;
    machine.pointAt(5008, RovivPointPosition, &outside);
    EXPECT_FALSE(outside.valid);
    // The blur starts where the presence stood the step before it.
    Triple start(9, 9, 9);
    FastOri turn;
    EXPECT_TRUE(machine.teleblurStart(5003, &start, &turn));
    EXPECT_EQ(start.x(), 0.0);
    EXPECT_FALSE(machine.teleblurStart(5008, &start, &turn));
    // The blur borrows the placement and parts 1 to 3; the held state after it the placement again.
    DinSlaveTemplateHelper& placement = presence.channel(DinChannelPosOri);
    ASSERT_EQ(placement.liveRequestCount(), 2u);
    std::vector<u64> spans;
    for (u32 n = 0; DinSlaveRequest* r = placement.nthRequest(n); ++n) {
        spans.push_back(r->desc().start);
        spans.push_back(r->desc().end);
    }
    std::sort(spans.begin(), spans.end());
    EXPECT_EQ(spans, (std::vector<u64>{0, 5001, 5007, 5007}));
    EXPECT_EQ(presence.channel(DinChannelPart, 0).liveRequestCount(), 0u);
    for (u32 part : {1u, 2u, 3u})
        EXPECT_EQ(presence.channel(DinChannelPart, part).liveRequestCount(), 1u) << part;
}

TEST_F(DswobChannelTest, RequestWithoutAStepWaitsForTheBorrowersDelay)
{
    struct Wire final : PixDswobStateMachineSender
    {
        void sendDeve(const u8*, u32) override {}
        void sendDanim(const u8* bytes, u32 length) override { danims.emplace_back(bytes, bytes + length); }
        std::vector<std::vector<u8>> danims;
    } wire;
    machine.setDiraType(DswobStateMachine::DiraSourceOfTruth);
    machine.setSender(&wire);
    put(4990, 1, 1);
    for (u64 delay : {0u, 5u}) {
        other.delay = delay;
        // Someone borrows the placement the held state has, from 4995 on.
        DinSlaveRequest* lent = nullptr;
        PixDinSlaveTemplate* placement = machine.slaveProvider()->channelTemplate(DinChannelPosOri, 0);
        ASSERT_EQ(placement->addRequest(borrow(4995), &lent), 0);
        // A request to drop it without a step, with latency 3: now + 2 x 3, plus the borrower's delay.
        DswobStateMachineDeve deve{};
        deve.code = 16;
        deve.transitionRequest = {3, 8191, 3, 7};
        machine.receiveDeve(7, deve);
        ASSERT_EQ(wire.danims.size(), 1u);
        DswobStateMachineDanim decided{};
        unsigned used = 0;
        ASSERT_EQ(DswobStateMachineDanimDemarshal(wire.danims[0].data(), static_cast<unsigned>(wire.danims[0].size()),
                                                  &decided, &used),
                  Ok);
        EXPECT_EQ(decided.transition.step, static_cast<u32>((5006 + delay) & 0xFFF)) << delay;
        wire.danims.clear();
        placement->deleteRequest(lent);
    }
}

TEST_F(DswobChannelTest, LostSlaveStateWhereNoPresenceIsDoesNothing)
{
    put(5001, 1, 1);
    // Pushes are kept only inside the log window around the current step.
    clock.currentStepNumber = 5010;
    machine.pushState(5020, 5020, 0, 0, 255);
    machine.stepState(5020, nullptr, nullptr);
    ASSERT_EQ(machine.stateAtStep(5030).currentState, 0);
    log.invalidated.clear();
    TestLogCapture capture(u"Dswob");
    machine.goToLostSlaveState(5030);
    EXPECT_EQ(capture.count(u"no presence at step 5030 to take to the lostSlaveState"), 1);
    EXPECT_EQ(capture.count(u"going to lostSlaveState"), 0);
    EXPECT_EQ(machine.stateAtStep(5030).currentState, 0);
    EXPECT_TRUE(log.invalidated.empty());
}

} // namespace
