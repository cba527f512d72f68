// An obstacle that hosts an activity zone: the configuration (or the root's first record) makes
// the activity root as one of its parts, on the source of truth and on the clone; once the obstacle
// stands in the world the root answers its zone and its arrival point through the obstacle; its
// configuration travels under the obstacle's code 133; a reboot and the end of the obstacle let it
// go; its zone takes the "This Place" choices; it is the editable child "Activob" while the
// obstacle uses it.
#include "Obstacle/Obstacle.h"

#include "Activity/ActivobRoot.h"
#include "Editor/PixEditableObject.h"
#include "Obstacle/ObstacleZoneMenu.h"
#include "Perm/PermMan.h"
#include "Perm/PixPermChecker.h"
#include "ObstacleApi/PixActivobServiceProvider.h"
#include "HostApi/PixTeleportService.h"
#include "Zamta/InterfaceStringId.h"
#include "Zone/Zone.h"
#include "Zone/ZoneMan.h"
#include "ZoneApi/PixActivityZone.h"
#include "Som/SomAssetManager.h"

#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "SomLoadRig.h"
#include "SomWrittenModel.h"
#include "RecordingThisPlaces.h"
#include "ScriptedZsAvInfoManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr u64 kDoid = 4133;
constexpr u64 kOwner = 9000001;
constexpr u64 kProduct = 9000002;
const Triple kPlace(0.0, 6000000.0, 0.0);

// A fun spot with a square boundary of side 20, facing -z: its entry points are 13 m (outside)
// and 7 m (inside) in front of the centre.
ObstacleDasp FunSpot(bool useActivob)
{
    ObstacleDasp c = ConfigEmpty();
    c.config.useActivob = useActivob ? 1 : 0;
    c.config.activobExtras.zoneBoundaryType = 2;
    c.config.activobExtras.square.sideLength = 20.0;
    return c;
}

// The root's user capacity as the source of truth sends it: selector 32 under the obstacle's code.
std::vector<u8> CapacityRecord(u32 capacity)
{
    ActivobRootDasp d{};
    d.code = (ObstacleActivobCode << 8) | 32;
    d.userCapacity = capacity;
    u8 bytes[64];
    const unsigned n = ActivobRootDaspMarshal(d, bytes, sizeof bytes);
    EXPECT_NE(n, 0u);
    return std::vector<u8>(bytes, bytes + n);
}

// A source of truth and its clone, each with a zone manager, joined by a two-copy host.
struct FunSpotPair
{
    FunSpotPair() : sob(&host, kDoid, ObstacleSob), clone(&host, kDoid, ObstacleClob)
    {
        SetZoneMan(sobZones.zoneMan(), sob.env->environment());
        SetZoneMan(cloneZones.zoneMan(), clone.env->environment());
        sob.connect();
        clone.connect();
        ObstacleJoinCopies(&host, &sob, &clone);
        ObstacleDasp owner = Arm(0);
        owner.dStatic.ownerDoid = kOwner;
        owner.dStatic.productId = kProduct;
        for (ObstacleRig* r : {&sob, &clone})
            EXPECT_TRUE(r->receive(owner));
    }
    void configure(bool useActivob)
    {
        for (ObstacleRig* r : {&sob, &clone})
            EXPECT_TRUE(r->receive(FunSpot(useActivob)));
    }
    void place()
    {
        for (ObstacleRig* r : {&sob, &clone})
            r->obstacle->setPositionAndCarrier(kPlace, 0);
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            host.step();
    }
    static PixActivityZone* ZoneOf(ObstacleRig& r, int index = 0)
    {
        return static_cast<PixActivityZone*>(
            r.obstacle->getInterface(InterfaceStringId<PixActivityZone>(), index));
    }
    static void* Destination(ObstacleRig& r)
    {
        return r.obstacle->getInterface(InterfaceStringId<PixTeleportServiceTeleportDestProvider>(), 0);
    }

    TwoCopyHost host;
    ZoneMan1 sobZones;
    ZoneMan1 cloneZones;
    ObstacleRig sob;
    ObstacleRig clone;
};

