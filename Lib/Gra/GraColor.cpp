#include "Gra/GraColor.h"

#include "Fid/Fid.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

u32 Channel(u32 c, int shift) { return (c >> shift) & 0xFF; }

u32 Expand5(u32 v) { return (v & 31) << 3; }

} // namespace

u32 GraBlendRgb(u32 a, u32 b, int weight)
{
    const u32 w = static_cast<u32>(weight) & 0xFF;
    u32 out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= (((Channel(a, shift) * w + Channel(b, shift) * (256 - w)) >> 8) & 0xFF) << shift;
    return out;
}

u32 GraScaleRgb(u32 color, double factor)
{
    return GraBlendRgb(0x000000, color, static_cast<int>((1.0 - factor) * 255));
}

u32 GraLightenRgb(u32 color, double factor)
{
    return GraBlendRgb(0xFFFFFF, color, static_cast<int>((1.0 - factor) * 255));
}

void GraHighlightShades(u32 color, u32& light, u32& lighter)
{
    light = GraBlendRgb(0xFFFFFF, color, 96);
    lighter = GraBlendRgb(0xFFFFFF, color, 192);
}

void GraShadowShades(u32 color, u32& dark, u32& darker)
{
    dark = GraBlendRgb(0x000000, color, 48);
    darker = GraBlendRgb(0x000000, color, 96);
}

u32 GraModulateRgb(u32 a, u32 b)
{
    u32 out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= (((Channel(b, shift) + 1) * Channel(a, shift)) >> 8) << shift;
    return out;
}

u8 GraModulateByte(u8 a, u8 b) { return static_cast<u8>(((u32(b) + 1) * a) >> 8); }

u32 GraSwapRedBlue(u32 p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

u32 GraSwapRedBlueOpaque(u32 p) { return GraSwapRedBlue(p) | 0xFF000000u; }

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
                auto pairs = [&](int shift) {
                    const u32 topPair = ((a >> shift) & 31) + ((b >> shift) & 31);
                    const u32 bottomPair = ((c >> shift) & 31) + ((e >> shift) & 31);
                    return ((topPair >> 1) + (bottomPair >> 1)) >> 1;
                };
                const u32 g = (((a >> 5) & 31) + ((b >> 5) & 31) + ((c >> 5) & 31) + ((e >> 5) & 31)) >> 2;
                v = (pairs(10) << 10) | (g << 5) | pairs(0);
            } else {
                auto quarters = [&](int shift) {
                    return (((a >> shift) & 31) >> 2) + (((b >> shift) & 31) >> 2) + (((c >> shift) & 31) >> 2) +
                           (((e >> shift) & 31) >> 2);
                };
                const u32 g = (((a >> 6) & 31) + ((b >> 6) & 31) + ((c >> 6) & 31) + ((e >> 6) & 31)) >> 2;
                const u32 alpha = ((a & 1) + (b & 1) + (c & 1) + (e & 1)) >> 2;
                v = (quarters(11) << 11) | (g << 6) | (quarters(1) << 1) | alpha;
            }
            GraStore16(out + 2 * j, static_cast<u16>(v));
        }
    }
}

void Halve32(const GrasterDesc& s, GrasterDesc& d)
{
    for (int i = 0; i < d.height; ++i) {
        const u8* top = s.row(2 * i);
        const u8* bottom = s.row(2 * i + 1);
        u8* out = d.row(i);
        for (int j = 0; j < d.width; ++j, top += 8, bottom += 8, out += 4)
            for (int k = 0; k < 4; ++k)
                out[k] = static_cast<u8>((top[k] + top[k + 4] + bottom[k] + bottom[k + 4]) >> 2);
    }
}

