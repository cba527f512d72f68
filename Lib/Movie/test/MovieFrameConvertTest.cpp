#include "Movie/MovieFrameConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A bottom-up BGR frame whose pixel (x, memory row r) holds red = x, green = r, blue = x + r (low bytes).
std::vector<u8> Frame(int width, int height)
{
    const int pitch = MovieSourcePitch(width);
    std::vector<u8> bytes(static_cast<size_t>(pitch) * static_cast<size_t>(height), 0xEE);
    for (int r = 0; r < height; ++r)
        for (int x = 0; x < width; ++x) {
            u8* p = &bytes[static_cast<size_t>(r * pitch + x * 3)];
            p[0] = static_cast<u8>(x + r);
            p[1] = static_cast<u8>(r);
            p[2] = static_cast<u8>(x);
        }
    return bytes;
}

u32 Pixel(int x, int memoryRow)
{
    return 0xFF000000u | static_cast<u32>(x & 0xFF) << 16 | static_cast<u32>(memoryRow & 0xFF) << 8 |
           static_cast<u32>((x + memoryRow) & 0xFF);
}

TEST(MovieFrameConvert, SourcePitchRoundsRowsUpToFourBytes)
{
    const int cases[][2] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {7, 24}, {320, 960}, {321, 964}, {639, 1920}};
    for (const auto& c : cases)
        EXPECT_EQ(MovieSourcePitch(c[0]), c[1]) << c[0];
}

// Each case against plain nearest neighbour: texture (i, j) shows source column floor(i * s) of the
// line floor(j * s) from the top, s = video height / texture height (steps exact in binary).
TEST(MovieFrameConvert, EveryTexturePixelIsTheNearestSourcePixelFromTheTop)
{
    struct Case
    {
        int videoWidth, videoHeight, textureWidth, textureHeight;
    };
    const Case cases[] = {
        {8, 4, 8, 4},          // same size: a vertical flip only
        {7, 3, 7, 3},          // odd width: a partial last group, rows padded to the pitch
        {13, 5, 13, 5},        // eight pixels at once, then a group of four, then one
        {640, 480, 640, 480},  // a whole movie frame of its own size
        {320, 240, 256, 256},  // the forced power of two: s = 15/16
        {640, 480, 256, 256},  // s = 15/8
        {16, 8, 64, 32},       // s = 1/4
    };
    for (const Case& c : cases)
        for (bool topDown : {false, true}) {
            const std::vector<u8> frame = Frame(c.videoWidth, c.videoHeight);
            std::vector<u32> texture(static_cast<size_t>(c.textureWidth * c.textureHeight), 0x12345678u);
            MovieConvertToX8R8G8B8(frame.data(), c.videoWidth, c.videoHeight, MovieSourcePitch(c.videoWidth),
                                   texture.data(), c.textureWidth, c.textureHeight, topDown);
            const double s = static_cast<double>(c.videoHeight) / c.textureHeight;
            int mismatches = 0;
            for (int j = 0; j < c.textureHeight; ++j)
                for (int i = 0; i < c.textureWidth; ++i) {
                    const int column = std::min(static_cast<int>(std::floor(i * s)), c.videoWidth - 1);
                    const int line = std::min(static_cast<int>(std::floor(j * s)), c.videoHeight - 1);
                    const u32 expected = Pixel(column, topDown ? line : c.videoHeight - 1 - line);
                    mismatches += texture[static_cast<size_t>(j * c.textureWidth + i)] != expected;
                }
            EXPECT_EQ(mismatches, 0) << c.videoWidth << "x" << c.videoHeight << " into " << c.textureWidth << "x"
                                     << c.textureHeight << (topDown ? " top down" : " bottom up");
        }
}

TEST(MovieFrameConvert, A320By240FrameFillsEveryRowOfA256Texture)
{
    const std::vector<u8> frame = Frame(320, 240);
    std::vector<u32> texture(256 * 256, 0x12345678u);
    MovieConvertToX8R8G8B8(frame.data(), 320, 240, MovieSourcePitch(320), texture.data(), 256, 256);
    for (int j = 0; j < 256; ++j) {
        EXPECT_EQ(texture[static_cast<size_t>(j * 256)] >> 24, 0xFFu) << j;
        EXPECT_EQ(texture[static_cast<size_t>(j * 256 + 255)] >> 24, 0xFFu) << j;
    }
    // Top-left is the last row in memory; bottom-right is column 239 of the first row.
    EXPECT_EQ(texture[0], Pixel(0, 239));
    EXPECT_EQ(texture[255 * 256 + 255], Pixel(239, 0));
}

TEST(MovieFrameConvert, A1R5G5B5KeepsTheHighFiveBitsOfEachChannel)
{
    EXPECT_EQ(MovieA1R5G5B5(0xFF, 0, 0), 0xFC00);
    EXPECT_EQ(MovieA1R5G5B5(0, 0xFF, 0), 0x83E0);
    EXPECT_EQ(MovieA1R5G5B5(0, 0, 0xFF), 0x801F);
    EXPECT_EQ(MovieA1R5G5B5(0x08, 0x10, 0x18), 0x8443);
    EXPECT_EQ(MovieA1R5G5B5(0x07, 0x07, 0x07), 0x8000);

    // Unscaled from the first row in memory; a smaller texture takes only what fits.
    const std::vector<u8> frame = Frame(5, 3);
    std::vector<u16> texture(4 * 2, 0x1234);
    MovieConvertToA1R5G5B5(frame.data(), 5, 3, MovieSourcePitch(5), texture.data(), 4, 2);
    EXPECT_EQ(texture[0], MovieA1R5G5B5(0, 0, 0));
    EXPECT_EQ(texture[1 * 4 + 3], MovieA1R5G5B5(3, 1, 4));
}
}  // namespace
