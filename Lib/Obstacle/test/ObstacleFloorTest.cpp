// Standing instances on the floor: the sample points of the sink flags, sinking on a sloped
// terrain, and the floor offsets recorded for clones.
#include "Obstacle/ObstacleFloor.h"

#include "RovivTestTesters.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vector>

namespace {

const Triple kBoxMin(-1.0, -0.5, -2.0);
const Triple kBoxMax(1.0, 1.0, 2.0);

std::vector<Triple> Samples(u32 flags)
{
    Triple out[9];
    const int n = ObstacleSinkSamplePoints(flags, kBoxMin, kBoxMax, out);
    return std::vector<Triple>(out, out + n);
}

TEST(ObstacleSinkPoints, FlagsChooseThePoints)
{
    // The box shrunk to 0.9 along x and z: right 0.9, left -0.9, front -1.8, back 1.8; bottom -0.5.
    std::vector<Triple> c = Samples(ObstacletteSinkPointMidCenter);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_TRUE(Triple::equal(c[0], Triple(0, -0.5, 0)));

    std::vector<Triple> o = Samples(ObstacletteSinkPointOrigin);
    ASSERT_EQ(o.size(), 1u);
    EXPECT_TRUE(Triple::equal(o[0], Triple(0, 0, 0)));

    std::vector<Triple> cf = Samples(ObstacletteSinkPointMidCenter | ObstacletteSinkPointFrontRight);
    ASSERT_EQ(cf.size(), 2u);
    EXPECT_TRUE(Triple::equal(cf[0], Triple(0, -0.5, 0)));
    EXPECT_NEAR(cf[1].x(), 0.9, 1e-12);
    EXPECT_NEAR(cf[1].z(), -1.8, 1e-12);

    std::vector<Triple> all = Samples(0x1FF);
    EXPECT_EQ(all.size(), 9u);
    std::vector<Triple> atZero = Samples(ObstacletteSinkPointBackLeft | ObstacletteSinkPointAtZero);
    ASSERT_EQ(atZero.size(), 1u);
    EXPECT_EQ(atZero[0].y(), 0.0);
    EXPECT_NEAR(atZero[0].x(), -0.9, 1e-12);
    EXPECT_NEAR(atZero[0].z(), 1.8, 1e-12);
}

// Terrain rising 0.1 m per metre of x (up is +y); a post stands at x = 3 when present.
class SlopedTerrain final : public PixObstacleFloorProbe
{
public:
    bool floorAlong(const Triple& p, const Triple&, double reach, ObstacleFloorHit* hit) override
    {
        reaches.push_back(reach);
        if (!present)
            return false;
        hit->distance = p.y() - 0.1 * p.x();
        hit->surface = nullptr;
        hit->surfaceKind = ObstacleSurfaceTerrain;
        return true;
    }
    bool present = true;
    std::vector<double> reaches;
};

ObstacleSinkInfo Info(u32 flags)
{
    ObstacleSinkInfo info{};
    info.obstacletteSinkToGroundFlags = flags;
    info.newPos = Triple(0, 5, 0);
    info.up = Triple(0, 1, 0);
    return info;
}

TEST(ObstacleSink, OnASlope)
{
    SlopedTerrain terrain;
    struct Case
    {
        u32 flags;
        double offset;
    } cases[] = {
        {ObstacletteSinkPointMidCenter, 4.5},
        // Samples at the box's bottom (4.5 m up); the highest above the floor is the left one: 4.59.
        {ObstacletteSinkPointFrontRight | ObstacletteSinkPointFrontLeft, 4.59},
        // Lowest: the right sample, 4.41, but resting on terrain takes the deepest hit.
        {ObstacletteSinkPointFrontRight | ObstacletteSinkPointFrontLeft | ObstacletteSinkPointUseLowest, 4.59},
        // Floating keeps the lowest.
        {ObstacletteSinkPointFrontRight | ObstacletteSinkPointFrontLeft | ObstacletteSinkPointUseLowest |
             ObstacletteSinkPointFloat,
         4.41},
    };
    for (const Case& c : cases) {
        ObstacleSinkInfo info = Info(c.flags);
        Triple samples[9];
        const int n = ObstacleSinkSamplePoints(c.flags, kBoxMin, kBoxMax, samples);
        ObstacleSinkSamples(&info, samples, n, FastOri::identity(), &terrain, 2048.0);
        EXPECT_NEAR(info.offset, c.offset, 1e-9) << c.flags;
        EXPECT_NEAR(info.newPos.y(), 5.0 - info.offset, 1e-9);
    }
    EXPECT_EQ(terrain.reaches.front(), 2048.0);
}

TEST(ObstacleSink, NoFloorUnderAnySampleLeavesThePositionAlone)
{
    SlopedTerrain nothing;
    nothing.present = false;
    ObstacleSinkInfo info = Info(ObstacletteSinkPointMidCenter);
    Triple samples[9];
    const int n = ObstacleSinkSamplePoints(ObstacletteSinkPointMidCenter, kBoxMin, kBoxMax, samples);
    ObstacleSinkSamples(&info, samples, n, FastOri::identity(), &nothing, 100.0);
    EXPECT_EQ(info.offset, 0.0);
    EXPECT_EQ(info.restingOn, nullptr);
    EXPECT_TRUE(Triple::equal(info.newPos, Triple(0, 5, 0)));
}

TEST(ObstacleSink, OnASlopedPlaneThroughTheWorldsPresences)
{
    // The floor rises 0.1 m per metre of x.
    RovivTestPlane slope;
    slope.normal = Triple(-0.1, 1.0, 0.0);
    slope.normal.normalize();
    RovivTestDirectory world;
    world.shapes.push_back(&slope);
    ObstacleDirectoryFloor floor(&world, 77);
    const u32 flags = ObstacletteSinkPointFrontRight | ObstacletteSinkPointFrontLeft;
    ObstacleSinkInfo info = Info(flags);
    Triple samples[9];
    const int n = ObstacleSinkSamplePoints(flags, kBoxMin, kBoxMax, samples);
    ObstacleSinkSamples(&info, samples, n, FastOri::identity(), &floor, 2048.0);
    // The world's floor query is a unit sphere swept down from the sample: it touches the plane
    // n . x = 0 after t = (n . p - 1) / (n . up), reported 0.001 short.
    auto probe = [&](double x) {
        const Triple p(x, 4.5, -1.8);
        return (Triple::dotProduct(slope.normal, p) - 1.0) / Triple::dotProduct(slope.normal, Triple(0, 1, 0)) - 0.001;
    };
    // The left sample (x = -0.9) is farthest above the floor.
    EXPECT_NEAR(info.offset, probe(-0.9), 1e-9);
    EXPECT_NEAR(info.newPos.y(), 5.0 - probe(-0.9), 1e-9);

    ObstacleSinkInfo lowest = Info(flags | ObstacletteSinkPointUseLowest | ObstacletteSinkPointFloat);
    ObstacleSinkSamples(&lowest, samples, n, FastOri::identity(), &floor, 2048.0);
    EXPECT_NEAR(lowest.offset, probe(0.9), 1e-9);

    // Out of reach: not moved.
    ObstacleSinkInfo far = Info(flags);
    ObstacleSinkSamples(&far, samples, n, FastOri::identity(), &floor, 1.0);
    EXPECT_EQ(far.offset, 0.0);
}

TEST(ObstacleFloorOffsets, RecordForClones)
{
    const double flat[3] = {1.25, 1.25, 1.25};
    ObstacleDaspYOffsets r{};
    ObstacleFloorOffsetsRecord(flat, 3, &r);
    EXPECT_EQ(r.valid, 1u);
    EXPECT_EQ(r.yes.numObstacles, 3u);
    EXPECT_EQ(r.yes.minYOffset, r.yes.maxYOffset);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r.yes.relativeOffset[i], 0.0);

    const double varied[4] = {2.5, 0.5, 1.0, 0.5004};
    ObstacleFloorOffsetsRecord(varied, 4, &r);
    // On the 20-bit grid over -10000..10000 (steps of 0.019 m) and the 10-bit grid of 0.001.
    const double step = 20000.0 / 1048575.0;
    EXPECT_NEAR(r.yes.minYOffset, 0.5, step / 2);
    EXPECT_NEAR(r.yes.maxYOffset, 2.5, step / 2);
    EXPECT_NEAR(r.yes.relativeOffset[0], 1.0, 1e-12);
    EXPECT_EQ(r.yes.relativeOffset[1], 0.0);
    EXPECT_NEAR(r.yes.relativeOffset[2], 0.25, 1e-12);
    // 0.0002 of the range rounds to the nearest thousandth: 0.
    EXPECT_EQ(r.yes.relativeOffset[3], 0.0);
}

}  // namespace
