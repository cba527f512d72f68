// An obstacle group: the values its configuration carries by group status, the kill list, and the
// seeded layout of its instances, whose poses come from an independent model
// (obstacle_layout_model.py) to the last bit.
#include "Obstacle/ObstacleGroupRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// One expected instance as the independent model gives it. The tables fill rows by position, so
// the member order here must match the column order there. Hexadecimal literals carry each double
// exactly, where a rounded decimal could differ in the last bit and fail the exact comparisons in
// ExpectPoses.
struct PoseRow
{
    // Angles are in degrees, the same unit setHpr is given when the expected orientation is
    // rebuilt from them.
    double x, y, z, spin, tiltX, tiltZ;
    u32 type;
};

// 10 instances of 3 types, seed 777, 40 x 30 m, stock values, the object turned 30 degrees.
const PoseRow kStockPoses[] = {
    {0x1.a6b974f7701e0p-2, 0x1.6e36000000000p+22, -0x1.d123536aea216p+3, -0x1.70fb6eeff0fb0p+3, 0x0.0p+0, 0x0.0p+0, 0},
    {0x1.656ec4e8126eep+2, 0x1.6e36000000000p+22, -0x1.67ca74a7c310ap+4, 0x1.0e3592372e358p+5, 0x0.0p+0, 0x0.0p+0, 0},
    {0x1.cff226fdd7268p+0, 0x1.6e36000000000p+22, -0x1.cc60362c39e79p+3, 0x1.06c7ab6d2ec7ap+7, 0x0.0p+0, 0x0.0p+0, 0},
    {-0x1.7e137a83ff136p+2, 0x1.6e36000000000p+22, -0x1.36e250c240f3dp+4, -0x1.fa0a3034fa0a0p+2, 0x0.0p+0, 0x0.0p+0, 1},
    {0x1.37725010b9310p-1, 0x1.6e36000000000p+22, -0x1.fdd36d4cbaa3dp+4, 0x1.63cc9028e3cc0p+3, 0x0.0p+0, 0x0.0p+0, 1},
    {0x1.a483ad93ac4b8p+3, 0x1.6e36000000000p+22, -0x1.b923608bebb5ap+4, 0x1.0748662fc7480p+4, 0x0.0p+0, 0x0.0p+0, 1},
    {-0x1.daf52345c43d0p+2, 0x1.6e36000000000p+22, -0x1.9a2a9d052dad8p+3, -0x1.f67b6cf7b67b8p+4, 0x0.0p+0, 0x0.0p+0, 2},
    {0x1.7e5f72a355be6p+4, 0x1.6e36000000000p+22, -0x1.eb2c3a58f508cp+3, -0x1.292e4242892e4p+5, 0x0.0p+0, 0x0.0p+0, 2},
    {0x1.18845993ed180p+0, 0x1.6e36000000000p+22, -0x1.c3271fc9300edp+4, -0x1.5ef8e2007ef8cp+5, 0x0.0p+0, 0x0.0p+0, 2},
    {0x1.e888a44fbd3ffp+3, 0x1.6e36000000000p+22, -0x1.37f95a4d3ffb4p+5, 0x1.444375437c438p+7, 0x0.0p+0, 0x0.0p+0, 2},
};

