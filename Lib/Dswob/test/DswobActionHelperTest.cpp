// The action helper: an actor's start walks approach, starting and performing; a stop walks ending
// back to idle; a limited performance ends by itself; a client that first sees an action under way
// shows it without its effects; leaving is checked against the previous actor.
#include "Dswob/DswobActionHelper.h"
#include "Dswob/DswobStateMachineDasp.h"

#include "DswobActionOwner.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "TestLogCapture.h"
#include "TestWobClock.h"
#include "ZamtaCore/Fatal.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <vector>

// gtest uses these two operators to print list entries when a comparison fails. They stand outside
// the unnamed namespace because argument-dependent lookup searches the namespace DswobActionOwner
// lives in. The casts to int make a byte-sized state print as a number and not as a character.
std::ostream& operator<<(std::ostream& out, const DswobActionOwner::Transition& t)
{
    return out << t.step << ": " << int(t.from) << "->" << int(t.to) << " by " << t.actor;
}
std::ostream& operator<<(std::ostream& out, const DswobActionOwner::Local& l)
{
    return out << int(l.state) << " by " << l.actor << (l.skipped ? " skipped" : "");
}

namespace {

// The source of truth's records come straight back to it, as its record sender does.
class SelfWire final : public PixDswobStateMachineSender
{
public:
    void sendDeve(const u8*, u32) override {}
    // Delivers the record before returning, so a request made on the helper is already decided
    // when the call comes back. The record starts after one leading byte, hence bytes + 1 and
    // length - 1.
    void sendDanim(const u8* bytes, u32 length) override
    {
        ++danims;
        DswobStateMachineDanim d{};
        unsigned used = 0;
        ASSERT_EQ(DswobStateMachineDanimDemarshal(bytes + 1, length - 1, &d, &used), Ok);
        helper->receiveDanim(d);
    }

    DswobActionHelper* helper = nullptr;
    int danims = 0;
};

using Transition = DswobActionOwner::Transition;
using Local = DswobActionOwner::Local;

// A source-of-truth helper at step 5000 whose requests take 2 steps.
struct Rig
{
    // The owner answers for the helper unless another user is given.
    explicit Rig(PixDswobActionHelperUser* user = nullptr) : helper{user ? user : &owner, &clock, &owner}
    {
        // The clock is set first and setOperating comes last, once the sender, the latency and the
        // role are in place.
        clock.currentStepNumber = 5000;
        owner.clock = &clock;
        wire.helper = &helper;
        helper.setDiraType(DswobStateMachine::DiraSourceOfTruth);
        helper.setCodeBase(0x45);
        helper.stateMachine().setSender(&wire);
        helper.stateMachine().setLatency(2);
        helper.setOperating(true);
    }

    // Each turn moves the clock, lets the state machine process the new step, and then lets the
    // helper follow it. run(15) from 5000 therefore ends with step 5015 handled.
    void run(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            clock.advance();
            helper.stateMachine().stepState(clock.currentStepNumber, nullptr, nullptr);
            helper.step(clock.currentStepNumber);
        }
    }

    // The order of these members matters: the helper is given the addresses of clock and owner,
    // which are built before it and destroyed after it.
    TestWobClock clock;
    DswobActionOwner owner;
    DswobActionHelper helper;
    SelfWire wire;
};

class DswobActionHelperTest : public ::testing::Test
{
protected:
    void run(int steps) { rig.run(steps); }

    Rig rig;
    DswobActionOwner& owner = rig.owner;
    DswobActionHelper& helper = rig.helper;
};

