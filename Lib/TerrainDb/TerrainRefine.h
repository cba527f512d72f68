// The integer refinement that every client computes bit for bit: block records, terrain types,
// the random table, corner seeds and the three passes from a parent block to a child.
#pragma once

#include "TerrainCoord/TerrainAddress.h"

constexpr int TerrainGridSide = 19;
constexpr int TerrainGridSize = TerrainGridSide * TerrainGridSide;
constexpr TerrainHeight TerrainDefaultHeight = 9800000;  // -200 m
constexpr int TerrainTypeCount = 4;
constexpr int TerrainFloraCount = 64;

// One block's samples: its 17 x 17 samples and a border of one, in rows of 19.
struct TerrainData
{
    TerrainHeight heights[TerrainGridSize];
    TerrainAttrId attributes[TerrainGridSize];
    int32_t curvatureX[TerrainGridSize];
    int32_t curvatureY[TerrainGridSize];

    // Every height -200 m, attributes and curvature 0.
    void setDefault();
};

struct TerrainTypeInfo
{
    const char16_t* name;
    uint32_t color;
    uint8_t roughness[18];  // levels 0 to 17
};

const TerrainTypeInfo& TerrainTypeAt(int type);

// 1,024 random words from the 16-word ISAAC generator seeded with 38.
class TerrainRandomTable
{
public:
    TerrainRandomTable();
    uint32_t word(uint32_t index) const { return words_[index & 1023]; }

private:
    uint32_t words_[1024];
};

struct TerrainCornerSeeds
{
    int32_t seed[4];
};

TerrainCornerSeeds TerrainComputeCornerSeeds(int32_t x, int32_t y, int level, int face);

// Bump bytes of the flora definitions for levels 17 to 26.
struct TerrainFloraBumps
{
    uint8_t bytes[TerrainFloraCount][10];
};

// The roughness of a sample with attribute at level.
int TerrainRoughness(TerrainAttrId attribute, int level, const TerrainFloraBumps& bumps);

// The signed displacement added to avg at level for roughness > 0 and random word w.
int32_t TerrainDisplacement(int roughness, int level, uint32_t w, TerrainHeight avg);

// Refines child (the block at child's address) from its parent's base record.
void TerrainRefineChild(const TerrainData& parent, const TerrainBlockAddr& child, const TerrainRandomTable& table,
                        const TerrainFloraBumps& bumps, TerrainData* out);
