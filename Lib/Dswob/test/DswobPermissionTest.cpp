// Permission entries on the source of truth: a denied permission refuses the transition, checks
// of one state within 8 steps reuse the answer, the periodic re-check runs on every ninth step and
// waits 40 steps after a failure, the service is asked with the avatar, the product, the owner, the
// zone and the product type, and without one of the services or a presence the entry's default
// decides.
#include "Dswob/DswobStateMachine.h"
#include "Dswob/DswobStateMachineDasp.h"

#include "Dob/DobFunctions.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "DomainRun.h"
#include "ZamtaCore/Fatal.h"
#include "DswobToggleOwner.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Perm/PermMan.h"
#include "Perm/PixPermAvatarHelper.h"
#include "ScriptedZsAvInfoManager.h"
#include "TestLogCapture.h"
#include "TestWobClock.h"
#include "PresenceFactRecorder.h"
#include "ZoneDouble.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Keeps the arguments of the latest check and answers from the allow switch, so a test can change
// the verdict between two requests. Binding names are copied into owned strings, since the tests
// read them after the call has returned and its array may be gone.
class ScriptedPermMan final : public PixPermMan
{
public:
    ScriptValue checkPerm(const WChar* action, const Triple& position, int count, const PermissionBinding* bindings,
                          const ScriptValue&, bool) override
    {
        ++calls;
        lastAction = action;
        lastPosition = position;
        lastCount = count;
        // Without the clear the bindings of earlier checks would pile up, and a size of 5 would no
        // longer describe one call.
        lastBindings.clear();
        for (int i = 0; i < count; ++i)
            lastBindings.push_back({bindings[i].name, bindings[i].binding});
        return ScriptValue(allow ? 1 : 0);
    }
    struct Binding
    {
        std::string name;
        ScriptValue value;
    };
    std::vector<Binding> lastBindings;
    int calls = 0;
    bool allow = true;
    std::u16string lastAction;
    Triple lastPosition{0, 0, 0};
    int lastCount = 0;
};

// Collects the privilege names reported to the avatar, in order of arrival. Each becomes an owned
// string, so the name passed in must be a terminated string and not null.
class AvatarHelperRecorder final : public PixPermAvatarHelper
{
public:
    void reportPermissionViolation(const WChar* privilege) override { reported.emplace_back(privilege); }
    std::vector<std::u16string> reported;
};

// Stores each danim whole, as one byte vector. The number of vectors serves as the number of
// records the machine sent, and the stored bytes can be demarshalled later, starting at byte 0.
class Recorder final : public PixDswobStateMachineSender
{
public:
    void sendDeve(const u8*, u32) override {}
    void sendDanim(const u8* bytes, u32 length) override { danims.emplace_back(bytes, bytes + length); }
    std::vector<std::vector<u8>> danims;
};

// Zones: one zone around the origin out to 10 m on x; outside it none.
struct ZoneMap
{
    // The zone manager is given a pointer to the sibling member, so a copied ZoneMap would still
    // point at the zone of its source. Keep the object in place once it is made.
    ZoneMap()
    {
        near.doidValue = 0x2000;
        // Only x is compared, and there is no lower bound: (9, 9, 9) lies in the zone, (10, 0, 0)
        // does not. The positions used in these tests all have x below 10.
        near.containsFn = [](const Triple& p) { return p.x() < 10; };
        man.zones = {&near};
    }
    ZoneDouble near;
    ZoneManDouble man;
};

// Made at the first call and then shared by every test that names no zones of its own. What one
// test leaves in it is seen by the next, so tests that count the positions asked bring their own
// ZoneMap.
ZoneMap& SharedZones()
{
    static ZoneMap zones;
    return zones;
}

ScriptedZsAvInfoManager& SharedInfos()
{
    static ScriptedZsAvInfoManager infos;
    return infos;
}

