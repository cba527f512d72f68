// The host admin's "doblocation" asked for the teleport destination of an object whose
// destination face is an obstacle's: the answer is the obstacle's own, for whom it gives one.
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleServiceFaces.h"

#include "HostHttpManFixture.h"
#include "ObstaclePlacedSingle.h"
#include "ObstacleRecordFixtures.h"

#include <gtest/gtest.h>


namespace {

constexpr u64 kObstacleDoid = 81;
// Doids below 1000000 are administrators.
constexpr const char16_t* kAdministrator = u"5";
constexpr const char16_t* kVisitor = u"7000002";
const Triple kPlace(100.0, 6000000.0, -40.0);

class ObstacleDobLocation : public HostHttpManTest
{
public:
    ObstacleDobLocation() : placed(kObstacleDoid, kPlace), rig(placed.rig), world2(placed.host)
    {
        TestDobTeleportDest = placed.destination();
    }
    ~ObstacleDobLocation() override { TestDobTeleportDest = nullptr; }

    Answer destinationFor(const char16_t* requester)
    {
        return call(u"doblocation", {{u"doid", u"10"}, {u"type", u"teleportdest"}, {u"requester", requester}});
    }

    PlacedObstacle placed;
    ObstacleRig& rig;
    TwoCopyHost& world2;
};

}  // namespace

TEST_F(ObstacleDobLocation, ListsTheObstaclesDestinationForWhomItGivesOne)
{
    ASSERT_NE(TestDobTeleportDest, nullptr);
    operatingSob(10);
    run();
    // Without a model its sphere is its position with radius 0.
    Triple c;
    double r = -1.0;
    ASSERT_TRUE(rig.obstacle->serviceFaces()->placementSphere(world2.clock().currentStepNumber, &c, &r));
    ASSERT_TRUE(Triple::equal(c, kPlace));
    ASSERT_EQ(r, 0.0);
    ASSERT_EQ(rig.obstacle->globalLayer(), 0u);

    // No sign script: an administrator is answered r + 1 along +y from the sphere's centre,
    // facing -180, in the obstacle's layer; a visitor is not.
    const Answer a = destinationFor(kAdministrator);
    ASSERT_FALSE(a.error) << a.text;
    EXPECT_TRUE(a.has("<posX>100.00</posX>\n<posY>6000001.00</posY>\n<posZ>-40.00</posZ>\n"
                      "<heading>-180.00</heading>\n<layer>0</layer>\n"))
        << a.text;
    EXPECT_TRUE(destinationFor(kVisitor).has("<Error>This dira is not a teleport destination</Error>\n"));
    // With a sign script the visitor named in the query is answered too.
    placed.signScript(u"signs/board.zs");
    EXPECT_TRUE(destinationFor(kVisitor).has("<posY>6000001.00</posY>\n")) << destinationFor(kVisitor).text;

    // Carried, it stands nowhere: nobody is answered a destination.
    ObstacleDasp config = ConfigEmpty();
    config.config.groupStatus = 1;
    config.config.carriable = 1;
    ASSERT_TRUE(rig.receive(config));
    rig.obstacle->setPositionAndCarrier(kPlace, 999);
    world2.step();
    EXPECT_TRUE(destinationFor(kAdministrator).has("<Error>This dira is not a teleport destination</Error>\n"));
}
