// The obstacle object: its two factories found by type name, its run modes, its interface query,
// a source of truth and a clone joined by a two-copy host (placement, parity, carriers, digests
// in code order once per step), its readiness and the refusals it logs, and a fault inside one of
// its operations.
#include "Obstacle/Obstacle.h"

#include "ContentVp/ContentVp1.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Editor/PixEditableObject.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "GameKitApi/PixGameKitFramework.h"
#include "HostApi/PiWobInteractable.h"
#include "HostApi/PiWobPresence.h"
#include "Roviv/RovivSingleBall.h"
#include "Som/SomAssetManager.h"
#include "Swob/SwobConfigurationSpider.h"
#include "SwobArt/SwobArtHelper.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/Fatal.h"
#include "Zone/Zone.h"
#include "Zone/ZoneMan.h"
#include "ZoneApi/PixZone.h"
#include "ZoneApi/PixZoneViewer.h"

#include "ObstacleRecordFixtures.h"
#include "NarrowText.h"
#include "ObstacleRig.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr u64 kDoid = 77;
// A place on the world's surface (positions nearer the centre than 3,000 km are refused).
const Triple kPlace(0.0, 6000000.0, 0.0);

double Dist(const Triple& a, const Triple& b)
{
    return std::sqrt((a.x() - b.x()) * (a.x() - b.x()) + (a.y() - b.y()) * (a.y() - b.y()) +
                     (a.z() - b.z()) * (a.z() - b.z()));
}

Triple Plus(const Triple& a, double dx, double dz)
{
    return Triple(a.x() + dx, a.y(), a.z() + dz);
}

TEST(ObstacleFactoryTest, BothTypesAreFoundByNameWithTheirNumbers)
{
    struct Case
    {
        const char16_t* type;
        unsigned heap;
        bool lite;
    };
    for (const Case& c : {Case{u"Obstacle", 0x80000, false}, Case{u"ObLite", 0x20000, true}}) {
        SCOPED_TRACE(NarrowText(c.type));
        PiDiraFactory* f = GetOrMakeDiraFactory(GetStringId(c.type));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->typeName(), GetStringId(c.type));
        EXPECT_EQ(f->diraHeapSize(), c.heap);
        EXPECT_EQ(f->diraLowWaterFids(), 100u);
        PiDira* d = f->createDira();
        ASSERT_NE(d, nullptr);
        auto* o = static_cast<Obstacle*>(d->getInterface(InterfaceStringId<PiDira>(), 0));
        ASSERT_EQ(static_cast<PiDira*>(o), d);
        EXPECT_EQ(o->lite(), c.lite);
        EXPECT_EQ(d->runMode(), RunModeReboot);
        o->deleteMe();
    }
}

TEST(ObstacleFactoryTest, MakeObstacleFactoryMakesANewFactoryEachCall)
{
    PiDiraFactory* a = MakeObstacleFactory();
    PiDiraFactory* b = MakeObstacleFactory();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->typeName(), GetStringId(u"Obstacle"));
    EXPECT_EQ(b->diraHeapSize(), 0x80000u);
}

TEST(ObstacleLifeTest, NewObstacleIsParkedUntilPlaced)
{
    ObstacleRig rig(nullptr, kDoid, ObstacleSob);
    EXPECT_EQ(rig.obstacle->runMode(), RunModeReboot);
    EXPECT_FALSE(rig.obstacle->lite());
    EdpropValue v;
    ASSERT_TRUE(rig.obstacle->editableObject()->getEdpropValue(1, &v));
    EXPECT_EQ(v.type, EdpropTypePosOrDel);
    EXPECT_EQ(v.posOrDel.posMode, 0);
    EXPECT_EQ(v.posOrDel.position.x(), 0.0);
    EXPECT_EQ(v.posOrDel.position.y(), 0.0);
    EXPECT_EQ(v.posOrDel.position.z(), 6000000.0);
}

