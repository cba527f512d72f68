// Colour arithmetic, scaling, rotation, the alpha blur and supersampled masks.
#include "Gra/GraColor.h"

#include "GraTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

using Bytes = std::vector<u8>;

TEST(GraColor, Arithmetic)
{
    EXPECT_EQ(GraBlendRgb(0xFFFFFF, 0x000000, 0), 0u);
    // The weight is out of 256, so 255 does not quite reach the first colour: 255 x 255 >> 8 =
    // 254, which is 0xFE.
    EXPECT_EQ(GraBlendRgb(0xFFFFFF, 0x000000, 255), 0xFEFEFEu);
    EXPECT_EQ(GraBlendRgb(0xFFFFFF, 0x000000, 0x180), 0x7F7F7Fu); // the weight's low byte
    EXPECT_EQ(GraScaleRgb(0x804020, 1.0), 0x804020u);
    EXPECT_EQ(GraScaleRgb(0x804020, 0.0), 0u);
    // Factor 1.0 leaves the colour alone and 0.0 takes it towards white, stopping at 0xFE in each
    // channel.
    EXPECT_EQ(GraLightenRgb(0x000000, 0.0), 0xFEFEFEu);
    EXPECT_EQ(GraLightenRgb(0x804020, 1.0), 0x804020u);
    u32 a, b;
    GraHighlightShades(0x000000, a, b);
    EXPECT_EQ(a, 0x5F5F5Fu); // 255 x 96 >> 8
    EXPECT_EQ(b, 0xBFBFBFu);
    GraShadowShades(0xFFFFFF, a, b);
    EXPECT_EQ(a, 0xCFCFCFu); // 255 x 208 >> 8
    EXPECT_EQ(b, 0x9F9F9Fu);
    EXPECT_EQ(GraModulateRgb(0x808080, 0xFFFFFF), 0x808080u);
    EXPECT_EQ(GraModulateRgb(0x808080, 0x000000), 0u);
    // 200 x 127 / 256 truncates to 99, so the expected 100 rules out a plain product and shift, as
    // does 0x80 staying 0x80 under 0xFF above.
    EXPECT_EQ(GraModulateByte(200, 127), 100);
    // The plain swap clears the top byte whatever it held, here 0x80; the opaque one sets it to
    // 0xFF.
    EXPECT_EQ(GraSwapRedBlue(0x80112233u), 0x00332211u);
    EXPECT_EQ(GraSwapRedBlueOpaque(0x00112233u), 0xFF332211u);
    EXPECT_EQ(GraRgbToRgb555(0xFF00FF), 0x7C1F);
    const u32 palette[] = {0x102030, 0x808080, 0x808080, 0xFF0000};
    // Entries 1 and 2 are equal, so this also fixes the tie: the lower index wins.
    EXPECT_EQ(GraNearestPaletteIndex(0x7F7F7F, palette, 4), 1);
    EXPECT_EQ(GraNearestPaletteIndex(0xF00000, palette, 4), 3);
    // With no entries to compare the answer is still index 0, so a caller cannot tell an empty
    // palette from a match on entry 0.
    EXPECT_EQ(GraNearestPaletteIndex(0xF00000, palette, 0), 0);
}

// Fills each byte from its column, row and channel with different steps, wrapping at 256, so that
// a scaler mixing up axes or channels gives other values.
void FillPattern(GrasterDesc& d)
{
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            for (int k = 0; k < d.bytesPerPixel; ++k)
                d.pixel(x, y)[k] = static_cast<u8>(x * 29 + y * 53 + k * 71);
}

TEST(GraScale, Rgba8x8HalvesAndBoxFilters)
{
    GrasterPtr s = MakeGraster(8, 8, 5);
    FillPattern(s->desc());
    GrasterPtr half = MakeGraster(4, 4, 5);
    GraScale(s->desc(), half->desc());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 4; ++k) {
                const auto& sd = s->desc();
                const int sum = sd.pixel(2 * x, 2 * y)[k] + sd.pixel(2 * x + 1, 2 * y)[k] +
                                sd.pixel(2 * x, 2 * y + 1)[k] + sd.pixel(2 * x + 1, 2 * y + 1)[k];
                EXPECT_EQ(half->desc().pixel(x, y)[k], sum >> 2);
            }
    GrasterPtr third = MakeGraster(3, 3, 5);
    GraScale(s->desc(), third->desc());
    // The source edges are i x 8 / 3 truncated: 0, 2, 5, 8. The blocks are therefore 2 or 3 pixels
    // wide and high, and a mean is taken over 4, 6 or 9 pixels.
    const int bounds[4] = {0, 2, 5, 8};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            for (int k = 0; k < 4; ++k) {
                // The inner loop counts the pixels in n along with c, so the divisor matches the
                // block even where its sides differ.
                int sum = 0, n = 0;
                for (int r = bounds[y]; r < bounds[y + 1]; ++r)
                    for (int c = bounds[x]; c < bounds[x + 1]; ++c, ++n)
                        sum += s->desc().pixel(c, r)[k];
                EXPECT_EQ(third->desc().pixel(x, y)[k], sum / n) << x << "," << y;
            }
}

