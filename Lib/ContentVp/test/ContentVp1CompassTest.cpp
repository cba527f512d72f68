// The provider's compass operations and surface probes over the terrain database's planet.
#include "ContentVp/ContentVp1.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Os/OsEnvironment.h"
#include "Roviv/RovivContact.h"
#include "Roviv/RovivSingleBall.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "TerrainDb/BwTerrainDb.h"
#include "TerrainDb/TerrainPhysContext.h"
#include "World/PixWobPresenceDirectory.h"
#include "World/PoxWorldPresenceDatabase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double Radius = 6000000.0;

// The fixture builds the world bottom up: presence database, coordinate system, terrain database,
// then the provider that reaches them through the environment. Both directory and compass are
// registered before the provider exists, because it keeps the result of its first lookup, even an
// absent one.
class ContentVp1CompassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        // A value inherited from the surrounding shell could otherwise make runs differ.
        OsUnsetenv("TERRAINDB_CACHE_BLOCKS");
        store = NewHashingEnvironment();
        env = store->environment();
        presences = NewWorldPresenceDatabase();
        presences->setEnvironment(env);
        presences->setRunMode(3);
        SetWobPresenceDirectory(env, presences->wobPresenceDirectory());
        coords = NewEarthCoordSystem();
        coords->setRunMode(RunModeOperating);
        db = NewTerrainDb(Radius);
        db->setCoordSystem(coords->coordinateSystem());
        db->setEnvironment(env);
        db->setRunMode(RunModeOperating);
        env->setVariable(RovivCompassEnvName, static_cast<PixRovivCompass*>(db->physContext()), true);
        cvp = NewContentVp1();
        cvp->setEnvironment(env);
        // The environment goes in first, since entering mode 3 hands it on to the helper manager.
        cvp->setRunMode(3);
    }
    void TearDown() override
    {
        // The provider goes first, as it may hold the compass and directory it looked up; the
        // environment's store goes last, after everything that was given the environment.
        cvp->deleteMe();
        db->deleteMe();
        coords->deleteMe();
        presences->deleteMe();
        store->deleteMe();
    }

    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    PoxWorldPresenceDatabase* presences = nullptr;
    PoxEarthCoordSystem* coords = nullptr;
    PoxTerrainDb* db = nullptr;
    ContentVp1* cvp = nullptr;
};

