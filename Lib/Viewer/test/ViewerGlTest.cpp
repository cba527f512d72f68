// The viewer's frames on real pixels (Mesa's llvmpipe): generated viewables (opaque, blended and a
// 2-D overlay) registered through their helpers over a flat textured ground, drawn through the
// window painter's frame sequence, and the veil that hides them.
#include "Viewer/ViewableHelper1.h"
#include "Viewer/Viewer1.h"

#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Gra/Graster.h"
#include "Ren/PixRenderCore.h"
#include "Ren/PixRenderer.h"
#include "Ren/TwodRenderer.h"
#include "UiWin32/PiRenUiWindowPainter.h"
#include "World/PixWorld.h"

#include "GoldenImage.h"
#include "RecordingEventQueue.h"
#include "RenReferenceRig.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int W = 160, H = 120;
constexpr u32 kSky = 0x6080C0;

bool Updating()
{
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    return update != nullptr && std::string(update) == "1";
}

u32 RgbAt(const std::vector<u8>& p, int x, int y)
{
    const u8* q = &p[(static_cast<size_t>(y) * W + x) * 4];
    return static_cast<u32>(q[0]) << 16 | static_cast<u32>(q[1]) << 8 | q[2];
}

// Test terrain: the sky cleared and one textured ground quad, through the immediate renderer.
class FlatTerrain final : public PixTerrainRenderer, public PixTerrainDrawable
{
public:
    void setClientData(void*) override {}
    void* getClientData() override { return nullptr; }
    void setView(PixRenView* view) override { view_ = view; }
    void setRenderer(PixRenSceneContext* immediate) override { immediate_ = immediate; }
    void setClientData2(void*) override {}
    void setEnvironment(PixEnvironment*) override {}
    void setRenderContext(const RenderSettingsBlock&) override {}
    void setWaterOn(u8) override {}
    PixTerrainDrawable* drawable() override { return this; }
    void startOperating() override {}
    void stopOperating() override {}
    void setTerrainDb(PixTerrainDb*) override {}
    PixTerrainRenderer* terrainRenderer() override { return this; }

    void draw(const ViewerViewParams&) override
    {
        view_->clearColorAndDepth(kSky);
        immediate_->beginScene();
        PixRenderer* r = immediate_->renderer();
        r->setTransform(Triple(0, 0, 0), FastOri::identity(), 1.0);
        r->setLightingMode(0);
        r->setCullBackFaces(false);
        r->setDrawMode(RenDrawModeOpaque);
        r->setColor(0xFFFFFF);
        r->setTexture(texture);
        r->drawQuad(Triple(-20, 0, -1), Triple(20, 0, -1), Triple(20, 0, -41), Triple(-20, 0, -41));
        r->setTexture(nullptr);
        immediate_->endScene();
    }
    bool prepare(const ViewerViewParams&) override { return false; }
    void setSunVisible(bool) override {}
    void releaseAll() override {}

    PixRenTexture* texture = nullptr;

private:
    PixRenSceneContext* immediate_ = nullptr;
    PixRenView* view_ = nullptr;
};

// Full light wherever asked.
class WhiteLight final : public PixRenLightSource
{
public:
    u32 lightColour(const void*) override { return 0xFFFFFF; }
};

// A viewable drawing one coloured quad through its own renderer, or a 2-D rectangle.
class QuadViewable final : public PixViewable
{
public:
    QuadViewable(Triple a, Triple c, u32 rgb, u8 alpha, bool overlay)
        : a_(a), c_(c), rgb_(rgb), alpha_(alpha), overlay_(overlay)
    {
    }
    void* getInterface(const StringId&, int) override { return nullptr; }
    void prerender(const Triple&) override {}
    void render(u8*) override
    {
        RenderSettingsBlock block;
        helper->renderSettings(&block);
        if (overlay_) {
            block.twodRenderer->setColor(rgb_);
            block.twodRenderer->drawRect(static_cast<float>(a_.x()), static_cast<float>(a_.y()),
                                         static_cast<float>(c_.x()), static_cast<float>(c_.y()), 1.0f);
            return;
        }
        PixRenderer* r = block.rendererHandle;
        r->setTransform(Triple(0, 0, 0), FastOri::identity(), 1.0);
        r->setLightingMode(0);
        r->setCullBackFaces(false);
        r->setDrawMode(alpha_ == 255 ? RenDrawModeOpaque : RenDrawModeBlended);
        r->setColor(rgb_);
        r->setAlpha(alpha_);
        r->drawQuad(a_, Triple(c_.x(), a_.y(), a_.z()), c_, Triple(a_.x(), c_.y(), a_.z()));
    }
    void onShownNotified() override {}

