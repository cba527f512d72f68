#include "TerrainDb/BwTerrainDb.h"
#include "TerrainDb/TerrainArtMap.h"
#include "TerrainDb/TerrainPaint.h"
#include "paint_oracle_table.h"
#include "FakeSectorMap.h"
#include "TerrainTestMods.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Os/OsEnvironment.h"
#include "Sec/SimpleSectorMap.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "GoldenImage.h"
#include "TestLogCapture.h"
#include "Gra/GraImageFile.h"
#include "Os/OsClock.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Hex(const unsigned char* digest)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 15]);
    }
    return out;
}

std::string Sha(const void* data, size_t size)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(static_cast<const unsigned char*>(data), size, digest);
    return Hex(digest);
}

// A format-6 image over a vector of 0x00RRGGBB words.
struct Image
{
    std::vector<uint32_t> pixels;
    GrasterDesc desc;
    Image(int width, int height, uint32_t fill = 0) : pixels(size_t(width) * size_t(height), fill)
    {
        desc.width = width;
        desc.height = height;
        desc.setFormat(6);
        desc.stride = width * 4;
        desc.data = reinterpret_cast<u8*>(pixels.data());
        desc.dataSize = int(pixels.size() * 4);
    }
    uint32_t& at(int x, int y) { return pixels[size_t(y) * size_t(desc.width) + size_t(x)]; }
};

uint32_t RampPixel(int row, int i)
{
    return uint32_t((row * 50 + i * 37) & 0xFF) << 16 | uint32_t((i * 91 + 13) & 0xFF) << 8 |
           uint32_t((row * 17 + i * 5) & 0xFF);
}

// The model's ramp image: rows of the model's lengths, ended by a white row.
Image RampImage()
{
    const int rows = int(std::size(OracleRampLengths));
    Image image(128, rows + 1, 0xFFFFFF);
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < OracleRampLengths[r]; ++i)
            image.at(i, r) = RampPixel(r, i);
    return image;
}

// Flora 0 at its defaults; flora 1 as the model defines it. Art maps are not loaded.
void DefineFlora(TerrainFloraTable* table)
{
    table->reset();
    table->setArtMapOpacity(1, 0);
    table->setAmbient(1, 0x0A2846);
    table->setDiffuse(1, 0xC89664);
    table->setMinSlope(1, 0);
    table->setMaxSlope(1, 255);
    table->setColorRamp(1, 2);
    table->setColorRampHeightRange(1, 50.0);
    table->applyDefinitions();
}

TEST(TerrainPaintTest, SampleColoursAndTexelsMatchTheModel)
{
    TerrainFloraTable flora;
    DefineFlora(&flora);
    PoxTerrainCmap ramps;
    Image image = RampImage();
    ramps.buildRamps(image.desc);
    TerrainRandomTable table;
    for (const OracleSample& s : OracleSamples) {
        SCOPED_TRACE(s.name);
        TerrainData data;
        data.setDefault();
        const int at[4] = {1 * 19 + 1, 1 * 19 + 2, 2 * 19 + 1, 2 * 19 + 2};  // h00, h10, h01, h11
        for (int k = 0; k < 4; ++k) {
            data.heights[at[k]] = s.heights[k];
            data.attributes[at[k]] = TerrainAttrId(s.flora << 2);
        }
        TerrainPaintContext ctx;
        ctx.flora = &flora;
        ctx.ramps = &ramps;
        ctx.table = &table;
        ctx.level = s.level;
        ctx.water = s.water;
        const uint32_t rgb = TerrainSampleColor(data, 1, 1, ctx);
        EXPECT_EQ(rgb, s.rgb);
        uint16_t t16 = 0;
        uint32_t t32 = 0;
        TerrainWriteTexel(reinterpret_cast<uint8_t*>(&t16), rgb, 7);
        TerrainWriteTexel(reinterpret_cast<uint8_t*>(&t32), rgb, 6);
        EXPECT_EQ(t16, s.texel16);
        EXPECT_EQ(t32, s.texel32);
    }
}

