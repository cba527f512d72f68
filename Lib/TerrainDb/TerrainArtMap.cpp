/*
 * Turns image resources into palettised art maps and colour ramps for the terrain. An art map
 * starts with a file lookup and load, then is scaled into a chain of square mips whose pixels
 * become byte indices into one palette. The mips share that palette and run from widest to
 * narrowest, so the earlier ones claim entries first and the later ones reuse them. Ramps come
 * from the rows of a single image, each resampled to 128 colours. Loaded rasters belong to the
 * caller, which releases them with deleteMe.
 */
#include "TerrainDb/TerrainArtMap.h"

#include "Gra/GraColor.h"
#include "Gra/GraImageFile.h"
#include "LogApi/Log.h"
#include "ZamtaProcessApi/LocalFile.h"

#include <algorithm>
#include <cstring>
#include <memory>

static LogFacilityHandle sLog(u"Terrain");

namespace {

constexpr int MaxResourceSide = 1024;

// A format-6 view over a vector of words.
struct RgbImage
{
    std::vector<uint32_t> pixels;
    GrasterDesc desc;

    // The descriptor points into this object's own vector, so a plain copy would still address the
    // source's pixels. The mip loop therefore keeps these on the heap and moves only the pointer.
    RgbImage(int width, int height) : pixels(size_t(width) * size_t(height))
    {
        desc.width = width;
        desc.height = height;
        desc.setFormat(6);
        desc.stride = width * 4;
        desc.data = reinterpret_cast<u8*>(pixels.data());
        desc.dataSize = int(pixels.size() * 4);
    }
};

// Drops the top byte, so colours compare equal whatever that byte holds. The memcpy reads the word
// without relying on alignment.
uint32_t Pixel(const GrasterDesc& image, int x, int y)
{
    uint32_t p;
    std::memcpy(&p, image.pixel(x, y), 4);
    return p & 0xFFFFFF;
}

// Means are taken per byte and truncated: 10 and 13 give 11. An image without pixels answers white
// instead of dividing by zero.
uint32_t Average(const GrasterDesc& image)
{
    uint64_t sum[3] = {};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = Pixel(image, x, y);
            for (int c = 0; c < 3; ++c)
                sum[c] += (p >> (8 * c)) & 0xFF;
        }
    const uint64_t n = uint64_t(image.width) * uint64_t(image.height);
    if (n == 0)
        return 0xFFFFFF;
    return uint32_t(sum[0] / n) | uint32_t(sum[1] / n) << 8 | uint32_t(sum[2] / n) << 16;
}

// Squared distance over the three colour bytes, with no root taken: a difference of 4 in each
// gives 48.
int Distance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int e = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        d += e * e;
    }
    return d;
}

bool ExistsAsResource(const std::u16string& name)
{
    return LocalFileExistsAsObjectName(name.c_str());
}

bool HasImageExtension(const std::u16string& name)
{
    for (const char16_t* ext : {u"jpg", u"jpeg", u"png", u"tga"})
        if (GraHasExtension(name.c_str(), ext))
            return true;
    return false;
}

}  // namespace

// Adds missing colours to the record's palette as it goes, so the result depends on pixel order
// and on what earlier calls added. The output needs width x height bytes, in rows without padding.
void TerrainPalettise(const GrasterDesc& image, TerrainArtMapRecord* record, uint8_t* out)
{
    // Entries sorted by colour, each with its index.
    std::vector<std::pair<uint32_t, int>> sorted;
    for (int i = 0; i < record->paletteCount; ++i)
        sorted.emplace_back(record->palette[i], i);
    // Seed colours can repeat; the stable sort keeps equal ones in index order, so an exact match
    // finds the lowest index.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = Pixel(image, x, y);
            auto at = std::lower_bound(sorted.begin(), sorted.end(), p,
                                       [](const auto& e, uint32_t v) { return e.first < v; });
            int index = -1;
            if (at != sorted.end() && at->first == p) {
                index = at->second;
            } else {
                int best = -1, bestDistance = 0;
                for (const auto& e : sorted) {
                    const int d = Distance(e.first, p);
                    if (best < 0 || d < bestDistance) {
                        best = e.second;
                        bestDistance = d;
                    }
                }
                // The tolerance grows as the palette fills: 5 entries accept a squared distance up
                // to 1, 200 accept up to 50. At 256 the nearest entry is taken at any distance,
                // which keeps the index within a byte.
                if (best >= 0 && (record->paletteCount == 256 || bestDistance <= record->paletteCount / 4)) {
                    index = best;
                } else {
                    index = record->paletteCount++;
                    record->palette[index] = p;
                    // Inserting in order keeps the list valid for the next pixel's binary search.
                    sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), p,
                                                   [](uint32_t v, const auto& e) { return v < e.first; }),
                                  {p, index});
                }
            }
            out[size_t(y) * size_t(image.width) + size_t(x)] = uint8_t(index);
        }
}

