// Static shadows: the rectangle and raster a shadow's cells give, the terrain-grid helpers, the
// scheduling on the perf knob, and on llvmpipe a small object drawn from the light into the mask
// that the terrain database's shadow map keeps.
#include "Viewer/TerrainStaticShadow.h"

#include "Env/EnvAccessors.h"
#include "Perf/PerfKnobManager.h"
#include "Perf/PixPerfKnobManager.h"
#include "Ren/PixRenPlatform.h"
#include "Ren/PixRenderer.h"
#include "TerrainCoord/PixTerrainDb.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "TerrainDb/TerrainDbStaticShadow.h"
#include "Viewer/PixViewer.h"

#include "GoldenImage.h"
#include "RecordingEventQueue.h"
#include "RenReferenceRig.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The bounds passed in are inclusive cells at level 26, the finest. Each coarsening step halves
// position and size, rounding down, until neither side exceeds 128.
TEST(TerrainShadowRectTest, CellsCoarsenUntilBothSidesFitAndTheRasterIsTheLargerPowerOfTwo)
{
    // In the first row two halvings take x from 1000 to 250 and y from 400 to 100, and 128 is the
    // first power of two not below 75. A width of exactly 128 still fits, so the second row stays
    // at level 26. The last row fails because even 26 halvings leave 2^40 at 16384 cells.
    struct Case
    {
        int64_t minX, minY, width, height;
        bool made;
        int level;
        int32_t x, y;
        int side;
    } cases[] = {
        // 300 x 90 -> 150 x 45 at 25 -> 75 x 22 at 24: raster 128.
        {1000, 400, 300, 90, true, 24, 250, 100, 128},
        {1000, 400, 128, 1, true, 26, 1000, 400, 128},
        // 129 x 5 -> 64 x 2 at 25.
        {1001, 401, 129, 5, true, 25, 500, 200, 64},
        {7, 9, 1, 1, true, 26, 7, 9, 1},
        {7, 9, 3, 17, true, 26, 7, 9, 32},
        // Empty bounds, and bounds no level brings within 128 cells.
        {7, 9, 0, 5, false, 0, 0, 0, 0},
        {0, 0, int64_t(1) << 40, 4, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TerrainRect rect;
        // Values the function would not produce, so that the failing cases can show that both
        // outputs are left untouched.
        rect.level = 99;
        int side = -1;
        // The maximum is the last cell, not one past it; a width of 0 therefore gives a maximum
        // one below the minimum, which is how empty bounds look.
        const bool made = TerrainShadowRectForCells(3, c.minX, c.minY, c.minX + c.width - 1, c.minY + c.height - 1,
                                                    &rect, &side);
        ASSERT_EQ(made, c.made) << c.width << " x " << c.height;
        if (!made) {
            EXPECT_EQ(rect.level, 99);
            EXPECT_EQ(side, -1);
            continue;
        }
        EXPECT_EQ(rect.face, 3);
        EXPECT_EQ(rect.level, c.level) << c.width << " x " << c.height;
        EXPECT_EQ(rect.x, c.x);
        EXPECT_EQ(rect.y, c.y);
        EXPECT_EQ(rect.width, c.side);
        EXPECT_EQ(rect.height, c.side);
        EXPECT_EQ(side, c.side);
    }
}

// Two levels finer means a shift by 2: 250 becomes 1000 and a side of 128 becomes 512. At an equal
// level the values are copied as they are, and the reused output must lose its earlier numbers.
TEST(TerrainShadowRectTest, ToAFinerLevelShiftsEveryField)
{
    TerrainRect rect{2, 24, 250, 100, 128, 128};
    TerrainRect fine;
    TerrainRectToLevel(rect, 26, &fine);
    EXPECT_EQ(fine.face, 2);
    EXPECT_EQ(fine.level, 26);
    EXPECT_EQ(fine.x, 1000);
    EXPECT_EQ(fine.y, 400);
    EXPECT_EQ(fine.width, 512);
    EXPECT_EQ(fine.height, 512);
    TerrainRectToLevel(rect, 24, &fine);
    EXPECT_EQ(fine.x, 250);
    EXPECT_EQ(fine.width, 128);
}

// The offset cell is (15 - 10 + 3, 30 - 20 + 4). The row offset is added after the shift and isn't
// shifted itself: at -2, column 8 becomes 2 and row 14 becomes 3, so the index is 1000 + 2 + 5 *
// 64 = 1322.
TEST(TerrainGridTest, CellIndexShiftsTheOffsetCellThenWalksRows)
{
    TerrainGridLevelMap map;
    map.base = 1000;
    map.rowOffset = 2;
    map.rowPitch = 64;
    map.xOrigin = 10;
    map.yOrigin = 20;
    map.xOffset = 3;
    map.yOffset = 4;
    // Cell (15, 30): (8, 14) from the origin.
    struct Case
    {
        int shift;
        int64_t index;
    } cases[] = {
        {1, 1000 + 16 + (28 + 2) * 64},
        {0, 1000 + 8 + (14 + 2) * 64},
        {-2, 1000 + 2 + (3 + 2) * 64},
    };
    for (const Case& c : cases) {
        map.levelShift = c.shift;
        EXPECT_EQ(TerrainGridCellIndex(15, 30, map), c.index) << c.shift;
    }
}

// The largest channel value is 31 * 8 = 0xF8, so white does not reach 0xFF. The lowest bit is no
// part of the colour: 0x0001 gives black, and 0x0843, with 1 in each channel, gives 8 in each.
TEST(GraRgba5551Test, EachFiveBitChannelTimesEight)
{
    struct Case
    {
        u16 pixel;
        u32 rgb;
    } cases[] = {
        {0xFFFF, 0xF8F8F8}, {0xF800, 0xF80000}, {0x07C0, 0x00F800}, {0x003E, 0x0000F8},
        {0x0001, 0x000000}, {0x0843, 0x080808},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GraRgba5551ToRgb(c.pixel), c.rgb) << std::hex << c.pixel;
}

// The terrain as the shadow uses it: the earth's cube-face coordinates, one height everywhere,
// and the 2-D modifications registered.
class FlatTerrainDb final : public PixTerrainDb
{
public:
    // The coordinate system belongs to this object and goes with it, while the registered
    // modifications are borrowed pointers.
    FlatTerrainDb() : earth_(NewEarthCoordSystem()) {}
    ~FlatTerrainDb() { delete earth_; }

    void* terrainDbObject() override { return this; }
    void registerThreedMod(PixThreedTerrainModification*, void*) override {}
    void unregisterThreedMod(PixThreedTerrainModification*) override {}
    void threedModChanged(PixThreedTerrainModification*) override {}
    void registerTwodMod(PixTwodTerrainModification* mod, void*) override { mods.push_back(mod); }
    // The counter rises on each call, whether or not the modification was in the list, so tests
    // can tell a replaced map from one that was never removed.
    void unregisterTwodMod(PixTwodTerrainModification* mod) override
    {
        mods.erase(std::remove(mods.begin(), mods.end(), mod), mods.end());
        ++unregistered;
    }
    void twodModChanged(PixTwodTerrainModification*) override {}
    void listThreedMods(u64*, int, int* count) override { *count = 0; }
    void addListener(PixTerrainChangeListener*) override {}
    void removeListener(PixTerrainChangeListener*) override {}
    void coordToPoint(const TerrainCoord& coord, double height, Triple* out) override
    {
        // Real cube-face conversion matters here: the expected cell sizes and levels in the tests
        // come from the earth's geometry, not from a flat plane.
        earth_->coordinateSystem()->cubeFaceToWorld(coord, height, out);
    }
    void pointToCoord(const Triple& point, TerrainCoord* out) override
    {
        earth_->coordinateSystem()->worldToCubeFace(point, out);
    }
    void neighbourBlock(const TerrainBlockAddr&, int, TerrainBlockAddr*, int*) override {}
    void neighbourBlockUp(const TerrainBlockAddr&, TerrainBlockAddr*, int*) override {}
    void neighbourBlockLeft(const TerrainBlockAddr&, TerrainBlockAddr*, int*) override {}
    void neighbourBlockDown(const TerrainBlockAddr&, TerrainBlockAddr*, int*) override {}
    void neighbourBlockRight(const TerrainBlockAddr&, TerrainBlockAddr*, int*) override {}
    u64 squaredCoordDistance(const TerrainCoord&, const TerrainCoord&) override { return 0; }
    void readHeights(const TerrainBlockAddr&, int, int, TerrainSampleRaster*) override {}
    void readHeightsAndAttributes(const TerrainBlockAddr&, int, int, TerrainSampleRaster*, TerrainSampleRaster*,
                                  uint32_t*) override
    {
    }
    bool paintRoads(const TerrainBlockAddr&, int, int, bool, bool, TerrainSampleRaster*, int, bool) override
    {
        return true;
    }
    // The same height under every coordinate, 2000 units or 2 m above the reference sphere, is
    // what makes the expected shadow offset exactly 2 m.
    TerrainHeight heightAt(const TerrainCoord&) override { return height; }
    int terrainTypeCount() override { return 0; }
    int floraCount() override { return 0; }
    uint32_t terrainTypeColor(int) override { return 0; }
    const char16_t* terrainTypeName(int) override { return u""; }
    uint32_t floraNominalColor(int) override { return 0; }
    const char16_t* floraName(int) override { return u""; }
    // Does nothing because the fixture holds the terrain by value.
    void deleteMe() override {}

    // 2 m above the reference sphere.
    TerrainHeight height = TerrainSeaLevel + 2000;
    std::vector<PixTwodTerrainModification*> mods;
    int unregistered = 0;

private:
    PoxEarthCoordSystem* earth_;
};

// A flat square of the given side lying level on the ground, drawn through its renderer at its
// one subviewable's centre (moved by the shadow's offset while it draws the shadow).
class SquareViewable final : public PixViewable
{
public:
    SquareViewable()
    {
        // Links the one subviewable into the description's list: the description points at the
        // head pointer, the head at the node, and the node back at the head. These pointers lead
        // into the object itself, so it must not be copied or moved.
        desc.activeSubviewables = &active;
        desc.shown = 1;
        active = &sub;
        sub.back = &active;
    }
    void* getInterface(const StringId&, int) override { return nullptr; }
    void prerender(const Triple&) override { ++prerenders; }
    void render(u8*) override
    {
        ++renders;
        // Pass and offset are recorded during the draw because the shadow puts both back
        // afterwards, when a test could no longer see them.
        passes.push_back(int(sub.renderPass));
        offsets.push_back(sub.hasOffset ? sub.offset : Triple(0, 0, 0));
        // Marks the piece as not fully drawn, which makes the shadow discard the picture and try
        // again later.
        if (notFullyDrawn)
            sub.frameCount = 1;
        // Runs before anything is drawn, so a test can delete the shadow in the middle of its
        // pass; the square then still draws with its own renderer.
        if (onRender)
            onRender();
        Triple at = sub.centre;
        if (sub.hasOffset)
            at.add(sub.offset);
        Triple up = sub.centre;
        // Builds a level frame at the square's centre. East is up turned by a quarter in the xy
        // plane, which needs an x or y other than 0: over (30, 40) it is (-0.8, 0.6, 0). North is
        // the cross product of up and east.
        up.normalize();
        Triple east(-up.y(), up.x(), 0);
        east.normalize();
        const Triple north(up.y() * east.z() - up.z() * east.y(), up.z() * east.x() - up.x() * east.z(),
                           up.x() * east.y() - up.y() * east.x());
        const double h = side / 2;
        PixRenderer* r = renderer->renderer();
        r->setTransform(at, FastOri::identity(), 1.0);
        r->setLightingMode(0);
        // Without culling the square covers the mask whichever way its winding faces the light.
        r->setCullBackFaces(false);
        r->setDrawMode(RenDrawModeOpaque);
        r->setColor(0xFFFFFF);
        // Corners are relative to the transform's position, so the shadow's offset moves the
        // square without entering here.
        auto corner = [&](double a, double b) { return TripleSum(TripleScaled(east, a), TripleScaled(north, b)); };
        r->drawQuad(corner(-h, -h), corner(h, -h), corner(h, h), corner(-h, h));
    }
    void onShownNotified() override {}

    ViewableDesc desc;
    ViewerSubviewableDescNode sub;
    ViewerSubviewableDescNode* active = nullptr;
    PixRenSceneContext* renderer = nullptr;
    double side = 1.4;
    bool notFullyDrawn = false;
    std::function<void()> onRender;
    int prerenders = 0;
    int renders = 0;
    std::vector<int> passes;
    std::vector<Triple> offsets;
};

// Near the +z pole, so that the light straight down the z axis falls almost vertically; no
// coordinate is 0.
const Triple kGround(30.0, 40.0, 6000002.0);

// Sets up a shadow with its terrain, object, renderer, knobs and event queue, but leaves it
// stopped: each test starts it with RunModeOperating and runs the queued computation by hand, so
// no test waits for a real delay.
class TerrainStaticShadowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The rig answers with a reason when it can't open. That is a failure where CI is set and
        // a skip elsewhere, so a CI run can't pass without having drawn anything.
        const std::string why = rig.open(64, 64, platformFlags);
        if (!why.empty()) {
            if (std::getenv("CI") != nullptr)
                FAIL() << why;
            GTEST_SKIP() << why;
        }
        env = rig.system()->environment();
        // The process id keeps test processes running at the same time out of each other's folder,
        // which TearDown removes whole.
        folder = std::filesystem::temp_directory_path() / ("zamta-viewer-shadow-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        knobs = NewPerfKnobManager();
        knobs->setEnvironment(env);
        knobs->setEventQueue(&knobQueue);
        knobs->setFileFolder(folder.string());
        knobs->setMachine(512ull << 20, 1500);
        knobs->setRunMode(RunModeOperating);
        SetPerfKnobManager(env, knobs->perfKnobManager());
        // Shadows must be switched on explicitly, as the shadow schedules nothing while this knob
        // is 0.
        knobs->perfKnobManagerController()->setShadowsViewable(1);

        square.sub.centre = TripleSum(kGround, Triple(0, 0, 0.5));
        square.sub.radius = 1.0;
        square.renderer = rig.system()->newDeferredRenderer();
        shadow = NewTerrainStaticShadow();
        shadow->setTerrainDb(&terrain);
        shadow->setDescription(&square.desc);
        shadow->setObject(&square);
        shadow->setRenderer(square.renderer);
        shadow->setRenderSystem(rig.system());
        shadow->setEnvironment(env);
        shadow->setEventQueue(&queue);
        // Tilted by atan 0.2 from the vertical towards -x; the expected cell and pixel counts
        // below rest on this angle.
        Triple light(-0.2, 0, -1);
        light.normalize();
        shadow->setLightDirection(light);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after SetUp has failed or skipped, so each pointer may
        // still be null; one test also deletes the shadow itself. Freezing comes first, to take
        // back the queued event and the registered map before the object goes.
        if (shadow != nullptr) {
            shadow->setRunMode(RunModeFrozen);
            shadow->deleteMe();
        }
        if (square.renderer != nullptr)
            square.renderer->deleteMe();
        if (knobs != nullptr) {
            // The environment must let go of the manager before it is deleted, or it would keep a
            // dangling pointer.
            SetPerfKnobManager(env, nullptr);
            knobs->deleteMe();
            std::filesystem::remove_all(folder);
        }
    }
    // The installed map's finest darkness, grey levels of 17 per step, as RGBA.
    std::vector<u8> darkness(int* width, int* height)
    {
        // Needs an installed shadow, since shadowMap() is null without one.
        const TerrainDbStaticShadow::Level& level = shadow->shadowMap()->level(0);
        *width = level.width;
        *height = level.height;
        std::vector<u8> rgba(size_t(level.width) * size_t(level.height) * 4);
        for (int y = 0; y < level.height; ++y)
            for (int x = 0; x < level.width; ++x) {
                u8* p = &rgba[(size_t(y) * size_t(level.width) + size_t(x)) * 4];
                // Darkness runs from 0 to 15, and 17 * 15 = 255, so open ground comes out white
                // and full shadow black.
                p[0] = p[1] = p[2] = u8(255 - 17 * level.at(x, y));
                p[3] = 255;
            }
        return rgba;
    }
    std::vector<PiEventHandler*> pendingShadows() const
    {
        std::vector<PiEventHandler*> out;
        for (const RecordingEventQueue::Entry& e : queue.pending)
            out.push_back(e.handler);
        return out;
    }

    RenReferenceRig rig;
    u32 platformFlags = 0;
    PixEnvironment* env = nullptr;
    std::filesystem::path folder;
    // The knob manager has a queue of its own so that the other one holds nothing but the shadow's
    // events and its size can be checked exactly.
    RecordingEventQueue knobQueue;
    RecordingEventQueue queue;
    PoxPerfKnobManager* knobs = nullptr;
    FlatTerrainDb terrain;
    SquareViewable square;
    // Owned by the fixture; a test that deletes it must set it to null, or TearDown would delete
    // it a second time.
    TerrainStaticShadow* shadow = nullptr;
};