// Checks both ways out of idle. The states are 0 idle, 1 approaching, 2 starting, 3 performing and
// 4 ending. Without an approach, starting begins at 5004 and performing at 5004 + 5 = 5009; with 4
// steps of approach, starting moves to 5008 and performing to 5013.
TEST_F(DswobActionHelperTest, StartWalksTheApproachWhenItHasADuration)
{
    struct Case
    {
        s64 approach;
        std::vector<Transition> transitions;
        std::vector<Local> locals;
    };
    // Decided at now + 2 x latency = 5004; starting lasts 5 steps.
    const Case cases[] = {
        {0, {{5004, 0, 2, 7}, {5009, 2, 3, 7}}, {{2, 7, false}, {3, 7, false}}},
        {4, {{5004, 0, 1, 7}, {5008, 1, 2, 7}, {5013, 2, 3, 7}}, {{1, 7, false}, {2, 7, false}, {3, 7, false}}},
    };
    for (const Case& c : cases) {
        Rig r;
        DswobActionOwner& owner = r.owner;
        DswobActionHelper& helper = r.helper;
        helper.setApproachDuration(c.approach);

        helper.requestStart(0, &owner.first);
        EXPECT_EQ(r.wire.danims, 1);
        ASSERT_EQ(owner.permissionAsked.size(), 1u);
        EXPECT_EQ(owner.permissionAsked[0], &owner.first);
        r.run(15);
        EXPECT_EQ(owner.transitions, c.transitions);
        EXPECT_EQ(owner.locals, c.locals);
        EXPECT_EQ(helper.localState(), 3);
        EXPECT_EQ(helper.localActor(), &owner.first);
        EXPECT_EQ(helper.actorAt(5014), &owner.first);
        EXPECT_EQ(helper.actorDoidAt(5014), 7u);
        s64 inState = -1;
        EXPECT_EQ(helper.stateAt(5015, &inState), 3);
        // Steps spent performing by 5015: 5015 - 5009 = 6 without an approach, 5015 - 5013 = 2
        // with one.
        EXPECT_EQ(inState, c.approach == 0 ? 6 : 2);
    }
}

TEST_F(DswobActionHelperTest, StopWalksEndingBackToIdle)
{
    helper.requestStart(0, &owner.first);
    run(10);
    ASSERT_EQ(helper.localState(), 3);
    // At 5010 a stop is decided for 5014; ending lasts 3 steps.
    helper.requestStop(0, &owner.first);
    run(10);
    // The stop takes effect at 5010 + 2 x 2 = 5014, and 3 steps of ending lead to idle at 5017.
    // The move into ending still names the actor, while the move into idle carries doid 0.
    EXPECT_EQ(owner.transitions, (std::vector<Transition>{{5004, 0, 2, 7}, {5009, 2, 3, 7}, {5014, 3, 4, 7}, {5017, 4, 0, 0}}));
    EXPECT_EQ(owner.locals, (std::vector<Local>{{2, 7, false}, {3, 7, false}, {4, 7, false}, {0, 0, false}}));
    EXPECT_EQ(helper.localActor(), nullptr);
    EXPECT_EQ(helper.actorAt(5018), nullptr);
    EXPECT_EQ(helper.actorDoidAt(5018), 0u);
    // Stopping asks no permission; only the start did.
    EXPECT_EQ(owner.permissionAsked.size(), 1u);
}

TEST_F(DswobActionHelperTest, LimitedPerformanceEndsByItself)
{
    // Limits performing to 6 steps: entered at 5009, it gives way to ending at 5015 and to idle at
    // 5018 without a stop request.
    owner.durations[3] = 6;
    helper.requestStart(0, &owner.first);
    run(20);
    EXPECT_EQ(owner.transitions, (std::vector<Transition>{{5004, 0, 2, 7}, {5009, 2, 3, 7}, {5015, 3, 4, 7}, {5018, 4, 0, 0}}));
    EXPECT_EQ(helper.localState(), 0);
}

TEST_F(DswobActionHelperTest, ActionAlreadyUnderWayIsShownWithoutItsEffects)
{
    // No request is made here, so the delay of twice the latency does not apply and performing is
    // reached by 5002. Both local changes carry the skipped flag.
    helper.forceAction(5001, 7, false);
    run(2);
    EXPECT_EQ(owner.locals, (std::vector<Local>{{2, 7, true}, {3, 7, true}}));
    EXPECT_EQ(helper.stateAt(5002, nullptr), 3);

    // Later changes play their effects again.
    helper.requestStop(0, &owner.first);
    run(8);
    // The stop asked at 5002 brings ending at 5006 and idle at 5009, both within the 8 steps that
    // run to 5010. They follow the two skipped entries.
    ASSERT_EQ(owner.locals.size(), 4u);
    EXPECT_EQ(owner.locals[2].state, 4);
    EXPECT_FALSE(owner.locals[2].skipped);
    EXPECT_EQ(owner.locals[3].state, 0);

    // Forcing without an actor leaves the object idle.
    helper.forceAction(5012, 0, false);
    run(2);
    EXPECT_EQ(helper.stateAt(5012, nullptr), 0);
}

