/*
 * Turns height samples into texture colours with integer arithmetic. TerrainSampleColor handles
 * one sample: the height above sea level selects snow, water or shore, or ground, and ground mixes
 * a ramp colour with an art texel and lights it by slope. TerrainSampleRow gives the same colours
 * for a stretch of a row, using ArtRow and SlopeRow to share work between neighbours and passing
 * snow and water samples back to TerrainSampleColor. The ground formulas thus exist twice, and a
 * change to one copy has to be made in the other.
 */
#include "TerrainDb/TerrainPaint.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

uint32_t TerrainWaterColor(TerrainAttrId, int32_t L, bool water, int level)
{
    if (!water)
        return 0x206080;
    // Coarse levels use one flat water colour for all heights, shore included.
    if (level < 19)
        return 0x7FADE0;
    // Callers come here below 500 mm, so with water this is the strip of shore from 0 to 499 mm.
    if (L >= 0)
        return 0xE8D0A8;
    if (L < -32768)
        return 0x898869;
    // Depth in steps of 128 mm, 0 to 256, darkens the shore colour in 8.8 fixed point. At 32,768
    // mm, k is 256 and red is (59392 - 24320) >> 8 = 137; all three channels then equal the
    // constant used for deeper water, so no seam shows.
    const uint32_t k = uint32_t(-L) >> 7;
    const uint32_t r = (0xE800 - 95 * k) >> 8, g = (0xD000 - 72 * k) >> 8, b = (0xA800 - 63 * k) >> 8;
    return r << 16 | g << 8 | b;
}

int TerrainSampleSlope(const TerrainData& data, int u, int t, int level)
{
    const TerrainHeight* h = data.heights;
    // The cell's four corners in a grid 19 samples wide; u and t stop at 17 because the next
    // column and row are read too.
    const uint32_t h00 = h[t * 19 + u], h10 = h[t * 19 + u + 1], h01 = h[(t + 1) * 19 + u],
                   h11 = h[(t + 1) * 19 + u + 1];
    // The unsigned sum, then the shift.
    const uint32_t m = (h00 + h10 + h01 + h11) >> 2;
    auto diff = [](uint32_t a, uint32_t b) { return int32_t(a - b); };
    // Half the rise along u, counted only when positive, plus each corner's distance from the
    // mean. Corners 100, 108, 100, 108 have mean 104 and give 4 + 16 = 20; the same cell falling
    // along u gives only 16. The sum is kept in 64 bits because five such terms can exceed 32.
    int64_t g = int64_t(std::max(diff(h10, h00), 0) >> 1) + std::abs(int64_t(diff(h11, m))) +
                std::abs(int64_t(diff(h01, m))) + std::abs(int64_t(diff(h10, m))) + std::abs(int64_t(diff(h00, m)));
    // Level 24 is the neutral scale: the 20 above becomes 40 at level 25 and 5 at level 22.
    if (level > 24)
        g <<= std::min(level - 24, 8);
    else
        g >>= std::min(24 - level, 62);
    return int(std::min<int64_t>(g, 1 << 30));
}

