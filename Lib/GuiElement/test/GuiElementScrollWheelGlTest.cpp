// The scroll wheel over the view drawn by the render system's 2-D renderer on Mesa's llvmpipe
// (surfaceless EGL): after sliding in, its picture covers its rectangle and nothing else.
#include "GuiElement/GuiElementScrollWheel.h"
#include "GuiElementTestAssets.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/ImageCompare.h"
#include "PeerSkip.h"
#include "Ren/TwodRenderer.h"
#include "RenReferenceRig.h"
#include "Tex/TexAssetManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Renders a wheel through the real 2-D renderer into a 320 by 240 off-screen window and compares
// each pixel with a known colour. The wheel's frames come from solid PNGs in a fake file system,
// pass through the texture manager, and reach the renderer through the overlay object. Drawing
// frames is what moves the slide along, so the test loops until the wheel reports that it is shown
// and then reads the window back once.
constexpr int W = 320;
constexpr int H = 240;

struct NoLimits final : PiGuiElementScrollerUser
{
    void onScrollPositionChanged(int) override {}
    int maximumScrollPosition() override { return 1000; }
    int minimumScrollPosition() override { return 0; }
};

TEST(ScrollWheelGl, TheSlidInWheelCoversItsRectangleOnLlvmpipe)
{
    RenReferenceRig rig;
    // An empty string means the rig opened; otherwise it holds the reason, and the test is
    // skipped.
    const std::string why = rig.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    GuiElementTestAssets assets;
    // Every frame's picture is one colour: red 0x20, green 0x90, blue 0xC0.
    for (int i = 0; i < GuiScrollWheelFrames; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "/resources/Wheel/wheel_%02d.png", i + 1);
        assets.fs.putFile(std::u16string(name, name + std::char_traits<char>::length(name)),
                          SolidPng(16, 100, 0x20, 0x90, 0xC0));
    }
    PoxTexAssetManager* textures = NewTexAssetManager();
    textures->setEventQueue(assets.vq.queue());
    textures->setTextureFactory(rig.control()->renderCore()->textureFactory());
    textures->setRunMode(RunModeOperating);
    PoGuiScrollWheelTwodOverlay* overlay = NewGuiScrollWheelTwodOverlay(rig.system()->twodRenderer());
    FakeFocusDistributor focus;
    NoLimits limits;
    PoGuiElementScrollWheel* wheel = NewGuiElementScrollWheel();
    wheel->setGraAssetManager(assets.assets());
    wheel->setUiFocusDistributor(&focus);
    wheel->setEventQueue(assets.vq.queue());
    wheel->setGuiElementScrollerUser(&limits);
    wheel->setGrasterFormat(6);
    wheel->setHostingMode(GuiScrollWheelHostOverlay);
    wheel->setTexAssetManager(textures->manager());
    wheel->setTwodRenderer(overlay);
    wheel->setOverlayScale(W);  // the 2-D renderer's unit is the view's width
    wheel->setViewClientWidth(W);
    wheel->setWidth(16);
    wheel->setHeight(100);
    wheel->setRunMode(RunModeOperating);
    wheel->setOverlayPosition(40, 60);  // hides past the right edge
    assets.vq.advance(0);
    wheel->hideOrShow(false, 0);
    std::vector<u8> frame;
    for (int i = 0; i < 40; ++i) {
        // Sampled before drawing, so the frame read back is one drawn wholly in the shown state,
        // not the last sliding one.
        const bool last = wheel->overlayState() == GuiScrollWheelShown;
        ASSERT_TRUE(rig.system()->beginFrame());
        rig.system()->clearColorAndDepth(0x000000);
        wheel->drawOverlay();
        rig.system()->endFrame();
        if (last) {
            frame = rig.readWindow();
            break;
        }
    }
    // If the wheel is not shown within 40 frames, nothing was read and the size is 0. Asserting
    // here also keeps the pixel lookups below in bounds.
    ASSERT_EQ(frame.size(), static_cast<size_t>(W) * H * 4);
    if (const char* dir = std::getenv("ZAMTA_SHOT_DIR")) {
        std::vector<u8> rgb;
        for (size_t i = 0; i < frame.size(); i += 4)
            rgb.insert(rgb.end(), {frame[i], frame[i + 1], frame[i + 2]});
        ImageCompare::WritePng(std::string(dir) + "/wheel-overlay.png", W, H, rgb);
    }
    auto at = [&](int x, int y) {
        const u8* p = &frame[(static_cast<size_t>(y) * W + x) * 4];
        return static_cast<u32>(p[0]) << 16 | static_cast<u32>(p[1]) << 8 | p[2];
    };
    int inside = 0, outside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Half-open on both axes: 16 columns from 40 to 55 and 100 rows from 60 to 159.
            const bool in = x >= 40 && x < 56 && y >= 60 && y < 160;
            // The counters go up only for wrong pixels, and only the first five on each side are
            // printed, so a wholly wrong picture does not flood the log.
            if (at(x, y) != (in ? 0x2090C0u : 0u) && (in ? ++inside : ++outside) <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << at(x, y);
        }
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(outside, 0);

    // Stopping the wheel gives up its overlay texture, so it comes before the overlay and the
    // texture manager are deleted.
    wheel->setRunMode(RunModeReboot);
    wheel->deleteMe();
    overlay->deleteMe();
    textures->checkPurge();
    textures->deleteMe();
}

}  // namespace
