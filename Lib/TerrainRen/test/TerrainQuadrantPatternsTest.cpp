// The 64 quadrant patterns, checked from their vertices: exact cover of the quadrant, one winding,
// index counts, and crack-free edges between blocks one level apart on generated geometry.
#include "TerrainRen/TerrainBlockShape.h"
#include "TerrainRen/TerrainQuadrantPatterns.h"

#include "TerrainRenTestDb.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

struct GridPoint
{
    double x;
    double y;
};

GridPoint Vertex(u16 index)
{
    return {double(index % 17), double(index / 17)};
}

double Cross(GridPoint a, GridPoint b, GridPoint c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool Inside(GridPoint p, GridPoint a, GridPoint b, GridPoint c)
{
    const double d1 = Cross(a, b, p);
    const double d2 = Cross(b, c, p);
    const double d3 = Cross(c, a, p);
    return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
}

std::vector<u16> Pattern(int p)
{
    std::vector<u16> out(TerrainQuadrantPatternMaxIndexes + 8, 0xFFFF);
    const int n = TerrainWriteQuadrantPattern(p, out.data());
    out.resize(static_cast<size_t>(n));
    return out;
}

TEST(TerrainQuadrantPatterns, EachCoversItsQuadrantExactlyOnceWithOneWinding)
{
    // Sample offsets inside a cell that lie on no line of slope 0, 1, -1 or infinity through grid
    // points, so every sample is strictly inside one triangle of a proper tiling.
    const double offsets[] = {0.1, 0.3, 0.55, 0.85};
    for (int p = 0; p < TerrainQuadrantPatternCount; ++p) {
        const std::vector<u16> idx = Pattern(p);
        const int stitched = __builtin_popcount(p & 15);
        EXPECT_EQ(int(idx.size()), 384 - 12 * stitched) << p;
        ASSERT_EQ(idx.size() % 3, 0u);
        const double qx = 8.0 * (p >> 4 & 1);
        const double qy = 8.0 * (p >> 5 & 1);

        double area = 0;
        for (size_t t = 0; t < idx.size(); t += 3) {
            const GridPoint a = Vertex(idx[t]), b = Vertex(idx[t + 1]), c = Vertex(idx[t + 2]);
            for (GridPoint v : {a, b, c}) {
                EXPECT_GE(v.x, qx) << p;
                EXPECT_LE(v.x, qx + 8) << p;
                EXPECT_GE(v.y, qy) << p;
                EXPECT_LE(v.y, qy + 8) << p;
            }
            const double signedArea = Cross(a, b, c) / 2;
            // The inner triangles ((c, r+1), (c+1, r), (c, r)) have negative signed area in grid
            // coordinates; every triangle must turn the same way.
            EXPECT_LT(signedArea, 0) << "pattern " << p << " triangle " << t / 3;
            area += -signedArea;
        }
        EXPECT_DOUBLE_EQ(area, 64.0) << p;

        for (int cy = 0; cy < 8; ++cy) {
            for (int cx = 0; cx < 8; ++cx) {
                for (double ox : offsets) {
                    for (double oy : offsets) {
                        if (ox == oy || ox + oy == 1.0)
                            continue;
                        const GridPoint s{qx + cx + ox, qy + cy + oy};
                        int hits = 0;
                        for (size_t t = 0; t < idx.size(); t += 3)
                            hits += Inside(s, Vertex(idx[t]), Vertex(idx[t + 1]), Vertex(idx[t + 2])) ? 1 : 0;
                        EXPECT_EQ(hits, 1) << "pattern " << p << " at " << s.x << "," << s.y;
                    }
                }
            }
        }
    }
}

TEST(TerrainQuadrantPatterns, AStitchedEdgeUsesOnlyItsEvenVertices)
{
    struct Row
    {
        int bit;
        bool horizontal;  // a row (fixed r) or a column (fixed c)
        int fixed;
    };
    const Row rows[] = {{8, true, 0}, {4, false, 0}, {2, true, 8}, {1, false, 8}};
    for (int p = 0; p < TerrainQuadrantPatternCount; ++p) {
        const std::vector<u16> idx = Pattern(p);
        const int qx = 8 * (p >> 4 & 1), qy = 8 * (p >> 5 & 1);
        for (const Row& row : rows) {
            std::array<bool, 9> used{};
            for (u16 i : idx) {
                const int c = i % 17 - qx, r = i / 17 - qy;
                if (row.horizontal && r == row.fixed)
                    used[static_cast<size_t>(c)] = true;
                if (!row.horizontal && c == row.fixed)
                    used[static_cast<size_t>(r)] = true;
            }
            for (int k = 0; k <= 8; ++k) {
                const bool expected = (p & row.bit) == 0 || k % 2 == 0;
                EXPECT_EQ(used[static_cast<size_t>(k)], expected) << "pattern " << p << " bit " << row.bit << " k " << k;
            }
        }
    }
}

TEST(TerrainQuadrantPatterns, NumbersComeFromTheLowBitsOfTheEdgeCodes)
{
    // direction 0 (bits 6-7) -> bit 3, 1 (4-5) -> bit 2, 2 (2-3) -> bit 1, 3 (0-1) -> bit 0;
    // code 2 (finer) does not stitch.
    EXPECT_EQ(TerrainQuadrantPatternNumber(0, 0, 0x50), 12);
    EXPECT_EQ(TerrainQuadrantPatternNumber(1, 0, 0x41), 16 + 9);
    EXPECT_EQ(TerrainQuadrantPatternNumber(0, 1, 0x14), 32 + 6);
    EXPECT_EQ(TerrainQuadrantPatternNumber(1, 1, 0x05), 48 + 3);
    EXPECT_EQ(TerrainQuadrantPatternNumber(1, 1, 0xAA), 48);
}

std::vector<Triple> UsedColumnVertices(const TerrainBlockShape& shape, const std::vector<u16>& idx, int column)
{
    std::array<bool, 17> used{};
    for (u16 i : idx)
        if (i % 17 == column)
            used[i / 17] = true;
    std::vector<Triple> out;
    for (int r = 0; r < 17; ++r) {
        if (!used[static_cast<size_t>(r)])
            continue;
        const float* f = &shape.vertices[(r * 17 + column) * TerrainBlockVertexFloats];
        out.emplace_back(shape.origin.x() + f[0], shape.origin.y() + f[1], shape.origin.z() + f[2]);
    }
    return out;
}

int UnmatchedCount(const std::vector<Triple>& fine, const std::vector<Triple>& coarse)
{
    int unmatched = 0;
    for (const Triple& f : fine) {
        bool found = false;
        for (const Triple& c : coarse)
            found = found || Triple::distance(f, c) < 0.01;
        unmatched += found ? 0 : 1;
    }
    return unmatched;
}

TEST(TerrainQuadrantPatterns, BlocksOneLevelApartShareEveryEdgeVertex)
{
    TerrainRenTestDb db;
    const float light[3] = {0.68f, 0.0f, -0.73f};
    // Coarse block (4, 4) at level 10; the fine block (10, 8) at level 11 lies across its high-x
    // edge, beside the coarse block's lower half.
    TerrainBlockShape coarse;
    TerrainBuildBlockShape(db, TerrainBlockAddr{4, 4, 10, 0}, light, &coarse);
    TerrainBlockShape fine;
    TerrainBuildBlockShape(db, TerrainBlockAddr{10, 8, 11, 0}, light, &fine);

    // Coarse: high-x code 2 (finer neighbour), so its x1y0 quadrant draws the edge whole.
    std::vector<u16> coarseIdx = Pattern(TerrainQuadrantPatternNumber(1, 0, 0x02));
    // Fine: low-x code 1 (coarser neighbour) in both low-x quadrants.
    std::vector<u16> fineIdx = Pattern(TerrainQuadrantPatternNumber(0, 0, 0x10));
    const std::vector<u16> upper = Pattern(TerrainQuadrantPatternNumber(0, 1, 0x10));
    fineIdx.insert(fineIdx.end(), upper.begin(), upper.end());

    const std::vector<Triple> coarseEdge = UsedColumnVertices(coarse, coarseIdx, 16);
    const std::vector<Triple> fineEdge = UsedColumnVertices(fine, fineIdx, 0);
    ASSERT_EQ(coarseEdge.size(), 9u);
    ASSERT_EQ(fineEdge.size(), 9u);
    EXPECT_EQ(UnmatchedCount(fineEdge, coarseEdge), 0);
    EXPECT_EQ(UnmatchedCount(coarseEdge, fineEdge), 0);

    // Unstitched, the fine block's odd edge vertices stand off the coarse edge: the crack.
    std::vector<u16> open = Pattern(TerrainQuadrantPatternNumber(0, 0, 0x00));
    const std::vector<u16> openUpper = Pattern(TerrainQuadrantPatternNumber(0, 1, 0x00));
    open.insert(open.end(), openUpper.begin(), openUpper.end());
    EXPECT_EQ(UnmatchedCount(UsedColumnVertices(fine, open, 0), coarseEdge), 8);
}

} // namespace
