/*
 * Calculates with packed colours, eight bits a channel, and works on the pixels of raster views:
 * scaling, rotating, adding, blurring alpha and drawing supersampled masks. GraScale chooses
 * between averaging and picking the nearest pixel by pixel size and ratio, and GraResize builds on
 * it. The blur and the mask drawer keep scratch memory and colour tables in file-level variables
 * from one call to the next, so calls that use them must not overlap. Where SSE2 is present, whole
 * groups of pixels go through vector code and plain loops finish the rest with the same
 * arithmetic.
 */
#include "Gra/GraColor.h"

#include "Fid/Fid.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

u32 Channel(u32 c, int shift) { return (c >> shift) & 0xFF; }

// Masks first, so the bits of other channels may still be in v. The low three bits stay 0: 31
// becomes 248, not 255.
u32 Expand5(u32 v) { return (v & 31) << 3; }

} // namespace

// Mixes weight parts of a with 256 - weight parts of b, channel by channel. Only the low byte of
// weight counts, so 256 acts as 0 and gives b alone. With channels 255 and 0 and weight 96 the
// result is 24480 >> 8 = 95. The top byte comes out 0.
u32 GraBlendRgb(u32 a, u32 b, int weight)
{
    const u32 w = static_cast<u32>(weight) & 0xFF;
    u32 out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= (((Channel(a, shift) * w + Channel(b, shift) * (256 - w)) >> 8) & 0xFF) << shift;
    return out;
}

// Darkens: factor 1 gives weight 0 and keeps the colour, 0 gives black, and 0.5 gives weight 127,
// which turns 200 into 100. The factor has to lie between 0 and 1: 1.1 makes the weight -25, which
// the blend reads as 231.
u32 GraScaleRgb(u32 color, double factor)
{
    return GraBlendRgb(0x000000, color, static_cast<int>((1.0 - factor) * 255));
}

// The smaller the factor, the lighter the result: 1 keeps the colour, while 0 takes a channel of 0
// up to 254. The range is that of GraScaleRgb.
u32 GraLightenRgb(u32 color, double factor)
{
    return GraBlendRgb(0xFFFFFF, color, static_cast<int>((1.0 - factor) * 255));
}

// White gets 96 and then 192 of 256 parts, so a channel of 0 becomes 95 in light and 191 in
// lighter.
void GraHighlightShades(u32 color, u32& light, u32& lighter)
{
    light = GraBlendRgb(0xFFFFFF, color, 96);
    lighter = GraBlendRgb(0xFFFFFF, color, 192);
}

// Black gets 48 and then 96 of 256 parts, so a channel of 255 becomes 207 in dark and 159 in
// darker.
void GraShadowShades(u32 color, u32& dark, u32& darker)
{
    dark = GraBlendRgb(0x000000, color, 48);
    darker = GraBlendRgb(0x000000, color, 96);
}

// Adding 1 to b makes 255 a true factor of one: 200 by 255 stays 200, and 200 by 127 gives 100.
// The arguments are not quite interchangeable: a = 254 with b = 1 gives 1, the reverse gives 0.
u32 GraModulateRgb(u32 a, u32 b)
{
    u32 out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= (((Channel(b, shift) + 1) * Channel(a, shift)) >> 8) << shift;
    return out;
}

u8 GraModulateByte(u8 a, u8 b) { return static_cast<u8>(((u32(b) + 1) * a) >> 8); }