// The delay is checked as a range because it isn't one fixed value. A recompute while an event is
// pending must not add a second, and stopping must remove that very event by its id.
TEST_F(TerrainStaticShadowTest, StartingSchedulesOneComputationFiveToTenSecondsAhead)
{
    shadow->setRunMode(RunModeOperating);
    ASSERT_EQ(queue.pending.size(), 1u);
    EXPECT_EQ(queue.pending[0].handler, static_cast<PiEventHandler*>(shadow));
    EXPECT_GE(queue.pending[0].delay, 5.0);
    EXPECT_LE(queue.pending[0].delay, 10.0);
    shadow->recompute();
    EXPECT_EQ(queue.pending.size(), 1u);
    // Leaving operation takes the scheduled computation back.
    const unsigned id = queue.pending[0].id;
    shadow->setRunMode(RunModeFrozen);
    EXPECT_TRUE(queue.pending.empty());
    EXPECT_EQ(queue.removed, std::vector<unsigned>{id});
}

// Both ways into the scheduling, starting and recomputing, have to look at the knob.
TEST_F(TerrainStaticShadowTest, NothingIsScheduledWhileThePerfKnobHidesShadows)
{
    knobs->perfKnobManagerController()->setShadowsViewable(0);
    shadow->setRunMode(RunModeOperating);
    EXPECT_TRUE(queue.pending.empty());
    shadow->recompute();
    EXPECT_TRUE(queue.pending.empty());
}