TEST(ObstacleLifeTest, RunModeTransitions)
{
    // From each mode, each request: the stored mode and whether start-operating ran (it tells the
    // host's record 1 and 128).
    struct Case
    {
        int from;
        int to;
        int stored;
        bool started;
    };
    const Case cases[] = {
        {RunModeReboot, RunModeReboot, RunModeReboot, false},
        {RunModeReboot, RunModeOperating, RunModeOperating, true},
        {RunModeReboot, RunModeFrozen, RunModeFrozen, false},
        {RunModeOperating, RunModeOperating, RunModeOperating, false},
        {RunModeOperating, RunModeReboot, RunModeFrozen, false},
        {RunModeOperating, RunModeFrozen, RunModeFrozen, false},
        {RunModeFrozen, RunModeReboot, RunModeFrozen, false},
        {RunModeFrozen, RunModeOperating, RunModeOperating, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        ObstacleRig rig(nullptr, kDoid, ObstacleSob);
        rig.connect();
        if (c.from == RunModeFrozen)
            rig.obstacle->setRunMode(RunModeFrozen);
        if (c.from == RunModeOperating)
            rig.obstacle->setRunMode(RunModeOperating);
        rig.admin.distTypes.clear();
        rig.obstacle->setRunMode(c.to);
        EXPECT_EQ(rig.obstacle->runMode(), c.stored);
        EXPECT_EQ(rig.admin.distTypes.size(), c.started ? 1u : 0u);
        if (c.started) {
            EXPECT_EQ(rig.admin.distTypes[0], (std::pair<u32, u32>(1, 128)));
            ASSERT_NE(rig.obstacle->configurationSpider(), nullptr);
            EXPECT_EQ(rig.obstacle->configurationSpider()->spiderColor(), 0xFF0000u);
        }
        EXPECT_EQ(rig.obstacle->started(), c.stored == RunModeOperating);
    }
}

TEST(ObstacleLifeTest, RebootPutsThePlacedObstacleBackToItsParking)
{
    TwoCopyHost host;
    ObstacleRig rig(&host, kDoid, ObstacleSob);
    rig.connect();
    rig.obstacle->setRunMode(RunModeOperating);
    rig.obstacle->setPositionAndCarrier(kPlace, 0);
    EXPECT_NEAR(rig.obstacle->position().y(), 6000000.0, 0.01);
    EXPECT_EQ(rig.obstacle->posMode(), ObstaclePosOutAndAbout);
    rig.obstacle->setRunMode(RunModeReboot);
    EXPECT_EQ(rig.obstacle->position().z(), ObstacleParkedHeight);
    EXPECT_EQ(rig.obstacle->posMode(), ObstaclePosCarriedAndHidden);
}

// A part of the obstacle and a request of its event adapter, each noting when it is let go.
struct TeardownPart final : PixSubthob
{
    explicit TeardownPart(std::vector<std::string>* order) : order(order) {}
    void setRunMode(int mode) override { order->push_back("part mode " + std::to_string(mode)); }
    int runMode() override { return RunModeReboot; }
    void releaseSubthob() override { order->push_back("part released"); }
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    void setUser(PixSubthobUser*) override {}
    void setEnvironment(PixEnvironment*) override {}
    void setDoid(u64) override {}
    void setDiraType(u32) override {}
    bool readyToGoOperating() override { return true; }
    int step() override { return 0; }
    std::vector<std::string>* order;
};

struct TeardownRequest final : PixRequest
{
    explicit TeardownRequest(std::vector<std::string>* order) : order(order) {}
    void startRequest() override {}
    void cancelRequest() override { order->push_back("request released"); }
    std::vector<std::string>* order;
};

TEST(ObstacleLifeTest, TeardownRebootsThenReleasesThePartsThenTheAdaptersRequest)
{
    std::vector<std::string> order;
    TeardownPart part(&order);
    TeardownRequest request(&order);
    Obstacle* o = static_cast<Obstacle*>(GetOrMakeDiraFactory(GetStringId(u"ObLite"))->createDira());
    o->setRunMode(RunModeOperating);
    o->contentVp()->subthobMan()->addSubthob(&part);
    o->eventAdapter()->setPendingRequest(&request);
    order.clear();
    o->deleteMe();
    ASSERT_FALSE(order.empty());
    // Reboot first: the helper manager lets its parts go; the adapter goes last, with its request.
    EXPECT_EQ(order.front(), "part released");
    EXPECT_EQ(order.back(), "request released");
    EXPECT_EQ(std::count(order.begin(), order.end(), "part released"), 1);
}

TEST(ObstacleQueryTest, AnswersByNameAndIndex)
{
    ObstacleRig rig(nullptr, kDoid, ObstacleSob);
    Obstacle* o = rig.obstacle;
    struct Case
    {
        const char* what;
        StringId name;
        int index;
        void* expected;
    };
    void* dira = static_cast<PiDira*>(o);
    const Case cases[] = {
        {"dira, index 0", InterfaceStringId<PiDira>(), 0, dira},
        {"dira, index -1", InterfaceStringId<PiDira>(), -1, dira},
        {"dira, index 1", InterfaceStringId<PiDira>(), 1, nullptr},
        {"editable", InterfaceStringId<PixEditableObject>(), 0, o->editableObject()},
        {"editable, an instance", InterfaceStringId<PixEditableObject>(), 3, nullptr},
        {"activity flag", InterfaceStringId<PixActivityFlag>(), -1, o->activityFlag()},
        {"activob services", InterfaceStringId<PixActivobServiceProvider>(), 0, o->activobServiceProvider()},
        {"obstaclettes", InterfaceStringId<PixObstacletteManager>(), 0, o->obstacletteManager()},
        {"helper owner", InterfaceStringId<PixSubthobUser>(), 0, o->subthobUser()},
        // No config with carriable yet.
        {"carriable", InterfaceStringId<PiWobCarriable>(), 0, nullptr},
        // No instance, no interaction handle.
        {"interactable", InterfaceStringId<PiWobInteractable>(), 0, nullptr},
        {"presence", InterfaceStringId<PiWobPresence>(), 0, nullptr},
        // Helpers the obstacle does not hold.
        {"game kit", InterfaceStringId<PixGameKitFramework>(), 0, nullptr},
        {"zone without zone helper", InterfaceStringId<PixZone>(), 0, nullptr},
        // Delegation ranges with no part behind them.
        {"sign slot", InterfaceStringId<PiDira>(), 128, nullptr},
        {"experience range", InterfaceStringId<PiDira>(), 129, nullptr},
        {"experience range end", InterfaceStringId<PiDira>(), 149, nullptr},
        {"activity root range", InterfaceStringId<PiDira>(), 150, nullptr},
        {"activity root range end", InterfaceStringId<PiDira>(), 154, nullptr},
        {"game kit range", InterfaceStringId<PiDira>(), 156, nullptr},
        {"unknown", GetStringId(u"class NoSuchFace"), 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(o->getInterface(c.name, c.index), c.expected);
    }
}

TEST(ObstacleQueryTest, CarriableOnlyWhileTheConfigSaysSo)
{
    TwoCopyHost host;
    ObstacleRig rig(&host, kDoid, ObstacleClob);
    rig.connect();
    ObstacleDasp config = Arm(42);
    config.config.carriable = 1;
    ASSERT_TRUE(rig.receive(config));
    // Stored, and answered at once (the record store holds it).
    EXPECT_EQ(rig.obstacle->getInterface(InterfaceStringId<PiWobCarriable>(), 0), rig.obstacle->carriable());
    config.config.carriable = 0;
    ASSERT_TRUE(rig.receive(config));
    EXPECT_EQ(rig.obstacle->getInterface(InterfaceStringId<PiWobCarriable>(), 0), nullptr);
}

// --- Two copies ------------------------------------------------------------------------------

struct TwoCopies
{
    explicit TwoCopies(s64 latency = 0)
        : host(latency), sob(&host, kDoid, ObstacleSob), clone(nullptr, kDoid, ObstacleClob)
    {
        clone.env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&host.clock()));
        sob.connect();
        clone.connect();
        host.setSob([this](s64) { sob.obstacle->step(); });
        host.setClone([this](s64) { clone.obstacle->step(); },
                      [this](const TwoCopyRecord& r) { ASSERT_TRUE(clone.receive(r.bytes)); });
        sob.obstacle->setRunMode(RunModeOperating);
        clone.obstacle->setRunMode(RunModeOperating);
    }
    std::vector<u32> codesSent() const
    {
        std::vector<u32> codes;
        for (const auto& b : sob.admin.sent)
            codes.push_back(b.empty() ? 999 : b[0]);
        return codes;
    }

    TwoCopyHost host;
    ObstacleRig sob;
    ObstacleRig clone;
};

