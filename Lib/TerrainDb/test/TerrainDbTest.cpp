#include "TerrainDb/BwTerrainDb.h"
#include "TerrainTestMods.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Os/OsEnvironment.h"
#include "ObjectInOwnDomain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace {

PoxTerrainDb* MakeDb(const char* cacheBlocks)
{
    if (cacheBlocks)
        OsSetenv("TERRAINDB_CACHE_BLOCKS", cacheBlocks);
    else
        OsUnsetenv("TERRAINDB_CACHE_BLOCKS");
    PoxTerrainDb* db = NewTerrainDb(6000000.0);
    OsUnsetenv("TERRAINDB_CACHE_BLOCKS");
    db->setRunMode(RunModeOperating);
    return db;
}

struct Snapshot
{
    std::array<TerrainHeight, 361> heights;
    std::array<TerrainAttrId, 361> attributes;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(PoxTerrainDb* db, const TerrainBlockAddr& addr)
{
    TerrainBlockView view;
    Snapshot s{};
    EXPECT_TRUE(db->findBlock(addr, &view));
    std::copy(view.heights, view.heights + 361, s.heights.begin());
    std::copy(view.attributes, view.attributes + 361, s.attributes.begin());
    return s;
}

TEST(TerrainDbTest, BlocksAreIdenticalWhateverTheOrderAndCacheSize)
{
    std::mt19937 pick(131);
    std::vector<TerrainBlockAddr> blocks;
    for (int n = 0; n < 200; ++n) {
        const int level = 6 + int(pick() % 17);
        const int32_t range = int32_t(1) << level;
        // Half of them near the modification on face 0, the rest anywhere.
        int32_t x, y;
        u16 face;
        if (n % 2 == 0) {
            face = 0;
            x = int32_t((int64_t(0x12340000) >> (30 - level)) + int32_t(pick() % 5) - 2);
            y = int32_t((int64_t(0x0ABC0000) >> (30 - level)) + int32_t(pick() % 5) - 2);
        } else {
            face = u16(pick() % 6);
            x = int32_t(pick() % uint32_t(range));
            y = int32_t(pick() % uint32_t(range));
        }
        blocks.push_back({std::clamp(x, 0, range - 1), std::clamp(y, 0, range - 1), u16(level), face});
    }
    const int32_t s = 0x12340000 >> 14, t = 0x0ABC0000 >> 14;
    RaisingMod modA(0, s - 30, t - 30, s + 30, t + 30);

    PoxTerrainDb* reference = MakeDb("65536");
    reference->terrainDb()->registerThreedMod(&modA, nullptr);
    std::vector<Snapshot> expected;
    for (const auto& b : blocks)
        expected.push_back(Take(reference, b));
    reference->deleteMe();

    for (const char* cache : {"64", "65536"}) {
        for (unsigned order = 0; order < 3; ++order) {
            PoxTerrainDb* db = MakeDb(cache);
            db->terrainDb()->registerThreedMod(&modA, nullptr);
            std::vector<size_t> index(blocks.size());
            for (size_t i = 0; i < index.size(); ++i)
                index[i] = i;
            std::shuffle(index.begin(), index.end(), std::mt19937(order + 7));
            for (int pass = 0; pass < 2; ++pass)  // the second pass rebuilds what was evicted
                for (size_t i : index)
                    ASSERT_EQ(Take(db, blocks[i]), expected[i])
                        << "cache " << cache << " order " << order << " pass " << pass << " block " << i;
            EXPECT_LE(db->recordsInUse(), db->cacheRecordCount() + 0);
            db->deleteMe();
        }
    }
}

TEST(TerrainDbTest, CacheRecordCountFromTheProcessEnvironment)
{
    struct Case
    {
        const char* text;
        int records;
    } cases[] = {
        {nullptr, 1024}, {"0", 1024}, {"abc", 1024}, {"2000", 2000}, {"-5", 64}, {"10", 64}, {"100000", 65536},
    };
    for (const Case& c : cases) {
        PoxTerrainDb* db = MakeDb(c.text);
        EXPECT_EQ(db->cacheRecordCount(), c.records) << (c.text ? c.text : "(absent)");
        db->deleteMe();
    }
}

TEST(TerrainDbTest, HeightQueries)
{
    PoxTerrainDb* db = MakeDb(nullptr);
    PixTerrainDb* face = db->terrainDb();
    const int rootsOnly = db->nodesInUse();
    EXPECT_EQ(rootsOnly, 6);

    // Low bits zero: answered at level 0 without building finer blocks; -200 m is raised to
    // the minimum height of -0.75 m.
    EXPECT_EQ(face->heightAt({2, 1 << 29, 1 << 28}), 9999250u);
    EXPECT_EQ(db->nodesInUse(), rootsOnly);
    // Level 3 (low 23 bits zero): the path of three blocks below the root.
    face->heightAt({2, 3 << 23, 5 << 23});
    EXPECT_EQ(db->nodesInUse(), rootsOnly + 3);

    // Without the minimum (a centre distance far below the radius) heights read as built.
    PoxHashingEnvironment* store = NewHashingEnvironment();
    store->environment()->setDoubleVariable(GetStringId(u"minTerrainHeight"), 5995000.0);
    db->setEnvironment(store->environment());
    EXPECT_EQ(db->minimumHeight(), 5000000u);  // 10,000,000 + (5,995,000 - 6,000,000) x 1,000
    // The far edge x = 2^30 reads sample 16 of the last block at the level the low bits give.
    const int32_t y = 0x12345640;  // low 6 bits zero: level 20
    TerrainBlockView view;
    ASSERT_TRUE(db->findBlock({(1 << 20) - 1, y >> 10, 20, 1}, &view));
    const int sy = (y >> 6) & 15;
    EXPECT_EQ(face->heightAt({1, 1 << 30, y}), view.heights[(sy + 1) * 19 + 17]);
    EXPECT_NE(face->heightAt({1, 1 << 30, y}), face->heightAt({1, (1 << 30) - 64, y}));

    // A value out of the unsigned range is clamped, never converted out of range.
    store->environment()->setDoubleVariable(GetStringId(u"minTerrainHeight"), -1e12);
    db->setEnvironment(store->environment());
    EXPECT_EQ(db->minimumHeight(), 0u);
    store->environment()->setDoubleVariable(GetStringId(u"minTerrainHeight"), 1e12);
    db->setEnvironment(store->environment());
    EXPECT_EQ(db->minimumHeight(), 4294967295u);
    db->deleteMe();
    store->deleteMe();
}

TEST(TerrainDbTest, RegistrationInvalidatesExactlyItsBlocks)
{
    PoxTerrainDb* db = MakeDb(nullptr);
    PixTerrainDb* face = db->terrainDb();
    RecordingListener listener;
    face->addListener(&listener);
    // Level-12 samples 16,000 to 16,256: registered at the four level-5 blocks 7 and 8 (x and y).
    RaisingMod mod(4, 16000, 16000, 16256, 16256);
    for (int32_t y = 6; y <= 9; ++y)
        for (int32_t x = 6; x <= 9; ++x) {
            TerrainBlockView view;
            ASSERT_TRUE(db->findBlock({x, y, 5, 4}, &view));
        }
    face->registerThreedMod(&mod, nullptr);
    for (int32_t y = 6; y <= 9; ++y)
        for (int32_t x = 6; x <= 9; ++x) {
            const bool registered = (x == 7 || x == 8) && (y == 7 || y == 8);
            EXPECT_EQ(db->isBlockBuilt({x, y, 5, 4}), !registered) << x << "," << y;
        }
    ASSERT_EQ(listener.heights.size(), 1u);
    const TerrainRect& r = listener.heights[0];
    EXPECT_EQ(r.face, 4);
    EXPECT_EQ(r.level, 12);
    EXPECT_EQ(r.x, 16000);
    EXPECT_EQ(r.y, 16000);
    EXPECT_EQ(r.width, 256);
    EXPECT_EQ(r.height, 256);

    // The next query rebuilds the block with the modification on top.
    const TerrainCoord inside{4, (16100) << 14, (16100) << 14};
    EXPECT_EQ(face->heightAt(inside), std::max(9800000u + 150000u, 9999250u));

    u64 ids[4];
    int count = 0;
    face->listThreedMods(ids, 4, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ids[0], 0x1234u);

    face->unregisterThreedMod(&mod);
    EXPECT_EQ(listener.heights.size(), 2u);
    EXPECT_EQ(db->threedModCount(), 0);
    EXPECT_EQ(face->heightAt(inside), 9999250u);
    face->unregisterThreedMod(&mod);  // unknown: logged and ignored
    EXPECT_EQ(db->threedModCount(), 0);

    // A modification inside one block is reported with width and height 0.
    PaintMod paint(4, 14, 33, 40, 5, 5);
    face->registerTwodMod(&paint, nullptr);
    ASSERT_EQ(listener.textures.size(), 1u);
    EXPECT_EQ(listener.textures[0].x, 32);
    EXPECT_EQ(listener.textures[0].y, 32);
    EXPECT_EQ(listener.textures[0].width, 0);
    EXPECT_EQ(listener.textures[0].height, 0);
    EXPECT_EQ(db->twodModCount(), 1);
    face->unregisterTwodMod(&paint);
    face->removeListener(&listener);
    db->deleteMe();
    EXPECT_EQ(listener.others, 0);
}

TEST(TerrainDbTest, StackingHidesLowerModificationsAndSkipsEmptyCoverage)
{
    PoxTerrainDb* db = MakeDb(nullptr);
    PixTerrainDb* face = db->terrainDb();
    RaisingMod low(0, 1000, 1000, 1100, 1100, 1, 1);
    RaisingMod high(0, 1000, 1000, 1100, 1100, 9, 2);
    RaisingMod empty(0, 1000, 1000, 1100, 1100, 20, 3);
    high.coversAll = true;
    empty.coversNothing = true;
    face->registerThreedMod(&low, nullptr);
    face->registerThreedMod(&high, nullptr);
    face->registerThreedMod(&empty, nullptr);
    TerrainBlockView view;
    ASSERT_TRUE(db->findBlock({1050 >> 4, 1050 >> 4, 12, 0}, &view));
    EXPECT_GT(empty.coverageCalls, 0);
    EXPECT_EQ(empty.applyCalls, 0);  // empty coverage: not applied
    EXPECT_GT(high.applyCalls, 0);
    EXPECT_EQ(low.coverageCalls, 0);  // hidden behind a full coverage
    EXPECT_EQ(low.applyCalls, 0);
    // Refinement skipped: the defaults with 150 m added everywhere.
    EXPECT_EQ(view.heights[200], 9800000u + 150000u);
    face->unregisterThreedMod(&low);
    face->unregisterThreedMod(&high);
    face->unregisterThreedMod(&empty);
    db->deleteMe();
}

TEST(TerrainDbTest, DomainEndRemovesItsModifications)
{
    PoxTerrainDb* db = MakeDb(nullptr);
    PixTerrainDb* face = db->terrainDb();
    RecordingListener listener;
    face->addListener(&listener);
    ObjectInOwnDomain<RaisingMod> a(1, 100, 100, 120, 120, 1, 11);
    ObjectInOwnDomain<RaisingMod> b(1, 500, 500, 520, 520, 1, 12);
    ObjectInOwnDomain<PaintMod> c(1, 12, 100, 100, 10, 10);
    RaisingMod kept(1, 900, 900, 920, 920, 1, 13);
    face->registerThreedMod(a.object, nullptr);
    face->registerThreedMod(&kept, nullptr);
    EXPECT_EQ(db->threedModCount(), 2);
    a.end();
    EXPECT_EQ(db->threedModCount(), 1);
    face->registerThreedMod(b.object, nullptr);
    face->registerTwodMod(c.object, nullptr);
    EXPECT_EQ(db->threedModCount(), 2);
    EXPECT_EQ(db->twodModCount(), 1);
    b.end();
    c.end();
    EXPECT_EQ(db->threedModCount(), 1);
    EXPECT_EQ(db->twodModCount(), 0);
    u64 ids[4];
    int count = 0;
    face->listThreedMods(ids, 4, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ids[0], 13u);
    face->unregisterThreedMod(&kept);
    face->removeListener(&listener);
    db->deleteMe();
}

TEST(TerrainDbTest, ReadHeightsSizesAndFloraHistogram)
{
    PoxTerrainDb* db = MakeDb(nullptr);
    PixTerrainDb* face = db->terrainDb();
    RaisingMod mod(3, 0, 0, 4095, 4095);  // the whole of level 12's first 256 x 256 blocks
    face->registerThreedMod(&mod, nullptr);
    struct Case
    {
        int columns, rows;
        bool attributes;
    } cases[] = {{1, 1, false}, {3, 2, false}, {2, 3, true}};
    for (const Case& c : cases) {
        const int extra = c.attributes ? 2 : 1;
        const uint32_t wide = uint32_t(16 * c.columns + extra), high = uint32_t(16 * c.rows + extra);
        std::vector<uint32_t> heights((wide + 1) * (high + 1), 0xDEADBEEF);
        std::vector<uint16_t> attributes(wide * high, 0xFFFF);
        std::vector<uint32_t> histogram(256, 77);
        TerrainSampleRaster hr{heights.data(), wide, high, wide * 4};
        TerrainSampleRaster ar{attributes.data(), wide, high, wide * 2};
        if (c.attributes)
            face->readHeightsAndAttributes({10, 10, 12, 3}, c.columns, c.rows, &hr, &ar, histogram.data());
        else
            face->readHeights({10, 10, 12, 3}, c.columns, c.rows, &hr);
        for (uint32_t k = 0; k < wide * high; ++k)
            EXPECT_NE(heights[k], 0xDEADBEEFu) << k;
        EXPECT_EQ(heights[wide * high], 0xDEADBEEFu);  // nothing past the raster
        // The first sample is sample 1 of the first block.
        TerrainBlockView view;
        ASSERT_TRUE(db->findBlock({10, 10, 12, 3}, &view));
        EXPECT_EQ(heights[0], std::max(view.heights[20], 9999250u));
        if (c.attributes) {
            EXPECT_EQ(histogram[5], wide * high);  // every sample is flora 5
            EXPECT_EQ(histogram[0], 0u);
            EXPECT_EQ(attributes[0], 2 | (5 << 2));
        }
    }
    face->unregisterThreedMod(&mod);
    db->deleteMe();
}

TEST(TerrainDbTest, RepeatedQueriesSeeModificationsAndEviction)
{
    // A level-12 block queried again and again: the modification's 150 m shows once registered
    // and goes once unregistered; after eviction by a small cache the same heights are rebuilt.
    PoxTerrainDb* db = MakeDb("64");
    PixTerrainDb* face = db->terrainDb();
    const TerrainBlockAddr block{1000, 1000, 12, 2};
    const auto middle = [&] {
        TerrainBlockView view;
        EXPECT_TRUE(db->findBlock(block, &view));
        return view.heights[180];
    };
    const TerrainHeight plain = middle();
    EXPECT_EQ(middle(), plain);
    RaisingMod mod(2, 16000, 16000, 16015, 16015);
    face->registerThreedMod(&mod, nullptr);
    EXPECT_EQ(middle(), plain + 150000);
    EXPECT_EQ(middle(), plain + 150000);
    face->unregisterThreedMod(&mod);
    EXPECT_EQ(middle(), plain);
    for (int n = 0; n < 300; ++n)
        face->heightAt({u16(n % 6), int32_t((n * 7919) & 0x3FFFFFC0), int32_t((n * 104729) & 0x3FFFFFC0)});
    EXPECT_FALSE(db->isBlockBuilt(block));
    EXPECT_EQ(middle(), plain);
    db->deleteMe();
}

TEST(TerrainDbTest, RepeatedPointQueriesSeeModificationsAndEviction)
{
    // One level-20 sample asked again and again through heightAt, cellAt and cellHeights: the
    // modification's 150 m shows once registered and goes once unregistered; after eviction by a
    // small cache the same height comes back.
    PoxTerrainDb* db = MakeDb("64");
    PixTerrainDb* face = db->terrainDb();
    const int32_t sample = 16007 * 256 + 5;  // inside level-12 sample 16007 (x and y)
    const TerrainCoord at{2, sample * 64, sample * 64};
    const TerrainBlockAddr block{sample >> 4, sample >> 4, 20, 2};
    const int k = ((sample & 15) + 1) * 19 + (sample & 15) + 1;
    TerrainBlockView view;
    ASSERT_TRUE(db->findBlock(block, &view));
    const TerrainHeight plain = view.heights[k];
    const TerrainHeight floor = db->minimumHeight();
    const auto expectHeight = [&](TerrainHeight raw) {
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(face->heightAt(at), std::max(raw, floor));
            TerrainCell cell;
            ASSERT_TRUE(db->cellAt(at, &cell));
            const float metres = std::max(float(TerrainHeightMetres(raw)), float(TerrainHeightMetres(floor)));
            EXPECT_EQ(cell.heights[2], metres);  // the (x0, y0) corner is the sample itself
            float heights[4];
            double fx = -1, fy = -1;
            ASSERT_TRUE(db->cellHeights(at, heights, &fx, &fy));
            EXPECT_EQ(heights[2], metres);
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(heights[c], cell.heights[c]);
            EXPECT_EQ(fx, 0.0);
            EXPECT_EQ(fy, 63.0 / 64.0);
        }
    };
    expectHeight(plain);
    RaisingMod mod(2, 16000, 16000, 16015, 16015);
    face->registerThreedMod(&mod, nullptr);
    expectHeight(plain + 150000);
    face->unregisterThreedMod(&mod);
    expectHeight(plain);
    for (int n = 0; n < 300; ++n)
        face->heightAt({u16(n % 6), int32_t((n * 7919) & 0x3FFFFFC0), int32_t((n * 104729) & 0x3FFFFFC0)});
    EXPECT_FALSE(db->isBlockBuilt(block));
    expectHeight(plain);
    db->deleteMe();
}

