// The seat helper: reach and privilege decide who may get on; the interactions offered to riders
// and strangers; "use" gets on and never off; a rider that may no longer move is asked off on the
// source of truth; a lost rider is forced off; the clone follows the rider step by step.
#include "Dswob/DswobSeatHelper.h"
#include "Dswob/DswobStateMachineDasp.h"

#include "AnsweringDoidDiraMap.h"
#include "DataDrivenRow.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "DswobSeatOwner.h"
#include "RowStateMan.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Perm/PermMan.h"
#include "ScriptedZsAvInfoManager.h"
#include "TestLogCapture.h"
#include "ZoneDouble.h"
#include "RecordingAvPrivDenials.h"
#include "TwoCopyHost.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "ZamtaCore/RunMode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Lets gtest print the recorded calls when a comparison fails. It stands outside the unnamed
// namespace because gtest finds it through the namespace of its argument type.
std::ostream& operator<<(std::ostream& out, const DswobSeatOwner::Call& c)
{
    return out << c.step << ": " << c.doid;
}
std::ostream& operator<<(std::ostream& out, const DswobSeatOwner::Local& l)
{
    // The cast makes the state print as a number even if its type is a byte, which a stream would
    // write as a character.
    return out << int(l.state) << " by " << l.rider << (l.skipped ? " skipped" : "");
}

namespace {

using Call = DswobSeatOwner::Call;
using Local = DswobSeatOwner::Local;

// An id without characters gives an empty string; building a string from a null pointer would be
// undefined.
std::u16string Text(const StringId& id)
{
    return id.chars() ? std::u16string(id.chars()) : std::u16string();
}

// Decided records reach the host for the clone and, on the source of truth, the seat itself.
class Wire final : public PixDswobStateMachineSender
{
public:
    void sendDeve(const u8*, u32) override {}
    // Each decision goes two ways: to the host, which delivers it to the clone later, and straight
    // back into the seat that sent it. The second delivery happens inside the send call, so the
    // seat has taken the record before its machine returns from sending.
    void sendDanim(const u8* bytes, u32 length) override
    {
        // Tests with a single seat leave the host null; then the record is only looped back.
        if (host)
            host->send(TwoCopyRecordKind::Danim, 0, std::vector<u8>(bytes, bytes + length));
        DswobStateMachineDanim d{};
        unsigned used = 0;
        // The record proper starts at the second byte, so pointer and length both move by one. If
        // it cannot be read, the assertion leaves the function and the seat receives nothing.
        ASSERT_EQ(DswobStateMachineDanimDemarshal(bytes + 1, length - 1, &d, &used), Ok);
        self->receiveDanim(d);
    }

    TwoCopyHost* host = nullptr;
    // Used without a null check, so it must be set before the seat can send its first decision.
    DswobSeatHelper* self = nullptr;
};

// Keeps each fact as plain values for whole-list comparison. The position and the query are read
// during the call, and a missing query or a query without "objectDoid" gives an empty text.
class FactRecorder final : public PixDataWarehouseFactSender
{
public:
    void sendDataWarehouseFact(u32 code, u64 doid, const float* position, double, PoxHttpQuery* query) override
    {
        facts.push_back({code, doid, {position[0], position[1], position[2]},
                         query && query->value(u"objectDoid") ? std::u16string(query->value(u"objectDoid")) : u""});
    }
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData*, u64, const float*, double, PoxHttpQuery*) override {}

    struct Fact
    {
        u32 code;
        u64 doid;
        std::vector<float> position;
        std::u16string objectDoid;
        // Compares every field, the floats exactly, so the expected positions must be values a
        // float holds without rounding, such as 3, 0 and 4.
        bool operator==(const Fact&) const = default;
    };
    std::vector<Fact> facts;
};

// Answers every check the same and records the permission names asked.
class RidePermMan final : public PixPermMan
{
public:
    // Only the action is kept. The other arguments are ignored, so a test using this class says
    // nothing about position or bindings.
    ScriptValue checkPerm(const WChar* action, const Triple&, int, const PermissionBinding*, const ScriptValue&,
                          bool) override
    {
        asked.emplace_back(action);
        return ScriptValue(allow ? 1 : 0);
    }
    bool allow = true;
    std::vector<std::u16string> asked;
};

// Ties owner and seat together and switches the seat on. It sets neither a dira type nor a sender,
// so a caller that wants a source of truth has to add both.
void Configure(DswobSeatHelper& seat, DswobSeatOwner& owner, WobClock* clock)
{
    owner.clock = clock;
    owner.seat = &seat;
    seat.setCodeBase(0x46);
    // The latency enters every step number expected below: a request made at 5000 is decided for
    // 5000 + 2 x 2 = 5004.
    seat.action().stateMachine().setLatency(2);
    seat.setOperating(true);
}

