// Drawing a glob on a recording renderer: the level of detail by distance with the default
// ranges, the lower-level fallback of families without a geometry at a level, forced levels,
// growth into view after loading (and none with "globsGrow" 0 or before loading), the placeholder,
// and the frames that draw nothing.
#include "GlobEditRig.h"
#include "GlobTableGeometry.h"
#include "Som/test/SomBlockOnlyRenderable.h"

#include "Env/EnvAccessors.h"
#include "Ren/RenVbufFactory.h"
#include "SomLoadRig.h"
#include "Som/test/SomTestModel.h"
#include "Ren/PixMaterial.h"
#include "Ren/PixRenderer.h"
#include "Som/SomViewable.h"
#include "TimeApi/PoVirtTimeClock.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

struct Drawn
{
    s16 geometry;
    u8 slot0;
    bool sameTransforms;
};

class RecordingRenderable final : public SomBlockOnlyRenderable
{
public:
    void drawBlock(PixRenderer*, PixMaterial* const*, u32, const Mat4Float& t1, const Mat4Float& t2,
                   const GlobDrawRecord& record, int) override
    {
        drawn.push_back({record.geometry, record.materialSlots[0],
                         std::equal(t1.elements(), t1.elements() + 16, t2.elements())});
    }
    // One piece per block, named by its geometry.
    u32 listDrawItems(const GlobDrawRecord& record, PixMaterial* const*, u32, SomDrawItem* out, u32 max) override
    {
        if (max == 0)
            return 0;
        out[0] = SomDrawItem{{nullptr, record.geometry, 0}, {0, nullptr, RenPrimitiveType(0)}, nullptr};
        return 1;
    }
    std::vector<Drawn> drawn;
};

// Batches are numbered from 1 in the order they are compiled; each lists its pieces' geometries.
class RecordingAggregator final : public PixRenGeometryAggregator, public PixRenGagBuilder
{
public:
    PixRenGagBuilder* beginGag() override
    {
        pieces.emplace_back();
        return this;
    }
    void releaseCompiledGag(CompiledGag* gag) override { released.push_back(Number(gag)); }
    void drawCompiledGag(PixRenderer*, CompiledGag* gag) override { drawnBatches.push_back(Number(gag)); }
    void clearStats() override {}
    void stats(RenGagStats*) override {}
    void beginSubGag() override {}
    void setVertices(const RenGagVertices& v) override
    {
        pieces.back().push_back(v.count);
        formats.push_back(v.format);
    }
    void setIndices(const RenGagIndices& i) override
    {
        indices.emplace_back(i.data, i.data ? i.data + i.count : i.data);
    }
    void setPosition(const Triple&) override {}
    void setOrientation(const FastOri&) override {}
    void setMaterial(PixMaterial* material) override { materials.push_back(material); }
    void setBlendTransform(int, const Mat4Float&) override {}
    void setVertexValues(const float*) override {}
    void endSubGag() override {}
    CompiledGag* compile() override { return reinterpret_cast<CompiledGag*>(uintptr_t(pieces.size())); }
    void setUseVertexValues(bool) override {}
    static int Number(CompiledGag* gag) { return int(reinterpret_cast<uintptr_t>(gag)); }

    std::vector<std::vector<int>> pieces;
    std::vector<u32> formats;
    std::vector<std::vector<RenVertexIndex>> indices;
    std::vector<PixMaterial*> materials;
    std::vector<int> drawnBatches;
    std::vector<int> released;
};

