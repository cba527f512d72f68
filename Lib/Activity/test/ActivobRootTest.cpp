// The activity zone root over a real host link (content view provider) whose host entry keeps the
// records it is given, with the world step clock and an event queue on virtual time: its faces, the
// group retry, the timers of each dira type, the records it sends and the requests it judges.
#include "Activity/ActivobRoot.h"

#include "Activity/ActivobEntryDecisions.h"
#include "Activity/ActivobRootProperties.h"
#include "AppApi/PixClientAboutProductAssistant.h"
#include "ContentVp/ContentVp1.h"
#include "Dira/PiDobDaspSink.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Dira/PoxSubthobMan.h"
#include "Editor/PixEditableObject.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobInteractable.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixTeleportService.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Oidprop/PoxOidpropDb.h"
#include "ObstacleApi/PixActivobServiceProvider.h"
#include "Perm/PermMan.h"
#include "Perm/PixPermAvatarHelper.h"
#include "Tbuf/PoTbuf.h"
#include "Tns/TnsHostId.h"
#include "World/PixWobPresenceDirectory.h"
#include "World/PoxWorldPresenceDatabase.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZoneApi/PixZoneMan.h"

#include "ActivobTextRows.h"
#include "ActivityZoneDoubles.h"
#include "DirectDoidDiraMap.h"
#include "EdpropValues.h"
#include "FakeOidpropNode.h"
#include "FakeGroup.h"
#include "LocalServices.h"
#include "RecordingAboutPages.h"
#include "RecordingActivityParticipant.h"
#include "RecordingEventQueue.h"
#include "StubDira.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TestLogCapture.h"
#include "TestWobClock.h"
#include "TextSysMesgSender.h"
#include "NamedActivityZone.h"
#include "ZoneDouble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The zone's texts as the English table words them.
[[maybe_unused]] const ::testing::Environment* const sActivobRows = AddActivobTextRows();

constexpr u64 kZone = 5100001;
constexpr u64 kOwner = 7100001;
constexpr u64 kVisitor = 7100002;
constexpr u32 kSob = 1;
constexpr u32 kClob = 2;

std::vector<u8> Bytes(PoTbuf* buffer, u32 offset, u32 length)
{
    std::vector<u8> out(length);
    buffer->copyData(offset, out.data(), length);
    buffer->deleteMe(TBUF_HERE);
    return out;
}

// The host's entry of the zone: the records it is handed, and whether it was told of changes.
class Entry final : public StubDiraAdmin, PiDobDaspSink, PiDobDeveSink, PiDobDanimSink
{
public:
    // An event on its sender's behalf, as the source of truth's dispatcher gets it.
    struct SentDeve
    {
        u64 sender;
        ActivobRootDeve deve;
    };
    PiDobDaspSink* daspSink() override { return this; }
    PiDobDeveSink* deveSink() override { return this; }
    PiDobDanimSink* danimSink() override { return this; }
    PiDira* dira() override { return &object; }
    u32 sectorHostId() override { return hostId; }
    void wakeUp(bool, bool changed) override { changes += changed ? 1 : 0; }
    bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) override
    {
        ActivobRootDasp d{};
        unsigned used = 0;
        // The component number leads; the record reads from the selector on.
        const std::vector<u8> bytes = Bytes(buffer, offset, length);
        EXPECT_EQ(bytes.at(0), 0x85);
        EXPECT_EQ(ActivobRootDaspDemarshal(bytes.data() + 1, static_cast<unsigned>(bytes.size() - 1), &d, &used), Ok);
        dasps.push_back(d);
        return true;
    }
    bool takeDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length) override
    {
        ActivobRootDeve d{};
        unsigned used = 0;
        const std::vector<u8> bytes = Bytes(buffer, offset, length);
        EXPECT_EQ(bytes.at(0), 0x85);
        EXPECT_EQ(ActivobRootDeveDemarshal(bytes.data() + 1, static_cast<unsigned>(bytes.size() - 1), &d, &used), Ok);
        d.code += 0x8500;
        deves.push_back({sender, d});
        return true;
    }
    bool takeDanim(PoTbuf* buffer, u32 offset, u32 length) override
    {
        ActivobRootDanim d{};
        unsigned used = 0;
        const std::vector<u8> bytes = Bytes(buffer, offset, length);
        EXPECT_EQ(bytes.at(0), 0x85);
        EXPECT_EQ(ActivobRootDanimDemarshal(bytes.data() + 1, static_cast<unsigned>(bytes.size() - 1), &d, &used), Ok);
        danims.push_back(d);
        return true;
    }

    StubDira object;
    u32 hostId = 12;
    std::vector<ActivobRootDasp> dasps;
    std::vector<ActivobRootDanim> danims;
    std::vector<SentDeve> deves;
    int changes = 0;
};

// The local pilot's avatar with the privileges the test gives it.
class PilotAvatar final : public PiWobAvatar
{
public:
    u64 doid() override { return kVisitor; }
    void privileges(u32 (&words)[2]) override
    {
        words[0] = static_cast<u32>(bits);
        words[1] = static_cast<u32>(bits >> 32);
    }
    u64 bits = 0;
};

// A host that finds no other object than the pilot's avatar and its participant face, when it has
// them.
class NoObjects final : public DirectDoidDiraMap
{
public:
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        if (participant != nullptr && doid == participant->doid && name == InterfaceStringId<PixActivityParticipant>())
            return static_cast<PixActivityParticipant*>(participant);
        if (presence != nullptr && doid == presence->doid && name == InterfaceStringId<PiWobPresence>())
            return static_cast<PiWobPresence*>(presence);
        return pilot != nullptr && doid == pilot->doid() && name == InterfaceStringId<PiWobAvatar>()
                   ? static_cast<PiWobAvatar*>(pilot)
                   : nullptr;
    }
    PilotAvatar* pilot = nullptr;
    RecordingActivityParticipant* participant = nullptr;
    struct Standing final : PiWobPresence
    {
        Triple presencePosition() override { return at; }
        u64 doid = 0;
        Triple at{0, 0, 0};
    };
    Standing* presence = nullptr;
};

// The system messages sent, with their recipient and type.
struct Messages final : TextSysMesgSender
{
    struct Sent
    {
        u64 target;
        int type;
        std::u16string text;
    };
    void sendSysMesg(u64 target, int type, const WChar* text) override { sent.push_back({target, type, text}); }
    void sendSysMesgWithDelay(u64 target, int type, const WChar* text, double) override
    {
        sendSysMesg(target, type, text);
    }
    std::vector<Sent> sent;
};

// The carrying obstacle as the root's user.
class Carrier final : public PixSubthobUser, public PixActivobServiceProvider
{
public:
    void* queryInterface(const StringId& name, s32 index) override
    {
        return InterfaceQueryMatches<PixActivobServiceProvider>(name, index)
                   ? static_cast<PixActivobServiceProvider*>(this)
                   : nullptr;
    }
    int activobZoneType() override { return zoneType; }
    u64 activobOwnerDoid() override { return kOwner; }
    PixZone* activobZone() override { return zone; }
    PixZone* zone = nullptr;
    int zoneType = 0;
};

class ActivobRootTest : public ::testing::Test
{
protected:
    ActivobRootTest()
    {
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&host));
        env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map));
        env->setVariable(EventQueueEnvName, local.vq.queue());
        local.serve(&avPriv);
        local.serve(&callServer);
        local.serve(&teleport);
        local.serve(&zoneService);
        local.homeHere({kZone, kVisitor, kVisitor + 1, kVisitor + 2, kVisitor + 3});
        SetAvManClientFactory(env, local.factory);
        host.admins[kZone] = &entry;
        cvp->setEnvironment(env);
        cvp->setDoid(kZone);
        clock.currentStepNumber = 1000;
    }
    ~ActivobRootTest() override
    {
        if (root != nullptr)
            root->deleteMe();
        cvp->deleteMe();
        store->deleteMe();
    }

    // Made as the obstacle makes it: the part manager gives the environment, the doid, the dira
    // type and the user in that order.
    void make(u32 diraType)
    {
        root->setWob(cvp);
        root->setCodeBase(133);
        PixSubthob* part = root->subthob();
        part->setEnvironment(env);
        part->setDoid(kZone);
        part->setDiraType(diraType);
        part->setUser(&carrier);
        root->resetPropertiesToDefaults(nullptr);
        root->setInteractionBase(150);
        root->setEnabled(true);
        part->setRunMode(RunModeOperating);
    }
    int stepWorld(int steps = 1)
    {
        int last = 0;
        for (int i = 0; i < steps; ++i) {
            clock.advance();
            last = root->subthob()->step();
        }
        return last;
    }
    ActivobPoints Points()
    {
        ActivobPoints p;
        p.arrival = Triple(10, 0, 20);
        p.arrivalHeading = 90;
        p.entry = Triple(12, 0, 20);
        p.entryHeading = 45;
        p.reject = Triple(0, 0, 0);
        return p;
    }

    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    TestWobClock clock;
    StubDiraMan host;
    NoObjects map;
    LocalServices local;
    FakeAvManService avPriv{u"AvPriv"};
    FakeAvManService callServer{u"CallServer"};
    FakeAvManService teleport{u"teleport"};
    FakeAvManService zoneService{u"Zone"};
    Entry entry;
    Carrier carrier;
    // A queue that keeps no clock of its own.
    RecordingEventQueue clockless;
    ContentVp1* cvp = NewContentVp1();
    PoxActivobRoot* root = NewActivobRoot();
};

}  // namespace

TEST_F(ActivobRootTest, IsMadeFrozenAndReadsItsHostEntry)
{
    EXPECT_EQ(root->runMode(), RunModeFrozen);
    EXPECT_FALSE(root->hostConnected());
    make(kSob);
    EXPECT_TRUE(root->hostConnected());
    EXPECT_EQ(root->hostId(), 12u);
    EXPECT_EQ(root->diraType(), kSob);
    // The owner comes from the carrier.
    EXPECT_EQ(root->state().userCapacity, 50u);
    EXPECT_TRUE(root->subthob()->readyToGoOperating());
}

// The root's time is 0 on a queue without a clock; its timers go on that queue all the same.
TEST_F(ActivobRootTest, AQueueWithoutAClockGivesTimeZero)
{
    env->setVariable(EventQueueEnvName, static_cast<PiEventQueue*>(&clockless));
    make(kSob);
    stepWorld(3);
    EXPECT_TRUE(root->timerScheduled("startupGrace"));
    EXPECT_TRUE(root->timerScheduled("conversationSync"));
    EXPECT_TRUE(root->inGracePeriod());
    EXPECT_FALSE(clockless.pending.empty());
}

TEST_F(ActivobRootTest, TheZoneAndTheDestinationAnswerOnceTheEntryAreasAreReady)
{
    make(kSob);
    EXPECT_EQ(root->activityZone(), nullptr);
    EXPECT_EQ(root->teleportDestProvider(), nullptr);
    EXPECT_EQ(root->subthob()->queryInterface(InterfaceStringId<PixActivityZone>(), 0), nullptr);
    auto* dest = static_cast<PixTeleportServiceTeleportDestProvider*>(
        root->subthob()->queryInterface(InterfaceStringId<PixTeleportServiceTeleportDestProvider>(), 0));
    ASSERT_NE(dest, nullptr);
    Triple at(0, 0, 0);
    int layer = -1;
    double heading = 0;
    EXPECT_EQ(dest->teleportDestination(kVisitor, 0, &at, &layer, &heading), 1);

    // Placed without positions or model: still not ready.
    root->setPlacement(Triple(10, 0, 20), 3, Triple(0, 0, 1), Triple(0, 1, 0));
    EXPECT_EQ(root->activityZone(), nullptr);
    root->setExplicitPositions(Points());
    PixActivityZone* zone = root->activityZone();
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(root->subthob()->queryInterface(InterfaceStringId<PixActivityZone>(), 0), zone);
    EXPECT_EQ(zone->doid(), kZone);
    EXPECT_EQ(zone->ownerDoid(), kOwner);
    EXPECT_TRUE(zone->canManipulate(kOwner));
    EXPECT_FALSE(zone->canManipulate(kVisitor));
    WChar name[4];
    EXPECT_EQ(zone->name(name, 4), 3);
    EXPECT_EQ(std::u16string(name), u"Act");

    EXPECT_EQ(root->teleportDestProvider(), dest);
    EXPECT_EQ(dest->teleportDestination(kVisitor, 0, &at, &layer, &heading), 0);
    EXPECT_EQ(at.x(), 10);
    EXPECT_EQ(at.z(), 20);
    EXPECT_EQ(layer, 3);
    EXPECT_EQ(heading, 90);
}