// A source of truth guarding state 1 with "ObjectCarry".
void SetUpSob(DswobStateMachine& m, DswobToggleOwner& owner, PixDswobStateMachineSender* sender, PixPermMan* perm,
              DswobPermissionEntry entry, PixZoneMan* zones = &SharedZones().man,
              PixZsAvInfoManager* infos = &SharedInfos())
{
    m.setPresenceLookup(&owner);
    m.setDiraType(DswobStateMachine::DiraSourceOfTruth);
    m.setOperating(true);
    m.setSender(sender);
    m.setPermMan(perm);
    m.setZoneMan(zones);
    m.setAvInfoMan(infos);
    // The guarded state and the permission name are set here for all tests, over whatever the
    // caller filled in. The entry came by value, so the caller's own copy keeps its fields.
    entry.state = 1;
    entry.permission = u"ObjectCarry";
    m.setStatePermission(entry);
}

// A source of truth with the services given (null: absent); the working ones answer against the
// entry's default.
struct ServiceCase
{
    // The machine is the last member, so it is built after the owner it points to and is destroyed
    // before the owner, the services and the sender.
    ServiceCase(WobClock* clock, u32 fallback) : m{&o, clock}
    {
        // The service is set to contradict the default. With fallback 0 it allows, so one danim
        // means the service decided and none means the default did; with fallback 1 it denies, and
        // the meaning is reversed.
        service.allow = fallback == 0;
        e.defaultResult = fallback;
    }
    // A null argument is passed on as it is. The shared zones and infos are default arguments of
    // SetUpSob and step in only when an argument is left out, not when it is null.
    void setUp(PixPermMan* perm, PixZoneMan* zoneMan, PixZsAvInfoManager* avInfoMan)
    {
        SetUpSob(m, o, &r, perm, e, zoneMan, avInfoMan);
    }

    DswobToggleOwner o;
    ScriptedPermMan service;
    ScriptedZsAvInfoManager infos;
    ZoneMap zones;
    Recorder r;
    DswobPermissionEntry e;
    DswobStateMachine m;
};

// Builds a request by the presence with doid 7 for the given state, to take effect at the given
// step.
DswobStateMachineDeve Request(u8 state, s64 step)
{
    DswobStateMachineDeve d{};
    d.code = 16;
    // The record carries only the low 12 bits of the step: 5010 becomes 5010 - 4096 = 914. The
    // machine works out the full number again, as the logged "Step 5017" in the first test shows.
    d.transitionRequest = {3, static_cast<u32>(step & 0xFFF), state, 7};
    return d;
}

// One guarded source of truth at step 5000, with a service that allows until a test says
// otherwise. Its entry has a default of 1 and the periodic re-check switched on.
class DswobPermissionTest : public ::testing::Test
{
protected:
    DswobPermissionTest()
    {
        clock.currentStepNumber = 5000;
        DswobPermissionEntry carry;
        carry.defaultResult = 1;
        carry.recheck = true;
        SetUpSob(sob, owner, &wire, &perm, carry);
    }

    void ask(u8 state, s64 step) { sob.receiveDeve(7, Request(state, step)); }

    TestWobClock clock;
    DswobToggleOwner owner;
    ScriptedPermMan perm;
    PresenceFactRecorder facts;
    AvatarHelperRecorder avatar;
    Recorder wire;
    // Declared last, so that it is destroyed first: the machine holds pointers to the clock, the
    // owner, the service and the sender above.
    DswobStateMachine sob{&owner, &clock};
};

// Follows one remembered denial through its lifetime: asked at 5010, reused at 5017 (7 steps on),
// asked afresh at 5018 (8 steps on).
TEST_F(DswobPermissionTest, DeniedCheckRefusesAndIsRememberedForEightSteps)
{
    TestLogCapture log(u"Dswob");
    perm.allow = false;
    ask(1, 5010);
    EXPECT_EQ(perm.calls, 1);
    EXPECT_EQ(perm.lastAction, u"ObjectCarry");
    EXPECT_EQ(perm.lastPosition.x(), 1.0);
    EXPECT_EQ(perm.lastCount, 5);
    EXPECT_TRUE(log.contains(std::string("Illegal transition: Permission check failed")));
    EXPECT_TRUE(wire.danims.empty());

    // 7 steps later: refused from memory, the service is not asked.
    perm.allow = true;
    // The service would allow by now, so a refusal at this step can come only from the remembered
    // answer.
    ask(1, 5017);
    EXPECT_EQ(perm.calls, 1);
    EXPECT_TRUE(log.contains(std::string("Illegal transition: Step 5017 Already checked permission to state 1 at step 5010")));
    EXPECT_TRUE(wire.danims.empty());
    // 8 steps later the service is asked again and allows.
    ask(1, 5018);
    EXPECT_EQ(perm.calls, 2);
    EXPECT_EQ(wire.danims.size(), 1u);
}