// The precision of a local coordinate on the wire: 2,048 m over 21 bits.
constexpr double kLocalStep = 2048.0 / (1 << 21);

TEST(ObstacleTwoCopyTest, PlacementReachesTheCloneWithParityFlipsOnlyForNewFrames)
{
    TwoCopies t;
    Obstacle* sob = t.sob.obstacle;
    Obstacle* clone = t.clone.obstacle;
    const u32 parity0 = sob->warehouse().global.globalParity;

    // First placement: a new frame (the parked one is far away): global and local go out.
    sob->setPositionAndCarrier(kPlace, 0);
    t.host.step();
    EXPECT_EQ(t.codesSent(), (std::vector<u32>{1, 2}));
    EXPECT_EQ(sob->warehouse().global.globalParity, parity0 ^ 1u);
    t.host.step();
    EXPECT_LE(Dist(clone->position(), kPlace), 2 * kLocalStep);
    EXPECT_EQ(clone->posMode(), ObstaclePosOutAndAbout);
    EXPECT_EQ(clone->warehouse().global.globalParity, parity0 ^ 1u);

    // A small move keeps the frame: only local, parity unchanged.
    t.sob.admin.sent.clear();
    const Triple near = Plus(kPlace, 10.0, -3.0);
    sob->setPositionAndCarrier(near, 0);
    t.host.step();
    t.host.step();
    EXPECT_EQ(t.codesSent(), (std::vector<u32>{2}));
    EXPECT_EQ(sob->warehouse().global.globalParity, parity0 ^ 1u);
    EXPECT_LE(Dist(clone->position(), near), 2 * kLocalStep);

    // Beyond the frame's reach: a new frame, the parity flips back.
    t.sob.admin.sent.clear();
    const Triple far = Plus(kPlace, 5000.0, 0.0);
    sob->setPositionAndCarrier(far, 0);
    t.host.step();
    t.host.step();
    EXPECT_EQ(t.codesSent(), (std::vector<u32>{1, 2}));
    EXPECT_EQ(sob->warehouse().global.globalParity, parity0);
    EXPECT_LE(Dist(clone->position(), far), 2 * kLocalStep);
}

TEST(ObstacleTwoCopyTest, LocalBeforeItsGlobalChangesNothingAndIsLogged)
{
    TwoCopies t;
    t.sob.obstacle->setPositionAndCarrier(kPlace, 0);
    t.host.step();
    t.host.step();
    const Triple before = t.clone.obstacle->position();

    TestLogCapture log(u"Obstacle");
    // The move to a new frame sends global then local; the global is lost.
    t.host.dropNext();
    t.sob.obstacle->setPositionAndCarrier(Plus(kPlace, 5000.0, 0.0), 0);
    t.host.step();
    t.host.step();
    EXPECT_EQ(t.clone.obstacle->position().x(), before.x());
    EXPECT_EQ(t.clone.obstacle->position().y(), before.y());
    EXPECT_EQ(log.count(u"Obstacle 77: global parity mismatch\n"), 1);
}

TEST(ObstacleTwoCopyTest, CarriedObstacleIsNotMovedByItsLocal)
{
    TwoCopies t;
    t.sob.obstacle->setPositionAndCarrier(kPlace, 0);
    t.host.step();
    t.host.step();
    const Triple before = t.clone.obstacle->position();
    const u32 parity = t.sob.obstacle->warehouse().global.globalParity;

    t.sob.obstacle->setPositionAndCarrier(kPlace, 4242);
    t.host.step();
    t.host.step();
    // A carrier always gets the parked global record with a flipped parity and a carried local.
    EXPECT_EQ(t.sob.obstacle->warehouse().global.globalParity, parity ^ 1u);
    EXPECT_EQ(t.clone.obstacle->posMode(), ObstaclePosCarriedAndHidden);
    EXPECT_EQ(t.clone.obstacle->warehouse().local.local.carriedAndHidden, 4242u);
    EXPECT_EQ(t.clone.obstacle->position().x(), before.x());
    EXPECT_EQ(t.clone.obstacle->position().y(), before.y());
    // The editor reads the carrier.
    EdpropValue v;
    ASSERT_TRUE(t.clone.obstacle->editableObject()->getEdpropValue(1, &v));
    EXPECT_EQ(v.posOrDel.posMode, 3);
    EXPECT_EQ(v.posOrDel.posDelegate, 4242u);
}