TEST_F(ActivobRootTest, TheEditableFaceCarriesTheEightProperties)
{
    make(kSob);
    PixEditableObject* e = root->editableObject();
    EXPECT_EQ(std::u16string(e->name()), u"ActivobRoot");
    WChar kind[EditableObjectKindTextSize];
    EXPECT_EQ(std::u16string(e->kindText(kind)), u"Activob");
    EXPECT_EQ(e->doid(), kZone);
    EXPECT_EQ(e->numEdprops(), 8u);
    EXPECT_EQ(e->numChildren(), 0u);
    EXPECT_EQ(std::u16string(e->edpropTypeDescs()[1].editableId), u"entryPermissionType");

    const struct
    {
        u32 index;
        EdpropValue value;
        EdpropSetResult result;
    } cases[] = {
        {ActivobRootProperties::UserCapacity, intValue(0), EdpropSetResultUnusableValue},
        {ActivobRootProperties::UserCapacity, intValue(101), EdpropSetResultUnusableValue},
        {ActivobRootProperties::UserCapacity, intValue(1), EdpropSetResultOk},
        {ActivobRootProperties::UserCapacity, intValue(100), EdpropSetResultOk},
        {ActivobRootProperties::UserCapacity, enumValue(1), EdpropSetResultUnusableValue},
        {ActivobRootProperties::EntryPermissionType, enumValue(8), EdpropSetResultUnusableValue},
        {ActivobRootProperties::HideMenuOptionExit, intValue(2), EdpropSetResultUnusableValue},
        {8, intValue(1), EdpropSetResultUnidentifiableEdprop},
    };
    for (const auto& c : cases)
        EXPECT_EQ(e->setEdpropValue(c.index, c.value), c.result) << c.index;
    EdpropValue v;
    ASSERT_TRUE(e->getEdpropValue(ActivobRootProperties::UserCapacity, &v));
    EXPECT_EQ(v.integerRange, 100);
    EXPECT_FALSE(e->getEdpropValue(8, &v));

    // While operating each accepted change tells the host entry at once.
    const int before = entry.changes;
    EXPECT_EQ(e->setEdpropValue(ActivobRootProperties::EntryGroupId, doidValue(77)), EdpropSetResultOk);
    EXPECT_EQ(entry.changes, before + 1);
    EXPECT_EQ(e->setEdpropValue(ActivobRootProperties::EntryPermissionType, enumValue(3)), EdpropSetResultOk);
    EXPECT_EQ(root->state().entryGroupId, 77u);
    EXPECT_EQ(e->setEdpropValue(ActivobRootProperties::EntryPermissionType, enumValue(1)), EdpropSetResultOk);
    EXPECT_EQ(root->state().entryGroupId, 0u);
}

TEST_F(ActivobRootTest, TheSourceOfTruthSendsItsChangedConfigurationWithItsCodeBase)
{
    make(kSob);
    // The defaults go out at the first step, in selector order.
    stepWorld();
    ASSERT_EQ(entry.dasps.size(), 6u);
    const u32 codes[] = {16, 17, 18, 32, 33, 34};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(entry.dasps[i].code, codes[i]) << i;
    EXPECT_EQ(entry.dasps[4].config.entryPermissionType, 2u);
    entry.dasps.clear();
    root->editableObject()->setEdpropValue(ActivobRootProperties::UserCapacity, intValue(12));
    EXPECT_TRUE(entry.dasps.empty());
    stepWorld();
    ASSERT_EQ(entry.dasps.size(), 1u);
    EXPECT_EQ(entry.dasps[0].code, 32u);
    EXPECT_EQ(entry.dasps[0].userCapacity, 12u);
    stepWorld();
    EXPECT_EQ(entry.dasps.size(), 1u);
}

TEST_F(ActivobRootTest, ACopyTakesTheConfigurationAtItsNextStep)
{
    make(kClob);
    ActivobRootDasp d{};
    d.code = 0x8521;
    d.config.entryPermissionType = 7;
    root->warehouseDasp(d);
    EXPECT_EQ(root->state().config.entryPermissionType, 7u);
    stepWorld();
    // A copy sends nothing of its own.
    EXPECT_TRUE(entry.dasps.empty());
}

TEST_F(ActivobRootTest, AReachedGroupRetryDoublesTheDelayAndANewOneStartsAtThirtySteps)
{
    make(kSob);
    ASSERT_EQ(root->groupRetryStep(), 1030);
    EXPECT_EQ(root->groupRetryDelay(), 30);
    TestLogCapture log(u"Activity");
    LogSetFacilityLevelSink(u"Activity", 5, LogSinkNull);
    EXPECT_EQ(stepWorld(29), 1);
    EXPECT_EQ(root->groupRetryStep(), 1030);
    stepWorld();
    EXPECT_EQ(root->groupRetryStep(), 0);
    EXPECT_EQ(root->groupRetryDelay(), 60);
    bool reached = false;
    for (const auto& line : log.lines)
        reached = reached || line.message == u"ActivobRoot 5100001: retryGroupsStep of 1030 reached (delta=0); calling "
                                             u"retrieveNecessaryGroups\n";
    EXPECT_TRUE(reached);

    // A change of owner schedules a retry with the default delay again.
    root->setOwnerDoid(kOwner + 1);
    EXPECT_EQ(root->groupRetryDelay(), 30);
    EXPECT_EQ(root->groupRetryStep(), clock.currentStepNumber + 30);
    // One already due within the delay is kept.
    stepWorld(10);
    root->setOwnerDoid(kOwner + 2);
    EXPECT_EQ(root->groupRetryStep(), clock.currentStepNumber + 20);
}

TEST_F(ActivobRootTest, DisablingClearsAPendingRetry)
{
    make(kSob);
    ASSERT_NE(root->groupRetryStep(), 0);
    root->setEnabled(false);
    EXPECT_EQ(root->groupRetryStep(), 0);
    EXPECT_EQ(stepWorld(40), 0);
    EXPECT_EQ(root->groupRetryStep(), 0);
    root->setOwnerDoid(kOwner + 5);
    EXPECT_EQ(root->groupRetryStep(), 0);
    root->setEnabled(true);
    EXPECT_EQ(root->groupRetryStep(), clock.currentStepNumber + 30);
}

TEST_F(ActivobRootTest, TheSourceOfTruthKeepsItsTimersAndACopyOnlyTheHostOnes)
{
    make(kSob);
    for (const char* t : {"startupGrace", "voucherCheck", "conversationSync", "sectorSweep"})
        EXPECT_TRUE(root->timerScheduled(t)) << t;
    EXPECT_FALSE(root->timerScheduled("eventParticipantPoll"));
    EXPECT_TRUE(root->inGracePeriod());

    // The same type again: logged as its current one, nothing runs twice.
    TestLogCapture log(u"Activity");
    LogSetFacilityLevelSink(u"Activity", 5, LogSinkNull);
    root->subthob()->setDiraType(kSob);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0].message, u"ActivobRoot 5100001: setDiraType: being set to its current value (Sob)\n");

    local.vq.advance(20.5);
    EXPECT_FALSE(root->timerScheduled("startupGrace"));
    EXPECT_FALSE(root->inGracePeriod());
    EXPECT_TRUE(root->timerScheduled("voucherCheck"));
    EXPECT_TRUE(root->timerScheduled("conversationSync"));

    root->subthob()->setDiraType(kClob);
    EXPECT_EQ(log.lines.back().message, u"ActivobRoot[5100001]::setDiraType - diraType changed, redigesting conversation\n");
    EXPECT_FALSE(root->timerScheduled("conversationSync"));
    EXPECT_FALSE(root->timerScheduled("sectorSweep"));
    EXPECT_TRUE(root->timerScheduled("voucherCheck"));
}

TEST_F(ActivobRootTest, EventZonesArePolledOnTheSourceOfTruthOnly)
{
    make(kSob);
    root->editableObject()->setEdpropValue(ActivobRootProperties::EntryPermissionType, enumValue(6));
    EXPECT_TRUE(root->timerScheduled("eventParticipantPoll"));
    local.vq.advance(2.1);
    EXPECT_TRUE(root->timerScheduled("eventParticipantPoll"));
    root->editableObject()->setEdpropValue(ActivobRootProperties::EntryPermissionType, enumValue(7));
    EXPECT_FALSE(root->timerScheduled("eventParticipantPoll"));

    root->subthob()->setDiraType(kClob);
    root->editableObject()->setEdpropValue(ActivobRootProperties::EntryPermissionType, enumValue(4));
    EXPECT_FALSE(root->timerScheduled("eventParticipantPoll"));
}

TEST_F(ActivobRootTest, TheSourceOfTruthJudgesARequestersOwnRequestsWithItsPrivileges)
{
    // Privileges as the service sends them: 8 bytes, little-endian, in base 64 (hand-encoded).
    const struct
    {
        u32 type;
        const char16_t* privileges;  // null: the service fails
        u32 decision;                // 0: none sent
    } cases[] = {
        {ActivobEveryone, u"AAAAAAAAAAA=", 17},  // admit
        {ActivobNoOne, u"AAAAAAAAAAA=", 16},     // reject
        {ActivobNoOne, u"AQAAAACAAAA=", 17},     // bits 0 and 47: in everywhere
        {ActivobEveryone, nullptr, 0},
    };
    make(kSob);
    root->setPlacement(Triple(10, 0, 20), 3, Triple(0, 0, 1), Triple(0, 1, 0));
    root->setExplicitPositions(Points());
    // Each case has its own requester: an admitted one stays on the allowed-in list for a minute.
    u64 requester = kVisitor;
    for (const auto& c : cases) {
        SCOPED_TRACE(requester);
        entry.danims.clear();
        avPriv.calls.clear();
        root->editableObject()->setEdpropValue(ActivobRootProperties::EntryPermissionType, enumValue(c.type));
        avPriv.answer = c.privileges != nullptr ? std::u16string(u"<Answer><avprivbtst>") + c.privileges +
                                                      u"</avprivbtst></Answer>"
                                                : u"";
        avPriv.errorText = c.privileges != nullptr ? u"" : u"no such avatar";
        ActivobRootDeve d{};
        d.code = 0x8510;
        d.entryRequest.requester = requester;
        d.entryRequest.area = 0;
        // Another avatar's request is dropped unasked.
        root->receiveDeve(kOwner, d);
        local.settle();
        EXPECT_TRUE(avPriv.calls.empty());
        root->receiveDeve(requester, d);
        local.settle();
        stepWorld();
        ASSERT_EQ(avPriv.calls.size(), 1u);
        EXPECT_EQ(avPriv.calls[0].command, u"getpriv");
        const std::string number = std::to_string(requester);
        EXPECT_NE(avPriv.calls[0].query.find(u"doid=" + std::u16string(number.begin(), number.end())),
                  std::u16string::npos);
        const u64 asked = requester++;
        if (c.decision == 0) {
            EXPECT_TRUE(entry.danims.empty());
            continue;
        }
        ASSERT_EQ(entry.danims.size(), 1u);
        EXPECT_EQ(entry.danims[0].code, c.decision);
        EXPECT_EQ(c.decision == 17 ? entry.danims[0].admit.participant : entry.danims[0].reject.participant,
                  asked);
    }
}