TEST_F(TerrainStaticShadowTest, TheSquareDrawnFromTheLightBecomesTheInstalledShadow)
{
    shadow->setRunMode(RunModeOperating);
    // runNext() runs the queued computation at once and gives back the delay it was queued with.
    ASSERT_GE(queue.runNext(), 5.0);
    ASSERT_TRUE(shadow->installed());
    EXPECT_TRUE(queue.pending.empty());
    ASSERT_EQ(terrain.mods.size(), 1u);
    EXPECT_EQ(terrain.mods[0], shadow->shadowMap()->shadowFace());

    // Drawn once in the shadow pass, standing 2 m lower (on the reference sphere), then put back.
    EXPECT_EQ(square.renders, 1);
    // The object is switched to pass 2 for the shadow and must be back at pass 1 with no offset
    // afterwards, or its normal drawing would be displaced.
    EXPECT_EQ(square.passes, std::vector<int>{2});
    Triple up = square.sub.centre;
    up.normalize();
    EXPECT_NEAR(Triple::distance(square.offsets[0], TripleScaled(up, -2.0)), 0.0, 1e-9);
    EXPECT_EQ(square.sub.hasOffset, 0);
    EXPECT_EQ(square.sub.renderPass, 1u);

    // At the face's centre a cell is 2 * 6,000,000 / 2^30 = 0.011176 m: the sphere's 2 m (1.96 m
    // across the ground, the light being tilted by atan 0.2) take 175 cells, 87 at level 25.
    const TerrainRect& rect = shadow->rectangle();
    EXPECT_EQ(rect.level, 25);
    EXPECT_EQ(rect.width, 128);
    EXPECT_EQ(rect.height, 128);
    EXPECT_EQ(shadow->rasterSide(), 128);
    ASSERT_TRUE(shadow->shadowMap()->valid());

    int width = 0, height = 0;
    const std::vector<u8> picture = darkness(&width, &height);
    // With the variable set, the picture is also written out for inspection; the comparison
    // doesn't depend on it.
    if (const char* dir = std::getenv("ZAMTA_SCREENSHOT_DIR"))
        SavePng(picture, width, height, std::string(dir) + "/terrain-static-shadow.png");
    EXPECT_EQ(CompareWithGolden(picture, width, height, "terrain_static_shadow"), "");
    // Open ground around the square, full darkness at its middle.
    const TerrainDbStaticShadow::Level& level = shadow->shadowMap()->level(0);
    // Sampled two pixels in from opposite corners, so a shadow that fills or overruns the raster
    // is noticed.
    EXPECT_EQ(level.at(2, 2), 0);
    EXPECT_EQ(level.at(width - 3, height - 3), 0);
    // Counts pixels at full darkness only. The 3 % tolerance, about 115 pixels, leaves room for
    // partly covered ones along the square's edges.
    int dark = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            dark += level.at(x, y) == 15;
    // The 1.4 m square seen along the light, cos(atan 0.2) = 0.98058 of its area, in pixels of two
    // cells (0.0223517 m): 1.96 * 0.98058 / 0.0223517^2 = 3847.
    EXPECT_NEAR(dark, 3847, 3847 * 0.03);
}