uint32_t TerrainArtColor(const TerrainFloraDerived& flora, int u, int t, const TerrainPaintContext& ctx)
{
    const TerrainArtMapRecord* first = flora.artMaps[0];
    // One level finer lowers the mip by one; a negative result means the samples are denser than
    // the texels of mip 0.
    int m = flora.mipBase - ctx.level;
    if (!first || m >= first->mipCount)
        return first ? first->average : 0xFFFFFF;
    const int s = flora.artMapShift;
    const int64_t mask = (int64_t(1) << s) - 1;
    // Coordinates run on across blocks, 16 to a block. Sample 17 of block 0 and sample 1 of block
    // 1 both give 16, so the shared edge gets the same texel from either side.
    int64_t X = int64_t(u) + 16 * int64_t(ctx.blockX) - 1;
    int64_t Y = int64_t(t) + 16 * int64_t(ctx.blockY) - 1;
    int64_t tileX, tileY, texX, texY;
    if (m > 0) {
        // A sample step covers 2^m texels of mip 0. With s = 4, m = 2 and X = 5, position 20 lies
        // in tile 1 at texel (20 & 15) >> 2 = 1. Multiplying avoids a left shift of a negative X,
        // and the right shift rounds down, so tiles stay even across zero.
        tileX = (X * (int64_t(1) << m)) >> s;
        tileY = (Y * (int64_t(1) << m)) >> s;
        texX = ((X * (int64_t(1) << m)) & mask) >> m;
        texY = ((Y * (int64_t(1) << m)) & mask) >> m;
    } else {
        // Several samples share one texel here: at m = -1, X = 4 and X = 5 both become 2.
        X >>= -m;
        Y >>= -m;
        m = 0;
        tileX = X >> s;
        tileY = Y >> s;
        texX = X & mask;
        texY = Y & mask;
    }
    // 32-bit wrapping arithmetic, as every client computes it.
    const uint32_t d = uint32_t(tileX), e = uint32_t(tileY);
    const uint32_t hash = d + ((e * e * 35u) ^ (d * d)) + e * (e * d * 37u + 1u);
    // The tile's hash picks one of 128 table words, whose low 4 bits choose among the flora's 16
    // art maps, so a tile always gets the same map.
    const TerrainArtMapRecord* art = flora.artMaps[ctx.table->word(hash & 127) & 15];
    // The first map passed this test above, but the chosen one can have fewer mips or a smaller
    // width.
    if (!art || m >= art->mipCount || (art->width >> m) == 0)
        return art ? art->average : 0xFFFFFF;
    return art->texel(m, int(texX), int(texY));
}

uint32_t TerrainSampleColor(const TerrainData& data, int u, int t, const TerrainPaintContext& ctx)
{
    const TerrainAttrId attribute = data.attributes[t * 19 + u];
    // The flora index sits in bits 2 to 7 of the attribute, so painting can reach floras 0 to 63.
    const TerrainFloraDerived& flora = ctx.flora->derived((attribute >> 2) & 63);
    const int G = std::max(std::min(TerrainSampleSlope(data, u, t, ctx.level), flora.maxSlope), flora.minSlope);
    const int32_t L = int32_t(data.heights[t * 19 + u] - TerrainSeaLevel);
    if (L > 7300000) {
        // Steeper snow is darker and bluer, since blue loses least: slope 225 gives 143, 171, 199.
        const int r = (255 - G / 2) & 0xFF, g = (255 - (G / 2) * 3 / 4) & 0xFF, b = (255 - G / 4) & 0xFF;
        return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    }
    if (L < 500) {
        const uint32_t p = TerrainWaterColor(attribute, L, ctx.water, ctx.level);
        const uint32_t scale = uint32_t(255 - G / 2);
        uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8)
            out |= ((((p >> shift) & 0xFF) * scale >> 8) & 0xFF) << shift;
        return out;
    }
    // The mask makes the ramp repeat with height: a shift of 13 maps 1,000,000 mm to entry 122 and
    // starts again from 0 at 1,048,576 mm.
    const uint32_t r0 = ctx.ramps ? ctx.ramps->entry(flora.colorRamp, int((L >> flora.heightShift) & 127)) : 0xFFFFFF;
    const uint32_t a0 = flora.artMapsPresent ? TerrainArtColor(flora, u, t, ctx) : 0xFFFFFF;
    const uint64_t o = uint64_t(flora.opacity);
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const int shift = 16 - 8 * c;
        // Light in 8.8 fixed point, capped to 16 bits. Ambient 20, diffuse 235 and slope 4 give
        // 5120 + 58985 = 64105.
        const uint64_t light = std::min<uint64_t>(uint64_t(flora.ambient[c]) * 256 + uint64_t(flora.diffuse[c]) * uint64_t(255 - G), 65535);
        const uint64_t mixed = ((r0 >> shift) & 0xFF) * (256 - o) + ((a0 >> shift) & 0xFF) * o;
        // Both factors carry 8 fraction bits and the light is a fraction of 256, hence the shift
        // by 24: white under light 64105 comes out as 249.
        out |= uint32_t(((mixed * light) >> 24) & 0xFF) << shift;
    }
    return out;
}