// A source of truth at step 5000 whose requests take 2 steps, and a clone that receives its
// records 2 steps later.
class DswobSeatHelperTest : public ::testing::Test
{
protected:
    DswobSeatHelperTest()
    {
        host.clock().currentStepNumber = 5000;
        Configure(sob, owner, &host.clock());
        Configure(clone, cloneOwner, &host.clock());
        // Only this seat is made the source of truth and only it gets a sender. The clone learns
        // of decisions through the host alone.
        sob.setDiraType(DswobStateMachine::DiraSourceOfTruth);
        wire.host = &host;
        wire.self = &sob;
        sob.action().stateMachine().setSender(&wire);
        // The machine steps before the seat, so that the seat acts on the state already worked out
        // for this step. The clone and the hand-written loops below keep the same order.
        host.setSob([this](s64 now) {
            sob.action().stateMachine().stepState(now, nullptr, nullptr);
            sob.step(now);
        });
        host.setClone(
            [this](s64 now) {
                clone.action().stateMachine().stepState(now, nullptr, nullptr);
                clone.step(now);
            },
            [this](const TwoCopyRecord& r) {
                DswobStateMachineDanim d{};
                unsigned used = 0;
                // Skips the leading byte just as the wire does; both copies must read the record
                // from the same place.
                ASSERT_EQ(DswobStateMachineDanimDemarshal(r.bytes.data() + 1, static_cast<unsigned>(r.bytes.size() - 1),
                                                          &d, &used),
                          Ok);
                clone.receiveDanim(d);
            });
    }

    void run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            host.step();
    }

    PiWobInteractable* interactable() { return sob.interactable(); }

    // Declared first and so destroyed last: both seats hold a pointer to its clock.
    TwoCopyHost host{2};
    DswobSeatOwner owner;
    DswobSeatOwner cloneOwner;
    DswobSeatHelper sob{&owner, &host.clock(), &owner};
    DswobSeatHelper clone{&cloneOwner, &host.clock(), &cloneOwner};
    Wire wire;
};

