// A text button drawn through the renderer's 2-D overlay on Mesa's llvmpipe: the frame shows the
// button's looks where its edges put it, over the cleared view.
#include "Twodui/TwoduiButtonManager.h"

#include "Font/test/FontTestFonts.h"
#include "Ren/TwodRenderer.h"
#include "Tex/TexAssetManager.h"

#include "GoldenImage.h"
#include "RenReferenceRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int W = 640;
constexpr int H = 480;
constexpr u32 Clear = 0x303030;
// Channels of 0 or 31 in five bits read back exactly.
constexpr u32 Face = 0x0000F8;

u32 At(const std::vector<u8>& rgba, int x, int y)
{
    const u8* p = rgba.data() + (static_cast<size_t>(y) * W + x) * 4;
    return (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2];
}

TEST(TwoduiButtonGl, ATextButtonShowsItsLooksOverTheView)
{
    RenReferenceRig rig;
    const std::string why = rig.open(W, H);
    ASSERT_EQ(why, "");
    PinTestFonts();
    // The overlay's aspect comes from the view's size.
    rig.system()->twodRenderer()->refreshScreenSize();
    TwodRendererButtonOverlay overlay(rig.system()->twodRenderer());
    ASSERT_FLOAT_EQ(overlay.aspect(), 0.75f);
    PixTwoduiButtonManager* buttons = NewTwoduiButtonManager();
    buttons->setTwodRenderer(&overlay);
    // The texture asset manager's factory over the render core's.
    PoxTexAssetManager* textures = NewTexAssetManager();
    textures->setTextureFactory(rig.control()->renderCore()->textureFactory());
    buttons->setTextureFactory(textures->texTextureFactory());
    buttons->setRunMode(3);
    TwodButtonDesc* b = buttons->addTwodTextButton(u"Go", Face, TwodButtonPlacementCentre, nullptr);
    ASSERT_NE(b, nullptr);

    // 640 wide: one virtual unit is one pixel; the centre row of a 4:3 view.
    const int left = static_cast<int>(std::lround(b->left * W));
    const int top = static_cast<int>(std::lround(b->top * W));
    const int right = static_cast<int>(std::lround(b->right * W));
    const int bottom = static_cast<int>(std::lround(b->bottom * W));
    EXPECT_EQ(left, (640 - b->width) / 2);
    EXPECT_EQ(top, (480 - b->height) / 2);
    ASSERT_GT(b->width, 10);
    ASSERT_GT(b->height, 6);

    const auto frame = [&] {
        rig.system()->beginFrame();
        rig.system()->clearColorAndDepth(Clear);
        buttons->renderTwodButtons();
        rig.system()->endFrame();
        RenGl.glFinish();
        return rig.readWindow();
    };
    struct Probe
    {
        int x, y;
        u32 rgb;
    };
    const auto check = [&](const std::vector<u8>& rgba, const std::vector<Probe>& probes, const char* look) {
        for (const Probe& p : probes) {
            char where[96];
            std::snprintf(where, sizeof where, "%s at %d,%d: %06X", look, p.x, p.y, At(rgba, p.x, p.y));
            EXPECT_EQ(At(rgba, p.x, p.y), p.rgb) << where;
        }
    };
    // Normal look: white top and left, black bottom and right, the face colour inside (left of
    // the label), the view around it.
    const std::vector<u8> normal = frame();
    if (const char* dir = std::getenv("ZAMTA_SCREENSHOT_DIR"))
        SavePng(normal, W, H, std::string(dir) + "/text-button-gl.png");
    check(normal,
          {{left, top, 0xFFFFFF},
           {left + 5, top, 0xFFFFFF},
           {left, top + 4, 0xFFFFFF},
           {right - 1, top + 4, 0x000000},
           {left + 4, bottom - 1, 0x000000},
           {left + 2, top + 2, 0x0000FF},
           {left - 1, top + 4, Clear},
           {right, top + 4, Clear},
           {left + 4, top - 1, Clear},
           {left + 4, bottom, Clear}},
          "normal");

    // Pressed look: black top and left, white bottom and right.
    b->look = TwodButtonLookPressed;
    check(frame(),
          {{left, top + 4, 0x000000},
           {left + 5, top, 0x000000},
           {right - 1, top + 4, 0xFFFFFF},
           {left + 4, bottom - 1, 0xFFFFFF},
           {left + 3, top + 3, 0x0000FF}},
          "pressed");

    // Look 4 draws nothing.
    b->look = TwodButtonLookHidden;
    check(frame(), {{left + 2, top + 2, Clear}, {left, top, Clear}}, "hidden");

    buttons->removeTwodButton(b);
    buttons->deleteMe();
    textures->deleteMe();
}

}  // namespace
