// Conversions between formats, blits, fills, lines and triangles.
#include "Gra/GraPixels.h"

#include "GraTestSupport.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using Bytes = std::vector<u8>;

// One source pixel per format that has a rule.
Bytes SourcePixel(int format)
{
    // The colour 200, 100, 31 recurs in formats 5 to 8, so a conversion can be checked against the
    // other formats' samples. Shifting out three bits gives 25, 12 and 3: format 7 packs them as
    // 25 << 11 | 12 << 6 | 3 << 1 | 1 = 0xCB07, format 8 as 25 << 10 | 12 << 5 | 3 = 0x6583, both
    // stored low byte first.
    switch (format) {
    case 1: return {0x42};
    case 2: return {0x34, 0x12};             // L, H
    case 3: return {1, 2, 3};
    case 4: return {1, 2, 3, 4};
    case 5: return {200, 100, 31, 128};      // R, G, B, A
    case 6: return {31, 100, 200, 0x77};     // B, G, R, X
    case 7: return {0x07, 0xCB};             // 0xCB07: r 25, g 12, b 3, alpha 1
    case 8: return {0x83, 0x65};             // 0x6583: r 25, g 12, b 3
    default: return {};
    }
}

// Runs all 64 ordered pairs of formats, so a pair that starts or stops writing shows up even when
// it has no rule in the table.
TEST(GraConvert, EveryFormatPair)
{
    // Expected destination bytes of each rule (alpha threshold 255, no key); pairs not listed
    // write nothing, except a format into itself, which is a byte copy for 1-, 2- and 4-byte pixels.
    struct Rule
    {
        int from, to;
        // Read with SourcePixel: 2 to 5 spreads H, H, L and takes 255 - H as alpha (0xFF - 0x12 =
        // 0xED). 5 to 7 ends in 0x06 because alpha 128 does not exceed the threshold 255, whereas
        // 6 to 7 sets the alpha bit and ignores the X byte 0x77. 7 and 8 widen by a shift, so
        // green 100 comes back as 12 << 3 = 96.
        Bytes out;
    } rules[] = {
        {2, 5, {0x12, 0x12, 0x34, 0xED}}, {2, 6, {0x34, 0x12, 0x12, 0}},
        {5, 6, {31, 100, 200, 0}},        {5, 7, {0x06, 0xCB}},  {5, 8, {0x83, 0x65}},
        {6, 5, {200, 100, 31, 255}},      {6, 7, {0x07, 0xCB}},  {6, 8, {0x83, 0x65}},
        {7, 5, {200, 96, 24, 255}},       {7, 6, {24, 96, 200, 0}}, {7, 8, {0x83, 0x65}},
        {8, 5, {200, 96, 24, 255}},       {8, 6, {24, 96, 200, 0}}, {8, 7, {0x07, 0xCB}},
    };
    for (int from = 1; from <= 8; ++from) {
        for (int to = 1; to <= 8; ++to) {
            GrasterPtr s = MakeGraster(2, 2, from);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x) {
                    const Bytes p = SourcePixel(from);
                    std::memcpy(s->desc().pixel(x, y), p.data(), p.size());
                }
            // One pixel larger than the source each way and filled with 0xAB, so that both a
            // skipped write and a write past the source's size can be seen.
            GrasterPtr d = MakeGraster(3, 3, to, 0xAB);
            GraConvert(s->desc(), d->desc(), 0, 255, -1);
            Bytes expected;
            for (const Rule& r : rules)
                if (r.from == from && r.to == to)
                    expected = r.out;
            // Format 3 stays out of the identity copy: 3 to 3 keeps an empty expectation and must
            // leave the fill bytes alone.
            if (from == to && from != 3)
                expected = SourcePixel(from);
            const std::string what = std::to_string(from) + " -> " + std::to_string(to);
            // Converting keeps the destination's format, in contrast to GraApplyColorKey, which
            // changes it.
            EXPECT_EQ(d->desc().format, to) << what;
            if (expected.empty()) {
                // An empty expectation means that no rule applies, so the pixel must still hold
                // the fill bytes.
                EXPECT_EQ(PixelBytes(d->desc(), 1, 1), Bytes(d->desc().bytesPerPixel, 0xAB)) << what;
            } else {
                EXPECT_EQ(PixelBytes(d->desc(), 0, 0), expected) << what;
                EXPECT_EQ(PixelBytes(d->desc(), 1, 1), expected) << what;
            }
            // The destination beyond the source's size stays untouched.
            EXPECT_EQ(PixelBytes(d->desc(), 2, 2), Bytes(d->desc().bytesPerPixel, 0xAB)) << what;
        }
    }
}

// A full five-bit channel becomes 31 << 3 = 248, not 255, because the top bits are not copied into
// the low ones. GraGetPixel has to widen in the same way as GraConvert.
TEST(GraConvert, FiveBitExpansionShiftsWithoutReplication)
{
    GrasterPtr s = MakeGraster(1, 1, 7);
    SetWord16(s->desc(), 0, 0, 0xFFFF);
    GrasterPtr d = MakeGraster(1, 1, 5);
    GraConvert(s->desc(), d->desc(), 0, 255, -1);
    EXPECT_EQ(PixelBytes(d->desc(), 0, 0), (Bytes{248, 248, 248, 255}));
    EXPECT_EQ(GraGetPixel(s->desc(), 0, 0), 0xF8F8F8u);
}

