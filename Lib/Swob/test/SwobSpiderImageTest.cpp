// The configuration spider drawn by the immediate renderer on Mesa's llvmpipe, compared with its
// committed golden picture, and its colour and extent read back from the pixels.
#include "Swob/SwobConfigurationSpider.h"

#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int W = 160;
constexpr int H = 120;

TEST(SwobSpiderImage, MagentaSpiderOnLlvmpipe)
{
    RenReferenceRig rig;
    const std::string why = rig.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    RenderSystem* system = rig.system();
    PixRenView* view = system->view();
    SetRenReferenceCamera(view);
    view->setNearFar(0.5, 100);
    view->setFieldOfView(60);
    PixRenSceneContext* scene = system->newImmediateRenderer();
    std::unique_ptr<SwobConfigurationSpider> spider(NewSwobConfigurationSpider());
    spider->setSpiderColor(0xFF00FF);
    ASSERT_TRUE(system->beginFrame());
    view->clearColorAndDepth(0x000000);
    scene->beginScene();
    scene->setTint(0xFFFFFF);
    PixRenderer* r = scene->renderer();
    r->setLightingMode(0);
    // Counter 8: a turn of 45 degrees and the scale 1.46875; 20 in front of the camera.
    EXPECT_EQ(spider->drawConfigurationSpider(r, 8, Triple(0, 0, -22)), 0);
    scene->endScene();
    system->endFrame();
    const std::vector<u8> pixels = rig.readWindow();
    scene->deleteMe();
    ASSERT_EQ(pixels.size(), size_t(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(pixels, W, H, "/tmp/swob-spider.png");

    // Only black and magenta; the figure is centred on the view's middle.
    int lit = 0, left = W, right = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const u8* p = &pixels[(size_t(y) * W + x) * 4];
            EXPECT_EQ(p[1], 0) << x << "," << y;
            EXPECT_EQ(p[0], p[2]) << x << "," << y;
            if (p[0] > 128) {
                ++lit;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    EXPECT_GT(lit, 100);
    EXPECT_NEAR((left + right) / 2.0, W / 2.0, 2.0);
    EXPECT_EQ(CompareWithGolden(pixels, W, H, "spider"), "");
}

} // namespace