namespace {

// The art colours of samples u0 to u1 of row t for one flora (white without art maps): the row's
// tile row and texel row are fixed, the tile's art map and mip row are kept while the tile column
// stays the same.
void ArtRow(const TerrainFloraDerived& flora, int t, int u0, int u1, const TerrainPaintContext& ctx, uint32_t* out)
{
    const int n = u1 - u0 + 1;
    const TerrainArtMapRecord* first = flora.artMaps[0];
    int m = flora.mipBase - ctx.level;
    if (!flora.artMapsPresent || !first || m >= first->mipCount) {
        const uint32_t colour = flora.artMapsPresent && first ? first->average : 0xFFFFFF;
        for (int k = 0; k < n; ++k)
            out[k] = colour;
        return;
    }
    const int s = flora.artMapShift;
    const int64_t mask = (int64_t(1) << s) - 1;
    int64_t Y = int64_t(t) + 16 * int64_t(ctx.blockY) - 1;
    int64_t X = int64_t(u0) + 16 * int64_t(ctx.blockX) - 1;
    int64_t tileY, texY;
    int down = 0;  // the right shift of sample coordinates at coarse levels
    if (m > 0) {
        tileY = (Y * (int64_t(1) << m)) >> s;
        texY = ((Y * (int64_t(1) << m)) & mask) >> m;
    } else {
        down = -m;
        m = 0;
        tileY = (Y >> down) >> s;
        texY = (Y >> down) & mask;
    }
    const uint32_t e = uint32_t(tileY);
    const uint32_t* palette = nullptr;
    const uint8_t* row = nullptr;
    int64_t widthMask = 0;
    uint32_t tileColour = 0xFFFFFF;
    int64_t lastTile = 0;
    // Tile 0 is a real tile, so lastTile alone could not show that no tile has been looked up yet.
    bool known = false;
    for (int k = 0; k < n; ++k, ++X) {
        int64_t tileX, texX;
        if (down == 0) {
            tileX = (X * (int64_t(1) << m)) >> s;
            texX = ((X * (int64_t(1) << m)) & mask) >> m;
        } else {
            tileX = (X >> down) >> s;
            texX = (X >> down) & mask;
        }
        if (!known || tileX != lastTile) {
            known = true;
            lastTile = tileX;
            // 32-bit wrapping arithmetic, as every client computes it.
            const uint32_t d = uint32_t(tileX);
            const uint32_t hash = d + ((e * e * 35u) ^ (d * d)) + e * (e * d * 37u + 1u);
            const TerrainArtMapRecord* art = flora.artMaps[ctx.table->word(hash & 127) & 15];
            // A null row marks a tile painted in one flat colour, for which no texel is read.
            row = nullptr;
            if (!art || m >= art->mipCount || (art->width >> m) == 0) {
                tileColour = art ? art->average : 0xFFFFFF;
            } else {
                // The chosen map's own width sets the wrap, as it may be narrower than the first:
                // texel 20 of a 64 wide tile reads texel 4 of a 16 wide map. Masking works as a
                // wrap for widths that are powers of two.
                widthMask = (art->width >> m) - 1;
                palette = art->palette;
                row = art->mips[m].data() + size_t(texY & widthMask) * size_t(widthMask + 1);
            }
        }
        out[k] = row ? palette[row[texX & widthMask]] : tileColour;
    }
}

// The clamped slopes of samples u0 to u1 of a row at a level of 22 or coarser (right shift of 2
// or more, none to the left), in 32-bit lanes: the sum of the five terms needs 34 bits, but its
// quarter is the sum of their quarters plus the quarter of their low bits, within 32 bits.
void SlopeRow(const TerrainHeight* h0, const TerrainHeight* h1, int u0, int u1, int shiftDown, int minSlope,
              int maxSlope, int* out)
{
    // The quarter taken below already accounts for two of the shifts, which is why shiftDown must
    // be at least 2.
    const int shift = shiftDown - 2;
    for (int u = u0; u <= u1; ++u) {
        const uint32_t a00 = h0[u], a10 = h0[u + 1], a01 = h1[u], a11 = h1[u + 1];
        const uint32_t mid = (a00 + a10 + a01 + a11) >> 2;
        const int32_t rise = int32_t(a10 - a00);
        const uint32_t t0 = uint32_t(rise > 0 ? rise : 0) >> 1;
        const auto magnitude = [](uint32_t difference) {
            const uint32_t sign = uint32_t(int32_t(difference) >> 31);
            return (difference ^ sign) - sign;  // |int32|, 2^31 for the most negative
        };
        const uint32_t t1 = magnitude(a11 - mid), t2 = magnitude(a01 - mid), t3 = magnitude(a10 - mid),
                       t4 = magnitude(a00 - mid);
        // Adding the low bits separately keeps the result exact: five terms of 3 have quarters of
        // 0, but their low bits give 15 >> 2 = 3, the same as shifting the full sum.
        const uint32_t quarter = (t0 >> 2) + (t1 >> 2) + (t2 >> 2) + (t3 >> 2) + (t4 >> 2) +
                                 (((t0 & 3) + (t1 & 3) + (t2 & 3) + (t3 & 3) + (t4 & 3)) >> 2);
        const uint32_t g = std::min(quarter >> shift, 1u << 30);
        out[u - u0] = std::max(std::min(int(g), maxSlope), minSlope);
    }
}

}  // namespace

