#include "Decal/DecalManager.h"
#include "Decal/DecalPainter.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "MemFs/MemFileSystem.h"
#include "Ren/RenVbufFactory.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "MemScriptAssets.h"
#include "RecordingMaterialFactory.h"
#include "RecordingRenderer.h"
#include "VirtualQueue.h"
#include "HostApi/PiWobPresence.h"
#include "Viewer/ViewableHelper1.h"
#include "ZamtaCore/Heap.h"
#include "World/PixWobPresenceDirectory.h"
#include "World/PoxWorldPresenceDatabase.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace {

// Keeps the ids watched now apart from the history of releases, so a test can tell a presence that
// was let go through the watch from one that merely stopped being counted.
class RecordingWatch final : public PixDecalPresenceWatch
{
public:
    void watchPresence(u32 presence) override { watched.insert(presence); }
    void unwatchPresence(u32 presence) override
    {
        // An id that is not being watched makes the erase return 0 and fails the running test, so
        // every test on the fixture's manager also checks that no presence is released twice.
        EXPECT_EQ(watched.erase(presence), 1u);
        unwatched.push_back(presence);
    }
    std::set<u32> watched;
    std::vector<u32> unwatched;
};

// Owns one manager with its script engine, buffer factory and recorders. The manager is made by a
// member initialiser, before the constructor body equips it, and is held by reference because it
// ends through deleteMe rather than by leaving scope.
class DecalTest : public ::testing::Test
{
protected:
    DecalTest()
    {
        store = NewHashingEnvironment();
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(store->environment());
        engine->setName(StringId(u"DecalManifest"));
        engine->setRunMode(RunModeOperating);
        buffers = NewRenVbufFactory();
        Equip(manager);
        manager.setPresenceWatch(&watch);
    }
    // The order matters: the watch is detached first, so that tearing down blocks is not reported
    // to it; then the manager goes, the buffers it released are flushed, and only after that is
    // the factory that made them deleted. The engine goes before the environment it was given.
    ~DecalTest() override
    {
        manager.setPresenceWatch(nullptr);
        manager.deleteMe();
        RenFlushReleasedBuffers();
        delete buffers;
        engine->deleteMe();
        store->deleteMe();
    }
    // Buffers in system memory and materials that record what is set on them.
    void Equip(ImpDecalManager& m)
    {
        m.setRenderBufferFactory(buffers->asFactory());
        m.setMaterialFactory(&materials);
    }
    // A manifest entry with a colour map added.
    static std::string Entry(const std::string& fields)
    {
        // Dropping the first two characters removes the entry's own opening brace and space: "{
        // lod0 = 10 }" becomes "{ colormap = 'feet', lod0 = 10 }". "{}" needs its own case because
        // nothing would be left after the cut, not even the closing brace. Any other text passed
        // in must therefore start with "{ ".
        return fields == "{}" ? "{ colormap = 'feet' }" : "{ colormap = 'feet', " + fields.substr(2);
    }
    // Runs "decal/manifest.zs" of the test file system.
    bool load(const std::string& text)
    {
        fs.putFile(u"/decal/manifest.zs", text);
        return manager.loadManifest(engine->myScriptEngine(), fs.fileBytes(u"/decal/manifest.zs"),
                                    StringId(u"decal/manifest.zs"));
    }
    ImpDecalPainter* painter(const char16_t* name) { return manager.getPainter(StringId(name)); }

    // A decal on level ground, heading along +z. Size 2 gives a half size of 1, which keeps the
    // expected corners whole numbers, and the colour has full alpha (0xff), so any lower alpha
    // read back comes from fading or blanking. Presence 0 ties the decal to nothing.
    static DecalRecord Flat(double x, double y, double z, u32 presence = 0)
    {
        DecalRecord r;
        r.position = Triple(x, y, z);
        r.normal = Triple(0, 1, 0);
        r.direction = Triple(0, 0, 1);
        r.size = 2;
        r.colour = 0xff204060u;
        r.presence = presence;
        return r;
    }
    // A slot owns four consecutive vertices, so slot 3 starts at vertex 12. The first corner
    // stands for the whole slot here, and the shift brings the alpha from the high byte down to
    // 0..255.
    static u32 AlphaOf(const DecalGridBlock* b, u32 slot) { return b->vertices()[4 * slot].colour >> 24; }

    MemFileSystem fs;
    PoxHashingEnvironment* store;
    PoxScriptLuaEngine1* engine;
    PixRenVbufFactoryOwner* buffers = nullptr;
    RecordingMaterialFactory materials;
    RecordingWatch watch;
    ImpDecalManager& manager = *NewImpDecalManager();
};