void TerrainBuildArtMap(const GrasterDesc& image, int declaredWidth, TerrainArtMapRecord* out)
{
    out->clear();
    if (image.width <= 0 || image.height <= 0 || image.bytesPerPixel != 4 || declaredWidth <= 0)
        return;
    // The map is never wider than its source. Seeding looks at this width before it is capped at
    // 128.
    int b = std::min(declaredWidth, image.width);
    if (b == 1) {
        out->palette[0] = Average(image);
        out->paletteCount = 1;
    } else {
        RgbImage seed(2, 2);
        GraScale(image, seed.desc);
        for (int i = 0; i < 4; ++i)
            out->palette[i] = seed.pixels[size_t(i)] & 0xFFFFFF;
        // Four colours of a 2 x 2 reduction plus their mean hold indices 0 to 4 before any mip is
        // indexed.
        out->palette[4] = Average(seed.desc);
        out->paletteCount = 5;
    }
    b = std::min(b, 128);
    out->width = b;
    const GrasterDesc* previous = &image;
    std::unique_ptr<RgbImage> current;
    // Widths halve with truncation: 128 gives eight mips down to 1, while 100 gives 100, 50, 25,
    // 12, 6, 3, 1.
    for (int w = b; w >= 1 && out->mipCount < 8; w /= 2) {
        auto next = std::make_unique<RgbImage>(w, w);
        GraScale(*previous, next->desc);
        std::vector<uint8_t>& mip = out->mips[out->mipCount++];
        mip.resize(size_t(w) * size_t(w));
        TerrainPalettise(next->desc, out, mip.data());
        // Each mip is scaled from the previous one's full colours, not its palettised form, so
        // palette error does not build up. The old image is released only after the scaling has
        // read it.
        current = std::move(next);
        previous = &current->desc;
    }
    if (current->desc.width == 1)
        out->average = out->palette[out->mips[out->mipCount - 1][0]];
    else
        out->average = Average(current->desc);
}

PoGraster* TerrainLoadRgbResource(const std::u16string& name)
{
    u64 length = 0;
    std::unique_ptr<u8[]> data(LocalFileBloadAsObjectName(name.c_str(), &length));
    if (!data)
        return nullptr;
    GraLoadRequest request;
    request.fileName = name.c_str();
    request.data = data.get();
    request.dataSize = size_t(length);
    request.targetFormat = 6;
    PoGraster* raster = LoadGraster(request);
    if (raster && (raster->desc().width > MaxResourceSide || raster->desc().height > MaxResourceSide)) {
        ZLOG(sLog, 2, u"Image %s is larger than %d pixels a side\n", name.c_str(), MaxResourceSide);
        raster->deleteMe();
        return nullptr;
    }
    return raster;
}

// For "a.png" this tries "resources/a.png", then "resources/a.png.dds", then the test texture. If
// the load fails, the record stays cleared.
void TerrainLoadArtMap(const std::u16string& name, int declaredWidth, TerrainArtMapRecord* out)
{
    out->clear();
    std::u16string file = u"resources/" + name;
    if (!ExistsAsResource(file)) {
        const std::u16string dds = file + u".dds";
        if (HasImageExtension(name) && ExistsAsResource(dds)) {
            file = dds;
        } else {
            ZLOG(sLog, 2, u"Terrain Flora Map %s is not found!\n", name.c_str());
            file = u"resources/som/testtexture.png.dds";
        }
    }
    PoGraster* raster = TerrainLoadRgbResource(file);
    if (!raster)
        return;
    TerrainBuildArtMap(raster->desc(), declaredWidth, out);
    raster->deleteMe();
}

void PoxTerrainCmap::clear()
{
    rows_.clear();
    count_ = 0;
}

void PoxTerrainCmap::loadRamps()
{
    clear();
    PoGraster* raster = TerrainLoadRgbResource(u"Resources/Terrain/FloraColorRamps.png");
    if (!raster) {
        if (!loggedMissing_)
            ZLOG(sLog, 2, u"The colour ramps Resources/Terrain/FloraColorRamps.png cannot be read\n");
        // Repeated loads that fail log this message just once per object.
        loggedMissing_ = true;
        return;
    }
    buildRamps(raster->desc());
    raster->deleteMe();
}

void PoxTerrainCmap::buildRamps(const GrasterDesc& image)
{
    clear();
    if (image.bytesPerPixel != 4)
        return;
    for (int y = 0; y < image.height && count_ < MaxRamps; ++y) {
        int n = 0;
        // White ends a ramp, so rows may differ in length; a row that starts with white ends the
        // whole set.
        while (n < image.width && Pixel(image, n, y) != 0xFFFFFF)
            ++n;
        if (n == 0)
            break;
        std::array<uint32_t, 128>& row = rows_.emplace_back();
        for (int v = 0; v < 128; ++v) {
            const double w = double(v) * n / 128.0;
            const int i = int(w);
            const int f = int((w - i) * 256.0);
            // The last pixel blends back into the first, making the ramp cyclic. With n = 4 and v
            // = 100, w is 3.125, so pixel 3 gets weight 224 and pixel 0 gets 32, out of 256.
            const uint32_t a = Pixel(image, i, y), b = Pixel(image, i == n - 1 ? 0 : i + 1, y);
            uint32_t c = 0;
            for (int shift = 0; shift <= 16; shift += 8)
                c |= ((((a >> shift) & 0xFF) * uint32_t(256 - f) + ((b >> shift) & 0xFF) * uint32_t(f)) >> 8) << shift;
            row[size_t(v)] = c;
        }
        ++count_;
    }
}