// Packs 5-bit channels with red highest and the top bit clear. Nothing is masked, so a value above
// 31 would spill into the next field.
u16 P1555(int r, int g, int b) { return static_cast<u16>((r << 10) | (g << 5) | b); }
// Here alpha is bit 0 and each colour channel sits one bit higher than in P1555; a must be 0 or 1.
u16 P5551(int r, int g, int b, int a) { return static_cast<u16>((r << 11) | (g << 6) | (b << 1) | a); }

TEST(GraScale, SixteenBitHalvingOnlyForEvenDestinations)
{
    // 8 x 4 -> 4 x 2 halves; each 2 x 2 block has red 1 2 / 4 7, green 1 2 / 4 7, blue 3 0 / 0 3.
    GrasterPtr s = MakeGraster(8, 4, 8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const int v[2][2] = {{1, 2}, {4, 7}};
            const int bl[2][2] = {{3, 0}, {0, 3}};
            SetWord16(s->desc(), x, y, P1555(v[y % 2][x % 2], v[y % 2][x % 2], bl[y % 2][x % 2]));
        }
    GrasterPtr d = MakeGraster(4, 2, 8);
    GraScale(s->desc(), d->desc());
    // red ((1 + 2) >> 1 + (4 + 7) >> 1) >> 1 = 3; green 14 >> 2 = 3; blue ((3 >> 1) + (3 >> 1)) >> 1 = 1.
    EXPECT_EQ(Word16(d->desc(), 0, 0), P1555(3, 3, 1));
    EXPECT_EQ(Word16(d->desc(), 3, 1), P1555(3, 3, 1));

    // 6 x 4 -> 3 x 2: odd destination width, nearest samples (2j, 2i).
    GrasterPtr s6 = MakeGraster(6, 4, 8);
    // Each sample encodes its own position, so the result tells which one was read: pixel (2, 1)
    // must be 24, column 4 of row 2. An average would also mix in the neighbours.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            SetWord16(s6->desc(), x, y, static_cast<u16>(x + 10 * y));
    GrasterPtr d3 = MakeGraster(3, 2, 8);
    GraScale(s6->desc(), d3->desc());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(Word16(d3->desc(), x, y), 2 * x + 20 * y);

    // 5-5-5-1: red and blue quartered before summing; alpha only when all four have it.
    GrasterPtr s7 = MakeGraster(4, 2, 7);
    SetWord16(s7->desc(), 0, 0, P5551(31, 31, 7, 1));
    SetWord16(s7->desc(), 1, 0, P5551(31, 1, 7, 1));
    SetWord16(s7->desc(), 0, 1, P5551(31, 1, 7, 1));
    SetWord16(s7->desc(), 1, 1, P5551(31, 1, 7, 1));
    // The second block is black with alpha set in three of its four pixels; (3, 1) lacks it, so
    // the result must have alpha 0.
    for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x)
            SetWord16(s7->desc(), x, y, P5551(0, 0, 0, x == 3 && y == 1 ? 0 : 1));
    GrasterPtr d7 = MakeGraster(2, 1, 7);
    GraScale(s7->desc(), d7->desc());
    // Red is 4 x (31 >> 2) = 28 and blue 4 x (7 >> 2) = 4, where summing first would give 31 and
    // 7. Green is summed first: (31 + 1 + 1 + 1) >> 2 = 8, where quartering first would give 7.
    EXPECT_EQ(Word16(d7->desc(), 0, 0), P5551(28, 8, 4, 1));
    EXPECT_EQ(Word16(d7->desc(), 1, 0), P5551(0, 0, 0, 0));
}

// A fixed pseudo-random byte sequence.
struct Lcg
{
    // Seed and running state in one; the same seed repeats the same bytes, so a failing run can be
    // repeated.
    u32 state;
    u8 next()
    {
        state = state * 1103515245u + 12345u;
        // The high bits are taken because the low bits of a generator modulo a power of two repeat
        // after very short periods.
        return static_cast<u8>(state >> 23);
    }
};

