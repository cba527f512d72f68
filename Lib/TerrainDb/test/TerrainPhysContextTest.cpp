/*
 * Checks how a TerrainPhysContext turns terrain samples into answers about the ground: height,
 * normal, segment hits, ball contacts, the surrounding medium and a compass. The fixture builds a
 * database on a sphere of radius 6,000,000 m, joins it to a coordinate system and an environment,
 * and takes the context from it. The probe and ball tests first read the ground height under a
 * fixed coordinate, then place their points relative to that height, so they need no height
 * written into the test.
 */
#include "TerrainDb/BwTerrainDb.h"
#include "TerrainDb/TerrainPhysContext.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Os/OsEnvironment.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Every test gets a database of its own, so blocks built by one test cannot change the node count
// or the heights that another reads.
class TerrainPhysContextTest : public ::testing::Test
{
protected:
    // The order matters: the environment holds its height variable before the database receives
    // it, and operating mode is set last, when the coordinate system and the environment are both
    // in place.
    void SetUp() override
    {
        // Cleared before the database is made, so that a value inherited from the calling shell
        // cannot alter the run.
        OsUnsetenv("TERRAINDB_CACHE_BLOCKS");
        coords_ = NewEarthCoordSystem();
        coords_->setRunMode(RunModeOperating);
        db_ = NewTerrainDb(6000000.0);
        db_->setCoordSystem(coords_->coordinateSystem());
        store_ = NewHashingEnvironment();
        // A minimum far below the ground, so that heights read as built.
        store_->environment()->setDoubleVariable(GetStringId(u"minTerrainHeight"), 5990000.0);
        db_->setEnvironment(store_->environment());
        db_->setRunMode(RunModeOperating);
        phys_ = db_->physContext();
    }
    void TearDown() override
    {
        // The database was handed pointers obtained from the other two objects, so it is released
        // first, while they still exist.
        db_->deleteMe();
        store_->deleteMe();
        coords_->deleteMe();
    }

    // The height is in metres from the 6,000,000 m sphere, not from the ground. A caller that
    // wants a point relative to the surface adds the result of surfaceHeight itself.
    Triple PointAt(const TerrainCoord& c, double height)
    {
        Triple p;
        db_->terrainDb()->coordToPoint(c, height, &p);
        return p;
    }

    PoxEarthCoordSystem* coords_ = nullptr;
    PoxTerrainDb* db_ = nullptr;
    PoxHashingEnvironment* store_ = nullptr;
    // Obtained from db_ and not released by the fixture; it must not be used after db_ is deleted.
    TerrainPhysContext* phys_ = nullptr;
};

// Such a point gets height 0 and the direction away from the planet's centre as its normal: (0,
// 8000000, 0) gives (0, 1, 0). The node count taken before and after shows that no block was
// fetched for it.
TEST_F(TerrainPhysContextTest, FarPointsDoNotAskTheDatabase)
{
    const int before = db_->nodesInUse();
    phys_->setQueryPoint(Triple(0, 8000000.0, 0));  // 2,000 km above the surface
    EXPECT_EQ(phys_->surfaceHeight(), 0.0);
    Triple n;
    phys_->surfaceNormal(&n);
    EXPECT_DOUBLE_EQ(n.x(), 0.0);
    EXPECT_DOUBLE_EQ(n.y(), 1.0);
    EXPECT_DOUBLE_EQ(n.z(), 0.0);
    EXPECT_EQ(db_->nodesInUse(), before);
}

// A cell is 64 coordinate units wide, and the low six bits give the place inside it. fx is (x &
// 63) / 64, but fy runs the other way, as (63 - (y & 63)) / 64, so it reaches 0 at y & 63 = 63 and
// never gets to 1. For y ending in 0x20 that is (63 - 32) / 64 = 31/64.
TEST_F(TerrainPhysContextTest, CellFractionsAndCorners)
{
    struct Case
    {
        int32_t x, y;
        double fx, fy;
    } cases[] = {
        {0x12345640, 0x0ABCDE00, 0.0, 63.0 / 64.0},  // on a sample row: 63/64 of it, 1/64 of the next
        {0x12345660, 0x0ABCDE3F, 32.0 / 64.0, 0.0},
        {0x12345641, 0x0ABCDE20, 1.0 / 64.0, 31.0 / 64.0},
    };
    for (const Case& c : cases) {
        TerrainCell cell;
        ASSERT_TRUE(db_->cellAt({0, c.x, c.y}, &cell));
        EXPECT_DOUBLE_EQ(cell.fx, c.fx);
        EXPECT_DOUBLE_EQ(cell.fy, c.fy);
        // Clearing the low six bits gives the cell's lower corner: 0x12345660 becomes 0x12345640.
        const int32_t x0 = c.x & ~63, y0 = c.y & ~63;
        // (x0, y1), (x1, y1), (x0, y0), (x1, y0)
        const int32_t xs[4] = {x0, x0 + 64, x0, x0 + 64}, ys[4] = {y0 + 64, y0 + 64, y0, y0};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(cell.corners[k].x, xs[k]);
            EXPECT_EQ(cell.corners[k].y, ys[k]);
            // The corner heights are stored in metres, so the raw sample is converted before the
            // comparison.
            EXPECT_FLOAT_EQ(cell.heights[k], float(TerrainHeightMetres(db_->terrainDb()->heightAt(cell.corners[k]))));
        }
    }
}

