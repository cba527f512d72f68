// DDS header accessors, the mip-level walk, and both DXT decoders against reference tables.
#include "Gra/GraDds.h"
#include "Gra/RenDecompressDxt.h"

#include "GraTestSupport.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using Bytes = std::vector<u8>;

// Stores v low byte first, the byte order of DDS fields. The four bytes at b[at] must already
// exist, since nothing grows the vector. Put32(b, 4, 124) writes 7C 00 00 00 to bytes 4 to 7.
void Put32(Bytes& b, size_t at, u32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<u8>(v >> (8 * i));
}

// A DDS file image: the 128-byte header and the given block data.
Bytes DdsImage(const char* fourCc, int width, int height, int levels, const Bytes& blocks)
{
    // Starts from zeros, so a field that is not set below reads as 0. The offsets count from the
    // start of the file and so include the four magic bytes: height at 12 is byte 8 of the header
    // proper.
    Bytes b(128, 0);
    std::memcpy(b.data(), "DDS ", 4);
    // The DDS header gives its own size without the magic, hence 124 and not 128. The pixel format
    // block at offset 76 likewise gives its size, 32.
    Put32(b, 4, 124);
    Put32(b, 12, static_cast<u32>(height));
    Put32(b, 16, static_cast<u32>(width));
    Put32(b, 28, static_cast<u32>(levels));
    Put32(b, 76, 32);
    // Copies the four characters without the terminating zero. With a null code the field stays
    // zero, which the tests use for an image without a block format.
    if (fourCc != nullptr)
        std::memcpy(b.data() + 84, fourCc, 4);
    b.insert(b.end(), blocks.begin(), blocks.end());
    return b;
}

