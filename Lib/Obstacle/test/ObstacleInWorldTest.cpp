// An obstacle as one of its owner's objects in the world: the report to the avatar service on a
// randomised timer, auto-retrieval when the service does not allow it, retries after errors; and
// the paid drop time of a fun spot with its reminder, limit and recharge confirmation.
#include "Obstacle/Obstacle.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TxmlSources/PoXmlElement.h"
#include "Zone/ZoneMan.h"
#include "ZoneApi/PixActivityZone.h"

#include "NarrowText.h"
#include "ObstaclePilotInventory.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleRecordingClient.h"
#include "ObstacleRig.h"
#include "ObstacleServicesFixture.h"
#include "ObstacleSysMesgRecorder.h"
#include "RecordingEventQueue.h"
#include "Rnd/test/IsaacReference.h"
#include "TestLogCapture.h"
#include "TextSysMesgSender.h"
#include "ZoneDouble.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Doids below 1000000 are administrators.
constexpr u64 kDoid = 0x1234567890abull;
// Above the administrator range, so objects of this owner are reported. The tests that need an
// unreported owner pass 4242 instead.
constexpr u64 kOwner = 7000001;
// A second ordinary user, who is the pilot by default. Tests of what only the owner's copy does
// must first set pilotDoid to kOwner.
constexpr u64 kPilot = 7000002;

using Messages = ObstacleSysMesgRecorder;

// One source of truth with its event queue, service requests and system messages.
struct Single
{
    // Requests go to the recording clients unless a factory is given.
    // The obstacle starts operating before its records arrive unless startLast is set.
    // With zones the world's zone manager makes the obstacle its zone helper.
    explicit Single(ObstacleDasp config, u64 owner = kOwner, PoxAvManClientFactory* factory = nullptr,
                    bool startLast = false, bool withZones = false)
        : rig(&host, kDoid, ObstacleSob)
    {
        // The environment is filled before rig.connect(), so the obstacle finds its queue, client
        // factory, message sender and pilot from its first moment. A new service double belongs
        // here, above the connect call.
        PixEnvironment* e = rig.env->environment();
        if (withZones)
            SetZoneMan(zones.zoneMan(), e);
        // The cast passes the address of the PiEventQueue base, which need not be the address of
        // the recording object itself.
        e->setVariable(EventQueueEnvName, static_cast<PiEventQueue*>(&queue));
        e->setVariable(GetStringId(u"avManClientFactory"),
                       factory != nullptr ? factory : static_cast<PoxAvManClientFactory*>(&clients));
        SetSysMesgSender(e, &messages);
        e->setIntegerVariable(GetStringId(u"pilotDoid"), kPilot);
        rig.connect();
        if (!startLast)
            rig.obstacle->setRunMode(RunModeOperating);
        // The owner record comes first, then the configuration and the name. The checks are EXPECT
        // because the fatal ASSERT macros return from the function and cannot be used in a
        // constructor, so a refused record fails the test but does not stop it.
        ObstacleDasp s = Arm(0);
        s.dStatic.ownerDoid = owner;
        s.dStatic.productId = 4321;
        EXPECT_TRUE(rig.receive(s));
        EXPECT_TRUE(rig.receive(config));
        // This name comes back as name=Beach in the message arguments that the paid time tests
        // compare, so changing it breaks those strings.
        ObstacleDasp name = Arm(5);
        name.name.name = Leaky(u"Beach");
        EXPECT_TRUE(rig.receive(name));
        if (startLast)
            rig.obstacle->setRunMode(RunModeOperating);
        // One host step follows the records, so a test starts from an obstacle that has them all.
        // Timers and requests made up to here are already in the recorders.
        host.step();
    }
    Obstacle* o() { return rig.obstacle; }
    // The obstacle's own timers (a fun spot's activity root keeps its own on the same queue).
    std::vector<RecordingEventQueue::Entry> events() const { return queue.pendingFor(rig.obstacle->eventAdapter()); }
    double runNext() { return queue.runNextFor(rig.obstacle->eventAdapter()); }
    // Plays the avatar service's reply by calling the waiting user directly, so the effects are
    // there when this returns. With null for allowed the answer has no such element at all, which
    // is a different case from "0".
    void answer(RecordingClient* c, const char16_t* allowed)
    {
        PoXmlElement* root = NewXmlElement();
        root->setTag(u"answer");
        if (allowed != nullptr)
            NewXmlElement(root, u"allowed", u"%s", allowed);
        c->user->onAvManClientXmlUserResult(c, root);
        // The tree belongs to this helper and is deleted right after the callback, so the callback
        // must take what it needs from it before it returns.
        root->deleteMe();
    }

    // Declaration order matters from here down. Members are built top to bottom and destroyed in
    // reverse, so the rig, which is last, is built after the queue, clients, messages and host
    // that it points to and is gone before them.
    TestLogCapture log;
    ZoneMan1 zones;
    RecordingEventQueue queue;
    Clients clients;
    Messages messages;
    TwoCopyHost host;
    ObstacleRig rig;
};

// The smallest configuration that is reported as a document: counting is on and the text starts
// with the document scheme. It is not carriable, and one test turns that on for itself.
ObstacleDasp CountedDocument()
{
    ObstacleDasp c = ConfigEmpty();
    c.config.useDefaultCounting = 1;
    c.config.viewUrlText = Leaky(u"ZamtaDocUrl://page");
    return c;
}