TEST_F(ActivobRootTest, ACopyJudgesNothing)
{
    make(kClob);
    ActivobRootDeve d{};
    d.code = 0x8510;
    d.entryRequest.requester = kVisitor;
    root->receiveDeve(kVisitor, d);
    local.settle();
    EXPECT_TRUE(avPriv.calls.empty());
    EXPECT_TRUE(entry.danims.empty());
}

TEST_F(ActivobRootTest, TheSourceOfTruthCreatesTheZoneConversationAtTheGroupRetry)
{
    callServer.answer = u"<Answer><Result>1</Result><groupid>900</groupid></Answer>";
    make(kSob);
    stepWorld(30);
    local.settle();
    ASSERT_EQ(callServer.calls.size(), 1u);
    EXPECT_EQ(callServer.calls[0].command, u"createnewconversation");
    EXPECT_NE(callServer.calls[0].query.find(u"initiatordoid=5100001"), std::u16string::npos);
    EXPECT_NE(callServer.calls[0].query.find(u"requestgroupid=1"), std::u16string::npos);
    // The group id goes out to the copies as the configuration's conversationId.
    EXPECT_EQ(root->state().conversationId, 900u);
    entry.dasps.clear();
    stepWorld();
    ASSERT_FALSE(entry.dasps.empty());
    EXPECT_EQ(entry.dasps.back().code, 17u);
    EXPECT_EQ(entry.dasps.back().conversationId, 900u);
    // Not asked again once it has one.
    root->setOwnerDoid(kOwner + 1);
    stepWorld(30);
    local.settle();
    EXPECT_EQ(callServer.calls.size(), 1u);
}

TEST_F(ActivobRootTest, AFailedCreationIsRetriedWithTheDoubledDelay)
{
    callServer.errorText = u"call server down";
    make(kSob);
    stepWorld(30);
    local.settle();
    ASSERT_EQ(callServer.calls.size(), 1u);
    EXPECT_EQ(root->state().conversationId, 0u);
    // The retry keeps the delay the reached retry doubled.
    EXPECT_EQ(root->groupRetryDelay(), 60);
    EXPECT_EQ(root->groupRetryStep(), clock.currentStepNumber + 60);
    callServer.errorText.clear();
    callServer.answer = u"<Answer><Result>0</Result></Answer>";
    stepWorld(60);
    local.settle();
    ASSERT_EQ(callServer.calls.size(), 2u);
    EXPECT_EQ(root->groupRetryDelay(), 120);
    EXPECT_EQ(root->groupRetryStep(), clock.currentStepNumber + 120);
}

// The root's groups come from the environment's group manager at the group retry.
class ActivobRootGroupsTest : public ActivobRootTest
{
protected:
    ActivobRootGroupsTest()
    {
        SetGroupManager(env, &groups);
        avPriv.answer = u"<Answer><avprivbtst>AAAAAAAAAAA=</avprivbtst></Answer>";
        SetSysMesgSender(env, &messages);
        local.serve(&avPro);
        avPro.reply = [](const FakeServiceCall& call) {
            PoxHttpQuery q;
            q.setQueryString(call.query.c_str());
            const std::u16string doid = q.value(u"AvatarDoid") != nullptr ? q.value(u"AvatarDoid") : u"";
            return FakeAvManService::Reply{u"<Answer><AvatarDoid>" + doid + u"</AvatarDoid><AvatarName>Av" + doid +
                                               u"</AvatarName></Answer>",
                                           false};
        };
    }
    void makeReady()
    {
        make(kSob);
        root->connectServices();
        root->setPlacement(Triple(10, 0, 20), 3, Triple(0, 0, 1), Triple(0, 1, 0));
        root->setExplicitPositions(Points());
    }
    void set(u32 index, const EdpropValue& value)
    {
        ASSERT_EQ(root->editableObject()->setEdpropValue(index, value), EdpropSetResultOk);
    }
    // The decision the source of truth sends for the requester's entry request: 17 admit, 16
    // reject, 0 none.
    u32 decisionFor(u64 requester)
    {
        entry.danims.clear();
        ActivobRootDeve d{};
        d.code = 0x8510;
        d.entryRequest.requester = requester;
        root->receiveDeve(requester, d);
        local.settle();
        stepWorld();
        return entry.danims.empty() ? 0 : entry.danims.back().code;
    }

    ~ActivobRootGroupsTest() override
    {
        // Before the groups and services it holds go.
        if (root != nullptr)
            root->deleteMe();
        root = nullptr;
    }

    AskedGroupManager groups;
    Messages messages;
    FakeAvManService avPro{u"AvPro"};
    FakeGroup held;
};

TEST_F(ActivobRootGroupsTest, BuddiesAdmitsTheOwnersBuddiesOnceTheGroupArrives)
{
    makeReady();
    set(ActivobRootProperties::EntryPermissionType, enumValue(ActivobBuddies));
    // Before the group is held a buddy is turned away.
    EXPECT_EQ(decisionFor(kVisitor + 3), 16u);
    EXPECT_EQ(groups.liveCount(), 0u);
    stepWorld(30);
    AskedGroupManager::Asked* buddies = groups.live(0, u"Buddy7100001");
    ASSERT_NE(buddies, nullptr);
    EXPECT_EQ(buddies->owner, kOwner);
    EXPECT_NE(groups.live(0, u"Ignore7100001"), nullptr);
    FakeGroup& group = held;
    group.members = {kVisitor, kVisitor + 1};
    AskedGroupManager::complete(buddies, &group);
    EXPECT_EQ(root->groupRetryDelay(), 30);

    EXPECT_EQ(decisionFor(kVisitor), 17u);
    EXPECT_EQ(decisionFor(kVisitor + 2), 16u);
    // A member who joins later is let in too.
    group.added(kVisitor + 2);
    EXPECT_EQ(decisionFor(kVisitor + 2), 17u);
}

TEST_F(ActivobRootGroupsTest, GroupAdmitsTheEntryGroupsMembers)
{
    makeReady();
    set(ActivobRootProperties::EntryPermissionType, enumValue(ActivobGroup));
    set(ActivobRootProperties::EntryGroupId, doidValue(610));
    stepWorld(30);
    AskedGroupManager::Asked* asked = groups.live(610);
    ASSERT_NE(asked, nullptr);
    FakeGroup& members = held;
    members.members = {kVisitor + 1};
    AskedGroupManager::complete(asked, &members);
    EXPECT_EQ(decisionFor(kVisitor + 1), 17u);
    EXPECT_EQ(decisionFor(kVisitor + 2), 16u);

    // Another entry group: the old one goes at once and the new one is asked for at the retry.
    set(ActivobRootProperties::EntryGroupId, doidValue(611));
    EXPECT_EQ(members.user, nullptr);
    EXPECT_EQ(decisionFor(kVisitor + 3), 16u);
    stepWorld(30);
    EXPECT_NE(groups.live(611), nullptr);
}

TEST_F(ActivobRootGroupsTest, AFailedGroupIsAskedForAgainWithTheDoubledDelay)
{
    makeReady();
    set(ActivobRootProperties::EntryPermissionType, enumValue(ActivobGroup));
    set(ActivobRootProperties::EntryGroupId, doidValue(610));
    stepWorld(30);
    ASSERT_NE(groups.live(610), nullptr);
    AskedGroupManager::fail(groups.live(610), u"group service down");
    EXPECT_EQ(root->groupRetryDelay(), 60);
    EXPECT_EQ(root->groupRetryStep(), clock.currentStepNumber + 60);
    stepWorld(59);
    EXPECT_EQ(groups.live(610), nullptr);
    stepWorld();
    EXPECT_NE(groups.live(610), nullptr);
}

TEST_F(ActivobRootGroupsTest, TheManipulateGroupsMembersMayManipulate)
{
    makeReady();
    set(ActivobRootProperties::ManipulateGroupId, doidValue(620));
    stepWorld(30);
    ASSERT_NE(groups.live(620), nullptr);
    FakeGroup& decorators = held;
    decorators.members = {kVisitor};
    AskedGroupManager::complete(groups.live(620), &decorators);
    PixActivityZone* zone = root->activityZone();
    ASSERT_NE(zone, nullptr);
    EXPECT_TRUE(zone->canManipulate(kVisitor));
    EXPECT_TRUE(zone->canManipulate(kOwner));
    EXPECT_TRUE(zone->canManipulate(999999));
    EXPECT_FALSE(zone->canManipulate(kVisitor + 1));
    EXPECT_FALSE(zone->canManipulate(0));
}

TEST_F(ActivobRootGroupsTest, TheConversationGroupIsAskedForOnceTheConversationExists)
{
    callServer.answer = u"<Answer><Result>1</Result><groupid>900</groupid></Answer>";
    makeReady();
    set(ActivobRootProperties::UseZoneMegaphone, intValue(1));
    stepWorld(30);
    local.settle();
    EXPECT_EQ(root->state().conversationId, 900u);
    ASSERT_NE(groups.live(900), nullptr);
    AskedGroupManager::complete(groups.live(900), &held);
    ASSERT_NE(held.user, nullptr);

    // Someone who joins the conversation without being a participant is put out of it.
    callServer.calls.clear();
    held.added(kVisitor);
    local.settle();
    ASSERT_EQ(callServer.calls.size(), 1u);
    EXPECT_EQ(callServer.calls[0].command, u"removefromconversation");
    PoxHttpQuery q;
    q.setQueryString(callServer.calls[0].query.c_str());
    ASSERT_NE(q.value(u"inviteddoid"), nullptr);
    EXPECT_EQ(std::u16string(q.value(u"inviteddoid")), u"7100002");
    EXPECT_EQ(std::u16string(q.value(u"groupid")), u"900");
}

TEST_F(ActivobRootGroupsTest, TheSourceOfTruthTakesAReplicatedConversationAndACopyForgetsIt)
{
    makeReady();
    ActivobRootDasp d{};
    d.code = 0x8511;
    d.conversationId = 905;
    root->warehouseDasp(d);
    stepWorld();
    EXPECT_NE(groups.live(905), nullptr);
    // The conversation is not created again.
    stepWorld(30);
    local.settle();
    EXPECT_TRUE(callServer.calls.empty());
    root->subthob()->setDiraType(kClob);
    EXPECT_EQ(groups.live(905), nullptr);
}

// The copy on which the avatar is the local pilot carries the decisions out.
class ActivobRootPilotTest : public ActivobRootTest
{
protected:
    ActivobRootPilotTest()
    {
        env->setIntegerVariable(GetStringId(u"pilotDoid"), kVisitor);
        SetSysMesgSender(env, &messages);
        map.pilot = &avatar;
    }
    void makeCopy(u32 type)
    {
        make(kClob);
        root->connectServices();
        root->setPlacement(Triple(10, 0, 20), 3, Triple(0, 0, 1), Triple(0, 1, 0));
        root->setExplicitPositions(Points());
        ActivobRootDasp d{};
        d.code = 0x8521;
        d.config.entryPermissionType = type;
        root->warehouseDasp(d);
        stepWorld();
    }
    void admit(u64 doid)
    {
        ActivobRootDanim d{};
        d.code = 0x8511;
        d.admit.participant = doid;
        d.admit.area = 0;
        d.admit.teleport = 1;
        root->receiveDanim(d);
        local.settle();
    }