// 12 instances of 2 types, seed 4242, 20 x 21 m, 6 m apart (too many to fit), tilt up to 30 with
// 3 iterations, spin up to 90.
const PoseRow kCrowdedPoses[] = {
    {0x1.26105db226106p+4, 0x1.6e36000000000p+22, -0x1.a6cc7236c6cc7p+4, 0x1.449140cff4914p+5, 0x1.436cc561036ccp+3,
     -0x1.6f44faab6f450p+0, 0},
    {0x1.30b2758e30b27p+3, 0x1.6e36000000000p+22, -0x1.2cf0950a4cf0ap+4, -0x1.54c0a1c9c4c0bp+5, 0x1.c9720708c9720p+1,
     -0x1.6eb48cfceeb48p+2, 0},
    {0x1.9fad6bdd9fad8p+1, 0x1.6e36000000000p+22, -0x1.5bacc71bbbaccp+4, -0x1.47487d607f488p+6, -0x1.ecc69be92cc69p+3,
     0x1.43bc72ba43bd0p+1, 0},
    {0x1.2887ffade8880p+4, 0x1.6e36000000000p+22, -0x1.e2c63b2c22c64p+3, 0x1.99c516eee9c54p+5, -0x1.d9eb8c17d9ec0p+0,
     -0x1.cea23211cea00p-3, 0},
    {0x1.fdfe9fd1fdff0p-1, 0x1.6e36000000000p+22, -0x1.ccc99620acc9ap+4, -0x1.008dae94988dbp+6, 0x1.a75cd184a75d0p+1,
     0x1.0942e37d89430p+2, 0},
    {0x1.4c9bb3fccc9bcp+3, 0x1.6e36000000000p+22, -0x1.d1de4b1ab1de4p+4, -0x1.5dcc35bb8dcc4p+5, -0x1.93174df893170p+1,
     -0x1.ef36b8a8ef370p+1, 0},
    {0x1.822a46c1822a0p-1, 0x1.6e36000000000p+22, -0x1.e93c2e00a93c4p+3, 0x1.3def161125ef2p+6, -0x1.cea23211cea00p-3,
     -0x1.5d80ab945d808p+1, 1},
    {0x1.02ddffa482de0p+3, 0x1.6e36000000000p+22, -0x1.8405c2fac405cp+3, -0x1.0b13df5f5313ep+6, 0x1.95156f0855154p+3,
     0x1.667017c666700p+1, 1},
    {0x1.cb5963f4cb596p+3, 0x1.6e36000000000p+22, -0x1.53da9ddc73daap+4, -0x1.22497ad962498p+3, -0x1.26f4fb4aa6f50p+2,
     -0x1.01d0eca281d10p+2, 1},
    {0x1.ad2909c0ad290p+3, 0x1.6e36000000000p+22, -0x1.e95a9113295a8p+3, 0x1.1107b1d5e907cp+6, -0x1.ef36b8a8ef370p+1,
     0x1.2e98dfb32e9a0p+0, 1},
    {0x1.033cdccdc33cep+4, 0x1.6e36000000000p+22, -0x1.59ae91a619ae8p+3, -0x1.4ad75ab842d76p+6, -0x1.246faf5324700p+0,
     -0x1.402643ec40260p+1, 1},
    {0x1.9f32ff019f300p-4, 0x1.6e36000000000p+22, -0x1.4699166086990p+3, -0x1.68716d6e58717p+5, -0x1.9d59c0fabd59cp+4,
     -0x1.5d80ab945d808p+1, 1},
};

// The height 6000000 is exactly 0x1.6e36p+22, the y of every row above: the layout spreads
// instances in x and z and leaves the height alone. In the crowded table x stays within 10 ± 10
// and z within -20 ± 10.5, so the place is the centre of the area and not a corner.
const Triple kPlace(10.0, 6000000.0, -20.0);

// Sets only what the layout tests vary. Fields not named here keep the defaults of
// ObstacleGroupValues, and a test that needs spacing, tilt or spin limits overrides them
// afterwards.
ObstacleGroupValues Group(u32 status, u32 count, u32 types, u32 seed, u32 wx, u32 wz)
{
    ObstacleGroupValues g;
    g.status = status;
    g.numInstances = count;
    g.numTypes = types;
    g.seed = seed;
    g.widthX = wx;
    g.widthZ = wz;
    return g;
}