TEST(TerrainPaintTest, WaterColours)
{
    struct Case
    {
        int32_t L;
        bool water;
        int level;
        uint32_t rgb;
    } cases[] = {
        {-1000, false, 22, 0x206080},  // no water flag
        {-1000, true, 18, 0x7FADE0},   // coarser than level 19
        {499, true, 19, 0xE8D0A8},     // the shore band
        {0, true, 19, 0xE8D0A8},
        {-32769, true, 19, 0x898869},  // deeper than 32.768 m
        {-32768, true, 19, 0x898869},  // the fade's last step meets the deep colour
        {-127, true, 20, 0xE8D0A8},    // k = 0
        {-128, true, 20, 0xE7CFA7},    // k = 1: red 0xE800 - 95, green 0xD000 - 72, blue 0xA800 - 63
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerrainWaterColor(0, c.L, c.water, c.level), c.rgb) << c.L << " level " << c.level;
}

TEST(TerrainPaintTest, RampsMatchTheModelAndUnloadedRowsAreWhite)
{
    PoxTerrainCmap ramps;
    Image image = RampImage();
    ramps.buildRamps(image.desc);
    ASSERT_EQ(ramps.rampCount(), int(std::size(OracleRampLengths)));
    for (int r = 0; r < ramps.rampCount(); ++r)
        for (int v = 0; v < 128; ++v)
            ASSERT_EQ(ramps.entry(r, v), OracleRamps[r][v]) << "row " << r << " entry " << v;
    // A row the image does not hold reads as the raster's fill.
    EXPECT_EQ(ramps.entry(ramps.rampCount(), 5), 0xFFFFFFu);
    EXPECT_EQ(ramps.entry(126, 0), 0xFFFFFFu);

    // Without a terminating row at most 128 ramps are kept.
    Image tall(4, 200, 0x123456);
    ramps.buildRamps(tall.desc);
    EXPECT_EQ(ramps.rampCount(), 128);
    EXPECT_EQ(ramps.entry(127, 64), 0x123456u);
}

TEST(TerrainPaintTest, MissingRampImageIsLoggedOnce)
{
    TestLogCapture log(u"Terrain");
    PoxTerrainCmap ramps;
    ramps.loadRamps();
    ramps.loadRamps();
    EXPECT_EQ(ramps.rampCount(), 0);
    EXPECT_EQ(ramps.entry(0, 0), 0xFFFFFFu);
    int lines = 0;
    for (const auto& l : log.lines)
        lines += l.message.find(u"FloraColorRamps.png") != std::u16string::npos;
    EXPECT_EQ(lines, 1);
}

