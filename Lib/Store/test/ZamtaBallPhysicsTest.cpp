// The ball's physical properties: the edprops' inclusive bounds and grid, the values a received
// part gives the physics (clamped, zero and negative refused), and the throw's release.
#include "Store/ZamtaBallPhysics.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each row goes through the check with the output preset to -1, so a refusal must also leave the
// output untouched. Bounds are tested before rounding: 0.009 would round up to 0.01 on the radius
// grid, yet it is refused.
TEST(ZamtaBallPhysics, EdpropBoundsAreInclusiveAndValuesLandOnTheirGrid)
{
    struct Case
    {
        int index;
        float value;
        bool accepted;
        double stored;
    };
    // The bounds must allow for float precision. 0.01f is slightly below 0.01 and 0.99f slightly
    // above 0.99 once widened to double, and both are accepted. Index 3 lies before the float
    // edprops, which start at 4.
    const Case cases[] = {
        {ZamtaBallEdpropRadius, 5.0f, true, 5.0},
        {ZamtaBallEdpropRadius, 0.01f, true, 0.01},
        {ZamtaBallEdpropRadius, 5.01f, false, 0},
        {ZamtaBallEdpropRadius, 0.009f, false, 0},
        {ZamtaBallEdpropRadius, 0.304f, true, 0.3},
        {ZamtaBallEdpropRestitution, 0.99f, true, 0.99},
        {ZamtaBallEdpropRestitution, 1.0f, false, 0},
        {ZamtaBallEdpropMass, 300.0f, true, 300.0},
        {ZamtaBallEdpropMass, 300.1f, false, 0},
        {ZamtaBallEdpropMass, 50.0f, true, 50.0},
        {ZamtaBallEdpropMass, 123.44f, true, 123.4},
        {ZamtaBallEdpropDynamicFriction, 2.0f, true, 2.0},
        {ZamtaBallEdpropStaticFriction, 2.01f, false, 0},
        {ZamtaBallEdpropStaticFriction, NAN, false, 0},
        {3, 1.0f, false, 0},
    };
    for (const Case& c : cases) {
        double stored = -1;
        EXPECT_EQ(ZamtaBallCheckFloatEdprop(c.index, c.value, &stored), c.accepted) << c.index << " " << c.value;
        if (c.accepted)
            EXPECT_NEAR(stored, c.stored, 1e-9) << c.index << " " << c.value;
        else
            EXPECT_EQ(stored, -1) << c.index << " " << c.value;
    }
}

// Entries are matched by position, so the table's order counts. Both arrays hold five values and
// must grow with the count that bounds the loop.
TEST(ZamtaBallPhysics, TheTableOfFloatEdprops)
{
    const ZamtaBallFloatEdprop* t = ZamtaBallFloatEdprops();
    const double defaults[] = {0.3, 100, 0.2, 0.2, 0.3};
    const int indexes[] = {4, 5, 6, 7, 8};
    for (int i = 0; i < ZamtaBallFloatEdpropCount; ++i) {
        EXPECT_EQ(t[i].index, indexes[i]);
        EXPECT_EQ(t[i].defaultValue, defaults[i]);
    }
}

// The first part exceeds each maximum, so every value comes back as its upper bound, and a radius
// of 5 gives an extent of 10. The second is in range and has different frictions, 0.3 and 0.25,
// which would show a swap that the equal 2.56 values cannot.
TEST(ZamtaBallPhysics, AReceivedPartIsClampedToTheEditableRanges)
{
    ZamtaBallPhysical p{};
    ASSERT_TRUE(ZamtaBallPhysicalFromPart({5.12, 459.5, 1.28, 2.56, 2.56}, &p));
    EXPECT_EQ(p.radius, 5.0);
    EXPECT_EQ(p.mass, 300.0);
    EXPECT_EQ(p.restitution, 0.99);
    EXPECT_EQ(p.staticFriction, 2.0);
    EXPECT_EQ(p.dynamicFriction, 2.0);
    EXPECT_EQ(p.boundingExtent, 10.0);
    ASSERT_TRUE(ZamtaBallPhysicalFromPart({0.3, 100, 0.2, 0.3, 0.25}, &p));
    EXPECT_EQ(p.radius, 0.3);
    EXPECT_EQ(p.staticFriction, 0.3);
    EXPECT_EQ(p.dynamicFriction, 0.25);
    // mass / (4/3 pi r^3 1000)
    EXPECT_NEAR(p.relativeDensity, 100.0 / (4.0 / 3.0 * M_PI * 0.027 * 1000.0), 1e-12);
}

// The radius preset to 7 shows that a refused part leaves the result as it was. NaN is refused for
// restitution as well as for size, and each of the six parts logs one line.
TEST(ZamtaBallPhysics, ZeroOrNegativeSizeOrMassIsRefusedWithALogLine)
{
    TestLogCapture log(u"ZamtaBall");
    const ZamtaBallDaspPhys refused[] = {
        {0.0, 100, 0.2, 0.3, 0.2}, {-1.0, 100, 0.2, 0.3, 0.2}, {0.3, 0.0, 0.2, 0.3, 0.2},
        {0.3, -50, 0.2, 0.3, 0.2}, {NAN, 100, 0.2, 0.3, 0.2},  {0.3, 100, NAN, 0.3, 0.2},
    };
    for (const ZamtaBallDaspPhys& part : refused) {
        ZamtaBallPhysical p{};
        p.radius = 7;
        EXPECT_FALSE(ZamtaBallPhysicalFromPart(part, &p));
        EXPECT_EQ(p.radius, 7);
    }
    EXPECT_EQ(log.lines.size(), 6u);
}

TEST(ZamtaBallPhysics, TheThrowLetsGoAheadOfTheHand)
{
    Triple position, velocity;
    // Unturned, the ball leaves 0.8 ahead along negative z, so 3 becomes 2.2, moving at 8 up and 8
    // forward.
    ZamtaBallThrowRelease(Triple(1, 2, 3), FastOri::identity(), &position, &velocity);
    EXPECT_NEAR(position.x(), 1.0, 1e-12);
    EXPECT_NEAR(position.y(), 2.0, 1e-12);
    EXPECT_NEAR(position.z(), 2.2, 1e-12);
    EXPECT_NEAR(velocity.y(), 8.0, 1e-12);
    EXPECT_NEAR(velocity.z(), -8.0, 1e-12);
    // Turned a quarter about the up axis: back (z) becomes right or left, up stays.
    FastOri turned;
    turned.setAxisAngle(Triple(0, 1, 0), 90.0);
    ZamtaBallThrowRelease(Triple(0, 0, 0), turned, &position, &velocity);
    // Absolute values keep the check independent of which way a positive angle turns.
    EXPECT_NEAR(std::fabs(position.x()), 0.8, 1e-6);
    EXPECT_NEAR(position.z(), 0.0, 1e-6);
    EXPECT_NEAR(velocity.y(), 8.0, 1e-6);
    EXPECT_NEAR(std::hypot(velocity.x(), velocity.z()), 8.0, 1e-6);
    EXPECT_NEAR(std::sqrt(velocity.lengthSquared()), 8.0 * std::sqrt(2.0), 1e-6);
}

}  // namespace
