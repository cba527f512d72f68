// Pictures of the sector map and of terrain heights as 8-bit palette PNGs.
#include "Sec/SimpleSectorMapImpl.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "TerrainCoord/PixTerrainDb.h"
#include "LogApi/Log.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "ZamtaCore/Heap.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <vector>

// Draws rectangles of the sector map or of the terrain into buffers of one byte per pixel and
// writes them as palette PNGs. Both picture methods take the same path: ChooseRectangle turns the
// caller's box into a pixel rectangle at a chosen zoom, the pixels are filled,
// SectorMapOutputPngData encodes them, and HandBack stores the box really covered in the caller's
// variables. With a null sink only the box is worked out. In both pictures index 0 marks pixels on
// which nothing was drawn. libpng reports failure by a long jump, so the encoding is split over
// two functions.
static LogFacilityHandle sLog(u"Sec");

namespace {

constexpr int64_t PictureSide = 1024;
constexpr int64_t Alignment = 128;
constexpr int64_t MaxSide = 8192;

// Shifts left by n, or right by -n.
int64_t ShiftBy(int64_t v, int n)
{
    return n >= 0 ? v << n : v >> -n;
}

struct Rect
{
    // x1 and y1 are exclusive. 64 bits leave room for a u32 coordinate shifted left by 20.
    int64_t x0, y0, x1, y1;
    int64_t width() const { return x1 - x0; }
    int64_t height() const { return y1 - y0; }
};

// Scales the rectangle (given at the level) to a zoom level and aligns it; false when it is empty.
bool ChooseRectangle(int level, u32 x0, u32 y0, u32 x1, u32 y1, bool terrain, Rect* r, int* zoom)
{
    if (x0 >= x1 || y0 >= y1)
        return false;
    // Level 20 is the common scale. A side from 100 to 200 at level 17 is shifted by 3 to
    // 800..1600, fits 1024 at zoom 20, and is widened by the alignment below to 768..1664.
    const int up = 20 - level;
    *r = {ShiftBy(x0, up), ShiftBy(y0, up), ShiftBy(x1, up), ShiftBy(y1, up)};
    int z = 20;
    while (r->width() > PictureSide || r->height() > PictureSide) {
        --z;
        r->x0 >>= 1, r->y0 >>= 1, r->x1 >>= 1, r->y1 >>= 1;
    }
    // Halving can close a thin box: 5..6 shifted right twice becomes 1..1, and there is nothing
    // left to draw.
    if (r->width() <= 0 || r->height() <= 0)
        return false;
    // Terrain may be enlarged past zoom 20 until both sides reach 1024, unless the longer one
    // would pass 8192. A box of 800 by 800 doubles once, to 1600 at zoom 21; one of 100 by 1000
    // stops at 800 by 8000.
    if (terrain) {
        while ((r->width() < PictureSide || r->height() < PictureSide) &&
               std::max(r->width(), r->height()) * 2 <= MaxSide) {
            ++z;
            r->x0 <<= 1, r->y0 <<= 1, r->x1 <<= 1, r->y1 <<= 1;
        }
    }
    // Lower bounds round down and upper bounds round up, so the aligned rectangle still contains
    // the requested one.
    r->x0 = r->x0 / Alignment * Alignment;
    r->y0 = r->y0 / Alignment * Alignment;
    r->x1 = (r->x1 + Alignment - 1) / Alignment * Alignment;
    r->y1 = (r->y1 + Alignment - 1) / Alignment * Alignment;
    *zoom = z;
    return true;
}

void HandBack(const Rect& r, int z, int level, u32* x0, u32* y0, u32* x1, u32* y1)
{
    // Goes from the zoom to level 20 and from there to the caller's level. The side 768..1664 at
    // zoom 20 comes back at level 17 as 96..208, wider than the 100..200 asked for.
    auto back = [&](int64_t v) { return static_cast<u32>(ShiftBy(ShiftBy(v, 20 - z), -(20 - level))); };
    *x0 = back(r.x0), *y0 = back(r.y0), *x1 = back(r.x1), *y1 = back(r.y1);
}

void SectorPalette(u8* palette)
{
    u32 colours[256];
    MakeSectorColoringTable(256, colours);
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = static_cast<u8>(colours[i] >> 16);
        palette[3 * i + 1] = static_cast<u8>(colours[i] >> 8);
        palette[3 * i + 2] = static_cast<u8>(colours[i]);
    }
}