// Records the calls drawing makes; every sphere is visible; the eye is at the origin.
class DrawRenderer final : public PixRenderer
{
public:
    std::vector<std::string> calls;
    std::vector<double> scales;
    void cameraPosition(Triple* out) override { *out = Triple(0, 0, 0); }
    void cameraOrientation(FastOri*) override {}
    void clipDistances(double*, double*) override {}
    double horizontalFov() override { return 0; }
    int viewportWidth() override { return 0; }
    int viewportHeight() override { return 0; }
    double distanceFromCamera(const Triple&) override { return 0; }
    double distanceSquaredFromCamera(const Triple&) override { return 0; }
    RenStateSlot* pushState(int) override
    {
        calls.push_back("push");
        return nullptr;
    }
    void popState(RenStateSlot*) override { calls.push_back("pop"); }
    void resetState() override {}
    void setDrawMode(int) override {}
    int drawMode() override { return 0; }
    void setDepthMode(int) override {}
    int depthMode() override { return 0; }
    void setCullBackFaces(bool cull) override { calls.push_back(cull ? "cull" : "no cull"); }
    bool cullBackFaces() override { return false; }
    void setLineWidth(float) override {}
    float lineWidth() override { return 0; }
    u32 tintColor() override { return 0; }
    void setColorRgb(u8 r, u8 g, u8 b) override
    {
        calls.push_back("colour " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
    }
    void setColor(u32) override {}
    u32 color() override { return 0; }
    void setAlpha(u8 alpha) override { calls.push_back("alpha " + std::to_string(alpha)); }
    u8 alpha() override { return 0; }
    void setPackedColor(u32) override {}
    u32 packedColor() override { return 0; }
    void setStageTexture(int, PixRenTexture*) override {}
    void setTexture(PixRenTexture*) override {}
    PixRenTexture* texture() override { return nullptr; }
    void setTextureTransform(const float*) override {}
    bool textureTransform(float*) override { return false; }
    void setLightingMode(int mode) override { calls.push_back("lighting " + std::to_string(mode)); }
    int lightingMode() override { return 0; }
    void* nativeDevice() override { return nullptr; }
    void drawTriangle(const Triple&, const Triple&, const Triple&) override {}
    void drawLine(const Triple&, const Triple&) override { ++lines; }
    void drawQuad(const Triple&, const Triple&, const Triple&, const Triple&) override {}
    void drawBbuf(PixRenBbuf* b, PixMaterial* m) override { bundles.push_back({b, m}); }
    void drawBbuf(PixRenBbuf* b) override { bundles.push_back({b, nullptr}); }
    std::vector<std::pair<PixRenBbuf*, PixMaterial*>> bundles;
    int lines = 0;
    void drawSphere(const Triple& c, double radius, int slices, int stacks) override
    {
        calls.push_back("sphere " + std::to_string(c.x()) + " " + std::to_string(c.y()) + " " + std::to_string(c.z()) +
                        " " + std::to_string(radius) + " " + std::to_string(slices) + " " + std::to_string(stacks));
    }
    void drawDisk(const Triple&, const Triple&, double, int) override {}
    void drawAxes(double) override {}
    bool sphereVisible(double, double, double, double) override { return true; }
    bool sphereVisible(const Triple&, double) override { return true; }
    void setTransform(const RenTransform&) override {}
    void setTransform(const Triple&, const FastOri&, double, double, double) override {}
    void setTransform(const Triple&, const FastOri&, double scale) override { scales.push_back(scale); }
    void getMatrix(RenMatrixHolder*) override {}
    void setMatrix(const RenMatrixHolder*) override {}
    void translate(const Triple&) override {}
    void translate(double, double, double) override {}
    void rotate(const FastOri&) override {}
    void rotateHpr(double, double, double) override {}
    void scale(double, double, double) override {}
    void scale(double) override {}
    void multiplyMatrix(const Mat4Float& m) override { matrices.push_back(m); }
    std::vector<Mat4Float> matrices;
    void translateRotate(const Triple&, const FastOri&) override {}
};

class GlobDrawTest : public ::testing::Test
{
protected:
    GlobDrawTest()
    {
        clock.setTime(100.0);
        SetEventTimeClock(rig.env, &clock);
        rig.glob->setSubviewableDesc(&view);
        rig.glob->setRenderer(&renderer);
        // Family 0 has all four levels (geometry 10 + level); family 1 only levels 0 and 2.
        geometry.families[0] = {10, 11, 12, 13};
        geometry.families[1] = {20, -1, 22, -1};
        geometry.families[2] = {-1, -1, -1, -1};
    }
    ~GlobDrawTest() override { rig.glob->setRunMode(RunModeFrozen); }