TEST(GraScale, Rgba2To1HalvingOverWideRows)
{
    // Destination widths of whole groups of four pixels and of groups and two more; random bytes.
    for (int w : {4, 6, 10, 14, 32}) {
        GrasterPtr s = MakeGraster(2 * w, 6, 5);
        Lcg random{static_cast<u32>(w)};
        for (int i = 0; i < s->desc().dataSize; ++i)
            s->desc().data[i] = random.next();
        GrasterPtr d = MakeGraster(w, 3, 5);
        GraScale(s->desc(), d->desc());
        const GrasterDesc& sd = s->desc();
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 4; ++k) {
                    const int sum = sd.pixel(2 * x, 2 * y)[k] + sd.pixel(2 * x + 1, 2 * y)[k] +
                                    sd.pixel(2 * x, 2 * y + 1)[k] + sd.pixel(2 * x + 1, 2 * y + 1)[k];
                    // ASSERT leaves the test at the first mismatch, so one bad row does not flood
                    // the log with a line for each byte.
                    ASSERT_EQ(d->desc().pixel(x, y)[k], sum >> 2) << w << ": " << x << "," << y << "," << k;
                }
    }
}

TEST(GraScale, ResizeAndPow2)
{
    GrasterPtr g = MakeGraster(8, 2, 5);
    FillPattern(g->desc());
    // 8 x 2 -> 4 x 1: the 2:1 halving, the mean of each 2 x 2 block.
    const GrasterDesc& o = g->desc();
    // Worked out before the resize, because o refers to the descriptor that GraResize changes in
    // place; read afterwards, these coordinates would lie outside the 4 x 1 image.
    const int expected = (o.pixel(6, 0)[1] + o.pixel(7, 0)[1] + o.pixel(6, 1)[1] + o.pixel(7, 1)[1]) / 4;
    GraResize(g->desc(), 4, 1);
    EXPECT_EQ(g->desc().width, 4);
    EXPECT_EQ(g->desc().height, 1);
    EXPECT_EQ(g->desc().stride, 16);
    EXPECT_EQ(g->desc().dataSize, 16);
    EXPECT_EQ(g->desc().pixel(3, 0)[1], expected);
    // A resize to the present size must keep the buffer, so pointers into the pixels stay good in
    // that case.
    u8* before = g->desc().data;
    GraResize(g->desc(), 4, 1);
    EXPECT_EQ(g->desc().data, before);
    GrasterDesc view;
    int pw = 0, ph = 0;
    // Each side is rounded up to a power of two: 100 becomes 128, while 64 is one already and
    // stays.
    GrasterPtr p(NewGrasterPow2(100, 64, view, 8, pw, ph));
    EXPECT_EQ(pw, 128);
    EXPECT_EQ(ph, 64);
    EXPECT_EQ(p->desc().width, 128);
    EXPECT_EQ(p->desc().height, 64);
    EXPECT_EQ(view.width, 100);
    EXPECT_EQ(view.height, 64);
    EXPECT_EQ(view.data, p->desc().data);
    // The view has no pixels of its own but shares those of p. Its stride is that of the full
    // width, 128 x 2 bytes = 256, so rows must be stepped by stride and not by 100 x 2.
    EXPECT_EQ(view.stride, 256);
}

TEST(GraRotate, SixteenAndThirtyTwoBitPixelsMapAlike)
{
    struct Case
    {
        double angle;
        // A source pixel with this value is not drawn: with 'e' as the key, the 'e' in the top row
        // of the quarter turn becomes '.'. The value -1 matches none of the letters, so it
        // switches the key off here.
        int key;
        // The expected image, a letter per pixel. '.' is the destination's old content, where
        // nothing was drawn. Turned pixels need not map one to one: at a quarter turn 'j' appears
        // nowhere while the lower rows have gaps.
        std::vector<std::string> rows;
    } cases[] = {
        {0.0, -1, {"abcd", "efgh", "ijkl", "mnop"}},
        {M_PI / 2, -1, {"miea", ".nfg", ".okh", ".pl."}},
        {M_PI, -1, {"..nm", "po.j", ".lkf", ".hgb"}},
        {M_PI / 2, 'e', {"mi.a", ".nfg", ".okh", ".pl."}},
    };
    for (const Case& c : cases) {
        // Both pixel sizes are held to the same letters, so the mapping of positions may not
        // depend on the format.
        for (int format : {8, 5}) {
            GrasterPtr s = MakeGraster(4, 4, format);
            GrasterPtr d = MakeGraster(4, 4, format);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    const u32 v = 'a' + 4 * y + x;
                    if (format == 8) {
                        SetWord16(s->desc(), x, y, static_cast<u16>(v));
                        SetWord16(d->desc(), x, y, '.');
                    } else {
                        SetWord32(s->desc(), x, y, v);
                        SetWord32(d->desc(), x, y, '.');
                    }
                }
            GraRotate(s->desc(), d->desc(), c.angle, c.key);
            // The result is gathered as strings so that a failure prints both pictures in readable
            // form.
            std::vector<std::string> rows;
            for (int y = 0; y < 4; ++y) {
                std::string row;
                for (int x = 0; x < 4; ++x)
                    row += static_cast<char>(format == 8 ? Word16(d->desc(), x, y) : Word32(d->desc(), x, y));
                rows.push_back(row);
            }
            EXPECT_EQ(rows, c.rows) << "format " << format << " angle " << c.angle;
        }
    }
}

