// The dimmed view and the veil on real pixels: the GUI manager draws through the 2-D renderer of
// a render system on Mesa's llvmpipe over a view cleared to one colour.
#include "GuiMan/GuiMan1.h"
#include "GuiMan/GuiManTwodOverlay.h"
#include "GuiMan/GuiManVeil.h"

#include "GoldenImage.h"
#include "RenReferenceRig.h"
#include "VirtualClock.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "ZamtaRequestApi/Request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int W = 64, H = 48;
constexpr u32 kViewColor = 0xC08040;

// While goldens are rewritten a comparison writes its picture, so wrong pictures are not compared.
bool Updating()
{
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    return update != nullptr && std::string(update) == "1";
}

struct Foreground final : PixGuiManForeground
{
    bool programActive() override { return active; }
    bool active = true;
};

class GuiManOverlayGl : public ::testing::Test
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
        store = NewHashingEnvironment();
        SetEventTimeClock(store->environment(), &clock);
        gui = NewGuiMan1();
        gui->setEnvironment(store->environment());
        gui->setForeground(&foreground);
        overlay = new GuiManTwodOverlay(rig.system()->twodRenderer());
        gui->setOverlay(overlay);
        gui->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        if (gui != nullptr)
            gui->deleteMe();
        delete overlay;
        if (store != nullptr)
            store->deleteMe();
    }
    // One frame: the view cleared, then the GUI manager's overlays.
    std::vector<u8> frame()
    {
        EXPECT_TRUE(rig.system()->beginFrame());
        rig.system()->view()->clearColorAndDepth(kViewColor);
        gui->render();
        rig.system()->endFrame();
        return rig.readWindow();
    }
    static u32 rgbAt(const std::vector<u8>& p, int x, int y)
    {
        const u8* q = &p[(static_cast<size_t>(y) * W + x) * 4];
        return static_cast<u32>(q[0]) << 16 | static_cast<u32>(q[1]) << 8 | q[2];
    }
    // Each channel of a multiplied by b's, over 255.
    static u32 multiplied(u32 a, u32 b)
    {
        u32 out = 0;
        for (int shift : {0, 8, 16})
            out |= (((a >> shift) & 0xFF) * ((b >> shift) & 0xFF) / 255) << shift;
        return out;
    }
    static void expectNear(u32 got, u32 want)
    {
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 2)
                << std::hex << got << " vs " << want;
    }

    RenReferenceRig rig;
    VirtualClock clock;
    Foreground foreground;
    PoxHashingEnvironment* store = nullptr;
    GuiManTwodOverlay* overlay = nullptr;
    GuiMan1* gui = nullptr;
};

TEST_F(GuiManOverlayGl, AnInactiveProgramDimsTheWholeView)
{
    const std::vector<u8> active = frame();
    expectNear(rgbAt(active, 0, 0), kViewColor);
    foreground.active = false;
    const std::vector<u8> dimmed = frame();
    for (auto [x, y] : {std::pair{0, 0}, std::pair{W - 1, H - 1}, std::pair{W / 2, H / 2}})
        expectNear(rgbAt(dimmed, x, y), multiplied(kViewColor, 0x737390));
    EXPECT_EQ(CompareWithGolden(dimmed, W, H, "dimmed_view"), "");
    // The undimmed view is not taken for the dimmed one.
    if (!Updating()) {
        EXPECT_NE(CompareWithGolden(active, W, H, "dimmed_view"), "");
    }
}

TEST_F(GuiManOverlayGl, TheVeilDarkensTheViewByItsOpacity)
{
    PixGuiManVeilRequest* r = gui->veilManager()->newVeilRequest();
    r->setFadeInTime(4);
    r->setIndefinite();
    r->request()->startRequest();
    gui->step();
    clock.step(1);
    const std::vector<u8> quarter = frame();
    // Black lightened by three quarters: about 0xBF in each channel.
    expectNear(rgbAt(quarter, W / 2, H / 2), multiplied(kViewColor, 0xBFBFBF));
    EXPECT_EQ(CompareWithGolden(quarter, W, H, "veil_quarter"), "");
    clock.step(3);
    const std::vector<u8> full = frame();
    expectNear(rgbAt(full, W / 2, H / 2), 0x000000);
    if (!Updating()) {
        EXPECT_NE(CompareWithGolden(full, W, H, "veil_quarter"), "");
    }
}

} // namespace
