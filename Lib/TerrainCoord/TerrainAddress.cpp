/*
 * Turns block addresses into sample rectangles and finds where two rectangles overlap, even at
 * different levels. A is first brought to B's level and clipped there, and the start is then
 * carried back to A's level.
 */
#include "TerrainCoord/TerrainAddress.h"

#include <algorithm>

void TerrainRectFromBlocks(const TerrainBlockAddr& block, int32_t blocksWide, int32_t blocksHigh, bool border,
                           TerrainRect* out)
{
    out->face = block.face;
    out->level = block.level;
    out->x = 16 * block.x;
    out->y = 16 * block.y;
    out->width = 16 * blocksWide;
    out->height = 16 * blocksHigh;
    // One block at x = 2 changes from start 32, width 16 to start 31, width 19, the side of a
    // TerrainCoverage grid.
    if (border) {
        out->x -= 1;
        out->y -= 1;
        out->width += 3;
        out->height += 3;
    }
}

namespace {

// Brings one axis of A to B's level: start rounded up, end rounded down when A is the finer.
void BringAxis(int32_t start, int32_t end, int d, int32_t* outStart, int32_t* outEnd)
{
    if (d >= 0) {
        const int32_t s = int32_t((int64_t(start) + ((int64_t(1) << d) - 1)) >> d);
        int32_t e = end >> d;
        // With d = 2, 4 to 7 gives 1 to 1, widened to 1 to 2 because the start is aligned; 5 to 9
        // stays 2 to 2.
        const bool aligned = (start & ((int64_t(1) << d) - 1)) == 0;
        if (s == e && aligned)
            e += 1;
        *outStart = s;
        *outEnd = e;
    } else {
        *outStart = int32_t(uint32_t(start) << -d);
        *outEnd = int32_t(uint32_t(end) << -d);
    }
}

}  // namespace

void OverlapTerrainRects(const TerrainRect& a, const TerrainRect& b, TerrainRectOverlap* out)
{
    // Positive when A is the finer.
    const int d = int(a.level) - int(b.level);
    int32_t sx, ex, sy, ey;
    BringAxis(a.x, a.x + a.width, d, &sx, &ex);
    BringAxis(a.y, a.y + a.height, d, &sy, &ey);
    if (!(sx <= b.x + b.width && ex >= b.x && sy <= b.y + b.height && ey >= b.y)) {
        out->overlaps = 0;
        return;
    }
    const int32_t ox0 = std::max(sx, b.x), ox1 = std::min(ex, b.x + b.width);
    const int32_t oy0 = std::max(sy, b.y), oy1 = std::min(ey, b.y + b.height);
    out->overlaps = 1;
    out->startXAtB = ox0 - b.x;
    out->startYAtB = oy0 - b.y;
    out->endXAtB = ox1 - b.x;
    out->endYAtB = oy1 - b.y;
    if (d >= 0) {
        // With d = 2, a.x = 5 and ox0 = 2, this gives 8 - 5 = 3. The unsigned shift also takes
        // negative starts, which borders produce.
        out->startXAtA = int32_t(uint32_t(ox0) << d) - a.x;
        out->startYAtA = int32_t(uint32_t(oy0) << d) - a.y;
        out->lowBitsX = 0;
        out->lowBitsY = 0;
    } else {
        // With d = -2, a.x = 8 and ox0 = 37, A's sample is 9, so the start is 1 and the low bits
        // are 1.
        out->startXAtA = (ox0 >> -d) - a.x;
        out->startYAtA = (oy0 >> -d) - a.y;
        out->lowBitsX = ox0 & ((1 << -d) - 1);
        out->lowBitsY = oy0 & ((1 << -d) - 1);
    }
    out->levelDifference = d;
    out->widthOfA = a.width;
}

void OverlapBlockRects(const TerrainBlockAddr& a, int32_t aWide, int32_t aHigh, bool aBorder, const TerrainBlockAddr& b,
                       int32_t bWide, int32_t bHigh, bool bBorder, TerrainRectOverlap* out)
{
    TerrainRect ra, rb;
    TerrainRectFromBlocks(a, aWide, aHigh, aBorder, &ra);
    TerrainRectFromBlocks(b, bWide, bHigh, bBorder, &rb);
    OverlapTerrainRects(ra, rb, out);
}