TEST(GraColor, AddRgbaSaturated)
{
    GrasterPtr s = MakeGraster(2, 1, 5);
    // The low byte of the word is the pixel's first byte, so this pixel is 00 FF F0 10 in memory.
    SetWord32(s->desc(), 0, 0, 0x10F0FF00);
    SetWord32(s->desc(), 1, 0, 0x00000000);
    GrasterPtr d = MakeGraster(2, 1, 5);
    // An addend counts by its low byte: 0x110 adds 0x10, as the second pixel shows. In the first
    // pixel 0xFF + 0x10 and 0xF0 + 0x20 stop at 0xFF instead of wrapping.
    GraAddRgbaSaturated(s->desc(), d->desc(), 1, 0x110, 0x20, 0xFF);
    EXPECT_EQ(PixelBytes(d->desc(), 0, 0), (Bytes{0x01, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(PixelBytes(d->desc(), 1, 0), (Bytes{0x01, 0x10, 0x20, 0xFF}));
}

// Collects byte 3 of each pixel, indexed [y][x], so it suits only four-byte formats. The values
// are ints so that a failed comparison prints numbers.
std::vector<std::vector<int>> Alphas(const GrasterDesc& d)
{
    std::vector<std::vector<int>> rows;
    for (int y = 0; y < d.height; ++y) {
        rows.emplace_back();
        for (int x = 0; x < d.width; ++x)
            rows.back().push_back(d.pixel(x, y)[3]);
    }
    return rows;
}

TEST(GraBlur, PassesAndPingPongParity)
{
    // Expected values from an independent evaluation of the 3 x 3 kernel (4 / 2 / 1, + 8, >> 4).
    const std::vector<std::vector<int>> one = {
        {0, 0, 0, 0, 0}, {0, 16, 32, 16, 0}, {0, 32, 64, 32, 0}, {0, 16, 32, 16, 0}, {0, 0, 0, 0, 0}};
    const std::vector<std::vector<int>> two = {
        {1, 4, 6, 4, 1}, {4, 16, 24, 16, 4}, {6, 24, 36, 24, 6}, {4, 16, 24, 16, 4}, {1, 4, 6, 4, 1}};
    const std::vector<std::vector<int>> three = {
        {6, 14, 19, 14, 6}, {8, 19, 25, 19, 8}, {6, 14, 19, 14, 6}};
    // Zero passes must leave the image alone. The result is read from g itself for odd and even
    // counts alike, so it has to end up there however many passes ran.
    for (int passes = 0; passes <= 3; ++passes) {
        GrasterPtr g = MakeGraster(7, 7, 5);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x)
                SetWord32(g->desc(), x, y, 0x00123456);
        // A single opaque pixel shows the kernel directly. One pass gives (255 x 4 + 8) >> 4 = 64
        // at the centre, (255 x 2 + 8) >> 4 = 32 beside it and (255 + 8) >> 4 = 16 at the corners.
        g->desc().pixel(3, 3)[3] = 255;
        GraBlurAlpha(g->desc(), passes);
        const auto a = Alphas(g->desc());
        // Cuts a w x h window out of the alphas. The spot grows by one pixel on each side per
        // pass, so after three it fills the 7 x 7 image and only the middle rows are compared.
        auto sub = [&](int x0, int y0, int w, int h) {
            std::vector<std::vector<int>> r;
            for (int y = y0; y < y0 + h; ++y)
                r.emplace_back(a[y].begin() + x0, a[y].begin() + x0 + w);
            return r;
        };
        if (passes == 0) {
            EXPECT_EQ(a[3][3], 255);
            EXPECT_EQ(a[3][2], 0);
        } else if (passes == 1) {
            EXPECT_EQ(sub(1, 1, 5, 5), one);
        } else if (passes == 2) {
            EXPECT_EQ(sub(1, 1, 5, 5), two);
        } else {
            EXPECT_EQ(sub(1, 2, 5, 3), three);
        }
        // Colour bytes stay.
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(Word32(g->desc(), x, y) & 0xFFFFFF, 0x123456u);
    }
    // At the border the missing row and column repeat the centre's.
    GrasterPtr c = MakeGraster(3, 3, 5);
    // The corner pixel stands in for its missing neighbours too, so its weight is 4 + 2 + 2 + 1 =
    // 9: (255 x 9 + 8) >> 4 = 143. The pixel beside it sees weight 2 + 1 = 3, which gives 48.
    c->desc().pixel(0, 0)[3] = 255;
    GraBlurAlpha(c->desc(), 1);
    EXPECT_EQ(Alphas(c->desc()), (std::vector<std::vector<int>>{{143, 48, 0}, {48, 16, 0}, {0, 0, 0}}));
}

// Builds a 16-bit mask with the listed cells set to 1. It relies on MakeGraster filling with zero
// by default, as a cell counts as set when its word is not 0.
GrasterPtr MaskOf(int w, int h, std::initializer_list<std::pair<int, int>> cells)
{
    GrasterPtr m = MakeGraster(w, h, 8);
    for (auto [x, y] : cells)
        SetWord16(m->desc(), x, y, 1);
    return m;
}

TEST(GraMask, CoverageWeights)
{
    // (cells set in a 6 x 3 mask) -> alpha of the two output pixels with (replace, copy):
    // coverage k of 108 becomes k x 255 / 108.
    struct Case
    {
        // The array behind each list lives as long as cases, which is initialised from the braces
        // directly. A Case copied out to outlive it would hold a dangling list.
        std::initializer_list<std::pair<int, int>> cells;
        int alpha0, alpha1;
    } cases[] = {
        {{{1, 1}}, 28, 0},          // centre cell 12
        {{{0, 1}}, 28, 0},          // edge cell 8, + 4: the left ring outside reads the block's column
        {{{2, 0}}, 21, 7},          // corner 6 + 3 from the top ring; 3 for the next block's left ring
        {{{3, 1}}, 9, 18},          // 4 for the previous block's right ring; 8 for its own block
        // 68 + 30 from the three rings outside the mask; 10 for the next block's left ring.
        {{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}, 231, 23},
    };
    for (const Case& c : cases) {
        GrasterPtr m = MaskOf(6, 3, c.cells);
        // The 0x40 fill makes an unwritten pixel visible: replace must write the colour even where
        // the alpha comes out as 0.
        GrasterPtr d = MakeGraster(2, 1, 5, 0x40);
        GraDrawSupersampledMask(m->desc(), d->desc(), 0, 0, 0x102030, 0, GraColorModeReplace, GraAlphaModeCopy);
        EXPECT_EQ(PixelBytes(d->desc(), 0, 0), (Bytes{0x10, 0x20, 0x30, static_cast<u8>(c.alpha0)}));
        EXPECT_EQ(PixelBytes(d->desc(), 1, 0), (Bytes{0x10, 0x20, 0x30, static_cast<u8>(c.alpha1)}));
    }
}

TEST(GraMask, BlendModesAndFormats)
{
    GrasterPtr full = MaskOf(3, 3, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}});
    GrasterPtr centre = MaskOf(3, 3, {{1, 1}});
    // (blend, max) with coverage 28 over (100, 100, 100, 20): (28 c + 227 x 100) >> 8.
    GrasterPtr d = MakeGraster(1, 1, 5);
    std::memcpy(d->desc().data, Bytes{100, 100, 100, 20}.data(), 4);
    GraDrawSupersampledMask(centre->desc(), d->desc(), 0, 0, 0xFF0000, 0, GraColorModeBlend, GraAlphaModeMax);
    EXPECT_EQ(PixelBytes(d->desc(), 0, 0), (Bytes{116, 88, 88, 28}));
    // The pixel is put back first because blending reads the old colour; a second draw over the
    // first result would give other numbers.
    std::memcpy(d->desc().data, Bytes{100, 100, 100, 20}.data(), 4);
    GraDrawSupersampledMask(centre->desc(), d->desc(), 0, 0, 0xFF0000, 0, GraColorModeBlend, GraAlphaModeKeep);
    EXPECT_EQ(PixelBytes(d->desc(), 0, 0), (Bytes{116, 88, 88, 20}));
    // Unlisted pairs draw nothing on format 5.
    GraDrawSupersampledMask(full->desc(), d->desc(), 0, 0, 0xFF0000, 0, GraColorModeReplace, GraAlphaModeKeep);
    EXPECT_EQ(PixelBytes(d->desc(), 0, 0), (Bytes{116, 88, 88, 20}));
    // Format 7: the colour with the alpha bit where coverage is above 128.
    GrasterPtr d7 = MakeGraster(2, 1, 7);
    // Only the left block is set, giving alpha 231 for the first pixel and 23 for the second, one
    // on each side of the threshold.
    GrasterPtr two = MaskOf(6, 3, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}});
    GraDrawSupersampledMask(two->desc(), d7->desc(), 0, 0, 0xFFFFFF, 0, GraColorModeBlend, GraAlphaModeMax);
    EXPECT_EQ(Word16(d7->desc(), 0, 0), 0xFFFF);
    // The second pixel loses only its alpha bit; the white is written all the same.
    EXPECT_EQ(Word16(d7->desc(), 1, 0), 0xFFFE);
    // A mask smaller than 3 x 3 draws nothing; a mask outside the destination is cut.
    GrasterPtr tiny = MakeGraster(2, 3, 8, 0xFF);
    GrasterPtr e = MakeGraster(2, 2, 5, 0x40);
    GraDrawSupersampledMask(tiny->desc(), e->desc(), 0, 0, 0, 0, GraColorModeReplace, GraAlphaModeCopy);
    EXPECT_EQ(Word32(e->desc(), 0, 0), 0x40404040u);
    // The offset -1 drops one output pixel, that is three mask columns. Uncut, the second block
    // would get 10 x 255 / 108 = 23 from the set cells to its left.
    GraDrawSupersampledMask(two->desc(), e->desc(), -1, 1, 0, 0, GraColorModeReplace, GraAlphaModeCopy);
    EXPECT_EQ(Word32(e->desc(), 0, 0), 0x40404040u);
    // The cut mask starts at the second block, whose left ring now lies outside it.
    EXPECT_EQ(Word32(e->desc(), 0, 1), 0u);
    EXPECT_EQ(Word32(e->desc(), 1, 1), 0x40404040u);
}

