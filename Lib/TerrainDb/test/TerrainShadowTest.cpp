/*
 * Tests static terrain shadows directly, by applying them to small grey rasters, and through a
 * terrain database that paints a block with a shadow registered. A Source supplies the darkness in
 * its alpha bytes, a shadow is built from it, and the painted texels are compared afterwards with
 * colours worked out in integers, so a difference of one unit fails. In each test the extent and
 * the source raster are set before the shadow starts operating, and it is frozen before it is
 * deleted.
 */
#include "TerrainDb/BwTerrainDb.h"
#include "TerrainDb/TerrainDbStaticShadow.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Os/OsEnvironment.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "TimeApi/PoVirtTimeClock.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A 32-bit source raster of width x height whose alpha byte is darkness << 4 | 15.
struct Source
{
    std::vector<uint32_t> pixels;
    GrasterDesc desc;
    // Darkness 15 gives alpha 255 and darkness 4 gives 4 x 16 + 15 = 79; the colour bytes stay 0.
    // The descriptor points into the vector, so it holds only while the Source lives and the
    // vector is not resized.
    Source(int width, int height, int darkness) : pixels(size_t(width) * size_t(height), uint32_t(darkness * 16 + 15) << 24)
    {
        desc.width = width;
        desc.height = height;
        desc.setFormat(6);
        desc.stride = width * 4;
        desc.data = reinterpret_cast<u8*>(pixels.data());
    }
};

// Owns one operating shadow for the length of a scope. The extent takes its size from the source,
// so the two agree here; a test that needs them to differ has to build its shadow by hand.
struct Shadow
{
    TerrainDbStaticShadow* shadow = NewTerrainDbStaticShadow();
    Shadow(int level, int32_t x, int32_t y, const Source& source)
    {
        shadow->setExtent(0, level, x, y, source.desc.width, source.desc.height);
        shadow->setSourceRaster(source.desc);
        shadow->setRunMode(RunModeOperating);
    }
    ~Shadow()
    {
        // Runs also when a failed ASSERT leaves the test early, so the shadow is still frozen and
        // deleted.
        shadow->setRunMode(RunModeFrozen);
        shadow->deleteMe();
    }
};

// A 32-bit raster of grey texels.
struct Target
{
    std::vector<uint32_t> pixels;
    TerrainSampleRaster raster;
    // The default fill is opaque with 200 (0xC8) in each colour channel, the 200 in the expected
    // values below. The raster points into the vector, and its stride is in bytes.
    Target(int width, int height, uint32_t fill = 0xFFC8C8C8) : pixels(size_t(width) * size_t(height), fill)
    {
        raster = {pixels.data(), uint32_t(width), uint32_t(height), uint32_t(width * 4), 6};
    }
};

TEST(TerrainShadowTest, LevelsNeededByWidth)
{
    struct Case
    {
        // In these cases the count is floor(log2(width)) - 1: 40 lies between 32 and 64, so 5 - 1
        // = 4. The pairs 15/16, 255/256 and 511/512 pin the steps at powers of two.
        int width;
        int levels;
    } cases[] = {{3, 0}, {4, 1}, {7, 1}, {8, 2}, {15, 2}, {16, 3}, {40, 4}, {100, 5}, {255, 6}, {256, 7}, {511, 7}, {512, 8}};
    for (const Case& c : cases)
        EXPECT_EQ(TerrainShadowLevelsFor(c.width), c.levels) << c.width;
}