// Using an activob makes it a fun spot. The default limit is far above any minutes set in the
// tests that leave it out, so only tests that pass a limit can run into it.
ObstacleDasp CountedFunSpot(u32 limit = 1073741822)
{
    ObstacleDasp c = ConfigEmpty();
    c.config.useDefaultCounting = 1;
    c.config.useActivob = 1;
    c.config.carriable = 1;
    c.config.activobExtras.dropMinutesLimit = limit;
    return c;
}

// The delays an ISAAC generator seeded with the doid's low 32 bits gives, from the reference.
double ReferenceDelay(IsaacReference<4>& ref, bool soon)
{
    // Each delay uses up exactly one number, so a test must call this once for each time the
    // obstacle schedules, in the same order, or all later delays differ.
    const u32 r = ref.next();
    // The product is taken in 64 bits and divided as an integer, so the extra is a whole number
    // from 0 to 299. For r = 2147483648 it is 150, giving 450 seconds soon or 3750 otherwise.
    return (soon ? 300.0 : 3600.0) + static_cast<double>(static_cast<u64>(r) * 300 / 4294967296ull);
}

TEST(ObstacleInWorld, TypesOfReportedObjects)
{
    ObstacleDasp music = ConfigEmpty();
    music.config.useMusicHelper = 1;
    // Both kinds at once: the expected type is 2, so the document wins over the music helper.
    ObstacleDasp docAndMusic = CountedDocument();
    docAndMusic.config.useMusicHelper = 1;
    ObstacleDasp notADoc = ConfigEmpty();
    // Shorter than the scheme that CountedDocument uses. Starting with the same letters is not
    // enough to count as a document.
    notADoc.config.viewUrlText = Leaky(u"ZamtaDoc");
    const struct
    {
        const char* what;
        ObstacleDasp config;
        u32 type;
    } cases[] = {
        {"plain", ConfigEmpty(), 0},
        {"document", CountedDocument(), 2},
        {"juke box", music, 3},
        {"document with a music helper", docAndMusic, 2},
        {"text too short for a document", notADoc, 0},
        {"fun spot", CountedFunSpot(), 4},
    };
    for (const auto& c : cases) {
        // A fresh obstacle for each row, so no configuration is left over from the row before.
        Single s(c.config);
        EXPECT_EQ(s.o()->objectInWorldType(), c.type) << c.what;
    }
}

TEST(ObstacleInWorld, RandomisedScheduleAndTheAddReport)
{
    // Here the obstacle operates before its records arrive, and no report is scheduled at the
    // start. The generator is therefore still at its first number when the test schedules.
    Single s(CountedDocument());
    IsaacReference<4> ref;
    // Only the low 32 bits of the doid seed the generator. For this doid they are 0x567890ab.
    ref.seed(static_cast<u32>(kDoid));
    s.o()->scheduleNextObjectInWorldUpdate(false);
    ASSERT_EQ(s.events().size(), 1u);
    EXPECT_EQ(s.events()[0].delay, ReferenceDelay(ref, false));
    // Rescheduling replaces the pending timer.
    s.o()->scheduleNextObjectInWorldUpdate(true);
    ASSERT_EQ(s.events().size(), 1u);
    // The first timer must be taken off the queue, not merely ignored when it fires, or two
    // reports would run.
    EXPECT_EQ(s.queue.removed.size(), 1u);
    EXPECT_EQ(s.events()[0].delay, ReferenceDelay(ref, true));
    // When it fires, an obstacle not carried is reported as in the world.
    s.runNext();
    RecordingClient* c = s.clients.last();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->started);
    EXPECT_EQ(c->service, u"AvPro");
    EXPECT_EQ(c->command, u"addObjectInWorld");
    EXPECT_EQ(c->target, kOwner);
    EXPECT_EQ(c->auth, 1u);
    EXPECT_EQ(std::u16string(c->query.value(u"AvatarDoid")), u"7000001");
    // The doid travels as decimal text: 0x1234567890ab is 20015998341291.
    EXPECT_EQ(std::u16string(c->query.value(u"objectDoid")), u"20015998341291");
    EXPECT_EQ(std::u16string(c->query.value(u"objectType")), u"2");
    // Allowed: the next report in an hour and up to five minutes.
    s.answer(c, u"1");
    ASSERT_EQ(s.events().size(), 1u);
    // The third number of the same generator. The answer itself starts the next round, so reports
    // go on without any call from outside.
    EXPECT_EQ(s.events()[0].delay, ReferenceDelay(ref, false));
    EXPECT_TRUE(s.messages.names.empty());
}

TEST(ObstacleInWorld, TheFirstReportIsScheduledSoonAtTheStart)
{
    struct Row
    {
        const char* what;
        ObstacleDasp config;
        u64 owner;
        bool scheduled;
    };
    const Row rows[] = {
        {"a counted document", CountedDocument(), kOwner, true},
        {"a counted fun spot", CountedFunSpot(), kOwner, true},
        {"an administrator's document", CountedDocument(), 4242, false},
        {"not counted", ConfigEmpty(), kOwner, false},
    };
    for (const Row& r : rows) {
        // With startLast the records are already there when operation begins, which is the
        // condition for the first report to be scheduled without a call.
        Single s(r.config, r.owner, nullptr, true);
        IsaacReference<4> ref;
        ref.seed(static_cast<u32>(kDoid));
        // Without a schedule the obstacle must have no timer of its own at all, so the count is
        // checked before the delay is read from the first entry.
        ASSERT_EQ(s.events().size(), r.scheduled ? 1u : 0u) << r.what;
        if (r.scheduled) {
            EXPECT_EQ(s.events()[0].delay, ReferenceDelay(ref, true)) << r.what;
        }
    }
}

