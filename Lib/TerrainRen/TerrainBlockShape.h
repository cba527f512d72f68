// The geometry of one render block: its 17 x 17 vertices from the database's heights, the points
// that place and bound it, and the per-vertex shading seen from space.
#pragma once

#include "Math/Triple.h"
#include "TerrainCoord/TerrainAddress.h"
#include "TerrainRen/TerrainQuadrantPatterns.h"

class PixTerrainDb;

constexpr int TerrainBlockVertexFloats = 5;  // position relative to the origin, texture u and v

struct TerrainBlockShape
{
    Triple origin;        // block centre on the sphere
    Triple groundCentre;  // block centre at its centre sample's height
    Triple quadrantCentres[4];
    Triple cornerDirections[4];  // (x, y), (x, y + 1), (x + 1, y), (x + 1, y + 1)
    Triple up;
    double minRadius = 12000000;
    double maxRadius = 0;
    double boundingRadius = 0;
    float vertices[TerrainBlockVertexCount * TerrainBlockVertexFloats] = {};
    u32 colours[TerrainBlockVertexCount] = {};
};

// The face coordinate of grid vertex i (0 to 16) along one axis of block index b at level.
inline int32_t TerrainBlockVertexCoord(int32_t b, int i, int level)
{
    return (16 * b + i) << (26 - level);
}

// Shading of a point seen from space: 0 to 255 by how much its normal faces the light
// (direction towards which the light travels).
int TerrainSpaceViewIntensity(const Triple& point, const float light[3]);

// Reads the block's heights and builds its shape; light is the space-view light direction.
void TerrainBuildBlockShape(PixTerrainDb& db, const TerrainBlockAddr& key, const float light[3],
                            TerrainBlockShape* out);

// The eight culling points: per corner direction the point at min and at max + 1,000.
void TerrainHullPoints(const Triple cornerDirections[4], double minRadius, double maxRadius, Triple out[8]);
