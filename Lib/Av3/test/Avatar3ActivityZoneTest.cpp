// The avatar's source of truth and a real activity zone root: the zone check asks the zone where the
// avatar stands to check it (the zone vouches for it or sends it out), and asks no zone elsewhere.
#include "Av3/Avatar3.h"

#include "Activity/ActivobEntryDecisions.h"
#include "Activity/ActivobEntryGeometry.h"
#include "Activity/ActivobRoot.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "ContentVp/ContentVp1.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "HostApi/PixActivityParticipant.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "ObstacleApi/PixActivobServiceProvider.h"
#include "Roviv/RovivBall.h"
#include "Roviv/RovivBallHelper.h"
#include "Roviv/RovivSimpleObject.h"
#include "Script/FidSafeScriptFactory.h"
#include "Tbuf/PoTbuf.h"
#include "Tns/TnsHostId.h"
#include "Zamta/InterfaceStringId.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZoneApi/PixPlacesManager.h"
#include "ZoneApi/PixZoneMan.h"

#include "ActivobTextRows.h"
#include "DirectDoidDiraMap.h"
#include "FakeOidpropNode.h"
#include "LocalServices.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TestWobClock.h"
#include "TextSysMesgSender.h"
#include "ZoneDouble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The zone's texts as the English table words them.
[[maybe_unused]] const ::testing::Environment* const sActivobRows = AddActivobTextRows();

constexpr u64 kAvatar = 7100002;
constexpr u64 kZone = 5100001;
constexpr const char16_t* kVouching = u"/n_activob/n_participants/n_zivoz12";

// A host entry that takes the records it is given and drops them.
class Swallowing final : public StubDiraAdmin, PiDobDaspSink, PiDobDeveSink, PiDobDanimSink
{
public:
    PiDobDaspSink* daspSink() override { return this; }
    PiDobDeveSink* deveSink() override { return this; }
    PiDobDanimSink* danimSink() override { return this; }
    u32 sectorHostId() override { return hostId; }
    bool takeDasp(PoTbuf* buffer, u32, u32) override { return drop(buffer); }
    bool takeDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length) override
    {
        // The component number leads; the record reads from the selector on.
        std::vector<u8> bytes(length);
        buffer->copyData(offset, bytes.data(), length);
        ActivobRootDeve d{};
        unsigned used = 0;
        if (length > 1 && ActivobRootDeveDemarshal(bytes.data() + 1, length - 1, &d, &used) == Ok)
            deves.push_back({sender, d});
        return drop(buffer);
    }
    std::vector<std::pair<u64, ActivobRootDeve>> deves;
    bool takeDanim(PoTbuf* buffer, u32, u32) override { return drop(buffer); }
    u32 hostId = 0;

private:
    static bool drop(PoTbuf* buffer)
    {
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
};

// The host's objects: the avatar answers its faces by doid.
class Objects final : public DirectDoidDiraMap
{
public:
    void* interfaceOfDoid(u64 doid, const StringId& name, int version) override
    {
        return avatar != nullptr && doid == kAvatar ? avatar->getInterface(name, version) : nullptr;
    }
    Avatar3* avatar = nullptr;
};

// The obstacle that carries the zone root.
class Carrier final : public PixSubthobUser, public PixActivobServiceProvider
{
public:
    void* queryInterface(const StringId& name, s32 index) override
    {
        return InterfaceQueryMatches<PixActivobServiceProvider>(name, index)
                   ? static_cast<PixActivobServiceProvider*>(this)
                   : nullptr;
    }
    int activobZoneType() override { return 0; }
    u64 activobOwnerDoid() override { return 7100001; }
    PixZone* activobZone() override { return nullptr; }
};

// The system messages sent, with their recipient.
struct PilotMessages final : TextSysMesgSender
{
    void sendSysMesg(u64 target, int, const WChar* text) override { sent.push_back({target, text}); }
    void sendSysMesgWithDelay(u64 target, int type, const WChar* text, double) override
    {
        sendSysMesg(target, type, text);
    }
    std::vector<std::pair<u64, std::u16string>> sent;
};

// Something that holds the avatar's ball (a carrier), adding no force; it keeps the steps it was
// let go of at.
struct Holder final : PixRovivAttacher
{
    PixRovivVsnPeer* attacherPeer() override { return nullptr; }
    PixRovivForceSource* forceSourceAt(s64) override { return nullptr; }
    void detached(PoxRovivBallHelper*, s64 step) override { steps.push_back(step); }
    std::vector<s64> steps;
};

std::u16string QueryValue(const std::u16string& query, const char16_t* key)
{
    PoxHttpQuery q;
    q.setQueryString(query.c_str());
    return q.value(key) != nullptr ? q.value(key) : u"";
}

