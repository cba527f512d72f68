// The obstacle's zone: an activity zone's square boundary with its corner markers and entry
// points, the custom entry, the zone off while carried, a bad boundary type, and the polygon of a
// zone's "coordPoly" text.
#include "Obstacle/Obstacle.h"

#include "GameKit/GameKitFramework1.h"
#include "GameKitApi/PixGameKitFramework.h"

#include "Obstacle/ObstacleBoundaryRope.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "Ren/RenVbufFactory.h"
#include "Zone/Zone.h"
#include "Zone/ZoneMan.h"

#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "ObstacleSkeletonFixture.h"
#include "RecordingMaterialFactory.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {

constexpr u64 kDoid = 77;
const Triple kPlace(0.0, 6000000.0, 0.0);

struct ZoneRig
{
    ZoneRig() : rig(&host, kDoid, ObstacleSob)
    {
        SetZoneMan(zones.zoneMan(), rig.env->environment());
        rig.connect();
        host.setSob([this](s64) { rig.obstacle->step(); });
        rig.obstacle->setRunMode(RunModeOperating);
    }
    // An activity zone with a square boundary of side 20.
    static ObstacleDasp FunSpot()
    {
        ObstacleDasp c = ConfigEmpty();
        c.config.useActivob = 1;
        c.config.activobExtras.zoneBoundaryType = 2;
        c.config.activobExtras.square.sideLength = 20.0;
        c.config.activobExtras.square.cornerModel.filename = Leaky(u"Obstacle/post.model");
        return c;
    }
    void show(bool on)
    {
        ObstacleDasp extras = Arm(37);
        extras.activobExtras.showActivobBoundary = on ? 1 : 0;
        ASSERT_TRUE(rig.receive(extras));
    }
    void place(const ObstacleDasp& config)
    {
        ASSERT_TRUE(rig.receive(config));
        rig.obstacle->setPositionAndCarrier(kPlace, 0);
        settle();
    }
    void settle()
    {
        host.step();
        host.step();
    }
    Obstacle* o() { return rig.obstacle; }
    Zone* zone() { return rig.obstacle->zoneHelper(); }

    TwoCopyHost host;
    ZoneMan1 zones;
    ObstacleRig rig;
};

Triple At(double x, double z)
{
    return Triple(kPlace.x() + x, kPlace.y(), kPlace.z() + z);
}

// Within two steps of a local position on the wire (2,048 m over 21 bits).
void ExpectNear(const Triple& a, const Triple& b)
{
    const double step = 2048.0 / (1 << 21);
    EXPECT_NEAR(a.x(), b.x(), 2 * step);
    EXPECT_NEAR(a.y(), b.y(), 2 * step);
    EXPECT_NEAR(a.z(), b.z(), 2 * step);
}

TEST(ObstacleZoneBoundary, SquareWithCornerMarkersAndEntryPoints)
{
    ZoneRig r;
    r.show(true);
    TestLogCapture log(u"Obstacle");
    r.place(ZoneRig::FunSpot());
    ASSERT_NE(r.zone(), nullptr);
    EXPECT_TRUE(r.o()->zoneRefreshed());
    EXPECT_TRUE(r.o()->notInteractable());
    EXPECT_EQ(r.zone()->store().common.active, 1u);
    EXPECT_EQ(r.zone()->store().common.zonePoly.numPoints, 4u);
    EXPECT_TRUE(log.has(u"Obstacle 77: zone helper is now active\n"));

    // Facing -z: the entry is the outside point 13 m in front, the inside one 7 m.
    const ObstacleZonePoints& a = r.o()->activobPoints();
    ExpectNear(a.entryPosition, At(0, -13));
    ExpectNear(a.insidePosition, At(0, -7));
    ExpectNear(a.outsidePosition, At(0, -13));
    EXPECT_EQ(a.entryHeading, 180.0);

    // Four posts from the slots after the group's, at the corners (no floor below them here).
    const Triple corners[4] = {At(10, 10), At(10, -10), At(-10, -10), At(-10, 10)};
    for (int i = 0; i < 4; ++i) {
        ObstacleTrampoline* post = r.o()->cornerMarker(i);
        ASSERT_NE(post, nullptr) << i;
        EXPECT_TRUE(post->furtherPresence());
        EXPECT_EQ(post->index(), static_cast<u32>(1 + i));
        ExpectNear(post->setPositionValue(), corners[i]);
        EXPECT_FALSE(post->sinkPending());
        ExpectNear(post->sunkPosition(), corners[i]);
    }
    EXPECT_EQ(r.o()->presenceCount(), 5u);

    // Hiding the boundary removes the posts; the zone stays not interactable.
    r.show(false);
    r.o()->setPositionAndCarrier(At(1, 0), 0);
    r.settle();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.o()->cornerMarker(i), nullptr);
    EXPECT_TRUE(r.o()->notInteractable());
    EXPECT_EQ(r.o()->instance(1), nullptr);
}