// Recomputes the bilinear blend by hand. Corners 0 and 1 lie on the y + 64 row and weigh 1 - fy,
// corners 2 and 3 on the lower row and weigh fy; swapping the rows would still look plausible but
// give wrong heights.
TEST_F(TerrainPhysContextTest, SurfaceHeightInterpolatesTheCell)
{
    const TerrainCoord c{0, 0x12345640 + 10, 0x0ABCDE00 + 20};
    phys_->setQueryPoint(PointAt(c, 50.0));
    TerrainCoord back;
    // The coordinate is read back from the query point instead of reusing c, so that any rounding
    // in the conversion shifts the expected cell as well.
    db_->terrainDb()->pointToCoord(phys_->queryPoint(), &back);
    TerrainCell cell;
    ASSERT_TRUE(db_->cellAt(back, &cell));
    const double fx = (back.x & 63) / 64.0, fy = (63 - (back.y & 63)) / 64.0;
    const double expected = ((1 - fx) * cell.heights[0] + fx * cell.heights[1]) * (1 - fy) +
                            fy * ((1 - fx) * cell.heights[2] + fx * cell.heights[3]);
    EXPECT_DOUBLE_EQ(phys_->surfaceHeight(), expected);
    // Between the lowest and highest corner, below sea level here.
    EXPECT_LT(phys_->surfaceHeight(), 0.0);
    Triple n, right, up, backward;
    phys_->surfaceNormal(&n);
    phys_->frame(&right, &up, &backward);
    // A dot product above 0.99 allows a slope of about 8 degrees at most.
    EXPECT_GT(Triple::dotProduct(n, up), 0.99);  // nearly flat sea floor
    EXPECT_NEAR(Triple::dotProduct(right, up), 0.0, 1e-12);
    EXPECT_NEAR(Triple::dotProduct(backward, up), 0.0, 1e-12);
    EXPECT_NEAR(backward.length(), 1.0, 1e-12);
}

// Two methods can answer hitSegment, and the friction in the record tells which one ran: 0.77 for
// the segment along the vertical, 1.0 for the slanted one.
TEST_F(TerrainPhysContextTest, VerticalAndSlantedSegments)
{
    const TerrainCoord c{0, 0x12345640, 0x0ABCDE00};
    const Triple top = PointAt(c, 20.0), bottom = PointAt(c, -400.0);
    RovivHitRecord hit;
    ASSERT_TRUE(phys_->hitSegment(top, bottom, &hit));
    EXPECT_DOUBLE_EQ(hit.staticFriction, 0.77);  // the plane test
    EXPECT_DOUBLE_EQ(hit.restitution, 0.95);
    phys_->setQueryPoint(top);
    const double ground = phys_->surfaceHeight();
    // The hit point's distance from the centre, less the radius, must be the ground height. The
    // vertical case is held to a micrometre, the bisected one below only to 0.2 m.
    EXPECT_NEAR(hit.point.length() - 6000000.0, ground, 1e-6);

    // Slanted by 30 m over 420 m: bisection, coefficients 1.0, the hit on the ground.
    const Triple side = PointAt({0, c.x + 30 * 1024 / 10, c.y}, -400.0);
    RovivHitRecord slanted;
    ASSERT_TRUE(phys_->hitSegment(top, side, &slanted));
    EXPECT_DOUBLE_EQ(slanted.staticFriction, 1.0);
    // The query point moves to the hit itself, because the ground under a slanted hit is not the
    // ground under c.
    phys_->setQueryPoint(slanted.point);
    EXPECT_NEAR(slanted.point.length() - 6000000.0, phys_->surfaceHeight(), 0.2);

    // Wholly above the ground: no hit.
    RovivHitRecord none;
    EXPECT_FALSE(phys_->hitSegment(top, PointAt({0, c.x + 3000, c.y}, 30.0), &none));
}