// The alpha bit is set only when alpha is strictly above the threshold: 127 against 127 gives 0,
// 128 gives 1. With 255 no alpha can pass. The last case shows that only the low byte of the
// threshold counts: 0x100 acts as 0, so alpha 1 passes.
TEST(GraConvert, AlphaThreshold)
{
    struct Case
    {
        u8 alpha;
        int threshold;
        int bit;
    } cases[] = {{127, 127, 0}, {128, 127, 1}, {255, 127, 1}, {255, 255, 0}, {0, 255, 0}, {1, 0x100, 1}};
    for (const Case& c : cases) {
        GrasterPtr s = MakeGraster(1, 1, 5);
        SetWord32(s->desc(), 0, 0, 0x00FFFFFFu | (u32(c.alpha) << 24));
        GrasterPtr d = MakeGraster(1, 1, 7);
        GraConvert(s->desc(), d->desc(), 0, c.threshold, -1);
        // White fills the upper fifteen bits of a format 7 word (0xFFFE), which leaves the lowest
        // bit to show the alpha decision.
        EXPECT_EQ(Word16(d->desc(), 0, 0), 0xFFFE | c.bit) << int(c.alpha) << " " << c.threshold;
    }
}

TEST(GraConvert, ColourKeys)
{
    // Format 6: the key is the whole stored word.
    GrasterPtr s6 = MakeGraster(2, 1, 6);
    SetWord32(s6->desc(), 0, 0, 0x00FF00FF);
    // One off the key in blue. Both blues reduce to 31 in format 7, so this pixel survives only if
    // the key is compared before the reduction.
    SetWord32(s6->desc(), 1, 0, 0x00FF00FE);
    GrasterPtr d5 = MakeGraster(2, 1, 5, 0xAB);
    GraConvert(s6->desc(), d5->desc(), 0, 255, 0x00FF00FF);
    // A keyed pixel becomes an all-zero word, colour included, and is not skipped: the 0xAB fill
    // is gone.
    EXPECT_EQ(Word32(d5->desc(), 0, 0), 0u);
    EXPECT_EQ(Word32(d5->desc(), 1, 0), 0xFFFE00FFu);
    GrasterPtr d7 = MakeGraster(2, 1, 7, 0xAB);
    GraConvert(s6->desc(), d7->desc(), 0, 255, 0x00FF00FF);
    EXPECT_EQ(Word16(d7->desc(), 0, 0), 0);
    // Red 31 << 11, blue 31 << 1 and the alpha bit: 0xF800 | 0x3E | 1 = 0xF83F.
    EXPECT_EQ(Word16(d7->desc(), 1, 0), 0xF83F);

    // Format 8: the key is an RGB colour reduced to 1-5-5-5.
    GrasterPtr s8 = MakeGraster(2, 1, 8);
    // The key 0xFF00FF reduces to 31 << 10 | 31 = 0x7C1F and matches here; the neighbour 0x7C1E
    // has blue 30 and does not.
    SetWord16(s8->desc(), 0, 0, 0x7C1F);
    SetWord16(s8->desc(), 1, 0, 0x7C1E);
    GrasterPtr e5 = MakeGraster(2, 1, 5, 0xAB);
    GraConvert(s8->desc(), e5->desc(), 0, 255, 0xFF00FF);
    EXPECT_EQ(Word32(e5->desc(), 0, 0), 0u);
    // Blue 30 widens to 30 << 3 = 0xF0 and red 31 to 0xF8; read as a little-endian word, R, G, B,
    // A is 0xFFF000F8.
    EXPECT_EQ(Word32(e5->desc(), 1, 0), 0xFFF000F8u);
    GrasterPtr e7 = MakeGraster(2, 1, 7, 0xAB);
    GraConvert(s8->desc(), e7->desc(), 0, 255, 0xFF00FF);
    EXPECT_EQ(Word16(e7->desc(), 0, 0), 0);
    EXPECT_EQ(Word16(e7->desc(), 1, 0), 0xF83D);
}

TEST(GraConvert, SmallerDestinationIsRefusedAndLoggedOnce)
{
    TestLogCapture log(u"Graphics");
    GrasterPtr s = MakeGraster(4, 4, 5);
    // Tall enough but one column too narrow: falling short in one dimension is enough for the
    // whole conversion to be refused, without a partial copy.
    GrasterPtr d = MakeGraster(3, 8, 8, 0xAB);
    GraConvert(s->desc(), d->desc(), 0, 255, -1);
    GraConvert(s->desc(), d->desc(), 0, 255, -1);
    EXPECT_EQ(PixelBytes(d->desc(), 0, 0), (Bytes{0xAB, 0xAB}));
    // An upper limit: the two refused calls together may leave no more than one line in the
    // capture.
    EXPECT_LE(log.lines.size(), 1u);
}