TEST(ObstacleInWorld, NotAllowedRetrievesToTheOwnerWithTheMessage)
{
    Single s(CountedFunSpot());
    // The report is sent directly instead of waiting for the timer. The argument true means in the
    // world, which makes it an add and so open to refusal.
    s.o()->updateInTheWorldStateOnAvatar(true);
    s.answer(s.clients.last(), u"0");
    EXPECT_EQ(s.messages.names, (std::vector<std::u16string>{u"SysMesgObstacleIsAutoRetrievedFunSpot"}));
    EXPECT_EQ(s.messages.targets, (std::vector<u64>{kOwner}));
    // Back with its owner: carried and hidden, the owner the carrier in force, so that the
    // steps that follow keep it there.
    EXPECT_EQ(s.o()->warehouse().local.local.posMode, ObstaclePosCarriedAndHidden);
    EXPECT_EQ(s.o()->warehouse().local.local.carriedAndHidden, kOwner);
    EXPECT_EQ(s.o()->carrierNow(), kOwner);
    // A single step could hide a state that the next one undoes, for instance if the carrier in
    // force were worked out again from an older record.
    for (int i = 0; i < 5; ++i)
        s.host.step();
    EXPECT_EQ(s.o()->warehouse().local.local.posMode, ObstaclePosCarriedAndHidden);
    EXPECT_EQ(s.o()->carrierNow(), kOwner);
}

TEST(ObstacleInWorld, NeighbourhoodsAndTravelZonesAreNeverReported)
{
    struct Row
    {
        u32 zoneType;
        bool reported;
    };
    const Row rows[] = {{10, false}, {12, false}, {14, false}, {1, true}};
    for (const Row& r : rows) {
        // The last argument gives the world a zone manager. The zone record received next then
        // sets the zone type that the report looks at.
        Single s(CountedFunSpot(), kOwner, nullptr, false, true);
        ASSERT_TRUE(s.rig.receive(ZoneOfType(r.zoneType)));
        ASSERT_EQ(s.o()->zoneType(), static_cast<int>(r.zoneType));
        // A fun spot also asks for its recharge price, so the list need not be empty here.
        // Comparing with the count before the call isolates the report.
        const size_t before = s.clients.clients.size();
        s.o()->updateInTheWorldStateOnAvatar(true);
        EXPECT_EQ(s.clients.clients.size() > before, r.reported) << r.zoneType;
        // The line names the owner, the object and the in-world flag. It must appear exactly when
        // nothing is sent, so a skipped report always leaves a trace in the log.
        EXPECT_EQ(s.log.contains(std::string("Ignoring updateInTheWorldStateOnAvatar( 7000001, 20015998341291, 1 ) "
                                             "for RE or Travel Zone")),
                  !r.reported)
            << r.zoneType;
    }
}

// An activity zone of the obstacle's owner.
struct OwnersZone final : PixActivityZone
{
    u64 doid() override { return 555; }
    // With containsPoint, this is what the test rests on: the zone holds every point and belongs
    // to the same owner as the obstacle.
    u64 ownerDoid() override { return kOwner; }
    bool canManipulate(u64) override { return false; }
    // The result is 0 in both branches, since the assignment yields the 0 it stores. The buffer is
    // ended only when there is one with room for it.
    int name(WChar* buffer, u32 size) override { return buffer != nullptr && size > 0 ? (buffer[0] = 0) : 0; }
    void registerParticipantUser(PixActivityParticipantUser*) override {}
    void unregisterParticipantUser(PixActivityParticipantUser*) override {}
    bool containsPoint(const Triple&) override { return true; }
    bool offersInformation() override { return false; }
    int informationKind() override { return 0; }
    bool canBeLeft() override { return false; }
    void leave() override {}
};

TEST(ObstacleInWorld, InsideItsOwnersZoneTheReportIsPutOffSoon)
{
    Single s(CountedDocument());
    OwnersZone activity;
    ZoneDouble zone;
    zone.containsFn = [](const Triple&) { return true; };
    // The double hands out interfaces by name, so the pointer must be stored as the interface type
    // that the asker expects.
    zone.interfaces["PixActivityZone"] = static_cast<PixActivityZone*>(&activity);
    ZoneManDouble zones;
    zones.zones.push_back(&zone);
    SetZoneMan(&zones, s.rig.env->environment());
    IsaacReference<4> ref;
    ref.seed(static_cast<u32>(kDoid));
    const size_t before = s.clients.clients.size();
    // Nothing is sent, but a timer with a short delay is set, so the report is tried again after
    // 300 to 599 seconds and goes out once the obstacle is no longer in such a zone.
    s.o()->updateInTheWorldStateOnAvatar(true);
    EXPECT_EQ(s.clients.clients.size(), before);
    ASSERT_EQ(s.events().size(), 1u);
    EXPECT_EQ(s.events()[0].delay, ReferenceDelay(ref, true));
    // The zone objects are declared after s and so are destroyed before it. Taking the manager out
    // of the environment keeps the obstacle's teardown from using a dead pointer.
    SetZoneMan(nullptr, s.rig.env->environment());
}