TEST(ObstacleActivob, AFunSpotMakesItsRootOnEveryCopyAndAnswersItsZoneOncePlaced)
{
    FunSpotPair p;
    EXPECT_EQ(p.sob.obstacle->activobRoot(), nullptr);
    EXPECT_EQ(FunSpotPair::ZoneOf(p.sob), nullptr);
    void* ownDestination = FunSpotPair::Destination(p.sob);
    ASSERT_NE(ownDestination, nullptr);

    p.configure(true);
    p.steps(1);
    PoxActivobRoot* sobRoot = p.sob.obstacle->activobRoot();
    PoxActivobRoot* cloneRoot = p.clone.obstacle->activobRoot();
    ASSERT_NE(sobRoot, nullptr);
    ASSERT_NE(cloneRoot, nullptr);
    // A part of its obstacle: it took the obstacle's dira type and run mode.
    EXPECT_EQ(sobRoot->diraType(), ObstacleSob);
    EXPECT_EQ(cloneRoot->diraType(), ObstacleClob);
    EXPECT_EQ(sobRoot->runMode(), RunModeOperating);
    EXPECT_EQ(cloneRoot->runMode(), RunModeOperating);
    // Still parked: no zone and no arrival point yet (the root's, not the obstacle's own), and
    // the root does no work.
    EXPECT_FALSE(sobRoot->enabled());
    EXPECT_EQ(FunSpotPair::ZoneOf(p.sob), nullptr);
    EXPECT_EQ(FunSpotPair::Destination(p.sob), nullptr);

    p.place();
    p.steps(3);
    EXPECT_TRUE(sobRoot->enabled());
    PixActivityZone* zone = FunSpotPair::ZoneOf(p.sob);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone, sobRoot->activityZone());
    EXPECT_EQ(FunSpotPair::ZoneOf(p.sob, 1), nullptr);
    EXPECT_EQ(zone->doid(), kDoid);
    EXPECT_EQ(zone->ownerDoid(), kOwner);
    EXPECT_TRUE(zone->canManipulate(kOwner));
    EXPECT_EQ(p.sob.obstacle->activityZone(), zone);
    ASSERT_NE(FunSpotPair::ZoneOf(p.clone), nullptr);

    // The arrival point is the square's entry point, 13 m in front, facing back at the zone.
    auto* destination = static_cast<PixTeleportServiceTeleportDestProvider*>(FunSpotPair::Destination(p.sob));
    ASSERT_EQ(destination, sobRoot->teleportDestProvider());
    Triple at(0, 0, 0);
    int layer = -1;
    double heading = 0.0;
    ASSERT_EQ(destination->teleportDestination(kOwner, 0, &at, &layer, &heading), 0);
    EXPECT_NEAR(at.x(), 0.0, 3e-3);
    EXPECT_NEAR(at.y(), 6000000.0, 3e-3);
    EXPECT_NEAR(at.z(), -13.0, 3e-3);
    EXPECT_EQ(layer, 0);
    EXPECT_EQ(heading, 180.0);

    // The source of truth gave its root the defaults (capacity 50, permission type 2) and sent
    // them under code 133; the clone's root holds them.
    bool capacitySent = false;
    for (const std::vector<u8>& b : p.sob.admin.sent)
        capacitySent = capacitySent || (b.size() >= 2 && b[0] == ObstacleActivobCode && b[1] == 32);
    EXPECT_TRUE(capacitySent);
    EXPECT_EQ(sobRoot->state().userCapacity, 50u);
    EXPECT_EQ(cloneRoot->state().userCapacity, 50u);
    EXPECT_EQ(cloneRoot->state().config.entryPermissionType, 2u);
}

// A neighbourhood (zone types 10 and 12) answers for its zone as its activity zone, which names
// the neighbourhood and its owner; other zone types are no neighbourhood.
TEST(ObstacleActivob, ANeighbourhoodAnswersThroughItsZoneWithItsDoidAndOwner)
{
    FunSpotPair p;
    p.configure(true);
    p.place();
    p.steps(3);
    PixActivityZone* zone = FunSpotPair::ZoneOf(p.sob);
    ASSERT_NE(zone, nullptr);
    struct Case
    {
        u32 zoneType;
        bool neighbourhood;
    };
    const Case cases[] = {{10, true}, {12, true}, {11, false}, {13, false}, {14, false}, {15, false}, {1, false}};
    for (const Case& c : cases) {
        ObstacleDasp r = Arm(ObstacleZoneCode);
        r.zone.code = 34;
        r.zone.common.zoneType = c.zoneType;
        ASSERT_TRUE(p.sob.receive(r)) << c.zoneType;
        p.steps(1);
        ASSERT_EQ(p.sob.obstacle->zoneType(), static_cast<int>(c.zoneType));
        void* face = p.sob.obstacle->getInterface(GetStringId(u"PiZoneNeighborhood"), 0);
        EXPECT_EQ(face, c.neighbourhood ? static_cast<void*>(zone) : nullptr) << c.zoneType;
        // Not for a part of the obstacle.
        EXPECT_EQ(p.sob.obstacle->getInterface(GetStringId(u"PiZoneNeighborhood"), 3), nullptr) << c.zoneType;
        // Asked of the obstacle's zone, as the zone manager asks the zones at a place, the zone
        // hands the question to the obstacle.
        Zone* helper = p.sob.obstacle->zoneHelper();
        ASSERT_NE(helper, nullptr);
        auto* found = static_cast<PixActivityZone*>(helper->getInterface("PiZoneNeighborhood", 0));
        EXPECT_EQ(found, c.neighbourhood ? zone : nullptr) << c.zoneType;
        if (found != nullptr) {
            EXPECT_EQ(found->doid(), kDoid);
            EXPECT_EQ(found->ownerDoid(), kOwner);
        }
    }
    // Without its root (no activity zone in use) it names no neighbourhood.
    ObstacleDasp r = Arm(ObstacleZoneCode);
    r.zone.code = 34;
    r.zone.common.zoneType = 10;
    ASSERT_TRUE(p.sob.receive(r));
    p.configure(false);
    p.steps(2);
    EXPECT_EQ(p.sob.obstacle->getInterface(GetStringId(u"PiZoneNeighborhood"), 0), nullptr);
}

