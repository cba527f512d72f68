// The render-block store on a virtual clock with a recording sink: roots first, neighbours within
// one level with edge codes that match the tree, full pools, eviction by nearness, texturing by
// quarters and refused paints.
#include "TerrainRen/TerrainBlockStore.h"

#include "TerrainRenTestDb.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

class RecordingSink : public PixTerrainBlockSink
{
public:
    void createBlockResources(TerrainRenderBlock&) override { ++created; }
    void releaseBlockResources(TerrainRenderBlock&) override { ++released; }
    void geometryBuilt(TerrainRenderBlock& b) override { events.push_back("geometry " + Key(b)); }
    void indexesBuilt(TerrainRenderBlock& b) override { events.push_back("indexes " + Key(b)); }
    void lowTextureFilled(TerrainRenderBlock& b, const TerrainSampleRaster& r) override
    {
        EXPECT_EQ(r.width, 32u);
        EXPECT_EQ(r.format, 7);
        events.push_back("low " + Key(b));
    }
    void fullTextureFilled(TerrainRenderBlock& b, const TerrainSampleRaster& r) override
    {
        EXPECT_EQ(r.width, 64u);
        EXPECT_EQ(r.format, 7);
        ++fullTextures;
        events.push_back("full " + Key(b));
    }
    static std::string Key(const TerrainRenderBlock& b)
    {
        return std::to_string(b.key.face) + "/" + std::to_string(b.key.level) + "/" + std::to_string(b.key.x) + "," +
               std::to_string(b.key.y);
    }
    int created = 0;
    int released = 0;
    int fullTextures = 0;
    std::vector<std::string> events;
};

// A camera above a point of face 0 at a height above the sphere (the test ground is flat at 100).
Triple CameraOver(int32_t x, int32_t y, double aboveSphere)
{
    Triple p;
    EarthCubeFaceToWorld(CubeFacePoint{0, x, y}, aboveSphere, &p);
    return p;
}

class TerrainBlockStoreTest : public ::testing::Test
{
protected:
    TerrainBlockStoreTest() { TerrainRenTestDb::flat = true; }
    ~TerrainBlockStoreTest() override { TerrainRenTestDb::flat = false; }

    void settle(int limit = 5000)
    {
        for (int i = 0; i < limit && store.busy(); ++i) {
            store.buildingStep(1.0);
            checkTree();
        }
        EXPECT_FALSE(store.busy());
    }

    // The deepest block containing key, walked from the root by the key's bits.
    TerrainRenderBlock* deepest(const TerrainBlockAddr& key)
    {
        TerrainRenderBlock* b = store.root(key.face);
        for (int level = 1; b != nullptr && level <= key.level; ++level) {
            const int shift = key.level - level;
            TerrainRenderBlock* c = b->children[((key.x >> shift) & 1) + 2 * ((key.y >> shift) & 1)];
            if (c == nullptr)
                break;
            b = c;
        }
        return b;
    }

    // Every linked block: reached from its root, neighbours at most one level coarser, and each quadrant's
    // outer edge codes equal to what the tree holds across that edge.
    void checkTree()
    {
        static constexpr int outer[4][2] = {{0, 1}, {0, 3}, {1, 2}, {2, 3}};
        for (int level = 0; level < TerrainRenderLevels; ++level) {
            ASSERT_LE(store.loadedCount(level), TerrainBlocksPerLevel);
            for (TerrainRenderBlock* b : store.levelBlocks(level)) {
                if (b == store.underConstruction())
                    continue;
                ASSERT_TRUE(b->loaded);
                ASSERT_EQ(deepest(b->key), b) << RecordingSink::Key(*b);
                for (int dir = 0; dir < 4; ++dir) {
                    TerrainBlockAddr n;
                    int edge = -1;
                    db.neighbourBlock(b->key, dir, &n, &edge);
                    TerrainRenderBlock* nb = deepest(n);
                    if (level > 0)
                        ASSERT_TRUE(nb != nullptr && nb->key.level >= level - 1)
                            << RecordingSink::Key(*b) << " dir " << dir;
                }
                // A quadrant with a child keeps its codes from before; they count again when the
                // child goes.
                for (int q = 0; q < 4; ++q) {
                    if (b->children[q] != nullptr)
                        continue;
                    for (int dir : outer[q]) {
                        const TerrainBlockAddr child{2 * b->key.x + (q & 1), 2 * b->key.y + (q >> 1),
                                                     static_cast<u16>(level + 1), b->key.face};
                        TerrainBlockAddr across;
                        int e = -1;
                        db.neighbourBlock(child, dir, &across, &e);
                        TerrainRenderBlock* finer = deepest(across);
                        TerrainBlockAddr n;
                        db.neighbourBlock(b->key, dir, &n, &e);
                        TerrainRenderBlock* same = deepest(n);
                        int expected = 1;
                        if (finer != nullptr && finer->key.level == level + 1)
                            expected = 2;
                        else if (same != nullptr && same->key.level == level)
                            expected = 0;
                        const int actual = (b->edgeCodes[q] >> (6 - 2 * dir)) & 3;
                        ASSERT_EQ(actual, expected) << RecordingSink::Key(*b) << " quadrant " << q << " dir " << dir;
                    }
                }
            }
        }
    }

