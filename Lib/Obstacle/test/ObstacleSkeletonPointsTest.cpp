// The named nodes of an obstacle model's skeleton (light, zone outline, animator axes, fire
// points, high point), and the flame and light settings of the torch and light records.
#include "Obstacle/ObstacleSkeletonPoints.h"

#include "ObstacleSkeletonFixture.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Builds the joint table the skeleton tests share. Passing false leaves out only axis1, so the
// model then has one animator axis instead of two.
std::vector<SkeletonJointTemplate> Fixture(bool bothAxes)
{
    // A parent is an index into this same list, so a joint inserted in the middle shifts the
    // parents that follow it. Offsets add up along the chain: lightSource is 0.5 + 1 + 2 = 3.5
    // high.
    std::vector<SkeletonJointTemplate> j = {
        ObstacleJoint(u"root", -1, Triple(0, 0.5, 0)),
        ObstacleJoint(u"body", 0, Triple(0, 1, 0)),
        ObstacleJoint(u"lightSource", 1, Triple(0, 2, 0)),  // at (0, 3.5, 0)
        ObstacleJoint(u"lightTarget", 0, Triple(0, 0, 1)),  // at (0, 0.5, 1)
        ObstacleJoint(u"zone1height", 0, Triple(0, 5, 0)),
        ObstacleJoint(u"zone1floor1", 0, Triple(1, 0, 1)),
        ObstacleJoint(u"zone1floor2", 0, Triple(1, 0, -1)),
        ObstacleJoint(u"zone1floor4", 0, Triple(-1, 0, -1)),  // no zone1floor3
        ObstacleJoint(u"zone2height", 0, Triple(0, 9, 0)),    // never read
        ObstacleJoint(u"axis0", 1, Triple(0, 0, 0)),
        ObstacleJoint(u"firenode00", 1, Triple(0.2, 0, 0)),
        ObstacleJoint(u"firenode03", 1, Triple(-0.2, 0, 0)),
        ObstacleJoint(u"objhigh", 2, Triple(0, 1, 0)),
    };
    // Appended last so that no existing parent index moves.
    if (bothAxes)
        j.push_back(ObstacleJoint(u"axis1", 1, Triple(0, 2, 0)));
    return j;
}

TEST(ObstacleSkeletonPoints, NamedNodesInModelSpace)
{
    const std::vector<SkeletonJointTemplate> joints = Fixture(true);
    ObstacleSkeletonRequest r;
    // The id and the model name come back in the log lines checked at the end.
    r.doid = 12;
    r.modelName = u"lamp.model";
    r.animatorWanted = true;
    r.torch = true;
    // Has to exist before the load, which writes the lines checked below.
    TestLogCapture log(u"Obstacle");
    ObstacleSkeletonPoints p;
    ObstacleLoadSkeletonPoints(joints.data(), static_cast<u32>(joints.size()), r, &p);

    EXPECT_TRUE(p.lightSourceFound);
    EXPECT_TRUE(Triple::equal(p.lightSource, Triple(0, 3.5, 0)));
    ASSERT_TRUE(p.lightDirectionFound);
    // The direction is the unit vector from target to source: (0, 3.5, 0) - (0, 0.5, 1) = (0, 3,
    // -1), of length sqrt(10).
    EXPECT_NEAR(p.lightDirection.y(), 3.0 / std::sqrt(10.0), 1e-12);
    EXPECT_NEAR(p.lightDirection.z(), -1.0 / std::sqrt(10.0), 1e-12);

    // One zone, although the fixture also has a zone2height node.
    EXPECT_EQ(p.zoneCount, 1u);
    EXPECT_TRUE(Triple::equal(p.zoneHeight, Triple(0, 5.5, 0)));
    // The gap at zone1floor3 doesn't end the search, and the points are stored without a hole:
    // zone1floor4 lands at index 2. The assertion stops the test before unfilled entries are read.
    ASSERT_EQ(p.zoneFloorCount, 3u);
    EXPECT_TRUE(Triple::equal(p.zoneFloor[0], Triple(1, 0.5, 1)));
    EXPECT_TRUE(Triple::equal(p.zoneFloor[1], Triple(1, 0.5, -1)));
    EXPECT_TRUE(Triple::equal(p.zoneFloor[2], Triple(-1, 0.5, -1)));

    EXPECT_TRUE(p.axesFound);
    EXPECT_TRUE(Triple::equal(p.axis[1], Triple(0, 3.5, 0)));
    // Fire points close up in the same way: firenode03 becomes entry 1.
    ASSERT_EQ(p.firePointCount, 2u);
    EXPECT_TRUE(Triple::equal(p.firePoints[0], Triple(0.2, 1.5, 0)));
    EXPECT_TRUE(Triple::equal(p.firePoints[1], Triple(-0.2, 1.5, 0)));
    EXPECT_TRUE(p.highFound);
    // objhigh hangs from lightSource, so its height is 3.5 + 1.
    EXPECT_TRUE(Triple::equal(p.high, Triple(0, 4.5, 0)));

    EXPECT_TRUE(log.has(u"12 - Loading Skeleton Data (lamp.model)\n"));
    EXPECT_TRUE(log.has(u"12 - Looking for zone points in skeleton\n"));
    EXPECT_TRUE(log.has(u"12 - Found zone 1 height point is x=0.000000, y=5.500000, z=0.000000\n"));
    // The log keeps the number from the node's name, 4, not its index in the array.
    EXPECT_TRUE(log.has(u"12 - Found zone 1 poly point 4 is x=-1.000000, y=0.500000, z=-1.000000\n"));
    EXPECT_EQ(log.count(u"poly point 3"), 0);
    EXPECT_TRUE(log.has(u"12 - Loading Animators\n"));
    EXPECT_TRUE(log.has(u"12 - Loading Torch\n"));
}