// Proves that the golden comparison can fail: a side of 1.2 m covers about 2826 pixels instead of
// 3847. It uses the same golden name as the test above, so it is skipped when goldens are
// rewritten, lest the smaller picture replace the reference.
TEST_F(TerrainStaticShadowTest, ASmallerSquareDoesNotMatchTheGolden)
{
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1")
        GTEST_SKIP() << "rewriting goldens";
    square.side = 1.2;
    shadow->setRunMode(RunModeOperating);
    queue.runNext();
    ASSERT_TRUE(shadow->installed());
    int width = 0, height = 0;
    const std::vector<u8> picture = darkness(&width, &height);
    EXPECT_NE(CompareWithGolden(picture, width, height, "terrain_static_shadow"), "");
}

// The second computation must unregister the first map, leaving one registered modification and
// one removal. Freezing then removes the second map, which brings the count to 2.
TEST_F(TerrainStaticShadowTest, RecomputingReplacesTheInstalledMapAndStoppingRemovesIt)
{
    shadow->setRunMode(RunModeOperating);
    queue.runNext();
    ASSERT_TRUE(shadow->installed());
    shadow->recompute();
    queue.runNext();
    ASSERT_EQ(terrain.mods.size(), 1u);
    EXPECT_NE(shadow->shadowMap(), nullptr);
    EXPECT_EQ(terrain.unregistered, 1);
    shadow->setRunMode(RunModeFrozen);
    EXPECT_TRUE(terrain.mods.empty());
    EXPECT_EQ(terrain.unregistered, 2);
    EXPECT_FALSE(shadow->installed());
    EXPECT_EQ(shadow->shadowMap(), nullptr);
}

