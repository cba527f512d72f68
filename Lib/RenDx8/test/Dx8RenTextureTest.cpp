// Direct3D 8 textures on a recording device: formats and their fallbacks, mipmap levels, the memory
// figures, the raster conversions into each texture format, generated levels and S3TC data.
#include "RenDx8/Dx8RenTexture.h"

#include "Fid/Fid.h"
#include "Gra/Graster.h"
#include "Gra/RenDecompressDxt.h"

#include "RecordingDx8Device.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Runs a real texture factory against a device that records calls and can be scripted to fail. The
// device is declared before the factory, so it is destroyed after it and outlives the factory's
// textures.
class Dx8TextureTest : public ::testing::Test
{
protected:
    Dx8TextureTest()
    {
        FidEnableFidsInThread();
        Dx8PresentParameters p;
        PiRenDx8Device* device = nullptr;
        dx.create(220)->CreateDevice(0, Dx8DeviceHardware, nullptr, 0, &p, &device);
        factory.setDevice(device);
        // Drops the calls made while creating the device, so tests see only what the textures
        // cause.
        dx.calls.clear();
    }
    Dx8RenTexture* make(int width, int height, int format, bool mipmapped, u8 wrap = 0)
    {
        return static_cast<Dx8RenTexture*>(factory.createTexture(width, height, format, wrap, mipmapped));
    }
    // Finds the recorder's own view of the texture, with its levels and pixels. Call it only when
    // deviceTexture() is not null; tests of refused formats check that first.
    RecordingDx8::Texture* recorded(Dx8RenTexture* texture)
    {
        return dx.texture(dx.nameOf(texture->deviceTexture()));
    }
    // A raster of width x height pixels of format whose pixels all hold the bytes given.
    GrasterDesc raster(int width, int height, int format, std::vector<u8> pixel)
    {
        GrasterDesc r;
        r.width = width;
        r.height = height;
        r.setFormat(format);
        r.stride = width * r.bytesPerPixel;
        // Each raster gets its own inner vector. When storage grows, the inner vectors are moved
        // and keep their heap blocks, so data pointers of earlier rasters stay valid.
        storage.emplace_back();
        // The pixel's length must equal the format's bytes per pixel, or stride and data disagree.
        // A 3 x 2 raster of 4-byte pixels has stride 12 and 24 bytes.
        for (int i = 0; i < width * height; ++i) storage.back().insert(storage.back().end(), pixel.begin(), pixel.end());
        r.data = storage.back().data();
        r.dataSize = static_cast<int>(storage.back().size());
        return r;
    }

    RecordingDx8 dx;
    Dx8TextureFactory factory;
    TestLogCapture log{u"Graphics"};
    std::vector<std::vector<u8>> storage;
};

// Levels are added while the smaller side is above 5. For 64 x 32 the smaller side runs 32, 16, 8,
// 4, which gives four levels ending at 8 x 4; 5 x 80 already stops at its first level.
TEST_F(Dx8TextureTest, LevelsHalveTheSmallerSideToFiveOrLess)
{
    struct Case
    {
        int width, height;
        bool mipmapped;
        int levels;
        int lastWidth, lastHeight;
    };
    const Case cases[] = {
        {256, 256, true, 7, 4, 4}, {2, 2, true, 1, 2, 2},   {256, 256, false, 1, 256, 256},
        {64, 32, true, 4, 8, 4},   {5, 80, true, 1, 5, 80}, {6, 6, true, 2, 3, 3},
    };
    for (const Case& c : cases) {
        Dx8RenTexture* texture = make(c.width, c.height, 5, c.mipmapped);
        EXPECT_EQ(texture->levelCount(), c.levels) << c.width << "x" << c.height;
        RecordingDx8::Texture* device = recorded(texture);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(static_cast<int>(device->levels.size()), c.levels);
        EXPECT_EQ(device->levels.back()->desc.width, static_cast<u32>(c.lastWidth));
        EXPECT_EQ(device->levels.back()->desc.height, static_cast<u32>(c.lastHeight));
        EXPECT_EQ(device->levels.back()->desc.pool, Dx8PoolManaged);
        // Sampler mode: 3 when mipmapped, the wrap in the high nibble.
        EXPECT_EQ(texture->samplerMode(), c.mipmapped ? 3 : 0);
        texture->releaseRenTexture();
    }
}