TEST(ObstacleTwoCopyTest, RecordsAreDigestedOncePerStepInCodeOrder)
{
    TwoCopies t;
    std::vector<u32> trace;
    t.clone.obstacle->setDigestTrace(&trace);
    // Received in reverse code order within one step.
    ObstacleDasp glob = Arm(47);
    glob.glob.filename = Leaky(u"models/tree.glob");
    ObstacleDasp torch = Arm(43);
    ObstacleDasp slot = Arm(53);
    slot.textSlot.text = Leaky(u"x");
    for (const ObstacleDasp& r : {glob, slot, torch, ConfigEmpty(), Arm(2), Arm(1)})
        ASSERT_TRUE(t.clone.receive(r));
    EXPECT_TRUE(trace.empty());  // nothing is digested on arrival
    t.clone.obstacle->step();
    EXPECT_EQ(trace, (std::vector<u32>{1, 2, 42, 43, 47, 53}));
    t.clone.obstacle->step();
    EXPECT_EQ(trace.size(), 6u);  // once
    ASSERT_TRUE(t.clone.receive(torch));
    t.clone.obstacle->step();
    EXPECT_EQ(trace, (std::vector<u32>{1, 2, 42, 43, 47, 53, 43}));
}

TEST(ObstacleTwoCopyTest, ActivityFlagLabelJoinsTheFirstThreeSlots)
{
    TwoCopies t;
    ObstacleDasp flag = Arm(40);
    flag.activityFlag = {1234, 55, 20.0, 600.0};
    ObstacleDasp s0 = Arm(50);
    s0.textSlot.text = Leaky(u"Beach");
    ObstacleDasp s2 = Arm(52);
    s2.textSlot.text = Leaky(u" party");
    for (const ObstacleDasp& r : {flag, s0, s2})
        ASSERT_TRUE(t.clone.receive(r));
    t.clone.obstacle->step();
    PixActivityFlag* f = t.clone.obstacle->activityFlag();
    EXPECT_TRUE(f->isActivityFlag());
    EXPECT_EQ(std::u16string(f->topic()), u"Beach party");
    EXPECT_EQ(f->hostDoid(), 55u);
    EXPECT_EQ(f->radius(), 20.0);
    EXPECT_EQ(f->lifespan(), 600.0);
    // No start time: no flag, neutral answers.
    flag.activityFlag.startTime = 0;
    ASSERT_TRUE(t.clone.receive(flag));
    t.clone.obstacle->step();
    EXPECT_FALSE(f->isActivityFlag());
    EXPECT_EQ(std::u16string(f->topic()), u"");
    EXPECT_EQ(f->hostDoid(), 0u);
    EXPECT_EQ(f->radius(), 0.0);
}

// A slot of the label changed alone, in a later step, gives the flag its new topic, on either
// copy; a topic longer than 180 characters is cut there, never inside a character.
TEST(ObstacleTwoCopyTest, ActivityFlagTopicFollowsEachOfItsSlotsAlone)
{
    struct Edit {
        u32 slot;
        std::u16string text;
    };
    const std::u16string xs(100, u'x');
    const std::u16string ys(100, u'y');
    struct Case {
        std::vector<Edit> edits;
        std::u16string topic;
    } cases[] = {
        {{{0, u"Surf"}}, u"Surf party"},
        {{{1, u" and "}}, u"Beach and  party"},
        {{{2, u" jam"}}, u"Beach jam"},
        {{{0, xs}, {1, ys}}, xs + ys.substr(0, 80)},
        // A cut inside a character written as a surrogate pair (U+1F3D6) leaves the whole of it out.
        {{{0, xs}, {1, ys.substr(0, 79) + u"\U0001F3D6"}}, xs + ys.substr(0, 79)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NarrowText(c.topic.c_str()));
        TwoCopies t;
        ObstacleDasp flag = Arm(40);
        flag.activityFlag = {1234, 55, 20.0, 600.0};
        ObstacleDasp s0 = Arm(50);
        s0.textSlot.text = Leaky(u"Beach");
        ObstacleDasp s2 = Arm(52);
        s2.textSlot.text = Leaky(u" party");
        for (const ObstacleDasp& r : {flag, s0, s2})
            ASSERT_TRUE(t.clone.receive(r));
        t.clone.obstacle->step();
        PixActivityFlag* f = t.clone.obstacle->activityFlag();
        ASSERT_EQ(std::u16string(f->topic()), u"Beach party");
        for (const Edit& e : c.edits) {
            ObstacleDasp edit = Arm(50 + e.slot);
            edit.textSlot.text = Leaky(e.text.c_str());
            ASSERT_TRUE(t.clone.receive(edit));
        }
        t.clone.obstacle->step();
        EXPECT_EQ(std::u16string(f->topic()), c.topic);
    }
}