    TerrainRenTestDb db;
    RecordingSink sink;
    VirtualClock clock;
    TerrainBlockStore store{&db, &sink, &clock};
};

TEST_F(TerrainBlockStoreTest, TheFirstSixStepsMakeTheFaceRootsInOrder)
{
    store.buildPools(2);
    EXPECT_EQ(sink.created, 22 * 8);
    store.setCamera(CameraOver(1 << 29, 1 << 29, 105));  // 5 above the ground: levels 11 to 21
    store.updateLevelRange();
    EXPECT_EQ(store.minLevel(), 11);
    EXPECT_EQ(store.maxLevel(), 22);
    for (int face = 0; face < 6; ++face) {
        sink.events.clear();
        store.buildingStep(1.0);
        for (int f = 0; f < 6; ++f)
            EXPECT_EQ(store.root(f) != nullptr, f <= face) << face;
        TerrainRenderBlock* root = store.root(face);
        ASSERT_NE(root, nullptr);
        EXPECT_FALSE(root->fullTextureReady);
        const std::string key = std::to_string(face) + "/0/0,0";
        ASSERT_GE(sink.events.size(), 3u);
        EXPECT_EQ(sink.events[0], "geometry " + key);
        EXPECT_EQ(sink.events[1], "low " + key);
        // The low texture comes from the four children's blocks, with the water flag.
        const TerrainRenTestDb::Paint& paint = db.paints.back();
        EXPECT_EQ(paint.first.level, 1);
        EXPECT_EQ(paint.columns, 2);
        EXPECT_EQ(paint.size, 32);
        EXPECT_EQ(paint.format, 7);
        EXPECT_TRUE(paint.water);
        if (face == 0)  // no neighbour yet: each quadrant stitches its two outer edges
            EXPECT_EQ(root->indexCount, 4 * 360);
    }
    // Six roots, each beside four roots of its level: nothing stitched.
    for (int face = 0; face < 6; ++face) {
        EXPECT_EQ(store.root(face)->indexCount, 4 * 384) << face;
        EXPECT_EQ(store.root(face)->drawnQuadrants, 15);
    }
    EXPECT_EQ(store.loadedCount(0), 6);
    store.tearDownPools();
    EXPECT_EQ(sink.released, 22 * 8);
}

