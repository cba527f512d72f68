// Heightmaps and flora maps imported from images into an edit session's tree, one image pixel per
// terrain sample at the level where the image fills the area.
#pragma once

#include "TerrainEditor/TerrainEditTree.h"

#include <cstdint>
#include <vector>

// The terrain as it is now, and the flora's nominal colours.
class PixTerrainSampleSource
{
public:
    // Heights (32-bit) and attributes (16-bit) of columns x rows blocks from first: block (c, r)
    // sample (i, j) to pixel (c x 16 + i, r x 16 + j).
    virtual void copyTerrainSamples(const TerrainBlockAddr& first, int columns, int rows, GrasterDesc* heights,
                                    GrasterDesc* attributes) = 0;
    virtual int floraCount() = 0;
    // 0xRRGGBB.
    virtual uint32_t floraNominalColor(int index) = 0;

protected:
    ~PixTerrainSampleSource() = default;
};

// A raster over its own pixels.
struct TerrainWorkRaster
{
    TerrainWorkRaster(int width, int height, int bytesPerPixel);
    std::vector<u8> pixels;
    GrasterDesc desc;
};

enum class TerrainImportMode
{
    Heightmap,
    FloraMap,
};

// The largest side of an image that can be imported.
constexpr int TerrainImportMaxSide = 2048;

extern const char16_t* const TerrainImportNotFound;
extern const char16_t* const TerrainImportUnreadable;
extern const char16_t* const TerrainImportNotSquare;
extern const char16_t* const TerrainImportTooSmall;
extern const char16_t* const TerrainImportTooBig;
extern const char16_t* const TerrainImportNotPowerOfTwo;
extern const char16_t* const TerrainImportFinerEdits;

// Imports a format-5 image (bytes red, green, blue, alpha) over columns x rows blocks at first:
// null when applied, else the message of the refusal (nothing changed).
const char16_t* TerrainImportImage(TerrainEditTree* tree, PixTerrainSampleSource* source, const GrasterDesc& image,
                                   TerrainImportMode mode, int32_t lowHeight, int32_t highHeight,
                                   const TerrainBlockAddr& first, int columns, int rows);

// The same from an image file, decoded by its extension.
const char16_t* TerrainImportFile(TerrainEditTree* tree, PixTerrainSampleSource* source, const char16_t* path,
                                  TerrainImportMode mode, int32_t lowHeight, int32_t highHeight,
                                  const TerrainBlockAddr& first, int columns, int rows);