// Compares a layout with the model's rows bit for bit. Positions and angles are checked first and
// the orientation is then rebuilt from the expected angles, so a wrong angle and a wrong
// composition show up as separate failures. The streamed index names the instance.
void ExpectPoses(const ObstacleLayout& layout, const FastOri& base, const PoseRow* rows, u32 count)
{
    // Stops before the loop can read past the shorter of the two lists. A fatal assertion leaves
    // only this helper, so the calling test still runs on.
    ASSERT_EQ(layout.count, count);
    for (u32 j = 0; j < count; ++j) {
        const ObstacleInstancePose& p = layout.poses[j];
        EXPECT_EQ(p.position.x(), rows[j].x) << j;
        EXPECT_EQ(p.position.y(), rows[j].y) << j;
        EXPECT_EQ(p.position.z(), rows[j].z) << j;
        EXPECT_EQ(p.spin, rows[j].spin) << j;
        EXPECT_EQ(p.tiltX, rows[j].tiltX) << j;
        EXPECT_EQ(p.tiltZ, rows[j].tiltZ) << j;
        EXPECT_EQ(p.modelType, rows[j].type) << j;
        // The base orientation turned by the instance's own heading, pitch and roll first.
        FastOri turn;
        // Built from the row and not from the pose under test, so an error in the pose's own
        // angles cannot cancel itself out.
        turn.setHpr(rows[j].spin, rows[j].tiltX, rows[j].tiltZ);
        // preApply changes its object in place, so each row starts from a fresh copy of the base.
        FastOri want = base;
        want.preApply(turn);
        EXPECT_EQ(p.orientation.x, want.x) << j;
        EXPECT_EQ(p.orientation.y, want.y) << j;
        EXPECT_EQ(p.orientation.z, want.z) << j;
        EXPECT_EQ(p.orientation.w, want.w) << j;
        EXPECT_EQ(p.scale.x(), 1.0);
    }
}

TEST(ObstacleGroupLayout, StockGroupFromItsSeed)
{
    const ObstacleGroupValues g = Group(2, 10, 3, 777, 40, 30);
    ObstacleLayoutInput in;
    in.position = kPlace;
    // A turn of 30 degrees about y, as a quaternion with w last: sin 15° ≈ 0.2588 and cos 15° ≈
    // 0.9659. Both literals fit a float exactly, so the casts lose nothing.
    in.orientation = FastOri(0.0f, static_cast<float>(0x1.0907dcp-2), 0.0f, static_cast<float>(0x1.ee8dd4p-1));
    ObstacleLayout layout;
    ObstacleLayoutGroup(g, in, &layout);
    // Ten instances over three types give 10 / 3 = 3 each, and the last type takes the remainder:
    // types 0 and 1 hold three, type 2 holds four, starting at index 6.
    EXPECT_EQ(layout.firstOfType[0], 0u);
    EXPECT_EQ(layout.firstOfType[1], 3u);
    EXPECT_EQ(layout.firstOfType[2], 6u);
    ExpectPoses(layout, in.orientation, kStockPoses, 10);

    // Every client lays out the same group the same way.
    ObstacleLayout again;
    // The second call would give other places if any random state were carried over from the first
    // one; the seed and the input alone must decide the layout.
    ObstacleLayoutGroup(g, in, &again);
    for (u32 j = 0; j < 10; ++j)
        EXPECT_TRUE(Triple::equal(again.poses[j].position, layout.poses[j].position));
}

TEST(ObstacleGroupLayout, CrowdedCustomGroupTakesTheLeastCrowdedTry)
{
    ObstacleGroupValues g = Group(3, 12, 2, 4242, 20, 21);
    // These four limits belong to a custom group, status 3. The spacing is in metres.
    g.minSpace = 6;
    g.maxTiltDegrees = 30;
    g.maxSpinDegrees = 90;
    g.tiltIterations = 3;
    ObstacleLayoutInput in;
    in.position = kPlace;
    ObstacleLayout layout;
    ObstacleLayoutGroup(g, in, &layout);
    // The input's orientation was never set, so the rows match only if it defaults to the
    // identity.
    ExpectPoses(layout, FastOri::identity(), kCrowdedPoses, 12);
    // Some instances could not keep 6 m from the others.
    int close = 0;
    // Visits each of the 66 pairs once by comparing an instance only with those before it.
    for (u32 j = 1; j < 12; ++j)
        for (u32 k = 0; k < j; ++k)
            close += Triple::distance(layout.poses[j].position, layout.poses[k].position) < 6.0 ? 1 : 0;
    // The spacing is a preference and not a hard limit: all twelve instances are still placed,
    // even though at least one pair ends up closer than 6 m.
    EXPECT_GT(close, 0);
}