TEST(GraMask, Rgb555TablesOverABackground)
{
    // Background blue 31 at the centre pixel; text red. Full 6 x 3 mask: each output pixel has
    // coverage 68 + 10 (the inner ring column; cells outside the mask are empty here) = 78.
    GrasterPtr two = MaskOf(6, 3, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {0, 1}, {1, 1}, {2, 1},
                                   {3, 1}, {4, 1}, {5, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}});
    GrasterPtr d = MakeGraster(2, 1, 8);
    SetWord16(d->desc(), 0, 0, P1555(0, 31, 0));
    // The background is sampled at pixel (2 / 2, 1 / 2) = (1, 0), so blue is the background and
    // the green pixel beside it is not.
    SetWord16(d->desc(), 1, 0, P1555(0, 0, 31));
    GraDrawSupersampledMask(two->desc(), d->desc(), 0, 0, 0xFF0000, 0, GraColorModeBlend, GraAlphaModeMax);
    // Red 31 x 78 / 108 = 22; green 31 x 30 / 108 = 8; blue (background table) 31 x 30 / 108 = 8.
    EXPECT_EQ(Word16(d->desc(), 0, 0), P1555(22, 8, 0));
    EXPECT_EQ(Word16(d->desc(), 1, 0), P1555(22, 0, 8));
    // Centre cell only: coverage 12; background 31 x 96 / 108 = 27, red 31 x 12 / 108 = 3.
    GrasterPtr centre = MaskOf(3, 3, {{1, 1}});
    GrasterPtr e = MakeGraster(1, 1, 8);
    SetWord16(e->desc(), 0, 0, P1555(0, 0, 31));
    GraDrawSupersampledMask(centre->desc(), e->desc(), 0, 0, 0xFF0000, 0, GraColorModeBlend, GraAlphaModeMax);
    // Both parts are truncated before they are added, so the channels sum to 30 and not 31.
    EXPECT_EQ(Word16(e->desc(), 0, 0), P1555(3, 0, 27));
    // Format 8 destination with a format-5 mask: coverage 0, so each channel is (255 x c8) >> 11.
    GrasterPtr m5 = MakeGraster(3, 3, 5, 0xFF);
    GrasterPtr f = MakeGraster(1, 1, 8);
    SetWord16(f->desc(), 0, 0, P1555(31, 16, 0));
    GraDrawSupersampledMask(m5->desc(), f->desc(), 0, 0, 0xFFFFFF, 0, GraColorModeBlend, GraAlphaModeMax);
    // Channel 31 is 248 as c8 and 255 x 248 >> 11 = 30; channel 16 is 128 and gives 15. Even at
    // coverage 0 a drawn pixel gets slightly darker.
    EXPECT_EQ(Word16(f->desc(), 0, 0), P1555(30, 15, 0));
}