// Calls the helper's checks directly instead of through the machine. The first actor (7) is
// brought to performing beforehand, because the check for leaving to idle looks up who held the
// object at the step before.
TEST_F(DswobActionHelperTest, ChecksAskTheRightPresence)
{
    helper.requestStart(0, &owner.first);
    run(10);
    owner.startAsked.clear();
    owner.endAsked.clear();

    // Leaving to idle asks the actor of the step before, not the requester (8).
    owner.allowEnd = false;
    // 99 is no state, so a check that leaves the suggestion unwritten is noticed. A refused move
    // from 3 to 0 suggests staying in 3.
    u8 suggested = 99;
    EXPECT_FALSE(helper.acceptTransition(3, 0, 5012, 8, &suggested));
    EXPECT_EQ(suggested, 3);
    ASSERT_EQ(owner.endAsked.size(), 1u);
    EXPECT_EQ(owner.endAsked[0], &owner.first);
    // Ending asks the presence of the record.
    EXPECT_FALSE(helper.acceptTransition(3, 4, 5012, 8, &suggested));
    EXPECT_EQ(owner.endAsked[1], &owner.second);
    owner.allowEnd = true;
    EXPECT_TRUE(helper.acceptTransition(3, 0, 5012, 8, &suggested));

    owner.allowStart = false;
    suggested = 99;
    EXPECT_FALSE(helper.acceptTransition(0, 2, 5012, 8, &suggested));
    EXPECT_EQ(suggested, 0);
    EXPECT_EQ(owner.startAsked.back(), &owner.second);
    suggested = 99;
    // State 5 lies outside the helper's 0 to 4, and the suggestion here is idle, not the from
    // state 4.
    EXPECT_FALSE(helper.acceptTransition(4, 5, 5012, 7, &suggested));
    EXPECT_EQ(suggested, 0);

    // Only approaching and performing ask the owner's permission.
    owner.allow = false;
    const WChar* message = nullptr;
    for (u8 to : {0, 2, 4})
        EXPECT_TRUE(helper.canTransition(0, to, &owner.first, &message)) << int(to);
    // The list still holds the entry from the opening start, so a size of 1 proves that 0, 2 and 4
    // passed without a question. Asking for 1 and 3 then brings it to 3.
    EXPECT_TRUE(owner.permissionAsked.size() == 1u);
    EXPECT_FALSE(helper.canTransition(0, 1, &owner.first, &message));
    EXPECT_FALSE(helper.canTransition(0, 3, &owner.first, &message));
    EXPECT_EQ(owner.permissionAsked.size(), 3u);
    EXPECT_EQ(std::u16string(message), u"Not now.");
}

// Tables what the helper tells the machine for a state and a goal. A stop during starting still
// plays its 5 steps before ending; a goal of performing during ending finishes the 3 steps and
// returns to starting; performing is left at once when the goal is idle. Starting without a lent
// skeleton becomes instant.
TEST_F(DswobActionHelperTest, StateConfiguration)
{
    constexpr u8 None = 255;
    struct Case
    {
        u8 state;
        u8 goal;
        s64 approach;
        bool skeleton;
        int result;
        u8 next;
        u32 kind;
        s64 duration;
    };
    const Case cases[] = {
        {0, 3, 0, true, 0, 2, DswobStateKindInstant, 0},
        {0, 3, 4, true, 0, 1, DswobStateKindInstant, 0},
        {0, 0, 0, true, 1, None, 0, 0},
        {0, None, 0, true, 0, None, DswobStateKindInstant, 0},
        {1, 3, 4, true, 0, 2, DswobStateKindTeleblur, 4},
        {1, 0, 4, false, 0, 2, DswobStateKindInstant, 0},
        {1, None, 4, true, 1, 2, DswobStateKindTeleblur, 4},
        {2, 3, 0, true, 0, 3, DswobStateKindBorrowing, 5},
        {2, 0, 0, true, 0, 4, DswobStateKindBorrowing, 5},
        {2, 3, 0, false, 0, 3, DswobStateKindInstant, 0},
        {2, None, 0, true, 1, 3, DswobStateKindBorrowing, 5},
        {3, 0, 0, true, 0, 4, DswobStateKindInstant, 0},
        {3, None, 0, true, 0, None, DswobStateKindBorrowing, DswobUnlimitedDuration},
        // Without a skeleton an unlimited performance still lasts until it is stopped.
        {3, None, 0, false, 0, None, DswobStateKindBorrowing, DswobUnlimitedDuration},
        {4, 3, 0, true, 0, 2, DswobStateKindBorrowing, 3},
        {4, 0, 0, true, 0, 0, DswobStateKindBorrowing, 3},
        {4, None, 0, true, 0, 0, DswobStateKindBorrowing, 3},
        {2, 2, 0, true, 1, None, 0, 0},
        {5, 3, 0, true, 1, None, 0, 0},
    };
    for (const Case& c : cases) {
        helper.setApproachDuration(c.approach);
        owner.lendsSkeleton = c.skeleton;
        DswobStateConfig config{};
        config.nextState = None;
        const DswobStateQuery query{c.state, 5000, &owner.first, 7};
        const int result = helper.stateConfig(query, c.goal, &config);
        EXPECT_EQ(result, c.result) << int(c.state) << " goal " << int(c.goal);
        // Kind and duration are not compared for rows with a non-zero result and no next state.
        // The result alone is no reason to skip: state 1 with goal None returns 1, yet fills in
        // next state 2 and 4 steps.
        if (result != 0 && c.next == None)
            continue;
        EXPECT_EQ(config.nextState, c.next) << int(c.state) << " goal " << int(c.goal);
        EXPECT_EQ(config.kind, c.kind) << int(c.state) << " goal " << int(c.goal);
        EXPECT_EQ(config.duration, c.duration) << int(c.state) << " goal " << int(c.goal);
    }
    // A performance of limited length goes on to ending.
    owner.durations[3] = 6;
    owner.lendsSkeleton = true;
    DswobStateConfig config{};
    EXPECT_EQ(helper.stateConfig(DswobStateQuery{3, 5000, &owner.first, 7}, None, &config), 0);
    EXPECT_EQ(config.nextState, 4);
    EXPECT_EQ(config.duration, 6);
    // No presence: error.
    EXPECT_EQ(helper.stateConfig(DswobStateQuery{2, 5000, nullptr, 7}, 3, &config), 1);
}