// The top byte is dropped: 0x11223344 becomes 0x00443322.
u32 GraSwapRedBlue(u32 p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

u32 GraSwapRedBlueOpaque(u32 p) { return GraSwapRedBlue(p) | 0xFF000000u; }

// Compares green, red minus green and blue minus green, so a difference in hue weighs more than
// one in brightness. Raising all three channels by 16 costs 256, where plain squared differences
// would give 768. On equal distances the lowest index wins, and an empty palette gives 0.
int GraNearestPaletteIndex(u32 color, const u32* palette, int count)
{
    const s64 cr = Channel(color, 16), cg = Channel(color, 8), cb = Channel(color, 0);
    int best = 0;
    s64 bestDistance = -1;
    for (int i = 0; i < count; ++i) {
        const s64 pr = Channel(palette[i], 16), pg = Channel(palette[i], 8), pb = Channel(palette[i], 0);
        const s64 a = (pr - pg) - (cr - cg), b = (pb - pg) - (cb - cg), g = pg - cg;
        const s64 distance = a * a + b * b + g * g;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

namespace {

// The 2:1 halving of 2-by-2 blocks.
void Halve16(const GrasterDesc& s, GrasterDesc& d)
{
    // Format 8 has its channels at bits 10, 5 and 0; the other branch reads them at 11, 6 and 1
    // with alpha in bit 0.
    const bool rgb555 = s.format == 8;
    for (int i = 0; i < d.height; ++i) {
        const u8* top = s.row(2 * i);
        const u8* bottom = s.row(2 * i + 1);
        u8* out = d.row(i);
        for (int j = 0; j < d.width; ++j) {
            const u32 a = GraLoad16(top + 4 * j), b = GraLoad16(top + 4 * j + 2);
            const u32 c = GraLoad16(bottom + 4 * j), e = GraLoad16(bottom + 4 * j + 2);
            u32 v;
            if (rgb555) {
                // Rounds down in each row and again between the rows, so red and blue can end up
                // below green: 3 and 0 over 1 and 0 give 0 here, but 1 by the single division used
                // for green.
                auto pairs = [&](int shift) {
                    const u32 topPair = ((a >> shift) & 31) + ((b >> shift) & 31);
                    const u32 bottomPair = ((c >> shift) & 31) + ((e >> shift) & 31);
                    return ((topPair >> 1) + (bottomPair >> 1)) >> 1;
                };
                const u32 g = (((a >> 5) & 31) + ((b >> 5) & 31) + ((c >> 5) & 31) + ((e >> 5) & 31)) >> 2;
                v = (pairs(10) << 10) | (g << 5) | pairs(0);
            } else {
                // Each value is divided before the sum, so four times 31 gives 28, while green,
                // summed first, stays at 31.
                auto quarters = [&](int shift) {
                    return (((a >> shift) & 31) >> 2) + (((b >> shift) & 31) >> 2) + (((c >> shift) & 31) >> 2) +
                           (((e >> shift) & 31) >> 2);
                };
                const u32 g = (((a >> 6) & 31) + ((b >> 6) & 31) + ((c >> 6) & 31) + ((e >> 6) & 31)) >> 2;
                // Set only when all four pixels have the bit: 4 >> 2 is 1, 3 >> 2 is 0.
                const u32 alpha = ((a & 1) + (b & 1) + (c & 1) + (e & 1)) >> 2;
                v = (quarters(11) << 11) | (g << 6) | (quarters(1) << 1) | alpha;
            }
            GraStore16(out + 2 * j, static_cast<u16>(v));
        }
    }
}

#if defined(__SSE2__)
// Four output pixels from eight source pixels of two rows: the bytes widened to 16 bits, the rows
// added, then each pixel's neighbour to its right.
void HalveFour32(const u8* top, const u8* bottom, u8* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
    const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 16));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 16));
    // Pixels 0-1, 2-3, 4-5, 6-7 of both rows summed, 16 bits a byte.
    const __m128i p01 = _mm_add_epi16(_mm_unpacklo_epi8(t0, zero), _mm_unpacklo_epi8(b0, zero));
    const __m128i p23 = _mm_add_epi16(_mm_unpackhi_epi8(t0, zero), _mm_unpackhi_epi8(b0, zero));
    const __m128i p45 = _mm_add_epi16(_mm_unpacklo_epi8(t1, zero), _mm_unpacklo_epi8(b1, zero));
    const __m128i p67 = _mm_add_epi16(_mm_unpackhi_epi8(t1, zero), _mm_unpackhi_epi8(b1, zero));
    // Puts pixels 0 and 2 beside 1 and 3 and adds them, which completes the sums of output pixels
    // 0 and 1. A sum is at most 4 * 255 = 1020, so it fits 16 bits, and after the shift by 2 the
    // packing has nothing to clamp.
    const __m128i q0 = _mm_add_epi16(_mm_unpacklo_epi64(p01, p23), _mm_unpackhi_epi64(p01, p23));
    const __m128i q1 = _mm_add_epi16(_mm_unpacklo_epi64(p45, p67), _mm_unpackhi_epi64(p45, p67));
    const __m128i packed = _mm_packus_epi16(_mm_srli_epi16(q0, 2), _mm_srli_epi16(q1, 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
}
#endif

void Halve32(const GrasterDesc& s, GrasterDesc& d)
{
    for (int i = 0; i < d.height; ++i) {
        const u8* top = s.row(2 * i);
        const u8* bottom = s.row(2 * i + 1);
        u8* out = d.row(i);
        int j = 0;
#if defined(__SSE2__)
        // Four output pixels use up eight source pixels, hence 32 bytes a row against 16. At a
        // width of 6 the loop below makes the last two.
        for (; j + 4 <= d.width; j += 4, top += 32, bottom += 32, out += 16)
            HalveFour32(top, bottom, out);
#endif
        for (; j < d.width; ++j, top += 8, bottom += 8, out += 4)
            for (int k = 0; k < 4; ++k)
                out[k] = static_cast<u8>((top[k] + top[k + 4] + bottom[k] + bottom[k + 4]) >> 2);
    }
}

void Nearest(const GrasterDesc& s, GrasterDesc& d, double rx, double ry)
{
    const int bpp = s.bytesPerPixel;
    for (int i = 0; i < d.height; ++i) {
        // Rounding down picks the pixel at the start of the stretch an output pixel covers: from 5
        // columns to 2 the ratio is 2.5, and columns 0 and 2 are taken.
        const u8* in = s.row(static_cast<int>(std::floor(ry * i)));
        u8* out = d.row(i);
        for (int j = 0; j < d.width; ++j)
            std::memcpy(out + j * bpp, in + static_cast<int>(std::floor(rx * j)) * bpp, bpp);
    }
}

void Box32(const GrasterDesc& s, GrasterDesc& d, double rx, double ry)
{
    for (int i = 0; i < d.height; ++i) {
        const int r0 = static_cast<int>(std::floor(ry * i));
        int r1 = static_cast<int>(std::floor(ry * (i + 1)));
        // When enlarging, the stretch can be empty: at a ratio of 0.5 output row 0 spans 0 to 0.
        // One row is then taken, which also keeps n from becoming 0. Columns follow the same rule.
        if (r1 <= r0)
            r1 = r0 + 1;
        u8* out = d.row(i);
        for (int j = 0; j < d.width; ++j) {
            // The end is exclusive, so neighbouring blocks share no column when shrinking: 5
            // columns to 2 gives 0 to 1 and 2 to 4.
            const int c0 = static_cast<int>(std::floor(rx * j));
            int c1 = static_cast<int>(std::floor(rx * (j + 1)));
            if (c1 <= c0)
                c1 = c0 + 1;
            u32 sums[4] = {0, 0, 0, 0};
            for (int r = r0; r < r1; ++r)
                for (int c = c0; c < c1; ++c)
                    for (int k = 0; k < 4; ++k)
                        sums[k] += s.pixel(c, r)[k];
            const u32 n = static_cast<u32>((r1 - r0) * (c1 - c0));
            for (int k = 0; k < 4; ++k)
                out[4 * j + k] = static_cast<u8>(sums[k] / n);
        }
    }
}

} // namespace

// Fills destination from source at the destination's size. Unequal pixel sizes, an empty side or a
// pixel size other than 2, 3 or 4 bytes leave it untouched, without a report.
void GraScale(const GrasterDesc& source, GrasterDesc& destination)
{
    const int bpp = source.bytesPerPixel;
    if (bpp != destination.bytesPerPixel || destination.width <= 0 || destination.height <= 0 ||
        source.width <= 0 || source.height <= 0)
        return;
    const double rx = static_cast<double>(source.width) / destination.width;
    const double ry = static_cast<double>(source.height) / destination.height;
    // An odd destination width does not count as halving. For 4-byte pixels the result is the
    // same, since Box32 then averages the same 2 by 2 blocks; 2-byte pixels are picked by Nearest
    // instead of averaged.
    const bool halving = source.width == 2 * destination.width && source.height == 2 * destination.height &&
                         source.width >= 4 && source.height >= 2 && destination.width % 2 == 0;
    switch (bpp) {
    case 2:
        if (halving)
            Halve16(source, destination);
        else
            Nearest(source, destination, rx, ry);
        break;
    case 3: Nearest(source, destination, rx, ry); break;
    case 4:
        if (halving)
            Halve32(source, destination);
        else
            Box32(source, destination, rx, ry);
        break;
    default: break;
    }
}

// Replaces the view's pixels by a scaled copy with tightly packed rows. The view must own its data
// from new[], as the old block is released with delete[], and other views into that block become
// invalid.
void GraResize(GrasterDesc& view, int width, int height)
{
    const int bpp = view.bytesPerPixel;
    if (view.width == width && view.height == height && view.stride == width * bpp)
        return;
    // Divides instead of multiplying, so the test itself cannot overflow. For 4-byte pixels 32768
    // by 16384 would be exactly 2^31 bytes: 131072 a row exceeds the limit of 131071, and the view
    // stays as it is.
    if (width < 0 || height < 0 || (height > 0 && s64(width) * bpp > ((s64(1) << 31) - 1) / height))
        return;
    const int size = width * bpp * height;
    GrasterDesc resized = view;
    resized.width = width;
    resized.height = height;
    resized.stride = width * bpp;
    resized.dataSize = size;
    resized.data = ZAMTA_NEW_TAG("uint8[ dataSize ]", SystemNew, false) u8[size];
    GraScale(view, resized);
    // Only now, because GraScale has just read from the old block.
    delete[] view.data;
    view = resized;
}

PoGraster* NewGrasterPow2(int width, int height, GrasterDesc& view, int format, int& paddedWidth, int& paddedHeight)
{
    auto pow2 = [](int v) {
        int p = 1;
        // 100 gives 128, and 0 or 1 gives 1. The bound of 2^30 keeps the shift within an int.
        while (p < v && p < (1 << 30))
            p <<= 1;
        return p;
    };
    paddedWidth = pow2(width);
    paddedHeight = pow2(height);
    PoGraster* raster = NewGraster(paddedWidth, paddedHeight, format, StringIdNull);
    // The view covers the top left width by height part of the padded raster. When no raster could
    // be made the view is not written, though the padded sizes are.
    if (raster != nullptr)
        GraSubDesc(raster->desc(), view, 0, 0, width, height);
    return raster;
}

// Turns the source around its centre by sending each pixel to its new place. Destination pixels
// that none reaches keep their content, so the caller has to prepare them, and pixels that would
// land outside the source's width and height are dropped.
void GraRotate(const GrasterDesc& source, GrasterDesc& destination, double angle, int key)
{
    const int bpp = source.bytesPerPixel;
    if ((bpp != 2 && bpp != 4) || destination.bytesPerPixel != bpp || destination.width < source.width ||
        destination.height < source.height)
        return;
    const int w = source.width, h = source.height;
    const int cx = w / 2, cy = h / 2;
    const double sn = std::sin(angle), cs = std::cos(angle);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const u8* p = source.pixel(c, r);
            // -1 means no key. Otherwise pixels equal to it are skipped, and for 2-byte pixels
            // only its low 16 bits are compared.
            if (key != -1) {
                if (bpp == 2 && GraLoad16(p) == static_cast<u16>(key))
                    continue;
                if (bpp == 4 && GraLoad32(p) == static_cast<u32>(key))
                    continue;
            }
            const int u = c - cx, v = r - cy;
            // At a quarter turn sn is 1, so the pixel one column right of the centre (u = 1, v =
            // 0) lands one row further down the raster.
            const int row = cy + static_cast<int>(std::floor(u * sn + v * cs));
            const int column = cx + static_cast<int>(std::floor(u * cs - v * sn));
            if (row >= 0 && row < h && column >= 0 && column < w)
                std::memcpy(destination.pixel(column, row), p, bpp);
        }
    }
}