    // Adds a block of the family at x, then starts operating.
    void addAt(double x, u32 family = 0)
    {
        GlobBlockDesc d = GlobTestBlock(u"a.bubl", family);
        d.transform1.setIdentity();
        d.transform1.setElement(3, 0, float(x));
        d.transform2 = d.transform1;
        ASSERT_NE(rig.add(d), nullptr);
    }
    void operate() { rig.glob->setRunMode(RunModeOperating); }
    void load()
    {
        RecordingSom* m = rig.models.made.at(0).get();
        m->geometryAnswer = &geometry;
        m->renderableAnswer = &renderable;
        m->becomeReady();
    }
    std::vector<s16> drawnGeometries()
    {
        std::vector<s16> out;
        for (const Drawn& d : renderable.drawn)
            out.push_back(d.geometry);
        renderable.drawn.clear();
        return out;
    }

    PoVirtTimeClock clock;
    GlobEditRig rig;
    ViewerSubviewableDesc view;
    DrawRenderer renderer;
    TableGeometry geometry;
    RecordingRenderable renderable;
};

} // namespace

TEST_F(GlobDrawTest, LevelsFollowTheDistanceWithTheDefaultRanges)
{
    for (double x : {70.0, 70.5, 140.0, 280.0, 800.0, 801.0})
        addAt(x);
    operate();
    load();
    rig.glob->draw();
    ASSERT_TRUE(rig.glob->isLoaded());
    // 70 → 0, 70.5 → 1, 140 → 1, 280 → 2, 800 → 3, 801 not drawn.
    EXPECT_EQ(drawnGeometries(), (std::vector<s16>{10, 11, 11, 12, 13}));
    EXPECT_EQ(rig.glob->levelForDistance(801.0), 4u);
    // New ranges from the layout move the thresholds.
    const double ranges[4] = {100, 200, 300, 1000};
    rig.layout->setLodRanges(ranges);
    rig.glob->draw();
    EXPECT_EQ(drawnGeometries(), (std::vector<s16>{10, 10, 11, 12, 13, 13}));
}

TEST_F(GlobDrawTest, FamiliesFallBackToTheNearestLowerLevel)
{
    for (double x : {10.0, 100.0, 200.0, 500.0})
        addAt(x, 1);
    addAt(10.0, 2); // no geometry at any level: not drawn
    operate();
    load();
    view.eyeDistance = 42.0;
    rig.glob->draw();
    EXPECT_EQ(drawnGeometries(), (std::vector<s16>{20, 20, 22, 22}));
    // The model is asked for detail at the eye distance.
    EXPECT_EQ(rig.models.made.at(0)->details.back(), std::make_pair(42.0, 2.0));
}

TEST_F(GlobDrawTest, ForcedLevels)
{
    struct Case
    {
        u64 forced;
        std::vector<s16> drawn;
    };
    for (double x : {10.0, 500.0, 801.0})
        addAt(x);
    operate();
    load();
    for (const Case& c : {Case{2, {12, 12, 12}}, Case{7, {10, 10, 10}}, Case{0, {10, 13}}}) {
        rig.env->setIntegerVariable(GetStringId(u"forceToLod"), c.forced, true);
        clock.setTime(clock.time() + 5.0);
        rig.glob->draw();
        EXPECT_EQ(drawnGeometries(), c.drawn) << c.forced;
    }
}