TEST_F(Dx8TextureTest, FormatsMemoryFiguresAndSamplerMode)
{
    // Mipmapped figures are the base size times 4/3, rounded down: 256 * 256 * 4 = 262144 becomes
    // 349525. The unknown format 9 gives 0.
    EXPECT_EQ(factory.textureBytes(256, 256, 5, true), 349525);
    EXPECT_EQ(factory.textureBytes(64, 32, 7, false), 4096);
    EXPECT_EQ(factory.textureBytes(10, 10, 3, false), 300);
    EXPECT_EQ(factory.textureBytes(10, 10, 9, false), 0);

    struct Case
    {
        int format;  // raster format, or -kind for a compressed texture
        u32 device;
        int bits;
        int bytes;  // 64 x 64, mipmapped
    };
    // The byte figures are the 4/3 estimate and not the sum of the levels. For 64 x 64 at 32 bits
    // the estimate is 21845, while the five levels down to 4 x 4 add up to 21824.
    const Case cases[] = {
        {5, Dx8FormatA8R8G8B8, 32, 64 * 64 * 4 * 4 / 3}, {6, Dx8FormatX8R8G8B8, 32, 64 * 64 * 4 * 4 / 3},
        {7, Dx8FormatA1R5G5B5, 16, 64 * 64 * 2 * 4 / 3}, {8, Dx8FormatX1R5G5B5, 16, 64 * 64 * 2 * 4 / 3},
        {-1, Dx8FormatDxt1, 4, 64 * 64 / 2 * 4 / 3},     {-2, Dx8FormatDxt3, 8, 64 * 64 * 4 / 3},
        {-3, Dx8FormatDxt5, 8, 64 * 64 * 4 / 3},
    };
    for (const Case& c : cases) {
        // The sign of format picks the creation call, so one table covers both kinds; negating it
        // again gives the compressed kind.
        PixRenTexture* made = c.format > 0 ? factory.createTexture(64, 64, c.format, 1, true)
                                           : factory.createCompressedTexture(64, 64, -c.format, 1, true);
        ASSERT_NE(made, nullptr);
        Dx8RenTexture* texture = static_cast<Dx8RenTexture*>(made);
        EXPECT_EQ(texture->format(), c.device);
        EXPECT_EQ(recorded(texture)->format, c.device);
        EXPECT_EQ(texture->bitsPerPixel(), c.bits);
        EXPECT_EQ(texture->byteSize(), c.bytes);
        EXPECT_EQ(texture->isCompressed(), c.format < 0);
        EXPECT_EQ(texture->samplerMode(), 0x13);
        texture->setFilterMode(1);
        // The filter mode replaces the low nibble only: 0x13 becomes 0x11 and the wrap value 1
        // stays in the high nibble.
        EXPECT_EQ(texture->samplerMode(), 0x11);
        EXPECT_FLOAT_EQ(texture->halfTexelU(), 0.5f / 64);
    }
    EXPECT_EQ(factory.textures().size(), 7u);
    // Format 4 and compressed kind 4 are not supported. They give null and must not leave an entry
    // in the factory's list, which still holds the seven textures from the loop.
    EXPECT_EQ(factory.createTexture(8, 8, 4, 0, false), nullptr);
    EXPECT_EQ(factory.createCompressedTexture(8, 8, 4, 0, false), nullptr);
    EXPECT_EQ(factory.textures().size(), 7u);

    Dx8RenTexture* first = factory.textures().front();
    // The name is taken before the release, because the texture must not be used afterwards.
    const std::string device = dx.nameOf(first->deviceTexture());
    first->releaseRenTexture();
    EXPECT_TRUE(dx.has("Release(" + device + ")"));
    EXPECT_EQ(factory.textures().size(), 6u);
    // Covers the six textures never released one by one; the device must be left with none alive.
    factory.deleteAll();
    EXPECT_TRUE(factory.textures().empty());
    EXPECT_EQ(dx.live("tex"), 0);
}