TEST(GraConvert, ApplyColorKey)
{
    GrasterPtr s8 = MakeGraster(2, 1, 8);
    SetWord16(s8->desc(), 0, 0, 0x7C1F);
    SetWord16(s8->desc(), 1, 0, 0x0001);
    // The destination starts in the source's format; the call itself retags it to the format of
    // the same pixel size that carries alpha, 8 to 7 and 6 to 5.
    GrasterPtr d = MakeGraster(2, 1, 8);
    GraApplyColorKey(s8->desc(), d->desc(), 0xFF00FF);
    EXPECT_EQ(d->desc().format, 7);
    // The key pixel keeps its colour and only loses its alpha: 0x7C1F << 1 = 0xF83E with bit 0
    // clear. GraConvert with a key writes 0 instead. Other pixels get the bit set, as in 0x0001 <<
    // 1 | 1 = 0x0003.
    EXPECT_EQ(Word16(d->desc(), 0, 0), 0xF83E);
    EXPECT_EQ(Word16(d->desc(), 1, 0), 0x0003);

    GrasterPtr s6 = MakeGraster(2, 1, 6);
    SetWord32(s6->desc(), 0, 0, 0x00FF00FF);
    SetWord32(s6->desc(), 1, 0, 0x00123456);
    GrasterPtr d5 = MakeGraster(2, 1, 6);
    GraApplyColorKey(s6->desc(), d5->desc(), 0x00FF00FF);
    EXPECT_EQ(d5->desc().format, 5);
    EXPECT_EQ(Word32(d5->desc(), 0, 0), 0x00FF00FFu);
    // Red and blue change places on the way from format 6 to 5: bytes 56 34 12 00 become 12 34 56
    // FF, which reads as 0xFF563412.
    EXPECT_EQ(Word32(d5->desc(), 1, 0), 0xFF563412u);
}

TEST(GraPixels, SetAndGetPixel)
{
    GrasterPtr g5 = MakeGraster(2, 2, 5);
    // Colours are passed as 0xRRGGBB whatever the byte order of the format; format 5 also gets a
    // full alpha byte, while format 6 below gets 0 in its fourth byte.
    GraSetPixel(g5->desc(), 1, 1, 0x123456);
    EXPECT_EQ(PixelBytes(g5->desc(), 1, 1), (Bytes{0x12, 0x34, 0x56, 0xFF}));
    EXPECT_EQ(GraGetPixel(g5->desc(), 1, 1), 0x123456u);
    GrasterPtr g8 = MakeGraster(2, 2, 8, 0xAB);
    // x = 2 and x = -1 lie just outside a width of 2. Both writes must be dropped and not wrapped
    // or clamped onto a pixel of the row.
    GraSetPixel(g8->desc(), 2, 0, 0xFFFFFF);
    GraSetPixel(g8->desc(), -1, 0, 0xFFFFFF);
    EXPECT_EQ(Word16(g8->desc(), 0, 0), 0xABAB);
    EXPECT_EQ(Word16(g8->desc(), 1, 0), 0xABAB);
    GraSetPixel(g8->desc(), 1, 0, 0xFFFFFF);
    EXPECT_EQ(Word16(g8->desc(), 1, 0), 0x7FFF);
    GrasterPtr g6 = MakeGraster(1, 1, 6);
    GraSetPixel(g6->desc(), 0, 0, 0x123456);
    EXPECT_EQ(PixelBytes(g6->desc(), 0, 0), (Bytes{0x56, 0x34, 0x12, 0x00}));
}

TEST(GraBlit, ClipsANegativeTarget)
{
    GrasterPtr s = MakeGraster(10, 10, 1);
    // Each source byte holds x + 10 * y, at most 99, so a copied value tells exactly which source
    // pixel it came from.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            *s->desc().pixel(x, y) = static_cast<u8>(x + 10 * y);
    GrasterPtr d = MakeGraster(8, 8, 1, 0xEE);
    GraBlit(s->desc(), d->desc(), -4, 6);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // At (-4, 6) the source loses its first four columns and all but its first two rows:
            // columns 4 to 9 land on 0 to 5, rows 0 and 1 on 6 and 7. Pixel (0, 6) therefore holds
            // 4 and pixel (5, 7) holds 19.
            const u8 expected = (y >= 6 && x <= 5) ? static_cast<u8>(x + 4 + 10 * (y - 6)) : 0xEE;
            EXPECT_EQ(*d->desc().pixel(x, y), expected) << x << "," << y;
        }
    // Wholly outside: nothing.
    GrasterPtr e = MakeGraster(8, 8, 1, 0xEE);
    // Both targets only touch the edge: at -10 the ten columns end right before column 0, and 8 is
    // the first column past the right side.
    GraBlit(s->desc(), e->desc(), -10, 0);
    GraBlit(s->desc(), e->desc(), 8, 0);
    EXPECT_EQ(*e->desc().pixel(0, 0), 0xEE);
}

// A plain blit does not convert. Pixels of three bytes are not copied even between equal formats,
// and a four-byte source is not written into a two-byte destination.
TEST(GraBlit, ThreeBytePixelsAndMismatchedSizesCopyNothing)
{
    GrasterPtr s = MakeGraster(2, 2, 3, 0x11);
    GrasterPtr d = MakeGraster(2, 2, 3, 0xEE);
    GraBlit(s->desc(), d->desc(), 0, 0);
    EXPECT_EQ(PixelBytes(d->desc(), 0, 0), (Bytes{0xEE, 0xEE, 0xEE}));
    GrasterPtr s5 = MakeGraster(2, 2, 5, 0x11);
    GrasterPtr d8 = MakeGraster(2, 2, 8, 0xEE);
    GraBlit(s5->desc(), d8->desc(), 0, 0);
    EXPECT_EQ(Word16(d8->desc(), 1, 1), 0xEEEE);
}