// Reference decodes from data/dxt_reference.py: the block, the render cores' 16 words and the
// raster decoder's 16 pixels (R, G, B, A packed high to low).
struct Reference
{
    const char* name;
    // Serves twice: as the four-character code written into the DDS image, and as the text from
    // which the render core kind is chosen.
    const char* kind;
    // One 4 x 4 block. The colour indices take two bits a pixel, lowest bits first: 0xE4 is 11 10
    // 01 00, so its row uses indices 0, 1, 2, 3. With white and black endpoints that gives white,
    // black, two thirds white and one third white.
    Bytes block;
    // Packed alpha, red, green, blue from high to low. DXT1 words carry alpha 0 even where the
    // pixel is opaque, and index 3 of a three-colour block gives 0.
    std::vector<u32> words;
    // These are not the words reordered, because the two decoders round differently: white is F8
    // FC F8 here but FB FF FB in the words, and the fourth alpha of dxt5_0_255 is 0x66 here but
    // 0x65 there.
    std::vector<u32> pixels;
} kReferences[] = {
    {"dxt1_white_black", "DXT1", {0xFF, 0xFF, 0x00, 0x00, 0xE4, 0xE4, 0xE4, 0xE4},
     {0x00FBFFFB, 0x00000000, 0x00A7AAA7, 0x00535453, 0x00FBFFFB, 0x00000000, 0x00A7AAA7, 0x00535453, 0x00FBFFFB, 0x00000000, 0x00A7AAA7, 0x00535453, 0x00FBFFFB, 0x00000000, 0x00A7AAA7, 0x00535453},
     {0xF8FCF8FF, 0x000000FF, 0xA5A8A5FF, 0x525452FF, 0xF8FCF8FF, 0x000000FF, 0xA5A8A5FF, 0x525452FF, 0xF8FCF8FF, 0x000000FF, 0xA5A8A5FF, 0x525452FF, 0xF8FCF8FF, 0x000000FF, 0xA5A8A5FF, 0x525452FF}},
    {"dxt1_equal", "DXT1", {0x34, 0x12, 0x34, 0x12, 0xE4, 0x1B, 0x00, 0xFF},
     {0x001045A2, 0x001045A2, 0x001045A2, 0x00000000, 0x00000000, 0x001045A2, 0x001045A2, 0x001045A2, 0x001045A2, 0x001045A2, 0x001045A2, 0x001045A2, 0x00000000, 0x00000000, 0x00000000, 0x00000000},
     {0x1044A0FF, 0x1044A0FF, 0x1044A0FF, 0x00FFFF00, 0x00FFFF00, 0x1044A0FF, 0x1044A0FF, 0x1044A0FF, 0x1044A0FF, 0x1044A0FF, 0x1044A0FF, 0x1044A0FF, 0x00FFFF00, 0x00FFFF00, 0x00FFFF00, 0x00FFFF00}},
    {"dxt1_less", "DXT1", {0x10, 0x84, 0x1F, 0xF8, 0xE4, 0x4E, 0xB1, 0x1B},
     {0x00828282, 0x00FB00FB, 0x00BE41BE, 0x00000000, 0x00BE41BE, 0x00000000, 0x00828282, 0x00FB00FB, 0x00FB00FB, 0x00828282, 0x00000000, 0x00BE41BE, 0x00000000, 0x00BE41BE, 0x00FB00FB, 0x00828282},
     {0x808080FF, 0xF800F8FF, 0xBC40BCFF, 0x00FFFF00, 0xBC40BCFF, 0x00FFFF00, 0x808080FF, 0xF800F8FF, 0xF800F8FF, 0x808080FF, 0x00FFFF00, 0xBC40BCFF, 0x00FFFF00, 0xBC40BCFF, 0xF800F8FF, 0x808080FF}},
    {"dxt1_more", "DXT1", {0x1F, 0xF8, 0xE0, 0x07, 0x1B, 0xE4, 0x39, 0x93},
     {0x0053AA53, 0x00A754A7, 0x0000FF00, 0x00FB00FB, 0x00FB00FB, 0x0000FF00, 0x00A754A7, 0x0053AA53, 0x0000FF00, 0x00A754A7, 0x0053AA53, 0x00FB00FB, 0x0053AA53, 0x00FB00FB, 0x0000FF00, 0x00A754A7},
     {0x52A852FF, 0xA554A5FF, 0x00FC00FF, 0xF800F8FF, 0xF800F8FF, 0x00FC00FF, 0xA554A5FF, 0x52A852FF, 0x00FC00FF, 0xA554A5FF, 0x52A852FF, 0xF800F8FF, 0x52A852FF, 0xF800F8FF, 0x00FC00FF, 0xA554A5FF}},
    {"dxt3_f0f0", "DXT3", {0xF0, 0xF0, 0x34, 0x12, 0xDC, 0xFE, 0x0F, 0x0F, 0x34, 0x12, 0x0F, 0xF0, 0xE4, 0x4E, 0xB1, 0x1B},
     {0x001045A2, 0xFFF30079, 0x005B2E94, 0xFFA71686, 0x445B2E94, 0x33A71686, 0x221045A2, 0x11F30079, 0xCCF30079, 0xDD1045A2, 0xEEA71686, 0xFF5B2E94, 0xFFA71686, 0x005B2E94, 0xFFF30079, 0x001045A2},
     {0x1044A000, 0xF00078FF, 0x5A2D9200, 0xA51685FF, 0x5A2D9244, 0xA5168533, 0x1044A022, 0xF0007811, 0xF00078CC, 0x1044A0DD, 0xA51685EE, 0x5A2D92FF, 0xA51685FF, 0x5A2D9200, 0xF00078FF, 0x1044A000}},
    {"dxt5_0_255", "DXT5", {0x00, 0xFF, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA, 0x00, 0x00, 0xFF, 0xFF, 0xE4, 0xE4, 0xE4, 0xE4},
     {0x00000000, 0xFFFBFFFB, 0x33535453, 0x65A7AAA7, 0x99000000, 0xCBFBFFFB, 0x00535453, 0xFFA7AAA7, 0x00000000, 0xFFFBFFFB, 0x33535453, 0x65A7AAA7, 0x99000000, 0xCBFBFFFB, 0x00535453, 0xFFA7AAA7},
     {0x00000000, 0xF8FCF8FF, 0x52545233, 0xA5A8A566, 0x00000099, 0xF8FCF8CC, 0x52545200, 0xA5A8A5FF, 0x00000000, 0xF8FCF8FF, 0x52545233, 0xA5A8A566, 0x00000099, 0xF8FCF8CC, 0x52545200, 0xA5A8A5FF}},
    {"dxt5_255_0", "DXT5", {0xFF, 0x00, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA, 0xFF, 0xFF, 0x00, 0x00, 0x1B, 0x1B, 0x1B, 0x1B},
     {0xFF535453, 0x00A7AAA7, 0xDA000000, 0xB6FBFFFB, 0x91535453, 0x6DA7AAA7, 0x48000000, 0x24FBFFFB, 0xFF535453, 0x00A7AAA7, 0xDA000000, 0xB6FBFFFB, 0x91535453, 0x6DA7AAA7, 0x48000000, 0x24FBFFFB},
     {0x525452FF, 0xA5A8A500, 0x000000DA, 0xF8FCF8B6, 0x52545291, 0xA5A8A56D, 0x00000048, 0xF8FCF824, 0x525452FF, 0xA5A8A500, 0x000000DA, 0xF8FCF8B6, 0x52545291, 0xA5A8A56D, 0x00000048, 0xF8FCF824}},
    {"dxt5_200_200", "DXT5", {0xC8, 0xC8, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA, 0x34, 0x12, 0x34, 0x12, 0xE4, 0xE4, 0xE4, 0xE4},
     {0xC81045A2, 0xC81045A2, 0xC81045A2, 0xC81045A2, 0xC81045A2, 0xC81045A2, 0x001045A2, 0xFF1045A2, 0xC81045A2, 0xC81045A2, 0xC81045A2, 0xC81045A2, 0xC81045A2, 0xC81045A2, 0x001045A2, 0xFF1045A2},
     {0x1044A0C8, 0x1044A0C8, 0x1044A0C8, 0x1044A0C8, 0x1044A0C8, 0x1044A0C8, 0x1044A000, 0x1044A0FF, 0x1044A0C8, 0x1044A0C8, 0x1044A0C8, 0x1044A0C8, 0x1044A0C8, 0x1044A0C8, 0x1044A000, 0x1044A0FF}},
};