TEST(ObstacleZoneBoundary, EachCornerPostAnswersForItsOwnMenu)
{
    ZoneRig r;
    r.show(true);
    r.place(ZoneRig::FunSpot());
    // The square makes the obstacle itself not interactable; its posts still are, each for itself.
    ASSERT_TRUE(r.o()->notInteractable());
    EXPECT_EQ(r.o()->getInterface(InterfaceStringId<PiWobInteractable>(), 0), nullptr);
    for (int i = 0; i < 4; ++i) {
        ObstacleTrampoline* post = r.o()->cornerMarker(i);
        ASSERT_NE(post, nullptr) << i;
        EXPECT_EQ(post->queryInterface(InterfaceStringId<PiWobInteractable>(), 0), static_cast<PiWobInteractable*>(post))
            << i;
        // Other questions still go to the obstacle.
        EXPECT_EQ(post->queryInterface(InterfaceStringId<PixObstacletteManager>(), 0),
                  r.o()->getInterface(InterfaceStringId<PixObstacletteManager>(), 0));
    }
}

TEST(ObstacleZoneBoundary, CustomEntryUnderTheInsideRule)
{
    ZoneRig r;
    ObstacleDasp c = ZoneRig::FunSpot();
    c.config.carriable = 1;
    c.config.activobExtras.dropMinutesLimit = 30;
    c.config.activobExtras.customEntryInfo.isSet = 1;
    c.config.activobExtras.customEntryInfo.local = {1.0, 2.0, 3.0};
    c.config.activobExtras.customEntryInfo.heading = 200.0;
    r.place(c);
    EXPECT_TRUE(r.o()->insideEntryRule());
    const ObstacleZonePoints& a = r.o()->activobPoints();
    ExpectNear(a.entryPosition, Triple(1.0, 6000002.0, 3.0));
    EXPECT_NEAR(a.entryHeading, -160.0, 1e-9);
    EXPECT_TRUE(r.o()->customEntryIsSet());
    EXPECT_NEAR(r.o()->customEntryHeading(), -160.0, 1e-9);
    // Without a custom entry the inside point is the entry.
    r.o()->setCustomEntrySet(false);
    r.o()->setPositionAndCarrier(kPlace, 0);
    r.settle();
    ExpectNear(r.o()->activobPoints().entryPosition, At(0, -7));
    EXPECT_FALSE(r.o()->customEntryIsSet());
}

TEST(ObstacleZoneBoundary, CarriedSwitchesTheZoneOff)
{
    ZoneRig r;
    ObstacleDasp c = ZoneRig::FunSpot();
    c.config.carriable = 1;
    r.place(c);
    ASSERT_EQ(r.zone()->store().common.active, 1u);
    TestLogCapture log(u"Obstacle");
    ObstacleDasp carried = Arm(32);
    carried.carriableData.carriedByAfterTransitionStep = 999;
    carried.carriableData.transitionStep = 0;
    ASSERT_TRUE(r.rig.receive(carried));
    r.settle();
    EXPECT_EQ(r.zone()->store().common.active, 0u);
    EXPECT_TRUE(log.has(u"Obstacle 77: zone helper no longer active\n"));
}

// The zone forwards to the obstacle what it lacks: setting its active flag, on or off, reaches the
// obstacle's game kit, which looks its activity zone up again.
TEST(ObstacleZoneBoundary, TheZoneSetActiveOrNotTellsTheGameKit)
{
    ZoneRig r;
    ObstacleDasp c = ZoneRig::FunSpot();
    c.config.carriable = 1;
    c.config.useGameKit = 1;
    r.place(c);
    GameKitFramework1* kit = r.o()->gameKit();
    ASSERT_NE(kit, nullptr);
    ASSERT_EQ(r.zone()->store().common.active, 1u);
    EXPECT_EQ(r.zone()->getInterface(InterfaceStringId<PixGameKitFramework>(), 0),
              static_cast<void*>(kit->gameKitFramework()));
    for (int i = 0; i < 70; ++i)
        r.host.step();
    ASSERT_FALSE(kit->activityZoneRefreshRequested());

    ObstacleDasp carried = Arm(32);
    carried.carriableData.carriedByAfterTransitionStep = 999;
    carried.carriableData.transitionStep = 0;
    ASSERT_TRUE(r.rig.receive(carried));
    r.settle();
    EXPECT_EQ(r.zone()->store().common.active, 0u);
    EXPECT_TRUE(kit->activityZoneRefreshRequested());
}

