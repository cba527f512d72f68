/*
 * Converts pixels between the raster formats and draws into them: copies, keyed and blended blits,
 * tiling, rectangles, lines and triangles. GraConvert picks one conversion per format pair and
 * runs it over the source's area. The keyed, transparent and blending blits clip source and
 * destination to two views of equal size before touching a pixel. The solid rectangle fills end in
 * GraFillRectRaw, which packs the colour into the target format once and then copies bytes. A
 * request with an unsupported format returns without drawing. Two pieces of state outlive a call
 * and are shared between calls: the lazily built 1-5-5-5 table and the triangle filler's column
 * buffer.
 */
#include "Gra/GraPixels.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

LogFacilityHandle sLog(u"Graphics");

// The three low bits stay 0, so 31 becomes 248 and not 255. Shifting right by 3 gives the five
// bits back exactly.
u32 Expand5(u32 v) { return (v & 31) << 3; }

// Format-7 and format-8 pixels as RGBA words (alpha as given).
u32 From5551(u16 p, u32 alpha) { return Expand5(p >> 11) | (Expand5(p >> 6) << 8) | (Expand5(p >> 1) << 16) | (alpha << 24); }
// The mask in Expand5 also discards bit 15, which p >> 10 leaves in bit 5 of its argument.
u32 From1555(u16 p, u32 alpha) { return Expand5(p >> 10) | (Expand5(p >> 5) << 8) | (Expand5(p) << 16) | (alpha << 24); }
// Format-6 stored word 0x00RRGGBB to RGBA word.
u32 BgrxToRgba(u32 w, u32 alpha) { return ((w >> 16) & 0xFF) | (w & 0xFF00) | ((w & 0xFF) << 16) | (alpha << 24); }
// RGBA word to the format-6 stored word, X = 0.
u32 RgbaToBgrx(u32 rgba) { return ((rgba & 0xFF) << 16) | (rgba & 0xFF00) | ((rgba >> 16) & 0xFF); }

// Runs f(sourcePixel, destinationPixel) over width by height pixels.
template <class F>
void ForEachPixel(const GrasterDesc& s, GrasterDesc& d, int width, int height, F f)
{
    // Pixels are visited left to right, top to bottom, and each view steps by its own pixel size,
    // so the two formats may differ in width. Views that share memory depend on this order.
    for (int y = 0; y < height; ++y) {
        const u8* sp = s.row(y);
        u8* dp = d.row(y);
        for (int x = 0; x < width; ++x, sp += s.bytesPerPixel, dp += d.bytesPerPixel)
            f(sp, dp);
    }
}

// The rule converting one pixel, or null for a pair without one.
using PixelRule = void (*)(const u8* s, u8* d, u32 threshold, s64 key);

// Red and green both come from the second byte, blue from the first, and alpha is the second byte
// inverted: the bytes 10, 200 become R 200, G 200, B 10, A 55.
void Rule2To5(const u8* s, u8* d, u32, s64) { d[0] = s[1]; d[1] = s[1]; d[2] = s[0]; d[3] = static_cast<u8>(255 - s[1]); }
// The same colour as Rule2To5, with blue stored first and the fourth byte 0 in place of alpha.
void Rule2To6(const u8* s, u8* d, u32, s64) { d[0] = s[0]; d[1] = s[1]; d[2] = s[1]; d[3] = 0; }
void Rule5To6(const u8* s, u8* d, u32, s64) { d[0] = s[2]; d[1] = s[1]; d[2] = s[0]; d[3] = 0; }
// The alpha bit is set only when alpha is strictly above the low byte of the threshold. With 127,
// alpha 128 is opaque and 127 is transparent; with 255 no pixel is opaque.
void Rule5To7(const u8* s, u8* d, u32 threshold, s64)
{
    GraStore16(d, GraRgbaTo5551(GraLoad32(s), s[3] > (threshold & 0xFF)));
}
void Rule5To8(const u8* s, u8* d, u32, s64) { GraStore16(d, GraRgbaTo1555(GraLoad32(s))); }
// A key of -1 means no key. Otherwise the key is compared with the whole stored word, fourth byte
// included, and a match becomes 0, which is black with alpha 0. Pixels that don't match get alpha
// 255.
void Rule6To5(const u8* s, u8* d, u32, s64 key)
{
    const u32 w = GraLoad32(s);
    GraStore32(d, key != -1 && w == static_cast<u32>(key) ? 0 : BgrxToRgba(w, 255));
}
void Rule6To7(const u8* s, u8* d, u32, s64 key)
{
    const u32 w = GraLoad32(s);
    GraStore16(d, key != -1 && w == static_cast<u32>(key) ? 0 : GraRgbaTo5551(BgrxToRgba(w, 255), true));
}
void Rule6To8(const u8* s, u8* d, u32, s64) { GraStore16(d, GraRgbaTo1555(BgrxToRgba(GraLoad32(s), 255))); }
// The single alpha bit widens to 0 or 255; the colour of a transparent pixel is kept.
void Rule7To5(const u8* s, u8* d, u32, s64)
{
    const u16 p = GraLoad16(s);
    GraStore32(d, From5551(p, (p & 1) ? 255 : 0));
}
void Rule7To6(const u8* s, u8* d, u32, s64) { GraStore32(d, RgbaToBgrx(From5551(GraLoad16(s), 0))); }
// Dropping the lowest bit, the alpha, moves the three colour fields to their 1-5-5-5 places and
// leaves bit 15 at 0.
void Rule7To8(const u8* s, u8* d, u32, s64) { GraStore16(d, static_cast<u16>(GraLoad16(s) >> 1)); }
// The key is cut to five bits per channel, so RGB keys that differ only in the low three bits of a
// channel match the same pixels. The reduced key has bit 15 clear, so a pixel with that bit set
// does not match.
bool KeyMatches1555(u16 p, s64 key) { return key != -1 && p == GraRgbToRgb555(static_cast<u32>(key)); }
void Rule8To6(const u8* s, u8* d, u32, s64) { GraStore32(d, RgbaToBgrx(From1555(GraLoad16(s), 0))); }
// The shift pushes bit 15 out and makes room for the alpha bit, which is set: red 0x7C00 becomes
// 0xF801. A pixel matching the key becomes 0, losing both colour and alpha.
void Rule8To7(const u8* s, u8* d, u32, s64 key)
{
    const u16 p = GraLoad16(s);
    GraStore16(d, KeyMatches1555(p, key) ? 0 : static_cast<u16>((p << 1) | 1));
}