// Sends each block through both the plain and the checked entry point and expects identical words
// from them, so the checks may not change the decoding.
TEST(Dxt, RenderCoreDecoderMatchesTheReference)
{
    for (const Reference& r : kReferences) {
        // A kind other than DXT1 or DXT3 falls through to DXT5, so a mistyped kind in a new table
        // row would be decoded as DXT5.
        const int kind = std::string(r.kind) == "DXT1" ? RenDxt1 : std::string(r.kind) == "DXT3" ? RenDxt3 : RenDxt5;
        // The fill value occurs in none of the reference rows, so a word that the decoder leaves
        // unwritten shows up as a difference.
        std::vector<u32> out(16, 0xDEADBEEF);
        RenDecompressDxt(r.block.data(), 0, 4, 4, kind, out.data(), 4, false);
        EXPECT_EQ(out, r.words) << r.name;
        std::vector<u32> checked(16, 0xDEADBEEF);
        EXPECT_TRUE(RenDecompressDxtChecked(r.block.data(), r.block.size(), 4, 4, kind, checked.data(), 16, 4, false));
        EXPECT_EQ(checked, r.words) << r.name;
    }
}

TEST(Dxt, RasterDecoderMatchesTheReference)
{
    for (const Reference& r : kReferences) {
        const Bytes image = DdsImage(r.kind, 4, 4, 1, r.block);
        GrasterPtr g(GraDecodeDds(image.data(), image.size()));
        // Asserts because g is dereferenced next. A failure here ends the test, and the remaining
        // table rows are not tried.
        ASSERT_TRUE(g) << r.name;
        EXPECT_EQ(g->desc().format, 5);
        std::vector<u32> pixels;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // Reads single bytes, red first, so the comparison with the packed table value
                // does not depend on the byte order of the host.
                const u8* p = g->desc().pixel(x, y);
                pixels.push_back((u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3]);
            }
        EXPECT_EQ(pixels, r.pixels) << r.name;
    }
}