TEST(ObstacleGroupLayout, TiltIterationsFlattenAndZeroTiltNeverTilts)
{
    // Averages the size of the tilt over both axes of 100 instances, 200 samples in all. The seed
    // is fixed, so the result is the same on each run and the tolerances below cannot fail by
    // chance.
    auto meanTilt = [](u32 iterations, u32 maxTilt) {
        ObstacleGroupValues g = Group(3, 100, 1, 99, 100, 100);
        g.maxTiltDegrees = maxTilt;
        g.tiltIterations = iterations;
        ObstacleLayoutInput in;
        in.position = kPlace;
        ObstacleLayout layout;
        ObstacleLayoutGroup(g, in, &layout);
        double sum = 0.0;
        for (u32 j = 0; j < layout.count; ++j)
            sum += std::fabs(layout.poses[j].tiltX) + std::fabs(layout.poses[j].tiltZ);
        return sum / (2.0 * layout.count);
    };
    // With n iterations the smallest in size of n + 1 draws is kept, whose mean is the limit
    // divided by n + 2: 30 / 3 = 10 for one iteration and 30 / 5 = 6 for three.
    const double one = meanTilt(1, 30);
    const double three = meanTilt(3, 30);
    // The smaller of 2 and of 4 uniform draws on [-30, 30]: means 10 and 6.
    EXPECT_NEAR(one, 10.0, 1.5);
    // The accepted bands, 8.5 to 11.5 and 4.5 to 7.5, do not overlap, so passing both also proves
    // that more iterations flatten the group.
    EXPECT_NEAR(three, 6.0, 1.5);
    EXPECT_EQ(meanTilt(3, 0), 0.0);
}

// With status 1 the tilts are taken as configured instead of being drawn, there is no spin, and
// the one instance is not scattered over an area.
TEST(ObstacleGroupLayout, SingleCustomStandsAtTheObjectWithItsTilts)
{
    ObstacleGroupValues g;
    g.status = 1;
    g.tiltX = 12;
    g.tiltZ = 5;
    ObstacleLayoutInput in;
    in.position = kPlace;
    ObstacleLayout layout;
    ObstacleLayoutGroup(g, in, &layout);
    ASSERT_EQ(layout.count, 1u);
    EXPECT_TRUE(Triple::equal(layout.poses[0].position, kPlace));
    EXPECT_EQ(layout.poses[0].spin, 0.0);
    EXPECT_EQ(layout.poses[0].tiltX, 12.0);
    EXPECT_EQ(layout.poses[0].tiltZ, 5.0);
}

// A floor with the same slope at every point, whatever position is asked about, so all instances
// must end up with one and the same up direction.
class SlopeNormal final : public PixObstacleFloorNormal
{
public:
    Triple floorNormalAt(const Triple&) override
    {
        // The length before normalizing is sqrt(1 + 0.25) = sqrt(1.25), the divisor in the
        // expected values below. With no x part, the x axis lies in the slope.
        Triple n(0.0, 1.0, 0.5);
        n.normalize();
        return n;
    }
};

TEST(ObstacleGroupLayout, FloorNormalStandsInstancesUprightOnTheFloor)
{
    SlopeNormal slope;
    ObstacleGroupValues g = Group(2, 4, 1, 5, 20, 20);
    // Without this a random heading would turn each instance's right vector away from x, and the
    // last check of the loop could not hold.
    g.maxSpinDegrees = 0;
    ObstacleLayoutInput in;
    in.position = kPlace;
    // The input keeps a pointer to the floor, so the floor has to outlive the layout call.
    in.floorNormal = &slope;
    ObstacleLayout layout;
    ObstacleLayoutGroup(g, in, &layout);
    for (u32 j = 0; j < 4; ++j) {
        const Triple up = layout.poses[j].orientation.up();
        EXPECT_NEAR(up.x(), 0.0, 1e-6);
        EXPECT_NEAR(up.y(), 1.0 / std::sqrt(1.25), 1e-6);
        EXPECT_NEAR(up.z(), 0.5 / std::sqrt(1.25), 1e-6);
        // Right stays the reference direction (it lies in the slope).
        EXPECT_NEAR(layout.poses[j].orientation.right().x(), 1.0, 1e-6);
    }
}

