// The shot counter of a gun in this host's user's hand as the window manager draws its page over
// its grey background picture: the shots left in black, red below 10, and "Unlimited"; the page
// against golden pictures, each of which the others do not match. The scene's grid font draws
// every character as a bar 4 pixels wide, so the pictures show the text's length, place and
// colour, not its glyphs.
#include "Paintgun4HeldRig.h"

#include "ControlPanel/ControlPanelCounter.h"

#include "../../AdaPages/test/DialogScene.h"
#include "Gui/SolidPng.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kWidth = 76;
constexpr int kHeight = 46;

class Paintgun4CounterPage : public Paintgun4Held
{
protected:
    void SetUp() override
    {
        // A light grey background picture under the name the gun gives.
        scene.assets.fs.putFile(u"/resources/Paintgun/shot_status.png", SolidPng(kWidth, kHeight, 0xC0, 0xC0, 0xC0));
        SetGuiWindowManager(env->environment(), scene.manager());
        SetViewportWindow(env->environment(), &scene.viewport);
        start(true);
        ASSERT_TRUE(place(2, kHolder));
        run(2);
        ASSERT_NE(gun->shotCounter(), nullptr);
        window = gun->shotCounter()->window();
        ASSERT_NE(window, nullptr);
        scene.assets.vq.advance(0);
    }
    std::vector<u8> page()
    {
        int width = kWidth, height = kHeight;
        std::vector<u8> rgba = DialogScene::page(window, width, height);
        EXPECT_EQ(width, kWidth);
        EXPECT_EQ(height, kHeight);
        return rgba;
    }
    static int pixels(const std::vector<u8>& rgba, u8 r, u8 g, u8 b)
    {
        int n = 0;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
            n += rgba[i] == r && rgba[i + 1] == g && rgba[i + 2] == b ? 1 : 0;
        return n;
    }

    DialogScene scene;
    PiGuiWindow* window = nullptr;
};

TEST_F(Paintgun4CounterPage, TheShotsLeftInBlackThenRedBelowTenAndUnlimitedAsText)
{
    // At the viewport's right edge, 79 pixels in, without a title bar.
    EXPECT_EQ((std::vector<int>{800 - 79, 3}), DialogScene::position(window));
    EXPECT_EQ((std::vector<int>{kWidth, kHeight}), DialogScene::size(window));
    // The text shown, whether it is red, and its page against its golden (and not the first's).
    auto expectPage = [&](const char16_t* text, bool red, const char* golden) {
        SCOPED_TRACE(golden);
        EXPECT_EQ(text, std::u16string(DialogScene::text(window, ControlPanelCounterTextId)));
        const std::vector<u8> rgba = page();
        EXPECT_EQ(pixels(rgba, 255, 0, 0) > 0, red);
        EXPECT_EQ(pixels(rgba, 0, 0, 0) > 0, !red);
        EXPECT_EQ(CompareWithGolden(rgba, kWidth, kHeight, golden), "");
        if (std::string(golden) != "paintgun_counter_010") {
            EXPECT_NE(DialogScene::DiffersFromGolden(rgba, kWidth, kHeight, "paintgun_counter_010"), "");
        }
    };
    expectPage(u"010", false, "paintgun_counter_010");

    for (int shot = 0; shot < 3; ++shot) {
        gun->requestFire();
        run(3);
    }
    expectPage(u"007", true, "paintgun_counter_007");

    PaintgunAmmoHelper& a = *gun->ammoHelper();
    ApplyAmmoRecord(a, 32, [](PaintgunAmmoHelperDasp& r) { r.maxAmmo = 251; });
    ASSERT_TRUE(a.setAmmoAtStep(now() + 1, 251));
    run(2);
    expectPage(u"Unlimited", false, "paintgun_counter_unlimited");
}

}  // namespace