TEST(ObstacleZoneBoundary, BadBoundaryTypeAndCornerModelOutsideTheRoot)
{
    ZoneRig r;
    ObstacleDasp c = ZoneRig::FunSpot();
    c.config.activobExtras.zoneBoundaryType = 0;
    TestLogCapture log(u"Obstacle");
    r.place(c);
    EXPECT_TRUE(log.has(u"tag=1e11fe31 Obstacle-77: bad zone boundary type (0)"));
    EXPECT_EQ(r.zone()->store().common.zonePoly.numPoints, 0u);

    ZoneRig s;
    s.show(true);
    ObstacleDasp d = ZoneRig::FunSpot();
    d.config.activobExtras.square.cornerModel.filename = Leaky(u"../../post.model");
    TestLogCapture log2(u"Obstacle");
    s.place(d);
    EXPECT_EQ(s.o()->cornerMarker(0), nullptr);
    EXPECT_TRUE(log2.has(u"Obstacle 77: corner model name outside the resource root refused\n"));
    // The square itself is still drawn.
    EXPECT_EQ(s.zone()->store().common.zonePoly.numPoints, 4u);
}

TEST(ObstacleZoneBoundary, CoordPolyTextShapesTheZone)
{
    struct Case
    {
        const char16_t* text;
        u32 points;
    } cases[] = {{u"7, 3, 1,2, 3,4, 5,6", 3}, {u"7, 3, 1,2, 3,4", 0}};
    for (const Case& k : cases) {
        ZoneRig r;
        ASSERT_NE(r.zone(), nullptr);
        EdpropNamedAttribute a{2, Leaky(u"coordPoly"), Leaky(k.text)};
        ASSERT_EQ(r.zone()->setNamedAttribute(a), EdpropSetResultOk);
        ObstacleDasp c = ConfigEmpty();
        c.config.useCoordPoly = 1;
        TestLogCapture log(u"Obstacle");
        r.place(c);
        const ZoneDaspCommon& z = r.zone()->store().common;
        EXPECT_EQ(z.zonePoly.numPoints, k.points);
        EXPECT_EQ(z.active, k.points > 0 ? 1u : 0u);
        if (k.points == 3) {
            EXPECT_EQ(z.zonePoly.cubeFace, 7u);
            EXPECT_EQ(z.zonePoly.zonePolyPoint[0].x, 8192u);
            EXPECT_EQ(z.zonePoly.zonePolyPoint[0].y, 16384u);
            EXPECT_EQ(z.zonePoly.zonePolyPoint[2].x, 40960u);
            EXPECT_EQ(z.zonePoly.zonePolyPoint[2].y, 49152u);
            EXPECT_EQ(r.zone()->minHeight(), 5999000.0);
            EXPECT_EQ(r.zone()->maxHeight(), 6005000.0);
            EXPECT_TRUE(log.has(u"Obstacle 77: coord-poly-configured zone helper is now active\n"));
        }
    }
}

TEST(ObstacleZoneBoundary, ModelDrawnZoneFromTheSkeleton)
{
    ZoneRig r;
    TestLogCapture log(u"Obstacle");
    r.place(ConfigEmpty());
    // No zone points: no zone.
    EXPECT_EQ(r.zone()->store().common.active, 0u);

    const SkeletonJointTemplate joints[] = {
        ObstacleJoint(u"root", -1, Triple(0, 0.5, 0)),      ObstacleJoint(u"zone1height", 0, Triple(0, 5, 0)),
        ObstacleJoint(u"zone1floor1", 0, Triple(3, 0, 4)),  ObstacleJoint(u"zone1floor2", 0, Triple(3, -0.5, -4)),
        ObstacleJoint(u"zone1floor3", 0, Triple(-3, 0, 0)), ObstacleJoint(u"objhigh", 0, Triple(0, 2, 0)),
    };
    r.o()->takeSkeletonPoints(joints, 6, u"house.model");
    r.settle();
    const ZoneDaspCommon& z = r.zone()->store().common;
    EXPECT_EQ(z.active, 1u);
    EXPECT_EQ(z.zonePoly.numPoints, 3u);
    const Triple p = r.o()->position();
    // The lowest floor point (0 up from the object) and the height point (5.5 up), from the
    // world's centre.
    const Triple lowest(p.x() + 3, p.y(), p.z() - 4);
    EXPECT_NEAR(r.zone()->minHeight(), Triple::distance(lowest, Triple(0, 0, 0)), 1e-6);
    EXPECT_NEAR(r.zone()->maxHeight(), p.y() + 5.5, 1e-6);
    EXPECT_TRUE(log.has(u"Obstacle 77: zone helper is now active\n"));
    Triple high;
    ASSERT_TRUE(r.o()->highPoint(&high));
    EXPECT_NEAR(high.y(), p.y() + 2.5, 1e-6);
}

