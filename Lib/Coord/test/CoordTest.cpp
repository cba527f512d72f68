/*
 * Checks the coordinate conversions against hand-made values and by converting random points there
 * and back, then checks the local frame by its axes. The frame tests use the conversions to find
 * east, so a failure in the conversions can show up in both groups.
 */
#include "Coord/Coord.h"
#include "Coord/LocalRefFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {
// Compares component by component, so tol bounds the error on each axis and not the distance.
void ExpectNear(const Triple& a, const Triple& b, double tol)
{
    EXPECT_NEAR(a.x_, b.x_, tol);
    EXPECT_NEAR(a.y_, b.y_, tol);
    EXPECT_NEAR(a.z_, b.z_, tol);
}
}  // namespace

TEST(Coord, LatLonAltTable)
{
    // The last case by hand: (3, 4, 0) lies on the +x side, so longitude is 90, latitude is
    // atan2(4, 3) = 53.13 degrees and altitude is the length 5 less radius 0.
    struct Case
    {
        Triple pos;
        double radius;
        Triple lla;
    } cases[] = {
        {{0, 10, 0}, 5, {90, 0, 5}},
        {{0, -7, 0}, 5, {-90, 0, 2}},
        {{0, 0, 5}, 5, {0, 0, 0}},
        {{5, 0, 0}, 5, {0, 90, 0}},
        {{-5, 0, 0}, 5, {0, 270, 0}},
        {{0, 0, -5}, 5, {0, 180, 0}},
        {{3, 4, 0}, 0, {53.13010235415598, 90, 5}},
    };
    for (const auto& c : cases) {
        Triple lla;
        CartesianPosToLatLonAlt(c.pos, c.radius, &lla);
        ExpectNear(lla, c.lla, 1e-9);
        Triple back;
        LatLonAltToCartesianPos(lla, c.radius, &back);
        ExpectNear(back, c.pos, 1e-9);
    }
    Triple p;
    LatLonAltToCartesianPos(Triple(0, 90, 0), 5, &p);
    ExpectNear(p, Triple(5, 0, 0), 1e-12);
}

TEST(Coord, RoundTripsAndLongitudeRange)
{
    // The fixed seed repeats the same points on each run, so a failure can be reproduced.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> c(-1000, 1000);
    for (int i = 0; i < 2000; ++i) {
        const Triple pos(c(rng), c(rng), c(rng));
        Triple lla, back;
        CartesianPosToLatLonAlt(pos, 300, &lla);
        EXPECT_GE(lla.y_, 0.0);
        EXPECT_LT(lla.y_, 360.0);
        EXPECT_LE(std::fabs(lla.x_), 90.0);
        LatLonAltToCartesianPos(lla, 300, &back);
        ExpectNear(back, pos, 1e-9);
    }
}

TEST(Coord, LocalSphericalToCartesian)
{
    Triple out;
    LocalSphericalToCartesian(Triple(1, 2, 3), FastOri::identity(), 0, 0, 5, &out);
    ExpectNear(out, Triple(1, 2, 8), 1e-6);
    LocalSphericalToCartesian(Triple(0, 0, 0), FastOri::identity(), 90, 0, 5, &out);
    ExpectNear(out, Triple(5, 0, 0), 1e-6);
    FastOri turned;
    // The frame's heading of -90 cancels the 90 passed below, so the point ends on +z again and
    // not on +x as before.
    turned.setHpr(-90, 0, 0);
    LocalSphericalToCartesian(Triple(0, 0, 0), turned, 90, 0, 5, &out);
    ExpectNear(out, Triple(0, 0, 5), 1e-6);
}

TEST(LocalRefFrame, AxesPointEastUpNorth)
{
    LocalRefFrame f;
    f.setOriginNearTo(Triple(0, 0, 100));
    ExpectNear(f.origin(), Triple(0, 0, 100), 1e-12);
    ExpectNear(f.orientation().right(), Triple(1, 0, 0), 1e-6);
    ExpectNear(f.orientation().up(), Triple(0, 0, 1), 1e-6);
    ExpectNear(f.orientation().front(), Triple(0, 1, 0), 1e-6);
    EXPECT_NEAR(f.distance(), 100, 1e-12);

    std::mt19937 rng(4);
    std::uniform_real_distribution<double> c(-50, 50);
    for (int i = 0; i < 200; ++i) {
        const Triple p(c(rng), c(rng), c(rng));
        f.setOriginNearTo(p);
        const Triple o = f.localOrigin();
        // Exact comparison works because the local origin comes from subtracting a vector from
        // itself.
        EXPECT_EQ(o.x_, 0.0);
        EXPECT_EQ(o.y_, 0.0);
        EXPECT_EQ(o.z_, 0.0);
        ExpectNear(f.origin(), p, 1e-9);
        Triple up = p;
        up.normalize();
        ExpectNear(f.orientation().up(), up, 1e-6);
        // Right points towards increasing longitude.
        Triple lla, east;
        CartesianPosToLatLonAlt(p, 0, &lla);
        // A step of 0.001 degrees is enough, since only the sign of its product with right is
        // tested.
        lla.y_ += 0.001;
        LatLonAltToCartesianPos(lla, 0, &east);
        east.subtract(p);
        EXPECT_GT(Triple::dotProduct(east, f.orientation().right()), 0);
        FastOri both;
        FastOri::apply(f.orientation(), f.inverseOrientation(), &both);
        EXPECT_LT(FastOri::compareSquared(both, FastOri::identity()), 1e-12);
    }
    // At a pole.
    f.setOriginNearTo(Triple(0, 10, 0));
    // Here east has no direction, so this pins the fixed axis chosen for the pole.
    ExpectNear(f.orientation().right(), Triple(-1, 0, 0), 1e-6);
    ExpectNear(f.orientation().up(), Triple(0, 1, 0), 1e-6);
}