// Converts the source's pixels with one rule (inlined into the row loop).
using Conversion = void (*)(const GrasterDesc& s, GrasterDesc& d, u32 threshold, s64 key);

// The loop covers the source's size, so the destination must be at least as large; GraConvert
// checks that beforehand. Destination pixels beyond that area are not written.
template <PixelRule Rule>
void ConvertWith(const GrasterDesc& s, GrasterDesc& d, u32 threshold, s64 key)
{
    ForEachPixel(s, d, s.width, s.height, [&](const u8* sp, u8* dp) { Rule(sp, dp, threshold, key); });
}

// 1-5-5-5 to RGBA words by table (bit 15 ignored).
const u32* Rgba1555Table()
{
    // Built on the first call. The language makes initialisation of a function-local static wait
    // for one thread to finish, so decoders on several threads see a complete table. It takes 128
    // KB.
    static const struct Table
    {
        u32 words[32768];
        Table()
        {
            for (u32 p = 0; p < 32768; ++p)
                words[p] = From1555(static_cast<u16>(p), 255);
        }
    } table;
    return table.words;
}

// Does the work of a per-pixel rule with a table lookup and reduces the key once, before the
// loops. The key test uses all 16 bits, while the lookup masks bit 15 off to stay within the 32768
// entries.
void Convert8To5(const GrasterDesc& s, GrasterDesc& d, u32, s64 key)
{
    const u32* table = Rgba1555Table();
    const bool keyed = key != -1;
    const u16 k = keyed ? GraRgbToRgb555(static_cast<u32>(key)) : 0;
    for (int y = 0; y < s.height; ++y) {
        const u8* sp = s.row(y);
        u8* dp = d.row(y);
        for (int x = 0; x < s.width; ++x, sp += 2, dp += 4) {
            const u16 p = GraLoad16(sp);
            const u32 w = keyed && p == k ? 0 : table[p & 0x7FFF];
            std::memcpy(dp, &w, 4);
        }
    }
}

Conversion ConversionRule(int from, int to)
{
    // The source format is the high hex digit and the target the low one, so 0x85 reads as format
    // 8 to format 5. Equal formats have no case because GraConvert sends them to GraBlit first.
    switch (from * 16 + to) {
    case 0x25: return ConvertWith<Rule2To5>;
    case 0x26: return ConvertWith<Rule2To6>;
    case 0x56: return ConvertWith<Rule5To6>;
    case 0x57: return ConvertWith<Rule5To7>;
    case 0x58: return ConvertWith<Rule5To8>;
    case 0x65: return ConvertWith<Rule6To5>;
    case 0x67: return ConvertWith<Rule6To7>;
    case 0x68: return ConvertWith<Rule6To8>;
    case 0x75: return ConvertWith<Rule7To5>;
    case 0x76: return ConvertWith<Rule7To6>;
    case 0x78: return ConvertWith<Rule7To8>;
    case 0x85: return Convert8To5;
    case 0x86: return ConvertWith<Rule8To6>;
    case 0x87: return ConvertWith<Rule8To7>;
    default: return nullptr;
    }
}

// Writes the RGBA word into one pixel of the format (formats 5 to 8).
void StorePixel(u8* p, int format, u32 rgba)
{
    // Formats 5 and 6 write four bytes, 7 and 8 only two. Format 7 turns alpha into one bit, set
    // from 128 upwards; formats 6 and 8 drop it.
    switch (format) {
    case 5: GraStore32(p, rgba); break;
    case 6: GraStore32(p, RgbaToBgrx(rgba)); break;
    case 7: GraStore16(p, GraRgbaTo5551(rgba, (rgba >> 24) > 127)); break;
    case 8: GraStore16(p, GraRgbaTo1555(rgba)); break;
    default: break;
    }
}

// Decoders may convert on any thread.
std::atomic<bool> g_convertRefusalLogged{false};