void TerrainPalette(u8* palette)
{
    // Red is kept for pixels without a height: terrainPicture clamps its values to 1..255, so
    // entry 0 shows only where no sample was drawn.
    palette[0] = 255, palette[1] = 0, palette[2] = 0;
    for (int k = 1; k < 256; ++k) {
        int r, g, b;
        // Some sums are negative on purpose of the mask below, which wraps them into a byte: for k
        // = 128, r is -64 and is stored as 192.
        if (k < 128)
            r = k / 2, g = 2 * k / 3, b = k + 63;
        else if (k < 144)
            r = (k - 128) / 4 - 64, g = (k - 128) / 3 - 64, b = (k - 128) / 4 + 128;
        else
            r = k - 16, g = (k - 144) / 3 - 49, b = (k - 144) / 2 - 80;
        palette[3 * k] = static_cast<u8>(r & 0xFF);
        palette[3 * k + 1] = static_cast<u8>(g & 0xFF);
        palette[3 * k + 2] = static_cast<u8>(b & 0xFF);
    }
}

// --- PNG output ---

void PngError(png_structp, png_const_charp message)
{
    // This handler returns; libpng then makes the long jump to the setjmp in WritePng.
    ZLOG(sLog, 2, u"PNG error: %a\n", message ? message : "");
}

void PngWarning(png_structp, png_const_charp message)
{
    ZLOG(sLog, 3, u"PNG warning: %a\n", message ? message : "");
}

// Pairs with PngFree: memory that libpng gets here must go back through zamta_free.
png_voidp PngMalloc(png_structp, png_alloc_size_t size)
{
    return zamta_malloc(size, __FILE__, __LINE__, "png", 0);
}

void PngFree(png_structp, png_voidp data)
{
    zamta_free(data);
}

void PngWrite(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<PoPrintableTbufChain*>(png_get_io_ptr(png))->appendData(data, static_cast<u32>(length));
}

// Must exist although it is empty: given a null flush function, libpng falls back on its own,
// which treats the io pointer as a FILE.
void PngFlush(png_structp) {}

struct PngJob
{
    const u8* palette;
    int paletteEntries;
    int width;
    int height;
    png_bytepp rows;
};

// The one frame that libpng may jump back to; its locals are trivial.
bool WritePng(png_structp png, png_infop info, const PngJob* job)
{
    // A libpng error in any call below lands here a second time with a non-zero value. The jump
    // runs no destructors, so objects that own memory, such as the row vector, belong in the
    // caller.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(job->width), static_cast<png_uint_32>(job->height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < job->paletteEntries && i < 256; ++i) {
        colours[i].red = job->palette[3 * i];
        colours[i].green = job->palette[3 * i + 1];
        colours[i].blue = job->palette[3 * i + 2];
    }
    png_set_PLTE(png, info, colours, std::min(job->paletteEntries, 256));
    png_write_info(png, info);
    png_write_image(png, job->rows);
    png_write_end(png, info);
    return true;
}

}  // namespace