// Adds a constant to each of the four bytes and stops at 255: 200 + 100 gives 255. Only the low
// byte of an addend counts, so -1 adds 255 and does not subtract. Source and destination may be
// the same view, as a pixel depends on itself alone.
void GraAddRgbaSaturated(const GrasterDesc& source, GrasterDesc& destination, int add0, int add1, int add2, int add3)
{
    if (source.bytesPerPixel != 4 || destination.bytesPerPixel != 4 || destination.width < source.width ||
        destination.height < source.height)
        return;
    const u32 add[4] = {u32(add0) & 0xFF, u32(add1) & 0xFF, u32(add2) & 0xFF, u32(add3) & 0xFF};
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) {
            const u8* s = source.pixel(x, y);
            u8* d = destination.pixel(x, y);
            for (int k = 0; k < 4; ++k) {
                const u32 v = s[k] + add[k];
                d[k] = static_cast<u8>(v > 255 ? 255 : v);
            }
        }
}

namespace {

// The blur's scratch raster: grows to the largest request, never freed.
PoGraster* sBlurScratch = nullptr;

GrasterDesc BlurScratch(int width, int height)
{
    if (sBlurScratch == nullptr || sBlurScratch->desc().width < width || sBlurScratch->desc().height < height) {
        // The raster stays for later callers, whatever domain they run in, so it is made in the
        // system scope.
        FidSystemScope system;
        int w = width, h = height;
        if (sBlurScratch != nullptr) {
            // Each side keeps its largest value: 100 by 20 followed by 50 by 60 gives 100 by 60,
            // so alternating requests do not reallocate every time.
            w = std::max(w, sBlurScratch->desc().width);
            h = std::max(h, sBlurScratch->desc().height);
            sBlurScratch->deleteMe();
        }
        sBlurScratch = NewGraster(w, h, 5, StringIdNull);
    }
    GrasterDesc view;
    GraSubDesc(sBlurScratch->desc(), view, 0, 0, width, height);
    return view;
}

// One pass: the alpha of source, softened, into destination's alpha bytes.
void BlurPass(const GrasterDesc& s, GrasterDesc& d)
{
    const int w = s.width, h = s.height;
    for (int y = 0; y < h; ++y) {
        // At the border the pixel's own row or column stands in for the missing neighbour, so
        // edges do not fade.
        const u8* up = s.row(y > 0 ? y - 1 : y);
        const u8* mid = s.row(y);
        const u8* down = s.row(y + 1 < h ? y + 1 : y);
        u8* out = d.row(y);
        for (int x = 0; x < w; ++x) {
            const int l = 4 * (x > 0 ? x - 1 : x) + 3, c = 4 * x + 3, r = 4 * (x + 1 < w ? x + 1 : x) + 3;
            // The weights are 4 for the centre, 2 for the sides and 1 for the corners, 16 in all,
            // and the 8 added below rounds to nearest. A lone 255 among zeros becomes 64, its side
            // neighbours 32 and its corner neighbours 16. Source and destination must be different
            // memory, as neighbours are still read after a pixel is written.
            const u32 sum = 4 * mid[c] + 2 * (mid[l] + mid[r] + up[c] + down[c]) + up[l] + up[r] + down[l] + down[r];
            out[c] = static_cast<u8>((sum + 8) >> 4);
        }
    }
}

} // namespace