// A refused format is tried once more with a substitute where one exists. X1R5G5B5 falls back to
// its sibling with an alpha bit, the DXT formats to A8R8G8B8, and A8R8G8B8 itself has nowhere to
// go.
TEST_F(Dx8TextureTest, RefusedFormatsFallBack)
{
    struct Case
    {
        int format;  // raster format, or -kind
        u32 refused;
        u32 fallback;  // 0: none
        const char16_t* message;
    };
    const Case cases[] = {
        {8, Dx8FormatX1R5G5B5, Dx8FormatA1R5G5B5,
         u"Texture creation format 0x18 (32 x 16) failed; hr = 0x8876017c (Out of Video Mem)\n"},
        {-1, Dx8FormatDxt1, Dx8FormatA8R8G8B8,
         u"Texture creation format 0x31545844 (32 x 16) failed; hr = 0x8876017c (Out of Video Mem)\n"},
        {-3, Dx8FormatDxt5, Dx8FormatA8R8G8B8,
         u"Texture creation format 0x35545844 (32 x 16) failed; hr = 0x8876017c (Out of Video Mem)\n"},
        {5, Dx8FormatA8R8G8B8, 0,
         u"Texture creation format 0x15 (32 x 16) failed; hr = 0x8876017c (Out of Video Mem)\n"},
    };
    for (const Case& c : cases) {
        // One scripted result fails the first attempt only, so the fallback attempt meets a
        // working device.
        dx.script["CreateTexture"] = {Dx8OutOfVideoMemory};
        PixRenTexture* made = c.format > 0 ? factory.createTexture(32, 16, c.format, 0, false)
                                           : factory.createCompressedTexture(32, 16, -c.format, 0, false);
        Dx8RenTexture* texture = static_cast<Dx8RenTexture*>(made);
        // The log collects over the whole loop, but the format number in each message differs, so
        // a case cannot pass on an earlier case's line.
        EXPECT_TRUE(log.has(c.message, 4));
        if (c.fallback) {
            EXPECT_EQ(texture->format(), c.fallback);
            ASSERT_NE(texture->deviceTexture(), nullptr);
            EXPECT_EQ(recorded(texture)->format, c.fallback);
        } else {
            // Without a fallback the caller still gets a texture object, just one with no device
            // texture behind it, and releasing it must work.
            EXPECT_EQ(texture->deviceTexture(), nullptr);
        }
        texture->releaseRenTexture();
    }
    // The other result names.
    dx.script["CreateTexture"] = {Dx8OutOfMemory, Dx8InvalidCall, Dx8Fail};
    // Three creations are enough to use up the three scripted results, whether or not a creation
    // retries.
    for (int i = 0; i < 3; ++i) factory.createTexture(4, 4, 6, 0, false);
    EXPECT_TRUE(log.contains(u"(Out of Mem)\n"));
    EXPECT_TRUE(log.contains(u"(Invalid Call)\n"));
    EXPECT_TRUE(log.contains(u"(unknown)\n"));
}