TEST(TerrainPaintTest, PalettisingMatchesTheModel)
{
    Image image(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            image.at(x, y) = uint32_t((x * 2) & 0xFF) << 16 | uint32_t((y * 2) & 0xFF) << 8 | uint32_t(((x * y) >> 6) & 0xFF);
    TerrainArtMapRecord record;
    for (uint32_t c : OraclePaletteSeed)
        record.palette[record.paletteCount++] = c;
    std::vector<uint8_t> indexes(128 * 128);
    TerrainPalettise(image.desc, &record, indexes.data());
    EXPECT_EQ(record.paletteCount, OraclePaletteCount);
    EXPECT_EQ(Sha(indexes.data(), indexes.size()), OraclePaletteIndexesSha);
    EXPECT_EQ(Sha(record.palette, size_t(record.paletteCount) * 4), OraclePaletteSha);
}

TEST(TerrainPaintTest, ArtTexelsFollowTheTileHash)
{
    // Sixteen art maps of width 32 with six mips; palette entry i of art map a is a << 16 | i.
    std::vector<TerrainArtMapRecord> maps(16);
    for (int a = 0; a < 16; ++a) {
        TerrainArtMapRecord& r = maps[size_t(a)];
        r.paletteCount = 256;
        for (int i = 0; i < 256; ++i)
            r.palette[i] = uint32_t(a) << 16 | uint32_t(i);
        r.width = 32;
        r.mipCount = 6;
        r.average = 0xABCDEF;
        for (int m = 0; m < 6; ++m) {
            const int w = 32 >> m;
            r.mips[m].resize(size_t(w * w));
            for (int y = 0; y < w; ++y)
                for (int x = 0; x < w; ++x)
                    r.mips[m][size_t(y * w + x)] = uint8_t((m * 40 + x * 7 + y * 3) & 0xFF);
        }
    }
    TerrainRandomTable table;
    for (const OracleArtTexel& c : OracleArtTexels) {
        TerrainFloraDerived flora;
        for (int k = 0; k < 16; ++k)
            flora.artMaps[k] = &maps[size_t(k)];
        flora.artMapsPresent = true;
        flora.mipBase = c.mipBase;
        flora.artMapShift = 5;
        TerrainPaintContext ctx;
        ctx.table = &table;
        ctx.level = c.level;
        ctx.blockX = c.blockX;
        ctx.blockY = c.blockY;
        EXPECT_EQ(TerrainArtColor(flora, c.u, c.t, ctx), c.rgb)
            << "u " << c.u << " t " << c.t << " level " << c.level << " block " << c.blockX << "," << c.blockY;
    }
}

TEST(TerrainPaintTest, ArtMapMipsAndAverage)
{
    // A 64-wide image declared 32 wide: mips 32 .. 1, a five-colour seed palette.
    Image image(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.at(x, y) = (x < 32) == (y < 32) ? 0xFF0000u : 0x0000FFu;
    TerrainArtMapRecord r;
    TerrainBuildArtMap(image.desc, 32, &r);
    EXPECT_EQ(r.width, 32);
    ASSERT_EQ(r.mipCount, 6);
    for (int m = 0; m < 6; ++m)
        EXPECT_EQ(r.mips[m].size(), size_t((32 >> m) * (32 >> m)));
    // The seed: the 2 x 2 resample (red, blue, blue, red) and their average.
    EXPECT_EQ(r.palette[0], 0xFF0000u);
    EXPECT_EQ(r.palette[1], 0x0000FFu);
    EXPECT_EQ(r.palette[2], 0x0000FFu);
    EXPECT_EQ(r.palette[3], 0xFF0000u);
    EXPECT_EQ(r.palette[4], 0x7F007Fu);
    // Quadrants keep their colours in the first mip.
    EXPECT_EQ(r.texel(0, 3, 3), 0xFF0000u);
    EXPECT_EQ(r.texel(0, 20, 3), 0x0000FFu);
    // The last mip is one pixel: the average is its palette colour.
    EXPECT_EQ(r.average, r.palette[r.mips[5][0]]);

    // A one-pixel image: the palette is its colour alone.
    Image one(1, 1, 0x336699);
    TerrainBuildArtMap(one.desc, 16, &r);
    EXPECT_EQ(r.paletteCount, 1);
    EXPECT_EQ(r.mipCount, 1);
    EXPECT_EQ(r.average, 0x336699u);
}

TEST(TerrainPaintTest, MissingArtMapFallsBackWithALogLine)
{
    TestLogCapture log(u"Terrain");
    TerrainArtMapRecord r;
    TerrainLoadArtMap(u"Terrain/nothing.png", 64, &r);
    EXPECT_TRUE(log.has(u"Terrain Flora Map Terrain/nothing.png is not found!\n", 2));
    // Neither the map nor the test texture exists: no mips, a white average.
    EXPECT_EQ(r.mipCount, 0);
    EXPECT_EQ(r.average, 0xFFFFFFu);
}

// Art map "a<n>": 32 texels wide, six mips, palette entry i of art map n is n << 18 | i << 8 | 255 - i.
void RowArtMap(const std::u16string& name, int, TerrainArtMapRecord* r)
{
    const int a = std::stoi(std::string(name.begin() + 1, name.end()));
    r->clear();
    r->paletteCount = 256;
    for (int i = 0; i < 256; ++i)
        r->palette[i] = uint32_t(a) << 18 | uint32_t(i) << 8 | uint32_t(255 - i);
    r->width = 32;
    r->mipCount = 6;
    r->average = 0x123456;
    for (int m = 0; m < 6; ++m) {
        const int w = 32 >> m;
        r->mips[m].resize(size_t(w * w));
        for (int k = 0; k < w * w; ++k)
            r->mips[m][size_t(k)] = uint8_t(k * 7 + m * 31);
    }
}

TEST(TerrainPaintTest, RowsPaintAsSampleBySample)
{
    // Flora 0 plain; flora 1 sixteen art maps at opacity 128; flora 2 some selections never
    // loaded, texel size 8 cm; flora 3 a ramp and lighting of its own.
    TerrainFloraTable flora;
    flora.setDetailEnabled(true);
    flora.setArtMapLoader(RowArtMap);
    for (int a = 0; a < 16; ++a) {
        const std::u16string name = u"a" + std::u16string(1, char16_t(u'0' + a / 10)) + char16_t(u'0' + a % 10);
        flora.setArtMap(a, 32, name.c_str());
    }
    int all[16], some[16];
    for (int k = 0; k < 16; ++k) {
        all[k] = k;
        some[k] = k % 3 == 0 ? 40 + k : k;
    }
    flora.setArtMapArray(1, all, 16, true);
    flora.setArtMapOpacity(1, 128);
    flora.setArtMapArray(2, some, 16, true);
    flora.setArtMapOpacity(2, 200);
    flora.setTexelSize(2, 8);
    flora.setColorRamp(3, 2);
    flora.setColorRampHeightRange(3, 50.0);
    flora.setAmbient(3, 0x0A2846);
    flora.setDiffuse(3, 0xC89664);
    flora.setMinSlope(3, 3);
    flora.setMaxSlope(3, 90);
    flora.applyDefinitions();
    PoxTerrainCmap ramps;
    Image image = RampImage();
    ramps.buildRamps(image.desc);
    TerrainRandomTable table;
    std::mt19937 pick(11);
    // After 40 trials of mostly land, land samples beside the extremes of the height range: slope
    // sums past 32 bits, the unsigned sum wrapping, differences of -2^31, at every level 0 to 30.
    const uint32_t extremes[] = {0u, 1u, 3u, 0x7FFFFFFFu, 0x80000000u, 0x80000003u, 0xFFFFFFFCu, 0xFFFFFFFFu};
    for (int trial = 0; trial < 40 + 62; ++trial) {
        const bool extreme = trial >= 40;
        TerrainData data;
        for (int k = 0; k < TerrainGridSize; ++k) {
            if (extreme) {
                data.heights[k] = pick() % 2 ? TerrainSeaLevel + 500u + pick() % 3000000u : extremes[pick() % 8];
            } else {
                const uint32_t kind = pick() % 10;
                // Mostly land; water and shore, snow now and then.
                data.heights[k] = kind == 0   ? TerrainSeaLevel - pick() % 40000u
                                  : kind == 1 ? TerrainSeaLevel + pick() % 600u
                                  : kind == 2 ? TerrainSeaLevel + 7299000u + pick() % 2000u
                                              : TerrainSeaLevel + 500u + pick() % 3000000u;
            }
            // Runs of one flora, as blocks have them.
            data.attributes[k] = TerrainAttrId(((k / 5 + trial) % 4) << 2 | (k & 3));
        }
        TerrainPaintContext ctx;
        ctx.flora = &flora;
        ctx.ramps = !extreme && trial % 5 == 4 ? nullptr : &ramps;
        ctx.table = &table;
        ctx.level = extreme ? trial % 31 : 8 + trial % 21;
        ctx.water = extreme || trial % 3 != 0;
        ctx.blockX = !extreme && trial % 4 == 0 ? 0 : int32_t(pick() % (1u << std::min(ctx.level, 20)));
        ctx.blockY = !extreme && trial % 7 == 0 ? 0 : int32_t(pick() % (1u << std::min(ctx.level, 20)));
        for (int t = 0; t <= 17; ++t) {
            uint32_t row[18];
            TerrainSampleRow(data, t, 0, 17, ctx, row);
            for (int u = 0; u <= 17; ++u)
                ASSERT_EQ(row[u], TerrainSampleColor(data, u, t, ctx))
                    << "trial " << trial << " level " << ctx.level << " u " << u << " t " << t;
        }
    }
}

class TerrainPaintDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OsUnsetenv("TERRAINDB_CACHE_BLOCKS");
        coords_ = NewEarthCoordSystem();
        coords_->setRunMode(RunModeOperating);
        db_ = NewTerrainDb(6000000.0);
        db_->setCoordSystem(coords_->coordinateSystem());
        store_ = NewHashingEnvironment();
        store_->environment()->setDoubleVariable(GetStringId(u"minTerrainHeight"), 5990000.0);
        db_->setEnvironment(store_->environment());
    }
    void TearDown() override
    {
        db_->deleteMe();
        store_->deleteMe();
        coords_->deleteMe();
    }

    PoxEarthCoordSystem* coords_ = nullptr;
    PoxTerrainDb* db_ = nullptr;
    PoxHashingEnvironment* store_ = nullptr;
};