// Out of reach the refusal carries the registered text as its row words it.
TEST_F(DswobSeatHelperTest, ReachIsTheSquaredDistanceLessBothSizesBelowOneHundred)
{
    _dataDrivenSprintfHandle* tooFar = RegisteredDataDrivenText(u"System Message: You are too far away to get on.");
    ASSERT_NE(tooFar, nullptr);
    EXPECT_EQ(tooFar->sampleQuery, StringId(u""));
    // The row replaces the registered wording. The refusal below must show the row's text, which
    // proves that it is looked up and not fixed in the seat.
    LoadDataDrivenRow(PortableDataDrivenSprintfHandle(tooFar), u"Table: too far to get on.");
    struct Case
    {
        double distance;
        double seatSize;
        double riderSize;
        bool allowed;
    };
    const Case cases[] = {
        {10.0, 0.0, 0.0, false},   // exactly 10 m
        {9.99, 0.0, 0.0, true},    // just inside
        {10.2, 2.0, 3.0, true},    // 104.04 - 5 = 99.04
        {10.5, 1.0, 2.0, false},   // 110.25 - 3 = 107.25
        {0.0, 0.0, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // The whole distance lies along y, so its square is the case's number squared: 9.99 gives
        // 99.8001, just below 100.
        owner.first.position = Triple(0, c.distance, 0);
        owner.seatSize = c.seatSize;
        owner.first.size = c.riderSize;
        // Null again for each case, so that a text from an earlier refusal cannot pass for this
        // one's.
        const WChar* message = nullptr;
        EXPECT_EQ(sob.actionUser()->permission(&owner.first, &message), c.allowed);
        if (c.allowed)
            EXPECT_EQ(message, nullptr);
        else
            EXPECT_EQ(std::u16string(message ? message : u""), u"Table: too far to get on.");
    }
}

// Each row spoils one condition and leaves the others good. Unlike the refusal for distance, these
// give no message.
TEST_F(DswobSeatHelperTest, RequesterWithoutPrivilegeOrPlaceIsRefused)
{
    struct Case
    {
        const char* what;
        u32 privileges;
        s64 actionStep;
        bool seatKnown;
        bool riderKnown;
    };
    // The move privilege is the bit 0x4. The first row sets only 0x40, so having some other
    // privilege is not enough.
    const Case cases[] = {
        {"no move privilege", 0x40, -1, true, true},
        {"no action step", 0x4, 0, true, true},
        {"seat place unknown", 0x4, -1, false, true},
        {"rider place unknown", 0x4, -1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.first.privilegeWord = c.privileges;
        owner.actionStepOverride = c.actionStep;
        owner.seatKnown = c.seatKnown;
        owner.first.positionKnown = c.riderKnown;
        const WChar* message = nullptr;
        EXPECT_FALSE(sob.actionUser()->permission(&owner.first, &message));
        EXPECT_EQ(message, nullptr);
    }
    // A null requester is refused as well, before anything is asked of it.
    const WChar* message = nullptr;
    EXPECT_FALSE(sob.actionUser()->permission(nullptr, &message));
}

TEST_F(DswobSeatHelperTest, UseGetsOnThroughApproachGettingOnAndRiding)
{
    EXPECT_TRUE(interactable()->executeNamedInteraction(GetStringId(u"use"), &owner.first));
    run(40);
    // Decided at 5000 + 2 x latency; 20 steps of approach, 5 of getting on.
    const std::vector<Call> transitions = {{5004, 1}, {5024, 12}, {5029, 23}};
    // The second number of each entry is made of two states, from x 10 + to: 1 is idle to
    // approach, 12 approach to getting on, 23 getting on to riding. The steps add up as 5004 + 20
    // = 5024 and 5024 + 5 = 5029.
    EXPECT_EQ(owner.transitions, transitions);
    // Each entry is the state, the rider's doid and whether effects are skipped. Nothing is
    // skipped here, because the seat lives through every change in its turn.
    const std::vector<Local> locals = {{1, 7, false}, {2, 7, false}, {3, 7, false}};
    EXPECT_EQ(owner.locals, locals);
    EXPECT_EQ(sob.localState(), 3);
    EXPECT_EQ(sob.localRider(), static_cast<PiWobRider*>(&owner.first));
    EXPECT_EQ(sob.seat()->localRider(), static_cast<PiWobRider*>(&owner.first));
    EXPECT_EQ(sob.riderDoidAt(5035), 7u);
    // The pilot address depends on the step asked about: step 5035 lies in the ride and gives the
    // rider's address, step 5001 lies before the decision and gives 0.
    EXPECT_EQ(sob.pilotHostAddrSource()->pilotHostAddr(5035), 0x1007u);
    EXPECT_EQ(sob.pilotHostAddrSource()->pilotHostAddr(5001), 0u);
    // There is room for two, so the answer of one is the real number of peers and not the size of
    // the array.
    PixRovivVsnPeer* peers[2] = {nullptr, nullptr};
    EXPECT_EQ(sob.peerSource()->peers(peers, 2), 1);
    EXPECT_EQ(peers[0], reinterpret_cast<PixRovivVsnPeer*>(&owner.first.peer));
    // The object's owner and its possessor are separate answers: 0x901 comes from this call, 7
    // from whoever rides.
    sob.setProductAndOwner(0x55, 0x901);
    EXPECT_EQ(sob.possessorUpdaterUser()->possessorDoid(), 7u);
    EXPECT_EQ(sob.possessorUpdaterUser()->ownerDoid(), 0x901u);
    EXPECT_GE(owner.updates, 3);

    // Riding lasts; "use" again does not get the rider off.
    EXPECT_TRUE(interactable()->executeNamedInteraction(GetStringId(u"use"), &owner.first));
    // Forty more steps would be ample for a wrongly accepted request to show. The call itself
    // returned true, so only the unchanged state and transition list tell that nothing happened.
    run(40);
    EXPECT_EQ(sob.localState(), 3);
    EXPECT_EQ(sob.riderDoidAt(host.clock().currentStepNumber), 7u);
    EXPECT_EQ(owner.transitions, transitions);
}

// Interaction 0 gets on and interaction 1 gets off. Getting on is reported with code 3, getting
// off with code 4, both in the rider's name.
TEST_F(DswobSeatHelperTest, SourceOfTruthReportsGettingOnAndOff)
{
    FactRecorder sobFacts;
    FactRecorder cloneFacts;
    sob.setFactSender(&sobFacts);
    clone.setFactSender(&cloneFacts);
    ASSERT_TRUE(interactable()->executeNthInteraction(0, &owner.first));
    run(40);
    ASSERT_TRUE(interactable()->executeNthInteraction(1, &owner.first));
    run(20);
    ASSERT_EQ(sob.localState(), 0);
    // The object's doid 0x700 is 1792.
    const std::vector<FactRecorder::Fact> expected = {{3, 7, {3, 0, 4}, u"1792"}, {4, 7, {3, 0, 4}, u"1792"}};
    EXPECT_EQ(sobFacts.facts, expected);
    // The clone has a sender too, so its silence comes from its role: otherwise each ride would be
    // reported once per copy.
    EXPECT_TRUE(cloneFacts.facts.empty());
}

// The answers for an empty seat are zeros, not errors: no peers, address 0 and possessor 0. The
// owner is 0 too, since no product and owner were set.
TEST_F(DswobSeatHelperTest, NobodyRidingGivesNoPilotPeerOrPossessor)
{
    PixRovivVsnPeer* peers[1] = {nullptr};
    EXPECT_EQ(sob.peerSource()->peers(peers, 1), 0);
    EXPECT_EQ(sob.pilotHostAddrSource()->pilotHostAddr(5000), 0u);
    EXPECT_EQ(sob.possessorUpdaterUser()->possessorDoid(), 0u);
    EXPECT_EQ(sob.possessorUpdaterUser()->ownerDoid(), 0u);
}

TEST_F(DswobSeatHelperTest, RidePermissionDecidesRiding)
{
    for (bool allow : {true, false}) {
        SCOPED_TRACE(allow);
        DswobSeatOwner o;
        TestWobClock clock;
        clock.currentStepNumber = 5000;
        DswobSeatHelper seat{&o, &clock, &o};
        Configure(seat, o, &clock);
        seat.setDiraType(DswobStateMachine::DiraSourceOfTruth);
        Wire self;
        self.self = &seat;
        RidePermMan perm;
        perm.allow = allow;
        ScriptedZsAvInfoManager infos;
        FactRecorder facts;
        DswobStateMachine& machine = seat.action().stateMachine();
        machine.setSender(&self);
        machine.setPermMan(&perm);
        ZoneManDouble zones;
        // A manager without zones is still needed: with no zone manager at all the entry's default
        // would decide and the service would not be asked.
        machine.setZoneMan(&zones);
        machine.setAvInfoMan(&infos);
        // The sender goes to the machine and not to the seat. The seat's own report of getting on
        // therefore does not land here, and the list stays empty when riding is allowed.
        machine.setFactSender(&facts);
        seat.setRidePermission(true);
        // The check is placed where the seat is.
        DswobSeatOwner::Avatar place{0x700};
        place.position = Triple(0, 0, 0);
        o.ownPresence = &place;

        ASSERT_TRUE(seat.interactable()->executeNthInteraction(0, &o.first));
        for (int i = 0; i < 40; ++i) {
            clock.advance();
            machine.stepState(clock.currentStepNumber, nullptr, nullptr);
            seat.step(clock.currentStepNumber);
        }
        ASSERT_FALSE(perm.asked.empty());
        EXPECT_EQ(perm.asked[0], u"ObjectRide");
        // A denial leaves the rider at idle, not halfway in the approach or getting on.
        EXPECT_EQ(seat.localState(), allow ? 3 : 0);
        EXPECT_EQ(seat.riderDoidAt(clock.currentStepNumber), allow ? 7u : 0u);
        // A refusal is reported with the ride fact type.
        ASSERT_EQ(facts.facts.empty(), allow);
        if (!allow) {
            EXPECT_EQ(facts.facts[0].code, 94u);
            EXPECT_EQ(facts.facts[0].doid, 7u);
        }
    }
}

// Drives the seat through its part interface, as a container would: run mode, environment, dira
// type and steps all go through the part, not through the helper's own setters.
TEST(DswobSeatHelperPart, RunModeQueriesAndSteppingAsAPart)
{
    DswobSeatOwner o;
    TestWobClock clock;
    clock.currentStepNumber = 5000;
    DswobSeatHelper seat{&o, &clock, &o};
    o.clock = &clock;
    o.seat = &seat;
    Wire self;
    self.self = &seat;
    DswobStateMachine& machine = seat.action().stateMachine();
    machine.setSender(&self);
    machine.setLatency(2);
    seat.setCodeBase(0x46);
    PixSubthob* part = seat.subthob();
    EXPECT_EQ(part->runMode(), RunModeReboot);
    PoxHashingEnvironment* store = NewHashingEnvironment();
    store->setRunMode(RunModeOperating);
    FactRecorder facts;
    // Placed in the environment before the part enters Operating, so that the part can find it
    // there.
    SetDataWarehouseFactSender(store->environment(), &facts);
    part->setEnvironment(store->environment());
    part->setRunMode(RunModeOperating);
    part->setDiraType(DswobStateMachine::DiraSourceOfTruth);
    EXPECT_EQ(part->runMode(), RunModeOperating);

    // Its own faces, then the owner's.
    DswobSeatOwner::Avatar place{0x700};
    o.ownPresence = &place;
    // The seat answers for its own interfaces first and passes other questions to the owner. The
    // third check gets the owner's presence, which shows the passing on.
    EXPECT_EQ(part->queryInterface(InterfaceStringId<PixSubthob>(), 0), part);
    EXPECT_NE(part->queryInterface(InterfaceStringId<PixRovivPilotHostAddrSource>(), -1), nullptr);
    EXPECT_EQ(part->queryInterface(InterfaceStringId<PiWobPresence>(), -1), static_cast<PiWobPresence*>(&place));
    // An interface that neither the seat nor the owner offers through the query gives null, even
    // though the helper has a seat face of its own.
    EXPECT_EQ(part->queryInterface(InterfaceStringId<PiWobSeat>(), -1), nullptr);

    auto run = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            clock.advance();
            machine.stepState(clock.currentStepNumber, nullptr, nullptr);
            // The part's step takes no step number, so the seat has to get the current one from
            // its clock.
            part->step();
        }
    };
    ASSERT_TRUE(seat.interactable()->executeNthInteraction(0, &o.first));
    run(40);
    EXPECT_EQ(seat.localState(), 3);
    EXPECT_EQ(seat.localRider(), static_cast<PiWobRider*>(&o.first));
    // The fact sender came from the environment.
    ASSERT_EQ(facts.facts.size(), 1u);
    EXPECT_EQ(facts.facts[0].code, 3u);

    // Leaving Operating clears the seat, its fact sender among its fields.
    part->setRunMode(RunModeReboot);
    EXPECT_EQ(part->runMode(), RunModeReboot);
    EXPECT_EQ(seat.localRider(), nullptr);
    EXPECT_EQ(seat.localState(), 0);
    part->setRunMode(RunModeOperating);
    part->setDiraType(DswobStateMachine::DiraSourceOfTruth);
    // State 4 is getting off, which a source of truth with a sender reports as code 4. Operating
    // and the role were both restored above, so a count still at 1 means that the sender itself is
    // gone.
    seat.actionUser()->onLocalStateChanged(4, &o.first, false);
    EXPECT_EQ(facts.facts.size(), 1u);
    store->deleteMe();
}

