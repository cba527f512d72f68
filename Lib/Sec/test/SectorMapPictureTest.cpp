/*
 * Draws sector, terrain and palette pictures into a buffer chain, decodes the PNG and checks its
 * size, palette bytes, pixels and the rectangle handed back. Picture() carries the bytes from the
 * edit interface to ReadPng, so its callers compare a decoded image and not raw output. Terrain
 * heights reach the map through an environment variable pointing at a FlatHeights double, which
 * also records the block it was asked for.
 */
#include "SecTestSupport.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Env/EnvAccessors.h"
#include "TerrainDbDouble.h"

#include <gtest/gtest.h>

namespace {
// r goes in as the wanted rectangle and comes back as the one really drawn, so callers can check
// the rounding.
PngImage Picture(PixSectorMapEdit* edit, bool terrain, int level, u32 r[4])
{
    PoPrintableTbufChain sink(__FILE__, __LINE__);
    if (terrain)
        edit->terrainPicture(level, &r[0], &r[1], &r[2], &r[3], &sink);
    else
        edit->sectorPicture(level, &r[0], &r[1], &r[2], &r[3], &sink);
    PoTbufChain* chain = sink.getTbufChain();
    const std::string bytes = ChainBytes(chain);
    // The chain taken from the sink has to be deleted here; bytes already holds its own copy.
    TbufChainDelete(chain, __FILE__, __LINE__);
    return ReadPng(bytes);
}

struct FlatHeights : TerrainDbDouble
{
    void readHeights(const TerrainBlockAddr& first, int w, int v, TerrainSampleRaster* raster) override
    {
        lastLevel = first.level;
        lastFace = first.face;
        auto* samples = static_cast<u32*>(raster->data);
        // Rows lie strideBytes apart, which is divided by 4 because samples points at u32 values.
        for (int y = 0; y < 16 * v + 1; ++y)
            for (int x = 0; x < 16 * w + 1; ++x)
                samples[y * (raster->strideBytes / 4) + x] = x == 0 ? 10000000 : x == 1 ? 9999000 : 0;
    }
    int lastLevel = -1;
    int lastFace = -1;
};
}  // namespace

class SectorMapPictureTest : public ::testing::Test, public MapFixture
{
};

TEST(SectorColours, Table)
{
    u32 one[2] = {0, 77};
    // A table of one entry must leave the 77 behind it alone.
    MakeSectorColoringTable(1, one);
    EXPECT_EQ(one[0], 14737632u);
    EXPECT_EQ(one[1], 77u);
    u32 t[8];
    MakeSectorColoringTable(8, t);
    EXPECT_EQ(t[1], 4210752u);
    // Red grows by 27 and green by 49 per entry, modulo 256: 236 + 27 = 263 gives 7, and 241 + 49
    // = 290 gives 34.
    const u32 rgb[6][3] = {{128, 192, 128}, {155, 241, 112}, {182, 34, 225}, {209, 83, 82}, {236, 132, 128}, {7, 181, 52}};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(t[i + 2], rgb[i][0] << 16 | rgb[i][1] << 8 | rgb[i][2]) << i;
}

TEST_F(SectorMapPictureTest, WholeFaceAtZoomTen)
{
    // A quadrant of a level-1 node is a quarter of the face's side, 256 of 1024 pixels, so pixel 0
    // shows sector 2 and pixel 300 sector 3.
    paint(1, 0, 0, 2, 3, 1, 1);
    u32 r[4] = {0, 0, 1, 1};
    const PngImage img = Picture(edit(), false, 0, r);
    ASSERT_TRUE(img.ok);
    EXPECT_EQ(img.width, 1024u);
    EXPECT_EQ(img.height, 1024u);
    EXPECT_EQ(img.interlace, 0);
    EXPECT_EQ(std::vector<u32>(r, r + 4), (std::vector<u32>{0, 0, 1, 1}));
    ASSERT_EQ(img.palette.size(), 768u);
    EXPECT_EQ(img.palette[3 * 2], 128);
    EXPECT_EQ(img.palette[3 * 2 + 1], 192);
    EXPECT_EQ(img.pixels[0], 2);
    EXPECT_EQ(img.pixels[300], 3);
    EXPECT_EQ(img.pixels[1023 * 1024 + 1023], 1);
}