TEST_F(TerrainPaintDbTest, RasterLayoutFollowsTheEdgeFlags)
{
    db_->setRunMode(RunModeOperating);
    const TerrainBlockAddr first{100, 200, 12, 0};
    struct Case
    {
        bool leading;
        bool trailing;
        int size;  // texels a side for 2 x 2 blocks
    } cases[] = {{false, false, 32}, {true, false, 33}, {false, true, 33}, {true, true, 34}};
    for (const Case& c : cases) {
        for (int format : {6, 7}) {
            const int bpp = format == 7 ? 2 : 4;
            // One texel more each way, to see nothing is written past the painted area.
            std::vector<u8> pixels(size_t((c.size + 1) * (c.size + 1) * bpp), 0);
            TerrainSampleRaster raster{pixels.data(), uint32_t(c.size + 1), uint32_t(c.size + 1),
                                       uint32_t((c.size + 1) * bpp)};
            ASSERT_TRUE(db_->terrainDb()->paintRoads(first, 2, 2, c.leading, c.trailing, &raster, format, true));
            for (int y = 0; y <= c.size; ++y)
                for (int x = 0; x <= c.size; ++x) {
                    const u8* p = pixels.data() + size_t((y * (c.size + 1) + x) * bpp);
                    uint32_t v = 0;
                    std::memcpy(&v, p, size_t(bpp));
                    const bool painted = format == 7 ? (v & 1) != 0 : (v >> 24) == 0xFF;
                    ASSERT_EQ(painted, x < c.size && y < c.size) << x << "," << y << " format " << format;
                }
            // Texel (col, row) holds the colour of the sample it maps to.
            TerrainBlockView view;
            const TerrainBlockAddr second{101, 201, 12, 0};
            ASSERT_TRUE(db_->findBlock(second, &view));
            const int lead = c.leading ? 1 : 0;
            const int u = 5, t = 9;  // grid sample of the second block
            const int col = (u - 1) + 16 + lead, row = (t - 1) + 16 + lead;
            uint32_t got = 0;
            std::memcpy(&got, pixels.data() + size_t((row * (c.size + 1) + col) * bpp), size_t(bpp));
            // Colour of that sample from the block's own record.
            TerrainData data;
            std::memcpy(data.heights, view.heights, sizeof data.heights);
            std::memcpy(data.attributes, view.attributes, sizeof data.attributes);
            PoxTerrainCmap noRamps;
            TerrainRandomTable table;
            TerrainPaintContext ctx;
            ctx.flora = &db_->floraTable();
            ctx.ramps = &db_->colorRamps();
            ctx.table = &table;
            ctx.level = 12;
            ctx.water = true;
            ctx.blockX = 101;
            ctx.blockY = 201;
            uint32_t want = 0;
            TerrainWriteTexel(reinterpret_cast<uint8_t*>(&want), TerrainSampleColor(data, u, t, ctx), format);
            EXPECT_EQ(got, want);
        }
    }
}

