// The scene the viewer's pixel tests draw: a flat textured ground under a sky, an opaque and a
// blended quad registered through their viewable helpers, and a 2-D overlay rectangle, seen from
// a frozen view 1.5 above the ground looking down -z. The same scene is drawn on the headless
// platform and through the Qt window painter, against one golden.
#pragma once

#include "Viewer/ViewableHelper1.h"
#include "Viewer/Viewer1.h"

#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Gra/Graster.h"
#include "Ren/PixRenderCore.h"
#include "Ren/PixRenderSystem.h"
#include "Ren/PixRenderer.h"
#include "Ren/TwodRenderer.h"
#include "World/PixWorld.h"

#include <cstdint>
#include <vector>

class PiEventQueue;
class PiTimeClock;

constexpr int ViewerGlSceneWidth = 160, ViewerGlSceneHeight = 120;
constexpr u32 ViewerGlSceneSky = 0x6080C0;

// 0xRRGGBB at (x, y) of RGBA rows of the scene's size, row 0 at the top.
inline u32 ViewerGlSceneRgbAt(const std::vector<u8>& p, int x, int y)
{
    const u8* q = &p[(static_cast<size_t>(y) * ViewerGlSceneWidth + x) * 4];
    return static_cast<u32>(q[0]) << 16 | static_cast<u32>(q[1]) << 8 | q[2];
}

// Test terrain: the sky cleared and, unless sky-only, one textured ground quad through the
// immediate renderer.
class ViewerGlFlatTerrain final : public PixTerrainRenderer, public PixTerrainDrawable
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
        view_->clearColorAndDepth(sky);
        if (skyOnly)
            return;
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
    u32 sky = ViewerGlSceneSky;
    bool skyOnly = false;

private:
    PixRenSceneContext* immediate_ = nullptr;
    PixRenView* view_ = nullptr;
};

// Full light wherever asked.
class ViewerGlWhiteLight final : public PixRenLightSource
{
public:
    u32 lightColour(const void*) override { return 0xFFFFFF; }
};

// A viewable drawing one coloured quad through its own renderer, or a 2-D rectangle.
class ViewerGlQuadViewable final : public PixViewable
{
public:
    ViewerGlQuadViewable(Triple a, Triple c, u32 rgb, u8 alpha, bool overlay)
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

// The viewer over a render system with the scene's terrain, light and three viewables.
struct ViewerGlScene
{
    // env: the render system's environment; the viewer is published in it.
    void start(PixEnvironment* environment, PixRenderSystem* system, PixRenTextureFactory* textures,
               PiTimeClock* clock, PiEventQueue* queue)
    {
        env = environment;
        SetEventTimeClock(env, clock);
        terrain.texture = checker(textures);
        env->setVariable(StringId(u"renLightSource"), static_cast<PixRenLightSource*>(&light));
        setup = NewViewer1(clock);
        setup->setEnvironment(env);
        setup->setEventQueue(queue);
        setup->setRenderSystem(system);
        setup->setTerrainRenderer(&terrain);
        setup->setRunMode(3);
        SetViewer(env, setup->viewer());
        setup->viewer()->setViewOverride(true);
        setup->viewer()->setOverridePosition(Triple(0, 1.5, 0));
        for (ViewerGlQuadViewable* v : {&opaque, &blended, &overlay}) {
            v->helper = NewPoxViewableHelper1();
            v->helper->setViewable(v);
            v->helper->subthob()->setEnvironment(env);
            v->helper->setNumSubviewables(1);
            v->helper->subthob()->setRunMode(3);
        }
    }
    void stop()
    {
        for (ViewerGlQuadViewable* v : {&opaque, &blended, &overlay})
            if (v->helper != nullptr) {
                v->helper->subthob()->releaseSubthob();
                v->helper = nullptr;
            }
        if (setup != nullptr) {
            SetViewer(env, nullptr);
            setup->deleteMe();
            setup = nullptr;
        }
        if (texture_ != nullptr) {
            texture_->releaseRenTexture();
            texture_ = nullptr;
        }
        if (env != nullptr)
            env->setVariable(StringId(u"renLightSource"), nullptr);
    }

    PixEnvironment* env = nullptr;
    PixViewerSetup* setup = nullptr;
    ViewerGlFlatTerrain terrain;
    ViewerGlWhiteLight light;
    ViewerGlQuadViewable opaque{Triple(-2, 0.5, -8), Triple(0.5, 2.5, -8), 0xF80000, 255, false};
    ViewerGlQuadViewable blended{Triple(-1, 1, -6), Triple(1.5, 2, -6), 0x00F800, 128, false};
    ViewerGlQuadViewable overlay{Triple(0.05, 0.05, 0), Triple(0.25, 0.15, 0), 0xF8F8F8, 255, true};

private:
    // 2 x 2: light and dark grey squares.
    PixRenTexture* checker(PixRenTextureFactory* factory)
    {
        static const u8 texels[16] = {200, 200, 200, 255, 90, 90, 90, 255, 90, 90, 90, 255, 200, 200, 200, 255};
        texture_ = factory->createTexture(2, 2, GraFormatRgba, 0, false);
        texture_->setFilterMode(0);
        GrasterDesc source;
        source.width = source.height = 2;
        source.setFormat(GraFormatRgba);
        source.stride = 8;
        source.data = const_cast<u8*>(texels);
        texture_->upload(&source, 0, 0, 2, 2, 0, 0);
        return texture_;
    }
    PixRenTexture* texture_ = nullptr;
};
