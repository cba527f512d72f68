// The scroll wheel over the view: its picture copied into a texture, the quad the 2-D renderer
// draws, sliding in and out on the rubber band, delayed hides and shows, and the reveal by the
// pointer's coordinate.
#include "Gui/FakeFocusDistributor.h"
#include "Gui/UiEventBuilder.h"
#include "GuiElement/GuiElementScrollWheel.h"
#include "GuiElementTestAssets.h"
#include "RecordingTextureFactory.h"
#include "Tex/PixTexAsset.h"
#include "Tex/TexAssetManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Units of the renderer: one pixel is 1 / 640.
constexpr double Scale = 640;

struct Draw
{
    PixTexAsset* texture;
    float corners[8];
    float uExtent, vExtent, depth;
    u32 color;
    u8 alpha;
};

class RecordingOverlay final : public PixGuiScrollWheelOverlay
{
public:
    void setColor(u32 rgb) override { color_ = rgb; }
    u8 alpha() override { return alpha_; }
    void setAlpha(u8 alpha) override { alpha_ = alpha; }
    void drawTexturedQuad(PixTexAsset* texture, const float* corners, float uExtent, float vExtent, float depth) override
    {
        Draw d{texture, {}, uExtent, vExtent, depth, color_, alpha_};
        std::copy(corners, corners + 8, d.corners);
        draws.push_back(d);
    }
    // The left edge of the last quad, in pixels.
    double lastX() const { return draws.back().corners[0] * Scale; }

    std::vector<Draw> draws;
    u32 color_ = 0x102030;
    u8 alpha_ = 100;
};

struct NoLimits final : PiGuiElementScrollerUser
{
    void onScrollPositionChanged(int) override {}
    int maximumScrollPosition() override { return 1000; }
    int minimumScrollPosition() override { return 0; }
};

class ScrollWheelOverlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Frame n's picture is one colour: red n, green 0x34, blue 0x56.
        for (int i = 0; i < GuiScrollWheelFrames; ++i) {
            char name[48];
            std::snprintf(name, sizeof name, "/resources/Wheel/wheel_%02d.png", i + 1);
            assets.fs.putFile(std::u16string(name, name + std::char_traits<char>::length(name)),
                              SolidPng(16, 200, static_cast<u8>(i), 0x34, 0x56));
        }
        textures = NewTexAssetManager();
        textures->setEventQueue(assets.vq.queue());
        textures->setTextureFactory(&factory);
        textures->setRunMode(RunModeOperating);
        wheel = NewGuiElementScrollWheel();
        wheel->setGraAssetManager(assets.assets());
        wheel->setUiFocusDistributor(&focus);
        wheel->setEventQueue(assets.vq.queue());
        wheel->setGuiElementScrollerUser(&limits);
        wheel->setGrasterFormat(6);  // the overlay texture's
        wheel->setHostingMode(GuiScrollWheelHostOverlay);
        wheel->setTexAssetManager(textures->manager());
        wheel->setTwodRenderer(&overlay);
        wheel->setOverlayScale(Scale);
        wheel->setViewClientWidth(640);
        wheel->setWidth(16);
        wheel->setHeight(200);
    }
    void TearDown() override
    {
        wheel->setRunMode(RunModeReboot);
        EXPECT_EQ(textures->providedCount(), 0) << "the overlay texture goes when the wheel stops";
        wheel->deleteMe();
        textures->checkPurge();
        textures->deleteMe();
    }
    void start(int x, int y)
    {
        wheel->setRunMode(RunModeOperating);
        wheel->setOverlayPosition(x, y);
        assets.vq.advance(0);
    }
    // Draws until the wheel stops sliding; the left edges drawn, in pixels.
    std::vector<double> slide()
    {
        std::vector<double> xs;
        for (int i = 0; i < 40 && (wheel->overlayState() == GuiScrollWheelSlidingIn ||
                                   wheel->overlayState() == GuiScrollWheelSlidingOut);
             ++i) {
            wheel->drawOverlay();
            xs.push_back(overlay.lastX());
        }
        return xs;
    }
    // The first pixel's bytes of an upload line, as a little-endian word (BGRX: the X byte is free).
    static u32 firstPixel(const std::string& line)
    {
        return static_cast<u32>(std::stoul(line.substr(line.find("first ") + 6), nullptr, 16));
    }
    std::vector<std::string> uploads()
    {
        std::vector<std::string> out;
        for (const std::string& line : factory.calls)
            if (line.find(" upload ") != std::string::npos)
                out.push_back(line.substr(line.find("upload")));
        return out;
    }

    GuiElementTestAssets assets;
    RecordingTextureFactory factory;
    PoxTexAssetManager* textures = nullptr;
    FakeFocusDistributor focus;
    NoLimits limits;
    RecordingOverlay overlay;
    PoGuiElementScrollWheel* wheel = nullptr;
};