void GraBlurAlpha(GrasterDesc& raster, int passes)
{
    if (raster.format != 5 || passes <= 0 || raster.width <= 0 || raster.height <= 0)
        return;
    GrasterDesc scratch = BlurScratch(raster.width, raster.height);
    if (scratch.data == nullptr)
        return;
    // The result has to end in raster. An odd count therefore starts with one pass from a copy,
    // and the remaining passes go in pairs, out to the scratch and back: 3 passes are one from the
    // copy and one pair.
    if (passes % 2 == 1) {
        for (int y = 0; y < raster.height; ++y)
            std::memcpy(scratch.row(y), raster.row(y), static_cast<size_t>(raster.width) * 4);
        BlurPass(scratch, raster);
    }
    for (int i = 0; i < passes / 2; ++i) {
        // The scratch's colour bytes may hold anything here, since a pass reads and writes alpha
        // only.
        BlurPass(raster, scratch);
        BlurPass(scratch, raster);
    }
}

namespace {

// The tables of the 1-5-5-5 mask path: channels of a value times n / 108, n = 0 to 108.
struct MaskTable
{
    bool made = false;
    u16 value = 0;
    u16 entries[109];

    const u16* get(u16 v)
    {
        // The table is rebuilt only when the value changes, also across calls. made tells a table
        // not yet filled from one for the value 0.
        if (!made || v != value) {
            made = true;
            value = v;
            for (u32 n = 0; n <= 108; ++n) {
                // A channel of 31 at n = 54 gives 15, as the division rounds down.
                const u32 r = ((v >> 10) & 31) * n / 108, g = ((v >> 5) & 31) * n / 108, b = (v & 31) * n / 108;
                entries[n] = static_cast<u16>((r << 10) | (g << 5) | b);
            }
        }
        return entries;
    }
};

// Two tables, because the mask drawer uses both at once and a get for another value overwrites the
// entries.
MaskTable sBackgroundTable;
MaskTable sColorTable;

// The mask drawer's working memory: rows of covered cells with a border of one, the column sums of
// one output row and the coverages of its pixels. Grows to the widest mask, never freed.
u8* sMaskScratch = nullptr;
size_t sMaskScratchSize = 0;

u8* MaskScratch(size_t size)
{
    // Growing drops the old contents, so earlier pointers end with a larger request and each call
    // has to fill what it reads.
    if (size > sMaskScratchSize) {
        FidSystemScope system;
        delete[] sMaskScratch;
        sMaskScratch = ZAMTA_NEW_TAG("u8[ size ]", SystemNew, true) u8[size];
        sMaskScratchSize = size;
    }
    return sMaskScratch;
}

// out[cx] = 1 where the 16-bit cell cx of a mask row is not 0, else 0.
void CoveredCells(const u8* row, int width, u8* out)
{
    int cx = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    for (; cx + 16 <= width; cx += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * cx));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * cx + 16));
        // The comparison gives -1 for an empty cell, which the signed packing keeps as a byte of
        // 0xFF; the and-not below then leaves 1 only for the others.
        const __m128i empty = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + cx), _mm_andnot_si128(empty, one));
    }