TEST_F(TerrainBlockStoreTest, BuildsDownToTheCameraWithinOneLevelAndFullPools)
{
    store.buildPools(2);
    const int32_t x = (1 << 29) + 12345678, y = (1 << 29) - 7654321;
    store.setCamera(CameraOver(x, y, 105));
    settle();
    // Every level below the roots is full, and the finest block holds the camera's point.
    for (int level = 1; level < TerrainRenderLevels; ++level)
        EXPECT_EQ(store.loadedCount(level), TerrainBlocksPerLevel) << level;
    TerrainRenderBlock* finest = deepest(TerrainBlockAddr{x >> 9, y >> 9, 21, 0});
    ASSERT_NE(finest, nullptr);
    EXPECT_EQ(finest->key.level, 21);

    // Blocks in the drawn range were textured in four quarters of 32 x 32 from level + 2.
    ASSERT_GT(sink.fullTextures, 0);
    EXPECT_TRUE(finest->fullTextureReady);
    int quarters = 0;
    for (const TerrainRenTestDb::Paint& p : db.paints) {
        if (p.first.level == 23 && p.size == 32) {
            const int32_t qx = (p.first.x >> 1) - 2 * finest->key.x;
            const int32_t qy = (p.first.y >> 1) - 2 * finest->key.y;
            if (qx >= 0 && qx < 2 && qy >= 0 && qy < 2 && p.columns == 2)
                ++quarters;
        }
    }
    EXPECT_EQ(quarters, 4);
    // A coarse block outside the drawn range has only its low texture.
    EXPECT_FALSE(store.root(0)->fullTextureReady);

    // Far away, the nearer blocks evict the old ones level by level.
    const int32_t x2 = (1 << 29) - 200000000, y2 = (1 << 29) + 150000000;
    store.setCamera(CameraOver(x2, y2, 105));
    store.setBusy();
    settle();
    TerrainRenderBlock* moved = deepest(TerrainBlockAddr{x2 >> 9, y2 >> 9, 21, 0});
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->key.level, 21);
    TerrainRenderBlock* old = deepest(TerrainBlockAddr{x >> 9, y >> 9, 21, 0});
    ASSERT_NE(old, nullptr);
    EXPECT_LT(old->key.level, 10);
    store.tearDownPools();
}

TEST_F(TerrainBlockStoreTest, ARefusedPaintKeepsTheBlockDirtyAndLetsBuildingSettle)
{
    db.refusePaint = true;
    store.buildPools(2);
    store.setCamera(CameraOver(1 << 29, 1 << 29, 105));
    settle();
    EXPECT_EQ(sink.fullTextures, 0);
    for (const std::string& e : sink.events)
        EXPECT_NE(e.rfind("low ", 0), 0u) << e;
    EXPECT_TRUE(store.root(0)->textureDirty);

    db.refusePaint = false;
    store.setBusy();
    settle();
    EXPECT_GT(sink.fullTextures, 0);
    EXPECT_FALSE(store.root(0)->textureDirty);
    store.tearDownPools();
}

TEST_F(TerrainBlockStoreTest, BudgetedBuildingStopsWhenTheBudgetIsSpent)
{
    // Every clock read advances 1/1024 s; a step outside the drawn range reads the clock twice,
    // so it costs one tick and a budget of four ticks runs four steps.
    class TickingClock final : public PiTimeClock
    {
    public:
        double time() override { return now += 1.0 / 1024; }
        void setTime(double seconds) override { now = seconds; }
        void sleep(double seconds) override { now += seconds; }
        bool virtualClock() override { return true; }
        double now = 1000;
    } ticking;
    TerrainBlockStore timed(&db, &sink, &ticking);
    timed.buildPools(2);
    timed.setCamera(CameraOver(1 << 29, 1 << 29, 105));
    timed.setLevelRange(21, 22);  // nothing is textured
    auto built = [&timed] {
        int n = 0;
        for (int level = 0; level < TerrainRenderLevels; ++level)
            n += timed.loadedCount(level);
        return n;
    };
    timed.budgetedBuilding(4.0 / 1024, true);
    EXPECT_EQ(built(), 4);
    EXPECT_TRUE(timed.busy());
    timed.budgetedBuilding(4.0 / 1024, false);
    EXPECT_EQ(built(), 8);
    timed.tearDownPools();
}

TEST(TerrainSpaceView, VertexColoursFollowTheLight)
{
    const float light[3] = {1, 0, 0};
    // Sunlit side: n . L = -1; far side: n . L = 1.
    EXPECT_EQ(0xFF000000u + 0x010101u * u32(TerrainSpaceViewIntensity(Triple(-6e6, 0, 0), light)), 0xFFFFFFFFu);
    EXPECT_EQ(0xFF000000u + 0x010101u * u32(TerrainSpaceViewIntensity(Triple(6e6, 0, 0), light)), 0xFF000000u);
    EXPECT_EQ(TerrainSpaceViewIntensity(Triple(0, 6e6, 0), light), 127);  // (0 + 1) / 2 * 255
}

} // namespace