TEST(Dxt, RowLayoutsSkipAndSmallSides)
{
    // The tests pick table rows by position (0, 4 and 5), so a new reference belongs at the end of
    // the table.
    const Bytes& white = kReferences[0].block;
    // DXT1 rows lie width words apart whatever the row length; 8 x 4 from two blocks.
    Bytes two = white;
    two.insert(two.end(), white.begin(), white.end());
    std::vector<u32> out(8 * 4, 1);
    // The row length of 100 is deliberately wrong for this 32-word buffer: if DXT1 used it, row 1
    // would start at word 100, far outside.
    RenDecompressDxt(two.data(), 0, 8, 4, RenDxt1, out.data(), 100, false);
    EXPECT_EQ(out[8], 0x00FBFFFBu);
    // Word 14 is row 1, column 6, which is column 2 of the second block. Its index is 2, so two
    // thirds white is expected.
    EXPECT_EQ(out[8 + 6], 0x00A7AAA7u);
    // Skip DXT1: nothing written.
    std::vector<u32> untouched(16, 1);
    RenDecompressDxt(white.data(), 0, 4, 4, RenDxt1, untouched.data(), 4, true);
    EXPECT_EQ(untouched, std::vector<u32>(16, 1));
    // DXT5 rows lie rowLength words apart.
    const Reference& d5 = kReferences[5];
    std::vector<u32> wide(6 * 4, 1);
    // Kind 3 is the DXT5 kind here, as the comparison with the DXT5 reference shows. Four pixels
    // are written per row of six words.
    RenDecompressDxt(d5.block.data(), 0, 4, 4, 3, wide.data(), 6, false);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(wide[6 * y + x], d5.words[4 * y + x]);
        // Word 4 of each row lies in the gap between the image and the row length, and must keep
        // its fill value.
        EXPECT_EQ(wide[6 * y + 4], 1u);
    }
    // A 2 x 1 image counts as 4 x 4.
    std::vector<u32> small(16, 1);
    EXPECT_TRUE(RenDecompressDxtChecked(white.data(), white.size(), 2, 1, RenDxt1, small.data(), 16, 2, false));
    // Word 15 is pixel (3, 3) of the full block, index 3. It shows that all 16 words are written
    // although the image is only 2 x 1, so a caller must provide for the rounded-up size.
    EXPECT_EQ(small[15], 0x00535453u);
}

TEST(Dxt, CheckedEntryRefusesShortBuffers)
{
    const Bytes& white = kReferences[0].block;
    std::vector<u32> out(64, 1);
    for (size_t n = 0; n < white.size(); ++n)
        EXPECT_FALSE(RenDecompressDxtChecked(white.data(), n, 4, 4, RenDxt1, out.data(), 16, 4, false));
    EXPECT_FALSE(RenDecompressDxtChecked(white.data(), white.size(), 4, 4, RenDxt1, out.data(), 15, 4, false));
    // An 8 x 4 image needs two DXT1 blocks, 16 bytes, and only 8 are given. The output is ample,
    // so the refusal can come only from the input size.
    EXPECT_FALSE(RenDecompressDxtChecked(white.data(), white.size(), 8, 4, RenDxt1, out.data(), 64, 4, false));
    const Bytes& d3 = kReferences[4].block;
    // A row length of 3 is less than the four pixels of a row, so rows would overlap.
    EXPECT_FALSE(RenDecompressDxtChecked(d3.data(), d3.size(), 4, 4, RenDxt3, out.data(), 64, 3, false));
    // With rows 6 words apart the last pixel is word 3 * 6 + 3 = 21, so 22 words are needed: 21
    // are refused and 22 accepted. The tail of the last row need not exist.
    EXPECT_FALSE(RenDecompressDxtChecked(d3.data(), d3.size(), 4, 4, RenDxt3, out.data(), 21, 6, false));
    EXPECT_TRUE(RenDecompressDxtChecked(d3.data(), d3.size(), 4, 4, RenDxt3, out.data(), 22, 6, false));
    EXPECT_EQ(out[0], kReferences[4].words[0]);
    EXPECT_EQ(out[22], 1u);
}