// An instance is lowered by min + relative * (max - min). With 0.5 and 2.5 that gives 0.5 + 0 * 2
// = 0.5 for the first and 0.5 + 0.25 * 2 = 1.0 for the second.
TEST(ObstacleGroupLayout, RecordedFloorOffsetsLowerEachInstanceAlongTheObjectsUp)
{
    ObstacleGroupValues g = Group(2, 3, 1, 5, 20, 20);
    ObstacleDaspYOffsets offsets{};
    offsets.valid = 1;
    offsets.yes.numObstacles = 2;
    offsets.yes.minYOffset = 0.5;
    offsets.yes.maxYOffset = 2.5;
    offsets.yes.relativeOffset[0] = 0.0;
    offsets.yes.relativeOffset[1] = 0.25;
    // Lies past numObstacles, which is 2. If it were used, the third instance would drop by 2.5
    // and the check on its height would fail.
    offsets.yes.relativeOffset[2] = 1.0;
    ObstacleLayoutInput in;
    in.position = kPlace;
    ObstacleLayout flat;
    // Has to run before the offsets are written into the same input. Both layouts share seed and
    // input otherwise, so any difference between them comes from the offsets alone.
    ObstacleLayoutGroup(g, in, &flat);
    ObstacleLayoutFloorOffsets(offsets, &in);
    ObstacleLayout sunk;
    ObstacleLayoutGroup(g, in, &sunk);
    EXPECT_EQ(sunk.poses[0].position.y(), flat.poses[0].position.y() - 0.5);
    EXPECT_EQ(sunk.poses[1].position.y(), flat.poses[1].position.y() - 1.0);
    // Beyond the recorded count: not lowered.
    EXPECT_EQ(sunk.poses[2].position.y(), flat.poses[2].position.y());
    // The object is not turned, so its up is y and lowering leaves x untouched.
    EXPECT_EQ(sunk.poses[1].position.x(), flat.poses[1].position.x());
}

TEST(ObstacleGroupValues, DigestByGroupStatus)
{
    ObstacleDaspConfig c{};
    c.groupStatus = 0;
    // Set while the status is 0 to show that the count is ignored there. It is not set again: the
    // twelve instances expected under status 2 come from this line.
    c.groupStock.numObstacles = 12;
    ObstacleGroupValues g = ObstacleDigestGroup(c);
    EXPECT_EQ(g.instanceCount(), 1u);
    // The configuration is zeroed, so this seed and the width below are defaults and not values
    // read from it.
    EXPECT_EQ(g.seed, 12345u);
    EXPECT_EQ(g.widthX, 50u);

    c.groupStatus = 1;
    c.singleCustom.scale = 2.5;
    c.singleCustom.tiltDegreesX = 7;
    c.singleCustom.inTorchMode = 1;
    g = ObstacleDigestGroup(c);
    EXPECT_EQ(g.scale, 2.5);
    EXPECT_EQ(g.tiltX, 7.0);
    EXPECT_TRUE(g.torchMode);
    EXPECT_EQ(g.instanceCount(), 1u);

    c.groupStatus = 2;
    c.groupStock.numTypes = 3;
    c.groupStock.rndSeed = 42;
    c.groupStock.killList.count = 2;
    // Bit 1 of byte 1 is instance 8 * 1 + 1 = 9, which leaves 11 of the 12 alive.
    c.groupStock.killList.bytes[1] = 0x02;
    g = ObstacleDigestGroup(c);
    // The single arm still holds 2.5. Only the arm the status selects is read, so the scale is
    // back at 1.
    EXPECT_EQ(g.scale, 1.0);
    EXPECT_EQ(g.instanceCount(), 12u);
    EXPECT_EQ(g.typeCount(), 3u);
    EXPECT_EQ(g.seed, 42u);
    EXPECT_EQ(g.maxSpinDegrees, 180u);
    EXPECT_TRUE(ObstacleIsKilled(g, 9));
    EXPECT_EQ(ObstacleLiveInstanceCount(g), 11u);

    c.groupStatus = 3;
    // A custom group carries its own nested stock group, which supplies the seed checked at the
    // end.
    c.groupCustom.stockGroup = c.groupStock;
    c.groupCustom.minSpace = 4;
    c.groupCustom.maxTiltDegrees = 20;
    c.groupCustom.numTiltIterations = 2;
    g = ObstacleDigestGroup(c);
    EXPECT_EQ(g.minSpace, 4u);
    EXPECT_EQ(g.maxTiltDegrees, 20u);
    EXPECT_EQ(g.tiltIterations, 2u);
    EXPECT_EQ(g.seed, 42u);
}