    ~ActivobRootPilotTest() override
    {
        if (root != nullptr)
            root->deleteMe();
        root = nullptr;
    }

    PilotAvatar avatar;
    Messages messages;
};

TEST_F(ActivobRootPilotTest, AnAdmittedPilotIsTeleportedToTheEntryPoint)
{
    makeCopy(ActivobEveryone);
    admit(kVisitor + 1);
    EXPECT_TRUE(teleport.calls.empty());
    admit(kVisitor);
    ASSERT_EQ(teleport.calls.size(), 1u);
    EXPECT_EQ(teleport.calls[0].command, u"gotoDestination");
    PoxHttpQuery q;
    q.setQueryString(teleport.calls[0].query.c_str());
    ASSERT_NE(q.value(u"doid"), nullptr);
    EXPECT_EQ(std::u16string(q.value(u"doid")), u"7100002");
    ASSERT_NE(q.value(u"destination"), nullptr);
    EXPECT_EQ(std::u16string(q.value(u"destination")), u"(12.00000,0.00000,20.00000)");
    u64 layer = 0;
    ASSERT_TRUE(q.numericValue(u"layer", &layer));
    EXPECT_EQ(layer, 3u);
    double heading = -1;
    ASSERT_TRUE(q.doubleNumericValue(u"heading", &heading));
    EXPECT_EQ(heading, Points().entryHeading);
}

TEST_F(ActivobRootPilotTest, ThePilotsOwnPrivilegesDecideOnTheCopy)
{
    const struct
    {
        u64 privileges;
        bool teleported;
    } cases[] = {
        {0, false},
        {u64{1} << 1, true},   // a moderator
        {u64{1} << 47, true},  // in everywhere
        {u64{1} << 2, false},
    };
    makeCopy(ActivobNoOne);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.privileges);
        teleport.calls.clear();
        avatar.bits = c.privileges;
        admit(kVisitor);
        EXPECT_EQ(teleport.calls.size(), c.teleported ? 1u : 0u);
    }
}

TEST_F(ActivobRootPilotTest, ARejectedPilotOutsideIsToldWhy)
{
    const struct
    {
        u32 type;
        u32 reason;
        const char16_t* text;  // null: nothing sent
    } cases[] = {
        {ActivobNoOne, 0, u"System Message: You are not allowed in because no one is allowed in at this time."},
        {ActivobOperatorOnly, 0,
         u"System Message: You are not allowed in because you are not the operator of this zone."},
        {ActivobEveryone, 1, u"System Message: Sorry, there are too many people in here."},
        {ActivobEvent, 0, nullptr},
    };
    makeCopy(ActivobEveryone);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        messages.sent.clear();
        ActivobRootDasp d{};
        d.code = 0x8521;
        d.config.entryPermissionType = c.type;
        root->warehouseDasp(d);
        stepWorld();
        ActivobRootDanim r{};
        r.code = 0x8510;
        r.reject.participant = kVisitor;
        r.reject.reason = c.reason;
        root->receiveDanim(r);
        // Another avatar's rejection is not this copy's business.
        r.reject.participant = kVisitor + 1;
        root->receiveDanim(r);
        if (c.text == nullptr) {
            EXPECT_TRUE(messages.sent.empty());
            continue;
        }
        ASSERT_EQ(messages.sent.size(), 1u);
        EXPECT_EQ(messages.sent[0].target, kVisitor);
        EXPECT_EQ(messages.sent[0].type, 0);
        EXPECT_EQ(messages.sent[0].text, c.text);
    }
    EXPECT_TRUE(teleport.calls.empty());
}

TEST_F(ActivobRootGroupsTest, TheOwnerHearsWhoWasTurnedAwayUnlessIgnored)
{
    makeReady();
    set(ActivobRootProperties::EntryPermissionType, enumValue(ActivobBuddies));
    stepWorld(30);
    FakeGroup& ignores = held;
    ignores.members = {kVisitor + 1};
    AskedGroupManager::complete(groups.live(0, u"Ignore7100001"), &ignores);

    EXPECT_EQ(decisionFor(kVisitor), 16u);
    local.settle();
    ASSERT_EQ(avPro.calls.size(), 1u);
    EXPECT_EQ(avPro.calls[0].command, u"doidtoname");
    ASSERT_EQ(messages.sent.size(), 1u);
    EXPECT_EQ(messages.sent[0].target, kOwner);
    EXPECT_EQ(messages.sent[0].type, 16);
    EXPECT_EQ(messages.sent[0].text, u"System Message: Av7100002 was rejected from zone Activob");

    // An ignored avatar is turned away without a word to the owner.
    EXPECT_EQ(decisionFor(kVisitor + 1), 16u);
    local.settle();
    EXPECT_EQ(avPro.calls.size(), 1u);
    EXPECT_EQ(messages.sent.size(), 1u);

    // An answer for another avatar tells nobody.
    avPro.reply = [](const FakeServiceCall&) {
        return FakeAvManService::Reply{u"<Answer><AvatarDoid>1</AvatarDoid><AvatarName>X</AvatarName></Answer>", false};
    };
    EXPECT_EQ(decisionFor(kVisitor + 2), 16u);
    local.settle();
    EXPECT_EQ(avPro.calls.size(), 2u);
    EXPECT_EQ(messages.sent.size(), 1u);

    // The notice is the registered text as its row words it, the names filled in as arguments.
    ActivobRewording worded(ActivobText::OwnerRejected, u"Table: %s turned away at %s.", u"key=avName&key=zoneName");
    avPro.reply = [](const FakeServiceCall&) {
        return FakeAvManService::Reply{u"<Answer><AvatarDoid>7100005</AvatarDoid><AvatarName>50% $zoneName %s</AvatarName>"
                                       u"</Answer>",
                                       false};
    };
    EXPECT_EQ(decisionFor(kVisitor + 3), 16u);
    local.settle();
    ASSERT_EQ(messages.sent.size(), 2u);
    EXPECT_EQ(messages.sent[1].text, u"Table: 50% $zoneName %s turned away at Activob.");
}

TEST_F(ActivobRootGroupsTest, ElevenRejectionsAtOnceNotifyTheOwnerOfTheFirstTenOnly)
{
    makeReady();
    set(ActivobRootProperties::EntryPermissionType, enumValue(ActivobNoOne));
    avPro.hold = true;
    for (u64 i = 0; i < 11; ++i) {
        local.homeHere({kVisitor + 10 + i});
        EXPECT_EQ(decisionFor(kVisitor + 10 + i), 16u) << i;
    }
    local.settle();
    EXPECT_EQ(avPro.calls.size(), 10u);
    avPro.answerHeld();
    local.settle();
    EXPECT_EQ(messages.sent.size(), 10u);
    // The slots are free again.
    local.homeHere({kVisitor + 30});
    EXPECT_EQ(decisionFor(kVisitor + 30), 16u);
    local.settle();
    EXPECT_EQ(avPro.calls.size(), 11u);
}

// The carrier's zone: its club, its capacity and its entry-privilege attributes.
class ActivobRootZoneTest : public ActivobRootGroupsTest
{
protected:
    static constexpr u64 kClub = 8100001;
    ActivobRootZoneTest()
    {
        carrier.zone = &zone;
        local.serve(&club);
        local.homeHere({kClub, kClub + 1});
    }
    ~ActivobRootZoneTest() override
    {
        // Before its zone and the club service go.
        if (root != nullptr)
            root->deleteMe();
        root = nullptr;
    }

    ZoneDouble zone;
    FakeAvManService club{u"Club"};
};

TEST_F(ActivobRootZoneTest, TheSourceOfTruthLooksUpItsZonesClubAndAgainWhenTheClubIdChanges)
{
    zone.clubId = kClub;
    club.answer = u"<Answer><LeaderDoid>7100009</LeaderDoid><MembersGroupId>880</MembersGroupId></Answer>";
    makeReady();
    EXPECT_NE(zone.client, nullptr);
    local.settle();
    ASSERT_EQ(club.calls.size(), 1u);
    EXPECT_EQ(club.calls[0].command, u"getClub");
    EXPECT_EQ(club.calls[0].query, u"clubid=8100001");
    EXPECT_EQ(club.calls[0].authDoid, 1u);
    // The members group is asked for at the next group fetch.
    stepWorld(30);
    EXPECT_NE(groups.live(880), nullptr);

    // A changed club id asks for the new club.
    club.hold = true;
    zone.changeClubId(kClub + 1);
    local.settle();
    ASSERT_EQ(club.calls.size(), 2u);
    EXPECT_EQ(club.calls[1].query, u"clubid=8100002");
    // A change while that lookup waits starts a fresh one.
    zone.changeClubId(kClub);
    local.settle();
    EXPECT_EQ(club.calls.size(), 3u);
}

TEST_F(ActivobRootZoneTest, ACopyAndAZoneWithoutAClubLookNothingUp)
{
    zone.clubId = kClub;
    make(kClob);
    local.settle();
    EXPECT_TRUE(club.calls.empty());
    root->deleteMe();
    root = NewActivobRoot();
    zone.clubId = 0;
    make(kSob);
    zone.changeClubId(0);
    local.settle();
    EXPECT_TRUE(club.calls.empty());
}

TEST_F(ActivobRootZoneTest, AFailedClubLookupLeavesNoMembersGroup)
{
    zone.clubId = kClub;
    club.errorText = u"club service down";
    TestLogCapture log;
    makeReady();
    local.settle();
    ASSERT_EQ(club.calls.size(), 1u);
    bool logged = false;
    for (const TestLogCapture::Line& line : log.lines)
        logged = logged || line.message.starts_with(u"lookupClubLeaderRequest failed for clubId 8100001: error = ");
    EXPECT_TRUE(logged);
    stepWorld(30);
    EXPECT_EQ(groups.live(880), nullptr);
}

// The root lets go of the zone when it goes, but not of a zone its carrier has already ended.
TEST_F(ActivobRootZoneTest, TheRootLeavesTheZoneItsCarrierStillGives)
{
    makeReady();
    ASSERT_NE(zone.client, nullptr);
    root->deleteMe();
    root = NewActivobRoot();
    EXPECT_EQ(zone.client, nullptr);
    EXPECT_EQ(zone.clientClears, 1);

    make(kSob);
    ASSERT_NE(zone.client, nullptr);
    carrier.zone = nullptr;
    root->deleteMe();
    root = NewActivobRoot();
    EXPECT_EQ(zone.clientClears, 1);
    make(kSob);
}

TEST_F(ActivobRootZoneTest, TheZonesCapacityLimitsTheEntriesWhenSmallerThanTheUsers)
{
    makeReady();
    set(ActivobRootProperties::EntryPermissionType, enumValue(ActivobEveryone));
    zone.capacity = 2;
    EXPECT_EQ(decisionFor(kVisitor), 17u);
    EXPECT_EQ(decisionFor(kVisitor + 1), 17u);
    EXPECT_EQ(decisionFor(kVisitor + 2), 16u);
    EXPECT_EQ(entry.danims.back().reject.reason, 1u);
    // A zone without a capacity of its own leaves the user capacity to decide.
    zone.capacity = 0;
    EXPECT_EQ(decisionFor(kVisitor + 2), 17u);
}