// A retry waits exactly 5 seconds, unlike the first computation with its range. After a failed
// attempt nothing may be registered and the object must have its offset cleared.
TEST_F(TerrainStaticShadowTest, IncompleteDrawingsAreRetriedAfterFiveSeconds)
{
    struct Case
    {
        const char* what;
        bool zeroCoordinate;
        bool notFullyDrawn;
    } cases[] = {
        {"a centre with a coordinate of 0", true, false},
        {"a piece not fully drawn", false, true},
    };
    for (const Case& c : cases) {
        // Just x is 0 in the first case; y and the height match the normal centre, so nothing else
        // can cause the retry.
        square.sub.centre = c.zeroCoordinate ? Triple(0.0, 40.0, 6000002.5) : TripleSum(kGround, Triple(0, 0, 0.5));
        square.notFullyDrawn = c.notFullyDrawn;

        shadow->setRunMode(RunModeOperating);
        queue.runNext();
        EXPECT_FALSE(shadow->installed()) << c.what;
        ASSERT_EQ(queue.pending.size(), 1u) << c.what;
        EXPECT_EQ(queue.pending[0].delay, 5.0) << c.what;
        EXPECT_EQ(square.sub.hasOffset, 0) << c.what;
        EXPECT_TRUE(terrain.mods.empty()) << c.what;
        // Stopping also takes back the queued retry, so that the next case starts with an empty
        // queue.
        shadow->setRunMode(RunModeFrozen);
        EXPECT_TRUE(queue.pending.empty());
    }
}

