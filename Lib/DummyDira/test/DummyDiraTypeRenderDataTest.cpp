// One body type's table: the lowest free entry for a new doid, the same entry again for a known
// one, release, and the billboards of a frame (their corners, texture rows, budget and culling).
#include "DummyDira/DummyDiraTypeRenderData.h"

#include <gtest/gtest.h>

namespace {

// A view volume that holds every point.
RenViewVolume Everything()
{
    RenViewVolume v;
    for (Triple& n : v.sideNormals)
        n = Triple(0, 0, 0);
    return v;
}

struct Half final : PixDummyDiraRandom
{
    double nextUnit() override { return 0.5; }
};

DummyDiraVisual Visual(u32 numColors)
{
    DummyDiraVisual v{};
    v.visible = 1;
    v.numColors = numColors;
    return v;
}

TEST(DummyDiraTypeRenderDataTest, EntriesAreTakenLowestFirstAndFoundByDoid)
{
    Half random;
    DummyDiraTypeRenderData t(0);
    EXPECT_EQ(t.allocateRenderIndex(500, Visual(1), true, 1.0, &random), 0);
    EXPECT_EQ(t.allocateRenderIndex(501, Visual(1), false, 1.0, &random), 1);
    EXPECT_EQ(t.entry(1).visReferences, 0);
    // Known doids keep their entry and count another reference.
    EXPECT_EQ(t.allocateRenderIndex(500, Visual(2), true, 2.0, &random), 0);
    EXPECT_EQ(t.entry(0).visReferences, 2);
    EXPECT_EQ(t.entry(0).visual.numColors, 2u);
    t.release(0);
    EXPECT_EQ(t.find(500), nullptr);
    EXPECT_FALSE(t.entry(0).inUse);
    EXPECT_EQ(t.allocateRenderIndex(502, Visual(1), true, 3.0, &random), 0);
    EXPECT_EQ(t.entry(0).lastUpdateTime, 3.0);
    EXPECT_EQ(t.entry(0).idleTarget, 0.5f);
    ASSERT_NE(t.find(501), nullptr);
    EXPECT_EQ(t.find(501)->renderIndex, 1);
}

TEST(DummyDiraTypeRenderDataTest, BillboardsFaceTheCameraAndSampleTheirRow)
{
    Half random;
    DummyDiraTypeRenderData t(1);
    const int i = t.allocateRenderIndex(9, Visual(4), true, 0.0, &random);
    t.allocateRenderIndex(10, Visual(4), true, 0.0, &random);
    DummyDiraData& d = t.entry(t.allocateRenderIndex(11, Visual(4), true, 0.0, &random));
    ASSERT_EQ(i, 0);
    d.currentPosition = Triple(3, 2, -10);
    RenViewVolume all = Everything();
    t.beginBillboards(Triple(1, 0, 0), FastOri::identity());
    ASSERT_EQ(t.appendBillboard(d, all), 4);
    const auto& v = t.billboardVertices();
    // Relative to the camera: centre (2, 2, -10), half width 0.55 along right, half height 1.1 up.
    const float expected[4][4] = {{1.45f, 3.1f, 0.0f}, {1.45f, 0.9f, 0.0f}, {2.55f, 0.9f, 0.5f}, {2.55f, 3.1f, 0.5f}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v[k].x, expected[k][0]) << k;
        EXPECT_FLOAT_EQ(v[k].y, expected[k][1]) << k;
        EXPECT_FLOAT_EQ(v[k].z, -10.0f) << k;
        EXPECT_FLOAT_EQ(v[k].u, expected[k][2]) << k;
        // Row 2 of 128, sampled at its middle.
        EXPECT_FLOAT_EQ(v[k].v, 2.5f / 128.0f) << k;
        EXPECT_FLOAT_EQ(v[k].nz, 1.0f) << k;
    }
    // Outside the view volume: no vertices.
    RenViewVolume ahead;
    d.currentPosition = Triple(100, 0, -10);
    EXPECT_EQ(t.appendBillboard(d, ahead), 0);
    EXPECT_EQ(t.verticesLeft(), DummyDiraBillboardVertices - 4);
}

TEST(DummyDiraTypeRenderDataTest, The128thBillboardTakesTheLastVertices)
{
    Half random;
    DummyDiraTypeRenderData t(0);
    RenViewVolume all = Everything();
    t.beginBillboards(Triple(0, 0, 0), FastOri::identity());
    for (int k = 0; k < DummyDiraRenderCapacity; ++k) {
        DummyDiraData& d = t.entry(t.allocateRenderIndex(100 + k, Visual(1), true, 0.0, &random));
        d.currentPosition = Triple(k, 0, -20);
        ASSERT_EQ(t.appendBillboard(d, all), 4) << k;
    }
    EXPECT_EQ(t.verticesLeft(), 0);
    EXPECT_EQ(t.appendBillboard(t.entry(0), all), 0);
    EXPECT_EQ(t.allocateRenderIndex(999, Visual(1), true, 0.0, &random), -1);
}

}  // namespace