TEST_F(GlobDrawTest, AGlobGrowsIntoViewAfterLoading)
{
    addAt(10.0);
    operate();
    // Not loaded: the placeholder, at full size, and the counter stays.
    for (int i = 0; i < 3; ++i)
        rig.glob->draw();
    EXPECT_EQ(rig.glob->growthCounter(), 0u);
    EXPECT_EQ(renderer.scales, (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(renderer.calls, (std::vector<std::string>{"push", "alpha 128", "colour 240 208 128",
                                                        "sphere 0.000000 1.500000 0.000000 0.100000 16 16",
                                                        "alpha 255", "pop", "push", "alpha 128",
                                                        "colour 240 208 128",
                                                        "sphere 0.000000 1.500000 0.000000 0.100000 16 16",
                                                        "alpha 255", "pop", "push", "alpha 128",
                                                        "colour 240 208 128",
                                                        "sphere 0.000000 1.500000 0.000000 0.100000 16 16",
                                                        "alpha 255", "pop"}));
    load();
    renderer.scales.clear();
    for (int i = 0; i < 20; ++i)
        rig.glob->draw();
    const std::vector<double> expected{0,    0,    0,    0,    0.25, 0.25, 0.25, 0.25, 0.5, 0.5,
                                       0.5,  0.5,  0.75, 0.75, 0.75, 0.75, 1.0,  1.0,  1.0, 1.0};
    EXPECT_EQ(renderer.scales, expected);
    EXPECT_EQ(rig.glob->growthCounter(), 16u);
}

TEST_F(GlobDrawTest, NoGrowthWithGlobsGrowZeroOrRenderModeTwo)
{
    addAt(10.0);
    rig.env->setIntegerVariable(GetStringId(u"globsGrow"), 0, true);
    operate();
    load();
    rig.glob->draw();
    rig.glob->draw();
    EXPECT_EQ(renderer.scales, (std::vector<double>{1.0, 1.0}));
    EXPECT_EQ(rig.glob->growthCounter(), 0u);
    rig.env->setIntegerVariable(GetStringId(u"globsGrow"), 1, true);
    clock.setTime(clock.time() + 5.0);
    view.renderMode = 2;
    rig.glob->draw();
    EXPECT_EQ(renderer.scales.back(), 1.0);
    view.renderMode = 0;
    view.skipGrowth = 1;
    rig.glob->draw();
    EXPECT_EQ(renderer.scales.back(), 0.0); // the scale is taken before the step
    EXPECT_EQ(rig.glob->growthCounter(), 16u);
}

TEST_F(GlobDrawTest, TheSpiderShowsWhileLoadingWhenAsked)
{
    addAt(10.0);
    operate();
    rig.glob->draw();
    EXPECT_EQ(rig.glob->spider(), nullptr);
    view.showSpiderWhileLoading = 1;
    rig.glob->draw();
    ASSERT_NE(rig.glob->spider(), nullptr);
    // The spider's four magenta legs come before the placeholder ball.
    renderer.calls.clear();
    rig.glob->draw();
    EXPECT_EQ(renderer.calls.front(), "push");
    EXPECT_EQ(renderer.calls.at(1), "alpha 128");
    EXPECT_GE(renderer.lines, 4);
    // The ball is drawn in glob coordinates again.
    EXPECT_EQ(renderer.scales.back(), 1.0);
    load();
    rig.glob->draw();
    EXPECT_EQ(rig.glob->spider(), nullptr);
}

TEST_F(GlobDrawTest, FramesThatDrawNothing)
{
    addAt(10.0);
    operate();
    // Render mode 2 before loading: deferred, nothing drawn.
    view.renderMode = 2;
    rig.glob->draw();
    EXPECT_EQ(view.deferred, 1u);
    EXPECT_TRUE(renderer.calls.empty());
    view.renderMode = 0;
    // Step 0: not even the placeholder.
    rig.owner.step = 0;
    rig.glob->draw();
    EXPECT_TRUE(renderer.calls.empty());
    rig.owner.step = 10;
    view.inView = 0;
    rig.glob->draw();
    EXPECT_TRUE(renderer.calls.empty());
    view.inView = 1;
    rig.glob->draw();
    EXPECT_FALSE(renderer.calls.empty());
}

TEST_F(GlobDrawTest, FrozenBatchesInTheGaggedMode)
{
    addAt(10.0);
    addAt(500.0);
    addAt(20.0, 1);
    RecordingAggregator aggregator;
    rig.glob->setGeometryAggregator(&aggregator);
    rig.glob->setRendererHolder(&renderer);
    rig.env->setIntegerVariable(GetStringId(u"Gag"), 1, true);
    operate();
    load();
    rig.layout->endLayoutEdit(false);
    rig.glob->step();
    rig.layout = rig.glob->beginLayoutEdit(nullptr, 0, false);
    ASSERT_TRUE(rig.glob->frozenBatchesBuilt());
    // Levels 0 and 3 only, one batch each with every block's piece of that level.
    EXPECT_EQ(aggregator.pieces, (std::vector<std::vector<int>>{{10, 10, 20}, {13, 13, 22}}));

    // The eye at a level-1 distance falls back to the level-0 batch; nothing is drawn one by one.
    struct Case
    {
        double eyeDistance;
        int batch;
    };
    for (const Case c : {Case{100.0, 1}, Case{200.0, 1}, Case{10.0, 1}, Case{900.0, 2}}) {
        view.eyeDistance = c.eyeDistance;
        aggregator.drawnBatches.clear();
        rig.glob->draw();
        EXPECT_EQ(aggregator.drawnBatches, (std::vector<int>{c.batch})) << c.eyeDistance;
        EXPECT_TRUE(drawnGeometries().empty());
        // Frozen drawing is at full scale.
        EXPECT_EQ(renderer.scales.back(), 1.0);
    }

    // A layout edit that asks for it releases both batches.
    rig.layout->endLayoutEdit(false);
    rig.layout = rig.glob->beginLayoutEdit(rig.log.data(), 0, true);
    EXPECT_FALSE(rig.glob->frozenBatchesBuilt());
    EXPECT_EQ(aggregator.released, (std::vector<int>{1, 2}));
}

TEST_F(GlobDrawTest, BlockMatricesPutTheUnitBoxOntoTheLevelZeroGeometry)
{
    // Family 0's level-0 geometry (component 10) spans (0, 0, 0) to (2, 4, 6): its matrix scales by
    // 2, 4, 6 and moves the centre to (1, 2, 3).
    geometry.components = 32;
    geometry.bounds[10] = {Triple(0, 0, 0), Triple(2, 4, 6)};
    addAt(10.0);
    GlobBlock* block = rig.glob->nthBlock(0);
    Mat4Float half, up;
    half.setIdentity();
    for (int i = 0; i < 3; ++i)
        half.setElement(i, i, 0.5f);
    up.setIdentity();
    up.setElement(3, 1, 5.0f);
    const Mat4Float in[2] = {half, up};
    Mat4Float out1, out2;

    // Unloaded: the matrices as given.
    block->transformMatrices(in, &out1, &out2);
    EXPECT_EQ(out1.element(0, 0), 0.5f);
    EXPECT_EQ(out2.element(3, 1), 5.0f);
    block->worldMatrices(&out1, &out2);
    EXPECT_EQ(out1.element(3, 0), 10.0f);
    EXPECT_EQ(out1.element(0, 0), 1.0f);

    operate();
    load();
    struct Case
    {
        const Mat4Float* m;
        float diagonal[3];
        float translation[3];
    };
    block->transformMatrices(in, &out1, &out2);
    Mat4Float world1, world2;
    block->worldMatrices(&world1, &world2);
    // The geometry first, then the given matrix: halved, and lifted by 5.
    for (const Case& c : {Case{&out1, {1, 2, 3}, {0.5f, 1, 1.5f}}, Case{&out2, {2, 4, 6}, {1, 7, 3}},
                          Case{&world1, {2, 4, 6}, {11, 2, 3}}, Case{&world2, {2, 4, 6}, {11, 2, 3}}}) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(c.m->element(i, i), c.diagonal[i]) << i;
            EXPECT_EQ(c.m->element(3, i), c.translation[i]) << i;
        }
    }

    // A placeholder has no model: its transforms.
    GlobBlockDesc marker = GlobTestPlaceholder();
    marker.transform1.setElement(3, 2, 7.0f);
    GlobBlock* placeholder = rig.add(marker);
    ASSERT_NE(placeholder, nullptr);
    placeholder->worldMatrices(&out1, &out2);
    EXPECT_EQ(out1.element(3, 2), 7.0f);
    EXPECT_EQ(out1.element(2, 2), 1.0f);
}

