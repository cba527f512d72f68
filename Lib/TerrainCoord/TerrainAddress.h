// Terrain addressing: points, blocks, sample rectangles, heights and attributes.
#pragma once

#include "TerrainCoord/PixTerrainCoordSystem.h"

#include <cstdint>

using TerrainCoord = CubeFacePoint;
using TerrainBlockAddr = CubeFaceNode;

// Millimetres plus 10,000,000: 10,000,000 is the sphere of the planet's radius (sea level).
using TerrainHeight = uint32_t;
// Bits 0 and 1: terrain type; bits 2 to 7: flora definition.
using TerrainAttrId = uint16_t;

constexpr TerrainHeight TerrainSeaLevel = 10000000;

inline double TerrainHeightMetres(TerrainHeight h)
{
    return double(h) * 0.001 - 10000.0;
}

// A rectangle of samples at one level (16 samples per block); right and bottom edges are
// x + width and y + height, both inclusive in overlap tests.
struct TerrainRect
{
    u16 face = 0;
    u16 level = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The overlap of a rectangle A with a rectangle B (in this order).
struct TerrainRectOverlap
{
    u8 overlaps = 0;
    int32_t startXAtA = 0;  // relative to A's x, at A's level
    int32_t startYAtA = 0;
    int32_t levelDifference = 0;  // A's level minus B's level
    int32_t widthOfA = 0;
    int32_t startXAtB = 0;  // relative to B's x and y, at B's level
    int32_t startYAtB = 0;
    int32_t endXAtB = 0;
    int32_t endYAtB = 0;
    int32_t lowBitsX = 0;  // when A is the coarser: the start's position inside A's sample
    int32_t lowBitsY = 0;
};

// x = 16 column, y = 16 row, width and height 16 per block; the border flag widens it by one
// sample on the left and top and two on the right and bottom.
ZAMTA_NETCLIENT_API void TerrainRectFromBlocks(const TerrainBlockAddr& block, int32_t blocksWide, int32_t blocksHigh,
                                               bool border, TerrainRect* out);
// Overlap at B's level; faces are not compared. Without overlap only the flag is written.
ZAMTA_NETCLIENT_API void OverlapTerrainRects(const TerrainRect& a, const TerrainRect& b, TerrainRectOverlap* out);
ZAMTA_NETCLIENT_API void OverlapBlockRects(const TerrainBlockAddr& a, int32_t aWide, int32_t aHigh, bool aBorder,
                                           const TerrainBlockAddr& b, int32_t bWide, int32_t bHigh, bool bBorder,
                                           TerrainRectOverlap* out);