// Each level keeps every second slot of the level before it: with a budget of 8, level 0 draws
// slots 0 to 7, level 1 slots 0, 2, 4 and 6 (first vertices 0, 8, 16, 24), and level 2 slots 0 and
// 4 (first vertices 0 and 16). A quad is two triangles, 0 1 2 and 0 2 3, offset by its first
// vertex. The patterns depend on the budget alone, so painters a and b must return the very same
// vector.
TEST_F(DecalTest, IndexPatternsPerLevelAndSharedByBudget)
{
    ASSERT_TRUE(load("manifest = { a = { colormap = 'feet', budgetPerBlock = 8 }, b = { colormap = 'feet', budgetPerBlock = 8 }, c = { colormap = 'feet' } }"));
    ImpDecalPainter* a = painter(u"a");
    ImpDecalPainter* b = painter(u"b");
    for (u32 i = 0; i < DecalLevelCount; ++i)
        EXPECT_EQ(a->levelIndexes(i), b->levelIndexes(i));
    EXPECT_NE(a->levelIndexes(0), painter(u"c")->levelIndexes(0));
    EXPECT_EQ(manager.indexPatternCount(), 6u); // three levels for 8, three for 32
    EXPECT_EQ(*a->levelIndexes(0), (std::vector<u16>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11,
                                                     12, 13, 14, 12, 14, 15, 16, 17, 18, 16, 18, 19, 20, 21, 22,
                                                     20, 22, 23, 24, 25, 26, 24, 26, 27, 28, 29, 30, 28, 30, 31}));
    EXPECT_EQ(*a->levelIndexes(1),
              (std::vector<u16>{0, 1, 2, 0, 2, 3, 8, 9, 10, 8, 10, 11, 16, 17, 18, 16, 18, 19, 24, 25, 26, 24, 26, 27}));
    EXPECT_EQ(*a->levelIndexes(2), (std::vector<u16>{0, 1, 2, 0, 2, 3, 16, 17, 18, 16, 18, 19}));
}

// A painter may be asked for before its manifest has loaded. The pointer handed out then stays
// valid and is configured in place, so callers can keep it, but a decal painted in the meantime is
// dropped, not queued.
TEST_F(DecalTest, UnconfiguredPainterIgnoresDecalsUntilTheManifestNamesIt)
{
    ImpDecalPainter* feet = painter(u"avFootPrints");
    EXPECT_FALSE(feet->configured());
    feet->paintDecal(Flat(1, 0, 1));
    EXPECT_EQ(feet->blocksInUse(), 0u);
    ASSERT_TRUE(load("manifest = { avFootPrints = { colormap = 'feet' } }"));
    EXPECT_EQ(painter(u"avFootPrints"), feet);
    EXPECT_TRUE(feet->configured());
    feet->paintDecal(Flat(1, 0, 1));
    EXPECT_EQ(feet->blocksInUse(), 1u);
}

TEST_F(DecalTest, ManifestErrorsLeavePaintersUnconfigured)
{
    TestLogCapture log(u"Decal");
    // Two different failures: this script runs but leaves no manifest table, while the later one
    // does not even parse. Both make the load return false and leave the painter unconfigured.
    EXPECT_FALSE(load("x = 1"));
    EXPECT_TRUE(log.has(u"Decal manifest error (decal/manifest.zs): no 'manifest' table\n", 2));
    EXPECT_FALSE(load("manifest = {"));
    EXPECT_FALSE(painter(u"avFootPrints")->configured());
}

// The first request makes an unconfigured painter and logs; the second finds that painter under
// its name and stays silent. Code that asks for an unknown kind on each footstep therefore does
// not flood the log.
TEST_F(DecalTest, UnknownNameAfterLoadingIsLoggedOnce)
{
    TestLogCapture log(u"Decal");
    ASSERT_TRUE(load("manifest = { avFootPrints = { colormap = 'feet' } }"));
    EXPECT_TRUE(log.lines.empty());
    painter(u"sparks");
    painter(u"sparks");
    EXPECT_TRUE(log.has(u"Decal manifest sparks doesn't exist; we've already loaded all manifests!\n", 2));
    EXPECT_EQ(log.lines.size(), 1u);
}

// The fading part of a budget of 32 is 8 slots, and the alpha step is 255 / 8 rounded down, 31.
// The slot next in line to be overwritten is the faintest, so a decal is nearly gone before its
// place is reused.
TEST_F(DecalTest, RingOverwritesFirstAndFadesOldestQuarter)
{
    ASSERT_TRUE(load("manifest = { feet = { colormap = 'feet' } }"));
    ImpDecalPainter* p = painter(u"feet");
    for (int i = 0; i < 32; ++i)
        p->paintDecal(Flat(1 + i * 0.5, 0, 1));
    const DecalGridBlock* b = p->findBlock(0, 0, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->ring, 0u);
    // After the 32nd decal the eight slots from slot 0 fade 31, 62, ..., 248.
    for (u32 k = 0; k < 8; ++k)
        EXPECT_EQ(AlphaOf(b, k), 31u * (k + 1)) << k;
    EXPECT_EQ(AlphaOf(b, 8), 255u);
    // The 33rd decal goes into slot 0 at full alpha and moves the fading window on by one: slot 1
    // drops from 62 to 31, and slot 8, untouched until now, drops from 255 to 248.
    p->paintDecal(Flat(30, 0, 30));
    EXPECT_EQ(b->ring, 1u);
    // Corners 0 and 2 lie opposite each other, so their sum is twice the decal's centre. Relative
    // to the block centre at x = 20, a decal at 30 gives 2 * 10 = 20.
    EXPECT_FLOAT_EQ(b->vertices()[0].x + b->vertices()[2].x, 2 * (30 - 20.0f)); // slot 0 rewritten
    EXPECT_EQ(AlphaOf(b, 0), 255u);
    for (u32 k = 0; k < 8; ++k)
        EXPECT_EQ(AlphaOf(b, 1 + k), 31u * (k + 1)) << k;
}

