// The physics and view radii of an obstacle from its instances, model types, helpers and zone,
// and each failure with its logged text.
#include "Obstacle/ObstacleRadius.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Calculate the radii from plain input structures, with no obstacle or model behind them. The
// fixture starts from a valid input: instances 4 apart along x from the centre, each with
// collision radius 3, and one loaded model type with geometry radius 7. A test changes what it is
// about and calls run(). A return of 0 means the radii were found, 1 that a check failed.
struct Fixture
{
    std::vector<ObstacleRadiusInstance> instances;
    std::vector<ObstacleRadiusModelType> types;
    ObstacleRadiusInput in;

    explicit Fixture(u32 count)
    {
        for (u32 i = 0; i < count; ++i) {
            ObstacleRadiusInstance x;
            x.counts = true;
            x.position = Triple(static_cast<double>(i) * 4.0, 0, 0);
            x.hasHandle = true;
            x.hasCollidingModel = true;
            x.collisionReady = true;
            x.collisionRadius = 3.0;
            instances.push_back(x);
        }
        ObstacleRadiusModelType t;
        t.exists = t.loaded = t.hasGeometry = true;
        t.geometryRadius = 7.0;
        types.push_back(t);
        in.doid = 5;
        in.instanceCount = count;
        in.centreKnown = true;
        in.centre = Triple(0, 0, 0);
    }
    int run(ObstacleRadii* out)
    {
        // The pointers are taken at the call, after a test has changed the vectors. The instance
        // count is not: it stays as the constructor set it, so a test that adds or removes
        // instances must set it too.
        in.instances = instances.data();
        in.types = types.data();
        in.typeCount = static_cast<u32>(types.size());
        return ObstacleCalculateRadii(in, out);
    }
};

TEST(ObstacleRadius, SingleInstanceTakesItsModelsRadii)
{
    Fixture f(1);
    ObstacleRadii r;
    ASSERT_EQ(f.run(&r), 0);
    EXPECT_EQ(r.physics, 3.0);
    EXPECT_EQ(r.view, 7.0);
}

TEST(ObstacleRadius, SpreadHelpersAndZoneWidenTheRadii)
{
    // Three instances at 0, 4 and 8 from a centre at 4: spread 4.
    Fixture spread(3);
    spread.in.centre = Triple(4, 0, 0);
    spread.instances[1].hasPresenceReach = true;
    spread.instances[1].presenceReach = 2.0;
    spread.in.wantExtra = true;
    ObstacleRadii r;
    ASSERT_EQ(spread.run(&r), 0);
    // Spread 4 is added to the radius of each kind: 4 + 3 physics, 4 + 7 view, 4 + 2 extra. The
    // reach of 2 counts in full although its instance stands at the centre itself.
    EXPECT_EQ(r.physics, 7.0);
    EXPECT_EQ(r.view, 11.0);
    EXPECT_EQ(r.extra, 6.0);

    Fixture experience(1);
    experience.instances[0].collisionRadius = 0.5;
    experience.in.experienceFramework = true;
    ASSERT_EQ(experience.run(&r), 0);
    // The 35 takes the place of the collision radius 0.5 and is not added to it.
    EXPECT_EQ(r.physics, 35.0);

    Fixture square(1);
    square.in.squareBoundary = true;
    square.in.sideLength = 10.0;
    ASSERT_EQ(square.run(&r), 0);
    EXPECT_EQ(r.view, 150.0);
    square.in.visibilityRadius = 60.0;
    ASSERT_EQ(square.run(&r), 0);
    // A given visibility radius wins although it is smaller than the 150 found without it.
    EXPECT_EQ(r.view, 60.0);

    Fixture zone(1);
    zone.in.zoneRadius = 20.0;
    zone.in.zonePosition = Triple(30, 0, 0);
    ASSERT_EQ(zone.run(&r), 0);
    // The zone's far edge: its centre lies 30 away and its radius is 20, which exceeds the
    // instance's own 3.
    EXPECT_EQ(r.physics, 50.0);

    // A killed instance does not count.
    Fixture killed(3);
    killed.instances[2].counts = false;
    killed.instances[2].hasHandle = false;
    ASSERT_EQ(killed.run(&r), 0);
    // The killed instance at 8 would give 8 + 3 = 11, and its lacking handle would be a failure;
    // without it the farthest is at 4, so 4 + 3.
    EXPECT_EQ(r.physics, 7.0);
}

TEST(ObstacleRadius, EachFailureIsLoggedAndChangesNothing)
{
    const std::u16string head = u"Obstacle::calculatePhysicsAndViewRadius: diraType Sob, doid 5: error, ";
    struct Case
    {
        void (*spoil)(Fixture&);
        std::u16string text;
    } cases[] = {
        {[](Fixture& f) { f.in.visible = false; }, u"not visible\n"},
        {[](Fixture& f) { f.in.centreKnown = false; }, u"centerOfInstances failed\n"},
        {[](Fixture& f) { f.instances[1].hasHandle = false; }, u"don't have tramp for 1\n"},
        {[](Fixture& f) { f.instances[1].hasCollidingModel = false; }, u"don't have collidingModel_ for 1\n"},
        {[](Fixture& f) { f.instances[1].collisionReady = false; }, u"collGeometry not ready for 1\n"},
        {[](Fixture& f) { f.types[0].exists = false; }, u"don't have model type 0\n"},
        {[](Fixture& f) { f.types[0].loaded = false; }, u"model type 0 isn't yet loaded\n"},
        {[](Fixture& f) { f.types[0].hasGeometry = false; }, u"model type 0 doesn't have a geometry provider\n"},
    };
    for (const Case& c : cases) {
        Fixture f(2);
        c.spoil(f);
        TestLogCapture log(u"Obstacle");
        ObstacleRadii r;
        // A value that is no radius, to show that a failure leaves the output alone.
        r.physics = -1.0;
        EXPECT_EQ(f.run(&r), 1) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(r.physics, -1.0);
        EXPECT_TRUE(log.has(head + c.text)) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(ObstacleRadius, UnreadyFirstInstanceOfAnExperienceGoesOn)
{
    Fixture f(2);
    f.instances[0].collisionReady = false;
    f.in.experienceFramework = true;
    TestLogCapture log(u"Obstacle");
    ObstacleRadii r;
    // Without the experience flag an unready instance makes the call return 1, as tested above;
    // here it is still logged but the calculation goes on.
    ASSERT_EQ(f.run(&r), 0);
    EXPECT_TRUE(log.has(u"Obstacle::calculatePhysicsAndViewRadius: diraType Sob, doid 5: error, collGeometry not "
                        u"ready for 0\n"));
    EXPECT_EQ(r.physics, 4.0 + 35.0);
}

}  // namespace