TEST(ObstacleInWorld, ClearsAreNotRetrievedNorRescheduled)
{
    Single s(CountedFunSpot());
    s.o()->updateInTheWorldStateOnAvatar(false);
    RecordingClient* c = s.clients.last();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->command, u"clearObjectInWorld");
    // The same answer that sends an obstacle back after an add. After a clear it must have no
    // effect: no message, no timer and no change of position.
    s.answer(c, u"0");
    EXPECT_TRUE(s.messages.names.empty());
    EXPECT_TRUE(s.events().empty());
    EXPECT_NE(s.o()->warehouse().local.local.posMode, ObstaclePosCarriedAndHidden);
}

TEST(ObstacleInWorld, ErrorsRetrySoonAndAMissingAnswerCountsAsAllowed)
{
    Single s(CountedDocument());
    IsaacReference<4> ref;
    ref.seed(static_cast<u32>(kDoid));
    s.o()->updateInTheWorldStateOnAvatar(true);
    RecordingClient* c = s.clients.last();
    // An error leaves open whether the obstacle is allowed, so it stays where it is and asks again
    // after the short delay.
    c->user->onAvManClientXmlUserError(c, u"timeout");
    ASSERT_EQ(s.events().size(), 1u);
    EXPECT_EQ(s.events()[0].delay, ReferenceDelay(ref, true));
    s.o()->updateInTheWorldStateOnAvatar(true);
    // No allowed element in the answer: only an explicit "0" retrieves in these tests. The delay
    // is the long one, drawn as the second number.
    s.answer(s.clients.last(), nullptr);
    EXPECT_TRUE(s.messages.names.empty());
    EXPECT_EQ(s.events().back().delay, ReferenceDelay(ref, false));
}

// The commands sent to the avatar service, in order.
std::vector<std::u16string> AvProCommands(const Clients& clients)
{
    // Keeps only the avatar service's commands. A fun spot's request for its recharge price goes
    // to the Product service and would otherwise upset the exact lists compared below.
    std::vector<std::u16string> out;
    for (const auto& c : clients.clients)
        if (c->service == u"AvPro")
            out.push_back(c->command);
    return out;
}

TEST(ObstacleInWorld, PickedUpItIsClearedDroppedItIsAddedAgain)
{
    Single s(CountedFunSpot());
    s.o()->scheduleNextObjectInWorldUpdate(false);
    ASSERT_EQ(s.events().size(), 1u);
    // Carried from now on: the pending report goes and a clear is sent.
    const s64 now = s.host.clock().currentStepNumber;
    ObstacleDasp carried = Arm(32);
    carried.carriableData.carriedByAfterTransitionStep = kOwner;
    // The record holds only the low 12 bits of the step, so the value wraps every 4096 steps. Step
    // 5000, for example, is sent as 904.
    carried.carriableData.transitionStep = static_cast<u32>(now & 0xfff);
    ASSERT_TRUE(s.rig.receive(carried));
    s.o()->step();
    // State 2 is the one reached by the clear and state 1, checked after the drop, the one reached
    // by the add.
    EXPECT_EQ(s.o()->inWorldState(), 2u);
    EXPECT_TRUE(s.events().empty());
    EXPECT_EQ(AvProCommands(s.clients), (std::vector<std::u16string>{u"clearObjectInWorld"}));
    // Dropped: an add is sent.
    s.host.step();
    ObstacleDasp dropped = Arm(32);
    dropped.carriableData.carriedByAfterTransitionStep = 0;
    dropped.carriableData.transitionStep = static_cast<u32>(s.host.clock().currentStepNumber & 0xfff);
    ASSERT_TRUE(s.rig.receive(dropped));
    s.o()->step();
    EXPECT_EQ(s.o()->inWorldState(), 1u);
    EXPECT_EQ(AvProCommands(s.clients), (std::vector<std::u16string>{u"clearObjectInWorld", u"addObjectInWorld"}));
}