// Guards the far end of the segment: ground that lies beyond the end must not be reported, however
// directly the probe points at it.
TEST_F(TerrainPhysContextTest, AVerticalProbeReachesOnlyAsFarAsItsEnd)
{
    const TerrainCoord c{0, 0x12345640, 0x0ABCDE00};
    phys_->setQueryPoint(PointAt(c, 0.0));
    // Every case is measured from this height, so the table holds whatever the terrain is at c.
    const double ground = phys_->surfaceHeight();
    struct Case
    {
        double from, to;  // heights above the ground
        bool hit;
    };
    // Down from 100 m: a 10 m probe ends far above the ground, one that ends 0.5 m below it
    // hits; a probe that ends exactly on the ground touches it; one that starts below the
    // ground and points down does not.
    for (const Case k : {Case{100.0, 90.0, false}, Case{100.0, -0.5, true}, Case{100.0, 0.0, true},
                         Case{5.0, 4.999, false}, Case{-1.0, -50.0, false}}) {
        RovivHitRecord hit;
        const bool got = phys_->hitSegment(PointAt(c, ground + k.from), PointAt(c, ground + k.to), &hit);
        EXPECT_EQ(got, k.hit) << k.from << " to " << k.to;
        // The record is read only when a hit was both found and expected. The distance counts from
        // the start of the probe, so from 100 m up to 0.5 m below ground it is 100, not the full
        // length of 100.5.
        if (got && k.hit)
            EXPECT_NEAR(hit.distance, k.from, 1e-6);
    }
}

// The centre is 0.5 m above the ground and the contact radius 0.6 m, so the ball reaches the
// surface with 0.1 m to spare and must get exactly one contact. At 5 m the same radius falls
// short.
TEST_F(TerrainPhysContextTest, RestingBallTouchesTheGround)
{
    const TerrainCoord c{0, 0x12345640, 0x0ABCDE00};
    phys_->setQueryPoint(PointAt(c, 0.0));
    const double ground = phys_->surfaceHeight();
    RovivBallContactState state;
    state.positionBefore = PointAt(c, ground + 0.5);
    state.contactRadius = 0.6;
    state.hitRadius = 0.5;
    phys_->addContacts(&state, state.slots, RovivContactSlotCount);
    int contacts = 0;
    // All slots are scanned, so the test does not depend on which one is filled, and a second
    // contact for the same ground would show in the count.
    for (const RovivContactSlot& s : state.slots)
        if (s.kind != RovivContactFree) {
            ++contacts;
            EXPECT_DOUBLE_EQ(s.bounce, 0.95);
            EXPECT_DOUBLE_EQ(s.staticFriction, 1.0);
            EXPECT_NEAR(s.distance, 0.5, 0.05);
            // The other party is the terrain's presence; the flags 0 and 1.
            EXPECT_EQ(s.other, db_->presence());
            EXPECT_EQ(s.flag1, 0);
            EXPECT_EQ(s.flag2, 1);
        }
    EXPECT_EQ(contacts, 1);

    // Out of reach: no contact.
    RovivBallContactState high;
    high.positionBefore = PointAt(c, ground + 5.0);
    high.contactRadius = 0.6;
    phys_->addContacts(&high, high.slots, RovivContactSlotCount);
    // A contact that is out of reach must leave every slot free, not fill one with a large
    // distance.
    for (const RovivContactSlot& s : high.slots)
        EXPECT_EQ(s.kind, RovivContactFree);

    // Below sea level the medium is water, above it air.
    RovivBallContactState deep;
    deep.positionBefore = PointAt(c, -100.0);
    deep.contactRadius = 0.5;
    // The medium is chosen by the height of the centre relative to the sphere: -100 m gives
    // density 1.0, +100 m gives 0.0013.
    phys_->addMedia(&deep, deep.media, RovivMediumSlotCount);
    EXPECT_DOUBLE_EQ(deep.media[0].medium.density, 1.0);
    RovivBallContactState flying;
    flying.positionBefore = PointAt(c, 100.0);
    flying.contactRadius = 0.5;
    phys_->addMedia(&flying, flying.media, RovivMediumSlotCount);
    EXPECT_DOUBLE_EQ(flying.media[0].medium.density, 0.0013);
}

// The context is found through an environment variable, which exists only while the database
// operates; whoever looks it up must expect null in other modes.
TEST_F(TerrainPhysContextTest, CompassIsPublishedWhileOperating)
{
    auto* compass = static_cast<PixRovivCompass*>(store_->environment()->variable(RovivCompassEnvName));
    // Asserted, not merely expected, because the calls below go through this pointer.
    ASSERT_EQ(compass, static_cast<PixRovivCompass*>(phys_));
    Triple above;
    // Only the direction of the argument counts: (0, 0, 3) is stretched to 10,000 m above the
    // 6,000,000 m radius.
    compass->pointAbove(&above, Triple(0, 0, 3.0));
    EXPECT_DOUBLE_EQ(above.z(), 6010000.0);
    Triple right, up, backward;
    // (3, 4, 0) has length 5, so up is (0.6, 0.8, 0), and right is (0, 0, -0.6) scaled to length
    // 1.
    compass->frameAt(Triple(3, 4, 0), &right, &up, &backward);
    EXPECT_DOUBLE_EQ(up.x(), 0.6);
    EXPECT_DOUBLE_EQ(up.y(), 0.8);
    EXPECT_DOUBLE_EQ(right.x(), 0.0);  // (up.z, 0, -up.x) normalised
    EXPECT_DOUBLE_EQ(right.z(), -1.0);
    db_->setRunMode(RunModeFrozen);
    EXPECT_EQ(store_->environment()->variable(RovivCompassEnvName), nullptr);
}

}  // namespace