// The destination "(x,y,z)" of a teleport service request; NaN when it has none.
Triple Destination(const FakeServiceCall& call)
{
    const std::u16string to = QueryValue(call.query, u"destination");
    double x = 0, y = 0, z = 0;
    if (std::sscanf(std::string(to.begin(), to.end()).c_str(), "(%lf,%lf,%lf)", &x, &y, &z) != 3)
        return Triple(std::nan(""), std::nan(""), std::nan(""));
    return Triple(x, y, z);
}

class Avatar3ActivityZoneTest : public ::testing::Test
{
protected:
    Avatar3ActivityZoneTest()
    {
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&host));
        env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&objects));
        env->setVariable(EventQueueEnvName, local.vq.queue());
        SetAvManClientFactory(env, local.factory);
        SetOidpropManager(env, &oidprops);
        SetZoneMan(&zones, env);
        SetSysMesgSender(env, &pilotMessages);
        local.serve(&teleport);
        local.serve(&message);
        local.homeHere({kZone, kAvatar});
        zoneEntry.hostId = ZivozHostId(12);
        host.admins[kZone] = &zoneEntry;
        host.admins[kAvatar] = &avatarEntry;
        clock.currentStepNumber = 1000;

        // This host's copy of the zone: x and z from 0 to 20, sending the refused to (30, 0, 5).
        cvp->setEnvironment(env);
        cvp->setDoid(kZone);
        root->setWob(cvp);
        root->setCodeBase(133);
        PixSubthob* part = root->subthob();
        part->setEnvironment(env);
        part->setDoid(kZone);
        part->setDiraType(2);
        part->setUser(&carrier);
        root->resetPropertiesToDefaults(nullptr);
        root->setInteractionBase(150);
        root->setEnabled(true);
        part->setRunMode(RunModeOperating);
        root->connectServices();
        root->setPlacement(Triple(10, 0, 10), 0, Triple(0, 0, 1), Triple(0, 1, 0));
        ActivobPoints points;
        points.arrival = Triple(25, 0, 10);
        points.arrivalHeading = 90;
        points.entry = Triple(15, 0, 10);
        points.entryHeading = 270;
        points.reject = Triple(30, 0, 5);
        points.rejectHeading = 180;
        root->setExplicitPositions(points);
        area.containsFn = [](const Triple& p) { return p.x() >= 0 && p.x() < 20 && p.z() >= 0 && p.z() < 20; };
        area.interfaces["PixActivityZone"] = root->activityZone();
        zones.zones.push_back(&area);

        avatar = static_cast<Avatar3*>(Avatar3Factory()->createDira());
        objects.avatar = avatar;
        avatar->setEnvironment(env);
        avatar->setDoid(kAvatar);
    }
    ~Avatar3ActivityZoneTest() override
    {
        delete avatar;
        objects.avatar = nullptr;
        root->deleteMe();
        cvp->deleteMe();
        SetZoneMan(nullptr, env);
        SetSysMesgSender(env, nullptr);
        if (MyFidScriptEngineIfExists(env) != nullptr)
            DeleteMyFidScriptEngine(env);
        DeleteDefaultScriptFactory(env);
        store->deleteMe();
    }

    void zoneType(u32 type)
    {
        ActivobRootDasp d{};
        d.code = 0x8521;
        d.config.entryPermissionType = type;
        root->warehouseDasp(d);
        clock.advance();
        root->subthob()->step();
    }
    // The source of truth, operating where it stands.
    void operateAt(const Triple& where)
    {
        avatar->body()->setPosVel(clock.currentStepNumber, where, Triple(0, 0, 0));
        avatar->setRunMode(RunModeOperating);
        avatar->setDoid(kAvatar);
        avatar->setDiraType(1);
        run(2);
    }
    void moveTo(const Triple& where)
    {
        avatar->body()->setPosVel(static_cast<s64>(avatar->physicsStep()), where, Triple(0, 0, 0));
    }
    // Enough steps for the zone check's turn (one step in sixteen) twice over.
    void run(int steps = 40)
    {
        for (int i = 0; i < steps; ++i) {
            clock.advance();
            avatar->step();
            local.settle();
        }
    }
    Triple position()
    {
        Triple p(0, 0, 0);
        Triple v(0, 0, 0);
        EXPECT_TRUE(avatar->bodyAt(static_cast<s64>(avatar->physicsStep()), &p, &v));
        return p;
    }
    std::vector<std::u16string>& vouchers() { return oidprops.subtree(kZone, kVouching).updates; }

    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    TestWobClock clock;
    StubDiraMan host;
    Objects objects;
    LocalServices local;
    FakeAvManService teleport{u"teleport"};
    FakeAvManService message{u"message"};
    FakeOidpropManager oidprops;
    ZoneManDouble zones;
    ZoneDouble area;
    PilotMessages pilotMessages;
    Swallowing zoneEntry;
    Swallowing avatarEntry;
    Carrier carrier;
    ContentVp1* cvp = NewContentVp1();
    PoxActivobRoot* root = NewActivobRoot();
    Avatar3* avatar = nullptr;
};

}  // namespace

