// A glob drawn on Mesa's llvmpipe: its placeholder while it loads, and its block at two distances
// (two levels of detail), compared with committed pictures and read back from the pixels.
#include "GlobEditRig.h"
#include "GlobTableGeometry.h"
#include "Som/test/SomBlockOnlyRenderable.h"

#include "GlobImmediateFrame.h"
#include "GoldenImage.h"
#include "PeerSkip.h"
#include "PlainGlPicture.h"
#include "RenReferenceRig.h"
#include "SomLoadRig.h"
#include "Env/EnvAccessors.h"
#include "Ren/RenGeometryAggregator.h"
#include "TimeApi/PoVirtTimeClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int W = 160;
constexpr int H = 120;

// Draws each block as a square of side 8 in its transform's plane, coloured by the geometry of
// the record: 10 red, 11 green, 12 blue, 13 white.
class SquareRenderable final : public SomBlockOnlyRenderable
{
public:
    void drawBlock(PixRenderer* r, PixMaterial* const*, u32, const Mat4Float& t, const Mat4Float&,
                   const GlobDrawRecord& record, int) override
    {
        static const u32 colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
        r->setColor(colours[std::clamp(record.geometry - 10, 0, 3)]);
        r->setCullBackFaces(false);
        Triple p[4];
        const double corners[4][2] = {{-4, -4}, {4, -4}, {4, 4}, {-4, 4}};
        for (int i = 0; i < 4; ++i)
            p[i] = Triple(corners[i][0] * t.element(0, 0) + corners[i][1] * t.element(1, 0) + t.element(3, 0),
                          corners[i][0] * t.element(0, 1) + corners[i][1] * t.element(1, 1) + t.element(3, 1),
                          corners[i][0] * t.element(0, 2) + corners[i][1] * t.element(1, 2) + t.element(3, 2));
        r->drawQuad(p[0], p[1], p[2], p[3]);
    }
    u32 listDrawItems(const GlobDrawRecord&, PixMaterial* const*, u32, SomDrawItem*, u32) override { return 0; }
};

struct Pixel
{
    int r, g, b;
    bool operator==(const Pixel&) const = default;
};

Pixel At(const std::vector<u8>& rgba, int x, int y)
{
    const u8* p = &rgba[(size_t(y) * W + x) * 4];
    return {p[0], p[1], p[2]};
}

// The horizontal extent of the lit pixels (any channel above 64).
int LitWidth(const std::vector<u8>& rgba)
{
    int left = W, right = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Pixel p = At(rgba, x, y);
            if (p.r > 64 || p.g > 64 || p.b > 64) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    return right < left ? 0 : right - left + 1;
}

} // namespace

// A headless window on llvmpipe with an immediate renderer of its render system.
class GlobDrawImage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = gl.open(W, H);
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
        system = gl.system();
        scene = system->newImmediateRenderer();
    }
    void TearDown() override
    {
        if (scene)
            scene->deleteMe();
    }
    // Deleted before the objects that draw with it.
    void releaseScene()
    {
        scene->deleteMe();
        scene = nullptr;
    }

    std::vector<u8> drawModelBlocks(bool frozen);
    std::vector<u8> plainGlModelBlocks();
    void expectLikePlainGl(bool frozen, const std::string& stem);

    RenReferenceRig gl;
    RenderSystem* system = nullptr;
    PixRenSceneContext* scene = nullptr;
};

