/*
 * Checks the earth coordinate system through its interface: projection both ways, ties between
 * faces, rejected input, neighbour steps and distances. Each test gets a fresh object from the
 * fixture, and the expected values are worked out by hand except in the random round trip.
 */
#include "TerrainCoord/PoxEarthCoordSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {
class EarthCoordSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        object_ = NewEarthCoordSystem();
        cs_ = object_->coordinateSystem();
    }
    void TearDown() override { object_->deleteMe(); }

    PoxEarthCoordSystem* object_ = nullptr;
    // Borrowed from object_ and gone once TearDown has called deleteMe.
    PixTerrainCoordSystem* cs_ = nullptr;
};

// The middle of a face side, so (Half, Half) is a face centre.
constexpr int32_t Half = 1 << 29;
}  // namespace

TEST_F(EarthCoordSystemTest, StartsFrozen)
{
    EXPECT_EQ(object_->runMode(), RunModeFrozen);
}

TEST_F(EarthCoordSystemTest, CentreOfFaceZeroBothWays)
{
    Triple w;
    cs_->cubeFaceToWorld({0, Half, Half}, 0, &w);
    EXPECT_NEAR(w.x_, 0, 1e-9);
    EXPECT_NEAR(w.y_, 0, 1e-9);
    EXPECT_NEAR(w.z_, 6000000, 1e-6);
    CubeFacePoint p;
    cs_->worldToCubeFace(Triple(0, 0, 6000000), &p);
    EXPECT_EQ(p.face, 0);
    EXPECT_EQ(p.x, Half);
    EXPECT_EQ(p.y, Half);
    // 12 / 6000000 is 0.000002, which times 2^30 is about 2147.48. Truncated and halved, that adds
    // 1073 to 2^29, giving 536871985.
    cs_->worldToCubeFace(Triple(12, 0, 6000000), &p);
    EXPECT_EQ(p.face, 0);
    EXPECT_EQ(p.x, 536871985);
    EXPECT_EQ(p.y, 536870912);
}