// A point is in the activity zone when the carrier's zone contains it; without a zone, nowhere.
TEST_F(ActivobRootZoneTest, APointIsInsideWhereTheCarriersZoneContainsIt)
{
    std::vector<Triple> asked;
    zone.containsFn = [&](const Triple& p) {
        asked.push_back(p);
        return p.z() >= 100 && p.z() <= 200;
    };
    makeReady();
    PixActivityZone* face = root->activityZone();
    ASSERT_NE(face, nullptr);
    const struct
    {
        Triple at;
        bool inside;
    } cases[] = {{Triple(1, 2, 99), false}, {Triple(1, 2, 100), true}, {Triple(1, 2, 150), true},
                 {Triple(1, 2, 200), true}, {Triple(1, 2, 201), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at.z());
        asked.clear();
        EXPECT_EQ(face->containsPoint(c.at), c.inside);
        // The zone is asked of the very point.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].x(), 1);
        EXPECT_EQ(asked[0].z(), c.at.z());
    }

    // A carrier that gives no zone: no point is inside.
    root->deleteMe();
    carrier.zone = nullptr;
    root = NewActivobRoot();
    makeReady();
    ASSERT_NE(root->activityZone(), nullptr);
    EXPECT_FALSE(root->activityZone()->containsPoint(Triple(1, 2, 150)));
}

namespace {

// An advisor of the zone: its fixed opinion, and the questions it was asked.
struct Opinion final : PixPermChecker
{
    explicit Opinion(int value) : answer(value) {}
    ScriptValue checkPerm(const WChar* action, const Triple&, int count, const PermissionBinding*) override
    {
        asked.push_back(action);
        lastCount = count;
        return ScriptValue(answer);
    }
    int answer;
    std::vector<std::u16string> asked;
    int lastCount = -1;
};

}  // namespace

// The carrier's zone asks the root's advice first at every permission check, and the advice is
// its advisors' opinions combined: the permission manager follows an advisor's denial or allowance
// over its default.
TEST_F(ActivobRootZoneTest, TheCarriersZoneAsksTheRootsAdvisorsAtEveryPermissionCheck)
{
    zone.containsFn = [](const Triple&) { return true; };
    makeReady();
    ASSERT_NE(root->permissionAdvice(), nullptr);
    EXPECT_EQ(zone.getInterface("PixPermChecker", 0), static_cast<void*>(root->permissionAdvice()));

    ZoneManDouble zones;
    zones.zones = {&zone};
    PoxPermMan* perm = NewPermMan();
    perm->setZoneMan(&zones);
    perm->setRunMode(RunModeOperating);
    auto check = [&](int fallback) {
        const PermissionBinding bindings[] = {{"av", ScriptValue(kVisitor)}};
        const ScriptValue answer =
            perm->pixPermMan()->checkPerm(u"ObjectDrop", Triple(1, 2, 3), 1, bindings, ScriptValue(fallback), false);
        return answer.isNumber() ? static_cast<int>(answer) : -100;
    };

    Opinion allows(1), denies(0), indifferent(2);
    root->addPermissionAdvisor(&indifferent);
    root->activityZone()->addPermissionAdvisor(&allows);
    EXPECT_EQ(check(0), 1) << "allowed although the default denies";
    EXPECT_EQ(allows.asked, std::vector<std::u16string>{u"ObjectDrop"});
    EXPECT_EQ(allows.lastCount, 1);
    EXPECT_EQ(indifferent.asked.size(), 1u);

    root->activityZone()->addPermissionAdvisor(&denies);
    EXPECT_EQ(check(1), 0) << "denied although the default allows";
    root->activityZone()->removePermissionAdvisor(&denies);
    EXPECT_EQ(check(0), 1);
    EXPECT_EQ(denies.asked.size(), 1u);

    // Without an opinion the advice says so; the manager goes on to the zone's configuration.
    root->removePermissionAdvisor(&allows);
    const ScriptValue none = root->permissionAdvice()->checkPerm(u"ObjectDrop", Triple(1, 2, 3), 0, nullptr);
    ASSERT_TRUE(none.isNumber());
    EXPECT_EQ(static_cast<int>(none), 2);
    perm->deleteMe();

    // A root that goes takes its advice back from the zone.
    root->deleteMe();
    root = NewActivobRoot();
    EXPECT_EQ(zone.getInterface("PixPermChecker", 0), nullptr);
}

// What avatars and the pilot's menu ask of the zone on a copy.
TEST_F(ActivobRootPilotTest, TheZoneFaceAnswersItsConfigurationAndSendsThePilotsRequests)
{
    ZoneDouble area;
    carrier.zone = &area;
    carrier.zoneType = 15;
    makeCopy(ActivobNoOne);
    PixActivityZone* face = root->activityZone();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->diraType(), kClob);
    EXPECT_EQ(face->zone(), static_cast<PixZone*>(&area));
    EXPECT_EQ(face->zoneType(), 15);
    EXPECT_EQ(face->layer(), 3u);
    EXPECT_EQ(face->entryPermissionType(), static_cast<u32>(ActivobNoOne));
    // No one: the owner and administrators still may.
    EXPECT_TRUE(face->canEnter(kOwner));
    EXPECT_TRUE(face->canEnter(5));
    EXPECT_FALSE(face->canEnter(kVisitor));
    EXPECT_TRUE(face->isClubMember(kOwner));
    EXPECT_TRUE(face->isClubMember(999999));
    EXPECT_FALSE(face->isClubMember(kVisitor));

    // Leaving is the pilot's exit request through area 0; a summon names the avatar let in.
    face->leave();
    face->requestSummon(0);
    face->requestSummon(kVisitor + 3);
    ASSERT_EQ(entry.deves.size(), 2u);
    EXPECT_EQ(entry.deves[0].sender, kVisitor);
    EXPECT_EQ(entry.deves[0].deve.code, 0x8511u);
    EXPECT_EQ(entry.deves[0].deve.exitRequest.requester, kVisitor);
    EXPECT_EQ(entry.deves[0].deve.exitRequest.area, 0u);
    EXPECT_EQ(entry.deves[1].sender, kVisitor);
    EXPECT_EQ(entry.deves[1].deve.code, 0x8512u);
    EXPECT_EQ(entry.deves[1].deve.summonRequest.requester, kVisitor);
    EXPECT_EQ(entry.deves[1].deve.summonRequest.summonee, kVisitor + 3);

    // The menu's options: allowed by the carrier and not hidden by the configuration.
    const struct
    {
        u32 exitAllowed, infoAllowed, hideExit, hideInfo;
        bool exit, info;
        int kind;
    } cases[] = {
        {1, 1, 0, 0, true, true, 1},  {1, 2, 0, 0, true, true, 2},   {0, 0, 0, 0, false, false, 0},
        {1, 2, 1, 0, false, true, 2}, {1, 2, 0, 1, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.infoAllowed * 1000 + c.exitAllowed * 100 + c.hideExit * 10 + c.hideInfo);
        root->setExitOptionAllowed(c.exitAllowed);
        root->setInfoOptionAllowed(c.infoAllowed);
        ActivobRootDasp d{};
        d.code = 0x8521;
        d.config.entryPermissionType = ActivobNoOne;
        d.config.hideMenuOptionExit = c.hideExit;
        d.config.hideMenuOptionInfo = c.hideInfo;
        root->warehouseDasp(d);
        stepWorld();
        EXPECT_EQ(face->showExitOption(), c.exit);
        EXPECT_EQ(face->canBeLeft(), c.exit);
        EXPECT_EQ(face->showInfoOption(), c.info);
        EXPECT_EQ(face->offersInformation(), c.info);
        EXPECT_EQ(face->informationKind(), c.kind);
    }
    // The zone goes before the root: the root lets go of it only while the carrier gives it.
    carrier.zone = nullptr;
}

// A pilot whose avatar takes part in activity zones: the copy asks it whether it stands inside the
// zone, and the avatar moves itself out when rejected.
class ActivobRootParticipantTest : public ActivobRootPilotTest
{
protected:
    ActivobRootParticipantTest()
    {
        participant.doid = kVisitor;
        participant.answer<PiWobAvatar>(&avatar);
        map.participant = &participant;
        // Only the participant face offers the avatar.
        map.pilot = nullptr;
    }
    void makeCopyAt(u32 type)
    {
        makeCopy(type);
        ActivobPoints p = Points();
        p.reject = Triple(4, 0, 6);
        p.rejectHeading = 180;
        root->setExplicitPositions(p);
    }
    void decide(u32 code, u32 reason = 0)
    {
        ActivobRootDanim d{};
        d.code = code;
        d.reject.participant = kVisitor;
        d.reject.reason = reason;
        if (code == 0x8511)
            d.admit = {kVisitor, 0, 1};
        if (code == 0x8512)
            d.exit = {kVisitor, 0};
        root->receiveDanim(d);
        local.settle();
    }
    std::u16string destination(size_t call)
    {
        PoxHttpQuery q;
        q.setQueryString(teleport.calls.at(call).query.c_str());
        return q.value(u"destination") != nullptr ? q.value(u"destination") : u"";
    }

    // Once, to the reject point (4, 0, 6) facing 180, with the text of a zone that lets no one in.
    void expectEjectedFromANoOneZone()
    {
        ASSERT_EQ(participant.ejections.size(), 1u);
        EXPECT_EQ(participant.ejections[0].text,
                  u"System Message: You are not allowed in because no one is allowed in at this time.");
        EXPECT_EQ(participant.ejections[0].position.x(), 4);
        EXPECT_EQ(participant.ejections[0].position.z(), 6);
        EXPECT_EQ(participant.ejections[0].heading, 180);
    }

    RecordingActivityParticipant participant;
};

TEST_F(ActivobRootParticipantTest, ARejectedPilotInsideIsEjectedToTheRejectPoint)
{
    makeCopyAt(ActivobNoOne);
    participant.inside = root->activityZone();
    ASSERT_NE(participant.inside, nullptr);
    decide(0x8510);
    expectEjectedFromANoOneZone();
    EXPECT_FALSE(participant.ejections[0].fromZone) << "a decision sends the pilot to the reject point only";
    // The avatar tells its pilot and moves itself.
    EXPECT_TRUE(messages.sent.empty());
    EXPECT_TRUE(teleport.calls.empty());

    // Full: ejected with the capacity text.
    decide(0x8510, 1);
    ASSERT_EQ(participant.ejections.size(), 2u);
    EXPECT_EQ(participant.ejections[1].text, u"System Message: Sorry, there are too many people in here.");
}

TEST_F(ActivobRootParticipantTest, ARejectedPilotInAnotherZoneIsOnlyTold)
{
    makeCopyAt(ActivobNoOne);
    NamedActivityZone elsewhere;
    participant.inside = &elsewhere;
    decide(0x8510);
    EXPECT_TRUE(participant.ejections.empty());
    ASSERT_EQ(messages.sent.size(), 1u);
    EXPECT_EQ(messages.sent[0].text,
              u"System Message: You are not allowed in because no one is allowed in at this time.");
}

TEST_F(ActivobRootParticipantTest, AdmitAndExitMoveThePilotByWhereItStands)
{
    const struct
    {
        bool inside;
        u32 code;
        const char16_t* destination;  // null: not moved
    } cases[] = {
        {false, 0x8511, u"(12.00000,0.00000,20.00000)"},
        {true, 0x8511, nullptr},
        {true, 0x8512, u"(4.00000,0.00000,6.00000)"},
        {false, 0x8512, nullptr},
    };
    makeCopyAt(ActivobEveryone);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        SCOPED_TRACE(c.inside);
        teleport.calls.clear();
        participant.inside = c.inside ? root->activityZone() : nullptr;
        decide(c.code);
        if (c.destination == nullptr) {
            EXPECT_TRUE(teleport.calls.empty());
            continue;
        }
        ASSERT_EQ(teleport.calls.size(), 1u);
        EXPECT_EQ(destination(0), c.destination);
    }
    EXPECT_TRUE(participant.ejections.empty());
}