// Only "use" is accepted by name. Getting off has to be asked by index, and an unknown name
// returns false and leaves a log line.
TEST_F(DswobSeatHelperTest, OtherInteractionNamesAreRefusedWithALine)
{
    TestLogCapture log(u"Dswob");
    EXPECT_FALSE(interactable()->executeNamedInteraction(GetStringId(u"getoff"), &owner.first));
    EXPECT_TRUE(log.has(u"DswobSeatHelper::executeNamedInteraction does not take interaction getoff\n", 3));
    // A request would be decided 4 steps after it is made, so ten steps are enough to see that
    // none was.
    run(10);
    EXPECT_TRUE(owner.transitions.empty());
}

TEST_F(DswobSeatHelperTest, InteractionsOfferedToRiderAndOthers)
{
    struct Shown
    {
        DswobSeatOwner::Avatar* avatar;
        bool getOn;
        bool getOff;
    };
    auto check = [&](const std::vector<Shown>& expected) {
        for (const Shown& s : expected) {
            SCOPED_TRACE(s.avatar->id);
            // The count is 2 whoever asks and whatever the state. Whether an entry may be shown
            // comes only from the flag of each interaction.
            EXPECT_EQ(interactable()->numInteractions(s.avatar), 2);
            // Starts as true, so the false expected for index 2 must have been written by the
            // seat.
            bool shown = true;
            EXPECT_EQ(Text(interactable()->interaction(0, s.avatar, &shown)), u"Get On");
            EXPECT_EQ(shown, s.getOn);
            EXPECT_EQ(Text(interactable()->interaction(1, s.avatar, &shown)), u"Get Off");
            EXPECT_EQ(shown, s.getOff);
            EXPECT_EQ(Text(interactable()->interaction(2, s.avatar, &shown)), u"Unknown");
            EXPECT_FALSE(shown);
        }
    };
    check({{&owner.first, true, false}, {&owner.second, true, false}});
    bool shown = true;
    // With no avatar even a valid index gives an empty text instead of "Get On", and the flag is
    // cleared.
    EXPECT_EQ(Text(interactable()->interaction(0, nullptr, &shown)), u"");
    EXPECT_FALSE(shown);

    ASSERT_TRUE(interactable()->executeNthInteraction(0, &owner.first));
    run(40);
    ASSERT_EQ(sob.riderDoidAt(host.clock().currentStepNumber), 7u);
    // The second avatar finds somebody riding: neither is offered.
    check({{&owner.first, false, true}, {&owner.second, false, false}});

    // The owner's refusal hides getting off too.
    owner.allowOff = false;
    check({{&owner.first, false, false}});
    owner.allowOff = true;

    // Getting off walks back to idle.
    ASSERT_TRUE(interactable()->executeNthInteraction(1, &owner.first));
    run(20);
    EXPECT_EQ(sob.localState(), 0);
    EXPECT_EQ(sob.riderDoidAt(host.clock().currentStepNumber), 0u);
    ASSERT_GE(owner.transitions.size(), 5u);
    // Entries 0 to 2 are the way on. Then 34 leads from riding to getting off, and 40 from getting
    // off to idle.
    EXPECT_EQ(owner.transitions[3].doid, 34u);
    EXPECT_EQ(owner.transitions[4].doid, 40u);
    check({{&owner.first, true, false}, {&owner.second, true, false}});
}

