// The deferred renderer over a render system and a recording core: the draw-mode table, colours,
// depth order, degenerate corners, saved state, a full arena, meshes with and without material and
// the double-precision origin.
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Ren/DeferredRenderer.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"
#include "Ren/RenderSystem.h"

#include "RecordingRenderSystem.h"
#include "TestMaterial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// A made-up non-null address: these tests set it and compare it, and nothing here may dereference
// it.
PixRenTexture* const kTexture = reinterpret_cast<PixRenTexture*>(uintptr_t{0x1000});

int listLength(RenOp* op)
{
    int n = 0;
    for (; op != nullptr; op = op->next)
        ++n;
    return n;
}

// Each test starts inside an open frame and a begun scene, draws through r, and then inspects the
// two queues or the calls the recording core has noted.
class DeferredRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scene = system->newDeferredRenderer();
        ASSERT_NE(nullptr, scene);
        r = scene->renderer();
        newFrame();
    }
    void TearDown() override
    {
        // Bundles go before the scene, and both before rig, which as a member outlives TearDown.
        for (PixRenBbuf* b : bundles)
            b->release();
        RenFlushReleasedBuffers();
        scene->deleteMe();
    }
    // Can be called at any point, since an open frame is aborted first. The draw-mode test relies
    // on both queues being empty afterwards, as it expects exactly one item per cell.
    void newFrame()
    {
        if (system->inFrame())
            system->abortFrame();
        ASSERT_TRUE(system->beginFrame());
        scene->beginScene();
    }
    // A bundle of `vertices` positions and the given indexes.
    PixRenBbuf* bundle(int vertices, std::vector<RenVertexIndex> indexes)
    {
        PixRenVbufFactory* factory = system->vbufFactory();
        PixRenUpdatableVbuf* vbuf = factory->newVbuf(vertices, RenVertexPosition, __FILE__, __LINE__);
        vbuf->beginUpdate();
        // Only the count is set; the positions are left unwritten, as the tests look at queueing
        // and index checks and not at coordinates.
        vbuf->setNumVertices(vertices);
        vbuf->endUpdate();
        // Room for 8 indexes: a longer list would overrun the copy below. The longest one used
        // here has 6.
        PixRenUpdatableIbuf* ibuf = factory->newIbuf(8, __FILE__, __LINE__);
        RenVertexIndex* out = ibuf->beginUpdate();
        std::copy(indexes.begin(), indexes.end(), out);
        ibuf->setNumIndexes(static_cast<int>(indexes.size()));
        ibuf->setPrimitiveType(RenPrimitiveTriangleList);
        ibuf->endUpdate();
        PixRenBbuf* b = factory->newBbufCopy(vbuf, ibuf, __FILE__, __LINE__);
        vbuf->release();
        ibuf->release();
        // The caller gets a borrowed pointer; TearDown releases the bundle.
        bundles.push_back(b);
        return b;
    }
    RenOp* grouped() { return core.sorter.groupedOps(); }
    RenOp* sorted() { return core.sorter.sortedOps(); }

    // Must stay the first member, because core and system are initialised from it in declaration
    // order.
    RecordingRenderSystem rig;
    RecordingRenderCore& core = rig.core;
    RenderSystem* system = rig.system;
    PixRenSceneContext* scene = nullptr;
    PixRenderer* r = nullptr;
    std::vector<PixRenBbuf*> bundles;
};