TEST(GraBlit, ColorKeyedAndTransparent)
{
    GrasterPtr s8 = MakeGraster(2, 1, 8);
    SetWord16(s8->desc(), 0, 0, 0x7C1F); // the key
    SetWord16(s8->desc(), 1, 0, 0x0421);
    GrasterPtr d5 = MakeGraster(2, 1, 5, 0xAB);
    // Key pixels are skipped, so the destination keeps its fill; GraConvert would write 0 there.
    // The other pixel is converted on the way: 0x0421 is 1, 1, 1 in five bits, which widens to 8,
    // 8, 8 with alpha 255.
    GraBlitColorKeyed(s8->desc(), d5->desc(), 0, 0, 0xFF00FF);
    EXPECT_EQ(Word32(d5->desc(), 0, 0), 0xABABABABu);
    EXPECT_EQ(PixelBytes(d5->desc(), 1, 0), (Bytes{8, 8, 8, 255}));

    GrasterPtr s7 = MakeGraster(3, 1, 7);
    SetWord16(s7->desc(), 0, 0, 0xF83E); // key, alpha 0
    SetWord16(s7->desc(), 1, 0, 0xF83F); // key, alpha 1
    SetWord16(s7->desc(), 2, 0, 0x0843);
    GrasterPtr d7 = MakeGraster(3, 1, 7, 0xAB);
    // In format 7 the key is matched on colour alone: 0xF83E and 0xF83F differ only in the alpha
    // bit and are both skipped.
    GraBlitColorKeyed(s7->desc(), d7->desc(), 0, 0, 0xFF00FF);
    EXPECT_EQ(Word16(d7->desc(), 0, 0), 0xABAB);
    EXPECT_EQ(Word16(d7->desc(), 1, 0), 0xABAB);
    EXPECT_EQ(Word16(d7->desc(), 2, 0), 0x0843);

    GrasterPtr s5 = MakeGraster(2, 1, 5);
    SetWord32(s5->desc(), 0, 0, 0x00123456);
    SetWord32(s5->desc(), 1, 0, 0x01123456);
    GrasterPtr e5 = MakeGraster(2, 1, 5, 0xAB);
    // Transparency here is a yes or no choice and not a blend: alpha 1 already copies the whole
    // word, its alpha included.
    GraBlitTransparent(s5->desc(), e5->desc(), 0, 0);
    EXPECT_EQ(Word32(e5->desc(), 0, 0), 0xABABABABu);
    EXPECT_EQ(Word32(e5->desc(), 1, 0), 0x01123456u);

    GrasterPtr t7 = MakeGraster(2, 1, 7);
    SetWord16(t7->desc(), 0, 0, 0xF83E);
    SetWord16(t7->desc(), 1, 0, 0xF83F);
    GrasterPtr e8 = MakeGraster(2, 1, 8, 0xAB);
    GraBlitTransparent(t7->desc(), e8->desc(), 0, 0);
    EXPECT_EQ(Word16(e8->desc(), 0, 0), 0xABAB);
    // Format 8 has no alpha bit, so the copied word is the source shifted down: 0xF83F >> 1 =
    // 0x7C1F.
    EXPECT_EQ(Word16(e8->desc(), 1, 0), 0x7C1F);
}

TEST(GraBlit, RgbaModes)
{
    // Four pairs of modes draw: replace with copy or keep, blend with keep or max. Blending uses t
    // = 64 / 255, about 0.251, so red is 0.749 * 10 + 0.251 * 200 = 57.7, cut to 57. Max takes the
    // larger alpha: 77 against 64 stays 77, 10 against 64 becomes 64.
    struct Case
    {
        int colorMode, alphaMode;
        u8 destAlpha;
        Bytes out;
    } cases[] = {
        {GraColorModeReplace, GraAlphaModeCopy, 77, {200, 100, 0, 64}},
        {GraColorModeReplace, GraAlphaModeKeep, 77, {200, 100, 0, 77}},
        {GraColorModeBlend, GraAlphaModeKeep, 77, {57, 40, 22, 77}},
        {GraColorModeBlend, GraAlphaModeMax, 77, {57, 40, 22, 77}},
        {GraColorModeBlend, GraAlphaModeMax, 10, {57, 40, 22, 64}},
        // Invalid and unlisted codes draw nothing.
        {0x00FFFFFF, GraAlphaModeCopy, 77, {10, 20, 30, 77}},
        {GraColorModeReplace, 255, 77, {10, 20, 30, 77}},
        {GraColorModeReplace, GraAlphaModeMax, 77, {10, 20, 30, 77}},
        {0x01000002, GraAlphaModeCopy, 77, {10, 20, 30, 77}},
        {GraColorModeBlend, GraAlphaModeCopy, 77, {10, 20, 30, 77}},
    };
    for (const Case& c : cases) {
        GrasterPtr s = MakeGraster(1, 1, 5);
        // The temporary vector lives until the end of the full expression, so its data is still
        // valid while memcpy reads it.
        std::memcpy(s->desc().data, Bytes{200, 100, 0, 64}.data(), 4);
        GrasterPtr d = MakeGraster(1, 1, 5);
        const Bytes dp{10, 20, 30, c.destAlpha};
        std::memcpy(d->desc().data, dp.data(), 4);
        GraBlitRgbaMode(s->desc(), d->desc(), 0, 0, c.colorMode, c.alphaMode);
        EXPECT_EQ(PixelBytes(d->desc(), 0, 0), c.out) << std::hex << c.colorMode << " " << c.alphaMode;
    }
}