namespace {

class TerrainTraversalTest : public TerrainBlockStoreTest
{
protected:
    void walk(double nearPlane, double farThreshold)
    {
        first.clear();
        second.clear();
        store.traverse(store.camera(), nearPlane, farThreshold, &first, &second);
    }
    static bool Holds(const std::vector<TerrainRenderBlock*>& list, const TerrainRenderBlock* b)
    {
        return std::find(list.begin(), list.end(), b) != list.end();
    }
    std::vector<TerrainRenderBlock*> first;
    std::vector<TerrainRenderBlock*> second;
};

TEST_F(TerrainTraversalTest, NearBlocksGoToTheSecondPassAndFarOnesToTheFirst)
{
    store.buildPools(2);
    const int32_t x = (1 << 29) + 12345678, y = (1 << 29) - 7654321;
    store.setCamera(CameraOver(x, y, 105));
    settle();
    walk(100, 4000);
    TerrainRenderBlock* finest = deepest(TerrainBlockAddr{x >> 9, y >> 9, 21, 0});
    ASSERT_EQ(finest->key.level, 21);
    EXPECT_TRUE(Holds(second, finest));  // a few metres away
    EXPECT_FALSE(Holds(first, finest));
    for (TerrainRenderBlock* b : first) {
        EXPECT_GE(b->key.level, 11);
        EXPECT_LE(b->key.level, 21);
    }
    for (TerrainRenderBlock* b : second)
        EXPECT_GE(b->key.level, 11);
    EXPECT_FALSE(first.empty());

    // The drawn range ends at level 1: the camera's root is drawn although its four children exist,
    // and no child is.
    TerrainRenderBlock* root = store.root(0);
    ASSERT_EQ(root->childCount(), 4);
    store.setLevelRange(0, 1);
    walk(100, 4000);
    EXPECT_TRUE(Holds(first, root));
    for (TerrainRenderBlock* b : first)
        EXPECT_EQ(b->key.level, 0);
    // Ending at level 2, the root with four children gives way to them.
    store.setLevelRange(0, 2);
    walk(100, 4000);
    EXPECT_FALSE(Holds(first, root));
    EXPECT_TRUE(Holds(first, root->children[0]));
    store.tearDownPools();
}

TEST_F(TerrainTraversalTest, BlocksBelowLevelSixAreWalkedOutsideTheView)
{
    store.buildPools(2);
    store.setCamera(CameraOver((1 << 29) + 12345678, (1 << 29) - 7654321, 105));
    settle();
    // A frustum that leaves every point outside its first plane.
    TerrainFrustum none;
    none.enabled = true;
    none.origin = Triple(0, 0, 0);
    none.normals[0] = Triple(0, 0, 0);
    none.normals[1] = Triple(0, 0, 0);
    none.normals[2] = Triple(0, 0, 0);
    none.normals[3] = Triple(0, 0, 0);
    TerrainRenderBlock* root = store.root(0);
    // Outside: (p - origin) . n > 0 for all hull points of every block.
    none.origin.setToScaled(root->shape.up, -1e9);
    none.normals[0] = root->shape.up;
    none.normals[1] = root->shape.up;
    none.normals[2] = root->shape.up;
    none.normals[3] = root->shape.up;
    store.setFrustum(none);
    EXPECT_FALSE(store.hullVisible(*root));
    store.setLevelRange(0, 11);
    walk(100, 4000);
    ASSERT_FALSE(first.empty());
    for (TerrainRenderBlock* b : first)
        EXPECT_LT(b->key.level, 6);
    // Without the frustum, drawn blocks reach level 10.
    store.setFrustum(TerrainFrustum{});
    walk(100, 4000);
    int deepestDrawn = 0;
    for (TerrainRenderBlock* b : first)
        deepestDrawn = std::max<int>(deepestDrawn, b->key.level);
    EXPECT_EQ(deepestDrawn, 10);
    store.tearDownPools();
}

} // namespace