// When the report timer fires the obstacle is reported as not in the world only when, from its
// transition step on, a carrier is in force; a carrier change still pending, or a carrier record
// of an obstacle that is not carriable, leaves it in the world.
TEST(ObstacleInWorld, TheTimerClearsOnlyWhileACarrierIsInForce)
{
    // Two carrier records are received in turn: firstCarrier from now on, then nextCarrier from
    // nextIn steps later. The command is what the timer must send while the clock still stands at
    // now.
    struct Case
    {
        const char* what;
        ObstacleDasp config;
        u64 firstCarrier;
        u64 nextCarrier;
        s64 nextIn;
        const char16_t* command;
    };
    ObstacleDasp carriableDocument = CountedDocument();
    carriableDocument.config.carriable = 1;
    const Case cases[] = {
        {"carried from now on", CountedFunSpot(), 0, kOwner, 0, u"clearObjectInWorld"},
        {"carried, put down in 20 steps", CountedFunSpot(), kOwner, 0, 20, u"addObjectInWorld"},
        {"picked up in 20 steps", CountedFunSpot(), 0, kOwner, 20, u"addObjectInWorld"},
        {"a carriable document carried", carriableDocument, 0, kOwner, 0, u"clearObjectInWorld"},
        {"a document that is not carriable", CountedDocument(), 0, kOwner, 0, u"addObjectInWorld"},
    };
    for (const Case& c : cases) {
        Single s(c.config);
        const s64 now = s.host.clock().currentStepNumber;
        ObstacleDasp carried = Arm(32);
        // The first record gives the obstacle an earlier carrier, so that the second is a change.
        // In the second row the owner carries it now and nobody does from 20 steps on, and the
        // report is an add.
        carried.carriableData.carriedByAfterTransitionStep = c.firstCarrier;
        carried.carriableData.transitionStep = static_cast<u32>(now & 0xfff);
        ASSERT_TRUE(s.rig.receive(carried)) << c.what;
        carried.carriableData.carriedByAfterTransitionStep = c.nextCarrier;
        carried.carriableData.transitionStep = static_cast<u32>((now + c.nextIn) & 0xfff);
        ASSERT_TRUE(s.rig.receive(carried)) << c.what;
        // The obstacle is not stepped after the records. Its step would send a clear or add of its
        // own, and the list must hold the timer's command alone.
        s.o()->scheduleNextObjectInWorldUpdate(false);
        ASSERT_EQ(s.events().size(), 1u) << c.what;
        s.runNext();
        EXPECT_EQ(AvProCommands(s.clients), (std::vector<std::u16string>{c.command})) << c.what;
    }
}

TEST(ObstacleInWorld, AdministratorsObjectsAreNeverReported)
{
    Single s(CountedDocument(), 4242);
    // Both ways to a report are tried, the direct call and the schedule, and each must stop at the
    // owner check by itself.
    s.o()->updateInTheWorldStateOnAvatar(true);
    s.o()->scheduleNextObjectInWorldUpdate(false);
    EXPECT_TRUE(s.clients.clients.empty());
    EXPECT_TRUE(s.events().empty());
}

TEST(ObstaclePaidTime, RetrieveStepSetsMinutesAndTheReminder)
{
    Single s(CountedFunSpot());
    const s64 now = s.host.clock().currentStepNumber;
    // Steps run at 30 a second, so this is 886 seconds ahead. The minutes are rounded down, 886 /
    // 60 to 14, and the reminder is due 1 second from now, when 885 seconds are left.
    s.o()->setRetrieveStep(now + 886 * 30);
    EXPECT_EQ(s.o()->warehouse().activobExtras.dropPaidThrough, static_cast<u64>(now + 886 * 30));
    EXPECT_EQ(s.o()->warehouse().activobExtras.dropMinutesRemaining, 14u);
    ASSERT_EQ(s.events().size(), 1u);
    EXPECT_DOUBLE_EQ(s.events()[0].delay, 1.0);
    EXPECT_EQ(s.o()->reminderEvent(), s.events()[0].id);
    // 885 seconds ahead: the old reminder goes, no new one.
    s.o()->setRetrieveStep(now + 885 * 30);
    EXPECT_TRUE(s.events().empty());
    // The retrieve step is also passed on to the admin side, and also when it is too near for a
    // reminder.
    EXPECT_EQ(s.rig.admin.retrieveSteps.back(), static_cast<u64>(now + 885 * 30));
}

TEST(ObstaclePaidTime, ReminderNeedsThePriceAndTellsTheOwner)
{
    Single s(CountedFunSpot());
    const s64 now = s.host.clock().currentStepNumber;
    s.o()->setRetrieveStep(now + 3600 * 30);
    // Running the timer does not move the step clock. The reminder therefore finds the full hour
    // still left, which is why the text below says 60 minutes.
    s.runNext();
    // Without a known price there is nothing to offer: no reminder.
    EXPECT_TRUE(s.messages.names.empty());
    // Sixty minutes for 25, so the price for another hour in the message is 25 as well.
    s.o()->setRechargePrice(60, 25);
    s.o()->setRetrieveStep(now + 3600 * 30);
    s.runNext();
    ASSERT_EQ(s.messages.names.size(), 1u);
    EXPECT_EQ(s.messages.names[0], u"SysMesgObstacleDropMinutesLeft");
    EXPECT_EQ(s.messages.targets[0], kOwner);
    EXPECT_EQ(s.messages.arguments[0], u"minutes=60&time=1 hour 0 minutes&name=Beach&doid=20015998341291&"
                                       u"avoid=7000001&productid=4321&priceforanotherhour=25");
    // The text of someone else's spot, not a reminder, needs no price.
    s.o()->sendDropTimeMessage(false, now + 90 * 30);
    EXPECT_EQ(s.messages.names.back(), u"SysMesgSomeoneElsesFunSpotDropMinutesLeft");
}