// Unlike the keep and max modes, this blend sets the destination's alpha to 255 wherever the
// source's alpha is not 0. Alpha 0 leaves all four bytes, here with their alpha of 5.
TEST(GraBlit, FloatAlphaBlend)
{
    struct Case
    {
        Bytes s, d, out;
    } cases[] = {
        {{200, 100, 0, 64}, {10, 20, 30, 5}, {57, 40, 22, 255}},
        // t = 1 exactly: the source's colour, where the integer blend gives 199.
        {{200, 100, 0, 255}, {10, 20, 30, 5}, {200, 100, 0, 255}},
        {{200, 100, 0, 0}, {10, 20, 30, 5}, {10, 20, 30, 5}},
    };
    for (const Case& c : cases) {
        GrasterPtr s = MakeGraster(1, 1, 5);
        std::memcpy(s->desc().data, c.s.data(), 4);
        GrasterPtr d = MakeGraster(1, 1, 5);
        std::memcpy(d->desc().data, c.d.data(), 4);
        GraBlitAlphaBlend(s->desc(), d->desc(), 0, 0);
        EXPECT_EQ(PixelBytes(d->desc(), 0, 0), c.out);
    }
}

// The blend's definition for one channel: (1 - t) d + t s in single precision, truncated,
// t = alpha / 255.
u8 BlendChannel(int d, int s, int alpha)
{
    // The order of the operations is part of the definition. The result is truncated, so a
    // rearranged formula that rounds just below a whole number would come out one lower.
    const float t = static_cast<float>(alpha) / 255.0f;
    const float u = 1.0f - t;
    const float fd = static_cast<float>(d), fs = static_cast<float>(s);
    const float v = u * fd + t * fs;
    return static_cast<u8>(std::truncf(v));
}