// The visible parts of source and of destination for a blit at (x, y).
bool ClipBoth(const GrasterDesc& source, const GrasterDesc& destination, int x, int y, GrasterDesc& s, GrasterDesc& d)
{
    // GraClipBlit moves the local x and y to the visible corner, and the destination view is then
    // cut there with the clipped size. Both views thus have the same width and height, and callers
    // can walk them with one pair of loops.
    if (!GraClipBlit(source, destination.width, destination.height, x, y, s))
        return false;
    GraSubDesc(destination, d, x, y, s.width, s.height);
    return true;
}

// Whether two views of 4-byte pixels share no byte.
bool Apart(const GrasterDesc& s, const GrasterDesc& d)
{
    // The test compares the whole spans from the lowest row to the end of the highest. Two
    // side-by-side views of one raster have interleaved rows and therefore count as not apart,
    // which only sends the caller down its pixel-by-pixel path.
    if (s.height <= 0 || s.width <= 0)
        return true;
    // Rows may run upwards in memory (a negative stride).
    const u8* s0 = std::min(s.row(0), s.row(s.height - 1));
    const u8* s1 = std::max(s.row(0), s.row(s.height - 1)) + static_cast<size_t>(s.width) * 4;
    const u8* d0 = std::min(d.row(0), d.row(d.height - 1));
    const u8* d1 = std::max(d.row(0), d.row(d.height - 1)) + static_cast<size_t>(d.width) * 4;
    // The ends are exclusive, so views that merely touch are apart.
    return s1 <= d0 || d1 <= s0;
}

// Copies the pixels of one row whose alpha is not 0 (4 bytes each); source and destination apart.
void CopyOpaqueRow(const u8* sp, u8* dp, int width)
{
    // Four source pixels are loaded before any of them is stored. If the views overlapped, a pixel
    // written in this group could not be seen by the next read, unlike in the one-by-one loop.
    int i = 0;
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= width; i += 4, sp += 16, dp += 16) {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sp));
        // A lane becomes all ones where the source's alpha byte is 0, and all zeros elsewhere.
        const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(src, alpha), zero);
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp));
        // Selects per pixel: the destination where the mask is set, the source elsewhere. A kept
        // pixel is written back with its own value.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dp),
                         _mm_or_si128(_mm_and_si128(clear, dst), _mm_andnot_si128(clear, src)));
    }
#endif
    // Finishes what the groups of four leave over, three pixels for a width of 7, or the whole row
    // without SSE2.
    for (; i < width; ++i, sp += 4, dp += 4)
        if (sp[3] != 0)
            std::memcpy(dp, sp, 4);
}

} // namespace

// The third parameter is ignored. alphaThreshold matters only for format 5 to 7, and key only for
// 6 to 5, 6 to 7, 8 to 5 and 8 to 7.
void GraConvert(const GrasterDesc& source, GrasterDesc& destination, int, int alphaThreshold, int key)
{
    if (destination.width < source.width || destination.height < source.height) {
        // exchange returns the previous value, so exactly one call logs the refusal, even when
        // several threads get here together.
        if (!g_convertRefusalLogged.exchange(true)) {
            ZLOG(sLog, 2, u"GraConvert: destination %dx%d smaller than source %dx%d\n", destination.width,
                 destination.height, source.width, source.height);
        }
        return;
    }
    // Equal formats are a plain copy, so neither the threshold nor the key has any effect.
    if (source.format == destination.format) {
        GraBlit(source, destination, 0, 0);
        return;
    }
    const Conversion convert = ConversionRule(source.format, destination.format);
    if (convert == nullptr)
        return;
    convert(source, destination, static_cast<u32>(alphaThreshold), key);
    destination.setFormat(destination.format);
}

// Turns a colour key into alpha: format 8 becomes 7 and format 6 becomes 5. The destination needs
// only the right pixel size on entry, since its format is set at the end. Each pixel is read
// before it is written and keeps its size, so conversion over the same pixels works.
void GraApplyColorKey(const GrasterDesc& source, GrasterDesc& destination, u32 key)
{
    if (destination.width < source.width || destination.height < source.height)
        return;
    if (source.format == 8) {
        if (destination.bytesPerPixel != 2)
            return;
        const u16 k = GraRgbToRgb555(key);
        ForEachPixel(source, destination, source.width, source.height, [&](const u8* s, u8* d) {
            const u16 p = GraLoad16(s);
            // A key pixel loses only its alpha bit and keeps its colour, unlike in GraConvert,
            // where it becomes 0.
            GraStore16(d, static_cast<u16>((p << 1) | (p != k ? 1 : 0)));
        });
        destination.setFormat(7);
    } else if (source.format == 6) {
        if (destination.bytesPerPixel != 4)
            return;
        ForEachPixel(source, destination, source.width, source.height, [&](const u8* s, u8* d) {
            const u32 w = GraLoad32(s);
            // The key must equal the whole stored word, fourth byte included; a match gets alpha 0
            // and keeps its colour.
            GraStore32(d, BgrxToRgba(w, w == key ? 0 : 255));
        });
        destination.setFormat(5);
    }
}