// After three decals the next slot, 3, is still empty, so the fade ends there at once and does not
// wrap round to slots 0 to 2. With a budget of 4 the quarter is a single slot and the step is 255
// / 1 = 255, so that slot keeps full alpha even after six decals have wrapped the ring.
TEST_F(DecalTest, PartlyFilledRingStopsAtFirstEmptySlotAndBudgetFourLimitsNothing)
{
    ASSERT_TRUE(load("manifest = { feet = { colormap = 'feet' }, small = { colormap = 'feet', budgetPerBlock = 4 } }"));
    ImpDecalPainter* p = painter(u"feet");
    for (int i = 0; i < 3; ++i)
        p->paintDecal(Flat(1, 0, 1));
    const DecalGridBlock* b = p->findBlock(0, 0, 0);
    for (u32 k = 0; k < 3; ++k)
        EXPECT_EQ(AlphaOf(b, k), 255u);
    ImpDecalPainter* s = painter(u"small");
    for (int i = 0; i < 6; ++i)
        s->paintDecal(Flat(1, 0, 1));
    const DecalGridBlock* sb = s->findBlock(0, 0, 0);
    for (u32 k = 0; k < 4; ++k)
        EXPECT_EQ(AlphaOf(sb, k), 255u);
}

// The corners sit on the two surface axes at the half size, in the order p + T, p - B, p - T, p +
// B. The size is thus the quad's diagonal, not its side. Texture coordinates are inset by a
// sixteenth at each edge, and the frame number is added whole to v, so frame 2 spans 2 + 1/16 to 2
// + 15/16.
TEST_F(DecalTest, QuadCornersAndTextureCoordinates)
{
    ASSERT_TRUE(load("manifest = { feet = { colormap = 'feet' } }"));
    DecalRecord r = Flat(25, 3, 21);
    r.frame = 2;
    painter(u"feet")->paintDecal(r);
    const DecalGridBlock* b = painter(u"feet")->findBlock(0, 0, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->centre[0], 20.0f);
    // h = 1; T = (0,0,1); B = T x N = (0,0,1) x (0,1,0) = (-1,0,0); p = (5,-17,1).
    const float expected[4][5] = {{5, -17, 2, 1.0f / 16, 2 + 1.0f / 16},
                                  {6, -17, 1, 1.0f / 16, 2 + 15.0f / 16},
                                  {5, -17, 0, 15.0f / 16, 2 + 15.0f / 16},
                                  {4, -17, 1, 15.0f / 16, 2 + 1.0f / 16}};
    for (int k = 0; k < 4; ++k) {
        const DecalVertex& v = b->vertices()[k];
        EXPECT_FLOAT_EQ(v.x, expected[k][0]) << k;
        EXPECT_FLOAT_EQ(v.y, expected[k][1]) << k;
        EXPECT_FLOAT_EQ(v.z, expected[k][2]) << k;
        EXPECT_FLOAT_EQ(v.u, expected[k][3]) << k;
        EXPECT_FLOAT_EQ(v.v, expected[k][4]) << k;
        EXPECT_EQ(v.ny, 1.0f);
        EXPECT_EQ(v.colour, 0xff204060u);
    }
    EXPECT_EQ(b->largestHalfSize, 1.0f);
}

// One manifest entry with the three level distances it must end up with. A null line skips the
// check of the log.
struct LodCase
{
    const char* entry;
    double lod0, lod1, lod2;
    const char16_t* line; // expected log line, or null
};

// The distances depend on one another: lod1 is at least twice lod0, and a level left out follows
// by doubling, so raising lod0 from 10 to 20 gives 20, 40, 80. The floor of lod0 is 20 for a grid
// of 40 but 40, not 50, for a grid of 100. A lod2 above the maximum of 1000 falls to half of it,
// 500, not to the maximum itself.
TEST_F(DecalTest, LevelDistances)
{
    const LodCase cases[] = {
        {"{}", 50, 100, 200, nullptr},
        {"{ gridSize = 100 }", 50, 100, 200, nullptr},
        {"{ gridSize = 100, lod0 = 10 }", 40, 80, 160,
         u"Decal Manifest m specifies lod0 distance as 10.0; recommended minimum is 40.0; clamping to 40.0.\n"},
        {"{ lod0 = 10 }", 20, 40, 80,
         u"Decal Manifest m specifies lod0 distance as 10.0; recommended minimum is 20.0; clamping to 20.0.\n"},
        {"{ lod2 = 2000 }", 50, 100, 500,
         u"Decal Manifest m specifies lod2 distance as 2000.0; recommended maximum is 1000.0; clamping to 500.0.\n"},
        {"{ lod1 = 60 }", 50, 100, 200,
         u"Decal Manifest m specifies lod1 distance as 60.0; recommended minimum is 100.0; clamping to 100.0.\n"},
    };
    for (const LodCase& c : cases) {
        // A new manager for each case, because a painter keeps its settings under its name and the
        // next case reuses the name m.
        ImpDecalManager fresh;
        Equip(fresh);
        TestLogCapture log(u"Decal");
        ASSERT_TRUE(fresh.loadManifest(engine->myScriptEngine(), "manifest = { m = " + Entry(c.entry) + " }",
                                       StringId(u"t")));
        ImpDecalPainter* p = fresh.getPainter(StringId(u"m"));
        EXPECT_DOUBLE_EQ(p->levelDistance(0), c.lod0) << c.entry;
        EXPECT_DOUBLE_EQ(p->levelDistance(1), c.lod1) << c.entry;
        EXPECT_DOUBLE_EQ(p->levelDistance(2), c.lod2) << c.entry;
        if (c.line) {
            EXPECT_TRUE(log.has(c.line, 2)) << c.entry;
        }
    }
}