TEST(ObstacleTwoCopyTest, ConfigIsHeldBackWhileTheFloorOffsetsAreNotSettled)
{
    TwoCopies t;
    t.sob.obstacle->setPositionAndCarrier(kPlace, 0);
    t.host.step();
    t.sob.admin.sent.clear();
    EdpropValue on;
    on.type = EdpropTypeIntegerRange;
    on.integerRange = 1;
    ASSERT_EQ(t.sob.obstacle->editableObject()->setEdpropValue(13, on), EdpropSetResultOk);  // stickToFloor
    t.host.step();
    t.host.step();
    EXPECT_TRUE(t.sob.admin.sent.empty());
    EXPECT_TRUE(t.sob.obstacle->warehouse().configSendPending);
    // Without stickToFloor the config goes out.
    on.integerRange = 0;
    ASSERT_EQ(t.sob.obstacle->editableObject()->setEdpropValue(13, on), EdpropSetResultOk);
    t.host.step();
    EXPECT_EQ(t.codesSent(), (std::vector<u32>{42}));
}

TEST(ObstacleTwoCopyTest, AFunSpotKeepsTheOwnerWhoLaidItOut)
{
    struct Case
    {
        const char* what;
        u32 useActivob;
        u32 carriable;
        u32 diraType;
        u64 expected;
    };
    for (const Case& c : {Case{"carriable fun spot, source of truth", 1, 1, ObstacleSob, 900},
                          Case{"not carriable", 1, 0, ObstacleSob, 5}, Case{"no activity zone", 0, 1, ObstacleSob, 5},
                          Case{"a clone", 1, 1, ObstacleClob, 5}}) {
        SCOPED_TRACE(c.what);
        TwoCopyHost host;
        ObstacleRig rig(&host, kDoid, c.diraType);
        rig.connect();
        ObstacleDasp config = ConfigEmpty();
        config.config.useActivob = c.useActivob;
        config.config.carriable = c.carriable;
        ObstacleDasp owner = Arm(0);
        owner.dStatic.ownerDoid = 900;
        ObstacleDasp layout = Arm(16);
        layout.serverSecretActivobExtras.layoutOwner = 5;
        for (const ObstacleDasp& r : {config, owner, layout})
            ASSERT_TRUE(rig.receive(r));
        rig.obstacle->step();
        EXPECT_EQ(rig.obstacle->warehouse().serverSecretActivobExtras.layoutOwner, c.expected);
        // The source of truth sends the corrected arm once (its activity root sends its own
        // records beside it).
        if (c.expected == 900) {
            EXPECT_EQ(std::count_if(rig.admin.sent.begin(), rig.admin.sent.end(),
                                    [](const std::vector<u8>& b) { return !b.empty() && b[0] == 16; }),
                      1);
        }
    }
}

TEST(ObstacleRecordsTest, BadRecordsStayWithTheSenderAndChangeNothing)
{
    TwoCopyHost host;
    ObstacleRig rig(&host, kDoid, ObstacleClob);
    rig.connect();
    struct Case
    {
        const char* what;
        std::vector<u8> bytes;
    };
    for (const Case& c : {Case{"no arm for code 3", {3, 0, 0}}, Case{"config cut short", {42}},
                          Case{"empty", {}}}) {
        SCOPED_TRACE(c.what);
        PoTbuf* t = ObstacleRigTbuf(c.bytes);
        EXPECT_FALSE(rig.obstacle->daspSink()->takeDasp(t, 0, static_cast<u32>(c.bytes.size())));
        t->deleteMe(TBUF_HERE);  // still the sender's
        PoTbuf* d = ObstacleRigTbuf(c.bytes);
        EXPECT_FALSE(rig.obstacle->deveSink()->takeDeve(5, d, 0, static_cast<u32>(c.bytes.size())));
        d->deleteMe(TBUF_HERE);
        PoTbuf* a = ObstacleRigTbuf(c.bytes);
        EXPECT_FALSE(rig.obstacle->danimSink()->takeDanim(a, 0, static_cast<u32>(c.bytes.size())));
        a->deleteMe(TBUF_HERE);
    }
    EXPECT_FALSE(rig.obstacle->warehouse().anyChanged);
    EXPECT_FALSE(rig.obstacle->warehouse().configPresent);
}

TEST(ObstacleRecordsTest, ParticipantCountBecomesSlotSixOnTheSourceOfTruthOnly)
{
    TwoCopyHost host;
    for (u32 type : {ObstacleSob, ObstacleClob}) {
        ObstacleRig rig(&host, kDoid, type);
        rig.connect();
        rig.obstacle->activityFlag()->setParticipantCount(17);
        if (type == ObstacleSob) {
            ASSERT_TRUE(rig.obstacle->warehouse().textSlotPresent[6]);
            EXPECT_EQ(std::u16string(rig.obstacle->warehouse().textSlot[6].text.chars()), u"17");
            EXPECT_TRUE(rig.obstacle->warehouse().textSlotSendPending[6]);
        } else {
            EXPECT_FALSE(rig.obstacle->warehouse().textSlotPresent[6]);
        }
    }
}

// A zone's wall as the zone shows it: only its visibility is looked at.
struct VisibilityViewer final : PixZoneViewer
{
    void setContentViewProvider(ContentVp1*) override {}
    void setVisible(bool v) override { visible.push_back(v); }
    void setSphere(const Triple&, double) override {}
    void setPosition(const Triple&) override {}
    void draw(u8*) override {}
    void setVertexCount(u32) override {}
    PixZoneWallIndexList* indexList() override { return nullptr; }
    ZoneWallVertex* vertexList() override { return nullptr; }
    std::vector<bool> visible;
};