TEST(ObstacleActivob, TheRootsZoneTakesTheThisPlaceChoicesUntilTheReboot)
{
    RecordingThisPlaces places;
    FunSpotPair p;
    SetThisPlaceManager(p.sob.env->environment(), &places);
    p.configure(true);
    p.steps(1);
    // Parked, the root has no zone yet, so nothing registers.
    EXPECT_TRUE(places.added.empty());
    p.place();
    p.steps(3);
    ASSERT_EQ(places.added.size(), 1u);
    PixThisPlaceUser* menu = p.sob.obstacle->zoneMenu();
    EXPECT_EQ(places.added[0].user, menu);
    EXPECT_EQ(places.added[0].priority, 3);
    EXPECT_EQ(places.added[0].zone, p.sob.obstacle->activobRoot()->activityZone());
    p.steps(3);
    EXPECT_EQ(places.added.size(), 1u);
    // The root goes with the reboot, and its zone leaves the manager.
    p.sob.obstacle->setRunMode(RunModeReboot);
    ASSERT_EQ(places.removed.size(), 1u);
    EXPECT_EQ(places.removed[0], menu);
    EXPECT_EQ(p.sob.obstacle->zoneMenu()->rootZone(), nullptr);
}

// The root works only while the obstacle stands in the world: handed to a carrier it stops, put
// down again it resumes.
TEST(ObstacleActivob, TheRootRestsWhileTheObstacleIsCarried)
{
    FunSpotPair p;
    p.configure(true);
    p.place();
    p.steps(2);
    PoxActivobRoot* root = p.sob.obstacle->activobRoot();
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(root->enabled());
    p.sob.obstacle->setPositionAndCarrier(kPlace, kOwner);
    p.steps(2);
    EXPECT_FALSE(root->enabled());
    EXPECT_FALSE(p.clone.obstacle->activobRoot()->enabled());
    p.sob.obstacle->setPositionAndCarrier(kPlace, 0);
    p.steps(2);
    EXPECT_TRUE(root->enabled());
    EXPECT_TRUE(p.clone.obstacle->activobRoot()->enabled());
}

TEST(ObstacleActivob, ARecordMakesTheRootButItsZoneWaitsForTheSwitch)
{
    FunSpotPair p;
    p.configure(false);
    p.place();
    p.steps(2);
    ASSERT_TRUE(p.clone.receive(CapacityRecord(12)));
    PoxActivobRoot* root = p.clone.obstacle->activobRoot();
    ASSERT_NE(root, nullptr);
    p.steps(1);
    EXPECT_EQ(root->state().userCapacity, 12u);
    // Not in use: no zone, the obstacle's own arrival point, no editable child, no work.
    EXPECT_EQ(FunSpotPair::ZoneOf(p.clone), nullptr);
    EXPECT_NE(FunSpotPair::Destination(p.clone), nullptr);
    EXPECT_FALSE(root->enabled());
    PixEditableObject* e = p.clone.obstacle->editableObject();
    EXPECT_EQ(e->numChildren(), 6u);
    EXPECT_EQ(std::u16string(e->childEditableName(6)), u"Index Out Of Range");

    // Switched on, the same root is used and listed after the fixed children.
    p.configure(true);
    p.steps(2);
    EXPECT_EQ(p.clone.obstacle->activobRoot(), root);
    EXPECT_TRUE(root->enabled());
    EXPECT_NE(FunSpotPair::ZoneOf(p.clone), nullptr);
    ASSERT_EQ(e->numChildren(), 7u);
    EXPECT_EQ(e->child(6), root->editableObject());
    EXPECT_EQ(std::u16string(e->childEditableName(6)), u"activob");
    EXPECT_EQ(std::u16string(e->childDescription(6)), u"Activob");
    EXPECT_EQ(e->child(7), nullptr);
    EXPECT_EQ(std::u16string(e->childDescription(7)), u"Index Out Of Range");
    // The editor reaches the root's properties by path.
    EXPECT_EQ(std::u16string(e->child(6)->name()), u"ActivobRoot");
}