TEST_F(GlobDrawTest, GagIsReadAtMostEveryFiveSeconds)
{
    addAt(10.0);
    RecordingAggregator aggregator;
    rig.glob->setGeometryAggregator(&aggregator);
    rig.glob->setRendererHolder(&renderer);
    operate();
    load();
    rig.layout->endLayoutEdit(false);
    rig.glob->step();
    EXPECT_FALSE(rig.glob->frozenBatchesBuilt());

    // Switched on: the poller keeps its last reading until five seconds have passed.
    rig.env->setIntegerVariable(GetStringId(u"Gag"), 1, true);
    clock.setTime(clock.time() + 4.9);
    rig.glob->step();
    EXPECT_FALSE(rig.glob->frozenBatchesBuilt());
    clock.setTime(clock.time() + 0.2);
    rig.glob->step();
    EXPECT_TRUE(rig.glob->frozenBatchesBuilt());
    EXPECT_EQ(aggregator.pieces, (std::vector<std::vector<int>>{{10}, {13}}));

    // Switched off again: drawing goes back to the blocks one by one.
    rig.env->setIntegerVariable(GetStringId(u"Gag"), 0, true);
    clock.setTime(clock.time() + 5.0);
    rig.glob->step();
    rig.glob->draw();
    EXPECT_TRUE(aggregator.drawnBatches.empty());
    EXPECT_EQ(drawnGeometries(), (std::vector<s16>{10}));
    rig.glob->releaseFrozenBatches();
    rig.layout = rig.glob->beginLayoutEdit(nullptr, 0, false);
}