TEST_F(Avatar3ActivityZoneTest, TheAvatarOffersItsParticipantFace)
{
    auto* face = static_cast<PixActivityParticipant*>(avatar->getInterface(InterfaceStringId<PixActivityParticipant>(), 0));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->participantDoid(), kAvatar);
    EXPECT_FALSE(face->isLocalPilot()) << "piloted on no host yet";
    EXPECT_EQ(face->participantInterface(InterfaceStringId<PiWobAvatar>(), 0),
              avatar->getInterface(InterfaceStringId<PiWobAvatar>(), 0));
    EXPECT_FALSE(face->isInsideActivityZone(root->activityZone())) << "not operating";
    operateAt(Triple(5, 0, 5));
    EXPECT_TRUE(face->isInsideActivityZone(root->activityZone()));
    EXPECT_FALSE(face->isInsideActivityZone(nullptr));
    moveTo(Triple(50, 0, 5));
    EXPECT_FALSE(face->isInsideActivityZone(root->activityZone()));
}

TEST_F(Avatar3ActivityZoneTest, TheZoneVouchesForTheAvatarOnlyOnceItStandsInside)
{
    zoneType(ActivobEveryone);
    ASSERT_NE(root->activityZone(), nullptr);
    operateAt(Triple(50, 0, 5));
    run();
    EXPECT_TRUE(vouchers().empty()) << "outside, the zone is not asked";
    moveTo(Triple(5, 0, 5));
    run();
    EXPECT_EQ(vouchers(), std::vector<std::u16string>{u"2 7100002=0"});
    EXPECT_TRUE(teleport.calls.empty());
    EXPECT_TRUE(message.calls.empty());
    EXPECT_NEAR(position().x(), 5, 1e-3);
}

// A zone that lets no one in finds the avatar inside: near its last good place it walks back there
// and its pilot reads the zone's text; from far away the teleport service brings it back there
// while it waits at the reject point.
TEST_F(Avatar3ActivityZoneTest, AZoneThatRefusesTheAvatarInsideSendsItOut)
{
    const struct
    {
        double goodX;
        bool walksBack;
    } cases[] = {{25, true}, {60, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.goodX);
        teleport.calls.clear();
        message.calls.clear();
        vouchers().clear();
        zoneType(ActivobNoOne);
        operateAt(Triple(c.goodX, 0, 5));
        run();
        ASSERT_TRUE(avatar->zoneRules().goodSet());
        Holder holder;
        PoxRovivBallHelper* ball = avatar->body()->ball()->helper();
        const s64 held = static_cast<s64>(avatar->physicsStep());
        ASSERT_EQ(ball->attach(&holder, held), 0);
        moveTo(Triple(5, 0, 5));
        run(16);
        EXPECT_TRUE(vouchers().empty());
        if (c.walksBack) {
            // Walking back by itself, the avatar is let go of by what held it.
            ASSERT_EQ(holder.steps.size(), 1u);
            EXPECT_GT(holder.steps[0], held);
            EXPECT_NEAR(position().x(), c.goodX, 1e-3);
            EXPECT_TRUE(teleport.calls.empty());
            ASSERT_EQ(message.calls.size(), 1u);
            EXPECT_EQ(message.calls[0].command, u"add");
            EXPECT_EQ(QueryValue(message.calls[0].query, u"text"),
                      u"System Message: You are not allowed in because no one is allowed in at this time.");
        } else {
            EXPECT_TRUE(holder.steps.empty()) << "held while it waits for the service";
            EXPECT_NEAR(position().x(), 30, 1e-3);
            ASSERT_EQ(teleport.calls.size(), 1u);
            EXPECT_EQ(teleport.calls[0].command, u"gotoDestination");
            const Triple to = Destination(teleport.calls[0]);
            EXPECT_NEAR(to.x(), 60, 1e-3);
            EXPECT_NEAR(to.z(), 5, 1e-3);
            EXPECT_TRUE(message.calls.empty());
        }
        ball->clearAttach();
        avatar->setDiraType(2);
        run(2);
    }
}