    PoxViewableHelper1* helper = nullptr;

private:
    Triple a_, c_;
    u32 rgb_;
    u8 alpha_;
    bool overlay_;
};

class ViewerGl : public ::testing::Test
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
        env = rig.system()->environment();
        SetEventTimeClock(env, &clock);
        terrain.texture = checker();
        env->setVariable(StringId(u"renLightSource"), static_cast<PixRenLightSource*>(&light));
        setup = NewViewer1(&clock);
        setup->setEnvironment(env);
        setup->setEventQueue(&queue);
        setup->setRenderSystem(rig.system());
        setup->setTerrainRenderer(&terrain);
        setup->setRunMode(3);
        SetViewer(env, setup->viewer());
        setup->viewer()->setViewOverride(true);
        setup->viewer()->setOverridePosition(Triple(0, 1.5, 0));
        for (QuadViewable* v : {&opaque, &blended, &overlay}) {
            v->helper = NewPoxViewableHelper1();
            v->helper->setViewable(v);
            v->helper->subthob()->setEnvironment(env);
            v->helper->setNumSubviewables(1);
            v->helper->subthob()->setRunMode(3);
        }
    }
    void TearDown() override
    {
        for (QuadViewable* v : {&opaque, &blended, &overlay})
            if (v->helper != nullptr)
                v->helper->subthob()->releaseSubthob();
        if (setup != nullptr)
            setup->deleteMe();
        if (texture_ != nullptr)
            texture_->releaseRenTexture();
    }
    PixRenTexture* checker()
    {
        // 2 x 2: light and dark grey squares.
        static const u8 texels[16] = {200, 200, 200, 255, 90, 90, 90, 255, 90, 90, 90, 255, 200, 200, 200, 255};
        texture_ = rig.control()->renderCore()->textureFactory()->createTexture(2, 2, GraFormatRgba, 0, false);
        texture_->setFilterMode(0);
        GrasterDesc source;
        source.width = source.height = 2;
        source.setFormat(GraFormatRgba);
        source.stride = 8;
        source.data = const_cast<u8*>(texels);
        texture_->upload(&source, 0, 0, 2, 2, 0, 0);
        return texture_;
    }
    // One frame the way the window painter draws it.
    std::vector<u8> frame()
    {
        PixRenderSystem* system = rig.system();
        EXPECT_TRUE(system->beginFrame());
        PixRenScenePainter* painter = setup->scenePainter();
        EXPECT_TRUE(painter->paintScene(system, 0.0));
        system->endFrame();
        std::vector<u8> pixels = rig.readWindow();
        system->present();
        return pixels;
    }

    RenReferenceRig rig;
    PixEnvironment* env = nullptr;
    VirtualClock clock{1000.0};
    RecordingEventQueue queue;
    FlatTerrain terrain;
    WhiteLight light;
    PixRenTexture* texture_ = nullptr;
    PixViewerSetup* setup = nullptr;
    QuadViewable opaque{Triple(-2, 0.5, -8), Triple(0.5, 2.5, -8), 0xF80000, 255, false};
    QuadViewable blended{Triple(-1, 1, -6), Triple(1.5, 2, -6), 0x00F800, 128, false};
    QuadViewable overlay{Triple(0.05, 0.05, 0), Triple(0.25, 0.15, 0), 0xF8F8F8, 255, true};
};

TEST_F(ViewerGl, ViewablesOverTheGroundAndUnderTheOverlay)
{
    const std::vector<u8> scene = frame();
    if (const char* dir = std::getenv("ZAMTA_SCREENSHOT_DIR"))
        SavePng(scene, W, H, std::string(dir) + "/viewer-scene-gl.png");
    EXPECT_EQ(CompareWithGolden(scene, W, H, "viewer_scene"), "");
    // The sky at the top right, the overlay at the top left.
    EXPECT_EQ(RgbAt(scene, W - 4, 4), kSky);
    EXPECT_EQ(RgbAt(scene, 20, 10), 0xF8F8F8u);

    // Without the blended viewable the picture differs from the golden.
    blended.helper->setShown(false, 0.0);
    const std::vector<u8> without = frame();
    if (!Updating()) {
        EXPECT_NE(CompareWithGolden(without, W, H, "viewer_scene"), "");
    }
}

TEST_F(ViewerGl, TheVeilHidesTheWorld)
{
    setup->viewer()->setIgnoringWorld(true);
    const std::vector<u8> veiled = frame();
    for (int y = 0; y < H; y += 7)
        for (int x = 0; x < W; x += 7)
            ASSERT_EQ(RgbAt(veiled, x, y), 0u) << x << "," << y;
    setup->viewer()->setIgnoringWorld(false);
    const std::vector<u8> lifted = frame();
    EXPECT_EQ(RgbAt(lifted, W - 4, 4), kSky);
}

} // namespace
