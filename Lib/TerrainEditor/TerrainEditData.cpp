/*
 * Holds the edited heights and attributes of one block's samples and lays them over other blocks
 * on request. Each block asked about is walked as a 19 x 19 grid, and a grid point is touched only
 * if an edited sample lies under it, so coverage, heights and attributes agree on the same points.
 */
#include "TerrainEditor/TerrainEditData.h"

#include "TerrainModifications/TerrainSampleGrid.h"

#include <bit>
#include <cstring>

int TerrainEditData::editedCount() const
{
    int n = 0;
    for (uint32_t w : edited)
        n += std::popcount(w);
    return n;
}

void TerrainEditData::copyFrom(const TerrainEditData& other)
{
    addr = other.addr;
    stacking = other.stacking;
    std::memcpy(edited, other.edited, sizeof edited);
    std::memcpy(heights, other.heights, sizeof heights);
    std::memcpy(attributes, other.attributes, sizeof attributes);
}

// The grid searched is this one block, 1 x 1; a negative result means that no sample lies under
// the point.
int TerrainEditData::sampleUnder(const TerrainBlockAddr& block, int column, int row) const
{
    return TerrainGridSampleUnder(block, column, row, addr, 1, 1);
}

void TerrainEditData::coverage(const TerrainBlockAddr& block, TerrainCoverage* out)
{
    *out = TerrainCoverage();
    // The output is already cleared, so a block on another face reports no coverage.
    if (block.face != addr.face)
        return;
    for (int k = 0; k < 361; ++k) {
        const int s = sampleUnder(block, k % 19, k / 19);
        if (s >= 0 && isEdited(s))
            out->set(k);
    }
}

void TerrainEditData::rectangle(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1)
{
    *x0 = addr.x * 16;
    *y0 = addr.y * 16;
    *x1 = (addr.x + 1) * 16;
    *y1 = (addr.y + 1) * 16;
}

void TerrainEditData::applyHeights(const TerrainBlockAddr& block, TerrainHeight* out, int32_t* curvatureX,
                                   int32_t* curvatureY)
{
    if (block.face != addr.face)
        return;
    for (int k = 0; k < 361; ++k) {
        const int s = sampleUnder(block, k % 19, k / 19);
        if (s >= 0 && isEdited(s)) {
            // Replaces the height outright, so applying twice changes nothing more, and clears the
            // curvature left from the terrain underneath.
            out[k] = heights[s];
            curvatureX[k] = 0;
            curvatureY[k] = 0;
        }
    }
}

void TerrainEditData::applyAttributes(const TerrainBlockAddr& block, TerrainAttrId* out)
{
    if (block.face != addr.face)
        return;
    for (int k = 0; k < 361; ++k) {
        const int s = sampleUnder(block, k % 19, k / 19);
        if (s >= 0 && isEdited(s))
            out[k] = attributes[s];
    }
}