struct BoundCase
{
    const char* entry;
    u32 budget, blocks;
    const char16_t* line;
};

// Values outside 4..512 decals per block and 2..64 blocks are brought to the nearer bound and
// logged, and the entry still takes effect.
TEST_F(DecalTest, BudgetAndBlockCountBounds)
{
    const BoundCase cases[] = {
        {"{}", 32, 8, nullptr},
        {"{ blockCount = 100 }", 32, 64, u"Decal Manifest m sets blockCount to 100; maximum is 64\n"},
        {"{ blockCount = 1 }", 32, 2, u"Decal Manifest m sets blockCount to 1; minimum is 2\n"},
        {"{ budgetPerBlock = 2 }", 4, 8, u"Decal Manifest m sets budgetPerBlock to 2; minimum is 4\n"},
        {"{ budgetPerBlock = 100000 }", 512, 8, u"Decal Manifest m sets budgetPerBlock to 100000; maximum is 512\n"},
    };
    for (const BoundCase& c : cases) {
        ImpDecalManager fresh;
        Equip(fresh);
        TestLogCapture log(u"Decal");
        ASSERT_TRUE(fresh.loadManifest(engine->myScriptEngine(), "manifest = { m = " + Entry(c.entry) + " }",
                                       StringId(u"t")));
        ImpDecalPainter* p = fresh.getPainter(StringId(u"m"));
        EXPECT_EQ(p->budgetPerBlock(), c.budget) << c.entry;
        EXPECT_EQ(p->blockCount(), c.blocks) << c.entry;
        if (c.line) {
            EXPECT_TRUE(log.has(c.line, 2)) << c.entry;
        }
        // Painting once creates the block, which shows that the buffer follows the clamped budget
        // and not the number written in the manifest: 100000 gives 4 * 512 = 2048 vertices, and 2
        // gives 16.
        p->paintDecal(Flat(1, 1, 1));
        ASSERT_NE(p->findBlock(0, 0, 0), nullptr);
        EXPECT_EQ(p->findBlock(0, 0, 0)->vbuf->numVertices(), static_cast<int>(4u * c.budget));
    }
}

// Blocks are keyed by their grid cell, so a new cell size makes the old keys meaningless and the
// blocks have to go, together with their presence references. The radius is half the cube's
// diagonal: sqrt(3 * 20 * 20) for a grid of 40, sqrt(3 * 5 * 5) for 10.
TEST_F(DecalTest, GridSizeChangeClearsBlocksAndSetsRadius)
{
    ASSERT_TRUE(load("manifest = { m = { colormap = 'feet' } }"));
    ImpDecalPainter* p = painter(u"m");
    EXPECT_NEAR(p->blockRadius(), 34.6410, 1e-4); // sqrt(1200)
    p->paintDecal(Flat(1, 1, 1, 7));
    EXPECT_TRUE(manager.isWatched(7));
    TestLogCapture log(u"Decal");
    ASSERT_TRUE(load("manifest = { m = { colormap = 'feet', gridSize = 10 } }"));
    EXPECT_TRUE(log.has(u"Changing grid size from 40 to 10; clearing all existing m decals\n", 2));
    EXPECT_EQ(p->blocksInUse(), 0u);
    EXPECT_FALSE(manager.isWatched(7));
    EXPECT_NEAR(p->blockRadius(), 8.6603, 1e-4); // sqrt(75)
    // x = 15 lies in cell 1 of the new grid (15 / 10 = 1.5); under the old one it would have been
    // cell 0 (15 / 40).
    p->paintDecal(Flat(15, 1, 1));
    EXPECT_NE(p->findBlock(1, 0, 0), nullptr);
}

// The eight blocks allowed by default are filled with centres at x = 20, 60, ..., 300, each with a
// presence of its own, 100 to 107, so the log of references shows which block was given up.
// Distances are taken from the camera position set on the manager.
TEST_F(DecalTest, NinthBlockTakesOverTheFarthestOnlyWhenNearer)
{
    ASSERT_TRUE(load("manifest = { m = { colormap = 'feet' } }"));
    ImpDecalPainter* p = painter(u"m");
    for (int i = 0; i < 8; ++i)
        p->paintDecal(Flat(20 + 40 * i, 0, 20, 100 + i));
    EXPECT_EQ(p->blocksInUse(), 8u);
    manager.setCameraPosition(Triple(0, 0, 0));
    {
        TestLogCapture log(u"Decal");
        p->paintDecal(Flat(20 + 40 * 9, 0, 20)); // farther than the farthest block (x = 300)
        EXPECT_EQ(log.lines.size(), 1u);
        // The failed expectation above would not stop the test, so an empty log must not be
        // indexed. The dropped decal is logged at priority 4.
        EXPECT_EQ(log.lines.empty() ? 0 : log.lines[0].priority, 4);
        EXPECT_EQ(p->findBlock(9, 0, 0), nullptr);
    }
    // Cells round down, not towards zero: -20 / 40 = -0.5 belongs to cell -1, whose centre is -20.
    // Rounding towards zero would merge the cells on both sides of the origin.
    p->paintDecal(Flat(-20, 0, 20));
    EXPECT_EQ(p->blocksInUse(), 8u);
    EXPECT_EQ(p->findBlock(7, 0, 0), nullptr);
    const DecalGridBlock* taken = p->findBlock(-1, 0, 0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->centre[0], -20.0f);
    // The reused block starts from an empty ring, and its one new decal moves it to 1. Stale slots
    // left over from block 7 would otherwise show up at the new place.
    EXPECT_EQ(taken->ring, 1u);
    EXPECT_FALSE(manager.isWatched(107)); // the old block's presence was released
    EXPECT_TRUE(manager.isWatched(106));
}

