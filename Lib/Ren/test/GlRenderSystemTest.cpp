// The render system on Mesa's llvmpipe through the headless platform: clears, frame passes and
// overlay rectangles read back from the window.
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Gra/GraImageFile.h"
#include "Gra/Graster.h"
#include "Ren/DeferredRenderer.h"
#include "Ren/GlRenderCore.h"
#include "Ren/GrasterRenderer.h"
#include "Ren/PoWglPlatform.h"
#include "Ren/RenGlEntryPoints.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenderSystem.h"
#include "Ren/TwodRenderer.h"
#include "ZamtaCore/StringId.h"

#include "GlHeadlessFixture.h"
#include "PeerSkip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int W = 64;
constexpr int H = 48;

class GlRenderSystemTest : public GlHeadlessFixture
{
protected:
    void SetUp() override
    {
        if (!openHeadlessPlatform(W, H))
            return;
        henv = NewHashingEnvironment();
        control = NewRenderSystem();
        control->setEnvironment(henv->environment());
        system = static_cast<RenderSystem*>(control->renderSystem());
        system->setPlatform(platform);
        ASSERT_NE(nullptr, control->renderCore());
        system->setViewport(0, 0, W, H);
        control->setRunMode(RunModeOperating);
    }

    void TearDown() override
    {
        if (!platform)
            return;
        PixRenderCore* core = control->renderCore();
        control->deleteMe();
        RenFlushReleasedBuffers();
        core->setRunMode(RunModeFrozen);
        delete core;
        henv->deleteMe();
        platform->closePlatform();
        delete platform;
        RenClearEntryPoints();
    }

    // The window's pixels, row 0 at the top.
    std::vector<u8> readWindow()
    {
        platform->makeCurrent();
        std::vector<u8> bottomUp(W * H * 4);
        RenGl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        RenGl.glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        std::vector<u8> out(W * H * 4);
        for (int y = 0; y < H; ++y)
            std::memcpy(&out[y * W * 4], &bottomUp[(H - 1 - y) * W * 4], W * 4);
        if (std::getenv("ZAMTA_SAVE_SCREENSHOTS")) {
            GrasterDesc view;
            view.width = W;
            view.height = H;
            view.setFormat(GraFormatRgba);
            view.stride = W * 4;
            view.data = out.data();
            PoGraster* copy = NewGrasterCopy(view, GetStringId(u"screenshot"));
            GraSaveGraster(copy, u"/tmp/i66-overlay.png", true, 0);
            copy->deleteMe();
        }
        return out;
    }
    static u32 rgbAt(const std::vector<u8>& p, int x, int y)
    {
        const u8* q = &p[(y * W + x) * 4];
        return static_cast<u32>(q[0]) << 16 | static_cast<u32>(q[1]) << 8 | q[2];
    }

    PoxHashingEnvironment* henv = nullptr;
    PixRenderSystemControl* control = nullptr;
    RenderSystem* system = nullptr;
};

