/*
 * Checks the arithmetic that refines terrain from coarse blocks to fine ones. Whole blocks are
 * hashed and compared with a table from an independent model, along paths from level 1 to 22, with
 * and without a modification registered. The other tests call the single steps directly: flora
 * bump bytes, corner seeds, displacement and the forced edges of a face. Much of it is integer
 * arithmetic in which truncation, wrapping and the sign of a remainder change the terrain.
 */
#include "TerrainDb/BwTerrainDb.h"
#include "TerrainDb/TerrainFloraBumps.h"
#include "TerrainDb/TerrainRefine.h"
#include "TerrainTestMods.h"
#include "terrain_oracle_table.h"

#include "Os/OsEnvironment.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdio>
#include <string>

namespace {

// Hashes 19 x 19 = 361 samples at 6 bytes each: first all heights as four bytes, then all
// attributes as two, lowest byte first. Shifting the bytes out makes the digest independent of the
// machine's byte order. Any change to this layout invalidates the whole table.
std::string BlockSha(const TerrainBlockView& view)
{
    unsigned char bytes[361 * 6];
    for (int k = 0; k < 361; ++k) {
        const uint32_t h = view.heights[k];
        for (int b = 0; b < 4; ++b)
            bytes[4 * k + b] = u8(h >> (8 * b));
        bytes[361 * 4 + 2 * k] = u8(view.attributes[k]);
        bytes[361 * 4 + 2 * k + 1] = u8(view.attributes[k] >> 8);
    }
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes, sizeof bytes, digest);
    std::string out;
    // Two digits and the terminating zero.
    char hex[3];
    for (unsigned char d : digest) {
        std::snprintf(hex, sizeof hex, "%02x", d);
        out += hex;
    }
    return out;
}

struct Db
{
    // The variable is set only around the construction and cleared afterwards, so a value given
    // here does not reach databases made later.
    explicit Db(const char* cacheBlocks = nullptr)
    {
        if (cacheBlocks)
            OsSetenv("TERRAINDB_CACHE_BLOCKS", cacheBlocks);
        else
            OsUnsetenv("TERRAINDB_CACHE_BLOCKS");
        db = NewTerrainDb(6000000.0);
        OsUnsetenv("TERRAINDB_CACHE_BLOCKS");
        db->setRunMode(RunModeOperating);
    }
    ~Db() { db->deleteMe(); }
    PoxTerrainDb* db;
};

// Each path walks down towards one point of a face and compares a block on every level, so the
// first level that fails shows where the refinement departs from the model.
TEST(TerrainRefineTest, BlocksAlongThreePathsMatchTheIndependentModel)
{
    for (const OraclePath& path : OraclePaths) {
        // A new database for each path keeps blocks built with a modification out of the next
        // path.
        Db d;
        // A face is 2^30 units wide, so this shift leaves 16 steps to a block of the
        // modification's level. The modification reaches 20 steps, or 1.25 blocks, to each side of
        // the path.
        const int32_t s = path.x >> (26 - RaisingMod::Level), t = path.y >> (26 - RaisingMod::Level);
        RaisingMod mod(path.face, s - 20, t - 20, s + 20, t + 20);
        if (path.withMod)
            d.db->terrainDb()->registerThreedMod(&mod, nullptr);
        for (int level = 1; level <= 22; ++level) {
            TerrainBlockAddr addr{path.x >> (30 - level), path.y >> (30 - level), u16(level), u16(path.face)};
            // A path at the far edge, x = 2^30, falls one past the last block: on level 3 it gives
            // 8, where the last index is 7.
            if (addr.x == (1 << level))
                addr.x -= 1;
            TerrainBlockView view;
            ASSERT_TRUE(d.db->findBlock(addr, &view));
            EXPECT_EQ(BlockSha(view), path.sha[level - 1])
                << "face " << path.face << " level " << level << (path.withMod ? " with" : " without") << " mod";
        }
        if (path.withMod) {
            // Shows that the modification really took part in building the blocks.
            EXPECT_GT(mod.applyCalls, 0);
            // mod is declared after d and so is destroyed first; it has to be unregistered while
            // it still exists.
            d.db->terrainDb()->unregisterThreedMod(&mod);
        }
    }
}

TEST(TerrainRefineTest, DefaultFloraBumpBytes)
{
    // Roughness 3, diameter 1.12 (level 19), grade 0.2, weight 1: 0.2 x f x 127 truncated.
    uint8_t bytes[10];
    TerrainComputeBumpBytes(3, 1.12, 0.2, 1.0, bytes);
    const uint8_t expected[10] = {28, 19, 25, 22, 20, 18, 16, 14, 13, 12};
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(bytes[k], expected[k]) << k;
    // Grade 1, weight 1, diameter 2.25 (level 18): 0.75 x 2 x 127 = 190 is limited to 121.
    TerrainComputeBumpBytes(0, 2.25, 1.0, 1.0, bytes);
    EXPECT_EQ(bytes[0], 121);
    EXPECT_EQ(bytes[1], 121);
    // 63.5 is cut to 63; rounding would give 64.
    EXPECT_EQ(bytes[2], 63);  // 0.5 x 127
}

