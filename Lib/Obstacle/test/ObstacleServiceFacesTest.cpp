// The obstacle's service faces: the teleport destination beside its bounding sphere (for an
// administrator, or for anyone when it has a sign script) and its subtype.
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleServiceFaces.h"
#include "Obstacle/ObstacleTrampoline.h"

#include "HostApi/PiWobPresence.h"
#include "Zamta/InterfaceStringId.h"

#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"

#include <gtest/gtest.h>

namespace {

constexpr u64 kDoid = 81;
// Doids below 1000000 are administrators.
constexpr u64 kAdministrator = 5;
constexpr u64 kVisitor = 7000002;
const Triple kPlace(100.0, 6000000.0, -40.0);

// Expected values from the formula worked out independently: k = int(h x 0.0174532925199433 x
// 40.74366543152519 + 0.5) toward zero, sin(k x 2 pi / 256) and sin((k + 64) x 2 pi / 256).
TEST(ObstacleTeleportBeside, MovesAlongTheHeadingThroughTheSineTable)
{
    struct Case
    {
        double heading;
        double x, y, facing;
    };
    const Case cases[] = {
        {0.0, 10.0, 22.5, -180.0},
        {90.0, 7.5, 20.0, -90.0},
        // -63.5 truncates to -63, not -64.
        {-90.0, 12.49924704674051, 20.06135307130728, 90.0},
        {45.0, 8.232233047033631, 21.76776695296637, -135.0},
        {-180.0, 10.06135307130728, 17.50075295325949, 0.0},
        {200.7, 10.89973759133747, 17.66751800291315, 20.7},
    };
    for (const Case& c : cases) {
        Triple p;
        double facing = 0.0;
        ObstacleTeleportBeside(Triple(10.0, 20.0, 30.0), 1.5, c.heading, &p, &facing);
        EXPECT_NEAR(p.x(), c.x, 1e-12) << c.heading;
        EXPECT_NEAR(p.y(), c.y, 1e-12) << c.heading;
        EXPECT_EQ(p.z(), 30.0) << c.heading;
        EXPECT_NEAR(facing, c.facing, 1e-12) << c.heading;
    }
}

struct PlacedObstacle
{
    PlacedObstacle() : rig(&host, kDoid, ObstacleSob)
    {
        rig.connect();
        host.setSob([this](s64) { rig.obstacle->step(); });
        rig.obstacle->setRunMode(RunModeOperating);
        ObstacleDasp config = ConfigEmpty();
        config.config.groupStatus = 1;
        config.config.singleCustom.scale = 1.0;
        EXPECT_TRUE(rig.receive(config));
        rig.obstacle->setPositionAndCarrier(kPlace, 0);
        host.step();
        host.step();
    }
    PixTeleportServiceTeleportDestProvider* destination()
    {
        return static_cast<PixTeleportServiceTeleportDestProvider*>(
            rig.obstacle->getInterface(InterfaceStringId<PixTeleportServiceTeleportDestProvider>(), 0));
    }
    void signScript(const char16_t* name)
    {
        ObstacleDasp r = Arm(46);
        r.signScript.filename = Leaky(name);
        EXPECT_TRUE(rig.receive(r));
        host.step();
    }

    TwoCopyHost host;
    ObstacleRig rig;
};

TEST(ObstacleServiceFaces, TeleportDestinationForAdministratorsOrASignScript)
{
    PlacedObstacle o;
    PixTeleportServiceTeleportDestProvider* face = o.destination();
    ASSERT_NE(face, nullptr);
    ASSERT_NE(o.rig.obstacle->instance(0), nullptr);
    Triple c;
    double r = -1.0;
    ASSERT_TRUE(o.rig.obstacle->serviceFaces()->placementSphere(o.host.clock().currentStepNumber, &c, &r));

    Triple p(-1, -1, -1);
    int layer = -1;
    double heading = 0.0;
    // No sign script: a visitor gets no destination, an administrator does.
    EXPECT_EQ(face->teleportDestination(kVisitor, 0, &p, &layer, &heading), 1);
    EXPECT_TRUE(Triple::equal(p, Triple(-1, -1, -1)));
    ASSERT_EQ(face->teleportDestination(kAdministrator, 0, &p, &layer, &heading), 0);
    // An unturned obstacle: r + 1 along +y from the centre, facing -180.
    EXPECT_NEAR(p.x(), c.x(), 1e-9);
    EXPECT_NEAR(p.y(), c.y() + r + 1.0, 1e-9);
    EXPECT_NEAR(p.z(), c.z(), 1e-9);
    EXPECT_EQ(heading, -180.0);
    EXPECT_EQ(layer, static_cast<int>(o.rig.obstacle->globalLayer()));

    // An empty sign script is none; a named one lets a visitor teleport there.
    o.signScript(u"");
    EXPECT_EQ(face->teleportDestination(kVisitor, 0, &p, &layer, &heading), 1);
    o.signScript(u"signs/board.zs");
    EXPECT_EQ(face->teleportDestination(kVisitor, 0, &p, &layer, &heading), 0);

    // Carried, it stands nowhere.
    ObstacleDasp config = ConfigEmpty();
    config.config.groupStatus = 1;
    config.config.carriable = 1;
    ASSERT_TRUE(o.rig.receive(config));
    o.rig.obstacle->setPositionAndCarrier(kPlace, 999);
    o.host.step();
    EXPECT_EQ(face->teleportDestination(kAdministrator, 0, &p, &layer, &heading), 1);
}

TEST(ObstacleServiceFaces, AGroupHasNoPlacementSphere)
{
    TwoCopyHost host;
    ObstacleRig rig(&host, kDoid, ObstacleSob);
    rig.connect();
    host.setSob([&](s64) { rig.obstacle->step(); });
    rig.obstacle->setRunMode(RunModeOperating);
    ASSERT_TRUE(rig.receive(StockGroupConfig(3, 7, {}, false)));
    rig.obstacle->setPositionAndCarrier(kPlace, 0);
    host.step();
    host.step();
    ASSERT_NE(rig.obstacle->instance(0), nullptr);
    Triple p;
    int layer = 0;
    double heading = 0.0;
    EXPECT_EQ(rig.obstacle->serviceFaces()->teleportDestination(kAdministrator, 0, &p, &layer, &heading), 1);
}

TEST(ObstacleServiceFaces, WithoutMusicOrMovieHelperTheSubtypeIsNone)
{
    PlacedObstacle o;
    auto* subtype = static_cast<PixWobSubtype*>(o.rig.obstacle->getInterface(InterfaceStringId<PixWobSubtype>(), 0));
    ASSERT_NE(subtype, nullptr);
    EXPECT_TRUE(subtype->subtypeId() == StringId());
    EXPECT_EQ(o.rig.obstacle->getInterface(InterfaceStringId<PixWobSubtype>(), 3), nullptr);
}

}  // namespace