TEST(ObstaclePaidTime, TheOwnersCopyReportsTheTimeSevenSecondsAfterADrop)
{
    Single s(CountedFunSpot());
    // The report belongs to the owner's own copy, so the pilot of this environment is made the
    // owner.
    s.rig.env->environment()->setIntegerVariable(GetStringId(u"pilotDoid"), kOwner);
    s.o()->setRechargePrice(60, 25);
    s.o()->setPositionAndCarrier(Triple(0.0, 6000000.0, 0.0), 0);
    const s64 now = s.host.clock().currentStepNumber;
    // The message is marshalled to bytes and received like one from the network, so the test also
    // covers reading the paid step from it.
    ObstacleDanim d{};
    d.code = 33;
    d.carriableSuccess.dropPaidThrough = static_cast<u64>(now + 600 * 30);
    u8 bytes[128];
    const unsigned n = ObstacleDanimMarshal(d, bytes, sizeof bytes);
    ASSERT_TRUE(s.rig.receiveDanim(std::vector<u8>(bytes, bytes + n)));
    ASSERT_EQ(s.events().size(), 1u);
    EXPECT_EQ(s.events()[0].delay, 7.0);
    s.runNext();
    // 600 seconds left: the almost-expired text, 10 minutes.
    ASSERT_EQ(s.messages.names.size(), 1u);
    EXPECT_EQ(s.messages.names[0], u"SysMesgObstacleDropMinutesAlmostExpired");
    EXPECT_EQ(s.messages.targets[0], kOwner);
    EXPECT_EQ(s.messages.arguments[0].substr(0, 11), u"minutes=10&");
    // Another pilot's copy reports nothing.
    s.rig.env->environment()->setIntegerVariable(GetStringId(u"pilotDoid"), kPilot);
    // The same bytes again, now with another pilot. The message is accepted, but no timer is
    // started.
    ASSERT_TRUE(s.rig.receiveDanim(std::vector<u8>(bytes, bytes + n)));
    EXPECT_TRUE(s.events().empty());
}

TEST(ObstaclePaidTime, OnlyTheOwnerShowsOrHidesTheBoundary)
{
    Single s(CountedFunSpot());
    // Builds the event as bytes and returns only the part that was written, so the receiver sees
    // the true length.
    auto event = [](bool show) {
        ObstacleDeve d{};
        d.code = 23;
        d.showHideActivobBoundary = show ? 1 : 0;
        u8 bytes[32];
        const unsigned n = ObstacleDeveMarshal(d, bytes, sizeof bytes);
        return std::vector<u8>(bytes, bytes + n);
    };
    // The sender's doid is the first argument. An event from someone else is still received
    // successfully and just changes nothing, so the result alone does not tell whether it took
    // effect.
    ASSERT_TRUE(s.rig.receiveDeve(kPilot, event(true)));
    EXPECT_EQ(s.o()->warehouse().activobExtras.showActivobBoundary, 0u);
    ASSERT_TRUE(s.rig.receiveDeve(kOwner, event(true)));
    EXPECT_EQ(s.o()->warehouse().activobExtras.showActivobBoundary, 1u);
    ASSERT_TRUE(s.rig.receiveDeve(kOwner, event(false)));
    EXPECT_EQ(s.o()->warehouse().activobExtras.showActivobBoundary, 0u);
}

TEST(ObstaclePaidTime, MinutesBeyondTheLimitAreRefusedAndTheOwnerTold)
{
    Single s(CountedFunSpot(60));
    const s64 now = s.host.clock().currentStepNumber;
    ASSERT_TRUE(s.o()->setDropMinutes(20));
    // One minute is 1800 steps, so 20 minutes end 36000 steps from now.
    EXPECT_EQ(s.o()->warehouse().activobExtras.dropPaidThrough, static_cast<u64>(now + 20 * 1800));
    EXPECT_FALSE(s.o()->setDropMinutes(100));
    // The retrieve step stays; the owner hears of the 80 minutes that did not fit.
    EXPECT_EQ(s.o()->warehouse().activobExtras.dropPaidThrough, static_cast<u64>(now + 20 * 1800));
    ASSERT_EQ(s.messages.names.size(), 1u);
    EXPECT_EQ(s.messages.names[0], u"SysMesgObstacleDropMinutesLimitExceeded");
    // With a limit of 60 and 20 minutes left, asking for 100 is 80 more than is there, shown as 1
    // hour 20 minutes. The amount is counted from the time left, not from the limit.
    EXPECT_EQ(s.messages.arguments[0], u"avoid=7000001&name=Beach&limit=1 hour 0 minutes&time=20 minutes&"
                                       u"amount=1 hour 20 minutes&doid=20015998341291&productid=4321");
}

// Wraps minutes as the integer range value that property 63 holds.
EdpropValue Minutes(s32 m)
{
    EdpropValue v;
    v.type = EdpropTypeIntegerRange;
    v.integerRange = m;
    return v;
}