TEST(ObstacleActivob, TheRootIsListedBeforeTheOtherHelpers)
{
    FunSpotPair p;
    for (ObstacleRig* r : {&p.sob, &p.clone}) {
        ObstacleDasp c = FunSpot(true);
        c.config.useMusicHelper = 1;
        EXPECT_TRUE(r->receive(c));
    }
    p.steps(1);
    PixEditableObject* e = p.sob.obstacle->editableObject();
    ASSERT_EQ(e->numChildren(), 8u);
    const char16_t* ids[] = {u"activob", u"MusicHelper", u"Index Out Of Range"};
    const char16_t* names[] = {u"Activob", u"MusicHelper", u"Index Out Of Range"};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(std::u16string(e->childEditableName(6 + i)), ids[i]) << i;
        EXPECT_EQ(std::u16string(e->childDescription(6 + i)), names[i]) << i;
    }
    EXPECT_EQ(e->child(6), p.sob.obstacle->activobRoot()->editableObject());
}

TEST(ObstacleActivob, TheEditVersionMovesWhenTheRootAppearsAndGoes)
{
    FunSpotPair p;
    PixEditableObject* e = p.sob.obstacle->editableObject();
    p.configure(false);
    p.steps(1);
    const int before = e->objectWord();
    p.configure(true);
    p.steps(1);
    ASSERT_NE(p.sob.obstacle->activobRoot(), nullptr);
    const int with = e->objectWord();
    EXPECT_GT(with, before);
    // Without a glob the version is the helper changes alone.
    EXPECT_LT(with, 65536);
    p.sob.obstacle->setRunMode(RunModeReboot);
    EXPECT_NE(e->objectWord(), with);
}

TEST(ObstacleActivob, ARebootLetsTheRootGoAndTheNextConfigurationMakesANewOne)
{
    FunSpotPair p;
    p.configure(true);
    p.place();
    p.steps(3);
    ASSERT_NE(FunSpotPair::ZoneOf(p.sob), nullptr);
    p.sob.obstacle->setRunMode(RunModeReboot);
    EXPECT_EQ(p.sob.obstacle->activobRoot(), nullptr);
    EXPECT_EQ(FunSpotPair::ZoneOf(p.sob), nullptr);
    // Rebooted, the obstacle starts again from its records.
    p.sob.connect();
    p.sob.obstacle->setDoid(kDoid);
    p.sob.obstacle->setDiraType(ObstacleSob);
    p.sob.obstacle->setRunMode(RunModeOperating);
    EXPECT_TRUE(p.sob.receive(FunSpot(true)));
    p.sob.obstacle->setPositionAndCarrier(kPlace, 0);
    p.steps(3);
    PoxActivobRoot* again = p.sob.obstacle->activobRoot();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->enabled());
    EXPECT_NE(FunSpotPair::ZoneOf(p.sob), nullptr);
    // The end of the obstacle frees the root with its other parts (the sanitizer checks).
    p.sob.obstacle->deleteMe();
    p.sob.obstacle = nullptr;
}

// The root is the client of its obstacle's zone until the reboot lets the root go; the end of the
// obstacle ends the zone before the root, which then leaves it alone (the sanitizer checks).
TEST(ObstacleActivob, TheRootIsTheClientOfItsObstaclesZoneWhileItLives)
{
    FunSpotPair p;
    p.configure(true);
    p.place();
    p.steps(3);
    Zone* zone = p.sob.obstacle->zoneHelper();
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(p.sob.obstacle->activobServiceProvider()->activobZone(), static_cast<PixZone*>(zone));
    EXPECT_NE(zone->zoneClient(), nullptr);
    p.sob.obstacle->setRunMode(RunModeReboot);
    ASSERT_EQ(p.sob.obstacle->activobRoot(), nullptr);
    EXPECT_EQ(zone->zoneClient(), nullptr);
    EXPECT_NE(p.clone.obstacle->zoneHelper()->zoneClient(), nullptr);
    p.clone.obstacle->deleteMe();
    p.clone.obstacle = nullptr;
}

