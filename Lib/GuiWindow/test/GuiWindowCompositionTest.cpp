// Two overlapping windows of equal rank and a translucent HUD, drawn by the manager through the
// 2-D drawing face and composed on the CPU the way the overlay draws: the raised older window in
// front, the HUD mixed at translucency 192.
#include "Gui/ImageCompare.h"
#include "RecordingTextureFactory.h"
#include "WindowScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The overlay's blend of each channel: source at alpha a over the destination.
u32 Mix(u32 src, u32 dst, double a)
{
    u32 out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const double s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        out |= static_cast<u32>(std::lround(s * a + d * (1.0 - a))) << shift;
    }
    return out;
}

TEST(GuiWindowComposition, RaisedOlderWindowInFrontAndATranslucentHud)
{
    RecordingTextureFactory factory;
    RecordingGui2dRenderer renderer;
    WindowScene scene(320, 240, &factory, &renderer);
    PiGuiWindowStandard* a = scene.window(20, 20, 120, 80, 0xFFFFFF, true);
    scene.window(80, 60, 150, 160, 0x336699, false);
    // Equal ranks: the newer is in front until the older is raised.
    scene.manager()->setTopMostWindow(a->myGuiWindow());
    scene.hud(-10, -10, 100, 30);

    scene.manager()->render();
    ASSERT_EQ(3u, renderer.quads.size());
    const CpuCompositor picture = scene.compose(renderer.quads);
    ImageCompare::WritePng("/tmp/h71-composition.png", 320, 240, picture.rgb());

    EXPECT_EQ(0xFFFFFFu, picture.at(30, 60));    // A alone
    EXPECT_EQ(0x000080u, picture.at(22, 22));    // A's title bar
    EXPECT_EQ(0xFFFFFFu, picture.at(100, 90));   // A over B
    EXPECT_EQ(0x336699u, picture.at(150, 120));  // B alone
    EXPECT_EQ(0x000000u, picture.at(5, 5));      // nothing
    // The HUD is at (320 - 10 - 100, 240 - 10 - 30) = (210, 200).
    const double alpha = 192.0 / 255.0;
    EXPECT_EQ(Mix(0x404040, 0x000000, alpha), picture.at(260, 215));  // HUD over nothing
    EXPECT_EQ(Mix(0x404040, 0x336699, alpha), picture.at(220, 215));  // HUD over B
    EXPECT_EQ(Mix(0xC0FFC0, 0x336699, alpha), picture.at(211, 201));  // HUD text over B
}

}  // namespace