// The rope of a square of side 10 with posts at (+-5, +-5) about the obstacle, up +y: each post
// 5 x 0.2 m up, the upper edge 0.1 m higher, u from 0 to -4 in steps of -0.5 (10 x 0.05 per
// side), v -0.01 on the upper edge.
struct RopeCase
{
    explicit RopeCase(const char16_t* texture)
    {
        PixEnvironment* e = r.rig.env->environment();
        e->setVariable(GetStringId(u"renVbufFactory"), buffers->asFactory());
        e->setVariable(MaterialFactoryEnvName, static_cast<PixMaterialFactory*>(&materials));
        r.show(true);
        ObstacleDasp c = ZoneRig::FunSpot();
        ObstacleDaspSquare& q = c.config.activobExtras.square;
        q.sideLength = 10.0;
        q.ropeHeight = 0.2;
        q.ropeThickness = 0.1;
        q.ropeUvScale = 0.05;
        q.ropeTexture.filename = Leaky(texture);
        r.place(c);
    }
    // The obstacle releases its buffers; they go before their factory does.
    ~RopeCase()
    {
        r.rig.obstacle->deleteMe();
        r.rig.obstacle = nullptr;
        RenFlushReleasedBuffers();
        delete buffers;
    }

    PixRenVbufFactoryOwner* buffers = NewRenVbufFactory();
    RecordingMaterialFactory materials;
    ZoneRig r;
};

TEST(ObstacleZoneBoundary, TheRopeRunsRoundThePostsAndBack)
{
    RopeCase c(u"");
    ObstacleBoundaryRope* rope = c.r.o()->boundaryRope();
    ASSERT_NE(rope, nullptr);
    EXPECT_FALSE(rope->needsRebuild());
    ASSERT_NE(rope->vertices(), nullptr);
    EXPECT_EQ(rope->vertices()->format(), 33u);
    ASSERT_EQ(rope->vertices()->numVertices(), 18);
    const auto* v = static_cast<const float*>(rope->vertices()->data());
    const double post[4][2] = {{5, 5}, {5, -5}, {-5, -5}, {-5, 5}};
    const int order[9] = {0, 1, 2, 3, 0, 3, 2, 1, 0};
    for (int i = 0; i < 9; ++i) {
        for (int upper = 0; upper < 2; ++upper) {
            const float* x = v + (2 * i + upper) * 5;
            EXPECT_NEAR(x[0], post[order[i]][0], 0.002) << i;
            // Posts stand within the wire's rounding of their corners; the edges 0.1 m apart.
            EXPECT_NEAR(x[1], upper ? 1.1 : 1.0, 0.002) << i;
            if (upper) {
                EXPECT_NEAR(x[1] - x[-4], 0.1, 1e-5) << i;
            }
            EXPECT_NEAR(x[2], post[order[i]][1], 0.002) << i;
            EXPECT_FLOAT_EQ(x[3], static_cast<float>(-0.5 * i)) << i;
            EXPECT_FLOAT_EQ(x[4], upper ? -0.01f : 0.0f) << i;
        }
    }
    ASSERT_NE(rope->indexes(), nullptr);
    EXPECT_EQ(rope->indexes()->primitiveType(), RenPrimitiveTriangleStrip);
    ASSERT_EQ(rope->indexes()->numIndexes(), 18);
    for (int k = 0; k < 18; ++k)
        EXPECT_EQ(rope->indexes()->indexes()[k], k);
    EXPECT_NE(rope->renderItem(), nullptr);
    // Without a texture of its own, the posts' rope texture.
    ASSERT_EQ(c.materials.made.size(), 1u);
    EXPECT_EQ(std::u16string(c.materials.made[0]->name()), u"tv/t060tv_minorpostwithropes.jpg");
    EXPECT_EQ(rope->material(), c.materials.made[0].get());
}

TEST(ObstacleZoneBoundary, TheRopesTextureStaysBelowTheTextureRoot)
{
    RopeCase own(u"ropes/blue.jpg");
    ASSERT_EQ(own.materials.made.size(), 1u);
    EXPECT_EQ(std::u16string(own.materials.made[0]->name()), u"ropes/blue.jpg");
    for (const char16_t* bad : {u"../../secret/x.jpg", u"/etc/x.jpg", u"ropes/../../x.jpg"}) {
        RopeCase c(bad);
        ASSERT_NE(c.r.o()->boundaryRope(), nullptr);
        EXPECT_NE(c.r.o()->boundaryRope()->renderItem(), nullptr);
        EXPECT_TRUE(c.materials.made.empty());
        EXPECT_EQ(c.r.o()->boundaryRope()->material(), nullptr);
    }
}

}  // namespace