// References are counted per presence, painter and block, so removing a presence can go straight
// to the blocks that hold it. Presence 42 has two decals in block 0 and one in block 1 (45 / 40
// lies in cell 1); presence 9 shares block 0 and must survive.
TEST_F(DecalTest, PresenceInTwoBlocksIsBlankedInBoth)
{
    ASSERT_TRUE(load("manifest = { m = { colormap = 'feet' } }"));
    ImpDecalPainter* p = painter(u"m");
    p->paintDecal(Flat(5, 0, 5, 42));
    p->paintDecal(Flat(6, 0, 5, 42));
    p->paintDecal(Flat(7, 0, 5, 9));
    p->paintDecal(Flat(45, 0, 5, 42));
    const DecalGridBlock* b0 = p->findBlock(0, 0, 0);
    const DecalGridBlock* b1 = p->findBlock(1, 0, 0);
    EXPECT_EQ(manager.instanceReferences(42, p, b0), 2u);
    EXPECT_EQ(manager.instanceReferences(42, p, b1), 1u);
    EXPECT_EQ(watch.watched, (std::set<u32>{9, 42}));
    manager.onPresenceRemoved(42);
    EXPECT_FALSE(manager.isWatched(42));
    EXPECT_TRUE(watch.unwatched.empty()); // the directory forgot it already
    for (u32 k : {0u, 1u}) {
        // The whole quad is zeroed, positions too, so its corners coincide and the slot covers no
        // pixels while it remains in the index pattern.
        EXPECT_EQ(b0->vertices()[4 * k].colour, 0u);
        EXPECT_EQ(b0->vertices()[4 * k + 2].x, 0.0f);
    }
    EXPECT_EQ(b0->vertices()[8].colour >> 24, 255u); // presence 9 untouched
    EXPECT_EQ(b1->vertices()[0].colour, 0u);
    EXPECT_EQ(b0->presences[0], 42u); // slots keep their presence
    // Overwriting such a slot later takes no reference from a presence already gone.
    p->clearAll();
    // Slot 0 still names 42, yet clearing releases only 9: the references of 42 ended with its
    // removal, and a second release would reach a directory that no longer knows the id.
    EXPECT_EQ(watch.unwatched, (std::vector<u32>{9}));
}

// With a budget of 4 the fifth decal lands on slot 0 again. The slot's old presence loses its
// reference and the new one gains it, and a presence whose last reference goes is unwatched at
// once, so 5 falls from 1 to 0 while 6 rises from 3 to 4.
TEST_F(DecalTest, SlotTakeOverMovesTheReference)
{
    ASSERT_TRUE(load("manifest = { m = { colormap = 'feet', budgetPerBlock = 4 } }"));
    ImpDecalPainter* p = painter(u"m");
    p->paintDecal(Flat(1, 0, 1, 5));
    for (int i = 0; i < 3; ++i)
        p->paintDecal(Flat(1, 0, 1, 6));
    const DecalGridBlock* b = p->findBlock(0, 0, 0);
    EXPECT_EQ(manager.instanceReferences(6, p, b), 3u);
    p->paintDecal(Flat(1, 0, 1, 6)); // slot 0: 5 -> 6
    EXPECT_EQ(manager.instanceReferences(6, p, b), 4u);
    EXPECT_EQ(manager.instanceReferences(5, p, b), 0u);
    EXPECT_FALSE(manager.isWatched(5));
    EXPECT_EQ(watch.unwatched, (std::vector<u32>{5}));
    EXPECT_EQ(watch.watched, (std::set<u32>{6}));
}

// The block centre is (20, 20, 20), so the distance is x - 20. The cases step across each limit by
// one unit: 49 and 51 around 50, 99 and 101 around 100, 199 and 201 around 200, past which the
// block is left out.
TEST_F(DecalTest, LevelChosenByDistance)
{
    ASSERT_TRUE(load("manifest = { m = { colormap = 'feet' } }"));
    ImpDecalPainter* p = painter(u"m");
    p->paintDecal(Flat(20, 20, 20));
    struct
    {
        double x;
        int level; // -1: not drawn
    } cases[] = {{20, 0}, {69, 0}, {71, 1}, {119, 1}, {121, 2}, {219, 2}, {221, -1}};
    for (const auto& c : cases) {
        const auto drawn = p->blocksToDraw(Triple(c.x, 20, 20));
        if (c.level < 0) {
            EXPECT_TRUE(drawn.empty()) << c.x;
        } else {
            ASSERT_EQ(drawn.size(), 1u) << c.x;
            EXPECT_EQ(drawn[0].second, static_cast<u32>(c.level)) << c.x;
        }
    }
}