namespace {

void ClearDirty(TerrainBlockStore& store)
{
    for (int level = 0; level < TerrainRenderLevels; ++level)
        for (TerrainRenderBlock* b : store.levelBlocks(level))
            b->textureDirty = false;
}

TEST_F(TerrainBlockStoreTest, ChangedTexturesMarkTheBlocksWhoseWidenedAreaTheyTouch)
{
    store.buildPools(2);
    const int32_t x = (1 << 29) + 12345678, y = (1 << 29) - 7654321;
    store.setCamera(CameraOver(x, y, 105));
    settle();
    TerrainRenderBlock* b = deepest(TerrainBlockAddr{x >> 9, y >> 9, 21, 0});
    ASSERT_EQ(b->key.level, 21);
    const int32_t bx = b->key.x, by = b->key.y;
    // The block's samples at level 21 run from 16 bx; its area is widened one sample on the low
    // sides and two on the high sides: [16 bx - 1, 16 bx + 18).
    struct Row
    {
        int32_t rx;
        bool dirty;
    };
    const Row rows[] = {{16 * bx + 17, true}, {16 * bx + 18, false}, {16 * bx - 1, true}, {16 * bx - 2, false}};
    for (const Row& row : rows) {
        ClearDirty(store);
        store.markDirtyInRect(TerrainRect{0, 21, row.rx, 16 * by + 4, 1, 1});
        EXPECT_EQ(b->textureDirty, row.dirty) << row.rx - 16 * bx;
        EXPECT_TRUE(store.root(0)->textureDirty);
        EXPECT_FALSE(store.root(3)->textureDirty);
    }
    // Another face: nothing on face 0.
    ClearDirty(store);
    store.markDirtyInRect(TerrainRect{5, 21, 16 * bx, 16 * by, 1, 1});
    EXPECT_FALSE(store.root(0)->textureDirty);
    store.markAllDirty();
    EXPECT_TRUE(b->textureDirty);
    EXPECT_TRUE(store.root(3)->textureDirty);

    // The dirty blocks are textured again, nearest first, and building settles.
    store.setBusy();
    settle();
    EXPECT_FALSE(b->textureDirty);
    store.tearDownPools();
}

TEST_F(TerrainBlockStoreTest, AChangedRectangleReleasesTheTouchingSubtreesAndBuildingRestores)
{
    store.buildPools(2);
    const int32_t x = (1 << 29) + 12345678, y = (1 << 29) - 7654321;
    store.setCamera(CameraOver(x, y, 105));
    settle();
    // A rectangle on face 5: its root touches it and goes with its subtree and the finer blocks
    // beside it; the other roots stay, and building brings everything back.
    store.releaseInRect(TerrainRect{5, 10, 100, 100, 4, 4});
    checkTree();
    EXPECT_EQ(store.root(5), nullptr);
    for (int face = 0; face < 5; ++face)
        EXPECT_NE(store.root(face), nullptr) << face;
    store.setBusy();
    settle();
    ASSERT_NE(store.root(5), nullptr);
    EXPECT_EQ(deepest(TerrainBlockAddr{x >> 9, y >> 9, 21, 0})->key.level, 21);

    // Under the camera: face 0's root touches it, so its whole subtree goes (with the finer
    // blocks beside it); the other roots stay.
    store.releaseInRect(TerrainRect{0, 21, (x >> 9) * 16, (y >> 9) * 16, 2, 2});
    checkTree();
    EXPECT_EQ(store.root(0), nullptr);
    for (int face = 1; face < 6; ++face)
        EXPECT_NE(store.root(face), nullptr) << face;
    EXPECT_EQ(store.underConstruction(), nullptr);
    store.setBusy();
    settle();
    EXPECT_EQ(deepest(TerrainBlockAddr{x >> 9, y >> 9, 21, 0})->key.level, 21);

    store.releaseAll();
    for (int level = 0; level < TerrainRenderLevels; ++level) {
        EXPECT_EQ(store.loadedCount(level), 0) << level;
        EXPECT_EQ(store.freeCount(level), TerrainBlocksPerLevel) << level;
    }
    store.tearDownPools();
}

} // namespace