TEST(ObstaclePaidTime, EditedMinutesSetTheRetrieveStepOrOfferWhatDidNotFit)
{
    Single s(CountedFunSpot(60));
    // Edits go through a buffer. Setting a property changes only the buffer, and the transfer from
    // buffer to member applies it, which is where the limit is checked. That is why setting 90
    // succeeds.
    PixEditableObject* e = s.o()->editableObject();
    const s64 now = s.host.clock().currentStepNumber;
    ASSERT_TRUE(s.o()->setDropMinutes(20));
    const u64 paid = s.o()->warehouse().activobExtras.dropPaidThrough;
    // The buffer shows the minutes left now.
    e->updateCustomTransferEdprops(EdpropUpdateDirectionMemberToBuffer);
    EdpropValue shown;
    ASSERT_TRUE(e->getEdpropValue(63, &shown));
    EXPECT_EQ(shown.integerRange, 20);
    // 90 minutes with a limit of 60: the paid step stays, the owner is offered the 70 that did
    // not fit.
    ASSERT_EQ(e->setEdpropValue(63, Minutes(90)), EdpropSetResultOk);
    e->updateCustomTransferEdprops(EdpropUpdateDirectionBufferToMember);
    EXPECT_EQ(s.o()->warehouse().activobExtras.dropPaidThrough, paid);
    ASSERT_EQ(s.messages.names.size(), 1u);
    EXPECT_EQ(s.messages.names[0], u"SysMesgObstacleDropMinutesLimitExceeded");
    EXPECT_NE(s.messages.arguments[0].find(u"&amount=1 hour 10 minutes&"), std::u16string::npos)
        << NarrowText(s.messages.arguments[0].c_str());
    // 60 minutes fit: paid through 108000 steps from now.
    ASSERT_EQ(e->setEdpropValue(63, Minutes(60)), EdpropSetResultOk);
    e->updateCustomTransferEdprops(EdpropUpdateDirectionBufferToMember);
    // The edited value replaces the time left instead of adding to it: 60 * 1800 is 108000 steps,
    // not 80 minutes. A value equal to the limit still fits.
    EXPECT_EQ(s.o()->warehouse().activobExtras.dropPaidThrough, static_cast<u64>(now + 108000));
    EXPECT_EQ(s.o()->warehouse().activobExtras.dropMinutesRemaining, 60u);
    EXPECT_EQ(s.rig.admin.retrieveSteps.back(), static_cast<u64>(now + 108000));
}

TEST(ObstaclePaidTime, PortableRealEstateShowsAHundredMinutesAndKeepsItsRetrieveStep)
{
    Single s(CountedFunSpot(), kOwner, nullptr, false, true);
    // This zone type together with the record received next makes the obstacle portable real
    // estate. Its buffer then shows 100 although no minutes were ever set.
    ASSERT_TRUE(s.rig.receive(ZoneOfType(11)));
    ASSERT_TRUE(s.rig.receive(Arm(37)));
    PixEditableObject* e = s.o()->editableObject();
    e->updateCustomTransferEdprops(EdpropUpdateDirectionMemberToBuffer);
    EdpropValue shown;
    ASSERT_TRUE(e->getEdpropValue(63, &shown));
    EXPECT_EQ(shown.integerRange, 100);
    // Taken back, the lot's record holds the value but no retrieve step is set: a rented lot is
    // not paid by the minute.
    e->updateCustomTransferEdprops(EdpropUpdateDirectionBufferToMember);
    EXPECT_EQ(s.o()->warehouse().activobExtras.dropMinutesRemaining, 100u);
    EXPECT_EQ(s.o()->warehouse().activobExtras.dropPaidThrough, 0u);
    EXPECT_TRUE(s.rig.admin.retrieveSteps.empty());
}

TEST(ObstaclePaidTime, MinutesAreNoEditablePropertyOfAnObstacleWithoutAPortableZone)
{
    Single s(CountedDocument());
    PixEditableObject* e = s.o()->editableObject();
    // The buffer accepts the value even though the property does not apply here. The transfers
    // that follow must neither show it nor turn it into a retrieve step.
    ASSERT_EQ(e->setEdpropValue(63, Minutes(30)), EdpropSetResultOk);
    e->updateCustomTransferEdprops(EdpropUpdateDirectionMemberToBuffer);
    EdpropValue shown;
    EXPECT_FALSE(e->getEdpropValue(63, &shown));
    e->updateCustomTransferEdprops(EdpropUpdateDirectionBufferToMember);
    EXPECT_EQ(s.o()->warehouse().activobExtras.dropPaidThrough, 0u);
    EXPECT_TRUE(s.rig.admin.retrieveSteps.empty());
}

TEST(ObstaclePaidTime, RefillChoicesAndTheConfirmation)
{
    Single s(CountedFunSpot(100000));
    // Thirty minutes of the 100000 allowed are used, which leaves the 99970 that the free refill
    // offers at the end.
    s.o()->setDropMinutes(30);
    WChar label[64];
    // Nothing before the price is known, nor for anyone but the owner.
    EXPECT_FALSE(s.o()->refillChoiceLabel(0, kOwner, label, 64));
    s.o()->setRechargePrice(7, 25);
    EXPECT_FALSE(s.o()->refillChoiceLabel(0, kPilot, label, 64));
    // The price is 25 for 7 minutes and each total is rounded up: 60 * 25 / 7 is 214.3 and becomes
    // 215, and 240 minutes come to 858. Seven days divide evenly, 10080 * 25 / 7 = 36000.
    const char16_t* expected[] = {u"Add 1 hr: 215T", u"Add 4 hrs: 858T", u"Add 24 hrs: 5143T", u"Add 7 days: 36000T"};
    for (u32 i = 0; i < 4; ++i) {
        ASSERT_TRUE(s.o()->refillChoiceLabel(i, kOwner, label, 64));
        EXPECT_EQ(std::u16string(label), expected[i]);
    }
    s.o()->activateRefillChoice(1);
    ASSERT_EQ(s.messages.names.size(), 1u);
    EXPECT_EQ(s.messages.names[0], u"SysMesgRechargeFunSpotConfirmation");
    // The label is asked for a given user, but the confirmation goes to the pilot of the
    // environment, here kPilot. The quantity is in minutes: 4 hours are 240.
    EXPECT_EQ(s.messages.targets[0], kPilot);
    EXPECT_EQ(s.messages.arguments[0],
              u"avoid=7000002&time=4 hrs&price=858&doid=20015998341291&productid=4321&quantity=240");
    // Free: one choice that tops the spot up to its limit.
    s.o()->setRechargePrice(60, 0);
    ASSERT_TRUE(s.o()->refillChoiceLabel(0, kOwner, label, 64));
    EXPECT_EQ(std::u16string(label), u"Refill (free)");
    EXPECT_FALSE(s.o()->refillChoiceLabel(1, kOwner, label, 64));
    s.o()->activateRefillChoice(0);
    // 99970 minutes are 69 days (99360) and 610 more, which is 10 hours 10 minutes.
    EXPECT_EQ(s.messages.arguments.back(), u"avoid=7000002&time=69 days 10 hours 10 minutes&price=0&"
                                           u"doid=20015998341291&productid=4321&quantity=99970");
}

}  // namespace

