// Where the samples of a block's 19 x 19 grid fall on a rectangle of samples at another level.
#pragma once

#include "TerrainCoord/TerrainAddress.h"

#include <cstdint>

// The sample of a rectangle of columns x rows blocks from first (indexed row by row across
// columns x 16 samples) on which sample (column, row) of block's grid (one sample of border before,
// two after) falls, or -1: the sample containing it when the block is finer, the first it covers
// when coarser. Faces are not compared.
inline int TerrainGridSampleUnder(const TerrainBlockAddr& block, int column, int row, const TerrainBlockAddr& first,
                                  int columns, int rows)
{
    int64_t px = int64_t(block.x) * 16 + column - 1;
    int64_t py = int64_t(block.y) * 16 + row - 1;
    const int diff = int(block.level) - int(first.level);
    if (diff >= 0) {
        if (diff >= 63)
            return -1;
        px >>= diff;
        py >>= diff;
    } else {
        if (-diff >= 30)
            return -1;
        px *= int64_t(1) << -diff;
        py *= int64_t(1) << -diff;
    }
    px -= int64_t(first.x) * 16;
    py -= int64_t(first.y) * 16;
    if (px < 0 || px >= int64_t(columns) * 16 || py < 0 || py >= int64_t(rows) * 16)
        return -1;
    return int(py) * columns * 16 + int(px);
}