// Writes u1 - u0 + 1 colours to out, and none when u1 is below u0.
void TerrainSampleRow(const TerrainData& data, int t, int u0, int u1, const TerrainPaintContext& ctx, uint32_t* out)
{
    const TerrainHeight* h0 = data.heights + t * TerrainGridSide;
    const TerrainHeight* h1 = h0 + TerrainGridSide;
    const TerrainAttrId* attributes = data.attributes + t * TerrainGridSide;
    const int shiftUp = ctx.level > 24 ? std::min(ctx.level - 24, 8) : 0;
    const int shiftDown = ctx.level > 24 ? 0 : std::min(24 - ctx.level, 62);
    // Runs of samples of one flora.
    for (int a = u0; a <= u1;) {
        const int f = (attributes[a] >> 2) & 63;
        int b = a;
        while (b < u1 && ((attributes[b + 1] >> 2) & 63) == f)
            ++b;
        const TerrainFloraDerived& flora = ctx.flora->derived(f);
        uint32_t art[TerrainGridSide];
        ArtRow(flora, t, a, b, ctx, art);
        const uint32_t o = uint32_t(flora.opacity), keep = 256 - o;
        int slopes[TerrainGridSide];
        // Finer levels than 22 fall outside SlopeRow's 32-bit bounds and take the slope sample by
        // sample.
        const bool rowSlopes = shiftUp == 0 && shiftDown >= 2;
        if (rowSlopes)
            SlopeRow(h0, h1, a, b, shiftDown, flora.minSlope, flora.maxSlope, slopes);
        // Lies outside the slope range 0 to 255, so the first ground sample of the run computes
        // the light; later ones reuse it while the slope stays the same.
        int lightG = -1;
        uint32_t light[3] = {};
        for (int u = a; u <= b; ++u, ++out) {
            const int32_t L = int32_t(h0[u] - TerrainSeaLevel);
            if (L > 7300000 || L < 500) {
                *out = TerrainSampleColor(data, u, t, ctx);
                continue;
            }
            const int G = rowSlopes ? slopes[u - a]
                                    : std::max(std::min(TerrainSampleSlope(data, u, t, ctx.level), flora.maxSlope),
                                               flora.minSlope);
            if (G != lightG) {
                lightG = G;
                for (int c = 0; c < 3; ++c)
                    light[c] = uint32_t(std::min<int64_t>(
                        int64_t(flora.ambient[c]) * 256 + int64_t(flora.diffuse[c]) * int64_t(255 - G), 65535));
            }
            const uint32_t r0 =
                ctx.ramps ? ctx.ramps->entry(flora.colorRamp, int((L >> flora.heightShift) & 127)) : 0xFFFFFF;
            const uint32_t a0 = art[u - a];
            // At most 255 x 256 times 65,535: within 32 bits.
            const uint32_t red = ((((r0 >> 16) & 0xFF) * keep + ((a0 >> 16) & 0xFF) * o) * light[0]) >> 24;
            const uint32_t green = ((((r0 >> 8) & 0xFF) * keep + ((a0 >> 8) & 0xFF) * o) * light[1]) >> 24;
            const uint32_t blue = (((r0 & 0xFF) * keep + (a0 & 0xFF) * o) * light[2]) >> 24;
            *out = (red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF);
        }
        a = b + 1;
    }
}