// Points outside the raster, and formats other than 5, 6 and 8, are ignored. Format 6 stores the
// word as given, top byte included, while format 5 gets alpha 255.
void GraSetPixel(GrasterDesc& raster, int x, int y, u32 rgb)
{
    if (x < 0 || y < 0 || x >= raster.width || y >= raster.height)
        return;
    u8* p = raster.pixel(x, y);
    switch (raster.format) {
    case 5: GraStore32(p, GraRgbToRgba(rgb)); break;
    case 6: GraStore32(p, rgb); break;
    case 8: GraStore16(p, GraRgbToRgb555(rgb)); break;
    default: break;
    }
}

// Returns 0 for a point outside or an unhandled format, which cannot be told from black. Five-bit
// channels come back as multiples of 8: white set in a format-8 raster reads as 0xF8F8F8.
u32 GraGetPixel(const GrasterDesc& raster, int x, int y)
{
    if (x < 0 || y < 0 || x >= raster.width || y >= raster.height)
        return 0;
    const u8* p = raster.pixel(x, y);
    switch (raster.format) {
    case 5: return RgbaToBgrx(GraLoad32(p));
    case 6: return GraLoad32(p);
    case 7: return RgbaToBgrx(From5551(GraLoad16(p), 0));
    case 8: return RgbaToBgrx(From1555(GraLoad16(p), 0));
    default: return 0;
    }
}

bool GraClipBlit(const GrasterDesc& source, int width, int height, int& x, int& y, GrasterDesc& clipped)
{
    const int w = source.width;
    const int h = source.height;
    // The sums are 64-bit so that a position near the int limit plus the size cannot wrap and pass
    // the test. An empty source fits here too, hence the size check on return.
    if (x >= 0 && y >= 0 && s64(x) + w <= width && s64(y) + h <= height) {
        clipped = source;
        return w > 0 && h > 0;
    }
    // Past this test x + w is positive, which rules out the smallest int, so -x below cannot
    // overflow. The same holds for y.
    if (!(s64(x) + w > 0 && s64(y) + h > 0 && x < width && y < height))
        return false;
    int sx = 0, sy = 0, cw = w, ch = h;
    // A source 10 wide at x = -3 into a destination 5 wide gives sx = 3, cw = 7 and x = 0; the
    // right edge then cuts cw to 5.
    if (x < 0) {
        sx = -x;
        cw += x;
        x = 0;
    }
    if (y < 0) {
        sy = -y;
        ch += y;
        y = 0;
    }
    if (s64(x) + cw > width)
        cw = width - x;
    if (s64(y) + ch > height)
        ch = height - y;
    // Catches a destination without area: with width 0 and x = -3 the overlap test passes, as -3 <
    // 0, but cw ends at 0.
    if (cw <= 0 || ch <= 0)
        return false;
    GraSubDesc(source, clipped, sx, sy, cw, ch);
    return true;
}

// Only the pixel sizes must agree, not the formats, and the bytes are copied unchanged. Pixels of
// 1, 2 or 4 bytes are accepted.
void GraBlit(const GrasterDesc& source, GrasterDesc& destination, int x, int y)
{
    const int bpp = source.bytesPerPixel;
    if ((bpp != 1 && bpp != 2 && bpp != 4) || destination.bytesPerPixel != bpp)
        return;
    GrasterDesc s;
    if (!GraClipBlit(source, destination.width, destination.height, x, y, s))
        return;
    // memmove lets source and destination overlap within a row.
    const size_t rowBytes = static_cast<size_t>(s.width) * bpp;
    for (int r = 0; r < s.height; ++r)
        std::memmove(destination.pixel(x, y + r), s.row(r), rowBytes);
}

// Format 6 goes to 5, 6 or 8, format 7 only to 7, and format 8 to any of 5 to 8. Pixels equal to
// the key leave the destination as it was.
void GraBlitColorKeyed(const GrasterDesc& source, GrasterDesc& destination, int x, int y, u32 key)
{
    const int df = destination.format;
    GrasterDesc s, d;
    if (!ClipBoth(source, destination, x, y, s, d))
        return;
    if (source.format == 6) {
        if (df != 5 && df != 6 && df != 8)
            return;
        ForEachPixel(s, d, s.width, s.height, [&](const u8* sp, u8* dp) {
            const u32 w = GraLoad32(sp);
            if (w == key)
                return;
            // Format 6 to 6 keeps the fourth byte of the word; the other targets take the colour
            // with alpha 255.
            if (df == 6)
                GraStore32(dp, w);
            else
                StorePixel(dp, df, BgrxToRgba(w, 255));
        });
    } else if (source.format == 7) {
        if (df != 7)
            return;
        // The key is prepared with the alpha bit clear and set, so its colour is skipped whatever
        // a pixel's alpha: red 0xFF0000 gives 0xF800 and 0xF801.
        const u16 k = static_cast<u16>(GraRgbToRgb555(key) << 1);
        const u16 k1 = static_cast<u16>(k | 1);
        ForEachPixel(s, d, s.width, s.height, [&](const u8* sp, u8* dp) {
            const u16 p = GraLoad16(sp);
            if (p != k && p != k1)
                GraStore16(dp, p);
        });
    } else if (source.format == 8) {
        if (df < 5 || df > 8)
            return;
        const u16 k = GraRgbToRgb555(key);
        ForEachPixel(s, d, s.width, s.height, [&](const u8* sp, u8* dp) {
            const u16 p = GraLoad16(sp);
            if (p == k)
                return;
            // Format 8 has no alpha, so formats 5 and 7 receive opaque pixels.
            switch (df) {
            case 5: GraStore32(dp, From1555(p, 255)); break;
            case 6: GraStore32(dp, RgbaToBgrx(From1555(p, 0))); break;
            case 7: GraStore16(dp, static_cast<u16>((p << 1) | 1)); break;
            default: GraStore16(dp, p); break;
            }
        });
    }
}