// A render system that refuses the off-screen target (no pixel buffers): no shadow, nothing drawn
// and no retry until the next recompute.
class TerrainStaticShadowRefusedTest : public TerrainStaticShadowTest
{
protected:
    void SetUp() override
    {
        // The flags have to be set before the base SetUp, which opens the rig with them.
        platformFlags = RenPlatformNoPbuffers;
        TerrainStaticShadowTest::SetUp();
    }
};

TEST_F(TerrainStaticShadowRefusedTest, ARefusedTargetMakesNoShadowAndIsNotRetriedUntilTheNextRecompute)
{
    shadow->setRunMode(RunModeOperating);
    ASSERT_EQ(queue.pending.size(), 1u);
    queue.runNext();
    EXPECT_FALSE(shadow->installed());
    EXPECT_TRUE(terrain.mods.empty());
    // The target is refused before the object is drawn, so no render call may have happened.
    EXPECT_EQ(square.renders, 0);
    EXPECT_TRUE(queue.pending.empty());
    EXPECT_EQ(square.sub.hasOffset, 0);
    // The render system is ready for the window's next frame.
    EXPECT_TRUE(rig.system()->beginFrame());
    rig.system()->endFrame();
    // The refusal isn't remembered: a new recompute queues another attempt.
    shadow->recompute();
    EXPECT_EQ(queue.pending.size(), 1u);
}