TEST(TerrainDbTest, SmallestCacheServesScatteredQueriesWithinItsRecords)
{
    // 64 records hold every path of blocks being built; eviction keeps within them.
    PoxTerrainDb* db = MakeDb("64");
    PixTerrainDb* face = db->terrainDb();
    for (int n = 0; n < 300; ++n)
        face->heightAt({u16(n % 6), int32_t((n * 7919) & 0x3FFFFFC0), int32_t((n * 104729) & 0x3FFFFFC0)});
    EXPECT_LE(db->recordsInUse(), 64);
    db->deleteMe();
}

TEST(TerrainRectTest, Overlaps)
{
    struct Case
    {
        TerrainRect a, b;
        bool overlaps;
        int32_t startX, endX;  // at B's level, relative to B
    } cases[] = {
        // One level, touching along an edge: overlap of zero width.
        {{0, 10, 0, 0, 16, 16}, {0, 10, 16, 0, 16, 16}, true, 0, 0},
        // Apart by one sample.
        {{0, 10, 0, 0, 16, 16}, {0, 10, 17, 0, 16, 16}, false, 0, 0},
        // Level 12 from 33, width 6, to level 10: 9 to 9, 33 not a multiple of 4 keeps width 0.
        {{0, 12, 33, 0, 6, 8}, {0, 10, 0, 0, 32, 32}, true, 9, 9},
        // Level 12 from 32, width 2: 8 to 8 raised to 9 (a zero-width rectangle counts as one sample).
        {{0, 12, 32, 0, 2, 8}, {0, 10, 0, 0, 32, 32}, true, 8, 9},
        // Coarser A at level 10 from 5, width 2, to level 12: 20 to 28.
        {{0, 10, 5, 0, 2, 2}, {0, 12, 0, 0, 100, 100}, true, 20, 28},
    };
    for (const Case& c : cases) {
        TerrainRectOverlap o;
        OverlapTerrainRects(c.a, c.b, &o);
        EXPECT_EQ(bool(o.overlaps), c.overlaps);
        if (c.overlaps) {
            EXPECT_EQ(o.startXAtB, c.startX);
            EXPECT_EQ(o.endXAtB, c.endX);
            EXPECT_EQ(o.levelDifference, int(c.a.level) - int(c.b.level));
            EXPECT_EQ(o.widthOfA, c.a.width);
        }
    }
    TerrainRect r;
    TerrainRectFromBlocks({3, 4, 9, 2}, 2, 1, true, &r);
    EXPECT_EQ(r.x, 47);
    EXPECT_EQ(r.y, 63);
    EXPECT_EQ(r.width, 35);
    EXPECT_EQ(r.height, 19);
    // The coarser A keeps the low bits of the start in B's units.
    TerrainRectOverlap o;
    OverlapTerrainRects({0, 10, 0, 0, 8, 8}, {0, 12, 5, 6, 4, 4}, &o);
    ASSERT_TRUE(o.overlaps);
    EXPECT_EQ(o.lowBitsX, 1);
    EXPECT_EQ(o.lowBitsY, 2);
    EXPECT_EQ(o.startXAtA, 1);
}

}  // namespace