// Draws every kind of primitive in every mode, 48 cells in all, and checks which queue takes it,
// its colour, its flags and, for sorted items, its depth key.
TEST_F(DeferredRendererTest, DrawModeTableIncludingItsOpenCells)
{
    enum Kind
    {
        Line,
        Triangle,
        Quad,
        Mesh,
        Sphere,
        Disk
    };
    // The queue an item must land in: grouped, sorted, or neither.
    enum Where
    {
        None,
        G,
        S
    };
    struct Cell
    {
        Where where;
        bool tinted;
    };
    // Per mode 0-7, per kind (line, triangle, quad, mesh, sphere, disk).
    const Cell T{G, true}, ST{S, true}, SU{S, false}, N{None, true};
    // Rows are modes and columns are kinds. In mode 3, for example, lines and triangles are sorted
    // and tinted, quads and meshes are sorted but keep their own colour, and spheres and disks are
    // not queued. Modes 0 and 7 take meshes alone.
    const Cell table[8][6] = {
        {N, N, N, T, N, N},           {T, T, T, T, T, T},           {ST, ST, ST, ST, ST, ST},
        {ST, ST, SU, SU, N, N},       {N, N, T, T, N, N},           {ST, ST, SU, SU, ST, ST},
        {ST, ST, SU, SU, ST, ST},     {N, N, N, T, N, N},
    };
    // Expected flag bits by mode; mode 6 carries those of modes 2 and 5 together, 0x08 | 0x20 =
    // 0x28.
    const u8 blendFlag[8] = {0, 0, 0x08, 0x04, 0x02, 0x20, 0x28, 0};
    // Colour 0x80FF40, alpha 0x80, default tint 0xFF11FF: green becomes ((0x11 + 1) * 0xFF) >> 8.
    const u32 tinted = 0x80401180;
    // Packed as alpha, blue, green, red. The tinted value differs in green alone, because the
    // tint's red and blue are 0xFF and ((0xFF + 1) * c) >> 8 gives c back.
    const u32 untinted = 0x8040FF80;
    PixRenBbuf* mesh = bundle(4, {0, 1, 2, 0, 2, 3});
    for (int mode = 0; mode < 8; ++mode) {
        for (int kind = Line; kind <= Disk; ++kind) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " kind " << kind);
            newFrame();
            r->setColor(0x80FF40);
            r->setAlpha(0x80);
            r->setDrawMode(mode);
            r->setLightingMode(0);
            r->setCullBackFaces(false);
            const Triple a(0, 0, -5), b(1, 0, -5), c(1, 1, -5), d(0, 1, -5);
            switch (kind) {
            case Line: r->drawLine(a, b); break;
            case Triangle: r->drawTriangle(a, b, c); break;
            case Quad: r->drawQuad(a, b, c, d); break;
            case Mesh: r->drawBbuf(mesh); break;
            case Sphere: r->drawSphere(a, 1.0, 5, 6); break;
            default: r->drawDisk(a, Triple(0, 0, 1), 1.0, 7); break;
            }
            const Cell cell = table[mode][kind];
            EXPECT_EQ(cell.where == G ? 1 : 0, listLength(grouped()));
            EXPECT_EQ(cell.where == S ? 1 : 0, listLength(sorted()));
            RenOp* op = cell.where == G ? grouped() : sorted();
            // Besides the empty cells, this skips a cell whose item is missing, which the length
            // checks have already reported, so that op is not read through null.
            if (cell.where == None || op == nullptr)
                continue;
            EXPECT_EQ(cell.tinted ? tinted : untinted, op->color);
            // Spheres carry the culling flag even though culling was switched off above.
            const u8 cullFlag = kind == Sphere ? RenOpCullBackFaces : 0;
            EXPECT_EQ(blendFlag[mode] | cullFlag, op->flags);
            if (cell.where == S) {
                // Meshes keep the matrix as it is; the others move to their first point.
                EXPECT_FLOAT_EQ(kind == Mesh ? 0.0f : -5.0f, op->sortKey);
            }
        }
    }
}

