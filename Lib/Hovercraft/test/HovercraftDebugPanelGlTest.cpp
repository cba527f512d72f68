// The debug number panel drawn by the render system's 2-D renderer on Mesa's llvmpipe (surfaceless
// EGL), compared with its golden: one panel unit is one pixel of an 800-pixel-wide view.
#include "Hovercraft/HovercraftDebugPanel.h"

#include "GoldenImage.h"
#include "PeerSkip.h"
#include "Ren/TwodRenderer.h"
#include "RenReferenceRig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

namespace {

constexpr int W = 800;
constexpr int H = 120;
// The panel's area: x 596 to 750, y 16 to 120.
constexpr int X0 = 590, Y0 = 10, CW = 170, CH = 110;

std::vector<u8> Draw(RenReferenceRig& rig, const double* values, int count, HovercraftDebugPanel* panel)
{
    for (int i = 0; i < count; ++i) {
        panel->values[i] = values[i];
        panel->shown[i] = true;
    }
    EXPECT_TRUE(rig.system()->beginFrame());
    rig.system()->clearColorAndDepth(0x406080);
    TwodRenderer* twod = rig.system()->twodRenderer();
    twod->refreshScreenSize();
    panel->draw(twod);
    rig.system()->endFrame();
    const std::vector<u8> frame = rig.readWindow();
    std::vector<u8> crop;
    for (int y = Y0; y < Y0 + CH; ++y)
        crop.insert(crop.end(), frame.begin() + (static_cast<size_t>(y) * W + X0) * 4,
                    frame.begin() + (static_cast<size_t>(y) * W + X0 + CW) * 4);
    return crop;
}

TEST(HovercraftDebugPanelGl, DigitsSignsPointsAndLettersOnLlvmpipe)
{
    RenReferenceRig rig;
    const std::string why = rig.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    const double values[] = {12.5, -0.0000004, -0.25, std::numeric_limits<double>::infinity()};
    HovercraftDebugPanel panel;
    const std::vector<u8> picture = Draw(rig, values, 4, &panel);
    EXPECT_EQ(panel.cursorY, 100);  // four lines
    EXPECT_EQ(panel.cursorX, 600);
    EXPECT_EQ(CompareWithGolden(picture, CW, CH, "hovercraft_debug_panel"), "");

    // A changed digit is seen (not while the goldens are being rewritten).
    if (const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS"); update && std::string(update) == "1")
        return;
    const double other[] = {12.6, -0.0000004, -0.25, std::numeric_limits<double>::infinity()};
    HovercraftDebugPanel changed;
    EXPECT_NE(CompareWithGolden(Draw(rig, other, 4, &changed), CW, CH, "hovercraft_debug_panel"), "");
}

TEST(HovercraftDebugPanelGl, WithNothingShownOnlyTheBackgroundStrip)
{
    RenReferenceRig rig;
    const std::string why = rig.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    HovercraftDebugPanel panel;
    const std::vector<u8> picture = Draw(rig, nullptr, 0, &panel);
    EXPECT_EQ(panel.cursorY, 20);
    // Rows 16 to 19 of the crop hold the background (x 596 to 745 of the view), darker than the
    // clear colour; the rest keeps it.
    auto at = [&](int x, int y) { return &picture[(static_cast<size_t>(y - Y0) * CW + (x - X0)) * 4]; };
    EXPECT_LT(at(650, 17)[2], 0x80 - 0x20);
    EXPECT_EQ(at(650, 30)[2], 0x80);
    EXPECT_EQ(at(592, 17)[2], 0x80);
}

}  // namespace