// The mask drawer as described, one output pixel at a time: coverage from the 3 x 3 block and its
// ring of twelve cells, the cells outside the mask empty (both 1-5-5-5) or the block's own nearest
// row or column.
int ReferenceCoverage(const GrasterDesc& m, int i, int j, bool emptyOutside)
{
    // The block's weights add up to 68 and the four ring sides to 40, so full coverage is 108, the
    // divisor used throughout.
    static const int block[3][3] = {{6, 8, 6}, {8, 12, 8}, {6, 8, 6}};
    static const int ring[3] = {3, 4, 3};
    const auto cell = [&](int cx, int cy) {
        if (cx < 0 || cy < 0 || cx >= m.width || cy >= m.height) {
            if (emptyOutside)
                return 0;
            // The ring lies just one cell outside its block, so clamping at the mask's edge lands
            // on the block's own border: a set cell (0, 1) counts 8 + 4 = 12.
            cx = std::clamp(cx, 0, m.width - 1);
            cy = std::clamp(cy, 0, m.height - 1);
        }
        return Word16(m, cx, cy) != 0 ? 1 : 0;
    };
    int k = 0;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            k += block[a][b] * cell(3 * i + b, 3 * j + a);
    // Adds the left, right, top and bottom sides in turn. The four diagonal corner cells are not
    // part of the ring.
    for (int t = 0; t < 3; ++t)
        k += ring[t] * (cell(3 * i - 1, 3 * j + t) + cell(3 * i + 3, 3 * j + t) + cell(3 * i + t, 3 * j - 1) +
                        cell(3 * i + t, 3 * j + 3));
    return k;
}