TEST(ObstacleZoneTest, TheZoneManagerMakesTheZoneHelperThatTakesCode128)
{
    TwoCopyHost host;
    ZoneMan1 zones;
    ObstacleRig rig(&host, kDoid, ObstacleSob);
    SetZoneMan(zones.zoneMan(), rig.env->environment());
    rig.connect();
    Zone* zone = rig.obstacle->zoneHelper();
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(rig.obstacle->getInterface(InterfaceStringId<PixZone>(), 0), static_cast<PixZone*>(zone));
    EXPECT_EQ(rig.obstacle->editableObject()->child(0), zone->editableObject());
    // Another environment makes no second helper.
    rig.connect();
    EXPECT_EQ(rig.obstacle->zoneHelper(), zone);

    ObstacleDasp record = Arm(128);
    record.zone.code = 32;
    record.zone.zoneClubId = 4321;
    ASSERT_TRUE(rig.receive(record));
    EXPECT_TRUE(zone->store().zoneClubIdPresent);
    EXPECT_EQ(zone->store().zoneClubId, 4321u);
    EXPECT_FALSE(rig.obstacle->warehouse().anyChanged);  // not the obstacle's own state

    // Shown only while neither an activity zone nor a coordinate polygon draws it.
    VisibilityViewer viewer;
    zone->setViewer(&viewer);
    ObstacleDasp config = ConfigEmpty();
    for (const ObstacleDasp& r : {Arm(1), Arm(2), config})
        ASSERT_TRUE(rig.receive(r));
    rig.obstacle->readyToGoOperating();
    config.config.useCoordPoly = 1;
    ASSERT_TRUE(rig.receive(config));
    rig.obstacle->readyToGoOperating();
    EXPECT_EQ(viewer.visible, (std::vector<bool>{true, false}));
    zone->setViewer(nullptr);
}

struct RecordingTracker final : PixLabeledObjectTracker
{
    LabelTrackerNode* addLabeledObjectTrackerUser(PixLabeledObjectTrackerUser*) override { return nullptr; }
    void removeLabeledObjectTrackerUser(LabelTrackerNode*) override {}
    LabelTrackerNode* addLabeledObject(PixLabeledObject* o) override
    {
        added.push_back(o);
        return reinterpret_cast<LabelTrackerNode*>(&added);
    }
    void removeLabeledObject(LabelTrackerNode* node) override { removed.push_back(node); }
    std::vector<PixLabeledObject*> added;
    std::vector<LabelTrackerNode*> removed;
};

TEST(ObstacleRecordsTest, ALabelWithATextIsRegisteredWithTheTracker)
{
    TwoCopyHost host;
    RecordingTracker tracker;
    ObstacleRig rig(&host, kDoid, ObstacleClob);
    rig.env->environment()->setVariable(GetStringId(LabeledObjectTrackerEnvName),
                                        static_cast<PixLabeledObjectTracker*>(&tracker));
    rig.connect();
    ObstacleDasp label = Arm(48);
    label.label.priority = 3;
    label.label.text = Leaky(u"Town hall");
    ASSERT_TRUE(rig.receive(label));
    rig.obstacle->step();
    ASSERT_EQ(tracker.added.size(), 1u);
    PixLabeledObject* face = tracker.added[0];
    EXPECT_EQ(face, rig.obstacle->labeledObject());
    EXPECT_EQ(face->labelPriority(), 3u);
    EXPECT_EQ(std::u16string(face->labelText()), u"Town hall");
    EXPECT_EQ(face->labelPresence(), nullptr);  // no instance yet
    // A new text keeps the registration; an empty one ends it.
    label.label.text = Leaky(u"Library");
    ASSERT_TRUE(rig.receive(label));
    rig.obstacle->step();
    EXPECT_EQ(tracker.added.size(), 1u);
    EXPECT_EQ(std::u16string(face->labelText()), u"Library");
    label.label.text = Leaky(u"");
    ASSERT_TRUE(rig.receive(label));
    rig.obstacle->step();
    EXPECT_EQ(tracker.removed.size(), 1u);
    // Registered again, then let go when the obstacle goes.
    label.label.text = Leaky(u"Park");
    ASSERT_TRUE(rig.receive(label));
    rig.obstacle->step();
    EXPECT_EQ(tracker.added.size(), 2u);
    rig.obstacle->deleteMe();
    rig.obstacle = nullptr;
    EXPECT_EQ(tracker.removed.size(), 2u);
}

