// The composition of two overlapping windows and a translucent HUD drawn by the renderer's 2-D
// overlay on Mesa's llvmpipe (surfaceless EGL), read back and compared with the CPU composition
// of the same quads: opaque pixels exactly, translucent ones within 1 per channel.
#include "../../GuiElement/test/GuiElementTestAssets.h"
#include "Gui/ImageCompare.h"
#include "GuiWindow/GuiWindowTwodRenderer.h"
#include "PeerSkip.h"
#include "Ren/TwodRenderer.h"
#include "GuiElement/GuiElementPluginContainer.h"
#include "GuiWindow/GuiWindowPlugin.h"
#include "RecordingFlashMovies.h"
#include "RenReferenceRig.h"
#include "WindowScene.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <typeinfo>

namespace {

constexpr int W = 320;
constexpr int H = 240;

// Passes every call to the overlay and records it for the CPU composition.
struct Tee final : PiGuiWindow2dRenderer
{
    void setColor(u32 rgb) override
    {
        gl->setColor(rgb);
        cpu.setColor(rgb);
    }
    u32 color() override { return gl->color(); }
    void setAlpha(u8 a) override
    {
        gl->setAlpha(a);
        cpu.setAlpha(a);
    }
    u8 alpha() override { return gl->alpha(); }
    void setDrawingMode(int m) override { gl->setDrawingMode(m); }
    int drawingMode() override { return gl->drawingMode(); }
    void drawLine(float x1, float y1, float x2, float y2) override { gl->drawLine(x1, y1, x2, y2); }
    void drawTexturedQuad(PixTexAsset* t, const float* c, float u, float v, float p, bool b) override
    {
        gl->drawTexturedQuad(t, c, u, v, p, b);
        cpu.drawTexturedQuad(t, c, u, v, p, b);
    }
    void drawTexturedQuadRange(PixTexAsset* t, const float* c, float u0, float v0, float u1, float v1,
                               float p) override
    {
        gl->drawTexturedQuadRange(t, c, u0, v0, u1, v1, p);
        cpu.drawTexturedQuadRange(t, c, u0, v0, u1, v1, p);
    }
    void drawOverlayQuad(PixTexAsset* t, const float* c, float u, float v, float p) override
    {
        gl->drawOverlayQuad(t, c, u, v, p);
        cpu.drawOverlayQuad(t, c, u, v, p);
    }
    PoGuiWindowTwodRenderer* gl = nullptr;
    RecordingGui2dRenderer cpu;
};

// The llvmpipe rig and the tee over its 2-D overlay.
struct GlOverlay
{
    ~GlOverlay()
    {
        if (tee.gl != nullptr)
            tee.gl->deleteMe();
    }
    // Empty when open, else why not.
    std::string open()
    {
        if (std::string why = rig.open(W, H); !why.empty())
            return why;
        tee.gl = NewGuiWindowTwodRenderer(rig.system()->twodRenderer());
        return tee.gl != nullptr ? "" : "no overlay";
    }
    RenReferenceRig rig;
    Tee tee;
};

// One frame on the overlay, read back and compared with the CPU composition of the same quads;
// the HUD's rectangle is the translucent part.
void Compare(RenReferenceRig& rig, WindowScene& scene, Tee& tee, int hx0, int hy0, int hx1, int hy1,
             size_t quads = 3)
{
    ASSERT_TRUE(rig.system()->beginFrame());
    rig.system()->clearColorAndDepth(0x000000);
    scene.manager()->render();
    rig.system()->endFrame();
    const std::vector<u8> gl = rig.readWindow();
    ASSERT_EQ(static_cast<size_t>(W) * H * 4, gl.size());
    ASSERT_EQ(quads, tee.cpu.quads.size());
    const CpuCompositor cpu = scene.compose(tee.cpu.quads);
    std::vector<u8> glRgb;
    for (size_t i = 0; i < gl.size(); i += 4)
        glRgb.insert(glRgb.end(), {gl[i], gl[i + 1], gl[i + 2]});
    ImageCompare::WritePng("/tmp/h71-gl.png", W, H, glRgb);
    int failures = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool translucent = x >= hx0 && x < hx1 && y >= hy0 && y < hy1;
            const u32 want = cpu.at(x, y);
            const u8* got = &gl[(static_cast<size_t>(y) * W + x) * 4];
            for (int c = 0; c < 3; ++c) {
                const int w = static_cast<int>((want >> (16 - 8 * c)) & 0xFF);
                if (std::abs(w - got[c]) > (translucent ? 1 : 0) && ++failures <= 10)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": " << int(got[c])
                                  << " against " << w;
            }
        }
    EXPECT_EQ(0, failures);
    EXPECT_EQ(0x336699u, cpu.at(150, 150));
}

// Two overlapping windows, the older raised, and a HUD counted from the far edges; the older
// window may have an overlay picture.
struct Scene
{
    int ax, ay, aw, ah;
    int bx, by, bw, bh;
    int hudW, hudH;
    const char16_t* overlay = nullptr;
};