TEST_F(GlobDrawImage, PlaceholderAndTwoLevelsOnLlvmpipe)
{
    PixRenView* view = system->view();

    GlobEditRig rig;
    ViewerSubviewableDesc desc;
    desc.skipGrowth = 1;
    rig.glob->setSubviewableDesc(&desc);
    rig.glob->setRenderer(scene->renderer());
    TableGeometry geometry;
    geometry.families[0] = {10, 11, 12, 13};
    SquareRenderable renderable;
    ASSERT_NE(rig.add(GlobTestBlock(u"a.bubl")), nullptr);
    rig.layout->endLayoutEdit(false); // the pose follows setPose again
    rig.glob->setRunMode(RunModeOperating);

    // The view is set for each frame.
    auto frame = [&](const Triple& position) {
        rig.glob->setPose(position, FastOri::identity());
        EXPECT_TRUE(system->beginFrame());
        SetRenReferenceCamera(view);
        view->setNearFar(0.5, 200);
        view->setFieldOfView(60);
        view->clearColorAndDepth(0x000000);
        scene->beginScene();
        scene->setTint(0xFFFFFF);
        scene->renderer()->setLightingMode(0);
        rig.glob->draw();
        scene->endScene();
        system->endFrame();
        return gl.readWindow();
    };

    const std::vector<u8> placeholder = frame(Triple(0, -1.5, -1.2));
    RecordingSom* model = rig.models.made.at(0).get();
    model->geometryAnswer = &geometry;
    model->renderableAnswer = &renderable;
    model->becomeReady();
    frame(Triple(0, 0, -22)); // the first frame after loading is drawn at scale 0
    const std::vector<u8> near = frame(Triple(0, 0, -22));
    const std::vector<u8> far = frame(Triple(0, 0, -100));
    releaseScene();
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS")) {
        SavePng(placeholder, W, H, "/tmp/glob-placeholder.png");
        SavePng(near, W, H, "/tmp/glob-near.png");
        SavePng(far, W, H, "/tmp/glob-far.png");
    }
    // The placeholder 1.5 above the glob: (240, 208, 128), over black at opacity 128 when the
    // renderer blends, whole when it does not.
    const Pixel centre = At(placeholder, W / 2, H / 2);
    const double a = centre.r / 240.0;
    EXPECT_GE(a, 0.45);
    EXPECT_NEAR(centre.g, 208 * a, 3);
    EXPECT_NEAR(centre.b, 128 * a, 3);
    EXPECT_EQ(At(placeholder, 2, 2), (Pixel{0, 0, 0}));
    // At 22 the block is at level 0 (red), at 100 at level 1 (green); 8 wide.
    EXPECT_EQ(At(near, W / 2, H / 2), (Pixel{255, 0, 0}));
    EXPECT_EQ(At(far, W / 2, H / 2), (Pixel{0, 255, 0}));
    const double pixelsPerUnitAtOne = (W / 2.0) / std::tan(30.0 * 3.14159265358979 / 180.0);
    EXPECT_NEAR(LitWidth(near), 8.0 / 22.0 * pixelsPerUnitAtOne, 2.0);
    EXPECT_NEAR(LitWidth(far), 8.0 / 100.0 * pixelsPerUnitAtOne, 2.0);
    // The renderer's ball has few sides: between its width across the flats and across the corners.
    const double ball = 0.2 / 1.2 * pixelsPerUnitAtOne;
    EXPECT_GE(LitWidth(placeholder), 0.85 * ball - 1.0);
    EXPECT_LE(LitWidth(placeholder), ball + 1.0);
    EXPECT_EQ(CompareWithGolden(placeholder, W, H, "glob-placeholder"), "");
    EXPECT_EQ(CompareWithGolden(near, W, H, "glob-near"), "");
    EXPECT_EQ(CompareWithGolden(far, W, H, "glob-far"), "");
}

// The squares model with its render buffers: family f is the quad (0,0,0) (s,1,0) (s,0,s)
// (0,1,s), s = f + 1, as triangles 0 1 2 and 0 2 3. One block of each family, the glob at 6
// in front of the camera.
const Triple kModelOrigins[2] = {Triple(-2.0, -0.5, 0.0), Triple(0.5, -0.5, 0.0)};
const Triple kModelPose(0.0, 0.0, -6.0);