TEST(ObstacleSkeletonPoints, MissingNodesKeepCountsLow)
{
    const std::vector<SkeletonJointTemplate> joints = Fixture(false);
    ObstacleSkeletonRequest r;
    r.animatorWanted = true;
    ObstacleSkeletonPoints p;
    ObstacleLoadSkeletonPoints(joints.data(), static_cast<u32>(joints.size()), r, &p);
    // One axis is not an axis; no torch, no fire points.
    EXPECT_FALSE(p.axesFound);
    // The fixture does hold fire nodes; they are left alone because this request doesn't ask for a
    // torch.
    EXPECT_EQ(p.firePointCount, 0u);

    const std::vector<SkeletonJointTemplate> bare = {ObstacleJoint(u"root", -1, Triple(0, 0, 0)),
                                                     ObstacleJoint(u"lightSource", 0, Triple(1, 1, 1))};
    ObstacleSkeletonPoints q;
    // With the torch now requested, a zero fire point count can only come from the missing nodes.
    r.torch = true;
    ObstacleLoadSkeletonPoints(bare.data(), static_cast<u32>(bare.size()), r, &q);
    EXPECT_TRUE(q.lightSourceFound);
    // A source without a lightTarget has a position but no direction.
    EXPECT_FALSE(q.lightDirectionFound);
    EXPECT_EQ(q.zoneCount, 0u);
    EXPECT_EQ(q.zoneFloorCount, 0u);
    EXPECT_EQ(q.firePointCount, 0u);
    EXPECT_FALSE(q.highFound);
}

TEST(ObstacleSkeletonPoints, FlamesFromTheTorchRecord)
{
    const ObstacleFlameSettings wide = ObstacleFlameFromTorch(0.5, 1.0);
    // This is atan(0.5 / 1.0) in degrees.
    EXPECT_NEAR(wide.angle, 26.565051177077990, 1e-9);
    // Half of 0.5 would be 0.25, but the radius stops at 0.15 and the scale takes up the rest:
    // 0.25 / 0.15 = 1.667. Below, half of 0.2 is 0.1, under the limit, so the scale stays 1.
    EXPECT_EQ(wide.radius, 0.15);
    EXPECT_NEAR(wide.scale, 1.6666666666666667, 1e-12);
    const ObstacleFlameSettings narrow = ObstacleFlameFromTorch(0.2, 1.0);
    EXPECT_NEAR(narrow.radius, 0.1, 1e-15);
    EXPECT_EQ(narrow.scale, 1.0);
}

TEST(ObstacleSkeletonPoints, LightFromItsRecord)
{
    ObstacleDaspLightSourceData d{};
    d.ambientRed = 0x10;
    d.ambientGreen = 0x20;
    d.ambientBlue = 0x30;
    d.diffuseRed = 0xFF;
    d.attenuateC = 255;
    d.attenuateL = 51;
    d.beamWidth = 0;
    const ObstacleLightValues v = ObstacleLightFromRecord(d);
    // Red sits in the lowest byte, then green, then blue, with the top byte set to 0xFF.
    EXPECT_EQ(v.ambient, 0xFF302010u);
    EXPECT_EQ(v.diffuse, 0xFF0000FFu);
    EXPECT_EQ(v.constant, 1.0);
    // Attenuation bytes are fractions of 255: 51 / 255 = 0.2.
    EXPECT_EQ(v.linear, 0.2);
    EXPECT_EQ(v.quadratic, 0.0);
    // A beam width of 0 means a 180 degree cone; the nonzero width 40 below is used unchanged.
    EXPECT_EQ(v.coneAngle, 180.0);
    d.beamWidth = 40;
    EXPECT_EQ(ObstacleLightFromRecord(d).coneAngle, 40.0);
}

}  // namespace