TEST_F(GlobDrawTest, DynamicBlocksAreDrawnAtTheFrozenLevel)
{
    class Owner final : public PixGlobUser
    {
    public:
        explicit Owner(GlobTestOwner* base) : base_(base) {}
        void* queryInterface(const StringId& n, s32 i) override { return base_->queryInterface(n, i); }
        u64 currentStep() override { return 10; }
        u64 presenceStep() override { return 10; }
        u64 collisionStep() override { return 11; }
        void globChanged() override {}
        bool ignoresCollision(u64, u64) override { return false; }
        bool isBlockDynamic(PixGlobBlock* block) override { return block == dynamic; }
        PixGlobBlock* dynamic = nullptr;

    private:
        GlobTestOwner* base_;
    };
    Owner owner(&rig.owner);
    rig.glob->setUser(&owner);
    addAt(10.0);
    addAt(500.0);
    owner.dynamic = rig.glob->nthBlock(1);
    RecordingAggregator aggregator;
    rig.glob->setGeometryAggregator(&aggregator);
    rig.glob->setRendererHolder(&renderer);
    rig.env->setIntegerVariable(GetStringId(u"Gag"), 1, true);
    operate();
    load();
    rig.layout->endLayoutEdit(false);
    rig.glob->step();
    rig.layout = rig.glob->beginLayoutEdit(nullptr, 0, false);
    EXPECT_EQ(aggregator.pieces, (std::vector<std::vector<int>>{{10}, {13}}));
    view.eyeDistance = 100.0;
    rig.glob->draw();
    // The dynamic block at 500 is drawn one by one at level 0, the frozen level.
    EXPECT_EQ(aggregator.drawnBatches, (std::vector<int>{1}));
    EXPECT_EQ(drawnGeometries(), (std::vector<s16>{10}));
    rig.glob->releaseFrozenBatches();
    EXPECT_EQ(aggregator.released, (std::vector<int>{1, 2}));
    rig.glob->setUser(&rig.owner);
}

// A glob over a model asset manager that loads render buffers, drawn by the recording renderer.
class GlobModelDraw : public ::testing::Test
{
protected:
    GlobModelDraw()
    {
        models.manager->setVbufFactory(buffers->asFactory());
        models.manager->setGraphicsEnabled(true);
        glob->setUser(&owner);
        glob->setEnvironment(models.env);
        glob->setMaterialFactory(&models.materials);
        glob->setRenderer(&renderer);
        glob->setRendererHolder(&renderer);
    }
    ~GlobModelDraw() override
    {
        glob->setRunMode(RunModeFrozen);
        glob->clear();
        delete glob;
        delete buffers;
    }

    SomLoadRig models;
    PixRenVbufFactoryOwner* buffers = NewRenVbufFactory();
    GlobTestOwner owner;
    DrawRenderer renderer;
    Glob* glob = NewGlob();
};