TEST_F(DeferredRendererTest, ColoursPackAsAbgrAndTintModulates)
{
    EXPECT_EQ(0xFF11FFu, scene->tint());
    r->setColor(0x123456);
    r->setAlpha(0xAB);
    EXPECT_EQ(0xAB563412u, r->packedColor());
    // Alpha 0x11, blue 0x22, green 0x33 and red 0x44 unpack to the colour 0x443322, red first.
    r->setPackedColor(0x11223344);
    EXPECT_EQ(0x443322u, r->color());
    EXPECT_EQ(0x11, r->alpha());
    scene->setTint(0xFFFFFF);
    r->setColor(0xFFFFFF);
    r->setAlpha(255);
    r->drawLine(Triple(0, 0, -1), Triple(1, 0, -1));
    ASSERT_NE(nullptr, grouped());
    EXPECT_EQ(0xFFFFFFFFu, grouped()->color) << "(255 + 1) * c >> 8 keeps c";
    scene->setTintRgb(0x7F, 0, 0xFF);
    EXPECT_EQ(0x7F00FFu, r->tintColor());
}

// The default tint would turn full green 0xFF into 0x11, so a pure green axis shows that the tint
// is off while the axes are drawn. The axes also land in the grouped queue although the mode is
// blended, and colour, tint and mode must read as before afterwards.
TEST_F(DeferredRendererTest, AxesArePureWhateverTheTint)
{
    r->setColor(0x336699);
    r->setDrawMode(RenDrawModeBlended);
    r->drawAxes(2.0);
    std::vector<u32> colors;
    for (RenOp* op = grouped(); op != nullptr; op = op->next)
        colors.push_back(op->color);
    // Sorted so that the check does not depend on the order in which the axes were queued.
    std::sort(colors.begin(), colors.end());
    EXPECT_EQ((std::vector<u32>{0xFF0000FF, 0xFF00FF00, 0xFFFF0000}), colors);
    EXPECT_EQ(0x336699u, r->color());
    EXPECT_EQ(0xFF11FFu, scene->tint());
    EXPECT_EQ(RenDrawModeBlended, r->drawMode());
}

TEST_F(DeferredRendererTest, SortedItemsGoFarToNear)
{
    r->setDrawMode(RenDrawModeBlended);
    // The depths come in mixed order, so neither the order of insertion (-10, -5, -20) nor its
    // reverse gives the expected -20, -10, -5.
    for (double z : {-10.0, -5.0, -20.0})
        r->drawTriangle(Triple(0, 0, z), Triple(1, 0, z), Triple(0, 1, z));
    std::vector<float> keys;
    for (RenOp* op = sorted(); op != nullptr; op = op->next)
        keys.push_back(op->sortKey);
    EXPECT_EQ((std::vector<float>{-20.0f, -10.0f, -5.0f}), keys);
}

// Degenerate shapes are dropped when the frame is drawn and not when they are queued, so the queue
// length is checked before endFrame and the recorded calls after it.
TEST_F(DeferredRendererTest, DegenerateCornersAreQueuedButNotDrawn)
{
    // The first two corners are 1e-7 apart; in the quad below, the last corner equals the first.
    r->drawTriangle(Triple(0, 0, -5), Triple(1e-7, 0, -5), Triple(1, 1, -5));
    r->drawQuad(Triple(0, 0, -5), Triple(1, 0, -5), Triple(1, 1, -5), Triple(0, 0, -5));
    EXPECT_EQ(2, listLength(grouped()));
    system->endFrame();
    EXPECT_EQ(0, std::count_if(core.calls.begin(), core.calls.end(),
                               [](const std::string& s) { return s.rfind("draw", 0) == 0 && s != "drawBbuf"; }));

    newFrame();
    // Cleared after newFrame, so that neither the earlier frame nor the start of this one adds to
    // the count.
    core.calls.clear();
    // The second and third corners coincide, yet this triangle is drawn. The recorded call lists x
    // and y of the three corners.
    r->drawTriangle(Triple(0, 0, -5), Triple(1, 0, -5), Triple(1, 0, -5));
    system->endFrame();
    EXPECT_EQ(1, std::count(core.calls.begin(), core.calls.end(), "drawTriangle 0 0 1 0 1 0"));
}