TEST(TerrainShadowTest, TooLargeOrTooCoarseShadowsAreLoggedAndDoNothing)
{
    struct Case
    {
        int level;
        // Width 3 has no level at all and width 512 would need eight. Width 40 needs four, which
        // level 20 accepts in the alignment test below but level 16 does not.
        int width;
    } cases[] = {{20, 3}, {20, 512}, {16, 40}};
    for (const Case& c : cases) {
        // The capture has to exist before the shadow, whose constructor already switches to
        // operating and so logs the refusal.
        TestLogCapture log(u"Terrain");
        Source source(c.width, 8, 15);
        Shadow s(c.level, 13, 5, source);
        EXPECT_FALSE(s.shadow->valid());
        EXPECT_TRUE(log.has(u"An object is attempting to create a shadow that is too large.  Is the object too big?\n", 3));
        int face, level;
        int32_t x, y, w, h;
        s.shadow->rectangle(&face, &level, &x, &y, &w, &h);
        EXPECT_EQ(x, 13);  // left unaligned
        EXPECT_EQ(w, c.width);
        Target target(16, 16);
        // The target covers texels 0 to 15 at the shadow's own level, so a working shadow at (13,
        // 5) would overlap columns 13 to 15. Unchanged texels therefore show a refusal and not a
        // miss.
        s.shadow->applyShadow({0, u16(c.level), 0, 0, 16, 16}, &target.raster);
        for (uint32_t p : target.pixels)
            ASSERT_EQ(p, 0xFFC8C8C8u);
    }
}

TEST(TerrainShadowTest, SmallerSourceThanExtentIsRefused)
{
    TestLogCapture log(u"Terrain");
    Source source(20, 20, 15);
    TerrainDbStaticShadow* shadow = NewTerrainDbStaticShadow();
    // Width 40 is acceptable at level 20, so only the 20 x 20 source can cause the refusal.
    shadow->setExtent(0, 20, 0, 0, 40, 40);
    shadow->setSourceRaster(source.desc);
    shadow->setRunMode(RunModeOperating);
    EXPECT_FALSE(shadow->valid());
    EXPECT_FALSE(log.lines.empty());
    shadow->setRunMode(RunModeFrozen);
    shadow->deleteMe();
}

TEST(TerrainShadowTest, ExtentIsAlignedToTheCoarsestLevel)
{
    // Width 40 needs four levels: x and y aligned down to multiples of 8.
    Source source(40, 10, 15);
    // The start moves down but the far edge stays, so the size grows: columns 13 to 52 become 8 to
    // 52, which is 45 wide, and rows 21 to 30 become 16 to 30, which is 15 high.
    Shadow s(20, 13, 21, source);
    ASSERT_TRUE(s.shadow->valid());
    EXPECT_EQ(s.shadow->levelCount(), 4);
    int face, level;
    int32_t x, y, w, h;
    s.shadow->rectangle(&face, &level, &x, &y, &w, &h);
    EXPECT_EQ(level, 20);
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 16);
    EXPECT_EQ(w, 13 + 40 - 8);
    EXPECT_EQ(h, 21 + 10 - 16);
    // Level 0 has a clear border of one texel around the aligned extent.
    const auto& level0 = s.shadow->level(0);
    EXPECT_EQ(level0.width, 45 + 2);
    EXPECT_EQ(level0.at(0, 5), 0);
    EXPECT_EQ(level0.at(1 + 5, 1 + 5), 15);   // source texel (0, 0) sits at (13 - 8, 21 - 16)
    EXPECT_EQ(level0.at(1 + 4, 1 + 5), 0);    // left of the source
}