TEST_F(TerrainPaintDbTest, FineLevelsNeedRoads)
{
    db_->setRunMode(RunModeOperating);
    std::vector<uint32_t> pixels(16 * 16, 0);
    TerrainSampleRaster raster{pixels.data(), 16, 16, 64};
    // Without the detail flag there are no roads: level 15 and finer are refused untouched.
    EXPECT_FALSE(db_->terrainDb()->paintRoads({1000, 1000, 15, 0}, 1, 1, false, false, &raster, 6, true));
    EXPECT_EQ(pixels[0], 0u);
    EXPECT_TRUE(db_->terrainDb()->paintRoads({500, 500, 14, 0}, 1, 1, false, false, &raster, 6, true));
    EXPECT_EQ(pixels[0] >> 24, 0xFFu);
}

TEST_F(TerrainPaintDbTest, ArtMapsLoadFromTheDefinitionsFile)
{
    // A root holding the definitions file and one 32 x 32 art map: red left half, blue right.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zamta-artmaps-" + std::to_string(OsMonotonicNanoseconds()));
    std::filesystem::create_directories(dir / "resources" / "terrain");
    {
        std::ofstream(dir / "resources" / "terrain" / "floradefinitions.txt")
            << "BeginArtMaps\n0 \"Terrain/a.png\" 32\nEndArtMaps\nBeginFlora 0\nArtMapArray 0\nEndFlora\n";
        std::vector<uint32_t> rgba(32 * 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                rgba[size_t(y * 32 + x)] = x < 16 ? 0xFF0000FFu : 0xFFFF0000u;  // RGBA bytes: red, blue
        GrasterDesc view;
        view.width = 32;
        view.height = 32;
        view.setFormat(GraFormatRgba);
        view.stride = 128;
        view.data = reinterpret_cast<u8*>(rgba.data());
        PoGraster* copy = NewGrasterCopy(view, GetStringId(u"art"));
        const std::string path = (dir / "resources" / "terrain" / "a.png").string();
        ASSERT_TRUE(GraSaveGraster(copy, std::u16string(path.begin(), path.end()).c_str(), false, 0));
        copy->deleteMe();
    }
    const std::string root = dir.string();
    SetZamtaRootPath(std::u16string(root.begin(), root.end()).c_str());
    db_->setDetailEnabled(true);
    db_->setRunMode(RunModeOperating);
    std::vector<uint32_t> pixels;
    int width = 0;
    ASSERT_TRUE(db_->artMapRaster(0, &pixels, &width));
    ASSERT_EQ(width, 32);
    EXPECT_EQ(pixels[size_t(5 * 32 + 3)], 0xFF0000u);
    EXPECT_EQ(pixels[size_t(5 * 32 + 20)], 0x0000FFu);
    // Art map 1 was never defined.
    EXPECT_FALSE(db_->artMapRaster(1, &pixels, &width));
    EXPECT_EQ(width, 0);
    const TerrainFloraDerived& flora = db_->floraTable().derived(0);
    EXPECT_TRUE(flora.artMapsPresent);
    EXPECT_EQ(flora.artMapShift, 5);
    std::filesystem::remove_all(dir);
}

// Counts the starts and stops the painter gives the sector map's update.
class CountingInterest final : public PixSectorMapInterestControl
{
public:
    int count = 0;
    int starts = 0;
    int interestCount() override { return count; }
    void addInterest() override
    {
        ++count;
        ++starts;
    }
    void removeInterest() override { --count; }
};

uint32_t TexelRgb(uint32_t texel)
{
    // 0xFF << 24 | blue << 16 | green << 8 | red back to 0xRRGGBB.
    return (texel & 0xFF) << 16 | (texel & 0xFF00) | ((texel >> 16) & 0xFF);
}

TEST_F(TerrainPaintDbTest, SectorOverlayTintsEachTexelBySectorWhileTrendSecIsSet)
{
    db_->setRunMode(RunModeOperating);
    PixEnvironment* env = store_->environment();
    PixTerrainCoordSystem* coords = coords_->coordinateSystem();
    // A level-12 block that the plane x = 0 (the map's split) crosses.
    const int level = 12;
    TerrainBlockAddr block{0, 0, uint16_t(level), 0};
    uint16_t face = 0;
    const auto worldX = [&](int64_t sx, int64_t sy) {
        Triple p;
        coords->cubeFaceToWorld({face, int32_t(sx << (26 - level)), int32_t(sy << (26 - level))}, 0.0, &p);
        return p.x();
    };
    bool found = false;
    for (face = 0; face < 6 && !found; ++face)
        for (int32_t row : {2048, 100})
            for (int32_t col = 0; col < 4096 && !found; ++col) {
                if ((worldX(16 * col, 16 * row) < 0) != (worldX(16 * col + 15, 16 * row + 15) < 0))
                    block = {col, row, uint16_t(level), face};
                else if ((worldX(16 * row, 16 * col) < 0) != (worldX(16 * row + 15, 16 * col + 15) < 0))
                    block = {row, col, uint16_t(level), face};
                else
                    continue;
                found = true;
            }
    ASSERT_TRUE(found);
    face = block.face;

    auto paint = [&](std::vector<uint32_t>* pixels) {
        pixels->assign(16 * 16, 0);
        TerrainSampleRaster raster{pixels->data(), 16, 16, 64};
        ASSERT_TRUE(db_->terrainDb()->paintRoads(block, 1, 1, false, false, &raster, 6, true));
    };
    std::vector<uint32_t> plain, tinted;
    paint(&plain);

    CountingInterest interest;
    FakeSectorMap map({}, {});
    env->setVariable(GetStringId(u"sectorMapUpdateControl"), static_cast<PixSectorMapInterestControl*>(&interest));
    env->setVariable(GetStringId(u"sectorMap"), static_cast<PiSectorMap*>(&map));
    env->setIntegerVariable(GetStringId(u"trendSec"), 1);
    paint(&tinted);
    paint(&tinted);
    EXPECT_EQ(interest.count, 1);
    EXPECT_EQ(interest.starts, 1);
    // The sector colours: 1 is (64, 64, 64), 2 is (128, 192, 128).
    const uint32_t colours[3] = {0, 0x404040, 0x80C080};
    int seen[3] = {};
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 16; ++col) {
            const int sector = worldX(16 * int64_t(block.x) + col, 16 * int64_t(block.y) + row) < 0 ? 1 : 2;
            ++seen[sector];
            const uint32_t base = TexelRgb(plain[size_t(row * 16 + col)]);
            uint32_t want = 0;
            for (int shift = 0; shift <= 16; shift += 8)
                want |= ((((base >> shift) & 0xFF) * ((colours[sector] >> shift) & 0xFF)) >> 8) << shift;
            ASSERT_EQ(TexelRgb(tinted[size_t(row * 16 + col)]), want) << col << "," << row << " sector " << sector;
        }
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);

    // Back to 0: plain texels, the update told to stop.
    env->setIntegerVariable(GetStringId(u"trendSec"), 0);
    paint(&tinted);
    EXPECT_EQ(tinted, plain);
    EXPECT_EQ(interest.count, 0);

    // Without a sector map the overlay stays off and the count stays balanced.
    env->setVariable(GetStringId(u"sectorMap"), nullptr);
    env->setIntegerVariable(GetStringId(u"trendSec"), 1);
    paint(&tinted);
    EXPECT_EQ(tinted, plain);
    EXPECT_EQ(interest.count, 0);

    // Stopping the database while the overlay is on tells the update to stop.
    env->setVariable(GetStringId(u"sectorMap"), static_cast<PiSectorMap*>(&map));
    paint(&tinted);
    EXPECT_EQ(interest.count, 1);
    db_->setRunMode(RunModeFrozen);
    EXPECT_EQ(interest.count, 0);
}