// Each part is first moved off its default, so that a reset, a kept value and a restored value can
// be told apart.
TEST_F(DeferredRendererTest, PushStateResetsAllButKeptPartsAndPopRestoresEverything)
{
    r->setColor(0x123456);
    r->setAlpha(7);
    r->setDrawMode(RenDrawModeBlended);
    r->setLineWidth(3.0f);
    r->setCullBackFaces(false);
    r->setLightingMode(0);
    r->setTexture(kTexture);
    const float tt[4] = {2, 3, 4, 5};
    r->setTextureTransform(tt);
    r->translate(1, 2, 3);
    RenMatrixHolder before;
    r->getMatrix(&before);

    RenStateSlot* slot = r->pushState(RenKeepColor | RenKeepLineWidth);
    ASSERT_NE(nullptr, slot);
    EXPECT_EQ(0x123456u, r->color());
    // RenKeepColor covers alpha as well as colour.
    EXPECT_EQ(7, r->alpha());
    EXPECT_EQ(3.0f, r->lineWidth());
    EXPECT_EQ(RenDrawModeOpaque, r->drawMode());
    EXPECT_TRUE(r->cullBackFaces());
    EXPECT_EQ(1, r->lightingMode());
    EXPECT_EQ(nullptr, r->texture());
    float out[4];
    EXPECT_FALSE(r->textureTransform(out));
    RenMatrixHolder reset;
    r->getMatrix(&reset);
    // Element (3, 0) is the x translation: the 1 set by translate is gone inside the pushed state.
    EXPECT_EQ(0.0f, reset.matrix.element(3, 0));

    // With no keep flags the colour is reset too, to opaque white. States are popped in the
    // reverse order of their pushes.
    RenStateSlot* inner = r->pushState(0);
    EXPECT_EQ(0xFFFFFFu, r->color());
    EXPECT_EQ(255, r->alpha());
    r->popState(inner);
    r->popState(slot);
    EXPECT_EQ(RenDrawModeBlended, r->drawMode());
    EXPECT_FALSE(r->cullBackFaces());
    EXPECT_EQ(0, r->lightingMode());
    EXPECT_EQ(kTexture, r->texture());
    EXPECT_TRUE(r->textureTransform(out));
    EXPECT_EQ(5.0f, out[3]);
    RenMatrixHolder after;
    r->getMatrix(&after);
    // Compared exactly, as the matrix must come back unchanged and not merely close.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(before.matrix.elements()[i], after.matrix.elements()[i]) << i;
    EXPECT_EQ(3, r->depthMode());
    // Setting the depth mode has no effect on this renderer: it stays 3.
    r->setDepthMode(0);
    EXPECT_EQ(3, r->depthMode());
    // Clearing stage 1 must leave the texture that texture() reports alone.
    r->setStageTexture(1, nullptr);
    EXPECT_EQ(kTexture, r->texture());
}

TEST_F(DeferredRendererTest, FullArenaDropsPrimitivesAndKeepsTheMatrix)
{
    // A matrix other than the identity, so that the identity given to the queued item can be told
    // from the renderer's own.
    r->translate(4, 5, 6);
    RenMatrixHolder before;
    r->getMatrix(&before);
    // Room for one line item but not for its matrix copy: the item takes the identity.
    const u32 room = RenSorterArenaBytes - 128 - core.sorter.requestedBytes();
    // Fills the arena up to its last 128 bytes. Rounding down to a multiple of 8 can leave up to 7
    // bytes more, never fewer.
    ASSERT_NE(nullptr, core.sorter.allocate(room & ~7u));
    r->drawLine(Triple(0, 0, -1), Triple(1, 0, -1));
    ASSERT_EQ(1, listLength(grouped()));
    const float* m = grouped()->modelMatrix->elements();
    // Indexes 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, m[i]) << i;
    // Nothing is left for a second item, so it is dropped and the queue stays at one.
    r->drawLine(Triple(0, 0, -1), Triple(1, 0, -1));
    EXPECT_EQ(1, listLength(grouped()));
    RenMatrixHolder after;
    r->getMatrix(&after);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(before.matrix.elements()[i], after.matrix.elements()[i]) << i;
}

