// The chat view's typing hint: the hint each situation needs, its texts, when its picture is drawn
// again, and the picture itself.
#include "ImQt/FocusPainter.h"

#include "Gra/Graster.h"
#include "Tex/PurgibleTexAssetHelper.h"

#include "ImWindowTestSupport.h"
#include "StubTexAssetManager.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace {

FocusPainterView View(bool active, bool focus, int w = 400, int h = 300)
{
    FocusPainterView v;
    v.exists = true;
    v.width = w;
    v.height = h;
    v.windowActive = active;
    v.hasFocus = focus;
    return v;
}

TEST(FocusPainter, ModesFollowActivationFocusAndTheFirstKey)
{
    struct Case
    {
        const char* name;
        FocusPainterView view;
        bool forced;
        int mode;
    };
    FocusPainterView missing = View(true, false);
    missing.exists = false;
    const Case cases[] = {
        {"no view", missing, true, 0},
        {"no size", View(true, false, 0, 300), true, 0},
        {"inactive forced", View(false, false), true, 1},
        {"inactive", View(false, true), false, 0},
        {"active without focus", View(true, false), false, 1},
        {"active without focus forced", View(true, false), true, 1},
        {"active focused forced", View(true, true), true, 2},
        {"active focused after a key", View(true, true), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FocusPainter::modeFor(c.view, c.forced), c.mode);
    }
    EXPECT_EQ(std::u16string(FocusPainter::text(1)), u"click here and start typing to chat");
    EXPECT_EQ(std::u16string(FocusPainter::text(2)), u"start typing to chat");
    EXPECT_EQ(std::u16string(FocusPainter::text(0)), u"");
}

TEST(FocusPainter, TheHintGoesAfterTheFirstKeyOnceTheViewHasFocus)
{
    ImTestApp();
    FocusPainter painter;
    TestLogCapture log(u"Im");
    QImage image;
    EXPECT_TRUE(painter.preRender(View(true, true), &image));
    EXPECT_EQ(painter.lastMode(), FocusPainter::ModeTypeToChat);
    EXPECT_TRUE(log.has(u"FocusPainter::prerender - forced=1\n", 5));
    painter.onKeyDown();
    EXPECT_FALSE(painter.preRender(View(true, true), &image));
    EXPECT_FALSE(painter.render(View(true, true)));
    EXPECT_TRUE(log.has(u"FocusPainter::render - forced=0\n", 5));
    // Losing the focus brings the click hint back at once.
    EXPECT_TRUE(painter.preRender(View(true, false), &image));
    EXPECT_EQ(painter.lastMode(), FocusPainter::ModeClickToChat);
    EXPECT_TRUE(painter.render(View(true, false)));
}

TEST(FocusPainter, RedrawsTheFirstFourFramesOfEvery150OrWhenTheHintChanged)
{
    ImTestApp();
    FocusPainter painter;
    QImage image;
    std::vector<int> drawn;
    for (int frame = 0; frame < 305; ++frame) {
        // Frame 10 has the focus: the hint changes and is drawn at once, and again on its way back.
        if (painter.preRender(View(true, frame == 10), &image))
            drawn.push_back(frame);
        painter.incrementFrame();
    }
    EXPECT_EQ(drawn, (std::vector<int>{0, 1, 2, 3, 10, 11, 150, 151, 152, 153, 300, 301, 302, 303}));
}

TEST(FocusPainter, ThePictureHoldsOnlyTheGreyTextInTheTopBand)
{
    ImTestApp();
    const QImage image = FocusPainter::hintImage(FocusPainter::ModeClickToChat, 400, 300);
    ASSERT_EQ(image.size(), QSize(400, 300));
    int textPixels = 0;
    std::map<int, int> solidGreys;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) == 0)
                continue;
            ++textPixels;
            ASSERT_TRUE(y >= 5 && y < 47) << x << "," << y;
            // Grey throughout; the solid strokes carry the pen's own grey.
            ASSERT_NEAR(qRed(p), qGreen(p), 2);
            ASSERT_NEAR(qBlue(p), qGreen(p), 2);
            if (qAlpha(p) == 255)
                ++solidGreys[qGreen(p)];
        }
    EXPECT_GT(textPixels, 200);
    ASSERT_FALSE(solidGreys.empty());
    const auto commonest = std::max_element(solidGreys.begin(), solidGreys.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(commonest->first, 80);
    // The shorter text covers fewer pixels.
    const QImage shorter = FocusPainter::hintImage(FocusPainter::ModeTypeToChat, 400, 300);
    int shorterPixels = 0;
    for (int y = 5; y < 47; ++y)
        for (int x = 0; x < 400; ++x)
            shorterPixels += qAlpha(shorter.pixel(x, y)) != 0;
    EXPECT_GT(shorterPixels, 50);
    EXPECT_LT(shorterPixels, textPixels);
}

}  // namespace

namespace {

// Makes no textures by name; the hint's texture comes from the raster it provides.
struct HintTextures final : StubTexAssetManager
{
    PixTexAsset* getOrMakeTexAsset(const WChar*, const TexSettings*) override { return nullptr; }
};

// As the chat's viewer calls it: the hint's picture goes into a texture of the view's size (format
// 5, in a raster of power-of-two sides) from the texture manager it was given, made again when the
// view's size changed; released, it is made again on the next frame with a hint.
TEST(FocusPainter, TheViewableLoadsThePictureIntoATextureOfTheViewsSize)
{
    ImTestApp();
    HintTextures textures;
    FocusPainter painter;
    FocusPainterView view = View(true, false, 400, 300);
    painter.setViewSource([&] { return view; });
    // Without a texture manager nothing is made.
    painter.prerender(Triple(0, 0, 0));
    EXPECT_EQ(painter.texture(), nullptr);
    painter.setHintTexture(&textures);
    painter.releaseRenderObjects();
    painter.prerender(Triple(0, 0, 0));
    ASSERT_NE(painter.texture(), nullptr);
    const GrasterDesc* pixels = painter.texture()->view();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->width, 400);
    EXPECT_EQ(pixels->height, 300);
    EXPECT_EQ(pixels->format, 5);
    EXPECT_EQ(painter.texture()->rasterWidth(), 512);
    EXPECT_EQ(painter.texture()->rasterHeight(), 512);
    // The picture in red, green, blue and alpha order: the grey text's pixels, clear elsewhere.
    const QImage expected = FocusPainter::hintImage(FocusPainter::ModeClickToChat, 400, 300);
    int text = 0;
    for (int y = 0; y < 300; ++y) {
        ASSERT_EQ(std::memcmp(pixels->row(y), expected.constScanLine(y), 400 * 4), 0) << "row " << y;
        for (int x = 0; x < 400; ++x)
            text += pixels->pixel(x, y)[3] != 0;
    }
    EXPECT_GT(text, 200);
    // A new size: a new texture.
    view = View(true, false, 402, 310);
    painter.onResize(402, 310);
    painter.incrementFrame();
    painter.prerender(Triple(0, 0, 0));
    ASSERT_NE(painter.texture(), nullptr);
    EXPECT_EQ(painter.texture()->view()->width, 402);
    EXPECT_EQ(painter.texture()->view()->height, 310);
    painter.releaseRenderObjects();
    EXPECT_EQ(painter.texture(), nullptr);
    // No hint (the view has the focus and took a key): nothing is made.
    painter.onKeyDown();
    view = View(true, true, 402, 310);
    painter.prerender(Triple(0, 0, 0));
    EXPECT_EQ(painter.texture(), nullptr);
}

}  // namespace
