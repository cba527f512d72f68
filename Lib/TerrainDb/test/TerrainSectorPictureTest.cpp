// The sector map's terrain picture drawn from the real database, read back with libpng and checked
// pixel by pixel against heights asked of the database one point at a time.
#include "TerrainDb/BwTerrainDb.h"
#include "TerrainTestMods.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Os/OsEnvironment.h"
#include "Sec/SimpleSectorMap.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

struct Rgb
{
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Like the database's real modifications, sets its samples to one height (40 m above the sea)
// rather than adding to what refinement made, so every level agrees on them.
class PlateauMod : public RaisingMod
{
public:
    using RaisingMod::RaisingMod;
    void applyHeights(const TerrainBlockAddr& block, TerrainHeight* heights, int32_t* cx, int32_t* cy) override
    {
        for (int k = 0; k < 361; ++k)
            if (covered(block, k % 19, k / 19)) {
                heights[k] = TerrainSeaLevel + 40000;
                cx[k] = cy[k] = 0;
            }
    }
};

// The terrain palette: 0 red, then blue-green water below index 128, shore and land above.
Rgb PaletteEntry(int k)
{
    if (k == 0)
        return {255, 0, 0};
    auto m = [](int v) { return ((v % 256) + 256) % 256; };
    if (k < 128)
        return {m(k / 2), m(2 * k / 3), m(k + 63)};
    if (k < 144)
        return {m((k - 128) / 4 - 64), m((k - 128) / 3 - 64), m((k - 128) / 4 + 128)};
    return {m(k - 16), m((k - 144) / 3 - 49), m((k - 144) / 2 - 80)};
}

// A height in millimetres above the -10,000 m base to its palette index.
int PaletteIndex(TerrainHeight height)
{
    const double metres = double(height) / 1000.0 - 10000.0;
    return int(std::clamp(std::trunc(metres / 4.0 + 128.0), 1.0, 255.0));
}

struct Decoded
{
    bool ok = false;
    uint32_t width = 0, height = 0;
    std::vector<png_byte> rgb;
    Rgb at(uint32_t x, uint32_t y) const
    {
        const png_byte* p = &rgb[(size_t(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

Decoded DecodePng(const std::string& bytes)
{
    Decoded d;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return d;
    image.format = PNG_FORMAT_RGB;
    d.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return d;
    }
    d.ok = true;
    d.width = image.width;
    d.height = image.height;
    return d;
}

std::string PictureBytes(PixSectorMapEdit* edit, int level, uint32_t r[4])
{
    PoPrintableTbufChain sink(__FILE__, __LINE__);
    edit->terrainPicture(level, &r[0], &r[1], &r[2], &r[3], &sink);
    PoTbufChain* chain = sink.getTbufChain();
    std::string bytes;
    if (chain) {
        bytes.resize(TbufChainLength(chain));
        if (!bytes.empty())
            chain->copyChainData(0, bytes.data(), u32(bytes.size()));
        TbufChainDelete(chain, __FILE__, __LINE__);
    }
    return bytes;
}

TEST(TerrainSectorPictureTest, LevelNineteenAreaMatchesPointHeights)
{
    OsUnsetenv("TERRAINDB_CACHE_BLOCKS");
    PoxHashingEnvironment* store = NewHashingEnvironment();
    // A floor 10 km down, so that the sea floor is drawn as it is rather than clamped.
    store->environment()->setDoubleVariable(GetStringId(u"minTerrainHeight"), 5990000.0);
    PoxTerrainDb* db = NewTerrainDb(6000000.0);
    db->setEnvironment(store->environment());
    db->setRunMode(RunModeOperating);
    // A plateau from the face's centre on (level-12 samples are 2^14 units apart): the picture's
    // area straddles its corner, so the plateau, the sea floor and the step between them are in view.
    PlateauMod raise(0, 1 << 15, 1 << 15, (1 << 15) + 200, (1 << 15) + 200);
    db->terrainDb()->registerThreedMod(&raise, nullptr);
    store->environment()->setVariable(TerrainDbEnvName, db->terrainDb());
    PoxEarthCoordSystem* coord = NewEarthCoordSystem();
    PoxSimpleSectorMap* map = NewSimpleSectorMap();
    map->setCoordinateSystem(coord->coordinateSystem());
    map->setEnvironment(store->environment());
    ASSERT_TRUE(map->asEditFace()->hasTerrainDatabase());

    // 64 x 64 level-19 cells around the face's centre: 128 level-20 cells, raised three levels to
    // 1024 pixels, so each pixel is a level-23 node and the database is read in level-19 blocks.
    const uint32_t c = 1u << 18;
    uint32_t r[4] = {c - 32, c - 32, c + 32, c + 32};
    const Decoded img = DecodePng(PictureBytes(map->asEditFace(), 19, r));
    ASSERT_TRUE(img.ok);
    ASSERT_EQ(img.width, 1024u);
    ASSERT_EQ(img.height, 1024u);
    EXPECT_EQ(std::vector<uint32_t>(r, r + 4), (std::vector<uint32_t>{c - 32, c - 32, c + 32, c + 32}));

    // Pixel (i, j) shows the node (x0 + i, y0 + j) of level 23 on face 0.
    const int z = 23;
    const int64_t x0 = int64_t(r[0]) << (z - 19), y0 = int64_t(r[1]) << (z - 19);
    std::set<int> indexes;
    for (uint32_t j = 0; j < img.height; j += 7)
        for (uint32_t i = 0; i < img.width; i += 7) {
            const TerrainCoord point{0, int32_t((x0 + i) << (30 - z)), int32_t((y0 + j) << (30 - z))};
            const int k = PaletteIndex(db->terrainDb()->heightAt(point));
            indexes.insert(k);
            ASSERT_EQ(img.at(i, j), PaletteEntry(k)) << "pixel " << i << ", " << j;
        }
    // Both grounds are in view: the plateau at 40 m (index 138) and the -200 m sea floor (index 78),
    // with the slopes refinement makes between them.
    EXPECT_TRUE(indexes.count(138));
    EXPECT_TRUE(indexes.count(78));
    EXPECT_GT(indexes.size(), 10u);

    db->terrainDb()->unregisterThreedMod(&raise);
    map->deleteMe();
    coord->deleteMe();
    // The database leaves the environment as it ends, so the environment goes last.
    db->deleteMe();
    store->deleteMe();
}

}  // namespace