#endif
    for (; cx < width; ++cx)
        out[cx] = (row[2 * cx] | row[2 * cx + 1]) != 0;
}

// The weights of the cells around an output pixel's 3-by-3 block, columns -1 to 3 by rows -1 to 3:
//   0 3  4 3 0
//   3 6  8 6 3
//   4 8 12 8 4
//   3 6  8 6 3
//   0 3  4 3 0
// Per grid column, from the five rows g[0] to g[4] (e = g0 + g4, s = g1 + g3, m = g2): the sums a
// column weighs as a ring column (-1, 3: 3s + 4m), a block edge column (0, 2: 3e + 6s + 8m) and the
// middle column (1: 4e + 8s + 12m). n is a multiple of 16.
void ColumnSums(const u8* const g[5], int n, u8* ring, u8* edge, u8* middle)
{
    int k = 0;
#if defined(__SSE2__)
    const auto at = [](const u8* p, int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)); };
    // Since n is a multiple of 16, this loop does all the work and the plain one below finds
    // nothing left.
    for (; k < n; k += 16) {
        const __m128i e = _mm_add_epi8(at(g[0], k), at(g[4], k));
        const __m128i s = _mm_add_epi8(at(g[1], k), at(g[3], k));
        const __m128i m = at(g[2], k);
        const __m128i s2 = _mm_add_epi8(s, s), m2 = _mm_add_epi8(m, m), e2 = _mm_add_epi8(e, e);
        const __m128i m4 = _mm_add_epi8(m2, m2);
        // r is the ring sum 3s + 4m. Twice r is the 6s + 8m of the edge sum, and the middle adds
        // another 2s + 4m to reach 8s + 12m. With cells of 0 or 1 the sums stay within 10, 26 and
        // 36, so bytes are wide enough.
        const __m128i r = _mm_add_epi8(_mm_add_epi8(s2, s), m4);
        const __m128i r2 = _mm_add_epi8(r, r);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ring + k), r);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(edge + k), _mm_add_epi8(_mm_add_epi8(e2, e), r2));
        const __m128i mid = _mm_add_epi8(_mm_add_epi8(_mm_add_epi8(e2, e2), r2), _mm_add_epi8(s2, m4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(middle + k), mid);
    }