TEST_F(SectorMapPictureTest, SmallRectangleAtLevelTwenty)
{
    u32 r[4] = {1030, 2050, 1130, 2150};
    const PngImage img = Picture(edit(), false, 20, r);
    ASSERT_TRUE(img.ok);
    EXPECT_EQ(img.width, 128u);
    EXPECT_EQ(img.height, 128u);
    // Grown outwards to multiples of 128: 1030 falls to 8 * 128 = 1024 and 1130 rises to 9 * 128 =
    // 1152.
    EXPECT_EQ(std::vector<u32>(r, r + 4), (std::vector<u32>{1024, 2048, 1152, 2176}));
    EXPECT_EQ(img.pixels[5], 1);
}

TEST_F(SectorMapPictureTest, EmptyRectangleDoesNothing)
{
    u32 r[4] = {5, 5, 5, 9};
    PoPrintableTbufChain sink(__FILE__, __LINE__);
    edit()->sectorPicture(20, &r[0], &r[1], &r[2], &r[3], &sink);
    EXPECT_EQ(sink.length(), 0u);
    EXPECT_EQ(r[2], 5u);
}

TEST_F(SectorMapPictureTest, TerrainPictures)
{
    // Without a terrain database every pixel is 0.
    u32 r[4] = {0, 0, 4096, 2048};
    PngImage img = Picture(edit(), true, 20, r);
    ASSERT_TRUE(img.ok);
    EXPECT_EQ(img.width, 2048u);
    EXPECT_EQ(img.height, 1024u);
    EXPECT_EQ(img.pixels[10], 0);
    EXPECT_EQ(std::vector<u32>(r, r + 4), (std::vector<u32>{0, 0, 4096, 2048}));
    EXPECT_EQ(img.palette[0], 255);

    PoxHashingEnvironment* store = NewHashingEnvironment();
    FlatHeights heights;
    store->environment()->setVariable(TerrainDbEnvName, static_cast<PixTerrainDb*>(&heights));
    map->setEnvironment(store->environment());
    EXPECT_TRUE(edit()->hasTerrainDatabase());
    u32 again[4] = {0, 0, 4096, 2048};
    img = Picture(edit(), true, 20, again);
    ASSERT_TRUE(img.ok);
    // 4096 cells on 2048 pixels is level 19, and a block holds 16 = 2^4 samples a side, so blocks
    // come from level 19 - 4 = 15.
    EXPECT_EQ(heights.lastLevel, 15);
    EXPECT_EQ(heights.lastFace, 0);
    EXPECT_EQ(img.pixels[0], 128);
    EXPECT_EQ(img.pixels[1], 127);
    // Height 0 from a database draws as 1, which keeps it apart from the 0 drawn without one.
    EXPECT_EQ(img.pixels[2], 1);

    // A very thin rectangle shrinks to nothing across: no picture, no hang.
    u32 thin[4] = {0, 0, 1 << 20, 1};
    PoPrintableTbufChain sink(__FILE__, __LINE__);
    edit()->terrainPicture(20, &thin[0], &thin[1], &thin[2], &thin[3], &sink);
    EXPECT_EQ(sink.length(), 0u);
    // A small one is raised above level 20, its long side at most 8192 pixels.
    u32 small[4] = {0, 0, 64, 1};
    img = Picture(edit(), true, 20, small);
    ASSERT_TRUE(img.ok);
    EXPECT_LE(img.width, 8192u);
    EXPECT_EQ(img.height, 128u);
    // The map outlives this body, so it must let go of the store before the store and heights are
    // gone.
    map->setEnvironment(nullptr);
    store->deleteMe();
}

TEST(SectorMapPalettePicture, SquaresOfEveryColour)
{
    PoPrintableTbufChain sink(__FILE__, __LINE__);
    SectorMapPaletteTestPicture(&sink);
    PoTbufChain* chain = sink.getTbufChain();
    const PngImage img = ReadPng(ChainBytes(chain));
    TbufChainDelete(chain, __FILE__, __LINE__);
    ASSERT_TRUE(img.ok);
    EXPECT_EQ(img.width, 256u);
    // Squares are 16 pixels wide: row 17 / 16 = 1 and column 33 / 16 = 2 give colour 1 * 16 + 2.
    EXPECT_EQ(img.pixels[17 * 256 + 33], 16 + 2);
    EXPECT_EQ(img.pixels[255 * 256 + 255], 255);
}