// Red alone meets all 65536 pairs of destination and source for each alpha. Green and blue carry
// other pairs in the same pixel, so a mix-up between channels cannot pass unnoticed.
TEST(GraBlit, AlphaBlendEveryChannelTriple)
{
    // Every (destination, source, alpha) byte triple through a 256 x 256 blit per alpha: red takes
    // d = x and s = y, green and blue other pairings of the two.
    GrasterPtr s = MakeGraster(256, 256, 5);
    GrasterPtr d = MakeGraster(256, 256, 5);
    const auto green = [](int x, int y) { return (x + 3 * y) & 255; };
    const auto blue = [](int x, int y) { return (7 * x + y + 11) & 255; };
    std::vector<u8> table(256 * 256); // table[d * 256 + s] for the alpha in hand
    int wrong = 0;
    for (int alpha = 0; alpha < 256; ++alpha) {
        // The expected values are worked out once per alpha and looked up for all three channels,
        // which spares a BlendChannel call for every channel of every pixel.
        for (int dv = 0; dv < 256; ++dv)
            for (int sv = 0; sv < 256; ++sv)
                table[dv * 256 + sv] = BlendChannel(dv, sv, alpha);
        // Both rasters are filled again for each alpha, since the blit overwrites the destination
        // it blends into.
        for (int y = 0; y < 256; ++y) {
            u8* sp = s->desc().row(y);
            u8* dp = d->desc().row(y);
            for (int x = 0; x < 256; ++x, sp += 4, dp += 4) {
                // The source uses the same functions with x and y swapped; the check below must
                // swap them in the same way to find the right table entry.
                sp[0] = static_cast<u8>(y), sp[1] = static_cast<u8>(green(y, x)), sp[2] = static_cast<u8>(blue(y, x));
                sp[3] = static_cast<u8>(alpha);
                dp[0] = static_cast<u8>(x), dp[1] = static_cast<u8>(green(x, y)), dp[2] = static_cast<u8>(blue(x, y));
                // An alpha that varies by position shows, at source alpha 0, that the
                // destination's own alpha byte was kept.
                dp[3] = static_cast<u8>(x ^ y);
            }
        }
        GraBlitAlphaBlend(s->desc(), d->desc(), 0, 0);
        for (int y = 0; y < 256; ++y) {
            const u8* dp = d->desc().row(y);
            for (int x = 0; x < 256; ++x, dp += 4) {
                const bool same = dp[0] == table[x * 256 + y] && dp[1] == table[green(x, y) * 256 + green(y, x)] &&
                                  dp[2] == table[blue(x, y) * 256 + blue(y, x)] &&
                                  dp[3] == (alpha != 0 ? 255 : (x ^ y));
                // Every wrong pixel is counted, but only the first five are reported, so that a
                // broken blend does not flood the output. The total is checked at the end.
                if (!same && ++wrong <= 5)
                    ADD_FAILURE() << "alpha " << alpha << " at " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(GraBlit, AlphaBlendOddWidthsClippingAndSharedRows)
{
    // Widths that leave one to three pixels after the groups of four, blitted at a clipped origin.
    for (int w : {1, 5, 6, 7, 13}) {
        GrasterPtr s = MakeGraster(w, 3, 5);
        GrasterPtr d = MakeGraster(w + 1, 3, 5);
        for (int i = 0; i < s->desc().dataSize; ++i)
            s->desc().data[i] = static_cast<u8>(i * 97 + 5);
        for (int i = 0; i < d->desc().dataSize; ++i)
            d->desc().data[i] = static_cast<u8>(i * 31 + 1);
        // The blit works in place, so the expected pixels have to be computed from a copy taken
        // beforehand.
        GrasterPtr before = MakeGraster(w + 1, 3, 5);
        std::memcpy(before->desc().data, d->desc().data, static_cast<size_t>(d->desc().dataSize));
        // At (1, -1) source row 0 is cut off and rows 1 and 2 land on destination rows 0 and 1.
        // Column 0 and row 2 must stay as they were, hence the condition x >= 1 && y <= 1 and the
        // source pixel (x - 1, y + 1).
        GraBlitAlphaBlend(s->desc(), d->desc(), 1, -1);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x <= w; ++x) {
                const u8* o = before->desc().pixel(x, y);
                Bytes expected(o, o + 4);
                if (x >= 1 && y <= 1) {
                    const u8* sp = s->desc().pixel(x - 1, y + 1);
                    for (int c = 0; c < 3; ++c)
                        expected[c] = BlendChannel(o[c], sp[c], sp[3]);
                    if (sp[3] != 0)
                        expected[3] = 255;
                }
                EXPECT_EQ(PixelBytes(d->desc(), x, y), expected) << w << ": " << x << "," << y;
            }
    }
    // A raster over itself one pixel to the right: each pixel blends the one its left neighbour
    // has just become, from left to right.
    GrasterPtr r = MakeGraster(9, 1, 5);
    for (int i = 0; i < 36; ++i)
        r->desc().data[i] = static_cast<u8>(i % 4 == 3 ? 128 : i * 23);
    Bytes row(r->desc().data, r->desc().data + 36);
    // Replays the blit one pixel at a time on a copy. Pixel 1 blends with alpha 128 and gets alpha
    // 255, so from pixel 2 on t is 1 and each pixel takes its left neighbour's colour. Reading
    // several source pixels before writing would use outdated neighbours and give another row.
    for (int x = 1; x < 9; ++x) {
        for (int c = 0; c < 3; ++c)
            row[4 * x + c] = BlendChannel(row[4 * x + c], row[4 * (x - 1) + c], row[4 * (x - 1) + 3]);
        row[4 * x + 3] = 255;
    }
    GrasterDesc source = r->desc();
    // The copied descriptor points at the same pixels; only its width shrinks, so that its eight
    // pixels land exactly on pixels 1 to 8.
    source.width = 8;
    GraBlitAlphaBlend(source, r->desc(), 1, 0);
    EXPECT_EQ(Bytes(r->desc().data, r->desc().data + 36), row);
}

// Pixels whose alpha is 0 leave the destination as it was, whatever their colour; any other alpha
// copies all four bytes. Rows long enough for groups of pixels and a remainder, at an offset.
TEST(GraBlit, TransparentRowsCopyOnlyPixelsWithAlpha)
{
    constexpr int W = 11, H = 3;
    GrasterPtr s = MakeGraster(W, H, 5);
    const u32 alphas[] = {0x00, 0x01, 0xFF, 0x00, 0x80, 0x00, 0x00, 0x7F, 0xFF, 0x00, 0x02};
    // The alpha pattern moves one column per row, so the same column meets different alphas. The
    // colour part stays below 2^24 (at most 0x10203 * 11 + 2), so it never runs into the alpha
    // byte.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            SetWord32(s->desc(), x, y, (alphas[(x + y) % W] << 24) | static_cast<u32>(0x10203 * (x + 1) + y));
    // The blit at (2, 1) leaves a border on all four sides, where a write outside the source's
    // area would disturb the fill.
    GrasterPtr d = MakeGraster(W + 3, H + 2, 5, 0xAB);
    GraBlitTransparent(s->desc(), d->desc(), 2, 1);
    for (int y = 0; y < H + 2; ++y)
        for (int x = 0; x < W + 3; ++x) {
            u32 expected = 0xABABABABu;
            const int sx = x - 2, sy = y - 1;
            if (sx >= 0 && sx < W && sy >= 0 && sy < H && alphas[(sx + sy) % W] != 0)
                expected = (alphas[(sx + sy) % W] << 24) | static_cast<u32>(0x10203 * (sx + 1) + sy);
            EXPECT_EQ(Word32(d->desc(), x, y), expected) << x << "," << y;
        }

    // Within one raster, one pixel to the right: each pixel is taken from the row as it was
    // left by the pixels before it, as a copy one by one from the left does.
    GrasterPtr r = MakeGraster(9, 1, 5);
    for (int x = 0; x < 9; ++x)
        SetWord32(r->desc(), x, 0, 0xFF000000u | static_cast<u32>(x + 1));
    GrasterDesc left;
    // A view of the first eight pixels on the raster's own memory, so source and destination
    // overlap by seven pixels. As all pixels are opaque, copying from the left carries pixel 0
    // through the whole row and each word ends as 0xFF000001.
    GraSubDesc(r->desc(), left, 0, 0, 8, 1);
    GraBlitTransparent(left, r->desc(), 1, 0);
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(Word32(r->desc(), x, 0), 0xFF000001u) << x;
}

TEST(GraBlit, TileRepeatsAndCutsTheLastTiles)
{
    GrasterPtr s = MakeGraster(2, 2, 5);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            SetWord32(s->desc(), x, y, 0xFF000000u | (x + 2 * y + 1));
    GrasterPtr d = MakeGraster(6, 4, 5);
    GraTile(s->desc(), d->desc(), 1, 1, 5, 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            // The pattern starts at the corner of the target area and not at the raster's origin.
            // Five columns hold two whole tiles and one cut column, three rows one whole tile and
            // one cut row: row 1 reads 0, 1, 2, 1, 2, 1 in its low bits.
            const u32 expected = (x >= 1 && y >= 1) ? 0xFF000000u | (((x - 1) % 2) + 2 * ((y - 1) % 2) + 1) : 0;
            EXPECT_EQ(Word32(d->desc(), x, y), expected) << x << "," << y;
        }
}

TEST(GraFill, RectPerFormat)
{
    struct Case
    {
        int format;
        // For 0x123456 the five-bit channels are 2, 6 and 10: format 7 stores 0x1000 | 0x180 |
        // 0x14 | 1 = 0x1195, format 8 stores 0x800 | 0xC0 | 0x0A = 0x08CA. Formats 1 to 4 expect
        // the fill byte, which means that nothing is drawn.
        Bytes pixel;
    } cases[] = {
        {5, {0x12, 0x34, 0x56, 0xFF}}, {6, {0x56, 0x34, 0x12, 0x00}}, {7, {0x95, 0x11}}, {8, {0xCA, 0x08}},
        {1, {0xEE}},                   {2, {0xEE, 0xEE}},             {3, {0xEE, 0xEE, 0xEE}},
        {4, {0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        GrasterPtr g = MakeGraster(9, 3, c.format, 0xEE);
        GraFillRect(g->desc(), -2, 1, 9, 5, 0x123456);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 9; ++x) {
                // The rectangle covers columns -2 to 6 and rows 1 to 5; clipping leaves columns 0
                // to 6 and rows 1 and 2.
                const bool inside = y >= 1 && x < 7;
                const Bytes expected = inside ? c.pixel : Bytes(g->desc().bytesPerPixel, 0xEE);
                EXPECT_EQ(PixelBytes(g->desc(), x, y), expected) << c.format << " " << x << "," << y;
            }
        GrasterPtr h = MakeGraster(3, 2, c.format, 0xEE);
        GraFill(h->desc(), 0x123456);
        EXPECT_EQ(PixelBytes(h->desc(), 2, 1), c.format >= 5 ? c.pixel : Bytes(h->desc().bytesPerPixel, 0xEE));
    }
    // The raw form takes an RGBA word; format 7 sets the alpha bit above 127.
    GrasterPtr g = MakeGraster(2, 1, 7);
    // The word holds red in its lowest byte and alpha in its highest. Alpha 0x7F is 127 and leaves
    // the bit clear (0x1194), 0x80 sets it (0x1195).
    GraFillRectRaw(g->desc(), 0, 0, 1, 1, 0x7F563412);
    GraFillRectRaw(g->desc(), 1, 0, 1, 1, 0x80563412);
    EXPECT_EQ(Word16(g->desc(), 0, 0), 0x1194);
    EXPECT_EQ(Word16(g->desc(), 1, 0), 0x1195);
}

// Draws a raster as text, one string per row, so a failed comparison shows the shape. It reads
// 16-bit words, so it needs a format with two-byte pixels, and a pixel counts as set when its word
// is not 0.
std::vector<std::string> Mask(const GrasterDesc& d)
{
    std::vector<std::string> rows;
    for (int y = 0; y < d.height; ++y) {
        std::string row;
        for (int x = 0; x < d.width; ++x)
            row += Word16(d, x, y) != 0 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(GraFill, RoundRect)
{
    GrasterPtr g = MakeGraster(8, 7, 8);
    // The first and last rows are drawn two pixels short on each side, the rows next to them one
    // pixel short.
    GraFillRoundRect(g->desc(), 1, 1, 6, 5, 0, 0, 0xFFFFFF);
    EXPECT_EQ(Mask(g->desc()), (std::vector<std::string>{
                                   "........",
                                   "...##...",
                                   "..####..",
                                   ".######.",
                                   "..####..",
                                   "...##...",
                                   "........",
                               }));
    // Cut corners follow the clipped rectangle.
    GrasterPtr h = MakeGraster(5, 5, 8);
    GraFillRoundRect(h->desc(), -3, -3, 8, 8, 0, 0, 0xFFFFFF);
    EXPECT_EQ(Mask(h->desc()), (std::vector<std::string>{
                                   "..#..",
                                   ".###.",
                                   "#####",
                                   ".###.",
                                   "..#..",
                               }));
    GrasterPtr small = MakeGraster(4, 4, 8);
    // At a width of 3 the outer rows have 3 - 4 < 0 pixels left and vanish, and the middle row
    // keeps 3 - 2 = 1, so only the centre is drawn.
    GraFillRoundRect(small->desc(), 0, 0, 3, 3, 0, 0, 0xFFFFFF);
    EXPECT_EQ(Mask(small->desc()), (std::vector<std::string>{
                                       "....",
                                       ".#..",
                                       "....",
                                       "....",
                                   }));
}

TEST(GraFill, LineClampsEndPoints)
{
    GrasterPtr g = MakeGraster(4, 4, 8);
    // The ends move to (0, 3) and (3, 3), which fills the whole bottom row.
    GraDrawLine(g->desc(), -10, 3, 5, 3, 0xFFFFFF);
    EXPECT_EQ(Mask(g->desc()), (std::vector<std::string>{"....", "....", "....", "####"}));
    GrasterPtr diagonal = MakeGraster(4, 4, 8);
    GraDrawLine(diagonal->desc(), 3, 3, 0, 0, 0xFFFFFF);
    EXPECT_EQ(Mask(diagonal->desc()), (std::vector<std::string>{"#...", ".#..", "..#.", "...#"}));
    GrasterPtr steep = MakeGraster(4, 4, 8);
    GraDrawLine(steep->desc(), 0, 0, 1, 3, 0xFFFFFF);
    EXPECT_EQ(Mask(steep->desc()), (std::vector<std::string>{"#...", ".#..", ".#..", ".#.."}));
    // Shallow lines end on their end point: (0, 0) to (3, 1) steps down at its last pixel.
    GrasterPtr shallow = MakeGraster(4, 4, 8);
    GraDrawLine(shallow->desc(), 0, 0, 3, 1, 0xFFFFFF);
    EXPECT_EQ(Mask(shallow->desc()), (std::vector<std::string>{"###.", "...#", "....", "...."}));
    // Draws from each corner to each of the 64 pixels, so all directions and slopes from a corner
    // are covered; both ends have to be painted every time.
    for (int x1 = 0; x1 < 8; ++x1)
        for (int y1 = 0; y1 < 8; ++y1) {
            for (auto [a, b] : {std::pair{0, 0}, std::pair{7, 7}, std::pair{0, 7}, std::pair{7, 0}}) {
                GrasterPtr g = MakeGraster(8, 8, 8);
                GraDrawLine(g->desc(), a, b, x1, y1, 0xFFFFFF);
                EXPECT_NE(Word16(g->desc(), x1, y1), 0) << a << "," << b << " to " << x1 << "," << y1;
                EXPECT_NE(Word16(g->desc(), a, b), 0);
            }
        }
    GrasterPtr g5 = MakeGraster(2, 1, 5);
    // A line of no length still paints its one pixel.
    GraDrawLine(g5->desc(), 0, 0, 0, 0, 0x123456);
    EXPECT_EQ(PixelBytes(g5->desc(), 0, 0), (Bytes{0x12, 0x34, 0x56, 0xFF}));
    GrasterPtr g7 = MakeGraster(2, 1, 7);
    GraDrawLine(g7->desc(), 0, 0, 1, 0, 0x123456);
    // Format 7 is not drawn by the line function, although the rectangle fill supports it.
    EXPECT_EQ(Word16(g7->desc(), 1, 0), 0);
}

TEST(GraFill, TriangleColumnSpans)
{
    GrasterPtr g = MakeGraster(6, 6, 8);
    // Spans include their top and leave out their bottom, and the rightmost column is not drawn:
    // column 0 runs from 0 to 4 and fills rows 0 to 3, column 3 fills row 0 only, column 4
    // nothing.
    GraFillPolygon(g->desc(), 0, 0, 4, 0, 0, 4, 0xFFFFFF);
    EXPECT_EQ(Mask(g->desc()), (std::vector<std::string>{
                                   "####..",
                                   "###...",
                                   "##....",
                                   "#.....",
                                   "......",
                                   "......",
                               }));
    GrasterPtr h = MakeGraster(6, 6, 8);
    // With slanted edges the bounds round up: column 1 spans 1.5 to 2.5 and gets row 2, column 3
    // spans 0.5 to 3.5 and gets rows 1 to 3.
    GraFillPolygon(h->desc(), 0, 2, 4, 0, 4, 4, 0xFFFFFF);
    EXPECT_EQ(Mask(h->desc()), (std::vector<std::string>{
                                   "......",
                                   "..##..",
                                   ".###..",
                                   "...#..",
                                   "......",
                                   "......",
                               }));
    GrasterPtr line = MakeGraster(6, 6, 8);
    // All three corners share x = 2, so there is no column to fill and the raster stays empty.
    GraFillPolygon(line->desc(), 2, 0, 2, 3, 2, 5, 0xFFFFFF);
    EXPECT_EQ(Mask(line->desc()), Mask(MakeGraster(6, 6, 8)->desc()));
    // Format 6 takes the RGB colour as given; a triangle reaching outside is cut.
    GrasterPtr g6 = MakeGraster(3, 3, 6);
    // The slanted edge lies at y = 8 - 13 * (x + 5) / 15. At x = 2 that is about 1.93, so row 1 is
    // filled and row 2 is not; at x = 0 it is about 3.67, past the last row.
    GraFillPolygon(g6->desc(), -5, -5, 10, -5, -5, 8, 0x123456);
    EXPECT_EQ(Word32(g6->desc(), 0, 0), 0x123456u);
    EXPECT_EQ(Word32(g6->desc(), 0, 2), 0x123456u);
    EXPECT_EQ(Word32(g6->desc(), 2, 1), 0x123456u);
    EXPECT_EQ(Word32(g6->desc(), 2, 2), 0u);
}

} // namespace