// Three kinds of bad input part ways. An entry that is no table leaves its painter unconfigured, a
// field of the wrong type reads as if it were absent, and a number out of range goes to its bound.
// 1e300 must be bounded before it becomes an integer, since C++ leaves that conversion undefined.
// NaN fails every ordinary comparison, so a plain "less than the minimum" test would let it
// through.
TEST_F(DecalTest, WrongTypedAndOutOfRangeEntriesReadAsDefaultsOrBounds)
{
    ASSERT_TRUE(load("manifest = { a = 5, b = { colormap = 'feet', budgetPerBlock = 'x', blockCount = { 100 }, lod0 = {} },"
                     " c = { colormap = 'feet', budgetPerBlock = 1e300, blockCount = -1e300, lod0 = 0/0, lod2 = 1/0 } }"));
    ImpDecalPainter* a = painter(u"a");
    EXPECT_FALSE(a->configured());
    ImpDecalPainter* b = painter(u"b");
    EXPECT_TRUE(b->configured());
    EXPECT_EQ(b->budgetPerBlock(), 32u);
    EXPECT_EQ(b->blockCount(), 8u);
    EXPECT_DOUBLE_EQ(b->levelDistance(0), 50);
    ImpDecalPainter* c = painter(u"c");
    EXPECT_EQ(c->budgetPerBlock(), 512u);
    EXPECT_EQ(c->blockCount(), 2u);
    EXPECT_DOUBLE_EQ(c->levelDistance(0), 20); // NaN raised to the minimum, gridSize / 2
    EXPECT_DOUBLE_EQ(c->levelDistance(1), 40);
    EXPECT_DOUBLE_EQ(c->levelDistance(2), 500); // infinity: half the maximum 1000
}

TEST_F(DecalTest, PublishedInTheEnvironment)
{
    ASSERT_TRUE(load("manifest = { avFootPrints = { colormap = 'feet' } }"));
    SetDecalManager(store->environment(), manager.asDecalManager());
    PixDecalManager* found = GetDecalManager(store->environment());
    ASSERT_EQ(found, static_cast<PixDecalManager*>(&manager));
    ImpDecalPainter* feet = found->getPainter(StringId(u"avFootPrints"));
    EXPECT_TRUE(feet->configured());
    EXPECT_EQ(feet, painter(u"avFootPrints"));
    // Withdrawn here because the store outlives the manager in the fixture's teardown and would
    // otherwise hold a pointer to a deleted object.
    SetDecalManager(store->environment(), nullptr);
}

// An entry without a colour map still yields a working painter: it gets a visible placeholder
// material and its level indexes, and accepts decals. The rest of such an entry is ignored, so
// budget 8 and grid 10 do not replace 32 and 40.
TEST_F(DecalTest, MaterialFromTheEntryOrTheUndefinedDecal)
{
    TestLogCapture log(u"Decal");
    ASSERT_TRUE(load("manifest = { good = { colormap = 'decal/feet', twosided = 1, budgetPerBlock = 8 },"
                     " bad = { budgetPerBlock = 8, gridSize = 10 } }"));
    ImpDecalPainter* good = painter(u"good");
    ASSERT_NE(good->material(), nullptr);
    auto* m = static_cast<RecordingMaterial*>(good->material());
    EXPECT_EQ(m->materialName, u"good");
    EXPECT_EQ(m->maps[MaterialColorMap], u"decal/feet");
    EXPECT_TRUE(m->bools[MaterialTwoSided]);
    EXPECT_GE(m->updates, 1);
    EXPECT_EQ(good->budgetPerBlock(), 8u);
    for (size_t i = 0; i < materials.made.size(); ++i)
        EXPECT_EQ(materials.models[i], StringId(u"DecalManager")) << i;

    // Not a material description: the undefined decal, and grid and budget stay as they were.
    ImpDecalPainter* bad = painter(u"bad");
    EXPECT_TRUE(log.has(u"Decal bad is incorrectly configured: material description 'bad' has no 'colormap' entity\n", 2));
    ASSERT_NE(bad->material(), nullptr);
    auto* undefined = static_cast<RecordingMaterial*>(bad->material());
    EXPECT_EQ(undefined->maps[MaterialColorMap], u"UndefinedDecal/bad.dds");
    EXPECT_EQ(undefined->updates, 1);
    EXPECT_EQ(bad->budgetPerBlock(), 32u);
    EXPECT_EQ(bad->gridSize(), 40u);
    EXPECT_TRUE(bad->configured());
    ASSERT_NE(bad->levelIndexes(0), nullptr);
    EXPECT_EQ(bad->levelIndexes(0)->size(), 32u * 6);
    bad->paintDecal(Flat(1, 0, 1));
    EXPECT_EQ(bad->blocksInUse(), 1u);

    // The material taken before is given back when the painter is configured again.
    ASSERT_TRUE(load("manifest = { good = { colormap = 'decal/feet2', budgetPerBlock = 8 } }"));
    // The recorder is read after the painter has given it back, so the recording factory has to
    // keep released materials alive.
    EXPECT_EQ(m->releases, 1);
    EXPECT_EQ(static_cast<RecordingMaterial*>(good->material())->maps[MaterialColorMap], u"decal/feet2");
}