namespace {

TEST(ObstacleCarriableStatus, TheInventoryListsTheCarriedFunSpotWithItsTimeLeft)
{
    ObstacleDasp config = CountedFunSpot();
    Single s(config);
    s.o()->setDropMinutes(65);
    // Not placed yet: in gear, with the time left.
    WChar text[64];
    s.o()->carriable()->statusText(0, text, 64);
    EXPECT_EQ(std::u16string(text), u"*NO DATA*: CommonWord: In Gear, 1 hour 5 minutes left");
    // Cut to the room given.
    s.o()->carriable()->statusText(0, text, 8);
    // The room includes the terminating zero, so a size of 8 leaves seven characters.
    EXPECT_EQ(std::u16string(text), u"*NO DAT");

    ObstaclePilotInventory inventory(&s.messages);
    ASSERT_NE(inventory.avatar.listener, nullptr);
    inventory.add(s.o()->possessionCarriable());
    // The possession is found by the obstacle's own doid, and after the removal below the same
    // lookup must give null.
    PixPossession* p = inventory.manager->possession(kDoid);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->inWorld());
    EXPECT_EQ(p->name(), u"Beach");
    EXPECT_EQ(p->ownerDoid(), kOwner);
    EXPECT_EQ(p->statusText(), u"*NO DATA*: CommonWord: In Gear, 1 hour 5 minutes left");
    inventory.remove(s.o()->possessionCarriable());
    EXPECT_EQ(inventory.manager->possession(kDoid), nullptr);
}

TEST(ObstacleCarriableStatus, PlacedWithoutDropTimeLimitIsEmpty)
{
    ObstacleDasp config = ConfigEmpty();
    config.config.carriable = 1;
    Single s(config);
    // Placed on the world's surface.
    s.o()->setPositionAndCarrier(Triple(0.0, 6000000.0, 0.0), 0);
    ASSERT_EQ(s.o()->posMode(), ObstaclePosOutAndAbout);
    // Starts as "x" so that the empty result proves that the method wrote the terminator and did
    // not just leave the buffer alone.
    WChar text[64] = {u'x'};
    s.o()->carriable()->statusText(0, text, 64);
    EXPECT_EQ(std::u16string(text), u"");
}

}  // namespace

namespace {

// Runs the report through the real client factory of the fixture against fake services, where the
// tests above use recording clients and answer by hand.
class ObstacleInWorldHttpTest : public ObstacleServicesFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, since the calls after it register the owner's home and
        // the services with it.
        ObstacleServicesFixture::SetUp();
        homeHere(kOwner);
        serve(&avPro, u"AvPro");
        // A fun spot also asks for its recharge price.
        serve(&product, u"Product");
    }
    FakeAvManService avPro{u"AvPro"};
    FakeAvManService product{u"Product"};
};

TEST_F(ObstacleInWorldHttpTest, TheAvatarServiceRefusesAndTheSpotGoesBack)
{
    avPro.answer = u"<Answer><allowed>0</allowed></Answer>";
    // Here clients is the fixture's factory. The recording clients inside Single receive nothing
    // in this test, so the calls are read from the fake services.
    Single s(CountedFunSpot(), kOwner, clients);
    // Its first step asks for the recharge price.
    s.o()->step();
    s.o()->updateInTheWorldStateOnAvatar(true);
    // The answer arrives later, not within the call, so the test polls until the message to the
    // owner shows that it was handled. The checks on the call and the carrier rely on that.
    ASSERT_TRUE(pollUntil([&] { return !s.messages.names.empty(); }));
    ASSERT_EQ(avPro.calls.size(), 1u);
    const FakeServiceCall& call = avPro.calls[0];
    EXPECT_EQ(call.command, u"addObjectInWorld");
    EXPECT_EQ(Value(call, u"AvatarDoid"), u"7000001");
    EXPECT_EQ(Value(call, u"objectDoid"), u"20015998341291");
    EXPECT_EQ(Value(call, u"objectType"), u"4");
    EXPECT_EQ(s.messages.names, (std::vector<std::u16string>{u"SysMesgObstacleIsAutoRetrievedFunSpot"}));
    EXPECT_EQ(s.o()->warehouse().local.local.carriedAndHidden, kOwner);
    // Rescheduled for the next report.
    EXPECT_EQ(s.events().size(), 1u);
    ASSERT_TRUE(pollUntil([&] { return !product.calls.empty(); }));
    EXPECT_EQ(product.calls[0].command, u"getprimaryconsumable");
}

}  // namespace