// The seat passes the request on even without the privilege and the machine refuses it. The denial
// message is separate and goes to the user at once.
TEST_F(DswobSeatHelperTest, GetOnWithoutMovePrivilegeIsRefusedByTheMachine)
{
    RecordingAvPrivDenials denials;
    sob.setPrivilegeAssistant(&denials);
    owner.first.privilegeWord = 0;
    owner.first.suspendedPrivilege = 2;
    owner.first.suspendedUntil = 77;
    // Returns true although the rider will not get on: the result tells that the interaction was
    // taken, not that it succeeded.
    EXPECT_TRUE(interactable()->executeNthInteraction(0, &owner.first));
    // The privilege assistant tells the user until when.
    EXPECT_EQ(denials.denied, (std::vector<std::string>{"2/77/canMove"}));
    run(40);
    EXPECT_TRUE(owner.transitions.empty());
    EXPECT_EQ(sob.localRider(), nullptr);
    // Getting off and a rider that may move tell nothing.
    EXPECT_TRUE(interactable()->executeNthInteraction(1, &owner.first));
    owner.first.privilegeWord = 0x4;
    EXPECT_TRUE(interactable()->executeNthInteraction(0, &owner.first));
    // Neither of the last two requests added a denial: getting off is not tied to the privilege,
    // and the last one was made with the bit 0x4 set again.
    EXPECT_EQ(denials.denied.size(), 1u);
}

TEST_F(DswobSeatHelperTest, RiderThatLosesMovePrivilegeIsAskedOffWithinThirtySteps)
{
    ASSERT_TRUE(interactable()->executeNthInteraction(0, &owner.first));
    clone.forceRider(5000, 7);
    run(40);
    ASSERT_EQ(sob.localState(), 3);
    ASSERT_EQ(clone.localState(), 3);
    owner.first.privilegeWord = 0;
    // The clone's copy of the rider loses the privilege as well, so a clone that acted on its own
    // would show up in its owner's list.
    cloneOwner.first.privilegeWord = 0;
    const s64 lost = host.clock().currentStepNumber;
    run(30);
    // Exactly one request within the thirty steps: the rider is found once and not asked again at
    // every step.
    ASSERT_EQ(owner.getOffs.size(), 1u);
    EXPECT_EQ(owner.getOffs[0].doid, 7u);
    EXPECT_LE(owner.getOffs[0].step, 0);
    run(20);
    EXPECT_EQ(sob.localState(), 0);
    // The loss is at 5040, so the last transition, back to idle, may come no later than 5080: 30
    // steps to notice and 10 to get off.
    EXPECT_LE(owner.transitions.back().step, lost + 30 + 10);
    // The clone leaves it to the source of truth.
    EXPECT_TRUE(cloneOwner.getOffs.empty());
}