// Instance n is bit n % 8 of byte n / 8: 9 gives byte 1, mask 0x02, and 127 gives byte 15, mask
// 0x80. Index 128 would need a seventeenth byte and is refused.
TEST(ObstacleGroupKillList, BitsCountAndLength)
{
    ObstacleDaspConfig c{};
    c.groupStatus = 2;
    c.groupStock.numObstacles = 20;
    c.groupStock.killList.count = 0;
    ASSERT_TRUE(ObstacleSetKillBit(&c, 9, true));
    // Setting a bit also writes the list's count, which was 0 until now.
    EXPECT_EQ(c.groupStock.killList.count, 17u);
    EXPECT_EQ(c.groupStock.killList.bytes[1], 0x02);
    ASSERT_TRUE(ObstacleSetKillBit(&c, 127, true));
    EXPECT_EQ(c.groupStock.killList.bytes[15], 0x80);
    ObstacleGroupValues g = ObstacleDigestGroup(c);
    EXPECT_TRUE(ObstacleIsKilled(g, 9));
    EXPECT_FALSE(ObstacleIsKilled(g, 8));
    // 127 lies beyond the count: it does not lower the live count.
    EXPECT_EQ(ObstacleLiveInstanceCount(g), 19u);
    ASSERT_TRUE(ObstacleSetKillBit(&c, 9, false));
    EXPECT_EQ(c.groupStock.killList.bytes[1], 0x00);
    EXPECT_FALSE(ObstacleSetKillBit(&c, 128, true));

    // Outside a group nothing is killed and one instance lives.
    c.groupStatus = 1;
    EXPECT_FALSE(ObstacleSetKillBit(&c, 3, true));
    g = ObstacleDigestGroup(c);
    EXPECT_FALSE(ObstacleIsKilled(g, 9));
    EXPECT_EQ(ObstacleLiveInstanceCount(g), 1u);
}

// The layout is filled by hand to keep the numbers simple. Instance 2, far away at x = 100, is
// killed (0x04 is bit 2) and has no handle, so only x = 0 and x = 4 count: the centre is 2 and
// both lie 2 from it.
TEST(ObstacleGroupLayout, CentreAndRadiusOfTheInstancesWithHandles)
{
    ObstacleGroupValues g = Group(2, 3, 1, 1, 10, 10);
    ObstacleLayout layout;
    layout.count = 3;
    layout.poses[0].position = Triple(0, 0, 0);
    layout.poses[1].position = Triple(4, 0, 0);
    layout.poses[2].position = Triple(100, 0, 0);
    g.killListCount = 1;
    g.killList[0] = 0x04;
    const bool handles[3] = {true, true, false};
    Triple centre;
    double radius = 0.0;
    ObstacleGroupCentre(g, layout, handles, &centre, &radius);
    EXPECT_EQ(centre.x(), 2.0);
    EXPECT_EQ(radius, 2.0);
}

}  // namespace