TEST(DswobActionHelperNotice, ChannelNoticeGoesToTheOwner)
{
    Rig rig;
    PixDswobStateMachineUser& face = rig.helper;
    face.onChannelNotice(5012, 7);
    ASSERT_EQ(rig.owner.channelNotices.size(), 1u);
    EXPECT_EQ(rig.owner.channelNotices[0].step, 5012);
    EXPECT_EQ(rig.owner.channelNotices[0].presenceDoid, 7u);
}

TEST(DswobActionHelperNotice, TheOwnersFacesReachTheMachine)
{
    Rig rig;
    PixDswobStateMachineUser& face = rig.helper;
    EXPECT_EQ(face.queryInterface(InterfaceStringId<PiWobPresence>(), -1), nullptr);
    DswobActionOwner::Actor own(0x600);
    rig.owner.ownPresence = &own;
    // The cast selects the PiWobPresence part of the actor, which may lie at another address than
    // the actor itself when there are several base classes.
    EXPECT_EQ(face.queryInterface(InterfaceStringId<PiWobPresence>(), -1), static_cast<PiWobPresence*>(&own));
    EXPECT_EQ(face.queryInterface(GetStringId(u"PixSomethingElse"), -1), nullptr);
}

TEST_F(DswobActionHelperTest, LeavingOperatingClearsTheHelper)
{
    TestLogCapture log(u"Dswob");
    helper.setApproachDuration(4);
    helper.requestStart(0, &owner.first);
    // Stops at 5006, inside the approach that runs from 5004 to 5008, so the helper is cleared in
    // the middle of an action.
    run(6);
    EXPECT_EQ(helper.localState(), 1);
    EXPECT_TRUE(log.contains(std::string("***lever 5004 ActionHelper local transition to state 1 for doid 7")));
    helper.setOperating(false);
    EXPECT_EQ(helper.localState(), 0);
    EXPECT_EQ(helper.localActor(), nullptr);
    EXPECT_EQ(helper.presenceByDoid(0), nullptr);
    EXPECT_EQ(helper.presenceByDoid(8), &owner.second);
}

} // namespace

namespace {

// An owner made in a domain of its own that faults at one of its calls; it counts every call in
// memory outside its domain.
struct FaultingOwner final : PixDswobActionHelperUser
{
    // Permission is asked while a request is being judged, the presentation step while steps run,
    // so the fault comes either before or after the grant.
    enum class At { Permission, PresentationStep };
    enum class Kind { Access, Exception };

