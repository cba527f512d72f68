// Art maps: small tileable textures kept palettised with their mip levels, and the colour ramps
// that colour the ground by height.
#pragma once

#include "Gra/Graster.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TerrainArtMapRecord
{
    uint32_t palette[256] = {};  // 0xRRGGBB
    int paletteCount = 0;
    std::vector<uint8_t> mips[8];  // palette indexes, width = height, halving from the first
    int mipCount = 0;
    int width = 0;                 // of the first mip
    uint32_t average = 0xFFFFFF;

    void clear()
    {
        paletteCount = 0;
        for (std::vector<uint8_t>& m : mips)
            m.clear();
        mipCount = 0;
        width = 0;
        average = 0xFFFFFF;
    }
    // Palette colour of texel (x, y) of mip m (in range).
    uint32_t texel(int m, int x, int y) const
    {
        const int w = width >> m;
        return palette[mips[m][size_t(y & (w - 1)) * size_t(w) + size_t(x & (w - 1))]];
    }
};

// Palettises width x height pixels of a format-6 raster into out (width x height indexes),
// adding colours to the record's palette as they are met.
void TerrainPalettise(const GrasterDesc& image, TerrainArtMapRecord* record, uint8_t* out);

// Builds the record from a decoded format-6 image for the declared width (16 to 128).
void TerrainBuildArtMap(const GrasterDesc& image, int declaredWidth, TerrainArtMapRecord* out);

// Loads "resources/" + name (or its ".dds" form), falling back to the test texture with a log
// line; a record without mips when nothing loads.
void TerrainLoadArtMap(const std::u16string& name, int declaredWidth, TerrainArtMapRecord* out);

// Decodes a local resource as a format-6 raster of at most 1,024 pixels a side; null otherwise.
PoGraster* TerrainLoadRgbResource(const std::u16string& name);

// The colour ramps: up to 128 rows of 128 colours made from "Resources/Terrain/FloraColorRamps.png".
class PoxTerrainCmap
{
public:
    static constexpr int MaxRamps = 128;

    // Forgets every ramp.
    void clear();
    // Reads the ramp image; a missing image is logged once and leaves no ramps.
    void loadRamps();
    // Builds the ramps from a decoded format-6 image.
    void buildRamps(const GrasterDesc& image);
    int rampCount() const { return count_; }
    // Entry of a row; 0xFFFFFF for a row that was not loaded.
    uint32_t entry(int row, int index) const
    {
        return row >= 0 && row < count_ ? rows_[size_t(row)][size_t(index & 127)] : 0xFFFFFFu;
    }

private:
    std::vector<std::array<uint32_t, 128>> rows_;
    int count_ = 0;
    bool loggedMissing_ = false;
};
