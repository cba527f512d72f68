// Offsets relative to a placement and back, the record constructors and the polar form.
#include "Swob/SwobPlacement.h"

#include <gtest/gtest.h>

namespace {

void ExpectNear(const Triple& a, const Triple& b)
{
    EXPECT_NEAR(a.x(), b.x(), 1e-6);
    EXPECT_NEAR(a.y(), b.y(), 1e-6);
    EXPECT_NEAR(a.z(), b.z(), 1e-6);
}

class FixedSource final : public PixSwobPlacementSource
{
public:
    void placement(Triple* position, FastOri* ori) override
    {
        *position = Triple(10, 20, 30);
        *ori = FastOri(0, 1, 0, 0);  // half a turn about the up axis
        ++asked;
    }
    int asked = 0;
};

TEST(SwobPlacement, OffsetsAndWorldPoints)
{
    const SwobPlacement still{Triple(10, 20, 30), FastOri::identity()};
    // Offsets land on the 0.001 grid; world points are not rounded.
    ExpectNear(SwobOffsetFromWorldPoint(Triple(11.0004, 20, 28), still), Triple(1.0, 0, -2.0));
    ExpectNear(SwobOffsetToWorldPoint(Triple(1.0004, 0, -2), still), Triple(11.0004, 20, 28));
    double x = 0, z = 0;
    SwobXzOffsetFromWorldPoint(Triple(9, 25, 31), still, &x, &z);
    EXPECT_NEAR(x, -1.0, 1e-9);
    EXPECT_NEAR(z, 1.0, 1e-9);
    ExpectNear(SwobXzOffsetToWorldPoint(2, 3, still), Triple(12, 20, 33));

    // Half a turn about the up axis: x and z change sign.
    FixedSource source;
    ExpectNear(SwobOffsetFromPlacementSource(Triple(11, 21, 30), &source), Triple(-1, 1, 0));
    ExpectNear(SwobOffsetToWorldPointOfPlacementSource(Triple(1, 0, 2), &source), Triple(9, 20, 28));
    SwobXzOffsetFromPlacementSource(Triple(10, 20, 32), &source, &x, &z);
    EXPECT_NEAR(z, -2.0, 1e-6);
    ExpectNear(SwobXzOffsetToWorldPointOfPlacementSource(1, 0, &source), Triple(9, 20, 30));
    EXPECT_EQ(source.asked, 4);
}

TEST(SwobPlacement, ConstructorsAndPolar)
{
    const SwobXzOffsetAndHeading xz = MakeSwobXzOffsetAndHeading(1.0004, -2000, 540);
    EXPECT_NEAR(xz.xzOffset.xOffset, 1.0, 1e-9);
    EXPECT_NEAR(xz.xzOffset.zOffset, -1000.0, 1e-9);
    EXPECT_NEAR(xz.heading, -180.0, 1e-9);
    const SwobOffsetAndHeading o = MakeSwobOffsetAndHeading(0, 5000, 0, -190);
    EXPECT_NEAR(o.offset.yOffset, 1097.151, 1e-9);
    EXPECT_NEAR(o.heading, 170.0, 1e-9);
    ExpectNear(RoundSwobPosition(Triple(0.01, 0.007, -1)), Triple(0.015625, 0, -1));
    ExpectNear(RoundSwobOffset(Triple(0.0004, 2000, -5000)), Triple(0, 1097.151, -1000));
    double to[3] = {};
    const double from[3] = {1, 2, 3};
    CopySwobTriple(to, from);
    EXPECT_EQ(to[2], 3.0);
    // Distance 2 at 90 degrees: (2, 0, 0); at 0 degrees: (0, 0, 2).
    ExpectNear(SwobPolarToWorldPoint(Triple(1, 1, 1), FastOri::identity(), 2, 90), Triple(3, 1, 1));
    ExpectNear(SwobPolarToWorldPoint(Triple(1, 1, 1), FastOri::identity(), 2, 0), Triple(1, 1, 3));
}

}  // namespace