TEST_F(DeferredRendererTest, MeshesQueueByMaterialAndSkipRefusedIndexes)
{
    PixRenBbuf* good = bundle(4, {0, 1, 2, 0, 2, 3});
    PixRenBbuf* empty = bundle(4, {});
    // Index 7 reaches past the 4 vertices; this bundle and the one without indexes must not enter
    // either queue.
    PixRenBbuf* beyond = bundle(4, {0, 1, 7});
    r->drawBbuf(empty);
    r->drawBbuf(beyond);
    EXPECT_EQ(0, listLength(grouped()));
    EXPECT_EQ(0, listLength(sorted()));

    TestMaterial blended(RenDrawModeBlended);
    // The renderer's mode is opaque, so the item can reach the sorted queue only through the
    // material's own blended mode. Its texture field then holds the material pointer, so the
    // material has to live until endFrame.
    r->setDrawMode(RenDrawModeOpaque);
    r->drawBbuf(good, &blended);
    ASSERT_EQ(1, listLength(sorted()));
    EXPECT_EQ(RenOpOwnState | RenOpAlphaBlend, sorted()->flags);
    EXPECT_EQ(&blended, sorted()->texture);
    // Two meshes under one matrix share its copy.
    r->drawBbuf(good);
    r->drawBbuf(good);
    ASSERT_EQ(2, listLength(grouped()));
    // Pointers are compared, not values: one copy in the arena serves all three items while the
    // matrix does not change.
    EXPECT_EQ(grouped()->modelMatrix, grouped()->next->modelMatrix);
    EXPECT_EQ(sorted()->modelMatrix, grouped()->modelMatrix);
    core.calls.clear();
    system->endFrame();
    EXPECT_EQ(1, std::count(core.calls.begin(), core.calls.end(), "drawBbuf material"));
    // The count matches whole strings, so the material call is not included here.
    EXPECT_EQ(2, std::count(core.calls.begin(), core.calls.end(), "drawBbuf"));
}

TEST_F(DeferredRendererTest, OriginOffsetAndCameraComeOffInDoublePrecision)
{
    // The scene and frame are closed before the camera moves, because a scene keeps the camera it
    // began with.
    scene->endScene();
    system->abortFrame();
    // Floats of this size are 0.5 apart and cannot hold the .25, so subtracting in single
    // precision would lose it.
    const Triple camera(6000000.25, 0, 0);
    system->view()->setCamera(&camera, &FastOri::identity());
    newFrame();
    scene->setOriginOffset(Triple(1000, 0, 0));
    // In x, 5999001.5 + 1000 - 6000000.25 = 1.25, exact in double precision and small enough for
    // the float matrix.
    r->setTransform(Triple(5999001.5, 2, -3), FastOri::identity(), 1.0);
    RenMatrixHolder m;
    // A marker that getMatrix must leave untouched.
    m.words[0] = 0xAAAA;
    r->getMatrix(&m);
    EXPECT_EQ(0xAAAAu, m.words[0]);
    EXPECT_EQ(1.25f, m.matrix.element(3, 0));
    EXPECT_EQ(2.0f, m.matrix.element(3, 1));
    EXPECT_EQ(-3.0f, m.matrix.element(3, 2));
    // Culling takes world coordinates without the offset (the default field of view is 1 degree).
    EXPECT_TRUE(r->sphereVisible(6000000.25, 0, -10, 0.01));
    // Ten units behind the camera, which looks down negative z; the next sphere lies about a
    // million units to the side.
    EXPECT_FALSE(r->sphereVisible(6000000.25, 0, 10, 0.01));
    EXPECT_FALSE(r->sphereVisible(Triple(5000000, 0, -10), 0.01));
    scene->deleteMe();
    // TearDown deletes whatever scene points to, so the replacement is stored there, and r is
    // fetched again because it belonged to the deleted scene.
    scene = system->newDeferredRenderer();
    r = scene->renderer();
    EXPECT_FALSE(scene->inScene());
}