TEST(ObstacleTwoCopyTest, TheCarrierTakesEffectAtItsTransitionStep)
{
    TwoCopies t;
    Obstacle* sob = t.sob.obstacle;
    sob->setPositionAndCarrier(kPlace, 0);
    ObstacleDasp config = ConfigEmpty();
    config.config.carriable = 1;
    ASSERT_TRUE(t.sob.receive(config));
    t.host.clock().currentStepNumber = 5000;
    // Carried by 55 from step 5010 (12-bit step numbers, widened to the nearest full step).
    ObstacleDasp carried = Arm(32);
    carried.carriableData.carriedByAfterTransitionStep = 55;
    carried.carriableData.transitionStep = 5010 & 0xFFF;
    ASSERT_TRUE(t.sob.receive(carried));
    u64 carrier = 99;
    ASSERT_TRUE(sob->carriable()->carrierDoidAtIfKnown(5000, &carrier));
    EXPECT_EQ(carrier, 0u);  // the previous carrier: none
    // Asked for a given step: the new carrier from the transition step itself on.
    const struct
    {
        s64 step;
        u64 carrier;
    } ahead[] = {{5009, 0}, {5010, 55}, {5400, 55}};
    for (const auto& a : ahead) {
        ASSERT_TRUE(sob->carriable()->carrierDoidAtIfKnown(a.step, &carrier));
        EXPECT_EQ(carrier, a.carrier) << a.step;
    }
    t.host.step();
    EXPECT_EQ(sob->warehouse().local.local.posMode, ObstaclePosOutAndAbout);
    t.host.clock().currentStepNumber = 5010;
    ASSERT_TRUE(sob->carriable()->carrierDoidAtIfKnown(5010, &carrier));
    EXPECT_EQ(carrier, 55u);
    // A step before the transition still had none.
    ASSERT_TRUE(sob->carriable()->carrierDoidAtIfKnown(5009, &carrier));
    EXPECT_EQ(carrier, 0u);
    // The source of truth's step puts its local record in line: carried and hidden by 55.
    sob->step();
    EXPECT_EQ(sob->warehouse().local.local.posMode, ObstaclePosCarriedAndHidden);
    EXPECT_EQ(sob->warehouse().local.local.carriedAndHidden, 55u);
    EdpropValue v;
    ASSERT_TRUE(sob->editableObject()->getEdpropValue(1, &v));
    EXPECT_EQ(v.posOrDel.posMode, 3);
    EXPECT_EQ(v.posOrDel.posDelegate, 55u);

    // The next record's carrier first becomes the previous one: until step 5100 it is still 55.
    carried.carriableData.carriedByAfterTransitionStep = 0;
    carried.carriableData.transitionStep = 5100 & 0xFFF;
    ASSERT_TRUE(t.sob.receive(carried));
    ASSERT_TRUE(sob->carriable()->carrierDoidAtIfKnown(5010, &carrier));
    EXPECT_EQ(carrier, 55u);
    ASSERT_TRUE(sob->carriable()->carrierDoidAtIfKnown(5100, &carrier));
    EXPECT_EQ(carrier, 0u);
    t.host.clock().currentStepNumber = 5100;
    ASSERT_TRUE(sob->carriable()->carrierDoidAtIfKnown(5100, &carrier));
    EXPECT_EQ(carrier, 0u);
    sob->step();
    EXPECT_EQ(sob->warehouse().local.local.posMode, ObstaclePosOutAndAbout);

    // An obstacle that is no longer carriable has no carrier at any step.
    carried.carriableData.carriedByAfterTransitionStep = 66;
    carried.carriableData.transitionStep = 5110 & 0xFFF;
    ASSERT_TRUE(t.sob.receive(carried));
    ASSERT_TRUE(sob->carriable()->carrierDoidAtIfKnown(5110, &carrier));
    EXPECT_EQ(carrier, 66u);
    config.config.carriable = 0;
    ASSERT_TRUE(t.sob.receive(config));
    carrier = 99;
    ASSERT_TRUE(sob->carriable()->carrierDoidAtIfKnown(5110, &carrier));
    EXPECT_EQ(carrier, 0u);
}

TEST(ObstacleRecordsTest, TextFormsAndTheNameThroughTheDiraOperations)
{
    ObstacleRig rig(nullptr, kDoid, ObstacleClob);
    PiDira* d = rig.obstacle;
    EXPECT_EQ(std::u16string(d->name().text()), u"");  // no name record yet
    const std::string text = "ObstacleDasp={code=5 name={name=\"Fountain\"}}";
    PoTbuf* state = nullptr;
    ASSERT_EQ(d->daspPrettyParse(state, text.data(), static_cast<int>(text.size())), text.size());
    ASSERT_NE(state, nullptr);
    char printed[256];
    const unsigned n = d->daspPrettyPrint(printed, sizeof printed, state);
    EXPECT_EQ(std::string(printed, n), text + "\n");
    // The parsed record goes into the sink like a received one.
    ASSERT_TRUE(d->daspSink()->takeDasp(state, 0, state->length()));
    EXPECT_EQ(std::u16string(d->name().text()), u"Fountain");
    // A text that is no record leaves the state as it was.
    PoTbuf* untouched = nullptr;
    EXPECT_EQ(d->daspPrettyParse(untouched, "ObstacleDanim={code=32}", 23), 0u);
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(d->daspPrettyPrint(printed, 0, nullptr), 0u);
}