TEST_F(ScrollWheelOverlay, SlidesInOnTheRubberBandAndIsDrawnAsAWhiteOpaqueQuad)
{
    start(0, 50);
    EXPECT_EQ(wheel->overlayState(), GuiScrollWheelHidden);
    wheel->drawOverlay();
    EXPECT_TRUE(overlay.draws.empty()) << "nothing is drawn while hidden";
    wheel->hideOrShow(false, 0);
    EXPECT_EQ(wheel->overlayState(), GuiScrollWheelSlidingIn);
    const std::vector<double> xs = slide();
    ASSERT_FALSE(xs.empty());
    EXPECT_EQ(wheel->overlayState(), GuiScrollWheelShown);
    // From hidden at x -16 to shown at 0 in 15 steps: it first pulls back and later overshoots by
    // 16 / 15 / 2 pixels.
    EXPECT_NEAR(*std::min_element(xs.begin(), xs.end()), -16 - 16.0 / 30, 1e-3);
    EXPECT_NEAR(*std::max_element(xs.begin(), xs.end()), 16.0 / 30, 1e-3);
    EXPECT_NEAR(xs.back(), 0, 1e-4);
    wheel->drawOverlay();
    const Draw& d = overlay.draws.back();
    // Corners: top left, bottom left, bottom right, top right, in pixels / 640.
    const double expected[8] = {0, 50, 0, 250, 16, 250, 16, 50};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(d.corners[i] * Scale, expected[i], 1e-3) << i;
    EXPECT_EQ(d.color, 0xFFFFFFu);
    EXPECT_EQ(d.alpha, 255);
    EXPECT_FLOAT_EQ(d.depth, 0.96f);
    EXPECT_EQ(overlay.alpha_, 100) << "the renderer's opacity comes back";
    ASSERT_NE(d.texture, nullptr);
    // The texture's sides are powers of two: 16 of 16 and 200 of 256.
    EXPECT_FLOAT_EQ(d.uExtent, 1.0f);
    EXPECT_FLOAT_EQ(d.vExtent, 200.0f / 256);
    // Without a scale nothing is drawn.
    wheel->setOverlayScale(0);
    overlay.draws.clear();
    wheel->drawOverlay();
    EXPECT_TRUE(overlay.draws.empty());
}

TEST_F(ScrollWheelOverlay, TheTextureHoldsTheWheelsFrameAndIsUploadedWhenTheFrameChanges)
{
    start(0, 0);
    wheel->hideOrShow(false, 0);
    slide();
    // First the black texture of the start, then the picture of frame 0 (BGRX bytes).
    std::vector<std::string> up = uploads();
    ASSERT_GE(up.size(), 2u);
    EXPECT_NE(up.front().find("first 00000000"), std::string::npos) << up.front();
    EXPECT_NE(up.back().find("format 6 "), std::string::npos) << up.back();
    EXPECT_EQ(firstPixel(up.back()) & 0xFFFFFFu, 0x003456u) << up.back();
    const size_t before = up.size();
    wheel->drawOverlay();
    EXPECT_EQ(uploads().size(), before) << "an unchanged picture is not uploaded again";
    wheel->guiElementScrollWheel()->scrollPositionControl()->setScrollPosition(6);  // frame 3
    wheel->drawOverlay();
    up = uploads();
    ASSERT_EQ(up.size(), before + 1);
    EXPECT_EQ(firstPixel(up.back()) & 0xFFFFFFu, 0x033456u) << up.back();
}