// The privileges come through the participant's avatar face; an avatar piloted elsewhere is not
// this copy's to move.
TEST_F(ActivobRootParticipantTest, OnlyTheLocalPilotsParticipantIsMovedWithItsOwnPrivileges)
{
    makeCopyAt(ActivobNoOne);
    avatar.bits = u64{1} << 1;
    decide(0x8511);
    EXPECT_EQ(teleport.calls.size(), 1u);

    teleport.calls.clear();
    participant.localPilot = false;
    participant.inside = root->activityZone();
    decide(0x8511);
    decide(0x8510);
    EXPECT_TRUE(teleport.calls.empty());
    EXPECT_TRUE(participant.ejections.empty());
    EXPECT_TRUE(messages.sent.empty());
}

// The source of truth tells the zone service where avatars arrive, enter and are turned away.
// Vouchers: each host-connected copy writes a node for every avatar of its host inside the zone
// under its host's participants path; the source of truth reads every live host's nodes.
class ActivobRootVoucherTest : public ActivobRootParticipantTest
{
protected:
    static constexpr const char16_t* kVouching12 = u"/n_activob/n_participants/n_zivoz12";
    static constexpr const char16_t* kVouching13 = u"/n_activob/n_participants/n_zivoz13";
    static constexpr const char16_t* kLive = u"/n_activob/n_liveSectors";
    ActivobRootVoucherTest()
    {
        SetOidpropManager(env, &oidprops);
        entry.hostId = ZivozHostId(12);
    }
    ~ActivobRootVoucherTest() override
    {
        // Before the subtrees it holds go.
        root->deleteMe();
        root = nullptr;
    }
    FakeOidpropSubtree& subtree(const std::u16string& path) { return oidprops.subtree(kZone, path); }
    void vouch() { root->activityZone()->participantInside(&participant); }

    FakeOidpropManager oidprops;
};

TEST_F(ActivobRootVoucherTest, ACopyVouchesForItsAvatarsInsideThatTheRulesAdmit)
{
    struct Conscience final : PixPermAvatarHelper
    {
        void reportPermissionViolation(const WChar* privilege) override { reported.push_back(privilege); }
        std::vector<std::u16string> reported;
    } conscience;
    participant.faces[PermAvatarHelperInterfaceName] = static_cast<PixPermAvatarHelper*>(&conscience);
    makeCopyAt(ActivobEveryone);
    // Its host's vouchers and liveness; the live hosts are the source of truth's.
    const std::vector<std::pair<u64, std::u16string>> made = {{kZone, kVouching12},
                                                               {kZone, u"/n_activob/n_liveSectors/n_zivoz12"}};
    EXPECT_EQ(oidprops.made, made);
    EXPECT_EQ(oidprops.opened.size(), 2u);
    FakeOidpropSubtree& vouching = subtree(kVouching12);
    EXPECT_EQ(vouching.users.size(), 1u);

    participant.inside = root->activityZone();
    vouch();
    vouch();
    EXPECT_EQ(vouching.updates, std::vector<std::u16string>{u"2 7100002=0"});
    EXPECT_TRUE(participant.ejections.empty());

    // A zone that lets no one in ejects the avatar to the reject point and drops its voucher.
    ActivobRootDasp d{};
    d.code = 0x8521;
    d.config.entryPermissionType = ActivobNoOne;
    root->warehouseDasp(d);
    stepWorld();
    vouch();
    EXPECT_EQ(vouching.updates, (std::vector<std::u16string>{u"2 7100002=0", u"2 7100002=<null>"}));
    expectEjectedFromANoOneZone();
    // As an avatar the zone found inside: the arrival point goes with the reject point.
    EXPECT_TRUE(participant.ejections[0].fromZone);
    EXPECT_EQ(participant.ejections[0].arrival.x(), 10);
    EXPECT_EQ(participant.ejections[0].arrival.z(), 20);
    EXPECT_EQ(participant.ejections[0].arrivalHeading, 90);
    EXPECT_EQ(conscience.reported, std::vector<std::u16string>{u"canEnterZone"});

    // A moderator is vouched for there, with its flag.
    avatar.bits = 2;
    vouch();
    EXPECT_EQ(vouching.updates.back(), u"2 7100002=1");
}

TEST_F(ActivobRootVoucherTest, TheCheckDropsAvatarsGoneAndTheWritePassMendsTheNodes)
{
    makeCopyAt(ActivobEveryone);
    FakeOidpropSubtree& vouching = subtree(kVouching12);
    participant.inside = root->activityZone();
    avatar.bits = 1;
    vouch();
    ASSERT_EQ(vouching.updates, std::vector<std::u16string>{u"2 7100002=1"});

    // Someone else's writes: ours cleared, a stranger's voucher, a name that is no doid.
    vouching.change(u"7100002", nullptr);
    vouching.change(u"7100999", u"0");
    vouching.change(u"abc", u"1");
    vouching.updates.clear();
    // The check at 8 s keeps the avatar inside; the pass 10 s after the subscription mends.
    local.vq.advance(9.0);
    stepWorld();
    EXPECT_TRUE(vouching.updates.empty());
    local.vq.advance(1.5);
    stepWorld();
    EXPECT_EQ(vouching.updates, (std::vector<std::u16string>{u"2 7100002=1", u"2 7100999=<null>"}));
    EXPECT_EQ(std::u16string(vouching.root.find(u"abc")->value().chars()), u"1");

    // Walked out: the next check drops the voucher without ejecting.
    participant.inside = nullptr;
    vouching.updates.clear();
    local.vq.advance(8.0);
    EXPECT_EQ(vouching.updates, std::vector<std::u16string>{u"2 7100002=<null>"});
    EXPECT_TRUE(participant.ejections.empty());
}

TEST_F(ActivobRootVoucherTest, AFailedSubscriptionIsAskedAgainAfterOneTwoFourSecondsAndAtMostFiveMinutes)
{
    oidprops.failing.insert(kVouching12);
    auto attempts = [&] {
        return std::count(oidprops.opened.begin(), oidprops.opened.end(),
                          std::pair<u64, std::u16string>{kZone, kVouching12});
    };
    // Time goes on in half seconds, so that each retry is scheduled before the next one is due.
    double now = 0;
    auto advanceTo = [&](double until) {
        for (; now + 0.5 <= until; now += 0.5)
            local.vq.advance(0.5);
        local.vq.advance(until - now);
        now = until;
    };
    makeCopyAt(ActivobEveryone);
    // Asked at 0, 1, 3, 7 ... 511 s, then every 300 s.
    const struct
    {
        double until;
        long expected;
    } steps[] = {{0.9, 1},    {1.1, 2},    {2.9, 2},     {3.1, 3},     {6.9, 3},
                 {7.1, 4},    {510.9, 9},  {511.1, 10},  {810.9, 10},  {811.1, 11}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.until);
        advanceTo(s.until);
        EXPECT_EQ(attempts(), s.expected);
    }
    // Had at last: no more asking.
    oidprops.failing.clear();
    advanceTo(1111.1);
    EXPECT_EQ(attempts(), 12);
    EXPECT_EQ(subtree(kVouching12).users.size(), 1u);
    advanceTo(2200);
    EXPECT_EQ(attempts(), 12);
}

// Participants on the source of truth from the vouchers of two live hosts, its own and another.
TEST_F(ActivobRootVoucherTest, TheSourceOfTruthTakesParticipantsFromEveryLiveHostsVouchers)
{
    FakeOidpropSubtree& all = subtree(kLive);
    all.root.addSubtree(u"n_zivoz12");
    all.root.addSubtree(u"n_zivoz13");
    subtree(kVouching13).root.add(u"7100003", u"0");
    struct Listener final : PixActivityParticipantUser
    {
        void participantEntered(u64 doid) override { entered.push_back(doid); }
        void participantExited(u64 doid) override { exited.push_back(doid); }
        std::vector<u64> entered, exited;
    } listener;

    make(kSob);
    root->setPlacement(Triple(10, 0, 20), 3, Triple(0, 0, 1), Triple(0, 1, 0));
    root->setExplicitPositions(Points());
    root->editableObject()->setEdpropValue(ActivobRootProperties::EntryPermissionType, enumValue(ActivobEveryone));
    root->activityZone()->registerParticipantUser(&listener);
    root->connectServices();
    const std::vector<std::pair<u64, std::u16string>> opened = {{kZone, kVouching12},
                                                                 {kZone, u"/n_activob/n_liveSectors/n_zivoz12"},
                                                                 {kZone, kLive},
                                                                 {kZone, kVouching12},
                                                                 {kZone, kVouching13}};
    EXPECT_EQ(oidprops.opened, opened);
    // Host 13 vouched before the sector went current.
    EXPECT_EQ(listener.entered, std::vector<u64>{kVisitor + 1});

    // Its own host's avatar, vouched for by the source of truth's copy itself.
    participant.inside = root->activityZone();
    vouch();
    EXPECT_EQ(listener.entered, (std::vector<u64>{kVisitor + 1, kVisitor}));
    EXPECT_EQ(root->participantCount(), 2u);

    // A voucher that loses its value: the participant goes at the re-evaluation within 1 s.
    subtree(kVouching13).change(u"7100003", nullptr);
    EXPECT_TRUE(listener.exited.empty());
    local.vq.advance(1.1);
    stepWorld();
    EXPECT_EQ(listener.exited, std::vector<u64>{kVisitor + 1});
    EXPECT_EQ(root->participantCount(), 1u);

    // Host 12's subtree goes: its sector with it, and its avatar at the next re-evaluation.
    subtree(kVouching12).goAway();
    local.vq.advance(1.1);
    stepWorld();
    EXPECT_EQ(listener.exited, (std::vector<u64>{kVisitor + 1, kVisitor}));
    EXPECT_EQ(root->participantCount(), 0u);
    root->activityZone()->unregisterParticipantUser(&listener);
}

// The source of truth of a zone with a club, its participants taken from another host's vouchers:
// one that leaves is reported gone, and its stay counts as time in the club's house once the
// club's leader is known; without a leader the club is looked up again instead.
class ActivobRootClubHouseTest : public ActivobRootZoneTest
{
protected:
    static constexpr u64 kMember = kVisitor + 1;
    struct Facts final : PixDataWarehouseFactSender
    {
        struct Fact
        {
            u32 code;
            u64 doid;
            PoxHttpQuery query;
        };
        void sendDataWarehouseFact(u32 code, u64 doid, const float*, double, PoxHttpQuery* query) override
        {
            facts.push_back({code, doid, query != nullptr ? *query : PoxHttpQuery()});
        }
        void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
        void sendRegisteredFact(const RegisteredFactData*, u64, const float*, double, PoxHttpQuery*) override {}
        std::vector<u32> codes() const
        {
            std::vector<u32> out;
            for (const Fact& f : facts)
                out.push_back(f.code);
            return out;
        }
        std::vector<Fact> facts;
    };
    ActivobRootClubHouseTest()
    {
        SetOidpropManager(env, &oidprops);
        SetDataWarehouseFactSender(env, &facts);
        entry.hostId = ZivozHostId(12);
        oidprops.subtree(kZone, u"/n_activob/n_liveSectors").root.addSubtree(u"n_zivoz13");
        oidprops.subtree(kZone, kVouching13).root.add(u"7100003", u"0");
        zone.clubId = kClub;
    }
    ~ActivobRootClubHouseTest() override
    {
        root->deleteMe();
        root = nullptr;
        SetDataWarehouseFactSender(env, nullptr);
    }
    // The member stays two minutes, then its voucher goes.
    void memberStaysTwoMinutes()
    {
        makeReady();
        local.settle();
        ASSERT_EQ(root->participantCount(), 1u);
        local.vq.advance(120);
        oidprops.subtree(kZone, kVouching13).change(u"7100003", nullptr);
        local.vq.advance(1.1);
        stepWorld();
        local.settle();
        ASSERT_EQ(root->participantCount(), 0u);
    }
    static std::u16string Value(const PoxHttpQuery& q, const char16_t* key)
    {
        return q.value(key) != nullptr ? q.value(key) : u"";
    }