// From (20, 20, 20) the blocks lie at distances 0, 80 and 120. All three are within the last level
// and are tested against the view, but the third fails that test, which leaves one draw at level 0
// and one at level 1.
TEST_F(DecalTest, DrawsBlocksInViewWithTheirLevelBindingAndMaterial)
{
    ASSERT_TRUE(load("manifest = { m = { colormap = 'feet', budgetPerBlock = 8 } }"));
    ImpDecalPainter* p = painter(u"m");
    p->paintDecal(Flat(20, 20, 20));   // block (0, 0, 0), centre (20, 20, 20)
    p->paintDecal(Flat(100, 20, 20));  // block (2, 0, 0), centre (100, 20, 20)
    p->paintDecal(Flat(140, 20, 20));  // block (3, 0, 0): not in view
    RecordingRenderer r;
    r.viewSphere = [](const Triple& c, double) { return c.x() < 120; };
    manager.drawPainters(&r, Triple(20, 20, 20));
    // Each sphere is the block's largest half-size (1) plus its radius sqrt(1200).
    ASSERT_EQ(r.asked.size(), 3u);
    // A decal's centre can lie at the very edge of its block, so the sphere has to reach beyond
    // the block by the largest half size: 1 + 34.64. A sphere of the block alone would make decals
    // at the border vanish while still in sight.
    for (const auto& [centre, radius] : r.asked)
        EXPECT_NEAR(radius, 1 + std::sqrt(1200.0), 1e-5);
    ASSERT_EQ(r.draws.size(), 2u);
    const DecalGridBlock* near = p->findBlock(0, 0, 0);
    const DecalGridBlock* far = p->findBlock(2, 0, 0);
    // Compared as a set, so the test does not depend on the order in which blocks are drawn.
    std::set<PixRenBbuf*> drawn = {r.draws[0].bundle, r.draws[1].bundle};
    EXPECT_EQ(drawn, (std::set<PixRenBbuf*>{near->bindings[0]->asBbuf(), far->bindings[1]->asBbuf()}));
    EXPECT_EQ(r.draws[0].material, p->material());
    EXPECT_EQ(r.draws[1].material, p->material());
    // Vertices are stored relative to the block centre, so each draw needs a transform to that
    // centre; without it all the blocks would pile up at the origin.
    EXPECT_TRUE(std::count(r.shapes.begin(), r.shapes.end(), "transform 20,20,20 identity s1") == 1);
    EXPECT_TRUE(std::count(r.shapes.begin(), r.shapes.end(), "transform 100,20,20 identity s1") == 1);
    // Level bindings share the block's vertices and the manager's index buffers.
    EXPECT_EQ(near->vbuf->numVertices(), 32);
    // An unconfigured painter draws nothing.
    RecordingRenderer none;
    none.viewSphere = [](const Triple&, double) { return true; };
    painter(u"other")->draw(&none, Triple(0, 0, 0));
    EXPECT_TRUE(none.asked.empty());
}

// Environment and script name are set before the run mode, since entering the operating mode is
// what starts the request. The manifest arrives through the event queue, so the queue has to be
// advanced before the painter is configured. A script that cannot be found ends in one logged
// error and an unconfigured painter.
TEST_F(DecalTest, OperatingManagerRequestsItsManifestThroughTheScriptAssets)
{
    VirtualQueue vq;
    PixEnvironment* env = store->environment();
    env->setVariable(EventQueueEnvName, vq.queue(), true);
    MemScriptAssets scripts(env, vq.queue());
    scripts.put(u"decal/manifest.zs", "manifest = { avFootPrints = { colormap = 'decal/feet', budgetPerBlock = 16 } }");
    TestLogCapture log(u"Decal");
    ImpDecalManager* running = NewImpDecalManager();
    Equip(*running);
    running->setEnvironment(env);
    running->setManifestScript(u"decal/manifest.zs");
    running->setRunMode(RunModeOperating);
    ImpDecalManager* missing = NewImpDecalManager();
    Equip(*missing);
    missing->setEnvironment(env);
    missing->setManifestScript(u"decal/none.zs");
    missing->setRunMode(RunModeOperating);
    for (int i = 0; i < 8; ++i)
        vq.advance(0.01);
    ImpDecalPainter* feet = running->getPainter(StringId(u"avFootPrints"));
    EXPECT_TRUE(feet->configured());
    EXPECT_EQ(feet->budgetPerBlock(), 16u);
    // Its viewable helper: one subviewable at the origin, enabled.
    ASSERT_NE(running->viewableHelper(), nullptr);
    EXPECT_EQ(running->viewableHelper()->numSubviewables(), 1u);
    EXPECT_EQ(running->viewableHelper()->renderDesc(0)->enabled, 1);
    EXPECT_EQ(running->viewableHelper()->subviewable(0)->radius, 0.0);

    EXPECT_FALSE(missing->getPainter(StringId(u"avFootPrints"))->configured());
    EXPECT_EQ(log.count(u"Decal manifest error (decal/none.zs): ", 2), 1);
    missing->deleteMe();
    running->deleteMe();
    // The queue is local to this test while the environment belongs to the fixture, so the
    // variable is cleared once both managers are gone.
    env->setVariable(EventQueueEnvName, nullptr, true);
}