#endif
    for (; k < n; ++k) {
        const int e = g[0][k] + g[4][k], s = g[1][k] + g[3][k], m = g[2][k];
        ring[k] = static_cast<u8>(3 * s + 4 * m);
        edge[k] = static_cast<u8>(3 * e + 6 * s + 8 * m);
        middle[k] = static_cast<u8>(4 * e + 8 * s + 12 * m);
    }
}

// sums[k] = the coverage of a block whose left column is grid column k (k = 1 to n), 0 to 108.
void BlockSums(const u8* ring, const u8* edge, const u8* middle, int n, u8* sums)
{
    int k = 1;
#if defined(__SSE2__)
    const auto at = [](const u8* p, int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)); };
    // The last group may run up to 15 places past n, in reading and in writing; the spare group of
    // 16 at the end of each row makes room for it. A fully covered neighbourhood gives 2 * 10 + 2
    // * 26 + 36 = 108.
    for (; k <= n; k += 16) {
        const __m128i a = _mm_add_epi8(at(ring, k - 1), at(ring, k + 3));
        const __m128i b = _mm_add_epi8(at(edge, k), at(edge, k + 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + k), _mm_add_epi8(_mm_add_epi8(a, b), at(middle, k + 1)));
    }
#endif
    for (; k <= n; ++k)
        sums[k] = static_cast<u8>(ring[k - 1] + edge[k] + middle[k + 1] + edge[k + 2] + ring[k + 3]);
}

#if defined(__SSE2__)
// Four format-5 pixels blended towards the colour by their coverages m (0 to 255, one a byte of m4,
// the first pixel's lowest): each colour byte (m c + (255 - m) p) >> 8; alpha the larger of its own
// and m with Max, else kept.
template <bool Max>
void BlendMaskFour(u8* p, u32 m4, __m128i color)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Doubling the bytes and then the 16-bit pairs spreads each coverage over the four bytes of
    // its pixel.
    const __m128i m2 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(m4)), _mm_cvtsi32_si128(static_cast<int>(m4)));
    const __m128i m = _mm_unpacklo_epi16(m2, m2); // each pixel's m in its four bytes
    const __m128i full = _mm_set1_epi16(255);
    // m c + (255 - m) p is at most 255 * 255 = 65025, which fits an unsigned 16-bit lane, so the
    // low halves of the products are enough and the shift must be the logical one.
    const auto half = [&](__m128i pixels, __m128i cover) {
        return _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(cover, color), _mm_mullo_epi16(_mm_sub_epi16(full, cover), pixels)), 8);
    };
    const __m128i colour = _mm_packus_epi16(half(_mm_unpacklo_epi8(px, zero), _mm_unpacklo_epi8(m, zero)),
                                            half(_mm_unpackhi_epi8(px, zero), _mm_unpackhi_epi8(m, zero)));
    // Selects the fourth byte of each pixel. What the blend computed there is thrown away and the
    // kept or larger alpha put in.
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i alpha = Max ? _mm_max_epu8(px, m) : px;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     _mm_or_si128(_mm_andnot_si128(alphaBytes, colour), _mm_and_si128(alphaBytes, alpha)));
}
#endif

} // namespace