void SectorMapOutputPngData(const u8* pixels, u32 pixelBytes, const u8* palette, int paletteEntries, int width,
                            int height, PoPrintableTbufChain* sink)
{
    // Rows are packed without padding, so width times height bytes are needed; the product is
    // taken in 64 bits so that it cannot wrap before the comparison.
    if (!sink || width <= 0 || height <= 0 || u64(width) * u64(height) > pixelBytes)
        return;
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning, nullptr,
                                                PngMalloc, PngFree);
    if (!png) {
        ZLOG(sLog, 2, u"SectorMapOutputPngData: error from PNG\n");
        return;
    }
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(pixels + size_t(y) * size_t(width));
    const PngJob job{palette, paletteEntries, width, height, rows.data()};
    if (info)
        png_set_write_fn(png, sink, PngWrite, PngFlush);
    if (!info || !WritePng(png, info, &job))
        ZLOG(sLog, 2, u"SectorMapOutputPngData: error from PNG\n");
    // Reached after success and failure alike, which is why WritePng only returns false and frees
    // nothing itself.
    png_destroy_write_struct(&png, info ? &info : nullptr);
}

void MakeSectorColoringTable(int count, u32* out)
{
    if (count <= 0)
        return;
    // Becomes 224, 224, 224 in SectorPalette: the light grey of cells without a sector.
    out[0] = 14737632;
    if (count == 1)
        return;
    out[1] = 4210752;
    for (int i = 2; i < count; ++i) {
        // Each channel steps by its own amount modulo 256, so neighbouring ids get clearly
        // different colours. For i = 3 the values are 112, 241 and 155, stored as red 155, green
        // 241, blue 112.
        const int a = 255 + 113 * (i - 2), b = 192 + 49 * (i - 2), c = 128 + 27 * (i - 2);
        u32 d = u32(a) & 0xFF, e = u32(b) & 0xFF, f = u32(c) & 0xFF;
        const bool topD = d & 0x80, topE = e & 0x80, topF = f & 0x80;
        // Keeps colours off both extremes. If all three channels are below 128, one is raised by
        // 128; if all are at least 128, one is cut to exactly 128. For i = 2, 255, 192 and 128
        // become 128, 192 and 128.
        if (!topD && !topE && !topF) {
            if (f < e)
                f |= 0x80;
            else
                e |= 0x80;
        } else if (topD && topE && topF) {
            if (d > e)
                d &= 0x80;
            else
                e &= 0x80;
        }
        out[i] = f << 16 | e << 8 | d;
    }
}

void SectorMapPaletteTestPicture(PoPrintableTbufChain* sink)
{
    std::vector<u8> pixels(256 * 256);
    // Sixteen by sixteen blocks, one for each palette entry: the block in row 2, column 3 shows
    // entry 35.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            pixels[y * 256 + x] = static_cast<u8>(16 * (y / 16) + x / 16);
    u8 palette[768];
    SectorPalette(palette);
    SectorMapOutputPngData(pixels.data(), u32(pixels.size()), palette, 256, 256, 256, sink);
}