// Level-12 heights of a round island: 400 m at the centre, 10 m lower each sample out, never
// below the -200 m sea floor; the flora left as it is.
class IslandMod final : public RaisingMod
{
public:
    IslandMod(int face, int32_t x0, int32_t y0, int32_t x1, int32_t y1) : RaisingMod(face, x0, y0, x1, y1)
    {
        cx_ = (x0 + x1) / 2;
        cy_ = (y0 + y1) / 2;
    }
    void applyHeights(const TerrainBlockAddr& block, TerrainHeight* heights, int32_t*, int32_t*) override
    {
        for (int k = 0; k < TerrainGridSize; ++k) {
            if (!covered(block, k % 19, k / 19))
                continue;
            const int shift = block.level - Level;
            const double x = double(int64_t(block.x) * 16 + k % 19 - 1) / double(1 << shift) - cx_;
            const double y = double(int64_t(block.y) * 16 + k / 19 - 1) / double(1 << shift) - cy_;
            const int64_t h = 400000 - int64_t(std::sqrt(x * x + y * y) * 10000.0);
            heights[k] = TerrainHeight(int64_t(TerrainSeaLevel) + std::max<int64_t>(h, -200000));
        }
    }
    void applyAttributes(const TerrainBlockAddr&, TerrainAttrId*) override {}

private:
    int32_t cx_, cy_;
};