// A zone drawn in the model: the root takes its arrival and entry points from the model's nodes,
// placed with the obstacle.
TEST(ObstacleActivob, AModelDrawnZoneTakesItsPointsFromTheModelsNodes)
{
    SomLoadRig models;
    models.files.putFile(u"/Resources/zone.model",
                         SomWrittenJointModel({u"arrival", u"entry"}, {Triple(0, 0, 5), Triple(0, 0, 2)}));
    TwoCopyHost host;
    ZoneMan1 zones;
    ObstacleRig rig(&host, kDoid, ObstacleSob);
    SetZoneMan(zones.zoneMan(), rig.env->environment());
    SetSomAssetManager(models.manager->somFactory(), rig.env->environment());
    rig.connect();
    host.setSob([&rig](s64) { rig.obstacle->step(); });
    rig.obstacle->setRunMode(RunModeOperating);
    ObstacleDasp config = FunSpot(true);
    config.config.activobExtras.zoneBoundaryType = 1;
    EXPECT_TRUE(rig.receive(config));
    ObstacleDasp model = Arm(ObstacleArtHelperCode);
    model.artHelper.code = 32;
    model.artHelper.header.model.filename = Leaky(u"zone.model");
    EXPECT_TRUE(rig.receive(model));
    rig.obstacle->setPositionAndCarrier(kPlace, 0);
    host.step();
    host.step();
    PoxActivobRoot* root = rig.obstacle->activobRoot();
    ASSERT_NE(root, nullptr);
    // Placed, but without its model's nodes the root has no entry areas yet.
    EXPECT_EQ(root->activityZone(), nullptr);
    models.settle();
    for (int i = 0; i < 3; ++i)
        host.step();
    ASSERT_NE(root->activityZone(), nullptr);
    Triple at(0, 0, 0);
    int layer = -1;
    double heading = 0.0;
    ASSERT_EQ(root->teleportDestProvider()->teleportDestination(kOwner, 0, &at, &layer, &heading), 0);
    EXPECT_NEAR(at.x(), 0.0, 3e-3);
    EXPECT_NEAR(at.y(), 6000000.0, 3e-3);
    EXPECT_NEAR(at.z(), 5.0, 3e-3);
}

}  // namespace

// The zone's permission checks ask the obstacle's opinion, which its root was handed: in a fun spot
// only those who may manipulate there may drop things.
TEST(ObstacleActivob, TheZonesPermissionChecksAskTheObstaclesOpinion)
{
    FunSpotPair p;
    ObstacleDasp c = FunSpot(true);
    c.config.carriable = 1;
    for (ObstacleRig* r : {&p.sob, &p.clone})
        EXPECT_TRUE(r->receive(c));
    p.place();
    p.steps(3);
    Zone* zone = p.sob.obstacle->zoneHelper();
    ASSERT_NE(zone, nullptr);
    auto* checker = static_cast<PixPermChecker*>(zone->getInterface("PixPermChecker", 0));
    ASSERT_NE(checker, nullptr);
    ScriptedZsAvInfoManager avatars;
    const auto ask = [&](const WChar* name, u64 avatar) {
        const PermissionBinding bindings[] = {{"av", ScriptValue(static_cast<void*>(avatars.getZsAvInfo(avatar)))}};
        const ScriptValue answer = checker->checkPerm(name, kPlace, 1, bindings);
        return answer.isNumber() ? static_cast<double>(answer) : -1.0;
    };
    EXPECT_EQ(ask(u"ObjectDrop", kOwner + 7), 0.0);
    EXPECT_EQ(ask(u"ObjectDrop", kOwner), 2.0) << "the owner may manipulate there";
    EXPECT_EQ(ask(u"ObjectCarry", kOwner + 7), 2.0);
    // Nothing below the obstacle: riding is allowed more than 80 m above the obstacle itself.
    const PermissionBinding stranger[] = {{"av", ScriptValue(static_cast<void*>(avatars.getZsAvInfo(kOwner + 7)))}};
    EXPECT_EQ(static_cast<double>(checker->checkPerm(u"ObjectRide", Triple(0, 6000080.5, 0), 1, stranger)), 1.0);
    EXPECT_EQ(static_cast<double>(checker->checkPerm(u"ObjectRide", Triple(0, 6000079.5, 0), 1, stranger)), 2.0);
}