// A DXT1 block of one solid colour (index 0 everywhere).
Bytes Solid(u16 color)
{
    // The first endpoint goes low byte first, the second is 0, and the zero index bytes select the
    // first endpoint for all 16 pixels.
    return {static_cast<u8>(color), static_cast<u8>(color >> 8), 0, 0, 0, 0, 0, 0};
}

TEST(Dds, SixBySixDecodesThroughEightByEightBlocks)
{
    const u16 colors[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    Bytes blocks;
    for (u16 c : colors) {
        const Bytes s = Solid(c);
        blocks.insert(blocks.end(), s.begin(), s.end());
    }
    // Each side of 6 rounds up to 8, so the image takes 2 x 2 blocks stored row by row; the pixels
    // beyond column and row 5 are dropped.
    const Bytes image = DdsImage("DXT1", 6, 6, 1, blocks);
    GrasterPtr g(GraDecodeDds(image.data(), image.size()));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->desc().width, 6);
    EXPECT_EQ(g->desc().height, 6);
    // Red, green, blue and white as Word32 gives them, with red in the lowest byte. A full
    // five-bit channel becomes F8 and a full six-bit one FC.
    const u32 expected[4] = {0xFF0000F8, 0xFF00FC00, 0xFFF80000, 0xFFF8FCF8};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(Word32(g->desc(), x, y), expected[(y / 4) * 2 + x / 4]) << x << "," << y;
}

TEST(Dds, HeaderAccessorsAndLevelOffsets)
{
    // 43704 is the sum of nine DXT1 levels: 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8. The
    // last three are equal because a level never takes less than one block.
    const Bytes big = DdsImage("DXT1", 256, 256, 9, Bytes(43704, 0));
    EXPECT_EQ(DdsHeader(big.data()), big.data() + 4);
    EXPECT_EQ(DdsWidth(big.data()), 256);
    EXPECT_EQ(DdsHeight(big.data()), 256);
    EXPECT_EQ(DdsFormat(big.data()), DdsFormatDxt1);
    EXPECT_EQ(DdsMipLevelCount(big.data()), 9);
    const u8* data = nullptr;
    unsigned size = 0;
    ASSERT_TRUE(DdsMipLevelData(big.data(), big.size(), 0, &data, &size));
    EXPECT_EQ(data, big.data() + 128);
    EXPECT_EQ(size, 32768u);
    ASSERT_TRUE(DdsMipLevelData(big.data(), big.size(), 1, &data, &size));
    EXPECT_EQ(data, big.data() + 128 + 32768);
    EXPECT_EQ(size, 8192u);
    ASSERT_TRUE(DdsMipLevelData(big.data(), big.size(), 8, &data, &size));
    EXPECT_EQ(size, 8u);
    // A level at or beyond the count leaves the outputs unchanged.
    EXPECT_FALSE(DdsMipLevelData(big.data(), big.size(), 9, &data, &size));
    EXPECT_EQ(size, 8u);

    // 5 x 5: level 1 is 3 x 3 (one block), level 2 2 x 2.
    const Bytes five = DdsImage("DXT5", 5, 5, 3, Bytes(64 + 16 + 16, 0));
    ASSERT_TRUE(DdsMipLevelData(five.data(), five.size(), 1, &data, &size));
    // Level 0 of 5 x 5 rounds up to 8 x 8, four blocks of 16 bytes, so level 1 starts 64 bytes
    // after the header.
    EXPECT_EQ(data, five.data() + 128 + 64);
    EXPECT_EQ(size, 16u);
    ASSERT_TRUE(DdsMipLevelData(five.data(), five.size(), 2, &data, &size));
    EXPECT_EQ(data, five.data() + 128 + 80);

    const Bytes zero = DdsImage("DXT3", 4, 4, 0, Bytes(16, 0));
    // A level count of 0 in the header is read as one level.
    EXPECT_EQ(DdsMipLevelCount(zero.data()), 1);
    EXPECT_EQ(DdsFormat(zero.data()), DdsFormatDxt3);
    EXPECT_EQ(DdsFormat(DdsImage("DXA5", 4, 4, 1, {}).data()), DdsFormatDxa5);
    EXPECT_EQ(DdsFormat(DdsImage("DXT2", 4, 4, 1, {}).data()), DdsFormatUnknown);
    struct
    {
        int format, bytes;
    } blockBytes[] = {{0, 0}, {1, 8}, {2, 16}, {3, 16}, {4, 8}, {5, 0}};
    for (auto c : blockBytes)
        EXPECT_EQ(DdsBlockBytes(c.format), c.bytes);
}