TEST_F(DswobSeatHelperTest, LostRiderOrRidingViolationForcesOff)
{
    struct Case
    {
        bool notice;
        u8 permissionState;
        bool forced;
    };
    // A channel notice frees the seat whatever the state. A violation does so only for riding,
    // state 3; one for getting on, state 2, leaves the rider where he is.
    const Case cases[] = {{true, 0, true}, {false, 3, true}, {false, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.permissionState));
        DswobSeatOwner o;
        TestWobClock clock;
        clock.currentStepNumber = 6000;
        DswobSeatHelper seat{&o, &clock, &o};
        Configure(seat, o, &clock);
        seat.setDiraType(DswobStateMachine::DiraSourceOfTruth);
        // Forced states apply when the seat steps.
        auto step = [&] {
            clock.advance();
            seat.action().stateMachine().stepState(clock.currentStepNumber, nullptr, nullptr);
            seat.step(clock.currentStepNumber);
        };
        // Seats the rider without a request, so no approach or permission stands between the start
        // and the case under test.
        seat.forceRider(6001, 7);
        for (int i = 0; i < 10; ++i)
            step();
        ASSERT_EQ(seat.riderDoidAt(6010), 7u);
        if (c.notice)
            seat.actionUser()->channelNotice(6011, 7);
        else
            seat.actionUser()->onPermissionViolation(6011, c.permissionState, 7);
        step();
        step();
        EXPECT_EQ(seat.riderDoidAt(6012), c.forced ? 0u : 7u);
        // The owner hears the step of the notice and the rider's doid once, or nothing at all if
        // the rider stays.
        const std::vector<Call> expected = c.forced ? std::vector<Call>{{6011, 7}} : std::vector<Call>{};
        EXPECT_EQ(o.forcedOff, expected);
    }
}

TEST_F(DswobSeatHelperTest, RidingLastsOnlyWithASkeleton)
{
    for (bool skeleton : {true, false}) {
        owner.lendsSkeleton = skeleton;
        DswobStateConfig config{};
        sob.actionUser()->stateParameters(&owner.first, 3, &config);
        // Without a skeleton riding has a duration of 0, so the state cannot hold and the seat
        // moves on from it.
        EXPECT_EQ(config.duration, skeleton ? DswobUnlimitedDuration : 0);
        sob.actionUser()->stateParameters(&owner.first, 2, &config);
        // Getting on keeps its 5 steps either way; these are the steps between 5024 and 5029 in
        // the ride above.
        EXPECT_EQ(config.duration, 5);
    }
}

TEST_F(DswobSeatHelperTest, SeatFaceAsksTheOwner)
{
    owner.passOn = false;
    owner.canGetOn = false;
    sob.seat()->getOn(&owner.first, 0);
    // The seat asks the owner first, and after a no the owner's get-on is not called.
    EXPECT_TRUE(owner.getOns.empty());
    owner.canGetOn = true;
    sob.seat()->getOn(&owner.first, 0);
    sob.seat()->getOn(nullptr, 0);
    sob.seat()->getOff(&owner.second, 12);
    // One entry from three attempts: the refused call and the null rider left no trace.
    EXPECT_EQ(owner.getOns, (std::vector<Call>{{0, 7}}));
    // Getting off is handed to the owner with the step and the avatar as given, although doid 8 is
    // not riding. The seat makes no check of its own here.
    EXPECT_EQ(owner.getOffs, (std::vector<Call>{{12, 8}}));
    EXPECT_EQ(sob.seat()->seatKind(), 1u);
    sob.setSeatKind(2);
    EXPECT_EQ(sob.seat()->seatKind(), 2u);
    EXPECT_EQ(sob.seat()->seatValue0(), 0.0);
}

// The floating menu: getting on an empty seat, getting off for its own rider, in the seat kind's
// words; a click goes to the owner's get-on or get-off.
TEST_F(DswobSeatHelperTest, MenuEntryGetsOnAnEmptySeatAndOffTheRidersOwn)
{
    owner.seat = &sob;
    PixGuiManNotifierSource* menu = sob.notifierSource();
    // Kind and flag are filled with 9 first, a value no entry is expected to have, so the checks
    // see what the menu wrote and not leftovers.
    auto entry = [&](PiWobAvatar* avatar, GuiManNotifierRecord* r) {
        r->kind = 9;
        r->flag = 9;
        return menu->notifier(avatar, r);
    };
    GuiManNotifierRecord r;
    EXPECT_FALSE(entry(nullptr, &r));
    ASSERT_TRUE(entry(&owner.first, &r));
    EXPECT_EQ(r.kind, 2);
    EXPECT_EQ(r.range, 5.0);
    EXPECT_EQ(r.flag, 1);
    EXPECT_EQ(std::u16string(r.text.chars()), u"Sit");
    // The click goes to the owner's get-on with step 0, and this time the owner carries it out:
    // the rider is seated after the run.
    menu->clicked(&owner.first);
    EXPECT_EQ(owner.getOns, (std::vector<Call>{{0, 7}}));
    run(40);
    ASSERT_EQ(sob.localRider(), static_cast<PiWobRider*>(&owner.first));
    // Somebody rides: nobody is offered to get on.
    EXPECT_FALSE(entry(&owner.second, &r));
    // The rider is not offered getting off while the owner's menu is set to offer getting on. The
    // switch below changes which of the two is considered.
    EXPECT_FALSE(entry(&owner.first, &r));
    owner.menuOffersGetOn = false;
    EXPECT_FALSE(entry(&owner.second, &r));
    ASSERT_TRUE(entry(&owner.first, &r));
    EXPECT_EQ(r.kind, 2);
    // The flag tells the two entries apart: 1 for getting on, 0 for getting off. The kind is 2 for
    // both.
    EXPECT_EQ(r.flag, 0);
    EXPECT_EQ(std::u16string(r.text.chars()), u"Get Up");
    menu->clicked(&owner.second);
    // A click by somebody who is not the rider is dropped and cannot throw the rider off.
    EXPECT_TRUE(owner.getOffs.empty());
    menu->clicked(&owner.first);
    EXPECT_EQ(owner.getOffs, (std::vector<Call>{{0, 7}}));

    // The words of the other kinds; a kind without words still gives its entry.
    struct Words
    {
        u32 kind;
        std::u16string off;
    };
    // No step has run since the click, so the rider is still seated and the get-off words can be
    // read for each kind. Kind 4 has no words, yet the entry is given with an empty text.
    for (const Words& w : {Words{2, u"Get Off"}, Words{3, u"Take off"}, Words{4, u""}}) {
        sob.setSeatKind(w.kind);
        ASSERT_TRUE(entry(&owner.first, &r)) << w.kind;
        EXPECT_EQ(r.text.chars() ? std::u16string(r.text.chars()) : std::u16string(), w.off) << w.kind;
    }
    // Now the click takes effect and the seat empties, which the get-on words below need.
    run(40);
    ASSERT_EQ(sob.localRider(), nullptr);
    owner.menuOffersGetOn = true;
    for (const Words& w : {Words{2, u"Get In"}, Words{3, u"Put On"}}) {
        sob.setSeatKind(w.kind);
        ASSERT_TRUE(entry(&owner.second, &r)) << w.kind;
        EXPECT_EQ(std::u16string(r.text.chars()), w.off) << w.kind;
    }
}