// A radius of 0 leaves nothing to cast a shadow. The object is prepared once but not drawn, and
// unlike an incomplete drawing this result is final until something asks again.
TEST_F(TerrainStaticShadowTest, PointPiecesCastNoShadowAndAreNotRetried)
{
    square.sub.radius = 0.0;
    shadow->setRunMode(RunModeOperating);
    queue.runNext();
    EXPECT_FALSE(shadow->installed());
    EXPECT_TRUE(queue.pending.empty());
    EXPECT_EQ(square.renders, 0);
    EXPECT_EQ(square.prerenders, 1);
}

TEST_F(TerrainStaticShadowTest, AShadowDeletedWhileItDrawsLeavesTheRenderSystemReady)
{
    // As when the object's domain ends and the viewer removes its node in the middle of the pass.
    struct WindowCamera final : PixRenCameraSource
    {
        void getCamera(Triple* position, FastOri* orientation) override
        {
            *position = Triple(1, 2, 3);
            *orientation = FastOri::identity();
        }
    } window;
    // Pushed before the shadow runs, so it lies beneath any camera the shadow adds and must be on
    // top again once the shadow is gone.
    rig.system()->pushCameraSource(&window);
    TestLogCapture log(u"Viewer");
    shadow->setRunMode(RunModeOperating);
    // Deletes the shadow from inside its own computation, so the code after the draw must not
    // touch its members. Setting the pointer to null keeps TearDown from deleting it again.
    square.onRender = [this] {
        shadow->setRunMode(RunModeFrozen);
        shadow->deleteMe();
        shadow = nullptr;
    };
    queue.runNext();
    EXPECT_EQ(shadow, nullptr);
    // Dying in the middle of a pass is reported exactly once, although the shadow was frozen
    // first.
    EXPECT_TRUE(log.has(u"   @@@ ERROR @@@   terrain static shadow died and didn't clean up\n", 1));
    EXPECT_TRUE(terrain.mods.empty());
    // The shadow's frame and camera are gone: the next window frame draws from the system's own camera.
    PixRenderSystem* system = rig.system();
    ASSERT_TRUE(system->beginFrame());
    Triple camera;
    // Reads (1, 2, 3) only if the shadow's own camera has been taken off the stack.
    rig.control()->renderCore()->getCameraPosition(&camera);
    EXPECT_EQ(camera.x(), 1.0);
    EXPECT_EQ(camera.z(), 3.0);
    system->endFrame();
    system->present();
    // The camera source is a local object, so it has to leave the stack before the test returns.
    system->popCameraSource();
}

}  // namespace