    static constexpr const char16_t* kVouching13 = u"/n_activob/n_participants/n_zivoz13";
    FakeOidpropManager oidprops;
    Facts facts;
};

TEST_F(ActivobRootClubHouseTest, ALeavingParticipantsStayIsTimeInTheClubsHouse)
{
    club.answer = u"<Answer><LeaderDoid>7100009</LeaderDoid><MembersGroupId>880</MembersGroupId></Answer>";
    memberStaysTwoMinutes();
    ASSERT_EQ(facts.codes(), (std::vector<u32>{175, 176, ClubHouseDurationFactHandle->factCode}));
    for (const auto& f : facts.facts)
        EXPECT_EQ(f.doid, kMember);
    EXPECT_EQ(Value(facts.facts[0].query, u"zoneid"), u"5100001");
    EXPECT_EQ(Value(facts.facts[1].query, u"zoneid"), u"5100001");
    const PoxHttpQuery& stay = facts.facts[2].query;
    EXPECT_EQ(Value(stay, u"avatarId"), u"7100003");
    EXPECT_EQ(Value(stay, u"clubLeader"), u"7100009");
    const std::u16string minutes = Value(stay, u"durationInMinutes");
    EXPECT_NEAR(std::stod(std::string(minutes.begin(), minutes.end())), 121.1 / 60.0, 0.02);
    EXPECT_EQ(club.calls.size(), 1u);
}

TEST_F(ActivobRootClubHouseTest, WithoutTheClubsLeaderTheClubIsLookedUpAgain)
{
    club.answer = u"<Answer><MembersGroupId>880</MembersGroupId></Answer>";
    memberStaysTwoMinutes();
    EXPECT_EQ(facts.codes(), (std::vector<u32>{175, 176}));
    EXPECT_EQ(club.calls.size(), 2u);
}

// A host's liveness is its copy's hold on the host's transient subtree under the live hosts: the
// object-property database makes it there when the copy gets it and drops it when the copy lets
// go; no one writes a node for it. The zone's subtrees on a local database, the persistent root
// answered empty by the subscription source; the other host's copy is played by the test.
class ActivobRootLivenessTest : public ActivobRootParticipantTest
{
protected:
    ActivobRootLivenessTest()
    {
        db->setName(u"ZoneDb");
        db->setEventQueue(local.vq.queue());
        db->setOidpropSource(&source);
        db->setOidpropStore(&store);
        db->setFiberTaskFactory(local.fibers);
        db->setAvManClientFactory(local.factory);
        db->setRunMode(RunModeOperating);
        SetOidpropManager(env, db->asOidpropManager());
        entry.hostId = ZivozHostId(12);
    }
    ~ActivobRootLivenessTest() override
    {
        for (PixOidpropSubtree* s : held)
            s->release();
        root->deleteMe();
        root = nullptr;
        db->deleteMe();
    }
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            local.vq.advance(0);
            std::vector<std::pair<u64, StringId>> asked;
            asked.swap(source.asked);
            for (const auto& [oid, name] : asked) {
                db->asOidpropSink()->oidpropBeginSubscriptionSync(oid, name, 0, 0);
                db->asOidpropSink()->oidpropSubscriptionSynced(oid, name, 1, 0);
            }
            std::vector<PixOidpropSinkResult*> done;
            done.swap(store.pending);
            for (PixOidpropSinkResult* r : done)
                r->onOidpropSinkResult();
        }
    }
    // The subtree as another host's copy (or the test) holds it.
    PixOidpropSubtree* hold(const char16_t* path)
    {
        PixOidpropSubtree* out = nullptr;
        struct Done final : PixRequester
        {
            void onRequestComplete() override { ok = true; }
            void onRequestError(int, const WChar*) override {}
            bool ok = false;
        } done;
        PixTaskRequest* r = db->asOidpropManager()->newGetOrMakeSubtreeRequest(kZone, GetStringId(path),
                                                                              StringIdNull, &out);
        r->setRequester(&done);
        r->startRequest();
        settle();
        EXPECT_TRUE(done.ok) << std::string(path, path + std::char_traits<char16_t>::length(path));
        if (out != nullptr)
            held.push_back(out);
        return out;
    }
    void letGo(PixOidpropSubtree* subtree)
    {
        std::erase(held, subtree);
        subtree->release();
        settle();
    }
    static std::vector<std::u16string> Children(PixOidpropSubtree* subtree)
    {
        std::vector<std::u16string> out;
        PixOidpropNode* node = subtree->rootNode();
        for (u32 i = 0; node != nullptr && i < node->numChildren(); ++i) {
            StringId name;
            PixOidpropNode* child = nullptr;
            if (node->getChild(i, &name, &child))
                out.push_back(std::u16string(name.chars()) + (child == nullptr ? u"/" : u""));
        }
        return out;
    }

    struct Source final : PixOidpropSource
    {
        void oidpropSubscribe(u64 oid, const StringId& name, bool) override { asked.push_back({oid, name}); }
        void oidpropUnsubscribe(u64, const StringId&) override {}
        std::vector<std::pair<u64, StringId>> asked;
    } source;
    struct Store final : PixOidpropStore
    {
        void setValue(PixOidpropSinkResult* r, u64, const StringId&, const StringId&, const StringId&, u32,
                      bool) override
        {
            pending.push_back(r);
        }
        void newSubtree(PixOidpropSinkResult* r, u64, const StringId&, u32, u32) override { pending.push_back(r); }
        void setFlags(PixOidpropSinkResult* r, u64, const StringId&, u32) override { pending.push_back(r); }
        std::vector<PixOidpropSinkResult*> pending;
    } store;
    PoxOidpropDb* db = NewOidpropDb();
    std::vector<PixOidpropSubtree*> held;
};

TEST_F(ActivobRootLivenessTest, AHostIsLiveWhileItsCopyHoldsItsLivenessSubtree)
{
    make(kSob);
    root->setPlacement(Triple(10, 0, 20), 3, Triple(0, 0, 1), Triple(0, 1, 0));
    root->setExplicitPositions(Points());
    root->editableObject()->setEdpropValue(ActivobRootProperties::EntryPermissionType, enumValue(ActivobEveryone));
    root->connectServices();
    settle();
    // The source of truth's own copy made its host's node by holding it.
    PixOidpropSubtree* live = hold(u"/n_activob/n_liveSectors");
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(Children(live), std::vector<std::u16string>{u"n_zivoz12/"});

    // Host 13's copy takes hold of its vouchers and its liveness and writes a voucher: read at once.
    PixOidpropSubtree* vouchers13 = hold(u"/n_activob/n_participants/n_zivoz13");
    PixOidpropSubtree* live13 = hold(u"/n_activob/n_liveSectors/n_zivoz13");
    ASSERT_NE(live13, nullptr);
    ASSERT_NE(vouchers13, nullptr);
    EXPECT_EQ(Children(live), (std::vector<std::u16string>{u"n_zivoz12/", u"n_zivoz13/"}));
    vouchers13->rootNode()->setValueByPath(GetStringId(u"7100003"), GetStringId(u"0"));
    settle();
    EXPECT_EQ(root->participantCount(), 1u);

    // Host 13's copy lets go: the node goes, the host keeps vouching for 1050 world steps, then
    // its sector goes at the next sweep and its avatar at the re-evaluation after it.
    letGo(live13);
    EXPECT_EQ(Children(live), std::vector<std::u16string>{u"n_zivoz12/"});
    stepWorld(1000);
    local.vq.advance(30.0);
    settle();
    local.vq.advance(1.1);
    stepWorld();
    EXPECT_EQ(root->participantCount(), 1u);
    stepWorld(60);
    local.vq.advance(30.0);
    settle();
    local.vq.advance(1.1);
    stepWorld();
    EXPECT_EQ(root->participantCount(), 0u);

    // The source of truth's own copy, disabled, lets go of its host's node too.
    root->setEnabled(false);
    settle();
    EXPECT_TRUE(Children(live).empty());
}

class ActivobRootPositionsTest : public ActivobRootGroupsTest
{
protected:
    // The requests sent once a further group retry (after an owner change) has been reached.
    size_t callsAfterAnotherRetry()
    {
        root->setOwnerDoid(kOwner + 1);
        stepWorld(30);
        local.settle();
        return zoneService.calls.size();
    }
};