// Checks that a code the raster decoder does not handle still yields a raster of the right size,
// all zero. DXA5 is among them although DdsFormat recognises it. The 0xFF payload would show if
// block bytes leaked into the pixels.
TEST(Dds, OtherFormatsDecodeToTransparentBlack)
{
    for (const char* code : {"DXT2", "DXT4", "DXA5", "ABCD"}) {
        const Bytes image = DdsImage(code, 5, 3, 1, Bytes(64, 0xFF));
        GrasterPtr g(GraDecodeDds(image.data(), image.size()));
        ASSERT_TRUE(g) << code;
        EXPECT_EQ(g->desc().width, 5);
        EXPECT_EQ(g->desc().height, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(Word32(g->desc(), x, y), 0u) << code;
    }
    const Bytes uncompressed = DdsImage(nullptr, 2, 2, 1, Bytes(16, 0xFF));
    GrasterPtr g(GraDecodeDds(uncompressed.data(), uncompressed.size()));
    ASSERT_TRUE(g);
    EXPECT_EQ(Word32(g->desc(), 1, 1), 0u);
}

TEST(Dds, EveryTruncationIsRefused)
{
    // An 8 x 4 DXT5 image with two levels: 32 + 16 bytes of blocks.
    Bytes blocks(48);
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = static_cast<u8>(i * 37 + 11);
    const Bytes image = DdsImage("DXT5", 8, 4, 2, blocks);
    for (size_t n = 0; n < image.size(); ++n) {
        // A copy of exactly n bytes, so that the sanitizer sees any read past it.
        const Bytes cut(image.begin(), image.begin() + static_cast<ptrdiff_t>(n));
        TestLogCapture log(u"Graphics");
        GrasterPtr g(GraDecodeDds(cut.data(), cut.size()));
        // Level 0 is 32 bytes, so decoding succeeds from 160 bytes on, even while level 1 is cut
        // off. Each refusal logs exactly one line.
        EXPECT_EQ(g != nullptr, n >= 128 + 32) << n;
        EXPECT_EQ(log.lines.size(), g ? 0u : 1u) << n;
        const u8* data = nullptr;
        unsigned size = 0;
        EXPECT_EQ(DdsMipLevelData(cut.data(), cut.size(), 0, &data, &size), n >= 128 + 32) << n;
        // n stays below 176, so level 1 is refused in every round, also in those from 160 on where
        // level 0 is found.
        EXPECT_EQ(DdsMipLevelData(cut.data(), cut.size(), 1, &data, &size), n >= 128 + 48) << n;
    }
}

TEST(Dds, RefusesOversizedHeaders)
{
    struct
    {
        int width, height, levels;
        // A side may be 1 to 8192 and the count at most 14, the length of a full chain from 8192
        // down to 1. The count is not tied to the actual size: 4 x 4 with 14 levels passes.
        bool valid;
    } cases[] = {
        {8192, 4, 1, true}, {8193, 4, 1, false}, {4, 8193, 1, false}, {0, 4, 1, false},
        {4, 4, 14, true},   {4, 4, 15, false},   {-1, 4, 1, false},
    };
    for (auto c : cases) {
        const Bytes image = DdsImage("DXT1", c.width, c.height, c.levels, Bytes(8, 0));
        EXPECT_EQ(DdsHeaderValid(image.data(), image.size()), c.valid) << c.width << "x" << c.height;
        TestLogCapture log(u"Graphics");
        // Only refused headers are decoded. Validity looks at the header alone: 8192 x 4 passes
        // with 8 bytes of blocks, though its level 0 would need 16384.
        if (!c.valid) {
            EXPECT_EQ(GraDecodeDds(image.data(), image.size()), nullptr);
            EXPECT_EQ(log.lines.size(), 1u);
        }
    }
}

} // namespace