TEST_F(Dx8TextureTest, RasterConversionsIntoEachTextureFormat)
{
    struct Case
    {
        int source;
        std::vector<u8> pixel;
        int texture;  // raster format naming the texture's format
        std::vector<u8> expected;  // empty: nothing written
    };
    // Expected 16-bit values are listed low byte first. In the RGBA to A1R5G5B5 rows each colour
    // loses its low three bits, so 0x07 becomes 0, and alpha keeps only its top bit: 0x80 gives
    // 0xFC1F, 0x7F gives 0x7C1F. In the row from 0x8002, rotating right by one gives 0x4001.
    const Case cases[] = {
        // A8R8G8B8 from R, G, B, A: red and blue swap.
        {5, {0x11, 0x22, 0x33, 0x44}, 5, {0x33, 0x22, 0x11, 0x44}},
        // X8R8G8B8 from B, G, R, X: copied, fourth byte 0xFF.
        {6, {0x11, 0x22, 0x33, 0x00}, 6, {0x11, 0x22, 0x33, 0xFF}},
        {6, {0x11, 0x22, 0x33, 0x00}, 5, {0x11, 0x22, 0x33, 0xFF}},
        // 16-bit sources into 32-bit textures, RGBA into X1R5G5B5: nothing.
        {7, {0x01, 0x80}, 5, {}},
        {5, {0x11, 0x22, 0x33, 0x44}, 8, {}},
        {6, {0x11, 0x22, 0x33, 0x44}, 7, {}},
        // 5-5-5-1 0x8001 (red top bit, alpha 1) rotates right by one: 0xC000.
        {7, {0x01, 0x80}, 8, {0x00, 0xC0}},
        {7, {0x02, 0x80}, 7, {0x01, 0x40}},
        // 1-5-5-5 into X1R5G5B5: copied; into A1R5G5B5: bit 15 set.
        {8, {0x34, 0x12}, 8, {0x34, 0x12}},
        {8, {0x34, 0x12}, 7, {0x34, 0x92}},
        // RGBA (0xF8, 0x07, 0xFF, 0x80) into A1R5G5B5: alpha 1, red 31, green 0, blue 31.
        {5, {0xF8, 0x07, 0xFF, 0x80}, 7, {0x1F, 0xFC}},
        {5, {0xF8, 0x07, 0xFF, 0x7F}, 7, {0x1F, 0x7C}},
    };
    for (const Case& c : cases) {
        Dx8RenTexture* texture = make(4, 2, c.texture, false);
        RecordingDx8::Surface* level = recorded(texture)->levels[0];
        // A marker value that no expected pixel contains, so untouched bytes can be told from
        // written ones.
        std::fill(level->pixels.begin(), level->pixels.end(), 0xEE);
        GrasterDesc source = raster(3, 2, c.source, c.pixel);
        // The source starts at column 1 and the target at column 2, so mixing up the two offsets
        // would write to the wrong place.
        texture->upload(&source, 1, 0, 2, 2, 2, 0);  // a 2 x 2 rectangle into the right half
        // The level is 4 pixels wide, so a pitch of 16 means 4 bytes per pixel and a pitch of 8
        // means 2.
        const int bpp = level->pitch / 4;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                const u8* p = level->pixels.data() + y * level->pitch + x * bpp;
                // The left half must keep the marker in every case, and the whole level must keep
                // it where the conversion is not supported.
                const bool written = x >= 2 && !c.expected.empty();
                for (int b = 0; b < bpp; ++b)
                    EXPECT_EQ(p[b], written ? c.expected[static_cast<size_t>(b)] : 0xEE)
                        << "source " << c.source << " texture " << c.texture << " at " << x << "," << y;
            }
        texture->releaseRenTexture();
    }
}