// The clone has an owner of its own and receives nothing but the decided records. From these it
// must arrive at the same rider and state for each past step.
TEST_F(DswobSeatHelperTest, CloneFollowsTheRiderStepByStep)
{
    ASSERT_TRUE(interactable()->executeNthInteraction(0, &owner.first));
    run(45);
    const s64 now = host.clock().currentStepNumber;
    // The last two steps are left out, because records need 2 steps to reach the clone: at 5045
    // the comparison ends with 5043.
    for (s64 s = 5001; s <= now - 2; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(clone.riderDoidAt(s), sob.riderDoidAt(s));
        s64 a = 0;
        s64 b = 0;
        EXPECT_EQ(clone.stateAt(s, &a), sob.stateAt(s, &b));
    }
    EXPECT_EQ(clone.localState(), 3);
    EXPECT_EQ(clone.localRider(), static_cast<PiWobRider*>(&cloneOwner.first));
    // The same list as on the source of truth, again with nothing skipped: the records came early
    // enough for the clone to go through every state.
    const std::vector<Local> locals = {{1, 7, false}, {2, 7, false}, {3, 7, false}};
    EXPECT_EQ(cloneOwner.locals, locals);
}

}  // namespace

namespace {

TEST_F(DswobSeatHelperTest, RiderDoidFaceAnswersOnlyWhileSomebodyRides)
{
    PixDswobRiderDoidSource* riders = sob.riderDoidSource();
    EXPECT_EQ(riders->riderDoidAtStep(5000), 0u);
    // For an empty seat both ways of asking give 0, so a caller cannot tell from this value alone
    // whether the step was known.
    EXPECT_EQ(riders->riderDoidAtStepIfKnown(5000), 0u);
    ASSERT_TRUE(interactable()->executeNthInteraction(0, &owner.first));
    run(40);
    const s64 now = host.clock().currentStepNumber;
    EXPECT_EQ(riders->riderDoidAtStep(now), 7u);
    EXPECT_EQ(riders->riderDoidAtStepIfKnown(now), 7u);
    EXPECT_EQ(clone.riderDoidSource()->riderDoidAtStep(now), 7u);
    // Before the request was decided nobody rode.
    EXPECT_EQ(riders->riderDoidAtStep(5002), 0u);
}

// Setting the state manager registers the seat's peer source with it, once and as the same object
// that the seat hands out.
TEST_F(DswobSeatHelperTest, StateManGetsThePeerSource)
{
    RowStateMan log;
    sob.setStateMan(&log);
    ASSERT_EQ(log.peerSources.size(), 1u);
    EXPECT_EQ(log.peerSources[0], sob.peerSource());
}

// This seat is made without a clock or a user. The user is set by hand, the clock comes from the
// environment, and the object ends through its part's release instead of a destructor call.
TEST(DswobSeatHelperFactory, MadeInRebootCarriesItsPossessorUpdaterAndIsFreedOnRelease)
{
    DswobSeatOwner o;
    TestWobClock clock;
    clock.currentStepNumber = 5000;
    o.clock = &clock;
    DswobSeatHelper* seat = NewDswobSeatHelper();
    seat->setUser(&o);
    o.seat = seat;
    PixSubthob* part = seat->subthob();
    EXPECT_EQ(part->runMode(), RunModeReboot);
    EXPECT_EQ(seat->possessorUpdater(), nullptr);
    seat->setUsesPossessorUpdater(false);
    EXPECT_EQ(seat->possessorUpdater(), nullptr);
    seat->setUsesPossessorUpdater(true);
    PixSubthob* updater = seat->possessorUpdater();
    ASSERT_NE(updater, nullptr);
    // Asking a second time keeps the updater already made, so pointers handed out before stay
    // good.
    seat->setUsesPossessorUpdater(true);
    EXPECT_EQ(seat->possessorUpdater(), updater);

    PoxHashingEnvironment* store = NewHashingEnvironment();
    store->setRunMode(RunModeOperating);
    // Must be in the environment before the part is switched to Operating and stepped, as nothing
    // else gives this seat a clock.
    SetWobClock(store->environment(), &clock);
    part->setEnvironment(store->environment());
    part->setRunMode(RunModeOperating);
    EXPECT_EQ(part->runMode(), RunModeOperating);
    // The updater was not switched by the test: it follows the run mode of the seat that carries
    // it, and leaves Operating with it below.
    EXPECT_EQ(updater->runMode(), RunModeOperating);
    for (int i = 0; i < 3; ++i) {
        clock.advance();
        part->step();
    }
    // The updater reports the rider at the owner's presentation step: nobody.
    EXPECT_EQ(seat->possessorUpdaterUser()->possessorDoid(), 0u);
    part->setRunMode(RunModeReboot);
    EXPECT_NE(updater->runMode(), RunModeOperating);
    // After this neither the seat nor its updater may be used. The environment is deleted only
    // afterwards, so it outlives the part that was given it.
    part->releaseSubthob();
    store->deleteMe();
}

// Riders found through a doid map that the machine watches them in.
struct MapRiders final : PixDswobPresenceLookup
{
    PiWobPresence* findPresence(u64 doid) override
    {
        // The cast fits only because riders are offered to the map as PiWobPresence pointers;
        // offering one as another type would make the address wrong.
        return static_cast<PiWobPresence*>(map.interfaceOfDoid(doid, InterfaceStringId<PiWobPresence>(), -1));
    }
    PixDoidDiraMap* presenceDoidMap() override { return &map; }
    AnsweringDoidDiraMap map;
};

// A rider whose object ends while seated is never called again: the seat shows nobody (without
// effects), offers no physics peer and asks nobody off; a rider back under the doid is seated
// again as a late joiner sees it, and one that stays gone is dropped by the source of truth.
TEST(DswobSeatHelperPresences, ARiderWhoseObjectEndsWhileSeatedIsNeverCalledAgain)
{
    DswobSeatOwner o;
    TestWobClock clock;
    clock.currentStepNumber = 6000;
    MapRiders riders;
    // Held by a unique pointer so that the test chooses the moment the rider's object ends.
    auto rider = std::make_unique<DswobSeatOwner::Avatar>(7);
    riders.map.offer<PiWobPresence>(7, static_cast<PiWobPresence*>(rider.get()));
    DswobSeatHelper seat{&o, &clock, &riders};
    Configure(seat, o, &clock);
    seat.setDiraType(DswobStateMachine::DiraSourceOfTruth);
    const auto run = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            clock.advance();
            seat.action().stateMachine().stepState(clock.currentStepNumber, nullptr, nullptr);
            seat.step(clock.currentStepNumber);
        }
    };
    PixRovivVsnPeer* peer = nullptr;
    seat.forceRider(6001, 7);
    run(10);
    ASSERT_EQ(seat.localState(), 3);
    ASSERT_EQ(seat.localRider(), static_cast<PiWobRider*>(rider.get()));
    ASSERT_EQ(seat.peerSource()->peers(&peer, 1), 1);

    // The map is told first and the object destroyed second. The other way round, the map would
    // for a moment hand out a pointer to a destroyed rider.
    riders.map.end(7);
    rider.reset();
    // No step has run since the end: the rider is gone from the answers at once, not at the next
    // step.
    EXPECT_EQ(seat.localRider(), nullptr);
    EXPECT_EQ(seat.peerSource()->peers(&peer, 1), 0);
    // Remembers how many changes the owner has seen, so that only those after the rider's end are
    // compared.
    const size_t seen = o.locals.size();
    run(40);  // past a privilege check
    EXPECT_EQ(seat.localState(), 0);
    EXPECT_EQ(seat.localRider(), nullptr);
    EXPECT_EQ(seat.riderAt(clock.currentStepNumber), nullptr);
    // A single change, to idle with no rider and with effects skipped, although forty steps
    // passed.
    EXPECT_EQ(std::vector<Local>(o.locals.begin() + seen, o.locals.end()), (std::vector<Local>{{0, 0, true}}));
    EXPECT_TRUE(o.getOffs.empty());

    // Back under the same doid: looked up again, it rides again.
    auto back = std::make_unique<DswobSeatOwner::Avatar>(7);
    riders.map.offer<PiWobPresence>(7, static_cast<PiWobPresence*>(back.get()));
    // No new request or force is made: the seat still has doid 7 on record and finds the new
    // object under it.
    run(3);
    EXPECT_EQ(seat.localState(), 3);
    EXPECT_EQ(seat.localRider(), static_cast<PiWobRider*>(back.get()));
    // Effects are skipped again, so the return looks like joining a ride in progress and not like
    // getting on.
    EXPECT_EQ(o.locals.back(), (Local{3, 7, true}));

    // Gone for good: nothing is told to it, and the source of truth lets the seat go.
    riders.map.end(7);
    back.reset();
    run(DswobActionHelper::MissingPresenceLimit + 10);
    EXPECT_EQ(seat.localState(), 0);
    // The state was 0 in the first absence too. What is new is that the doid is gone from the
    // record, so a rider returning now would not be seated.
    EXPECT_EQ(seat.riderDoidAt(clock.currentStepNumber), 0u);
    // Switched off while the owner, the clock and the map still exist; all three outlive the seat,
    // which was declared after them.
    seat.setOperating(false);
}

}  // namespace