// A rectangle 16 x 8 pixels whose first corner lies 0.3 and 0.4 of a pixel past a pixel edge
// (in width units): it lands on the pixel grid, rows counted from the top.
TEST_F(GlRenderSystemTest, OverlayRectangleSnapsToPixelsFromTheTop)
{
    ASSERT_TRUE(system->beginFrame());
    system->view()->clearColorAndDepth(0x000020);
    TwodRenderer* twod = system->twodRenderer();
    ASSERT_NE(nullptr, twod);
    EXPECT_FLOAT_EQ(0.75f, twod->aspect());
    twod->setColor(0xFF0000);
    const float x0 = 4.3f / W;
    const float y0 = 10.4f / W;
    ASSERT_NE(nullptr, twod->drawRect(x0, y0, x0 + 16.0f / W, y0 + 8.0f / W, 1.0f));
    twod->setColor(0x00FF00);
    // Drawn above the red one: a higher priority, queued first.
    ASSERT_NE(nullptr, twod->drawRect(40.0f / W, 10.0f / W, 44.0f / W, 14.0f / W, 2.0f));
    twod->setColor(0x0000FF);
    ASSERT_NE(nullptr, twod->drawRect(38.0f / W, 8.0f / W, 46.0f / W, 16.0f / W, 1.5f));
    system->endFrame();
    const std::vector<u8> pixels = readWindow();

    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < 32; ++x) {
            const bool inside = x >= 4 && x < 20 && y >= 10 && y < 18;
            ASSERT_EQ(inside ? 0xFF0000u : 0x000020u, rgbAt(pixels, x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(0x00FF00u, rgbAt(pixels, 42, 12));
    EXPECT_EQ(0x0000FFu, rgbAt(pixels, 39, 9));
    EXPECT_EQ(0x000020u, rgbAt(pixels, 47, 17));
}

TEST_F(GlRenderSystemTest, AbortedFrameDrawsNoOverlay)
{
    ASSERT_TRUE(system->beginFrame());
    system->view()->clearColorAndDepth(0x102030);
    system->twodRenderer()->setColor(0xFFFFFF);
    system->twodRenderer()->drawRect(0, 0, 1, 0.75f, 1.0f);
    system->abortFrame();
    ASSERT_TRUE(system->beginFrame());
    system->view()->clearColorAndDepth(0x102030);
    system->endFrame();
    const std::vector<u8> pixels = readWindow();
    EXPECT_EQ(0x102030u, rgbAt(pixels, W / 2, H / 2));
}

// A white quad over the left half of an orthographic view, drawn by a raster renderer into a
// 16-bit target with one alpha bit; the clear colour 0x336699 is 6, 12 and 19 in five bits.
TEST_F(GlRenderSystemTest, RasterRendererDrawsIntoASixteenBitTarget)
{
    GrasterDesc target;
    target.width = 16;
    target.height = 8;
    target.setFormat(GraFormat5551);
    target.stride = 16 * 2;
    std::vector<u8> data(target.stride * target.height, 0xAB);
    target.data = data.data();
    const Triple eye(0, 0, 0);
    system->view()->setCamera(&eye, &FastOri::identity());
    system->view()->setOrthographic(2.0, 1.0);
    GrasterRenderer* g = system->grasterRendererFactory()->newGrasterRenderer(&target);
    ASSERT_NE(nullptr, g);
    ASSERT_TRUE(g->began());
    g->renderSystemView()->clearColorAndDepth(0x336699);
    PixRenSceneContext* scene = g->renderer();
    scene->beginScene();
    scene->setTint(0xFFFFFF);
    PixRenderer* r = scene->renderer();
    r->setLightingMode(0);
    r->setCullBackFaces(false);
    r->setColor(0xFFFFFF);
    r->drawQuad(Triple(-1, -0.5, -5), Triple(0, -0.5, -5), Triple(0, 0.5, -5), Triple(-1, 0.5, -5));
    g->finish();
    for (int y = 0; y < target.height; ++y) {
        for (int x = 0; x < target.width; ++x) {
            if (x == 7 || x == 8)
                continue;
            const std::vector<u8> expected = x < 8 ? std::vector<u8>{0xFF, 0xFF} : std::vector<u8>{0x27, 0x33};
            ASSERT_EQ(expected, std::vector<u8>(target.pixel(x, y), target.pixel(x, y) + 2)) << x << "," << y;
        }
    }
}

// A 4 x 4 texture whose left two columns are (200, 100, 40) at alpha 200 and right two
// (60, 180, 220) at alpha 64, drawn in nearest filtering as a 16 x 8 pixel rectangle of each kind
// over the clear colour, with the overlay colour 0x808080: plain and blended items modulate the
// texel by the colour, blended ones mix by the texel's alpha, alpha-tested ones keep only texels
// of alpha 0.5 or more, and filter items (white) multiply the picture by the texel.
TEST_F(GlRenderSystemTest, TexturedOverlayKindsOnRealPixels)
{
    const int left[4] = {200, 100, 40, 200};
    const int right[4] = {60, 180, 220, 64};
    std::vector<u8> texels(4 * 4 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c)
                texels[(y * 4 + x) * 4 + c] = static_cast<u8>(x < 2 ? left[c] : right[c]);
    GrasterDesc source;
    source.width = 4;
    source.height = 4;
    source.setFormat(GraFormatRgba);
    source.stride = 16;
    source.data = texels.data();
    PixRenTexture* texture = system->textureFactory()->createTexture(4, 4, GraFormatRgba, 0, false);
    ASSERT_NE(nullptr, texture);
    texture->setFilterMode(0);
    texture->upload(&source, 0, 0, 4, 4, 0, 0);

    const int bg[3] = {0x40, 0x60, 0x80};
    ASSERT_TRUE(system->beginFrame());
    system->view()->clearColorAndDepth(0x406080);
    TwodRenderer* twod = system->twodRenderer();
    twod->setColor(0x808080);
    const int kinds[4] = {TwodPlain, TwodBlended, TwodAlphaTest, TwodFilter};
    for (int k = 0; k < 4; ++k) {
        const float top = (10.0f * k) / W;
        ASSERT_NE(nullptr, twod->drawTexturedRect(texture, 8.0f / W, top, 24.0f / W, top + 8.0f / W, 1.0f, kinds[k]))
            << kinds[k];
    }
    system->endFrame();
    const std::vector<u8> pixels = readWindow();
    texture->releaseRenTexture();

    auto modulate = [](int texel) { return texel * 128 / 255.0; };
    for (int k = 0; k < 4; ++k) {
        const int row = 10 * k + 4;
        for (const int column : {9, 22}) {
            const int* t = column < 16 ? left : right;
            const double alpha = t[3] / 255.0;
            double expected[3];
            for (int c = 0; c < 3; ++c) {
                switch (kinds[k]) {
                case TwodPlain: expected[c] = modulate(t[c]); break;
                case TwodBlended: expected[c] = modulate(t[c]) * alpha + bg[c] * (1.0 - alpha); break;
                case TwodAlphaTest: expected[c] = alpha >= 0.5 ? modulate(t[c]) : bg[c]; break;
                default: expected[c] = t[c] * bg[c] / 255.0; break;
                }
            }
            const u8* p = &pixels[(row * W + column) * 4];
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(p[c], expected[c], 2.0) << "kind " << kinds[k] << " column " << column << " channel " << c;
        }
        EXPECT_EQ(0x406080u, rgbAt(pixels, 30, 10 * k + 4)) << "beside kind " << kinds[k];
    }
}

}  // namespace