TEST_F(DswobPermissionTest, PassedCheckIsReusedAndOwnerPreCheckDenies)
{
    ask(1, 5010);
    ASSERT_EQ(wire.danims.size(), 1u);
    EXPECT_EQ(perm.calls, 1);
    // Another machine whose owner denies first: the service is never asked.
    DswobToggleOwner strict;
    strict.approve = false;
    DswobStateMachine m{&strict, &clock};
    DswobPermissionEntry e;
    e.defaultResult = 1;
    e.ownerPreCheck = true;
    SetUpSob(m, strict, &wire, &perm, e);
    m.receiveDeve(7, Request(1, 5010));
    // Both counts are left over from the request to the fixture's machine. The second machine
    // shares the service and the sender, so a check or a decision of its own would raise one of
    // them to 2.
    EXPECT_EQ(perm.calls, 1);
    EXPECT_EQ(wire.danims.size(), 1u);
}

// With no permission service the number of danims equals the default: 0 refuses and sends nothing,
// 1 lets the transition through and sends one.
TEST_F(DswobPermissionTest, DefaultDecidesWithoutTheService)
{
    DswobToggleOwner o;
    for (u32 fallback : {0u, 1u}) {
        // A new machine for each default, so that neither a transition already made nor a
        // remembered answer reaches the second round.
        DswobStateMachine m{&o, &clock};
        Recorder r;
        DswobPermissionEntry e;
        e.defaultResult = fallback;
        SetUpSob(m, o, &r, nullptr, e);
        m.receiveDeve(7, Request(1, 5010));
        EXPECT_EQ(r.danims.size(), fallback) << fallback;
    }
}