TEST_F(ScrollWheelOverlay, HidesAfterTheDelayAndIgnoresRequestsThatDoNotFit)
{
    start(600, 10);
    wheel->hideOrShow(true, 0);  // hidden already: ignored
    EXPECT_EQ(wheel->overlayState(), GuiScrollWheelHidden);
    wheel->hideOrShow(false, 0.5);
    assets.vq.advance(0.4);
    EXPECT_EQ(wheel->overlayState(), GuiScrollWheelHidden);
    assets.vq.advance(0.1);
    EXPECT_EQ(wheel->overlayState(), GuiScrollWheelSlidingIn);
    slide();
    EXPECT_NEAR(overlay.lastX(), 600, 1e-3);
    EXPECT_FALSE(wheel->hiddenOrHiding());
    wheel->hideOrShow(true, 0.25);
    assets.vq.advance(0.25);
    EXPECT_TRUE(wheel->hiddenOrHiding());
    slide();
    EXPECT_EQ(wheel->overlayState(), GuiScrollWheelHidden);
    // Away from x 0 the wheel hides past the view's right edge.
    wheel->relayout();
    wheel->hideOrShow(false, 0);
    wheel->drawOverlay();
    EXPECT_GT(overlay.lastX(), 600);
    // A wheel not to be shown does not come back on a show request.
    slide();
    wheel->guiElementScrollWheel()->scrollPositionControl()->setScrollBarShown(false);
    slide();
    EXPECT_EQ(wheel->overlayState(), GuiScrollWheelHidden);
    wheel->hideOrShow(false, 0);
    EXPECT_EQ(wheel->overlayState(), GuiScrollWheelHidden);
    wheel->guiElementScrollWheel()->scrollPositionControl()->setScrollBarShown(true);
    EXPECT_EQ(wheel->overlayState(), GuiScrollWheelSlidingIn);
}

TEST_F(ScrollWheelOverlay, SlidingOutStopsASpinAndTheWheelSettlesOnADetent)
{
    start(0, 0);
    wheel->hideOrShow(false, 0);
    slide();
    auto send = [&](UiEvent e) {
        static_cast<PiUiEventSink*>(wheel->uiPresence()->getInterface(GuiElementEventSinkName(), 0))->onUiEvent(e);
    };
    // A quick flick of 40 pixels: the wheel keeps spinning after the release.
    send(UiEventBuilder::press(8, 100));
    for (int y = 90; y >= 60; y -= 10) {
        assets.vq.advance(0.01);
        send(UiEventBuilder::move(8, y));
    }
    send(UiEventBuilder::release(8, 60));
    ASSERT_EQ(wheel->wheelState(), 3);
    ASSERT_NE(wheel->velocity(), 0);
    wheel->hideOrShow(true, 0);
    EXPECT_EQ(wheel->overlayState(), GuiScrollWheelSlidingOut);
    EXPECT_EQ(wheel->velocity(), 0);
    EXPECT_NE(wheel->wheelState(), 3);
    for (int i = 0; i < 30; ++i)
        assets.vq.advance(1.0 / 30);
    EXPECT_EQ(wheel->wheelState(), 1);
    // Detents every 50.
    EXPECT_EQ(static_cast<int>(wheel->exactPosition()) % 50, 0);
}

TEST_F(ScrollWheelOverlay, ThePointersCoordinateRevealsTheWheel)
{
    start(0, 0);  // shown at 0, hidden at -16; reversed: larger coordinates show more
    const struct
    {
        int a;
        int state;
        double x;
    } cases[] = {
        {-8, GuiScrollWheelPartlyRevealed, -8},
        {-3, GuiScrollWheelPartlyRevealed, -3},
        {5, GuiScrollWheelShown, 0},
        {-30, GuiScrollWheelHidden, -1},  // nothing drawn
        {-12, GuiScrollWheelPartlyRevealed, -12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        overlay.draws.clear();
        wheel->setRevealCoordinate(c.a);
        EXPECT_EQ(wheel->overlayState(), c.state);
        wheel->drawOverlay();
        if (c.state == GuiScrollWheelHidden) {
            EXPECT_TRUE(overlay.draws.empty());
        } else {
            ASSERT_EQ(overlay.draws.size(), 1u);
            EXPECT_NEAR(overlay.lastX(), c.x, 1e-3);
        }
    }
    // Hiding the wheel, then showing it, goes back to the partly revealed place.
    wheel->guiElementScrollWheel()->scrollPositionControl()->setScrollBarShown(false);
    EXPECT_EQ(wheel->overlayState(), GuiScrollWheelSlidingOut);
    slide();
    wheel->guiElementScrollWheel()->scrollPositionControl()->setScrollBarShown(true);
    EXPECT_EQ(wheel->overlayState(), GuiScrollWheelPartlyRevealed);

    // Not reversed, on the right: smaller coordinates show more.
    wheel->guiElementScrollWheel()->setRevealReversed(false);
    wheel->setOverlayPosition(600, 0);  // hidden at 640
    wheel->setRevealCoordinate(590);
    EXPECT_EQ(wheel->overlayState(), GuiScrollWheelShown);
    wheel->setRevealCoordinate(650);
    EXPECT_EQ(wheel->overlayState(), GuiScrollWheelHidden);
    wheel->setRevealCoordinate(620);
    EXPECT_EQ(wheel->overlayState(), GuiScrollWheelPartlyRevealed);
}

}  // namespace