// Copies just the pixels whose alpha is not 0, without blending: alpha 1 copies as fully as 255. A
// format-5 source needs a 4-byte destination and a format-7 source a 2-byte one.
void GraBlitTransparent(const GrasterDesc& source, GrasterDesc& destination, int x, int y)
{
    const bool rgbaSource = source.format == 5 && destination.bytesPerPixel == 4;
    const bool keyedSource = source.format == 7 && destination.bytesPerPixel == 2;
    if (!rgbaSource && !keyedSource)
        return;
    GrasterDesc s, d;
    if (!ClipBoth(source, destination, x, y, s, d))
        return;
    if (rgbaSource) {
        // Four-at-a-time copying needs views that don't overlap; the loop below handles the others
        // in pixel order.
        if (Apart(s, d)) {
            for (int r = 0; r < s.height; ++r)
                CopyOpaqueRow(s.row(r), d.row(r), s.width);
            return;
        }
        ForEachPixel(s, d, s.width, s.height, [](const u8* sp, u8* dp) {
            if (sp[3] != 0)
                std::memcpy(dp, sp, 4);
        });
    } else {
        // A format-8 target needs the alpha bit shifted out; another 2-byte target takes the word
        // as it is.
        const bool to1555 = destination.format == 8;
        ForEachPixel(s, d, s.width, s.height, [&](const u8* sp, u8* dp) {
            const u16 p = GraLoad16(sp);
            if (p & 1)
                GraStore16(dp, to1555 ? static_cast<u16>(p >> 1) : p);
        });
    }
}

// Of the mode pairs, four are carried out: replace with copied or kept alpha, and blend with kept
// or maximum alpha. Both rasters must be format 5. Any other pair draws nothing.
void GraBlitRgbaMode(const GrasterDesc& source, GrasterDesc& destination, int x, int y, int colorMode,
                     int alphaMode)
{
    if (colorMode < 0x01000000 || alphaMode < 256)
        return;
    if (source.format != 5 || destination.format != 5)
        return;
    const bool replaceCopy = colorMode == GraColorModeReplace && alphaMode == GraAlphaModeCopy;
    const bool replaceKeep = colorMode == GraColorModeReplace && alphaMode == GraAlphaModeKeep;
    const bool blendKeep = colorMode == GraColorModeBlend && alphaMode == GraAlphaModeKeep;
    const bool blendMax = colorMode == GraColorModeBlend && alphaMode == GraAlphaModeMax;
    if (!replaceCopy && !replaceKeep && !blendKeep && !blendMax)
        return;
    GrasterDesc s, d;
    if (!ClipBoth(source, destination, x, y, s, d))
        return;
    if (replaceCopy) {
        for (int r = 0; r < s.height; ++r)
            std::memmove(d.row(r), s.row(r), static_cast<size_t>(s.width) * 4);
        return;
    }
    ForEachPixel(s, d, s.width, s.height, [&](const u8* sp, u8* dp) {
        const u32 a = sp[3];
        if (replaceKeep) {
            dp[0] = sp[0];
            dp[1] = sp[1];
            dp[2] = sp[2];
            return;
        }
        // The weights add up to 256, so the division is a shift. Alpha 0 keeps the destination
        // exactly, but alpha 255 leaves it 1/256: 255 over 0 gives 65025 >> 8 = 254.
        for (int c = 0; c < 3; ++c)
            dp[c] = static_cast<u8>((dp[c] * (256 - a) + sp[c] * a) >> 8);
        // Alpha can only rise here; in the keeping blend it stays untouched.
        if (blendMax && a > dp[3])
            dp[3] = static_cast<u8>(a);
    });
}