// Draws one colour through a mask that has 3 by 3 cells for each output pixel: a 30 by 21 mask
// covers 10 by 7 pixels from x, y on, and surplus columns or rows make no pixel. Parts outside the
// destination are clipped.
void GraDrawSupersampledMask(const GrasterDesc& mask, GrasterDesc& destination, int x, int y, u32 rgb, int,
                             int colorMode, int alphaMode)
{
    int ow = mask.width / 3, oh = mask.height / 3;
    if (ow <= 0 || oh <= 0)
        return;
    GrasterDesc m = mask;
    // The sums are formed in 64 bits, so a large x or y cannot wrap around and pass as inside.
    if (!(x >= 0 && y >= 0 && s64(x) + ow <= destination.width && s64(y) + oh <= destination.height)) {
        GraPointRect clipped;
        GraRectClip({x, y, ow, oh}, destination.width, destination.height, clipped);
        if (clipped.width <= 0 || clipped.height <= 0)
            return;
        // Three cells go with each clipped pixel: at x = -2 the mask starts at its column 6.
        GraSubDesc(mask, m, 3 * (clipped.x - x), 3 * (clipped.y - y), 3 * clipped.width, 3 * clipped.height);
        x = clipped.x;
        y = clipped.y;
        ow = clipped.width;
        oh = clipped.height;
    }
    const bool maskReadable = mask.format == 8;
    const bool both1555 = maskReadable && destination.format == 8;
    const int f = destination.format;
    const bool replaceCopy = colorMode == GraColorModeReplace && alphaMode == GraAlphaModeCopy;
    const bool blendKeep = colorMode == GraColorModeBlend && alphaMode == GraAlphaModeKeep;
    const bool blendMax = colorMode == GraColorModeBlend && alphaMode == GraAlphaModeMax;
    // Format 5 draws only the three mode pairs above; formats 6 to 8 do not look at the modes, and
    // other formats draw nothing.
    if (!both1555 && ((f == 5 && !replaceCopy && !blendKeep && !blendMax) || f < 5 || f > 8))
        return;
    const int mw = m.width, mh = m.height;
    // The grid: mask column c and row r at grid column c + 1 and row r + 1, 1 where covered; its
    // border is empty when both are 1-5-5-5, else the nearest cell of the mask (the block's own row or
    // column). Rows are padded with zeros to whole groups of 16 and one group more. Output row j reads
    // grid rows 3 j to 3 j + 4; they are made as the rows go down, into eight rotating rows, so that
    // the working memory stays small whatever the mask's height.
    const int gw = (mw + 2 + 15) / 16 * 16 + 16;
    // Twelve rows: the eight rotating ones, then ring, edge, middle and sums.
    u8* scratch = MaskScratch(12 * static_cast<size_t>(gw));
    u8* ring = scratch + 8 * static_cast<size_t>(gw);
    u8* edge = ring + gw;
    u8* middle = edge + gw;
    u8* sums = middle + gw;
    const auto gridRow = [&](int r) { return scratch + static_cast<size_t>(r & 7) * gw; };
    int made = 0; // grid rows made so far
    const auto makeRow = [&](int r) {
        u8* out = gridRow(r);
        if (both1555 && (r == 0 || r == mh + 1)) {
            std::memset(out, 0, static_cast<size_t>(gw));
            return;
        }
        // The clamp makes grid row 0 repeat the first mask row and row mh + 1 the last.
        CoveredCells(m.row(std::clamp(r - 1, 0, mh - 1)), mw, out + 1);
        out[0] = both1555 ? 0 : out[1];
        out[mw + 1] = both1555 ? 0 : out[mw];
        // The padding: 16 to 31 bytes.
#if defined(__SSE2__)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + mw + 2), _mm_setzero_si128());
        // Together with the store above, this covers a padding of 16 to 31 bytes; the two overlap
        // and neither passes the end of the row.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + gw - 16), _mm_setzero_si128());
#else
        std::memset(out + mw + 2, 0, static_cast<size_t>(gw - mw - 2));
#endif
    };
    // A mask of another format counts as coverage 0 throughout: the sums are cleared once and
    // coverRow leaves them alone.
    if (!maskReadable)
        std::memset(sums, 0, static_cast<size_t>(gw));
    // Coverage of output row j, 0 to 108 per pixel: pixel i's at cover[3 i].
    const u8* cover = sums + 1;
    const auto coverRow = [&](int j) {
        if (!maskReadable)
            return;
        // Output rows have to be asked for in rising order. Row 0 makes grid rows 0 to 4; row 1
        // reads 3 to 7 and makes only 5 to 7, as 3 and 4 are still in their slots.
        for (; made <= 3 * j + 4; ++made)
            makeRow(made);
        const u8* g[5];
        for (int t = 0; t < 5; ++t)
            g[t] = gridRow(3 * j + t);
        ColumnSums(g, gw, ring, edge, middle);
        BlockSums(ring, edge, middle, 3 * ow - 2, sums);
    };
    const u32 cr = Channel(rgb, 16), cg = Channel(rgb, 8), cb = Channel(rgb, 0);
    if (both1555) {
        // Read at the centre of the area before anything is drawn, as a guess at the most frequent
        // pixel. Pixels equal to it use the table and others are calculated with the same formula,
        // so the guess affects speed and not the result.
        const u16 background = GraLoad16(destination.pixel(x + ow / 2, y + oh / 2));
        const u16* bg = sBackgroundTable.get(background);
        const u16* fg = sColorTable.get(GraRgbToRgb555(rgb));
        for (int j = 0; j < oh; ++j) {
            coverRow(j);
            u8* p = destination.pixel(x, y + j);
            for (int i = 0; i < ow; ++i, p += 2) {
                const int k = cover[3 * i];
                const u16 pixel = GraLoad16(p);
                u32 base;
                if (pixel == background) {
                    base = bg[108 - k];
                } else {
                    const u32 n = static_cast<u32>(108 - k);
                    base = ((((pixel >> 10) & 31) * n / 108) << 10) | ((((pixel >> 5) & 31) * n / 108) << 5) |
                           ((pixel & 31) * n / 108);
                }
                // Both shares are rounded down and their weights add up to 108, so no channel
                // exceeds 31 or carries into the next: 31 over 31 at k = 54 gives 15 + 15 = 30.
                GraStore16(p, static_cast<u16>(base + fg[k]));
            }
        }
        return;
    }
    // Coverage 0 to 108 as 0 to 255.
    static const auto kCover255 = [] {
        std::array<u8, 109> t{};
        // 54 becomes 127 and 108 becomes 255.
        for (u32 k = 0; k <= 108; ++k)
            t[k] = static_cast<u8>(k * 255 / 108);
        return t;
    }();
    const u32 color[3] = {cr, cg, cb};
    for (int j = 0; j < oh; ++j) {
        coverRow(j);
        const u8* k = cover;
        u8* p = destination.pixel(x, y + j);
        int i = 0;
#if defined(__SSE2__)
        if (f == 5 && !replaceCopy) {
            // The arguments run from the highest lane to the lowest, so red lies in the first
            // byte's lane, as in the pixel, and the alpha lanes are 0.
            const __m128i c = _mm_set_epi16(0, static_cast<short>(cb), static_cast<short>(cg), static_cast<short>(cr), 0,
                                            static_cast<short>(cb), static_cast<short>(cg), static_cast<short>(cr));
            // Coverages lie three apart, one for each block of three columns, so four pixels
            // advance k by 12.
            for (; i + 4 <= ow; i += 4, p += 16, k += 12) {
                const u32 m4 = u32(kCover255[k[0]]) | (u32(kCover255[k[3]]) << 8) | (u32(kCover255[k[6]]) << 16) |
                               (u32(kCover255[k[9]]) << 24);
                if (blendMax)
                    BlendMaskFour<true>(p, m4, c);
                else
                    BlendMaskFour<false>(p, m4, c);
            }
        }
#endif
        for (; i < ow; ++i, p += destination.bytesPerPixel, k += 3) {
            const u32 cov = kCover255[*k];
            // The colour is stored even at coverage 0; the shape of the mask is in the alpha
            // alone.
            if (f == 5 && replaceCopy) {
                p[0] = static_cast<u8>(cr);
                p[1] = static_cast<u8>(cg);
                p[2] = static_cast<u8>(cb);
                p[3] = static_cast<u8>(cov);
            } else if (f == 5) {
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<u8>((cov * color[c] + (255 - cov) * p[c]) >> 8);
                if (blendMax && cov > p[3])
                    p[3] = static_cast<u8>(cov);
            } else if (f == 6) {
                // Format 6 holds its colour bytes the other way round, red in p[2], and its fourth
                // byte is set to 0.
                for (int c = 0; c < 3; ++c)
                    p[2 - c] = static_cast<u8>((cov * color[c] + (255 - cov) * p[2 - c]) >> 8);
                p[3] = 0;
            } else if (f == 7) {
                // No blending here: the colour is stored at each pixel and the coverage only
                // counts as above 128 or not. 55 of 108 cells' weight gives 129 and passes, 54
                // gives 127 and does not.
                GraStore16(p, GraRgbaTo5551(GraRgbToRgba(rgb), cov > 128));
            } else {
                const u16 px = GraLoad16(p);
                const u32 channels[3] = {Expand5(px >> 10), Expand5(px >> 5), Expand5(px)};
                u32 out = 0;
                for (int c = 0; c < 3; ++c)
                    out = (out << 5) | (((cov * color[c] + (255 - cov) * channels[c]) >> 11) & 31);
                GraStore16(p, static_cast<u16>(out));
            }
        }
    }
}