TEST_F(GlobModelDraw, BlocksOfALoadedModelDrawItsComponentsAndListItsBuffers)
{
    // The squares model with its render buffers: family 0 and family 1 are one component each,
    // four vertices and two triangles.
    PoVirtTimeClock clock;
    clock.setTime(100.0);
    SetEventTimeClock(models.env, &clock);
    for (u32 family : {0u, 1u}) {
        GlobBlockDesc d = GlobTestBlock(u"blocks.model", family);
        d.transform1.setIdentity();
        d.transform1.setElement(3, 0, 10.0f * float(family + 1));
        d.transform2 = d.transform1;
        ASSERT_NE(glob->addBlock(d, 0, 0), nullptr);
    }
    glob->setRunMode(RunModeOperating);
    models.settle();
    glob->step();
    ASSERT_TRUE(glob->isLoaded());
    ASSERT_TRUE(glob->isRenderReady());

    glob->draw();
    // One bundle per block, each placed by its own transform after the glob's.
    ASSERT_EQ(renderer.bundles.size(), 2u);
    EXPECT_NE(renderer.bundles[0].first, renderer.bundles[1].first);
    EXPECT_EQ(renderer.bundles[0].second, nullptr);  // the buffers carry their own material
    ASSERT_EQ(renderer.matrices.size(), 2u);
    EXPECT_EQ(renderer.matrices[0].element(3, 0), 10.0f);
    EXPECT_EQ(renderer.matrices[1].element(3, 0), 20.0f);
    // The same bundles are drawn again in the next frame (made once).
    renderer.bundles.clear();
    glob->draw();
    ASSERT_EQ(renderer.bundles.size(), 2u);

    // Frozen batches take the buffers' data: four vertices of format 41 and two triangles each.
    RecordingAggregator builder;
    glob->setGeometryAggregator(&builder);
    models.env->setIntegerVariable(GetStringId(u"Gag"), 1, true);
    clock.setTime(clock.time() + 5.0);
    glob->step();
    ASSERT_TRUE(glob->frozenBatchesBuilt());
    // Levels 0 and 3 (the model's one level stands for all four): two blocks each.
    EXPECT_EQ(builder.pieces, (std::vector<std::vector<int>>{{4, 4}, {4, 4}}));
    EXPECT_EQ(builder.formats, (std::vector<u32>{41, 41, 41, 41}));
    const std::vector<RenVertexIndex> square{0, 1, 2, 0, 2, 3};
    EXPECT_EQ(builder.indices, (std::vector<std::vector<RenVertexIndex>>(4, square)));
    // A batch starts from the renderer's default states (lit, one-sided), so the buffers' own
    // properties (unlit, two-sided, as drawn one by one above) go in as a material of the model.
    ASSERT_EQ(builder.materials.size(), 4u);
    for (PixMaterial* m : builder.materials) {
        ASSERT_NE(m, nullptr);
        auto* recorded = static_cast<RecordingMaterial*>(m);
        EXPECT_EQ(recorded->bools, (std::map<int, bool>{{MaterialLit, false}, {MaterialTwoSided, true}}));
    }
    glob->releaseFrozenBatches();
}

TEST_F(GlobModelDraw, ABlocksCustomMaterialReplacesTheModelsMaterialOfItsSlot)
{
    // One triangle in slot 0 with the model's one material.
    SomTestModel m;
    m.version = 10;
    m.numMaterials = 1;
    SomTestPair pair;
    pair.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    pair.indexes = {0, 1, 2};
    pair.material = 0;
    SomTestComponent component;
    component.pairs = {pair};
    m.components = {component};
    m.lods = {{100.0, {0}}};
    const std::vector<u8> bytes = SomTestWrite(m);
    models.files.putFile(u"/Resources/painted.model", std::string(bytes.begin(), bytes.end()));
    // Going operating clears the custom materials: the layout comes after.
    glob->setRunMode(RunModeOperating);
    // The second block names a custom material for slot 0 at level 0.
    GlobBlockDesc plain = GlobTestBlock(u"painted.model");
    GlobBlockDesc painted = plain;
    painted.transform1.setElement(3, 0, 5.0f);
    painted.materialSubstitutions[0] = 0;
    const GlobCustomMaterialDesc brick = GlobTestMaterial(u"brick.dds");
    glob->acquireMaterials(1, &brick, &painted);
    ASSERT_NE(glob->addBlock(plain, 0, 0), nullptr);
    ASSERT_NE(glob->addBlock(painted, 0, 0), nullptr);
    models.settle();
    glob->step();
    ASSERT_TRUE(glob->isLoaded());

    glob->draw();
    ASSERT_EQ(renderer.bundles.size(), 2u);
    ASSERT_NE(renderer.bundles[0].second, nullptr);
    EXPECT_EQ(std::u16string(renderer.bundles[0].second->name()), u"$load$");  // the model's own
    u32 count = 0;
    PixMaterial* const* table = glob->materialTable(&count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(renderer.bundles[1].second, table[0]);
    EXPECT_EQ(std::u16string(table[0]->name()), Glob::customMaterialName(brick));

}