// The expected destination after drawing mask m (already cut to the output area) at (x, y).
void ReferenceMask(const GrasterDesc& m, GrasterDesc& d, int x, int y, u32 rgb, int colorMode, int alphaMode)
{
    // Whole blocks only: 113 x 17 cells make 37 x 5 pixels. The cells left over are drawn by no
    // block but can still be read as the ring of the last ones.
    const int ow = m.width / 3, oh = m.height / 3;
    const u32 c[3] = {(rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255};
    if (d.format == 8) {
        // Must be read before the loop, which overwrites this pixel when it reaches it.
        const u16 background = Word16(d, x + ow / 2, y + oh / 2);
        const u32 t = ((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3);
        // Scales the three 5-bit channels apart, so no remainder leaks between them. With weights
        // k and 108 - k the two truncated parts sum to 31 at most, so adding them cannot carry.
        // Bit 15 is dropped.
        const auto scaled = [](u32 v, u32 n) {
            return ((((v >> 10) & 31) * n / 108) << 10) | ((((v >> 5) & 31) * n / 108) << 5) | ((v & 31) * n / 108);
        };
        for (int j = 0; j < oh; ++j)
            for (int i = 0; i < ow; ++i) {
                const u32 k = static_cast<u32>(ReferenceCoverage(m, i, j, true));
                const u16 p = Word16(d, x + i, y + j);
                const u32 base = p == background ? scaled(background, 108 - k) : scaled(p, 108 - k);
                SetWord16(d, x + i, y + j, static_cast<u16>(base + scaled(t, k)));
            }
        return;
    }
    for (int j = 0; j < oh; ++j)
        for (int i = 0; i < ow; ++i) {
            const u32 cov = static_cast<u32>(ReferenceCoverage(m, i, j, false)) * 255 / 108;
            u8* p = d.pixel(x + i, y + j);
            if (d.format == 5 && colorMode == GraColorModeReplace) {
                p[0] = static_cast<u8>(c[0]), p[1] = static_cast<u8>(c[1]), p[2] = static_cast<u8>(c[2]);
                p[3] = static_cast<u8>(cov);
            } else if (d.format == 5) {
                // The shift divides by 256 while the weights sum to 255, so coverage 0 still
                // changes the pixel: 255 x 200 >> 8 = 199.
                for (int k = 0; k < 3; ++k)
                    p[k] = static_cast<u8>((cov * c[k] + (255 - cov) * p[k]) >> 8);
                if (alphaMode == GraAlphaModeMax)
                    p[3] = static_cast<u8>(std::max<u32>(p[3], cov));
            } else if (d.format == 6) {
                // This format keeps its channels in reverse, red in byte 2, and its fourth byte is
                // cleared whatever the alpha mode.
                for (int k = 0; k < 3; ++k)
                    p[2 - k] = static_cast<u8>((cov * c[k] + (255 - cov) * p[2 - k]) >> 8);
                p[3] = 0;
            }
        }
}

TEST(GraMask, WideMasksAgreeWithTheWeightsCellByCell)
{
    // A 113 x 17 mask (37 x 5 pixels: a column and two rows of cells past the last blocks), cells
    // set at random with either byte, over random destinations, unclipped and cut at each side.
    GrasterPtr mask = MakeGraster(113, 17, 8);
    Lcg random{7};
    for (int cy = 0; cy < 17; ++cy)
        for (int cx = 0; cx < 113; ++cx) {
            const u8 r = random.next();
            // Some set cells have only their high byte, others only their low one: r = 101 gives
            // 0x0100 and r = 181 gives 5. A drawer that tests a single byte would miss cells.
            SetWord16(mask->desc(), cx, cy, static_cast<u16>(r < 100 ? 0 : r < 180 ? 0x0100 * (r & 3) : (r & 7)));
        }
    struct Case
    {
        int format, colorMode, alphaMode, x, y;
    } cases[] = {
        {5, GraColorModeBlend, GraAlphaModeMax, 2, 1},    {5, GraColorModeBlend, GraAlphaModeKeep, 0, 0},
        {5, GraColorModeReplace, GraAlphaModeCopy, 3, 2}, {6, GraColorModeBlend, GraAlphaModeMax, 1, 1},
        {8, GraColorModeBlend, GraAlphaModeMax, 2, 2},    {5, GraColorModeBlend, GraAlphaModeMax, -5, -2},
        {5, GraColorModeBlend, GraAlphaModeKeep, 10, 4},  {8, GraColorModeBlend, GraAlphaModeMax, -7, 3},
    };
    for (const Case& c : cases) {
        GrasterPtr d = MakeGraster(41, 8, c.format);
        for (int i = 0; i < d->desc().dataSize; ++i)
            d->desc().data[i] = random.next();
        if (c.format == 8)
            for (int y = 0; y < 8; y += 2)
                for (int x = 0; x < 41; x += 3)
                    SetWord16(d->desc(), x, y, P1555(4, 20, 9)); // some pixels equal the background
        GrasterPtr expected = MakeGraster(41, 8, c.format);
        std::memcpy(expected->desc().data, d->desc().data, static_cast<size_t>(d->desc().dataSize));
        GraPointRect area;
        // Clips the 37 x 5 output to the 41 x 8 destination: at (-5, -2) it leaves 32 x 3 pixels
        // at (0, 0).
        GraRectClip({c.x, c.y, 37, 5}, 41, 8, area);
        GrasterDesc cut;
        // An output pixel is three cells wide and high, so offsets and sizes are tripled: at (-5,
        // -2) the cut starts at cell (15, 6).
        GraSubDesc(mask->desc(), cut, 3 * (area.x - c.x), 3 * (area.y - c.y), 3 * area.width, 3 * area.height);
        // An unclipped draw uses the whole mask, since the last blocks' rings then read real cells
        // in column 111 and row 15. In a 111 x 15 cut those would count as outside.
        if (area.x == c.x && area.y == c.y && area.width == 37 && area.height == 5)
            cut = mask->desc();
        // Plants the repeated colour at the centre of the clipped area, where the background is
        // sampled, so that the scattered pixels really match it.
        if (c.format == 8)
            SetWord16(expected->desc(), area.x + area.width / 2, area.y + area.height / 2, P1555(4, 20, 9));
        // Copied back after the centre pixel was set, so both images start out equal.
        std::memcpy(d->desc().data, expected->desc().data, static_cast<size_t>(d->desc().dataSize));
        ReferenceMask(cut, expected->desc(), area.x, area.y, 0x2A80F1, c.colorMode, c.alphaMode);
        // Gets the whole mask and the unclipped position, so the drawer's own clipping is checked
        // against the cut made above.
        GraDrawSupersampledMask(mask->desc(), d->desc(), c.x, c.y, 0x2A80F1, 0, c.colorMode, c.alphaMode);
        // Counts each differing pixel but reports only the first three. The whole destination is
        // compared, so a write outside the area is caught too.
        int wrong = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 41; ++x)
                if (PixelBytes(d->desc(), x, y) != PixelBytes(expected->desc(), x, y) && ++wrong <= 3)
                    ADD_FAILURE() << "format " << c.format << " at (" << c.x << "," << c.y << "): pixel " << x << ","
                                  << y;
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