TEST_F(DswobPermissionTest, FiveArgumentsReachTheService)
{
    ScriptedZsAvInfoManager infos;
    // Zones and infos of its own: the list of asked positions must start empty for the count of
    // one below to hold.
    ZoneMap zones;
    DswobStateMachine m{&owner, &clock};
    DswobPermissionEntry e;
    // With a default of 0 the single danim expected below can come only from the service's answer.
    e.defaultResult = 0;
    SetUpSob(m, owner, &wire, &perm, e, &zones.man, &infos);
    m.setProductAndOwner({4242, 0x900});
    m.receiveDeve(7, Request(1, 5010));
    ASSERT_EQ(perm.calls, 1);
    EXPECT_EQ(wire.danims.size(), 1u);
    EXPECT_EQ(perm.lastCount, 5);
    // Asserted, not just expected, because the lines below index the bindings up to 4.
    ASSERT_EQ(perm.lastBindings.size(), 5u);
    const char* names[] = {"av", "productId", "owner", "zone", "productType"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(perm.lastBindings[i].name, names[i]);
    // The presence (doid 7) standing at (1, 2, 3), the owner 0x900, the zone there.
    ASSERT_NE(infos.infoOf(7), nullptr);
    ASSERT_NE(infos.infoOf(0x900), nullptr);
    // Compares addresses: the service must receive the very info object that the manager handed
    // out for doid 7, not an equal one.
    EXPECT_EQ(static_cast<void*>(perm.lastBindings[0].value), static_cast<void*>(infos.infoOf(7)));
    EXPECT_EQ(infos.infoOf(7)->doid(), 7u);
    EXPECT_TRUE(perm.lastBindings[1].value.isNumber());
    EXPECT_EQ(static_cast<double>(perm.lastBindings[1].value), 4242.0);
    EXPECT_EQ(static_cast<void*>(perm.lastBindings[2].value), static_cast<void*>(infos.infoOf(0x900)));
    // The zone is converted to PixZone first and only then to a plain address. A derived object
    // and its base can start at different addresses, and the binding holds the base pointer.
    EXPECT_EQ(static_cast<void*>(perm.lastBindings[3].value), static_cast<void*>(static_cast<PixZone*>(&zones.near)));
    ASSERT_EQ(zones.man.asked.size(), 1u);
    EXPECT_EQ(zones.man.asked[0].x(), 1.0);
    EXPECT_EQ(zones.man.asked[0].y(), 2.0);
    EXPECT_EQ(zones.man.asked[0].z(), 3.0);
    ASSERT_TRUE(perm.lastBindings[4].value.isString());
    EXPECT_EQ(std::string(static_cast<const char*>(perm.lastBindings[4].value)), "isSwob");
}

// Takes away one of the four things a check needs at a time, under both defaults. The service must
// not be called even when it is present and only something else is lacking.
TEST_F(DswobPermissionTest, EachMissingServiceOrPresenceLeavesTheDefault)
{
    enum class Missing { PermMan, ZoneMan, AvInfoMan, Presence };
    for (Missing missing : {Missing::PermMan, Missing::ZoneMan, Missing::AvInfoMan, Missing::Presence}) {
        for (u32 fallback : {0u, 1u}) {
            // The trace number packs both loops: 21 is the third kind of absence (AvInfoMan) with
            // fallback 1.
            SCOPED_TRACE(static_cast<int>(missing) * 10 + static_cast<int>(fallback));
            ServiceCase c(&clock, fallback);
            c.setUp(missing == Missing::PermMan ? nullptr : &c.service, missing == Missing::ZoneMan ? nullptr : &c.zones.man,
                    missing == Missing::AvInfoMan ? nullptr : &c.infos);
            // The requester's presence object is not known here.
            if (missing == Missing::Presence)
                c.o.missingDoid = 7;
            c.m.receiveDeve(7, Request(1, 5010));
            EXPECT_EQ(c.service.calls, 0);
            // The service is set to answer the opposite, so a count equal to the fallback proves
            // that the default decided.
            EXPECT_EQ(c.r.danims.size(), fallback);
        }
    }
}

// An action step of 0 takes the requester's place at the requester's own step. Any other action
// step takes the place of the owner's own presence at that step. When the chosen place is unknown,
// no other one is tried.
TEST_F(DswobPermissionTest, PositionIsTakenAtTheActionStepOrThePresencesOwnStep)
{
    // The requester stands at (4, 0, 0) at its own step 50 and at (6, 0, 0) at step 40; its
    // current position is (1, 2, 3). The owner's own presence stands at (8, 0, 0) at step 40.
    enum class Own { None, KnowsStep40, KnowsOnlyStep50 };
    struct Case
    {
        s64 actionStep;
        Own own;
        bool requesterKnown;
        double expectedX;  // < 0: the position is unknown and the default decides
    };
    // The x values tell the sources apart: 4 is the requester at step 50, 8 the owner's presence
    // at step 40. The last two rows stay unknown although the requester has a place at step 40,
    // where x is 6.
    const Case cases[] = {
        {0, Own::None, true, 4.0},
        {0, Own::KnowsStep40, true, 4.0},
        {40, Own::KnowsStep40, true, 8.0},
        {0, Own::None, false, -1.0},
        {40, Own::None, true, -1.0},
        {40, Own::KnowsOnlyStep50, true, -1.0},
    };
    int n = 0;
    for (const Case& k : cases) {
        for (u32 fallback : {0u, 1u}) {
            SCOPED_TRACE(n * 10 + static_cast<int>(fallback));
            ServiceCase c(&clock, fallback);
            SteppedPresence own;
            own.doid = 0x500;
            // A current position unlike every expected one: if it were used in place of the
            // position at the action step, x would come out as 9.
            own.current = Triple(9, 9, 9);
            if (k.own == Own::KnowsStep40)
                own.place(60, {{40, Triple(8, 0, 0)}});
            if (k.own == Own::KnowsOnlyStep50)
                own.place(60, {{50, Triple(8, 0, 0)}});
            c.o.ownPresence = k.own == Own::None ? nullptr : &own;
            c.o.action = k.actionStep;
            // Both branches leave the requester's own step at 50. In the second only step 40 has a
            // place, so a lookup at 50 finds nothing.
            if (k.requesterKnown)
                c.o.requester().place(50, {{40, Triple(6, 0, 0)}, {50, Triple(4, 0, 0)}});
            else
                c.o.requester().place(50, {{40, Triple(6, 0, 0)}});
            c.setUp(&c.service, &c.zones.man, &c.infos);
            c.m.receiveDeve(7, Request(1, 5010));
            if (k.expectedX < 0) {
                EXPECT_EQ(c.service.calls, 0);
                // An unknown position ends the check before the zones are consulted, not merely
                // before the service is.
                EXPECT_TRUE(c.zones.man.asked.empty());
                EXPECT_EQ(c.r.danims.size(), fallback);
            } else {
                ASSERT_EQ(c.zones.man.asked.size(), 1u);
                EXPECT_EQ(c.zones.man.asked[0].x(), k.expectedX);
                EXPECT_EQ(c.zones.man.asked[0].y(), 0.0);
                EXPECT_EQ(c.service.calls, 1);
                EXPECT_EQ(c.service.lastPosition.x(), k.expectedX);
                // The service answers against the default.
                EXPECT_EQ(c.r.danims.size(), fallback == 0 ? 1u : 0u);
            }
        }
        ++n;
    }
}

// Services that fault at their first call, each made in a domain of its own.
struct FaultingPermMan final : PixPermMan
{
    ScriptValue checkPerm(const WChar*, const Triple&, int, const PermissionBinding*, const ScriptValue&, bool) override
    {
        RaiseAccessFault();
    }
};

// Breaks with a C++ exception while the other two raise an access fault, so both kinds of failure
// pass through the same handling.
struct FaultingZones final : ZoneManDouble
{
    PixZoneIterator* zonesAt(const Triple&) override { throw std::runtime_error("zones broke"); }
};

struct FaultingInfos final : PixZsAvInfoManager
{
    PixZsAvInfo* getZsAvInfo(u64) override { RaiseAccessFault(); }
};

TEST_F(DswobPermissionTest, ServiceThatFaultsLeavesTheDefaultAndIsForgotten)
{
    FidEnableFidsInThread();
    enum class Broken { PermMan, ZoneMan, AvInfoMan };
    for (Broken broken : {Broken::PermMan, Broken::ZoneMan, Broken::AvInfoMan}) {
        for (u32 fallback : {0u, 1u}) {
            SCOPED_TRACE(static_cast<int>(broken) * 10 + static_cast<int>(fallback));
            ServiceCase c(&clock, fallback);
            // The casts give both arms of each choice a common pointer type; two unrelated derived
            // classes would not compile. Only the service under test is made in its own domain,
            // the others are members of the case.
            c.setUp(broken == Broken::PermMan ? NewInOwnDomain<FaultingPermMan>() : static_cast<PixPermMan*>(&c.service),
                    broken == Broken::ZoneMan ? NewInOwnDomain<FaultingZones>() : static_cast<PixZoneMan*>(&c.zones.man),
                    broken == Broken::AvInfoMan ? NewInOwnDomain<FaultingInfos>()
                                                : static_cast<PixZsAvInfoManager*>(&c.infos));
            TestLogCapture log(u"Dswob");
            c.m.receiveDeve(7, Request(1, 5010));
            EXPECT_EQ(c.r.danims.size(), fallback);
            EXPECT_EQ(log.count(u"a permission service faulted; it is not asked again"), 1);
            // A later check does not touch the ended service again.
            c.m.receiveDeve(7, Request(1, 5030));
            // Step 5030 is 20 past the first check, beyond the 8 steps an answer is remembered.
            // The log count staying at 1 therefore shows that the service was dropped, not that an
            // old answer was reused.
            EXPECT_EQ(log.count(u"a permission service faulted; it is not asked again"), 1);
            // Holds in all three cases: either the scripted service was replaced by the broken
            // one, or the failure of the zones or infos ended the check before it.
            EXPECT_EQ(c.service.calls, 0);
        }
    }
}

TEST_F(DswobPermissionTest, PeriodicCheckEveryNinthStepAndFortyAfterAFailure)
{
    ask(1, 5001);
    ASSERT_EQ(wire.danims.size(), 1u);
    DswobStateMachineDanim decided{};
    unsigned used = 0;
    ASSERT_EQ(DswobStateMachineDanimDemarshal(wire.danims[0].data(), static_cast<unsigned>(wire.danims[0].size()),
                                              &decided, &used),
              Ok);
    // The recorder only stores records, so the decision has to be handed back by hand for the
    // machine to enter the state.
    sob.receiveDanim(decided);
    // In "on" from 5004. The service denies from now on.
    clock.currentStepNumber = 5010;
    perm.allow = false;
    const int before = perm.calls;
    std::vector<s64> checkedAt;
    std::vector<s64> violationAt;
    // Sixty steps run from 5011 to 5070, enough to show the second check at 5064.
    for (int i = 0; i < 60; ++i) {
        clock.advance();
        // The counts are taken before the step, so a change after it belongs to this step number.
        const int calls = perm.calls;
        const size_t sent = wire.danims.size();
        sob.step(clock.currentStepNumber);
        if (perm.calls != calls)
            checkedAt.push_back(clock.currentStepNumber);
        if (wire.danims.size() != sent)
            violationAt.push_back(clock.currentStepNumber);
    }
    EXPECT_GT(perm.calls, before);
    // Steps 5019 (9th), then no check until after 5019 + 40: 5064 is the next ninth step past it.
    EXPECT_EQ(checkedAt, (std::vector<s64>{5019, 5064}));
    // Each failed check sends its violation in the same step, so both lists must agree.
    EXPECT_EQ(violationAt, checkedAt);
    DswobStateMachineDanim v{};
    // Record 0 is the decision that entered the state; the first violation is record 1.
    ASSERT_EQ(DswobStateMachineDanimDemarshal(wire.danims[1].data(), static_cast<unsigned>(wire.danims[1].size()), &v,
                                              &used),
              Ok);
    EXPECT_EQ(v.code, 33u);
    // The violation is dated one step after the check and cut to 12 bits: 5020 - 4096 = 924.
    EXPECT_EQ(v.violation.step, (5019u + 1) & 0xFFF);
    EXPECT_EQ(v.violation.permissionState, 1u);
    EXPECT_EQ(v.violation.who, 7u);
}

// A denial reaches two places, the fact sender and the avatar's permission helper, and it does so
// once per real check, not once per refused request.
TEST_F(DswobPermissionTest, DenialSendsItsFactAndTellsTheAvatar)
{
    DswobStateMachine guarded{&owner, &clock};
    DswobPermissionEntry entry;
    entry.recheck = true;
    entry.factType = 77;
    entry.privilege = u"carry";
    SetUpSob(guarded, owner, &wire, &perm, entry);
    guarded.setFactSender(&facts);
    owner.setPermHelper(&avatar);
    perm.allow = false;

    guarded.receiveDeve(7, Request(1, 5010));
    ASSERT_EQ(facts.facts.size(), 1u);
    EXPECT_EQ(facts.facts[0].code, 77u);
    EXPECT_EQ(facts.facts[0].doid, 7u);
    EXPECT_EQ(facts.facts[0].position, (std::vector<float>{1, 2, 3}));
    EXPECT_GT(facts.facts[0].time, 0.0);
    // The object's doid travels as decimal text: 1280 is 0x500.
    EXPECT_EQ(facts.facts[0].objectDoid, u"1280");
    EXPECT_EQ(avatar.reported, (std::vector<std::u16string>{u"carry"}));

    // An answer remembered from the last check is no new denial.
    guarded.receiveDeve(7, Request(1, 5012));
    EXPECT_EQ(facts.facts.size(), 1u);
    EXPECT_EQ(avatar.reported.size(), 1u);

    // An entry without a fact type and a privilege name reports nothing.
    sob.setFactSender(&facts);
    // The service still denies here. What differs is the entry of the fixture's machine, which
    // names neither a fact type nor a privilege.
    ask(1, 5030);
    EXPECT_EQ(facts.facts.size(), 1u);
    EXPECT_EQ(avatar.reported.size(), 1u);
}

}  // namespace
