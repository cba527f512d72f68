// The sea's per-frame vertices: quads per drawn block, the buffer limits, the wave and scroll.
#include "TerrainRen/TerrainWaterSurface.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A small block around the +x axis: corners (x, y), (x, y + 1), (x + 1, y), (x + 1, y + 1).
void Corners(Triple out[4])
{
    const double d = 0.0001;
    const Triple raw[4] = {Triple(1, -d, -d), Triple(1, d, -d), Triple(1, -d, d), Triple(1, d, d)};
    for (int i = 0; i < 4; ++i)
        out[i].setToNormalized(raw[i]);
}

TEST(TerrainWaterSurface, QuadsPerDrawnQuadrants)
{
    Triple c[4];
    Corners(c);
    struct Row
    {
        u8 drawn;
        int vertices;
    };
    const Row rows[] = {{15, 4}, {1 | 4 | 2, 12}, {8, 4}, {0, 0}, {1 | 8, 8}};
    for (const Row& row : rows) {
        TerrainWaterSurface water;
        water.beginFrame(Triple(6000005, 0, 0), 0);
        water.addBlock(c, row.drawn);
        EXPECT_EQ(water.verticesUsed(), row.vertices) << int(row.drawn);
    }
}

TEST(TerrainWaterSurface, FullBlockVerticesLieOnTheWaterSphereInCornerOrder)
{
    Triple c[4];
    Corners(c);
    TerrainWaterSurface water;
    water.beginFrame(Triple(6000005, 0, 0), 0);
    // At time 0 the wave is (sin 0 + 1) 0.1 + (cos 0 + 1) 0.06 = 0.22.
    EXPECT_DOUBLE_EQ(water.radius(), 6000000.22);
    EXPECT_EQ(water.origin().x(), 6000000.0);
    water.addBlock(c, 15);
    const int order[4] = {0, 2, 1, 3};  // (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1)
    for (int k = 0; k < 4; ++k) {
        const float* f = water.vertices() + 5 * k;
        const Triple& d = c[order[k]];
        EXPECT_NEAR(f[0], 6000000.22 * d.x() - 6000000.0, 1e-3) << k;
        EXPECT_NEAR(f[1], 6000000.22 * d.y(), 1e-3) << k;
        EXPECT_NEAR(f[2], 6000000.22 * d.z(), 1e-3) << k;
    }
}

TEST(TerrainWaterSurface, BufferLimits)
{
    Triple c[4];
    Corners(c);
    struct Row
    {
        int used;
        u8 drawn;
        int after;
    };
    const Row rows[] = {{508, 15, 512}, {509, 15, 509}, {496, 7, 508}, {497, 7, 497}};
    for (const Row& row : rows) {
        TerrainWaterSurface water;
        water.beginFrame(Triple(6000005, 0, 0), 0);
        water.setVerticesUsed(row.used);
        water.addBlock(c, row.drawn);
        EXPECT_EQ(water.verticesUsed(), row.after) << row.used;
    }
}

TEST(TerrainWaterSurface, WaveScrollAndOrigin)
{
    TerrainWaterSurface water;
    water.beginFrame(Triple(0, 6000002, 0), 7.5);
    EXPECT_NEAR(water.radius() - 6000000.0, 0.24064616039016462, 1e-9);
    EXPECT_EQ(water.origin().y(), 6000000.0);

    // More than 1,000 above the sphere: flat at 0.16, still scrolling.
    water.beginFrame(Triple(0, 6001001, 0), 10);
    EXPECT_DOUBLE_EQ(water.radius(), 6000000.16);
    EXPECT_NEAR(water.scroll(), 0.3282396486998657, 1e-6);
    water.beginFrame(Triple(0, 6001001, 0), 0);
    EXPECT_EQ(water.scroll(), 0.0f);

    // The origin follows the camera only beyond 500 units.
    water.beginFrame(Triple(400, 6000000, 0), 0);
    EXPECT_EQ(water.origin().x(), 0.0);
    water.beginFrame(Triple(600, 6000000, 0), 0);
    EXPECT_NEAR(water.origin().x(), 600 * 6000000.0 / std::sqrt(600.0 * 600 + 6e6 * 6e6), 1e-6);
}

TEST(TerrainWaterSurface, IndexesTwoTrianglesPerQuad)
{
    u16 idx[TerrainWaterMaxIndexes];
    TerrainWaterSurface::writeIndexes(idx);
    const u16 first[6] = {0, 1, 3, 3, 2, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(idx[i], first[i]);
    const u16 last[6] = {508, 509, 511, 511, 510, 508};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(idx[762 + i], last[i]);
}

} // namespace