    char* name(char* buffer, u32) override { return count(), buffer; }
    u64 doid() override { return count(), 0x600; }
    s64 actionStep() override { return count(), 0; }
    s64 presentationStep() override
    {
        count();
        faultAt(At::PresentationStep);
        return clock->currentStepNumber;
    }
    s64 danimHoldStep() override { return count(), 0; }
    bool permission(PiWobPresence*, const WChar**) override
    {
        count();
        faultAt(At::Permission);
        return true;
    }
    bool mayStart(s64, PiWobPresence*) override { return count(), true; }
    bool mayEnd(s64, PiWobPresence*) override { return count(), true; }
    void onPermissionViolation(s64, u8, u64) override { count(); }
    void channelNotice(s64, u64) override { count(); }
    void onTransition(s64, u8, u8, u64) override { count(); }
    void onLocalStateChanged(u8, PiWobPresence*, bool) override { count(); }
    void stateParameters(PiWobPresence*, u8, DswobStateConfig*) override { count(); }
    void teleblurTarget(u8, s64, PiWobPresence*, bool, const Triple&, Triple*, FastOri*) override { count(); }

    void count() { ++*calls; }
    void faultAt(At at)
    {
        if (at != where)
            return;
        if (kind == Kind::Exception)
            throw std::runtime_error("owner broke");
        RaiseAccessFault();
    }

    WobClock* clock = nullptr;
    // Points to a counter in the test, which stays readable after the owner's domain has ended.
    int* calls = nullptr;
    At where = At::Permission;
    Kind kind = Kind::Access;
};

FaultingOwner* FaultingOwnerInItsOwnDomain()
{
    // The system scope covers just the creation of the domain. The owner is then built by
    // placement new in memory allocated from that domain.
    unsigned fid = 0;
    {
        FidSystemScope system;
        fid = FidProcessManager()->newFid(0x10000);
    }
    return new (FidProcessManager()->allocateIn(fid, sizeof(FaultingOwner))) FaultingOwner;
}

} // namespace

// An owner that faults ends alone: the question it was asked gets the safe answer, one line says
// so, and it is never called again.
TEST(DswobActionHelperFault, FaultingOwnerIsNotAskedAgain)
{
    FidEnableFidsInThread();
    struct Case
    {
        const char* what;
        FaultingOwner::At where;
        FaultingOwner::Kind kind;
        bool granted;  // whether the request was granted before the owner faulted
    };
    const Case cases[] = {
        {"bad access asked for permission", FaultingOwner::At::Permission, FaultingOwner::Kind::Access, false},
        {"exception asked for permission", FaultingOwner::At::Permission, FaultingOwner::Kind::Exception, false},
        {"bad access asked for the presentation step", FaultingOwner::At::PresentationStep,
         FaultingOwner::Kind::Access, true},
        {"exception asked for the presentation step", FaultingOwner::At::PresentationStep,
         FaultingOwner::Kind::Exception, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        FaultingOwner* owner = FaultingOwnerInItsOwnDomain();
        owner->calls = &calls;
        owner->where = c.where;
        owner->kind = c.kind;
        Rig r{owner};
        // Can be set only now, because the clock is a member of the rig, and the rig needs the
        // owner to be built.
        owner->clock = &r.clock;
        DswobActionOwner& actors = r.owner;  // finds the actors
        DswobActionHelper& helper = r.helper;
        const auto run = [&](int steps) { r.run(steps); };

        TestLogCapture log(u"Dswob");
        // A permission fault strikes inside this call; a presentation step fault strikes during
        // the run after it, when the record has already gone out.
        helper.requestStart(0, &actors.first);
        run(15);
        EXPECT_EQ(log.count(u"the owner faulted; it is not asked again"), 1);
        // The total must stand still over 5 more steps, which shows that the helper has stopped
        // calling the owner and not merely stopped logging.
        const int callsAtEnd = calls;
        EXPECT_GE(callsAtEnd, 1);
        run(5);
        EXPECT_EQ(calls, callsAtEnd);
        EXPECT_EQ(log.count(u"the owner faulted; it is not asked again"), 1);
        // Nothing is shown for an owner that is gone.
        EXPECT_EQ(helper.localState(), 0);
        // A fault while permission is asked counts as a refusal, so no record goes out; a fault
        // after the grant leaves the one record sent.
        EXPECT_EQ(r.wire.danims, c.granted ? 1 : 0);
        // An owner that is gone lets no actor start.
        EXPECT_EQ(helper.actorAt(5014), nullptr);
        EXPECT_EQ(helper.stateAt(5014, nullptr), 0);
    }
}