// An 8 x 8-block area of level 12 with an island in the sea, painted with a ramp of its own: the picture
// the terrain's textures show, with and without the sector overlay.
TEST_F(TerrainPaintDbTest, PaintedCoastMatchesItsGoldens)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zamta-coast-" + std::to_string(OsMonotonicNanoseconds()));
    std::filesystem::create_directories(dir / "resources" / "terrain");
    {
        std::ofstream(dir / "resources" / "terrain" / "floradefinitions.txt")
            << "BeginFlora 0\nColorRamp 2\nColorRampHeightRange 400.0\nAmbient 40 40 40\nEndFlora\n";
        Image ramps = RampImage();
        PoGraster* copy = NewGrasterCopy(ramps.desc, GetStringId(u"ramps"));
        const std::string path = (dir / "resources" / "terrain" / "floracolorramps.png").string();
        ASSERT_TRUE(GraSaveGraster(copy, std::u16string(path.begin(), path.end()).c_str(), false, 0));
        copy->deleteMe();
    }
    const std::string root = dir.string();
    SetZamtaRootPath(std::u16string(root.begin(), root.end()).c_str());
    db_->setDetailEnabled(true);
    db_->setRunMode(RunModeOperating);
    std::filesystem::remove_all(dir);

    // An island in the -200 m sea: 400 m at the centre of an 8 x 8-block area of level 12, falling
    // 10 m a sample to the sea 40 samples out.
    const TerrainBlockAddr first{1000, 1000, 12, 0};
    IslandMod island(0, 16 * 1000, 16 * 1000, 16 * 1008, 16 * 1008);
    db_->terrainDb()->registerThreedMod(&island, nullptr);
    std::vector<uint32_t> heights(129 * 129);
    TerrainSampleRaster heightRaster{heights.data(), 129, 129, 129 * 4};
    db_->terrainDb()->readHeights(first, 8, 8, &heightRaster);
    EXPECT_EQ(heights[64 * 129 + 64], TerrainSeaLevel + 400000);
    EXPECT_EQ(heights[0], TerrainSeaLevel - 200000);

    auto paint = [&](bool water) {
        std::vector<u8> rgba(128 * 128 * 4, 0);
        TerrainSampleRaster raster{rgba.data(), 128, 128, 128 * 4};
        EXPECT_TRUE(db_->terrainDb()->paintRoads(first, 8, 8, false, false, &raster, 6, water));
        return rgba;
    };
    const std::vector<u8> plain = paint(true);
    EXPECT_EQ(CompareWithGolden(plain, 128, 128, "terrain-coast"), "");

    FakeSectorMap map({}, {});
    PixEnvironment* env = store_->environment();
    env->setVariable(GetStringId(u"sectorMap"), static_cast<PiSectorMap*>(&map));
    env->setIntegerVariable(GetStringId(u"trendSec"), 1);
    const std::vector<u8> tinted = paint(true);
    EXPECT_EQ(CompareWithGolden(tinted, 128, 128, "terrain-coast-sectors"), "");
    env->setIntegerVariable(GetStringId(u"trendSec"), 0);

    // Wrong pictures fail: the overlay's, the coast without the water flag.
    if (!std::getenv("ZAMTA_UPDATE_GOLDENS")) {
        EXPECT_NE(CompareWithGolden(tinted, 128, 128, "terrain-coast"), "");
        EXPECT_NE(CompareWithGolden(paint(false), 128, 128, "terrain-coast"), "");
    }
}

}  // namespace