TEST(TerrainShadowTest, DarknessAtTheShadowsLevelAndCoarser)
{
    // With the defaults (b = 6, v = 5): darkness 15 scales by 54/64, darkness 4 leaves colours.
    for (int darkness : {15, 4}) {
        // Darkness 15 is above the threshold v = 5 and 4 is below it, so the same loop checks both
        // a darkened and an untouched result.
        Source source(16, 16, darkness);
        Shadow s(20, 32, 32, source);
        ASSERT_TRUE(s.shadow->valid());
        for (int coarser : {0, 1, 2}) {
            Target target(32, 32);
            // Each coarser level halves the coordinates (32, 16, 8), which keeps the shadow's
            // first texel at the target's texel 0.
            const int32_t x = 32 >> coarser, y = 32 >> coarser;
            s.shadow->applyShadow({0, u16(20 - coarser), x, y, 32, 32}, &target.raster);
            // 200 x 54 = 10800, and shifting by 6 truncates 168.75 to 168. The alpha byte is not
            // scaled.
            const uint32_t dark = 200 * 54 >> 6;
            const uint32_t want = darkness == 15 ? (0xFF000000u | dark << 16 | dark << 8 | dark) : 0xFFC8C8C8u;
            EXPECT_EQ(target.pixels[0], want) << "darkness " << darkness << " coarser by " << coarser;
            // Outside the shadow's area at that level nothing changes.
            const int inside = 16 >> coarser;
            EXPECT_EQ(target.pixels[size_t(inside)], 0xFFC8C8C8u);
        }
        // Too coarse for its levels (three for width 16): nothing.
        Target target(16, 16);
        // Three levels coarser puts the shadow's corner at 32 >> 3 = 4, so it would land on texel
        // 0 if level 17 were served.
        s.shadow->applyShadow({0, 17, 4, 4, 16, 16}, &target.raster);
        EXPECT_EQ(target.pixels[0], 0xFFC8C8C8u);
    }
}

TEST(TerrainShadowTest, SixteenBitFormats)
{
    Source source(8, 8, 15);
    Shadow s(20, 0, 0, source);
    for (int format : {7, 8}) {
        // White in the format: every 5-bit field 31 (format 7 with its alpha bit).
        const uint16_t white = format == 7 ? 0xFFFF : 0x7FFF;
        std::vector<uint16_t> pixels(8 * 8, white);
        TerrainSampleRaster raster{pixels.data(), 8, 8, 16, format};
        s.shadow->applyShadow({0, 20, 0, 0, 8, 8}, &raster);
        const uint32_t field = ((31u << 3) * 54 >> 6) >> 3;  // 248 x 54/64 = 209, back to 26
        // With 26 in each field this is 0xD6B5 for format 7, its alpha bit kept, and 0x6B5A for
        // format 8.
        const uint16_t want = format == 7 ? uint16_t(field << 11 | field << 6 | field << 1 | 1)
                                          : uint16_t(field << 10 | field << 5 | field);
        // Index 9 is column 1 of row 1, so a wrong row stride would show as well.
        EXPECT_EQ(pixels[9], want) << "format " << format;
    }
}

TEST(TerrainShadowTest, FinerTargetsUseTheInterpolatedThreshold)
{
    // An 8 x 8 fully dark shadow at level 20; the target three levels finer.
    Source source(8, 8, 15);
    Shadow s(20, 0, 0, source);
    Target target(64, 64);
    // Three levels finer, the 8 texels of the shadow spread over 64 target texels, so the target
    // covers exactly the shadow.
    s.shadow->applyShadow({0, 23, 0, 0, 64, 64}, &target.raster);
    // Inside: (v + e - 15) / e = 54/64 with rounding, (2^13 + 54 x 256 x 200) >> 14.
    const uint32_t dark = (8192 + 54 * 256 * 200) >> 14;
    // This path rounds to nearest: 2772992 / 16384 = 169.25 gives 169, where the truncating path
    // at the shadow's own level gives 168.
    EXPECT_EQ(dark, 169u);
    EXPECT_EQ(target.pixels[size_t(20 * 64 + 20)], 0xFF000000u | dark << 16 | dark << 8 | dark);
    // Lighter than 95 % near the clear border: unchanged.
    EXPECT_EQ(target.pixels[size_t(20 * 64 + 63)], 0xFFC8C8C8u);
    // Seven or more levels finer is too fine: nothing.
    Target fine(16, 16);
    s.shadow->applyShadow({0, 28, 0, 0, 16, 16}, &fine.raster);
    EXPECT_EQ(fine.pixels[0], 0xFFC8C8C8u);
}

