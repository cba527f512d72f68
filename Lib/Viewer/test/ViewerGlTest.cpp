// The viewer's frames on real pixels (Mesa's llvmpipe): generated viewables (opaque, blended and a
// 2-D overlay) registered through their helpers over a flat textured ground, drawn through the
// window painter's frame sequence, and the veil that hides them.
#include "ViewerGlScene.h"

#include "Ren/PixRenderCore.h"
#include "Ren/TwodRenderer.h"
#include "UiWin32/PiRenUiWindowPainter.h"

#include "GoldenImage.h"
#include "RecordingEventQueue.h"
#include "RenReferenceRig.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int W = ViewerGlSceneWidth, H = ViewerGlSceneHeight;
constexpr u32 kSky = ViewerGlSceneSky;

bool Updating()
{
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    return update != nullptr && std::string(update) == "1";
}

u32 RgbAt(const std::vector<u8>& p, int x, int y) { return ViewerGlSceneRgbAt(p, x, y); }

class ViewerGl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = rig.open(W, H);
        if (!why.empty()) {
            if (std::getenv("CI") != nullptr)
                FAIL() << why;
            GTEST_SKIP() << why;
        }
        scene.start(rig.system()->environment(), rig.system(), rig.control()->renderCore()->textureFactory(), &clock,
                    &queue);
        setup = scene.setup;
    }
    void TearDown() override { scene.stop(); }
    // One frame the way the window painter draws it.
    std::vector<u8> frame()
    {
        PixRenderSystem* system = rig.system();
        EXPECT_TRUE(system->beginFrame());
        PixRenScenePainter* painter = setup->scenePainter();
        EXPECT_TRUE(painter->paintScene(system, 0.0));
        system->endFrame();
        std::vector<u8> pixels = rig.readWindow();
        system->present();
        return pixels;
    }

    RenReferenceRig rig;
    VirtualClock clock{1000.0};
    RecordingEventQueue queue;
    ViewerGlScene scene;
    PixViewerSetup* setup = nullptr;
    ViewerGlQuadViewable& blended = scene.blended;
};

TEST_F(ViewerGl, ViewablesOverTheGroundAndUnderTheOverlay)
{
    const std::vector<u8> scene = frame();
    if (const char* dir = std::getenv("ZAMTA_SCREENSHOT_DIR"))
        SavePng(scene, W, H, std::string(dir) + "/viewer-scene-gl.png");
    EXPECT_EQ(CompareWithGolden(scene, W, H, "viewer_scene"), "");
    // The sky at the top right, the overlay at the top left.
    EXPECT_EQ(RgbAt(scene, W - 4, 4), kSky);
    EXPECT_EQ(RgbAt(scene, 20, 10), 0xF8F8F8u);

    // Without the blended viewable the picture differs from the golden.
    blended.helper->setShown(false, 0.0);
    const std::vector<u8> without = frame();
    if (!Updating()) {
        EXPECT_NE(CompareWithGolden(without, W, H, "viewer_scene"), "");
    }
}

TEST_F(ViewerGl, TheVeilHidesTheWorld)
{
    setup->viewer()->setIgnoringWorld(true);
    const std::vector<u8> veiled = frame();
    for (int y = 0; y < H; y += 7)
        for (int x = 0; x < W; x += 7)
            ASSERT_EQ(RgbAt(veiled, x, y), 0u) << x << "," << y;
    setup->viewer()->setIgnoringWorld(false);
    const std::vector<u8> lifted = frame();
    EXPECT_EQ(RgbAt(lifted, W - 4, 4), kSky);
}

// The veil is a 2-D rectangle at the veil priority: 2-D items of a higher priority (drawn later)
// stay over it, lower ones are hidden under it; the priority can be set. (2-D units are the
// viewport's width: the rectangles span x 80-120 and 16-56, y 80-120 in pixels.)
TEST_F(ViewerGl, TwoDItemsAboveTheVeilPriorityShowOverTheVeil)
{
    struct Hud final : PixViewerHudRenderer
    {
        void renderHud(TwodRenderer* twod) override
        {
            twod->setColor(0xF0F0F0);
            twod->drawRect(0.5f, 0.5f, 0.75f, 0.75f, 0.95f);
            twod->setColor(0x20E020);
            twod->drawRect(0.1f, 0.5f, 0.35f, 0.75f, 0.5f);
        }
    } hud;
    setup->setHudRendererC(&hud);
    setup->viewer()->setIgnoringWorld(true);
    // The 0.95 item at the default 0.91 veil; the 0.5 item under it.
    std::vector<u8> veiled = frame();
    EXPECT_EQ(RgbAt(veiled, 100, 96), 0xF0F0F0u);
    EXPECT_EQ(RgbAt(veiled, 36, 96), 0u);
    EXPECT_EQ(RgbAt(veiled, W - 4, 4), 0u);
    // A veil above both hides both.
    setup->setVeilPriority(0.99f);
    veiled = frame();
    EXPECT_EQ(RgbAt(veiled, 100, 96), 0u);
    EXPECT_EQ(RgbAt(veiled, 36, 96), 0u);
    // Lifted: both show and so does the sky.
    setup->viewer()->setIgnoringWorld(false);
    const std::vector<u8> lifted = frame();
    EXPECT_EQ(RgbAt(lifted, 100, 96), 0xF0F0F0u);
    EXPECT_EQ(RgbAt(lifted, 36, 96), 0x20E020u);
    EXPECT_EQ(RgbAt(lifted, W - 4, 4), kSky);
    setup->setHudRendererC(nullptr);
}

} // namespace
