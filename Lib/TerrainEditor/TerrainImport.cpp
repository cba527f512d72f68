/*
 * Fits an image onto a block area and writes it into a session's tree as edits. The area is
 * refined or coarsened until one pixel falls on one sample; then the tree is asked for finer edits
 * there, and the present terrain is copied from the sample source into work rasters. Pixels that
 * aren't fully transparent change their sample in those rasters and raise a flag, and a single
 * applyEdits call at the end hands flags, heights and attributes to the tree. All refusals return
 * before that call, so a refused import applies no edits.
 */
#include "TerrainEditor/TerrainImport.h"

#include <cmath>
#include <unordered_map>

const char16_t* const TerrainImportNotFound = u"The file was not found.";
const char16_t* const TerrainImportUnreadable = u"The image could not be read.";
const char16_t* const TerrainImportNotSquare = u"The image is not square";
const char16_t* const TerrainImportTooSmall = u"The image is too small to import at this level. Zoom in.";
const char16_t* const TerrainImportTooBig = u"The image is too big to import at this level. Zoom out.";
const char16_t* const TerrainImportNotPowerOfTwo = u"The image's dimensions are not a power of 2";
const char16_t* const TerrainImportFinerEdits = u"You may not import at a lower level of detail than you have edited";

namespace {

// 1/255, which takes a byte 0..255 to the range 0..1.
constexpr double PerByte = 0.00392156862745098;
constexpr int CoarsestLevel = 3;
constexpr int FinestLevel = 16;

// T must have the size of the raster's pixel; nothing checks it here.
template <class T>
T& At(const GrasterDesc& r, int x, int y)
{
    return *reinterpret_cast<T*>(r.pixel(x, y));
}

}  // namespace

// The pixels start at zero. desc.data points into the vector, so pixels must not be resized
// afterwards.
TerrainWorkRaster::TerrainWorkRaster(int width, int height, int bytesPerPixel)
    : pixels(size_t(width) * size_t(height) * size_t(bytesPerPixel), 0)
{
    desc.width = width;
    desc.height = height;
    desc.bytesPerPixel = bytesPerPixel;
    desc.format = bytesPerPixel == 1 ? 1 : bytesPerPixel == 2 ? 2 : 4;
    desc.stride = width * bytesPerPixel;
    desc.data = pixels.data();
    desc.dataSize = int(pixels.size());
}

const char16_t* TerrainImportImage(TerrainEditTree* tree, PixTerrainSampleSource* source, const GrasterDesc& image,
                                   TerrainImportMode mode, int32_t lowHeight, int32_t highHeight,
                                   const TerrainBlockAddr& first, int columns, int rows)
{
    const int width = image.width, height = image.height;
    if (image.data == nullptr || width < 1 || height < 1 || image.bytesPerPixel != 4)
        return TerrainImportUnreadable;
    if (width != height)
        return TerrainImportNotSquare;
    // Bounded before the work rasters are made.
    if (width > TerrainImportMaxSide)
        return TerrainImportTooBig;
    if (columns < 1 || rows < 1)
        return TerrainImportNotPowerOfTwo;

    int level = first.level;
    int32_t x = first.x, y = first.y;
    int64_t nx = columns, ny = rows;
    // Each step halves the block size: a 64-pixel image over 1 x 1 block at (10, 13), level 6,
    // ends as 4 x 4 blocks at (40, 52), level 8.
    while (nx * 16 < width) {
        nx *= 2;
        ny *= 2;
        x *= 2;
        y *= 2;
        ++level;
    }
    while (nx * 16 > width) {
        if (level < CoarsestLevel)
            return TerrainImportTooSmall;
        nx >>= 1;
        ny >>= 1;
        x >>= 1;
        y >>= 1;
        --level;
    }
    // The loop tests the level before each halving, so the last halving can still end one below
    // the limit.
    if (level < CoarsestLevel)
        return TerrainImportTooSmall;
    if (level > FinestLevel)
        return TerrainImportTooBig;
    // Catches halvings that lost a remainder: 3 columns for 32 pixels become 1, and 16 is not 32.
    // Areas that aren't square also end here.
    if (nx * 16 != width || ny * 16 != height)
        return TerrainImportNotPowerOfTwo;
    const TerrainBlockAddr area{x, y, u16(level), first.face};
    const int cols = int(nx), rws = int(ny);

    {
        TerrainWorkRaster levels(width, height, 2), counts(width, height, 4);
        tree->editInfo(area, cols, rws, &levels.desc, &counts.desc);
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) {
                // 0xFFFF is not taken as a level, so such samples never refuse the import.
                const u16 l = At<u16>(levels.desc, i, j);
                if (l != 0xFFFF && l > level)
                    return TerrainImportFinerEdits;
            }
    }

    TerrainWorkRaster heights(width, height, 4), attributes(width, height, 2), flags(width, height, 1);
    source->copyTerrainSamples(area, cols, rws, &heights.desc, &attributes.desc);

    // Keyed by 24-bit colour; when two flora share one, the higher index wins.
    std::unordered_map<uint32_t, int> flora;
    if (mode == TerrainImportMode::FloraMap) {
        const int n = source->floraCount();
        for (int i = 0; i < n; ++i)
            flora[source->floraNominalColor(i) & 0xFFFFFFu] = i;
    }
    // The difference in 32 bits, as the heights' range is.
    const double scale = double(int32_t(uint32_t(highHeight) - uint32_t(lowHeight))) * PerByte;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const u8* p = image.pixel(i, j);
            u8& flag = At<u8>(flags.desc, i, j);
            TerrainHeight& h = At<TerrainHeight>(heights.desc, i, j);
            TerrainAttrId& a = At<TerrainAttrId>(attributes.desc, i, j);
            flag = 0;
            if (p[3] == 0)
                continue;
            if (mode == TerrainImportMode::Heightmap) {
                // Added to the present height, weighted by alpha: with heights 100 to 610, red 51
                // and alpha 51 give (102 + 100) x 0.2 = 40.4, so 40.
                const double rise = std::trunc((p[0] * scale + lowHeight) * (p[3] * PerByte));
                // Saturated: below 0 is no height, 0xFFFFFFFF means undefined.
                const double sum = double(h) + rise;
                h = sum <= 0 ? 0u : sum >= double(0xFFFFFFFEu) ? 0xFFFFFFFEu : TerrainHeight(sum);
                // Green 0..84, 85..169, 170..254 and 255 give 0, 1, 2 and 3 in the two low bits.
                a = TerrainAttrId((a & 0xFCu) | (p[1] / 85u));
                flag = 1;
            } else {
                const auto it = flora.find(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
                // Only exact colours match; other pixels leave their sample unflagged.
                if (it == flora.end())
                    continue;
                // The index goes above the two low bits, which stay: index 5 over low bits 2 gives
                // 22.
                a = TerrainAttrId((uint32_t(it->second) << 2) | (a & 3u));
                flag = 1;
            }
        }
    tree->applyEdits(area, cols, rws, flags.desc, heights.desc, attributes.desc);
    return nullptr;
}