TEST_F(EarthCoordSystemTest, FacesAndTies)
{
    // The positions have length 5 or so rather than the radius, since only the direction decides
    // the face and its coordinates.
    struct Case
    {
        Triple w;
        u16 face;
        int32_t x, y;
    } cases[] = {
        {{0, 0, -5}, 1, Half, Half},
        {{-5, 0, 0}, 2, Half, Half},
        {{5, 0, 0}, 3, Half, Half},
        {{0, -5, 0}, 4, Half, Half},
        {{0, 5, 0}, 5, Half, Half},
        {{5, 0, 5}, 0, 1 << 30, Half},   // |x| = |z|: z wins
        {{-5, 0, -5}, 1, 1 << 30, Half},
        {{0, 5, 5}, 0, Half, 0},         // |y| = |z|: z wins
        {{0, 0, 0}, 0, Half, Half},      // no direction
        {{std::numeric_limits<double>::quiet_NaN(), 0, 1}, 0, Half, Half},
    };
    for (const Case& c : cases) {
        CubeFacePoint p;
        cs_->worldToCubeFace(c.w, &p);
        EXPECT_EQ(p.face, c.face) << c.w.x_ << "," << c.w.y_ << "," << c.w.z_;
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

TEST_F(EarthCoordSystemTest, RoundTripOnEveryFace)
{
    // The fixed seed makes each run use the same points.
    std::mt19937 rng(7);
    // The margin of 1000 units keeps points off the face edges, where rounding could hand them to
    // the neighbouring face.
    std::uniform_int_distribution<int32_t> coord(1000, (1 << 30) - 1000);
    for (u16 face = 0; face < 6; ++face)
        for (int i = 0; i < 200; ++i) {
            const CubeFacePoint p{face, coord(rng), coord(rng)};
            Triple w;
            // The altitude of 25 must show in the length but not in the coordinates that come
            // back, because the way back divides by the largest component.
            cs_->cubeFaceToWorld(p, 25, &w);
            EXPECT_NEAR(std::sqrt(w.x_ * w.x_ + w.y_ * w.y_ + w.z_ * w.z_), 6000025, 1e-6);
            CubeFacePoint back;
            cs_->worldToCubeFace(w, &back);
            EXPECT_EQ(back.face, face);
            // Truncation can land one unit below the starting value, so equality would be too
            // strict.
            EXPECT_NEAR(back.x, p.x, 1);
            EXPECT_NEAR(back.y, p.y, 1);
        }
}

TEST_F(EarthCoordSystemTest, BadFaceGivesNothing)
{
    // Recognisable values show whether a rejected call wrote to its outputs.
    Triple w(1, 2, 3);
    cs_->cubeFaceToWorld({6, 0, 0}, 0, &w);
    EXPECT_EQ(w.x_, 1);
    CubeFaceNode out{9, 9, 9, 9};
    int edge = -1;
    // Face 7 is rejected first, then direction 4 on a valid face; one check afterwards covers both
    // calls.
    cs_->neighbourNode({0, 0, 2, 7}, 0, &out, &edge);
    cs_->neighbourNode({1, 1, 2, 0}, 4, &out, &edge);
    EXPECT_EQ(out.x, 9);
    EXPECT_EQ(edge, -1);
    EXPECT_EQ(cs_->squaredFaceDistance({7, 0, 0}, {0, 0, 0}), UINT64_MAX);
}

TEST_F(EarthCoordSystemTest, Neighbours)
{
    // Nodes are written x, y, level, face. At level 2 the maximum is 3, so a mirrored coordinate 1
    // must come back as 2: left from (0, 1) on face 4 enters face 2 at (2, 3) through edge 2.
    struct Case
    {
        CubeFaceNode node;
        int direction;
        CubeFaceNode want;
        int edge;
    } cases[] = {
        {{3, 0, 2, 0}, 0, {0, 0, 2, 5}, 0},
        {{3, 1, 2, 4}, 3, {1, 3, 2, 3}, 2},
        {{1, 1, 2, 0}, 0, {1, 0, 2, 0}, 2},
        {{1, 1, 2, 0}, 1, {0, 1, 2, 0}, 3},
        {{1, 1, 2, 0}, 2, {1, 2, 2, 0}, 0},
        {{1, 1, 2, 0}, 3, {2, 1, 2, 0}, 1},
        {{0, 2, 2, 0}, 1, {3, 2, 2, 2}, 3},
        {{1, 3, 2, 0}, 2, {1, 0, 2, 4}, 0},
        {{3, 2, 2, 0}, 3, {0, 2, 2, 3}, 1},
        {{1, 0, 2, 1}, 0, {1, 3, 2, 5}, 2},
        {{1, 3, 2, 1}, 2, {2, 3, 2, 4}, 2},
        {{1, 0, 2, 2}, 0, {3, 2, 2, 5}, 3},
        {{1, 3, 2, 2}, 2, {0, 2, 2, 4}, 1},
        {{1, 0, 2, 3}, 0, {0, 1, 2, 5}, 1},
        {{1, 3, 2, 3}, 2, {3, 1, 2, 4}, 3},
        {{1, 0, 2, 4}, 0, {1, 3, 2, 0}, 2},
        {{0, 1, 2, 4}, 1, {2, 3, 2, 2}, 2},
        {{1, 3, 2, 4}, 2, {2, 3, 2, 1}, 2},
        {{1, 0, 2, 5}, 0, {2, 0, 2, 0}, 0},
        {{0, 1, 2, 5}, 1, {1, 0, 2, 3}, 0},
        {{1, 3, 2, 5}, 2, {1, 0, 2, 1}, 0},
        {{3, 1, 2, 5}, 3, {2, 0, 2, 2}, 0},
    };
    for (const Case& c : cases) {
        // A fresh node per case, so a result left from the case before cannot pass.
        CubeFaceNode out;
        int edge = -1;
        cs_->neighbourNode(c.node, c.direction, &out, &edge);
        EXPECT_EQ(out.face, c.want.face) << c.node.face << " " << c.direction;
        EXPECT_EQ(out.x, c.want.x) << c.node.face << " " << c.direction;
        EXPECT_EQ(out.y, c.want.y) << c.node.face << " " << c.direction;
        EXPECT_EQ(out.level, c.node.level);
        EXPECT_EQ(edge, c.edge) << c.node.face << " " << c.direction;
    }
}

TEST_F(EarthCoordSystemTest, SquaredFaceDistance)
{
    constexpr u64 T30 = u64(1) << 30;
    EXPECT_EQ(cs_->squaredFaceDistance({0, 5, 9}, {0, 5, 9}), 0u);
    // Faces 0 and 1 are half the ring apart: 2^31 squared is 2^62.
    EXPECT_EQ(cs_->squaredFaceDistance({0, 0, 0}, {1, 0, 0}), u64(1) << 62);
    EXPECT_EQ(cs_->squaredFaceDistance({0, 3, 4}, {0, 0, 0}), 25u);
    // Across the edge between faces 0 and 3: neighbours one unit apart.
    EXPECT_EQ(cs_->squaredFaceDistance({0, 1 << 30, 100}, {3, 0, 100}), 0u);
    // The face 3 point unfolds to x = 2^30 + 1, two units from 2^30 - 1, and 2 squared is 4.
    // Passing the larger face first also covers the swap of the reference.
    EXPECT_EQ(cs_->squaredFaceDistance({3, 1, 100}, {0, (1 << 30) - 1, 100}), 4u);
    // Face 0 to face 4 below it.
    EXPECT_EQ(cs_->squaredFaceDistance({4, 10, 0}, {0, 10, 1 << 30}), 0u);
    // Opposite faces lie at least 2^60 apart.
    for (u16 f = 0; f < 6; f += 2)
        EXPECT_GE(cs_->squaredFaceDistance({f, 77, 88}, {u16(f + 1), 77, 88}), u64(1) << 60);
    // Around the ring of four faces the shorter way is taken.
    EXPECT_EQ(cs_->squaredFaceDistance({2, 0, 0}, {3, 1 << 30, 0}), T30 * T30);
    // x = 0 on face 2 and x = 2^30 on face 1 are the same edge, so the distance is 0.
    EXPECT_EQ(cs_->squaredFaceDistance({2, 0, 5}, {1, 1 << 30, 5}), 0u);
    // A full face height apart on one face, with no unfolding or wrap involved.
    EXPECT_EQ(cs_->squaredFaceDistance({0, 0, 0}, {0, 0, 1 << 30}), T30 * T30);
}