TEST_F(Dx8TextureTest, UploadsMakeTheSmallerLevelsAndRespectTheirBounds)
{
    Dx8RenTexture* texture = make(12, 12, 5, true);  // 12, 6, 3
    ASSERT_EQ(texture->levelCount(), 3);
    GrasterDesc source = raster(12, 12, 5, {0x10, 0x20, 0x30, 0x40});
    dx.calls.clear();
    texture->upload(&source, 0, 0, 12, 12, 0, 0);
    // One upload to level 0 also fills the smaller levels, halving the rectangle each time and
    // locking each level once.
    EXPECT_EQ(dx.starting("LockRect"), (std::vector<std::string>{"LockRect(surf3, 0, 0, 12, 12, 0x0)",
                                                                  "LockRect(surf4, 0, 0, 6, 6, 0x0)",
                                                                  "LockRect(surf5, 0, 0, 3, 3, 0x0)"}));
    const RecordingDx8::Surface* last = recorded(texture)->levels[2];
    // The source is one flat colour, so averaging cannot change it and the smallest level must
    // hold the same pixel. Bytes 0 and 2 show red and blue swapped.
    EXPECT_EQ(last->pixels[0], 0x30);
    EXPECT_EQ(last->pixels[2], 0x10);
    // The alpha byte of pixel (2, 2), the last one of the 3 x 3 level, which shows that the fill
    // reaches the far corner.
    EXPECT_EQ(last->pixels[static_cast<size_t>(2 * last->pitch + 2 * 4 + 3)], 0x40);
    // Each level's surface has to be given back after its upload.
    EXPECT_EQ(dx.count("Release(surf"), 3);

    // Nothing for an empty rectangle, a rectangle outside the source or the level, or a level that
    // does not exist.
    dx.calls.clear();
    texture->upload(&source, 0, 0, 0, 5, 0, 0);
    texture->upload(&source, 0, 0, 5, 0, 0, 0);
    // Level 1 is 6 x 6, so a width of 7 does not fit.
    texture->uploadLevel(&source, 1, 0, 0, 7, 6, 0, 0);
    // Columns 8 to 12 are asked for, but the 12-wide source ends at column 11.
    texture->uploadLevel(&source, 0, 8, 0, 5, 5, 0, 0);
    // The levels are 0 to 2, so 3 is just past the end and -1 just before the start.
    texture->uploadLevel(&source, 3, 0, 0, 1, 1, 0, 0);
    texture->uploadLevel(&source, -1, 0, 0, 1, 1, 0, 0);
    EXPECT_EQ(dx.count("LockRect"), 0);

    // Each failing call must be logged with the level, source corner, size and target corner it
    // was given, followed by the result code.
    dx.script["GetSurfaceLevel"] = {Dx8InvalidCall};
    texture->uploadLevel(&source, 0, 0, 0, 1, 1, 0, 0);
    EXPECT_TRUE(log.contains(u", 0,  0,0  1,1  0,0 ) GetSurfaceLevel failed: 0x8876086c\n"));
    dx.script["LockRect"] = {Dx8InvalidCall};
    texture->uploadLevel(&source, 1, 0, 0, 2, 3, 1, 1);
    EXPECT_TRUE(log.contains(u", 1,  0,0  2,3  1,1 ) LockRect failed: 0x8876086c\n"));
    texture->releaseRenTexture();
}

TEST_F(Dx8TextureTest, CompressedDataIsStoredOrDecoded)
{
    // One DXT1 block: colour 0 pure red (0xF800), colour 1 pure blue (0x001F), every texel colour 1.
    const u8 block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x55, 0x55, 0x55, 0x55};
    // Each 0x55 byte holds four two-bit indexes of value 1, which is why all sixteen texels take
    // colour 1. A device that accepts DXT1 must receive the eight bytes unchanged.
    Dx8RenTexture* stored = static_cast<Dx8RenTexture*>(factory.createCompressedTexture(4, 4, 1, 0, false));
    stored->uploadCompressed(block, sizeof block, 1, 0, 4, 4);
    EXPECT_EQ(std::memcmp(recorded(stored)->levels[0]->pixels.data(), block, sizeof block), 0);
    stored->releaseRenTexture();

    // The device refuses DXT1: A8R8G8B8, and the blocks are decoded into it.
    dx.script["CreateTexture"] = {Dx8InvalidCall};
    Dx8RenTexture* decoded = static_cast<Dx8RenTexture*>(factory.createCompressedTexture(4, 4, 1, 0, false));
    ASSERT_EQ(decoded->format(), Dx8FormatA8R8G8B8);
    decoded->uploadCompressed(block, sizeof block, 1, 0, 4, 4);
    u32 expected[16] = {};
    // The reference comes from the same decoder family the library offers, so this checks that the
    // decoded texels reach the level intact and not the decoding itself.
    RenDecompressDxt(block, sizeof block, 4, 4, 1, expected, 4, false);
    EXPECT_EQ(std::memcmp(recorded(decoded)->levels[0]->pixels.data(), expected, sizeof expected), 0);
    EXPECT_EQ(expected[0] >> 24, 0u);  // DXT1 texels carry alpha 0

    // Too few bytes or a rectangle larger than the level: nothing.
    const auto before = recorded(decoded)->levels[0]->pixels;
    // A 4 x 4 DXT1 block needs eight bytes, and only four are offered.
    decoded->uploadCompressed(block, 4, 1, 0, 4, 4);
    decoded->uploadCompressed(block, sizeof block, 1, 0, 8, 4);
    // The texture was made without mipmaps, so level 1 does not exist.
    decoded->uploadCompressed(block, sizeof block, 1, 1, 4, 4);
    EXPECT_EQ(recorded(decoded)->levels[0]->pixels, before);
    decoded->releaseRenTexture();
}

}  // namespace