// For unit vectors this is the cosine of the angle between them: 1 for the same direction, 0 for
// perpendicular. A vector with itself gives its squared length.
double Dot3(const Triple& a, const Triple& b)
{
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

TEST_F(ContentVp1CompassTest, TheCompassAnswersThroughTheProvider)
{
    // On a sphere, up is the direction from the centre.
    const Triple point(0.6 * (Radius + 50), 0.8 * (Radius + 50), 0);
    // No unit vector has these values, so a call that wrote nothing would fail the checks below.
    Triple up(9, 9, 9);
    EXPECT_EQ(cvp->compassUpAt(&up, point, 0), &up);
    EXPECT_NEAR(up.x(), 0.6, 1e-9);
    EXPECT_NEAR(up.y(), 0.8, 1e-9);
    EXPECT_NEAR(up.z(), 0.0, 1e-9);

    Triple right;
    Triple backward;
    EXPECT_EQ(cvp->compassRightAt(&right, point), &right);
    EXPECT_EQ(cvp->compassBackwardAt(&backward, point), &backward);
    // Zero products prove the axes perpendicular, but leave open which way right and backward turn
    // around up.
    EXPECT_NEAR(Dot3(right, up), 0.0, 1e-9);
    EXPECT_NEAR(Dot3(backward, up), 0.0, 1e-9);
    EXPECT_NEAR(Dot3(right, backward), 0.0, 1e-9);
    Triple r2, u2, b2;
    cvp->compassFrameAt(point, &r2, &u2, &b2);
    EXPECT_NEAR(Dot3(u2, up), 1.0, 1e-9);
    EXPECT_NEAR(Dot3(r2, right), 1.0, 1e-9);

    Triple above;
    EXPECT_EQ(cvp->compassPointAbove(&above, point), &above);
    // Straight above the point.
    const double length = std::sqrt(Dot3(above, above));
    // Dividing by the length leaves only the direction, so the test does not fix how far above the
    // point the answer lies.
    EXPECT_NEAR(Dot3(above, up) / length, 1.0, 1e-9);

    // Without a compass the out argument comes back untouched.
    ContentVp1* bare = NewContentVp1();
    PoxHashingEnvironment* empty = NewHashingEnvironment();
    bare->setEnvironment(empty->environment());
    Triple untouched(1, 2, 3);
    EXPECT_EQ(bare->compassUpAt(&untouched, point, 0), &untouched);
    EXPECT_EQ(untouched.z(), 3.0);
    bare->deleteMe();
    empty->deleteMe();
}

TEST_F(ContentVp1CompassTest, ProbesFindThePlanetsSurfaceAlongUp)
{
    // A unit vector (0.36 + 0.64 = 1), so scaling it by r gives a point exactly r from the centre.
    const Triple direction(0, 0.6, 0.8);
    // Where the ground lies below a point high above it (the database's own answer).
    const Triple high(0, 0.6 * (Radius + 5000), 0.8 * (Radius + 5000));
    Triple ground;
    // The high point is 5000 above the nominal radius, far beyond the default reach of 10.
    cvp->setProbeDistance(20000.0);
    ASSERT_TRUE(cvp->surfacePointAlong(&ground, high, 0));
    // Heights below are measured from this found ground and not from Radius, since the terrain
    // need not lie on the nominal sphere.
    const double groundRadius = std::sqrt(Dot3(ground, ground));
    EXPECT_NEAR(Dot3(ground, direction) / groundRadius, 1.0, 1e-9);

    struct Case
    {
        double height;  // above the ground
        double probe;
        double expected;
    };
    // The expected distance is the height less 0.001 on both sides of the ground: 5 gives 4.999
    // and -3 gives -3.001. The tolerance of 1e-4 is a tenth of that shift, so losing the shift
    // fails the test.
    for (const Case c : {Case{5.0, 10.0, 5.0 - 0.001}, Case{-3.0, 10.0, -(3.0 + 0.001)}, Case{0.5, 1.0, 0.5 - 0.001}}) {
        const Triple p(0, 0.6 * (groundRadius + c.height), 0.8 * (groundRadius + c.height));
        // The reach must exceed the height's magnitude, or the answer would be the probe distance
        // itself.
        cvp->setProbeDistance(c.probe);
        EXPECT_NEAR(cvp->signedDistanceAlong(p, 0), c.expected, 1e-4) << c.height;
    }

    cvp->setProbeDistance(10.0);
    const Triple near(0, 0.6 * (groundRadius + 4), 0.8 * (groundRadius + 4));
    Triple hitPoint(1, 1, 1);
    ASSERT_TRUE(cvp->surfacePointAlong(&hitPoint, near, 0));
    EXPECT_NEAR(std::sqrt(Dot3(hitPoint, hitPoint)), groundRadius, 1e-4);
    RovivHitRecord hit;
    ASSERT_TRUE(cvp->findSurfaceAlong(near, &hit, 0.0, 0));
    // The wider tolerance leaves room for an offset like the 0.001 above.
    EXPECT_NEAR(hit.distance, 4.0, 1e-2);
    EXPECT_NEAR(Dot3(hit.normal, direction), 1.0, 1e-6);

    // Without a presence directory nothing is found: the signed distance is the probe distance.
    SetWobPresenceDirectory(env, nullptr);
    // A new provider is needed: the fixture's own has already looked up the directory and would go
    // on using it.
    ContentVp1* blind = NewContentVp1();
    blind->setEnvironment(env);
    Triple kept(7, 7, 7);
    EXPECT_FALSE(blind->surfacePointAlong(&kept, near, 0));
    EXPECT_EQ(kept.x(), 7.0);
    EXPECT_FALSE(blind->findSurfaceAlong(near, &hit, 0.0, 0));
    // The default probe distance, as this provider was never given another.
    EXPECT_EQ(blind->signedDistanceAlong(near, 0), 10.0);
    blind->deleteMe();
}

}  // namespace