void Nearest(const GrasterDesc& s, GrasterDesc& d, double rx, double ry)
{
    const int bpp = s.bytesPerPixel;
    for (int i = 0; i < d.height; ++i) {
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
        if (r1 <= r0)
            r1 = r0 + 1;
        u8* out = d.row(i);
        for (int j = 0; j < d.width; ++j) {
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

void GraScale(const GrasterDesc& source, GrasterDesc& destination)
{
    const int bpp = source.bytesPerPixel;
    if (bpp != destination.bytesPerPixel || destination.width <= 0 || destination.height <= 0 ||
        source.width <= 0 || source.height <= 0)
        return;
    const double rx = static_cast<double>(source.width) / destination.width;
    const double ry = static_cast<double>(source.height) / destination.height;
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

void GraResize(GrasterDesc& view, int width, int height)
{
    const int bpp = view.bytesPerPixel;
    if (view.width == width && view.height == height && view.stride == width * bpp)
        return;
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
    delete[] view.data;
    view = resized;
}

PoGraster* NewGrasterPow2(int width, int height, GrasterDesc& view, int format, int& paddedWidth, int& paddedHeight)
{
    auto pow2 = [](int v) {
        int p = 1;
        while (p < v && p < (1 << 30))
            p <<= 1;
        return p;
    };
    paddedWidth = pow2(width);
    paddedHeight = pow2(height);
    PoGraster* raster = NewGraster(paddedWidth, paddedHeight, format, StringIdNull);
    if (raster != nullptr)
        GraSubDesc(raster->desc(), view, 0, 0, width, height);
    return raster;
}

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
            if (key != -1) {
                if (bpp == 2 && GraLoad16(p) == static_cast<u16>(key))
                    continue;
                if (bpp == 4 && GraLoad32(p) == static_cast<u32>(key))
                    continue;
            }
            const int u = c - cx, v = r - cy;
            const int row = cy + static_cast<int>(std::floor(u * sn + v * cs));
            const int column = cx + static_cast<int>(std::floor(u * cs - v * sn));
            if (row >= 0 && row < h && column >= 0 && column < w)
                std::memcpy(destination.pixel(column, row), p, bpp);
        }
    }
}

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
        FidSystemScope system;
        int w = width, h = height;
        if (sBlurScratch != nullptr) {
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
        const u8* up = s.row(y > 0 ? y - 1 : y);
        const u8* mid = s.row(y);
        const u8* down = s.row(y + 1 < h ? y + 1 : y);
        u8* out = d.row(y);
        for (int x = 0; x < w; ++x) {
            const int l = 4 * (x > 0 ? x - 1 : x) + 3, c = 4 * x + 3, r = 4 * (x + 1 < w ? x + 1 : x) + 3;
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
    if (passes % 2 == 1) {
        for (int y = 0; y < raster.height; ++y)
            std::memcpy(scratch.row(y), raster.row(y), static_cast<size_t>(raster.width) * 4);
        BlurPass(scratch, raster);
    }
    for (int i = 0; i < passes / 2; ++i) {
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
        if (!made || v != value) {
            made = true;
            value = v;
            for (u32 n = 0; n <= 108; ++n) {
                const u32 r = ((v >> 10) & 31) * n / 108, g = ((v >> 5) & 31) * n / 108, b = (v & 31) * n / 108;
                entries[n] = static_cast<u16>((r << 10) | (g << 5) | b);
            }
        }
        return entries;
    }
};

MaskTable sBackgroundTable;
MaskTable sColorTable;

const int kBlockWeights[3][3] = {{6, 8, 6}, {8, 12, 8}, {6, 8, 6}};
const int kRingWeights[3] = {3, 4, 3};

} // namespace

void GraDrawSupersampledMask(const GrasterDesc& mask, GrasterDesc& destination, int x, int y, u32 rgb, int,
                             int colorMode, int alphaMode)
{
    int ow = mask.width / 3, oh = mask.height / 3;
    if (ow <= 0 || oh <= 0)
        return;
    GrasterDesc m = mask;
    if (!(x >= 0 && y >= 0 && s64(x) + ow <= destination.width && s64(y) + oh <= destination.height)) {
        GraPointRect clipped;
        GraRectClip({x, y, ow, oh}, destination.width, destination.height, clipped);
        if (clipped.width <= 0 || clipped.height <= 0)
            return;
        GraSubDesc(mask, m, 3 * (clipped.x - x), 3 * (clipped.y - y), 3 * clipped.width, 3 * clipped.height);
        x = clipped.x;
        y = clipped.y;
        ow = clipped.width;
        oh = clipped.height;
    }
    const bool maskReadable = mask.format == 8;
    const bool both1555 = maskReadable && destination.format == 8;
    const int mw = m.width, mh = m.height;
    // The covered cells with a border of one: empty when both are 1-5-5-5, else the nearest
    // cell of the mask (the block's own row or column).
    const int pw = mw + 2;
    std::vector<u8> padded;
    if (maskReadable) {
        padded.assign(static_cast<size_t>(pw) * (mh + 2), 0);
        for (int cy = 0; cy < mh; ++cy) {
            const u8* row = m.row(cy);
            u8* out = &padded[static_cast<size_t>(cy + 1) * pw + 1];
            for (int cx = 0; cx < mw; ++cx)
                out[cx] = (row[2 * cx] | row[2 * cx + 1]) != 0;
            if (!both1555) {
                out[-1] = out[0];
                out[mw] = out[mw - 1];
            }
        }
        if (!both1555) {
            std::copy_n(&padded[static_cast<size_t>(pw)], pw, padded.begin());
            std::copy_n(&padded[static_cast<size_t>(mh) * pw], pw, padded.begin() + static_cast<ptrdiff_t>(mh + 1) * pw);
        }
    }
    auto coverage = [&](int i, int j) -> int {
        if (!maskReadable)
            return 0;
        // Top-left cell of the block in the padded array.
        const u8* b = &padded[static_cast<size_t>(3 * j + 1) * pw + 3 * i + 1];
        int k = 0;
        for (int a = 0; a < 3; ++a) {
            const u8* r = b + a * pw;
            k += kBlockWeights[a][0] * r[0] + kBlockWeights[a][1] * r[1] + kBlockWeights[a][2] * r[2];
            k += kRingWeights[a] * (r[-1] + r[3]);
        }
        const u8* above = b - pw;
        const u8* below = b + 3 * pw;
        for (int t = 0; t < 3; ++t)
            k += kRingWeights[t] * (above[t] + below[t]);
        return k;
    };
    const u32 cr = Channel(rgb, 16), cg = Channel(rgb, 8), cb = Channel(rgb, 0);
    if (both1555) {
        const u16 background = GraLoad16(destination.pixel(x + ow / 2, y + oh / 2));
        const u16* bg = sBackgroundTable.get(background);
        const u16* fg = sColorTable.get(GraRgbToRgb555(rgb));
        for (int j = 0; j < oh; ++j)
            for (int i = 0; i < ow; ++i) {
                const int k = coverage(i, j);
                u8* p = destination.pixel(x + i, y + j);
                const u16 pixel = GraLoad16(p);
                u32 base;
                if (pixel == background) {
                    base = bg[108 - k];
                } else {
                    const u32 n = static_cast<u32>(108 - k);
                    base = ((((pixel >> 10) & 31) * n / 108) << 10) | ((((pixel >> 5) & 31) * n / 108) << 5) |
                           ((pixel & 31) * n / 108);
                }
                GraStore16(p, static_cast<u16>(base + fg[k]));
            }
        return;
    }
    const int f = destination.format;
    const bool replaceCopy = colorMode == GraColorModeReplace && alphaMode == GraAlphaModeCopy;
    const bool blendKeep = colorMode == GraColorModeBlend && alphaMode == GraAlphaModeKeep;
    const bool blendMax = colorMode == GraColorModeBlend && alphaMode == GraAlphaModeMax;
    if (f == 5 && !replaceCopy && !blendKeep && !blendMax)
        return;
    if (f < 5 || f > 8)
        return;
    const u32 color[3] = {cr, cg, cb};
    for (int j = 0; j < oh; ++j)
        for (int i = 0; i < ow; ++i) {
            const u32 cov = static_cast<u32>(coverage(i, j)) * 255 / 108;
            u8* p = destination.pixel(x + i, y + j);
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
                for (int c = 0; c < 3; ++c)
                    p[2 - c] = static_cast<u8>((cov * color[c] + (255 - cov) * p[2 - c]) >> 8);
                p[3] = 0;
            } else if (f == 7) {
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
