// The colour of one height sample for the terrain's texture: snow, water and shore, or the
// flora's ramp colour mixed with its art maps and lit by the slope.
#pragma once

#include "TerrainDb/TerrainFloraTable.h"
#include "TerrainDb/TerrainRefine.h"

#include <cstring>

struct TerrainPaintContext
{
    const TerrainFloraTable* flora = nullptr;
    const PoxTerrainCmap* ramps = nullptr;
    const TerrainRandomTable* table = nullptr;
    int level = 0;
    bool water = false;
    int32_t blockX = 0;  // column and row of the painted block
    int32_t blockY = 0;
};

// 0xRRGGBB of water (or shore) at L millimetres above sea level.
uint32_t TerrainWaterColor(TerrainAttrId attribute, int32_t L, bool water, int level);

// The slope of grid sample (u, t) (0 .. 17) scaled by the level, before the flora's limits.
int TerrainSampleSlope(const TerrainData& data, int u, int t, int level);

// The art map colour of grid sample (u, t) for a flora with art maps.
uint32_t TerrainArtColor(const TerrainFloraDerived& flora, int u, int t, const TerrainPaintContext& ctx);

// 0xRRGGBB of grid sample (u, t) of a block's final record.
uint32_t TerrainSampleColor(const TerrainData& data, int u, int t, const TerrainPaintContext& ctx);

// The colours of grid samples u0 to u1 of row t, each as TerrainSampleColor gives it; the flora,
// art tile and mip row are looked up once for a run of samples that share them.
void TerrainSampleRow(const TerrainData& data, int t, int u0, int u1, const TerrainPaintContext& ctx, uint32_t* out);

// Writes a colour as one texel: format 7 as 16 bits (red 11-15, green 6-10, blue 1-5, bit 0 set),
// any other as 32 bits 0xFF << 24 | blue << 16 | green << 8 | red.
inline void TerrainWriteTexel(uint8_t* texel, uint32_t rgb, int format)
{
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    if (format == 7) {
        const uint16_t v = uint16_t((r & 0xF8) << 8 | (g & 0xF8) << 3 | ((b | 4) >> 2));
        std::memcpy(texel, &v, 2);
    } else {
        const uint32_t v = 0xFFu << 24 | b << 16 | g << 8 | r;
        std::memcpy(texel, &v, 4);
    }
}