void SimpleSectorMap::sectorPicture(int level, u32* x0, u32* y0, u32* x1, u32* y1, PoPrintableTbufChain* sink)
{
    Rect r;
    int z = 20;
    if (!ChooseRectangle(level, *x0, *y0, *x1, *y1, false, &r, &z))
        return;
    if (sink) {
        const int64_t width = r.width(), height = r.height();
        std::vector<u8> pixels(size_t(width * height), 0);
        u8 palette[768];
        SectorPalette(palette);
        // The rectangle in level-20 cells.
        const int s = 20 - z;
        const Rect r20{r.x0 << s, r.y0 << s, r.x1 << s, r.y1 << s};
        // Walks the tree breadth first from node 0. Nodes outside the rectangle are dropped with
        // their whole subtree.
        std::vector<u16> queue{0};
        for (size_t next = 0; next < queue.size(); ++next) {
            const u16 id = queue[next];
            if (!nodeInUse(id))
                continue;
            const SectorMapNode n = nodes_[id];
            const int64_t side = int64_t(1) << (20 - std::min<int>(n.level, 20));
            const int64_t nx = n.x * side, ny = n.y * side;
            if (!(nx < r20.x1 && r20.x0 < nx + side && ny < r20.y1 && r20.y0 < ny + side))
                continue;
            const int64_t mx = nx + side / 2, my = ny + side / 2;
            for (int q = 0; q < 4; ++q) {
                // Bit 0 of q picks the upper half in x, bit 1 the upper half in y. A sector id
                // ends the descent for that quadrant; otherwise its child is queued.
                if (n.sectorId[q] != 0) {
                    int64_t qx0 = (q & 1) ? mx : nx, qx1 = (q & 1) ? nx + side : mx;
                    int64_t qy0 = (q & 2) ? my : ny, qy1 = (q & 2) ? ny + side : my;
                    // Converts to pixels and clips. In a node one pixel wide only quadrant 3
                    // survives the rounding: with s = 3 and a node at 16..24, the lower half
                    // 16..20 becomes 2..2 and the upper half 20..24 becomes 2..3.
                    qx0 = std::max(qx0 >> s, r.x0), qx1 = std::min(qx1 >> s, r.x1);
                    qy0 = std::max(qy0 >> s, r.y0), qy1 = std::min(qy1 >> s, r.y1);
                    if (qx0 >= qx1 || qy0 >= qy1)
                        continue;
                    for (int64_t y = qy0; y < qy1; ++y)
                        std::fill(pixels.begin() + (y - r.y0) * width + (qx0 - r.x0),
                                  pixels.begin() + (y - r.y0) * width + (qx1 - r.x0), n.sectorId[q]);
                } else if (n.childNode[q] != 0 && n.level < z) {
                    queue.push_back(n.childNode[q]);
                }
            }
        }
        SectorMapOutputPngData(pixels.data(), u32(pixels.size()), palette, 256, int(width), int(height), sink);
    }
    HandBack(r, z, level, x0, y0, x1, y1);
}

void SimpleSectorMap::terrainPicture(int level, u32* x0, u32* y0, u32* x1, u32* y1, PoPrintableTbufChain* sink)
{
    Rect r;
    int z = 20;
    if (!ChooseRectangle(level, *x0, *y0, *x1, *y1, true, &r, &z))
        return;
    if (sink) {
        const int64_t width = r.width(), height = r.height();
        std::vector<u8> pixels(size_t(width * height), 0);
        u8 palette[768];
        TerrainPalette(palette);
        auto* source = env_ ? static_cast<PixTerrainDb*>(env_->variable(TerrainDbEnvName)) : nullptr;
        // Without a terrain database the buffer stays 0 and the picture comes out red.
        if (source) {
            // From zoom 4 up, s is 4: a tile of the database spans 16 pixels and the 128 alignment
            // makes the shifts below exact.
            const int o = std::max(z - 4, 0), s = z - o;
            const u32 w = u32((r.x1 >> s) - (r.x0 >> s)), v = u32((r.y1 >> s) - (r.y0 >> s));
            // 16 samples for each tile plus one for the closing edge: 1024 pixels make 64 tiles
            // and 1025 columns. The extra column is read but not drawn.
            const u32 columns = 16 * w + 1, rows = 16 * v + 1;
            std::vector<u32> samples(size_t(columns) * rows, 0);
            TerrainSampleRaster raster{samples.data(), columns, rows, columns * 4};
            source->readHeights({int32_t(r.x0 >> s), int32_t(r.y0 >> s), u16(o), 0}, int(w), int(v), &raster);
            const int64_t g = 16 >> s;
            const int64_t across = (width + g - 1) / g, down = (height + g - 1) / g;
            for (int64_t j = 0; j < down && j * g < rows; ++j)
                for (int64_t i = 0; i < across && i * g < columns; ++i) {
                    const double sample = samples[size_t(j * g) * columns + size_t(i * g)];
                    // A sample of 10,000,000 gives 128, the first entry above the blue range; each
                    // step of 4000 moves one entry, so 10,100,000 gives 153.
                    const double value = std::trunc((sample * 0.001 - 10000) * 0.25 + 128);
                    pixels[j * width + i] = static_cast<u8>(std::clamp(value, 1.0, 255.0));
                }
        }
        SectorMapOutputPngData(pixels.data(), u32(pixels.size()), palette, 256, int(width), int(height), sink);
    }
    HandBack(r, z, level, x0, y0, x1, y1);
}
