// Triangle lists of one quadrant (8 x 8 cells) of a render block's 17 x 17 vertex grid. Pattern p
// covers quadrant (p >> 4 & 1, p >> 5 & 1); its low four bits stitch the low-y row (bit 3), the
// low-x column (bit 2), the high-y row (bit 1) and the high-x column (bit 0), leaving out the
// odd vertices of a stitched edge so that it meets a coarser neighbour without a crack.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

constexpr int TerrainBlockGridSide = 17;
constexpr int TerrainBlockVertexCount = TerrainBlockGridSide * TerrainBlockGridSide;
constexpr int TerrainQuadrantPatternCount = 64;
constexpr int TerrainQuadrantPatternMaxIndexes = 384;
constexpr int TerrainBlockMaxIndexes = 4 * TerrainQuadrantPatternMaxIndexes;

// Writes pattern p's indices (at most 384) and answers how many.
int TerrainWriteQuadrantPattern(int pattern, u16* out);

// The pattern number of quadrant (qx, qy) from the quadrant's edge-code byte (direction 0 in bits
// 6-7, 1 in 4-5, 2 in 2-3, 3 in 0-1): the low bit of each field selects stitching.
inline int TerrainQuadrantPatternNumber(int qx, int qy, u8 edgeCodes)
{
    const int stitch = ((edgeCodes >> 0) & 1) | (((edgeCodes >> 2) & 1) << 1) | (((edgeCodes >> 4) & 1) << 2) |
                       (((edgeCodes >> 6) & 1) << 3);
    return qx * 16 + qy * 32 + stitch;
}
