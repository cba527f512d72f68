// Render blocks drawn on Mesa's llvmpipe: the ground seen straight down from 25 km, 5 m and 200 km,
// painted as a checker of blocks, against golden pictures.
#include "TerrainRen/TerrainGlBlocks.h"
#include "TerrainRen/TerrainLevelRange.h"

#include "Ren/PixRenderer.h"

#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"
#include "TerrainRenTestDb.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int W = 96;
constexpr int H = 64;
constexpr u16 Brown = (20 << 11) | (12 << 6) | (4 << 1) | 1;

// The ground straight below a camera aboveSphere over face 0's centre (the ground is flat at 100).
std::vector<u8> DrawFrom(double aboveSphere, int checkerLevel, std::string* why, u16 checkerColour,
                         bool streams = true)
{
    RenReferenceRig gl;
    *why = gl.open(W, H);
    if (!why->empty())
        return {};
    RenderSystem* system = gl.system();
    PixRenSceneContext* scene = system->newImmediateRenderer();
    TerrainRenTestDb db;
    TerrainRenTestDb::flat = true;
    db.checker = true;
    db.checkerColour = checkerColour;
    db.checkerLevel = checkerLevel;
    std::vector<u8> picture;
    {
        TerrainTestTextures textures(system->textureFactory());
        TerrainGlBlocks blocks(system->vbufFactory(), textures.manager(), 64);
        VirtualClock clock;
        TerrainBlockStore store(&db, &blocks, &clock);
        store.buildPools(2);
        const float light[3] = {1.0f, 0.0f, 0.0f};  // travelling +x
        store.setSpaceViewLight(light);
        Triple camera;
        EarthCubeFaceToWorld(CubeFacePoint{0, 1 << 29, 1 << 29}, aboveSphere, &camera);  // on the z axis
        store.setCamera(camera);
        for (int i = 0; i < 5000 && store.busy(); ++i)
            store.buildingStep(1.0);
        const TerrainDepthRanges depth = TerrainDepthRangesAt(camera.length());
        blocks.setColourStreams(streams && camera.length() >= 6050000);
        std::vector<TerrainRenderBlock*> first, second;
        store.traverse(camera, depth.nearPlane, depth.farThreshold, &first, &second);
        if (system->beginFrame()) {
            PixRenView* view = system->view();
            view->setCamera(&camera, &FastOri::identity());  // looking down -z, at the ground
            view->setNearFar(depth.nearPlane, depth.farPlane);
            view->setFieldOfView(60);
            view->clearColorAndDepth(0xB0C0FF);
            scene->beginScene();
            scene->setTint(0xFFFFFF);
            PixRenderer* r = scene->renderer();
            r->resetState();
            r->setCullBackFaces(false);
            r->setDrawMode(RenDrawModeOpaque);
            r->setLightingMode(0);
            r->setColor(0xFFFFFF);
            blocks.draw(r, first);
            // The near pass: from the view's near distance to the far threshold.
            scene->endScene();
            view->setNearFar(0.5, depth.farThreshold);
            scene->beginScene();
            r = scene->renderer();
            r->resetState();
            r->setCullBackFaces(false);
            r->setDrawMode(RenDrawModeOpaque);
            r->setLightingMode(0);
            r->setColor(0xFFFFFF);
            blocks.draw(r, second);
            scene->endScene();
            system->endFrame();
            picture = gl.readWindow();
        }
        store.tearDownPools();
    }
    TerrainRenTestDb::flat = false;
    scene->deleteMe();
    RenFlushReleasedBuffers();
    return picture;
}

TEST(TerrainGl, GroundFrom25KmAsACheckerOfBlocks)
{
    std::string why;
    const std::vector<u8> picture = DrawFrom(25000, 12, &why, Brown);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(picture.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(picture, W, H, "/tmp/terrain-25km.png");
    const std::string golden = CompareWithGolden(picture, W, H, "terrain-25km");
    EXPECT_TRUE(golden.empty()) << golden;
}

// 5 above the ground: every drawn block near the camera goes to the second pass, which alone can
// show ground closer than the first pass's near plane of 100.
TEST(TerrainGl, GroundFrom5MetresInTheNearPass)
{
    std::string why;
    const std::vector<u8> picture = DrawFrom(105, 23, &why, Brown);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(picture.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(picture, W, H, "/tmp/terrain-5m.png");
    const std::string golden = CompareWithGolden(picture, W, H, "terrain-5m");
    EXPECT_TRUE(golden.empty()) << golden;
}

// 200 km up the colour streams carry the space-view shading: the light travels along +x, at right
// angles to the ground below, which is drawn at about half brightness (without the streams it
// would be as bright as at 25 km). Fine blocks (level 8 to 10) near the middle show the checker
// of level-10 blocks; the coarser blocks around them are painted plain.
TEST(TerrainGl, GroundFrom200KmShadedFromSpace)
{
    std::string why;
    const std::vector<u8> picture = DrawFrom(200000, 10, &why, Brown);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(picture.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(picture, W, H, "/tmp/terrain-200km.png");
    const std::string golden = CompareWithGolden(picture, W, H, "terrain-200km");
    EXPECT_TRUE(golden.empty()) << golden;
}

TEST(TerrainGl, AWrongPaintFailsTheGolden)
{
    if (std::getenv("ZAMTA_UPDATE_GOLDENS"))
        GTEST_SKIP() << "goldens are being rewritten";
    std::string why;
    // Blue squares in place of the brown ones.
    const std::vector<u8> picture = DrawFrom(25000, 12, &why, (31 << 1) | 1);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(picture.size(), static_cast<size_t>(W * H * 4));
    EXPECT_FALSE(CompareWithGolden(picture, W, H, "terrain-25km").empty());
    // From space without the shading streams.
    const std::vector<u8> unshaded = DrawFrom(200000, 10, &why, Brown, false);
    ASSERT_EQ(unshaded.size(), static_cast<size_t>(W * H * 4));
    EXPECT_FALSE(CompareWithGolden(unshaded, W, H, "terrain-200km").empty());
}

} // namespace