TEST_F(ActivobRootPositionsTest, TheSourceOfTruthReportsItsPointsAtTheGroupRetry)
{
    makeReady();
    EXPECT_TRUE(zoneService.calls.empty());
    stepWorld(30);
    local.settle();
    ASSERT_EQ(zoneService.calls.size(), 1u);
    EXPECT_EQ(zoneService.calls[0].command, u"SetPositions");
    PoxHttpQuery q;
    q.setQueryString(zoneService.calls[0].query.c_str());
    const struct
    {
        const char16_t* key;
        const char16_t* value;
    } expected[] = {
        {u"zoneoid", u"5100001"},
        {u"arrivalposition", u"(10.00000,0.00000,20.00000)"},
        {u"entryposition", u"(12.00000,0.00000,20.00000)"},
        {u"rejectposition", u"(0.00000,0.00000,0.00000)"},
        {u"team1pos", u"(10.00000,0.00000,20.00000)"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(std::string(e.key, e.key + std::char_traits<char16_t>::length(e.key)));
        ASSERT_NE(q.value(e.key), nullptr);
        EXPECT_EQ(std::u16string(q.value(e.key)), e.value);
    }
    double heading = -1;
    ASSERT_TRUE(q.doubleNumericValue(u"arrivalheading", &heading));
    EXPECT_EQ(heading, 90);
    // Answered: not sent again at a later retry.
    EXPECT_EQ(root->groupRetryDelay(), 30);
    EXPECT_EQ(callsAfterAnotherRetry(), 1u);
}

TEST_F(ActivobRootPositionsTest, RetryableFailuresAreSentAgainAndOthersDropped)
{
    TestLogCapture log(u"Activity");
    zoneService.answer = u"<Answer><Result>0</Result><ErrorCode>600006</ErrorCode></Answer>";
    makeReady();
    stepWorld(30);
    local.settle();
    ASSERT_EQ(zoneService.calls.size(), 1u);
    EXPECT_TRUE(log.has(u"Activob-5100001::setPositionsRequest failed, retrying.\n"));
    // The retry keeps the doubled delay.
    EXPECT_EQ(root->groupRetryStep(), clock.currentStepNumber + 60);

    zoneService.answer.clear();
    zoneService.errorText = u"zone service down";
    stepWorld(60);
    local.settle();
    ASSERT_EQ(zoneService.calls.size(), 2u);
    EXPECT_EQ(root->groupRetryStep(), clock.currentStepNumber + 120);

    zoneService.errorText.clear();
    zoneService.answer = u"<Answer><Result>0</Result><ErrorCode>600003</ErrorCode></Answer>";
    stepWorld(120);
    local.settle();
    ASSERT_EQ(zoneService.calls.size(), 3u);
    EXPECT_TRUE(log.has(u"Zone 5100001 NOT retrying position update"));
    EXPECT_EQ(callsAfterAnotherRetry(), 3u);
}

TEST_F(ActivobRootPositionsTest, AModelWithoutItsPointsAndACopySendNothing)
{
    TestLogCapture log(u"Activity");
    make(kSob);
    root->connectServices();
    root->setPlacement(Triple(10, 0, 20), 3, Triple(0, 0, 1), Triple(0, 1, 0));
    root->setSkeleton([](const char*, Triple*) { return false; });
    ASSERT_NE(root->activityZone(), nullptr);
    stepWorld(30);
    local.settle();
    EXPECT_TRUE(zoneService.calls.empty());
    EXPECT_TRUE(log.has(u"tag=a4213610 Activob 5100001: Arrival or Entry point not found in skeleton\n"));
    EXPECT_EQ(root->groupRetryStep(), clock.currentStepNumber + 60);

    root->deleteMe();
    root = NewActivobRoot();
    make(kClob);
    root->setPlacement(Triple(10, 0, 20), 3, Triple(0, 0, 1), Triple(0, 1, 0));
    root->setExplicitPositions(Points());
    stepWorld(30);
    local.settle();
    EXPECT_TRUE(zoneService.calls.empty());
}

// The entry areas as the obstacle's interactions 150 to 153: a model with a door 10 m from the
// arrival point and a second door, a zone manager whose activity zone holds every point with z
// beyond 100, and the pilot standing where the test puts it.
class ActivobRootAreaTest : public ActivobRootTest
{
protected:
    ActivobRootAreaTest()
    {
        env->setVariable(ZoneManEnvName, static_cast<PixZoneMan*>(&zones));
        zone.containsFn = [](const Triple& p) { return p.z() > 100; };
        zones.zones.push_back(&zone);
        standing.doid = kVisitor;
        map.presence = &standing;
    }
    void place(u32 diraType)
    {
        make(diraType);
        placeModel();
    }
    void placeModel()
    {
        root->setPlacement(Triple(10, 0, 20), 3, Triple(0, 0, 1), Triple(0, 1, 0));
        root->setSkeleton([](const char* name, Triple* out) {
            const std::string n = name;
            if (n == "arrival")
                *out = Triple(10, 0, 20);
            else if (n == "entry")
                *out = Triple(12, 0, 20);
            else if (n == "door")
                *out = Triple(10, 0, 30);
            else if (n == "door1")
                *out = Triple(0, 0, 40);
            else
                return false;
            return true;
        });
        zone.interfaces["PixActivityZone"] = root->activityZone();
    }
    PiWobInteractable* area(s32 number)
    {
        return static_cast<PiWobInteractable*>(
            root->subthob()->queryInterface(InterfaceStringId<PiWobInteractable>(), number));
    }

    // The pilot's own entry (0x8510) or exit (0x8511) request through the area.
    static void expectRequest(const Entry::SentDeve& sent, u32 code, u32 area)
    {
        EXPECT_EQ(sent.sender, kVisitor);
        EXPECT_EQ(sent.deve.code, code);
        const ActivobRootAreaRequest& r = code == 0x8510 ? sent.deve.entryRequest : sent.deve.exitRequest;
        EXPECT_EQ(r.requester, kVisitor);
        EXPECT_EQ(r.area, area);
    }

    ZoneDouble zone;
    ZoneManDouble zones;
    NoObjects::Standing standing;
    PilotAvatar avatar;
};

using AboutPages = RecordingAboutPages;

TEST_F(ActivobRootAreaTest, TheInteractionNumbersOfTheRegisteredAreasAnswerTheirArea)
{
    make(kClob);
    EXPECT_EQ(root->subthob()->queryInterface(InterfaceStringId<PiWobPresence>(), 150), nullptr);
    placeModel();
    // Area 0 reaches from the arrival point to its door (10 m, radius 11); area 1 is its door.
    const struct
    {
        s32 number;
        bool answered;
        Triple centre;
        double radius;
    } cases[] = {
        {149, false, {}, 0},           {150, true, Triple(10, 0, 30), 11}, {151, true, Triple(0, 0, 40), 4},
        {152, false, {}, 0},           {153, false, {}, 0},                {154, false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        auto* presence =
            static_cast<PiWobPresence*>(root->subthob()->queryInterface(InterfaceStringId<PiWobPresence>(), c.number));
        ASSERT_EQ(presence != nullptr, c.answered);
        EXPECT_EQ(area(c.number) != nullptr, c.answered);
        if (!c.answered)
            continue;
        EXPECT_EQ(presence->presenceDoid(), kZone);
        Triple at(0, 0, 0);
        double radius = 0;
        EXPECT_EQ(presence->presencePositionAt(0, &at, &radius), 0);
        EXPECT_EQ(at.x(), c.centre.x());
        EXPECT_EQ(at.z(), c.centre.z());
        EXPECT_DOUBLE_EQ(radius, c.radius);
        EXPECT_EQ(area(c.number)->numInteractions(&avatar), 3);
        EXPECT_EQ(std::u16string(area(c.number)->objectName(false).chars()), u"Activob");
    }
    // The editable face answers the same areas.
    EXPECT_EQ(root->editableObject()->getInterface(InterfaceStringId<PiWobInteractable>(), 151), area(151));

    // A model without its arrival point registers no area.
    root->setSkeleton([](const char*, Triple*) { return false; });
    EXPECT_NE(root->activityZone(), nullptr);
    EXPECT_EQ(area(150), nullptr);
    EXPECT_EQ(area(151), nullptr);
}

TEST_F(ActivobRootAreaTest, EnterFromOutsideAndExitFromInsideGoToTheSourceOfTruthOnThePilotsBehalf)
{
    place(kClob);
    bool applicable = false;
    EXPECT_EQ(area(150)->interaction(0, &avatar, &applicable), GuiConstantsCommonWordEnter.stringId());
    EXPECT_TRUE(applicable);
    area(150)->interaction(1, &avatar, &applicable);
    EXPECT_FALSE(applicable);
    EXPECT_EQ(area(150)->defaultInteraction(&avatar), 0);
    // Outside: Exit sends nothing, Enter asks through the area picked.
    EXPECT_TRUE(area(151)->executeNthInteraction(1, &avatar));
    EXPECT_TRUE(entry.deves.empty());
    EXPECT_TRUE(area(151)->executeNthInteraction(0, &avatar));
    ASSERT_EQ(entry.deves.size(), 1u);
    expectRequest(entry.deves[0], 0x8510, 1);

    // Inside the zone (as the zone manager finds it at the pilot's position): the other way round.
    standing.at = Triple(0, 0, 200);
    area(150)->interaction(1, &avatar, &applicable);
    EXPECT_TRUE(applicable);
    EXPECT_EQ(area(150)->defaultInteraction(&avatar), 1);
    EXPECT_TRUE(area(150)->executeNthInteraction(0, &avatar));
    EXPECT_EQ(entry.deves.size(), 1u);
    EXPECT_TRUE(area(150)->executeNthInteraction(1, &avatar));
    ASSERT_EQ(entry.deves.size(), 2u);
    expectRequest(entry.deves[1], 0x8511, 0);

    // Inside another activity zone is outside this one.
    NamedActivityZone elsewhere;
    zone.interfaces["PixActivityZone"] = &elsewhere;
    area(150)->interaction(0, &avatar, &applicable);
    EXPECT_TRUE(applicable);

    // The source of truth takes the entry request as sent and admits the pilot through area 1.
    const Entry::SentDeve sent = entry.deves[0];
    root->deleteMe();
    root = NewActivobRoot();
    place(kSob);
    root->editableObject()->setEdpropValue(ActivobRootProperties::EntryPermissionType, enumValue(ActivobEveryone));
    avPriv.answer = u"<Answer><avprivbtst>AAAAAAAAAAA=</avprivbtst></Answer>";
    entry.danims.clear();
    root->receiveDeve(sent.sender, sent.deve);
    local.settle();
    stepWorld();
    ASSERT_EQ(entry.danims.size(), 1u);
    EXPECT_EQ(entry.danims[0].code, 17u);
    EXPECT_EQ(entry.danims[0].admit.participant, kVisitor);
    EXPECT_EQ(entry.danims[0].admit.area, 1u);
}

// The registered areas stand in the host link's presence directory as spheres of their trigger
// radius at their doors, until the areas are computed again or the root goes.
TEST_F(ActivobRootAreaTest, TheRegisteredAreasStandInTheHostsPresenceDirectory)
{
    PoxWorldPresenceDatabase* db = NewWorldPresenceDatabase();
    PixWobPresenceDirectory* directory = db->wobPresenceDirectory();
    SetWobPresenceDirectory(env, directory);
    // The interaction numbers of the areas found around a point.
    auto areasAt = [&](const Triple& at, double radius) {
        std::vector<s32> numbers;
        PixWobPresenceIterator* it = directory->presencesInSphere(at, radius);
        while (PiWobPresence* p = it->nextPresence()) {
            EXPECT_EQ(p->presenceDoid(), kZone);
            for (s32 n = 150; n < 154; ++n)
                if (static_cast<void*>(p) == root->subthob()->queryInterface(InterfaceStringId<PiWobPresence>(), n))
                    numbers.push_back(n);
        }
        it->releaseIterator();
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    };
    place(kClob);
    // Area 0: its door (10, 0, 30) with radius 11; area 1: door1 (0, 0, 40) with radius 4.
    EXPECT_EQ(areasAt(Triple(10, 0, 30), 0.1), std::vector<s32>{150});
    EXPECT_EQ(areasAt(Triple(10, 0, 40.5), 0.1), std::vector<s32>{150});
    EXPECT_TRUE(areasAt(Triple(10, 0, 41.5), 0.1).empty());
    EXPECT_EQ(areasAt(Triple(0, 0, 43.5), 0.1), std::vector<s32>{151});
    EXPECT_TRUE(areasAt(Triple(0, 0, 44.5), 0.1).empty());
    EXPECT_EQ(areasAt(Triple(5, 0, 35), 20), (std::vector<s32>{150, 151}));

    // Computed again: only what is registered now stands there.
    root->setSkeleton([](const char* name, Triple* out) {
        if (std::string(name) != "arrival" && std::string(name) != "entry")
            return false;
        *out = Triple(10, 0, 20);
        return true;
    });
    EXPECT_EQ(areasAt(Triple(10, 0, 20), 0.1), std::vector<s32>{150});
    EXPECT_TRUE(areasAt(Triple(0, 0, 40), 0.1).empty());
    root->setSkeleton([](const char*, Triple*) { return false; });
    EXPECT_TRUE(areasAt(Triple(5, 0, 35), 100).empty());

    // The root takes its areas out when it goes.
    placeModel();
    ASSERT_EQ(areasAt(Triple(5, 0, 35), 20).size(), 2u);
    root->deleteMe();
    root = nullptr;
    PixWobPresenceIterator* it = directory->presencesInSphere(Triple(5, 0, 35), 100);
    EXPECT_EQ(it->nextPresence(), nullptr);
    it->releaseIterator();
    SetWobPresenceDirectory(env, nullptr);
    db->deleteMe();
}

// Without a zone manager nobody is inside: Enter applies and Exit does not.
TEST_F(ActivobRootAreaTest, WithoutAZoneManagerThePilotIsOutside)
{
    env->setVariable(ZoneManEnvName, nullptr);
    standing.at = Triple(0, 0, 200);
    place(kClob);
    bool applicable = false;
    area(150)->interaction(0, &avatar, &applicable);
    EXPECT_TRUE(applicable);
    EXPECT_TRUE(area(150)->executeNthInteraction(1, &avatar));
    EXPECT_TRUE(entry.deves.empty());
}

TEST_F(ActivobRootAreaTest, AboutOpensTheZonesPageWhenTheClientHasItsAssistant)
{
    place(kClob);
    // No assistant: nothing to open.
    EXPECT_TRUE(area(150)->executeNthInteraction(2, &avatar));
    AboutPages about;
    SetClientAboutProductAssistant(env, &about);
    EXPECT_TRUE(area(151)->executeNthInteraction(2, &avatar));
    EXPECT_EQ(about.doids, std::vector<u64>{kZone});
    EXPECT_TRUE(entry.deves.empty());
}