// The frame of a glob of the two blocks, drawn one by one, or gagged as its frozen batches.
std::vector<u8> GlobDrawImage::drawModelBlocks(bool frozen)
{
    SomLoadRig models;
    models.manager->setVbufFactory(system->vbufFactory());
    models.manager->setGraphicsEnabled(true);
    PoVirtTimeClock clock;
    clock.setTime(100.0);
    SetEventTimeClock(models.env, &clock);
    models.env->setIntegerVariable(GetStringId(u"Gag"), frozen ? 1 : 0, true);
    PoxRenGeometryAggregator* aggregator = NewRenGeometryAggregator();
    aggregator->setVbufFactory(system->vbufFactory());
    aggregator->setRunMode(RunModeOperating);
    GlobTestOwner owner;
    ViewerSubviewableDesc desc;
    desc.skipGrowth = 1;
    desc.eyeDistance = 6.0;
    Glob* glob = NewDrawnGlob(&owner, models.env, &models.materials, &desc, scene);
    glob->setGeometryAggregator(aggregator->aggregator());
    for (u32 family : {0u, 1u}) {
        GlobBlockDesc d = GlobTestBlock(u"blocks.model", family);
        d.transform1.setElement(3, 0, float(kModelOrigins[family].x()));
        d.transform1.setElement(3, 1, float(kModelOrigins[family].y()));
        d.transform2 = d.transform1;
        EXPECT_NE(glob->addBlock(d, 0, 0), nullptr);
    }
    glob->setPose(kModelPose, FastOri::identity());
    glob->setRunMode(RunModeOperating);
    models.settle();
    glob->step();
    EXPECT_TRUE(glob->isLoaded());
    EXPECT_EQ(glob->frozenBatchesBuilt(), frozen);

    auto frame = [&] { EXPECT_TRUE(DrawGlobFrame(system, scene, glob, 0x404040)); };
    frame(); // the first frame after loading is drawn at scale 0
    frame();
    std::vector<u8> image = gl.readWindow();
    glob->releaseFrozenBatches();
    releaseScene();
    glob->setRunMode(RunModeFrozen);
    glob->clear();
    delete glob;
    aggregator->setRunMode(RunModeFrozen);
    aggregator->deleteMe();
    return image;
}

// The same triangles in world coordinates through fixed-function OpenGL: a 60-degree horizontal
// field of view, the camera at the origin looking down -z, white, unlit and two-sided.
std::vector<u8> GlobDrawImage::plainGlModelBlocks()
{
    BeginPlainGlPicture(gl, W, H);
    RenGl.glBegin(GL_TRIANGLES);
    for (u32 family : {0u, 1u}) {
        const double s = family + 1.0;
        const Triple c[4] = {{0, 0, 0}, {s, 1, 0}, {s, 0, s}, {0, 1, s}};
        const Triple& o = kModelOrigins[family];
        for (int k : {0, 1, 2, 0, 2, 3})
            RenGl.glVertex3d(c[k].x() + o.x() + kModelPose.x(), c[k].y() + o.y() + kModelPose.y(),
                             c[k].z() + o.z() + kModelPose.z());
    }
    RenGl.glEnd();
    return PlainGlPictureRead(gl);
}

// Covered: not the clear colour. The two agree but for a few pixels along the edges, and both
// are white (unlit) in the middle of the wide block's quad.
static void ExpectSameCoverage(const std::vector<u8>& ours, const std::vector<u8>& reference)
{
    const int oursCovered = PlainGlCoveredCount(ours, W, H);
    const int referenceCovered = PlainGlCoveredCount(reference, W, H);
    const int differing = PlainGlDiffering(ours, reference, W, H);
    EXPECT_GT(referenceCovered, 300);
    EXPECT_NEAR(oursCovered, referenceCovered, referenceCovered / 50);
    EXPECT_LE(differing, referenceCovered / 25);
    EXPECT_EQ(At(ours, W / 2 + 18, H / 2), At(reference, W / 2 + 18, H / 2));
}

// The glob's frame against the plain OpenGL one, saved as PNG files of the given stem on request.
void GlobDrawImage::expectLikePlainGl(bool frozen, const std::string& stem)
{
    const std::vector<u8> ours = drawModelBlocks(frozen);
    const std::vector<u8> reference = plainGlModelBlocks();
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS")) {
        SavePng(ours, W, H, (stem + ".png").c_str());
        SavePng(reference, W, H, (stem + "-gl.png").c_str());
    }
    ExpectSameCoverage(ours, reference);
}

TEST_F(GlobDrawImage, LoadedModelBlocksCoverWhatPlainOpenGlDrawsOfTheirTriangles)
{
    expectLikePlainGl(false, "/tmp/glob-model");
}

// Frozen batches start from the renderer's default states (lit, back faces culled): the buffers'
// own properties must reach them, or the blocks draw dark and lose their back-facing triangles.
TEST_F(GlobDrawImage, FrozenBatchesCoverWhatPlainOpenGlDrawsOfTheirTriangles)
{
    expectLikePlainGl(true, "/tmp/glob-frozen");
}