// The ejection to a point that a zone's decision sends the local pilot: the pilot is told at once,
// however often, and the avatar waits at the point for the teleport service to bring it there.
TEST_F(Avatar3ActivityZoneTest, AnEjectionToAPointTellsThePilotAndAsksTheTeleportService)
{
    operateAt(Triple(5, 0, 5));
    auto* face = static_cast<PixActivityParticipant*>(avatar->getInterface(InterfaceStringId<PixActivityParticipant>(), 0));
    ASSERT_NE(face, nullptr);
    face->ejectParticipant(u"System Message: Out.", Triple(30, 0, 5), 180);
    run(2);
    ASSERT_EQ(pilotMessages.sent.size(), 1u);
    EXPECT_EQ(pilotMessages.sent[0].first, kAvatar);
    EXPECT_EQ(pilotMessages.sent[0].second, u"System Message: Out.");
    EXPECT_NEAR(position().x(), 30, 1e-3);
    ASSERT_EQ(teleport.calls.size(), 1u);
    EXPECT_EQ(teleport.calls[0].command, u"gotoDestination");
    EXPECT_EQ(QueryValue(teleport.calls[0].query, u"heading").substr(0, 3), u"180");
    face->ejectParticipant(u"System Message: Out again.", Triple(30, 0, 5), 180);
    EXPECT_EQ(pilotMessages.sent.size(), 2u) << "not throttled";
}

// A place counts as good only where the activity zone there admits the avatar. A zone whose entry a
// user sets keeps the avatar (it vouches for it) without admitting it, so when the zone later sends
// everyone out the avatar walks back to where it stood before it came in; where the zone admits it,
// its place inside is the one it walks back to.
TEST_F(Avatar3ActivityZoneTest, APlaceCountsAsGoodOnlyWhereTheActivityZoneAdmitsTheAvatar)
{
    const struct
    {
        u32 type;
        double goodX;
    } cases[] = {{ActivobEveryone, 5}, {ActivobUserSettableCutoff, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        message.calls.clear();
        vouchers().clear();
        zoneType(ActivobEveryone);
        operateAt(Triple(25, 0, 5));
        run();
        ASSERT_TRUE(avatar->zoneRules().goodSet());
        zoneType(c.type);
        moveTo(Triple(5, 0, 5));
        run();
        EXPECT_EQ(vouchers(), std::vector<std::u16string>{u"2 7100002=0"}) << "the avatar is kept inside";
        EXPECT_NEAR(avatar->zoneRules().good().x(), c.goodX, 1e-3);
        zoneType(ActivobNoOne);
        run(16);
        EXPECT_NEAR(position().x(), c.goodX, 1e-3);
        EXPECT_EQ(message.calls.size(), 1u) << "the first walk back is told";
        EXPECT_TRUE(teleport.calls.empty());
        avatar->setDiraType(2);
        run(2);
    }
}

// The places manager's summons of another avatar goes to the activity zone where the pilot's
// avatar stands, as the pilot's own summon request; outside a zone, or before the avatar
// operates, it goes nowhere.
TEST_F(Avatar3ActivityZoneTest, ASummonGoesToTheActivityZoneWhereTheAvatarStands)
{
    env->setIntegerVariable(GetStringId(u"pilotDoid"), kAvatar);
    auto* sink = static_cast<PixPlacesNotifierSink*>(avatar->getInterface(StringId(u"PixPlacesNotifierSink"), 0));
    ASSERT_NE(sink, nullptr);
    sink->onSummonRequested(7100005);
    operateAt(Triple(50, 0, 5));
    sink->onSummonRequested(7100005);
    EXPECT_TRUE(zoneEntry.deves.empty());
    moveTo(Triple(5, 0, 5));
    run(2);
    sink->onSummonRequested(7100005);
    ASSERT_EQ(zoneEntry.deves.size(), 1u);
    EXPECT_EQ(zoneEntry.deves[0].first, kAvatar);
    EXPECT_EQ(zoneEntry.deves[0].second.summonRequest.requester, kAvatar);
    EXPECT_EQ(zoneEntry.deves[0].second.summonRequest.summonee, 7100005u);
}

// A zone that starts refusing the avatar standing at its last good place inside: that place is no
// longer good, so the next ejection takes it to the zone's reject point through the teleport
// service instead of walking it back where it stands until sixteen ejections have passed.
TEST_F(Avatar3ActivityZoneTest, AGoodPlaceInAZoneThatStartsRefusingTheAvatarIsGivenUp)
{
    zoneType(ActivobEveryone);
    operateAt(Triple(5, 0, 5));
    run();
    ASSERT_TRUE(avatar->zoneRules().goodSet());
    ASSERT_NEAR(avatar->zoneRules().good().x(), 5, 1e-3);
    zoneType(ActivobNoOne);
    run(40);
    EXPECT_NEAR(position().x(), 30, 1e-3);
    ASSERT_EQ(teleport.calls.size(), 1u);
    EXPECT_EQ(teleport.calls[0].command, u"gotoDestination");
    const Triple to = Destination(teleport.calls[0]);
    EXPECT_NEAR(to.x(), 30, 1e-3);
    EXPECT_NEAR(to.z(), 5, 1e-3);
    EXPECT_EQ(message.calls.size(), 1u) << "told once, at the first walk back";
}