TEST(ObstacleReadyTest, RefusalsAreLoggedEvery31stTimeWithTheFirstUnmetCondition)
{
    TwoCopyHost host;
    ObstacleRig rig(&host, kDoid, ObstacleClob);
    rig.connect();
    TestLogCapture log(u"Obstacle");
    const std::u16string prefix = u"Obstacle: doid 77, not readyToGoOperating 30 more times: ";
    for (int i = 0; i < 30; ++i)
        EXPECT_FALSE(rig.obstacle->readyToGoOperating());
    EXPECT_EQ(log.count(u"not readyToGoOperating"), 0);
    EXPECT_FALSE(rig.obstacle->readyToGoOperating());
    EXPECT_TRUE(log.has(prefix + u"warehouse_.globalInitialized != true\n"));

    struct Step
    {
        u32 code;
        const char16_t* unmet;
    };
    // Each record removes one condition; the clone with stickToFloor needs the offsets too.
    ObstacleDasp config = ConfigEmpty();
    config.config.stickToFloor = 1;
    ASSERT_TRUE(rig.receive(Arm(1)));
    for (int i = 0; i < 31; ++i)
        rig.obstacle->readyToGoOperating();
    EXPECT_TRUE(log.has(prefix + u"warehouse_.localInitialized != true\n"));
    ASSERT_TRUE(rig.receive(Arm(2)));
    for (int i = 0; i < 31; ++i)
        rig.obstacle->readyToGoOperating();
    EXPECT_TRUE(log.has(prefix + u"warehouse_.configInitialized != true\n"));
    ASSERT_TRUE(rig.receive(config));
    for (int i = 0; i < 31; ++i)
        rig.obstacle->readyToGoOperating();
    EXPECT_TRUE(log.has(prefix + u"positionReady() != true\n"));
    EXPECT_EQ(log.count(u"not readyToGoOperating"), 4);
    config.config.yOffsets.valid = 1;
    ASSERT_TRUE(rig.receive(config));
    EXPECT_TRUE(rig.obstacle->readyToGoOperating());
}

// --- Faults ----------------------------------------------------------------------------------

// A compass whose every answer is a bad access.
class FaultingCompass final : public PixRovivCompass
{
public:
    Triple* upAt(Triple* out, const Triple&, s64) override { return out; }
    void orientationAt(const Triple&, FastOri*) override { RaiseAccessFault(); }
};

Obstacle* ObstacleInItsOwnDomain()
{
    unsigned fid = 0;
    {
        FidSystemScope system;
        fid = FidProcessManager()->newFid(0x80000);
    }
    void* token = FidPushEntry(fid);
    auto* o = new (FidProcessManager()->allocateIn(fid, sizeof(Obstacle))) Obstacle(false);
    FidPopEntry(token);
    return o;
}

// Two clones over one host, a's obstacle in a domain of its own, which the test ends by a fault.
struct OneObstacleAlone
{
    OneObstacleAlone() : fids((FidEnableFidsInThread(), true)), a(&host, 10, ObstacleClob), b(&host, 11, ObstacleClob)
    {
        a.obstacle->deleteMe();
        a.obstacle = ObstacleInItsOwnDomain();
        a.obstacle->setDoid(10);
        a.obstacle->setDiraType(ObstacleClob);
    }
    // a's memory went with its domain: the rig must not free it.
    ~OneObstacleAlone() { a.obstacle = nullptr; }

    bool fids;
    TwoCopyHost host;
    ObstacleRig a;
    ObstacleRig b;
};

TEST(ObstacleFaultTest, AFaultInsideAnOperationEndsThatObstaclesDomainOnly)
{
    OneObstacleAlone pair;
    ObstacleRig& a = pair.a;
    ObstacleRig& b = pair.b;
    FaultingCompass compass;
    a.env->environment()->setVariable(RovivCompassEnvName, static_cast<PixRovivCompass*>(&compass));
    a.connect();
    b.connect();
    ObstacleDasp global = Arm(1);
    global.global.globalPos.r = 6000000.0;
    ObstacleDasp local = Arm(2);
    for (ObstacleRig* r : {&a, &b}) {
        ASSERT_TRUE(r->receive(global));
        ASSERT_TRUE(r->receive(local));
    }
    // a's local digest asks the compass, which faults: a's step is abandoned.
    EXPECT_FALSE(FidGuardedCall(a.obstacle, [&] { a.obstacle->step(); }));
    // b, the caller and the process go on.
    EXPECT_TRUE(FidGuardedCall(b.obstacle, [&] { b.obstacle->step(); }));
    EXPECT_EQ(b.obstacle->posMode(), ObstaclePosOutAndAbout);
}

// A model maker whose every model is a bad access.
class FaultingModels final : public PixSomFactory
{
public:
    PixSom* makeSom(const StringId&) override
    {
        RaiseAccessFault();
        return nullptr;
    }
    const WChar* name() override { return u"faulting"; }
};

// The art helpers are made inside their obstacle's domain: one that faults in its step ends that
// obstacle's domain, and no other obstacle, nor the caller.
TEST(ObstacleFaultTest, AnArtHelperFaultingInItsStepEndsItsObstaclesDomainOnly)
{
    OneObstacleAlone pair;
    ObstacleRig& a = pair.a;
    ObstacleRig& b = pair.b;
    FaultingModels faulting;
    a.env->environment()->setVariable(GetStringId(u"somAssetManager"), static_cast<PixSomFactory*>(&faulting));
    ObstacleDasp art{};
    art.code = ObstacleArtHelperCode;
    art.artHelper.code = 32;
    art.artHelper.header.model.filename = Leaky(u"barrel.model");
    for (ObstacleRig* r : {&a, &b}) {
        r->connect();
        // Taken before the start, the record is applied at the helper's first step.
        ASSERT_TRUE(r->receive(art));
        r->obstacle->setRunMode(RunModeOperating);
    }
    // a's art helper asks for its model, which faults: a's step is abandoned.
    EXPECT_FALSE(FidGuardedCall(a.obstacle, [&] { a.obstacle->step(); }));
    // b, with the same record, the caller and the process go on.
    int answer = -1;
    EXPECT_TRUE(FidGuardedCall(b.obstacle, [&] { answer = b.obstacle->step(); }));
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(FidGuardedCall(b.obstacle, [&] { answer = b.obstacle->step(); }));
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(std::u16string(b.obstacle->artHelper(0)->header().model.filename.chars()), u"barrel.model");
}

}  // namespace