TEST(TerrainShadowTest, TuningFromTheEnvironment)
{
    PoVirtTimeClock clock;
    clock.setTime(100.0);
    PoxHashingEnvironment* store = NewHashingEnvironment();
    SetEventTimeClock(store->environment(), &clock);
    // shadowAdjust 15 (the most): darkness below 15 leaves colours as they are.
    store->environment()->setIntegerVariable(GetStringId(u"shadowAdjust"), 15);
    // Darkness 14 would darken under the default threshold of 5, so unchanged texels prove that
    // the variable was read.
    Source source(8, 8, 14);
    TerrainDbStaticShadow* shadow = NewTerrainDbStaticShadow();
    shadow->setEnvironment(store->environment());
    shadow->setExtent(0, 20, 0, 0, 8, 8);
    shadow->setSourceRaster(source.desc);
    shadow->setRunMode(RunModeOperating);
    Target target(8, 8);
    shadow->applyShadow({0, 20, 0, 0, 8, 8}, &target.raster);
    EXPECT_EQ(target.pixels[0], 0xFFC8C8C8u);
    shadow->setRunMode(RunModeFrozen);
    shadow->deleteMe();
    store->deleteMe();
}

TEST(TerrainShadowTest, RegisteredShadowDarkensPaintedBlocks)
{
    OsUnsetenv("TERRAINDB_CACHE_BLOCKS");
    PoxEarthCoordSystem* coords = NewEarthCoordSystem();
    coords->setRunMode(RunModeOperating);
    PoxTerrainDb* db = NewTerrainDb(6000000.0);
    db->setCoordSystem(coords->coordinateSystem());
    PoxHashingEnvironment* store = NewHashingEnvironment();
    db->setEnvironment(store->environment());
    db->setDetailEnabled(true);  // roads (none) are ready for fine levels
    db->setRunMode(RunModeOperating);
    const TerrainBlockAddr block{8000, 9000, 20, 0};
    auto paint = [&](std::vector<uint32_t>& pixels) {
        // Clearing first keeps the second painting from starting on the first one's texels.
        pixels.assign(16 * 16, 0);
        TerrainSampleRaster raster{pixels.data(), 16, 16, 64};
        return db->terrainDb()->paintRoads(block, 1, 1, false, false, &raster, 6, true);
    };
    std::vector<uint32_t> plain, shaded;
    // Painted before the shadow is registered, this is the reference for every texel of the second
    // painting.
    ASSERT_TRUE(paint(plain));
    // A dark 8 x 8 shadow over samples 4 .. 11 of the block.
    Source source(8, 8, 15);
    TerrainDbStaticShadow* shadow = NewTerrainDbStaticShadow();
    // A block is 16 samples wide, so block 8000 starts at sample 128000 and the shadow at 128004,
    // inside this one block.
    shadow->setExtent(0, 20, 8000 * 16 + 4, 9000 * 16 + 4, 8, 8);
    shadow->setSourceRaster(source.desc);
    shadow->setRunMode(RunModeOperating);
    db->terrainDb()->registerTwodMod(shadow->shadowFace(), nullptr);
    ASSERT_TRUE(paint(shaded));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t p = plain[size_t(y * 16 + x)];
            uint32_t want = p;
            if (x >= 4 && x < 12 && y >= 4 && y < 12) {
                // Alpha is kept, and each colour byte is scaled by 54/64 on its own and truncated.
                // Outside the 8 x 8 square the two paintings must be identical.
                want = p & 0xFF000000u;
                for (int c = 0; c < 24; c += 8)
                    want |= ((((p >> c) & 0xFF) * 54) >> 6) << c;
            }
            ASSERT_EQ(shaded[size_t(y * 16 + x)], want) << x << "," << y;
        }
    // The database must let go of the shadow before the shadow is deleted. The database in turn
    // goes before the environment it was given.
    db->terrainDb()->unregisterTwodMod(shadow->shadowFace());
    shadow->setRunMode(RunModeFrozen);
    shadow->deleteMe();
    db->deleteMe();
    store->deleteMe();
    coords->deleteMe();
}

}  // namespace