// Two managers differ only in the domain they are given. The owner of each engine's address tells
// where it was allocated: in the given domain for one, in the domain active at the time for the
// other, which was given none.
TEST_F(DecalTest, ManifestEngineIsMadeAndRunsInTheGivenDomain)
{
    // Allocations follow the active domain only through the process store.
    PixStore* previousStore = DefaultStore();
    SetDefaultStore(PlatformDefaultStore());
    FidEnableFidsInThread();
    unsigned fid = 0;
    {
        FidSystemScope system;
        fid = FidProcessManager()->newFid(0x100000);
    }
    ASSERT_NE(fid, 0u);
    VirtualQueue vq;
    PixEnvironment* env = store->environment();
    env->setVariable(EventQueueEnvName, vq.queue(), true);
    MemScriptAssets scripts(env, vq.queue());
    scripts.put(u"decal/manifest.zs",
                "manifest = { avFootPrints = { colormap = 'decal/feet', budgetPerBlock = 16 } }");
    ImpDecalManager* inDomain = NewImpDecalManager();
    Equip(*inDomain);
    inDomain->setEnvironment(env);
    inDomain->setFid(fid);
    inDomain->setManifestScript(u"decal/manifest.zs");
    ImpDecalManager* unset = NewImpDecalManager();
    Equip(*unset);
    unset->setEnvironment(env);
    unset->setManifestScript(u"decal/manifest.zs");
    EXPECT_EQ(inDomain->fid(), fid);
    EXPECT_EQ(unset->fid(), 0u);
    const unsigned active = FidActiveFidId();
    inDomain->setRunMode(RunModeOperating);
    unset->setRunMode(RunModeOperating);
    // Entering the given domain must be temporary, or whatever the caller allocates next would be
    // charged to the manager's domain.
    EXPECT_EQ(FidActiveFidId(), active);  // the domain is left again
    for (int i = 0; i < 8; ++i)
        vq.advance(0.01);
    ASSERT_NE(inDomain->manifestEngine(), nullptr);
    EXPECT_EQ(FidManagerFidIdFromAddress(inDomain->manifestEngine()), fid);
    EXPECT_EQ(FidManagerFidIdFromAddress(unset->manifestEngine()), active);
    // The manifest ran in the domain all the same.
    EXPECT_TRUE(inDomain->getPainter(StringId(u"avFootPrints"))->configured());
    EXPECT_EQ(inDomain->getPainter(StringId(u"avFootPrints"))->budgetPerBlock(), 16u);
    EXPECT_TRUE(unset->getPainter(StringId(u"avFootPrints"))->configured());
    // Both managers go before the domain is terminated, because one engine's memory belongs to it.
    // The previous default store comes back last, so that later tests allocate as before.
    unset->deleteMe();
    inDomain->deleteMe();
    env->setVariable(EventQueueEnvName, nullptr, true);
    {
        FidSystemScope system;
        FidProcessManager()->terminateFid(fid);
    }
    SetDefaultStore(previousStore);
}

namespace {
// A motionless presence with a fixed place and radius. The tests need its identity as an object,
// not its movement.
struct Ground final : PiWobPresence
{
    Triple presencePosition() override { return Triple(20, 0, 20); }
    int presencePositionAt(u64, Triple* position, double* radius) override
    {
        *position = presencePosition();
        *radius = 5;
        return 0;
    }
};
} // namespace

// Follows a presence from the directory to the vertices: adding it gives it an id, a decal carries
// that id, and removing it blanks slot 0 while slot 1, tied to nothing, keeps its colour.
TEST_F(DecalTest, PresencesOfTheDirectoryTieTheirDecals)
{
    PoxWorldPresenceDatabase* db = NewWorldPresenceDatabase();
    PixWobPresenceDirectory* directory = db->wobPresenceDirectory();
    ImpDecalManager* tied = NewImpDecalManager();
    Equip(*tied);
    Ground floor, ramp;
    WobPresenceNode* before = directory->addPresence(&floor);
    tied->setPresenceDirectory(directory);
    // Only presences that come after the manager get an id.
    EXPECT_EQ(tied->decalPresenceId(&floor), 0u);
    WobPresenceNode* rampNode = directory->addPresence(&ramp);
    const u32 id = tied->decalPresenceId(&ramp);
    EXPECT_NE(id, 0u);
    ASSERT_TRUE(tied->loadManifest(engine->myScriptEngine(), "manifest = { m = { colormap = 'feet' } }", StringId(u"t")));
    ImpDecalPainter* p = tied->getPainter(StringId(u"m"));
    p->paintDecal(Flat(5, 0, 5, id));
    p->paintDecal(Flat(6, 0, 5));
    EXPECT_TRUE(tied->isWatched(id));
    const DecalGridBlock* b = p->findBlock(0, 0, 0);
    EXPECT_EQ(b->vertices()[0].colour, 0xff204060u);
    directory->removePresence(rampNode);
    EXPECT_FALSE(tied->isWatched(id));
    EXPECT_EQ(tied->decalPresenceId(&ramp), 0u);
    EXPECT_EQ(b->vertices()[0].colour, 0u);          // blanked
    EXPECT_EQ(b->vertices()[4].colour, 0xff204060u); // the other decal stays
    // A new presence never gets an id still in use.
    Ground third;
    WobPresenceNode* thirdNode = directory->addPresence(&third);
    EXPECT_NE(tied->decalPresenceId(&third), 0u);
    // The manager is deleted while the directory still exists and still holds presences; the
    // directory's owner goes last.
    tied->deleteMe();
    directory->removePresence(thirdNode);
    directory->removePresence(before);
    db->deleteMe();
}

} // namespace