void DrawAndCompare(const Scene& s)
{
    GlOverlay overlay;
    if (const std::string why = overlay.open(); !why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    RenReferenceRig& rig = overlay.rig;
    Tee& tee = overlay.tee;
    {
        // Outlives the scene's windows, which hold its pictures.
        GuiElementTestAssets assets;
        // Magenta: the products with the page's channels are exact.
        assets.fs.putFile(u"/resources/Over/magenta.png", SolidPng(60, 70, 0xFF, 0, 0xFF));
        WindowScene scene(W, H, rig.control()->renderCore()->textureFactory(), &tee);
        scene.setGraAssetManager(assets.assets());
        PiGuiWindowStandard* a = scene.window(s.ax, s.ay, s.aw, s.ah, 0xFFFFFF, true);
        if (s.overlay != nullptr)
            a->setOverlayFileName(s.overlay);
        scene.window(s.bx, s.by, s.bw, s.bh, 0x336699, true);
        scene.manager()->setTopMostWindow(a->myGuiWindow());
        scene.hud(-100, -40, s.hudW, s.hudH);
        const int hx = W - 100 - s.hudW, hy = H - 40 - s.hudH;
        Compare(rig, scene, tee, hx, hy, hx + s.hudW, hy + s.hudH, s.overlay != nullptr ? 4 : 3);
    }
}

// Sizes of powers of two: each page texture is exactly its page.
TEST(GuiWindowGl, OneFrameOnLlvmpipeEqualsTheCpuComposition)
{
    DrawAndCompare({20, 20, 128, 64, 80, 60, 128, 128, 64, 32});
}

// Other sizes: each page is the top-left part of a larger texture, drawn texel for pixel.
TEST(GuiWindowGl, PagesOfAnySizeAreDrawnTexelForPixel)
{
    DrawAndCompare({20, 20, 120, 70, 80, 60, 100, 110, 60, 30});
}

// An overlay picture multiplied over the front window's page.
TEST(GuiWindowGl, AnOverlayPictureMultipliesThePage)
{
    DrawAndCompare({20, 20, 120, 70, 80, 60, 100, 110, 60, 30, u"Over/magenta.png"});
}

// A plug-in window's movie texture drawn as its quad, the part beyond the left and top edges cut
// by the texture coordinates: the same on llvmpipe as in the CPU composition, texel for pixel.
TEST(GuiWindowGl, APluginWindowBeyondTheLeftEdgeShowsTheRightPartOfItsMovie)
{
    GlOverlay overlay;
    if (const std::string why = overlay.open(); !why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    RenReferenceRig& rig = overlay.rig;
    Tee& tee = overlay.tee;
    {
        WindowScene scene(W, H, rig.control()->renderCore()->textureFactory(), &tee);
        MovieViewport viewport;
        viewport.width = W;
        viewport.height = H;
        PixEnvironment* env = scene.environment();
        SetViewportWindow(env, &viewport);
        env->setVariable(StringId(u"interfaceTexAssetManager"), scene.textures().manager(), true);
        env->setVariable(EventQueueEnvName, scene.textures().vq().queue(), true);
        scene.managerSetup()->setEnvironment(env);
        // A 100 x 50 movie, blue-ish left of column 60 and yellow from there, 40 pixels beyond the
        // left edge and 10 beyond the top.
        PixGuiWindowPlugin* window = scene.manager()->createNewGuiWindowPlugin();
        window->setWidth(100);
        window->setHeight(50);
        window->setPosition(-40, -10);
        window->setPluginName(StringId(u"Halves"));
        ASSERT_EQ(viewport.movies.made.size(), 1u);
        viewport.movies.made[0]->splitAt = 60;
        static const StringId movieName(InterfaceStringIdFromTypeInfo(typeid(PixGuiElementPluginMovie)));
        auto* movie = static_cast<PixGuiElementPluginMovie*>(window->myGuiWindow()->getInterface(movieName, 0));
        ASSERT_NE(movie, nullptr);

        ASSERT_TRUE(rig.system()->beginFrame());
        rig.system()->clearColorAndDepth(0x000000);
        scene.manager()->render();
        rig.system()->endFrame();
        const std::vector<u8> gl = rig.readWindow();
        ASSERT_EQ(1u, tee.cpu.quads.size());
        CpuCompositor cpu(W, H, 0x000000);
        cpu.addTexture(movie->frameTexture(), movie->textureRaster());
        cpu.compose(tee.cpu.quads);
        const auto glAt = [&](int x, int y) {
            const u8* p = &gl[(static_cast<size_t>(y) * W + x) * 4];
            return u32(p[0]) << 16 | u32(p[1]) << 8 | p[2];
        };
        int failures = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 70; ++x)
                if (glAt(x, y) != cpu.at(x, y) && ++failures <= 10)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << glAt(x, y) << " against "
                                  << cpu.at(x, y);
        EXPECT_EQ(0, failures);
        // Columns 40 to 59 of the movie show at 0 to 19, 60 to 99 at 20 to 59; rows 10 to 49 at 0 to 39.
        EXPECT_EQ(0x2080E0u, glAt(0, 0));
        EXPECT_EQ(0x2080E0u, glAt(19, 39));
        EXPECT_EQ(0xF0C010u, glAt(20, 0));
        EXPECT_EQ(0xF0C010u, glAt(59, 39));
        EXPECT_EQ(0x000000u, glAt(60, 20));
        EXPECT_EQ(0x000000u, glAt(30, 40));
        window->close();
        scene.textures().vq().advance(0.2);
    }
}

}  // namespace