// Beginning a scene forgets the last scene's texture and texture transform, whether or not the
// camera moved in between.
TEST_F(DeferredRendererTest, ANewSceneForgetsTheTextureAndItsTransform)
{
    for (const bool cameraMoved : {false, true}) {
        SCOPED_TRACE(cameraMoved ? "camera moved" : "camera unmoved");
        const float transform[4] = {2.0f, 2.0f, 0.5f, 0.5f};
        // Set again in each pass, since the scene begun at the end of the pass before has cleared
        // both.
        r->setTexture(kTexture);
        r->setTextureTransform(transform);
        r->drawTriangle(Triple(0, 0, -5), Triple(1, 0, -5), Triple(0, 1, -5));
        scene->endScene();
        if (cameraMoved) {
            const Triple camera(3, 0, 0);
            system->view()->setCamera(&camera, &FastOri::identity());
        }
        scene->beginScene();
        float out[4] = {};
        EXPECT_EQ(nullptr, r->texture());
        EXPECT_FALSE(r->textureTransform(out));
    }
}

// A scene draws with the camera as it stood when the scene began: a camera set during a scene
// reaches that renderer at its next scene, and a renderer whose camera did not move between scenes
// keeps drawing with it. Expected: the point (10, 20, -30) less the camera, the orientation being
// the identity.
TEST_F(DeferredRendererTest, EachSceneDrawsWithTheCameraAsItStoodWhenTheSceneBegan)
{
    PixRenSceneContext* other = system->newDeferredRenderer();
    // Reads back the matrix translation, which is the point less the camera: (10, 20, -30) - (1,
    // 2, 3) = (9, 18, -33).
    auto translationOf = [](PixRenSceneContext* context) {
        context->renderer()->setTransform(Triple(10, 20, -30), FastOri::identity(), 1.0);
        RenMatrixHolder m;
        context->renderer()->getMatrix(&m);
        return Triple(m.matrix.element(3, 0), m.matrix.element(3, 1), m.matrix.element(3, 2));
    };
    auto setCamera = [this](const Triple& at) { system->view()->setCamera(&at, &FastOri::identity()); };
    // One action, then the renderer to measure after it and the translation expected from it.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        PixRenSceneContext* context;
        Triple expected;
    };
    // The steps build on each other and cannot be reordered. The second sets the camera to (4, 0,
    // 0) and still expects (9, 18, -33); only the third, which begins a new scene, sees (6, 20,
    // -30).
    const Step steps[] = {
        {"first scene at (1, 2, 3)", [&] { scene->endScene(); setCamera(Triple(1, 2, 3)); scene->beginScene(); },
         scene, Triple(9, 18, -33)},
        {"the camera moves during the scene", [&] { setCamera(Triple(4, 0, 0)); }, scene, Triple(9, 18, -33)},
        {"the next scene takes it", [&] { scene->endScene(); scene->beginScene(); }, scene, Triple(6, 20, -30)},
        {"a scene with the camera unmoved", [&] { scene->endScene(); scene->beginScene(); }, scene,
         Triple(6, 20, -30)},
        {"another renderer's first scene", [&] { other->beginScene(); }, other, Triple(6, 20, -30)},
        {"the camera moves back to where it was", [&] {
             // The first renderer's scene stays open through this change, and the last step checks
             // that its next scene picks the camera up.
             other->endScene();
             setCamera(Triple(1, 2, 3));
             other->beginScene();
         },
         other, Triple(9, 18, -33)},
        {"and the first renderer follows", [&] { scene->endScene(); scene->beginScene(); }, scene,
         Triple(9, 18, -33)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        const Triple t = translationOf(step.context);
        // Exact comparison works because these small whole numbers have exact float values.
        EXPECT_EQ(step.expected.x(), t.x());
        EXPECT_EQ(step.expected.y(), t.y());
        EXPECT_EQ(step.expected.z(), t.z());
    }
    // TearDown knows only the fixture's scene, so the second renderer is deleted here.
    other->deleteMe();
}

}  // namespace