// Corner 0 is (x, y) and corner 3 is (x + 1, y + 1), which is where the extra 25,037 comes from.
// In the second case -1,962,777,296 rem 36,643 is -31,644, and adding 120 makes the seed -31,524.
// A remainder forced to be positive would seed different terrain.
TEST(TerrainRefineTest, CornerSeedsWrapAndKeepTheDividendsSign)
{
    struct Case
    {
        int32_t x, y;
        int level, face;
        int32_t seed0, seed3;
    } cases[] = {
        // x 33,317 = 33,317 rem 36,643; y 0; d = face + 6 level.
        {1, 0, 2, 1, 33317 + 0 + 13, int32_t(66634 % 36643) + 25037 + 13},
        // 70,000 x 33,317 = 2,332,190,000 wraps to -1,962,777,296; rem 36,643 keeps the sign.
        {70000, 0, 20, 0, -1962777296 % 36643 + 120, int32_t(uint32_t(70001) * 33317u) % 36643 + 25037 + 120},
    };
    for (const Case& c : cases) {
        const TerrainCornerSeeds seeds = TerrainComputeCornerSeeds(c.x, c.y, c.level, c.face);
        EXPECT_EQ(seeds.seed[0], c.seed0);
        EXPECT_EQ(seeds.seed[3], c.seed3);
    }
    // Repeats the sign check without the formula, so that an error shared by the table and the
    // code would still show.
    EXPECT_LT(TerrainComputeCornerSeeds(70000, 0, 20, 0).seed[0], 0);
}

// Each level refines the result of the one before, starting from the default block, so a bump that
// comes too early is carried on and fails the later flat levels too.
TEST(TerrainRefineTest, PlainsBelowSeaLevelStayFlatThenGetQuarteredBumps)
{
    TerrainRandomTable table;
    TerrainFloraBumps bumps;
    TerrainDefaultFloraBumps(&bumps);
    TerrainData parent, child;
    parent.setDefault();
    // An interior block at each level: flat to level 7, bumps from level 8, never above sea level.
    bool bumped = false;
    for (int level = 1; level <= 20; ++level) {
        const int32_t x = (1 << level) / 2 + 1, y = (1 << level) / 3 + 1;
        TerrainRefineChild(parent, {x, y, u16(level), 0}, table, bumps, &child);
        int32_t largest = 0;
        for (int k = 0; k < TerrainGridSize; ++k) {
            EXPECT_LT(child.heights[k], TerrainSeaLevel);
            EXPECT_EQ(child.attributes[k], 0);
            // The heights are unsigned, so one that is 5 below the default wraps to 4,294,967,291;
            // the cast turns it back into -5 before the absolute value is taken.
            largest = std::max(largest, std::abs(int32_t(child.heights[k] - TerrainDefaultHeight)));
        }
        if (level <= 7)
            EXPECT_EQ(largest, 0) << level;
        else if (level == 8)
            bumped = largest > 0;
        parent = child;
    }
    EXPECT_TRUE(bumped);
    // Roughness 1 at level 8, word with w & 31 = 31: (1 x 6,928,203 >> 12) x 1000 >> 7 x 31 >> 5,
    // quartered below sea level.
    const uint32_t full = ((((6928203u >> 12) * 1000u) >> 7) * 31u) >> 5;
    EXPECT_EQ(TerrainDisplacement(1, 8, 31, 9800000), int32_t(full >> 2));
    // Bit 0x20 of the word turns the displacement downwards without changing its size.
    EXPECT_EQ(TerrainDisplacement(1, 8, 31 | 0x20, 9800000), -int32_t(full >> 2));
    // A height of exactly 10,000,000 already counts as not below sea level and gets the full
    // amount.
    EXPECT_EQ(TerrainDisplacement(1, 8, 31, 10000000), int32_t(full));
    EXPECT_EQ(TerrainDisplacement(121, 1, 31, 10000000), 2000000);  // limited
}

// The parent stands at +500 m, so a sample at the default height can only come from the forcing.
// Block (0, 0) touches two edges of the face, its top row and its left column.
TEST(TerrainRefineTest, FaceEdgeRowsAreForcedToMinus200Metres)
{
    TerrainRandomTable table;
    TerrainFloraBumps bumps;
    TerrainDefaultFloraBumps(&bumps);
    TerrainData parent, child;
    parent.setDefault();
    for (int k = 0; k < TerrainGridSize; ++k) {
        parent.heights[k] = 10500000;  // +500 m, Hills
        parent.attributes[k] = 2;
    }
    TerrainRefineChild(parent, {0, 0, 10, 0}, table, bumps, &child);
    for (int i = 0; i < 19; ++i) {
        EXPECT_EQ(child.heights[i], TerrainDefaultHeight) << i;       // row 0 (top)
        EXPECT_EQ(child.heights[i * 19], TerrainDefaultHeight) << i;  // column 0 (left)
    }
    // The far sides of a block inside the face are not forced.
    int forced = 0;
    // Starts at 1, because index 0 of the last row and the last column lies on the forced edges.
    for (int i = 1; i < 19; ++i)
        forced += (child.heights[18 * 19 + i] == TerrainDefaultHeight) + (child.heights[i * 19 + 18] == TerrainDefaultHeight);
    EXPECT_EQ(forced, 0);
}

}  // namespace