namespace {

// One pixel of the alpha blend: each colour channel (1 - t) d + t s in single precision, truncated,
// t = alpha / 255; alpha 0 keeps the pixel (t = 0 gives the destination's colour exactly).
void BlendPixel(const u8* sp, u8* dp)
{
    // For alpha 100, source 100 over destination 50 gives about 30.39 + 39.22 = 69.61, stored as
    // 69.
    const float t = sp[3] / 255.0f;
    const float u = 1.0f - t;
    const u8 c0 = static_cast<u8>(u * dp[0] + t * sp[0]);
    const u8 c1 = static_cast<u8>(u * dp[1] + t * sp[1]);
    const u8 c2 = static_cast<u8>(u * dp[2] + t * sp[2]);
    dp[0] = c0;
    dp[1] = c1;
    dp[2] = c2;
    // Any source alpha above 0 makes the destination fully opaque, however faint the colour it
    // added.
    dp[3] = sp[3] != 0 ? 255 : dp[3];
}

#if defined(__SSE2__)
// Four pixels with the same single-precision operations in the same order, one channel of the four
// pixels per register: the results are those of BlendPixel to the bit.
void BlendFour(const u8* sp, u8* dp)
{
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sp));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp));
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i alpha = _mm_srli_epi32(s, 24);
    const __m128 t = _mm_div_ps(_mm_cvtepi32_ps(alpha), _mm_set1_ps(255.0f));
    const __m128 u = _mm_sub_ps(_mm_set1_ps(1.0f), t);
    // The mask removes the neighbouring bytes that the shifts leave in each lane. The conversion
    // back truncates, as the casts in BlendPixel do; a rounding conversion would break the match.
    const auto channel = [&](__m128i sc, __m128i dc) {
        const __m128 fs = _mm_cvtepi32_ps(_mm_and_si128(sc, low));
        const __m128 fd = _mm_cvtepi32_ps(_mm_and_si128(dc, low));
        return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(u, fd), _mm_mul_ps(t, fs)));
    };
    // Byte shifts of the whole register bring channel k of every pixel to the low byte.
    const __m128i c0 = channel(s, d);
    const __m128i c1 = channel(_mm_srli_si128(s, 1), _mm_srli_si128(d, 1));
    const __m128i c2 = channel(_mm_srli_si128(s, 2), _mm_srli_si128(d, 2));
    // Alpha: 255 where the source's alpha is not 0, else the destination's.
    const __m128i top = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i kept = _mm_cmpeq_epi32(alpha, _mm_setzero_si128());
    // Starts from the destination's alpha and sets all eight bits where the source's alpha is not
    // 0.
    const __m128i a = _mm_or_si128(_mm_and_si128(d, top), _mm_andnot_si128(kept, top));
    // Each channel result fits in one byte, so shifting the register by one or two bytes puts it
    // in its place within the same pixel, and the parts can be joined with OR.
    const __m128i out =
        _mm_or_si128(_mm_or_si128(c0, _mm_slli_si128(c1, 1)), _mm_or_si128(_mm_slli_si128(c2, 2), a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dp), out);
}
#endif

} // namespace

// Tests the pixel size and not the format, and reads the fourth byte of each source pixel as its
// alpha.
void GraBlitAlphaBlend(const GrasterDesc& source, GrasterDesc& destination, int x, int y)
{
    if (source.bytesPerPixel != 4 || destination.bytesPerPixel != 4)
        return;
    GrasterDesc s, d;
    if (!ClipBoth(source, destination, x, y, s, d))
        return;
    // Rows that share memory go one pixel at a time, so that a pixel written is the one read next.
    const u8* sBegin = s.row(0);
    const u8* sEnd = s.row(s.height - 1) + 4 * static_cast<ptrdiff_t>(s.width);
    const u8* dBegin = d.row(0);
    const u8* dEnd = d.row(d.height - 1) + 4 * static_cast<ptrdiff_t>(d.width);
    [[maybe_unused]] const bool shared = sBegin < dEnd && dBegin < sEnd;
    for (int r = 0; r < s.height; ++r) {
        const u8* sp = s.row(r);
        u8* dp = d.row(r);
        int i = 0;
#if defined(__SSE2__)
        if (!shared)
            for (; i + 4 <= s.width; i += 4, sp += 16, dp += 16)
                BlendFour(sp, dp);
#endif
        // Handles the remainder, two pixels for a width of 10. When memory is shared, or without
        // SSE2, i is still 0 and the whole row is done here.
        for (; i < s.width; ++i, sp += 4, dp += 4)
            BlendPixel(sp, dp);
    }
}

// Repeats the source from the rectangle's top left corner, with the formats and the transparency
// of GraBlitTransparent.
void GraTile(const GrasterDesc& source, GrasterDesc& destination, int x, int y, int width, int height)
{
    // The loops below step by the source's size, so a zero would never let them end.
    if (source.width <= 0 || source.height <= 0)
        return;
    GraPointRect area;
    GraRectClip({x, y, width, height}, destination.width, destination.height, area);
    if (area.x != x || area.y != y || area.width != width || area.height != height)
        return; // the rectangle must lie inside the destination
    GrasterDesc d;
    GraSubDesc(destination, d, x, y, width, height);
    // The blits are clipped to the sub-view d, which crops the last column and row of tiles: 25
    // pixels with a 10-pixel tile start at 0, 10 and 20, the last showing 5 columns.
    for (int ox = 0; ox < width; ox += source.width)
        for (int oy = 0; oy < height; oy += source.height)
            GraBlitTransparent(source, d, ox, oy);
}

void GraFillRectRaw(GrasterDesc& raster, int x, int y, int width, int height, u32 rgba)
{
    if (raster.format < 5 || raster.format > 8)
        return;
    GraPointRect r;
    GraRectClip({x, y, width, height}, raster.width, raster.height, r);
    if (r.width <= 0 || r.height <= 0)
        return;
    // The colour is packed once. For the 2-byte formats only the first two bytes are set, and only
    // those are read below.
    u8 pixel[4];
    StorePixel(pixel, raster.format, rgba);
    const int bpp = raster.bytesPerPixel;
    for (int row = 0; row < r.height; ++row) {
        u8* p = raster.pixel(r.x, r.y + row);
        if (bpp == 2) {
            // Four pixels per wide store, then the rest one by one.
            u64 group;
            // Joining copies of the pixel's bytes keeps the group right in either byte order. The
            // later memcpy needs no alignment, so a row may start at any column.
            for (int i = 0; i < 4; ++i)
                std::memcpy(reinterpret_cast<u8*>(&group) + 2 * i, pixel, 2);
            int col = 0;
            for (; col + 4 <= r.width; col += 4, p += 8)
                std::memcpy(p, &group, 8);
            for (; col < r.width; ++col, p += 2)
                std::memcpy(p, pixel, 2);
        } else if (row == 0) {
            // Only the first row is written pixel by pixel; it must be complete before the rows
            // below copy it.
            for (int col = 0; col < r.width; ++col, p += 4)
                std::memcpy(p, pixel, 4);
        } else {
            // The rows below the first are copies of it.
            std::memcpy(p, raster.pixel(r.x, r.y), static_cast<size_t>(r.width) * 4);
        }
    }
}

// The colour gets alpha 255, so a format-7 raster receives opaque pixels.
void GraFillRect(GrasterDesc& raster, int x, int y, int width, int height, u32 rgb)
{
    GraFillRectRaw(raster, x, y, width, height, GraRgbToRgba(rgb));
}

void GraFillRaw(GrasterDesc& raster, u32 rgba) { GraFillRectRaw(raster, 0, 0, raster.width, raster.height, rgba); }

void GraFill(GrasterDesc& raster, u32 rgb) { GraFillRect(raster, 0, 0, raster.width, raster.height, rgb); }

void GraFillRectInRect(GrasterDesc& raster, const GraPointRect& rect, u32 rgb)
{
    GraFillRect(raster, rect.x, rect.y, rect.width, rect.height, rgb);
}

// The two unnamed parameters are ignored and the corner shape is fixed. The first and last rows
// are inset by 2 on both sides, the rows next to them by 1, and the rest run full width. In a 10
// by 10 rectangle row 0 covers columns 2 to 7, row 1 covers 1 to 8 and row 2 covers 0 to 9. The
// strips overlap, which is harmless as they write the same value.
void GraFillRoundRectRaw(GrasterDesc& raster, int x, int y, int width, int height, int, int, u32 rgba)
{
    GraPointRect r;
    // Clipping comes first, so the corners are those of the visible part.
    GraRectClip({x, y, width, height}, raster.width, raster.height, r);
    GraFillRectRaw(raster, r.x, r.y + 2, r.width, r.height - 4, rgba);
    GraFillRectRaw(raster, r.x + 2, r.y, r.width - 4, 2, rgba);
    GraFillRectRaw(raster, r.x + 2, r.y + r.height - 2, r.width - 4, 2, rgba);
    GraFillRectRaw(raster, r.x + 1, r.y + 1, r.width - 2, 1, rgba);
    GraFillRectRaw(raster, r.x + 1, r.y + r.height - 2, r.width - 2, 1, rgba);
}

void GraFillRoundRect(GrasterDesc& raster, int x, int y, int width, int height, int a, int b, u32 rgb)
{
    GraFillRoundRectRaw(raster, x, y, width, height, a, b, GraRgbToRgba(rgb));
}

void GraDrawLine(GrasterDesc& raster, int x0, int y0, int x1, int y1, u32 rgb)
{
    const int f = raster.format;
    if ((f != 5 && f != 6 && f != 8) || raster.width <= 0 || raster.height <= 0)
        return;
    // An end point outside the raster moves to the nearest edge pixel, which can also change the
    // line's slope. The size test above keeps the upper limits from being negative.
    auto clamp = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
    x0 = clamp(x0, raster.width - 1);
    x1 = clamp(x1, raster.width - 1);
    y0 = clamp(y0, raster.height - 1);
    y1 = clamp(y1, raster.height - 1);
    auto plot = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= raster.width || y >= raster.height)
            return;
        u8* p = raster.pixel(x, y);
        if (f == 8)
            GraStore16(p, GraRgbToRgb555(rgb));
        else if (f == 6)
            GraStore32(p, rgb);
        else
            GraStore32(p, GraRgbToRgba(rgb));
    };
    const int dx = x1 - x0, dy = y1 - y0;
    const int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    int x = x0, y = y0;
    if (ady < adx) {
        // The row steps when the accumulator reaches |dx| (not only when it passes it), so the
        // line ends on its end point.
        int acc = 0;
        // Both ends are plotted. From (0, 0) to (4, 2) the accumulator reaches 4 after the second
        // and fourth steps, giving rows 0, 0, 1, 1, 2.
        for (int i = 0; i <= adx; ++i) {
            plot(x, y);
            x += sx;
            acc += ady;
            if (acc >= adx) {
                y += sy;
                acc -= adx;
            }
        }
    } else {
        // Takes steep lines, exact diagonals and single points. The column steps as soon as the
        // remainder is positive: from (0, 0) to (2, 4) the columns are 0, 1, 1, 2, 2. A vertical
        // line keeps t at 0 and never steps sideways.
        int r = 0;
        for (int i = 0; i <= ady; ++i) {
            plot(x, y);
            y += sy;
            const int t = r + adx;
            if (t > 0) {
                x += sx;
                r = t - ady;
            } else {
                r = t;
            }
        }
    }
}

namespace {

// One column of a triangle. topValue and bottomValue receive the two edge heights in either order;
// top and bottom are the same pair sorted.
struct GraSlice
{
    s32 top, bottom, topValue, bottomValue;
};

// The triangle filler's span buffer: grows to the widest triangle, never freed.
GraSlice* sSlices = nullptr;
// The capacity of sSlices in columns; it changes only together with the pointer.
int sNumSlices = 0;

// Growing discards the old contents, which is fine because each triangle writes its columns before
// reading them. A returned pointer is valid until a call that needs more columns.
GraSlice* Slices(int count)
{
    if (count > sNumSlices) {
        FidSystemScope system;
        delete[] sSlices;
        sSlices = ZAMTA_NEW_TAG("GraSlice[ numSlices ]", SystemNew, true) GraSlice[count];
        sNumSlices = count;
    }
    return sSlices;
}

// Writes y values of edge (xa, ya)-(xb, yb) into values[column - left] from k = first on.
bool WalkEdge(int xa, int ya, int xb, int yb, int first, int left, int right, s32* values, int stride)
{
    // Edges must run left to right. A vertical edge passes but writes nothing, since the end
    // column is excluded; that also lets two edges meet without both writing the shared column.
    if (xb < xa)
        return false;
    for (int k = first; xa + k < xb; ++k) {
        const int column = xa + k;
        if (column < left || column >= right)
            continue;
        // Heights round up: on the edge (0, 0) to (4, 6), columns 1, 2 and 3 get 2, 3 and 5. The
        // product is formed in double, so it cannot overflow an int.
        const double t = std::ceil(static_cast<double>(k) * (yb - ya) / static_cast<double>(xb - xa));
        values[(column - left) * stride] = ya + static_cast<s32>(t);
    }
    return true;
}

} // namespace

// Fills by columns: each column lies between the long edge from the leftmost to the rightmost
// vertex and the path through the middle vertex. The right column and the lower end of each span
// are left out, so (0, 0), (4, 0), (0, 4) fills 4, 3, 2 and 1 pixels in columns 0 to 3.
void GraFillPolygon(GrasterDesc& raster, int x0, int y0, int x1, int y1, int x2, int y2, u32 rgb)
{
    const int f = raster.format;
    if (f != 6 && f != 8)
        return;
    const int xs[3] = {x0, x1, x2};
    const int ys[3] = {y0, y1, y2};
    int l = 0, r = 0;
    for (int i = 1; i < 3; ++i) {
        if (xs[i] < xs[l])
            l = i;
        if (xs[i] > xs[r])
            r = i;
    }
    // All three vertices share one column, so there is no area.
    if (xs[l] == xs[r])
        return;
    // The indices 0, 1 and 2 add up to 3, which leaves the middle vertex.
    const int m = 3 - l - r;
    const bool verticalLeft = xs[m] == xs[l];
    // A single leftmost vertex has no height in its own column, so filling starts one column later
    // and the walks start at k = 1.
    const int left = verticalLeft ? xs[l] : xs[l] + 1;
    const int right = xs[r];
    const int columns = right - left;
    if (columns <= 0)
        return;
    GraSlice* slices = Slices(columns);
    s32* first = &slices[0].topValue;
    s32* second = &slices[0].bottomValue;
    // WalkEdge writes through plain s32 pointers; this step takes it from one slice's field to the
    // same field of the next.
    const int stride = sizeof(GraSlice) / sizeof(s32);
    const int start = verticalLeft ? 0 : 1;
    if (verticalLeft) {
        // Each of the two left vertices starts one chain to the right vertex.
        if (!WalkEdge(xs[l], ys[l], xs[r], ys[r], 0, left, right, first, stride) ||
            !WalkEdge(xs[m], ys[m], xs[r], ys[r], 0, left, right, second, stride))
            return;
    } else {
        // The first walk fills topValue along the long edge. The other two fill bottomValue, the
        // second taking over at the middle vertex's own column, so no column keeps a value from an
        // earlier triangle.
        if (!WalkEdge(xs[l], ys[l], xs[r], ys[r], start, left, right, first, stride) ||
            !WalkEdge(xs[l], ys[l], xs[m], ys[m], start, left, right, second, stride) ||
            !WalkEdge(xs[m], ys[m], xs[r], ys[r], 0, left, right, second, stride))
            return;
    }
    const u32 word = f == 6 ? rgb : GraRgbToRgb555(rgb);
    for (int c = 0; c < columns; ++c) {
        const int x = left + c;
        if (x < 0 || x >= raster.width)
            continue;
        int top = slices[c].topValue, bottom = slices[c].bottomValue;
        // The middle vertex may lie above or below the long edge, so the two heights arrive in
        // either order.
        if (top > bottom)
            std::swap(top, bottom);
        slices[c].top = top;
        slices[c].bottom = bottom;
        // The buffer also holds columns and heights outside the raster; clipping happens only here
        // and in the column test above.
        for (int y = top < 0 ? 0 : top; y < bottom && y < raster.height; ++y) {
            u8* p = raster.pixel(x, y);
            if (f == 6)
                GraStore32(p, word);
            else
                GraStore16(p, static_cast<u16>(word));
        }
    }
}
