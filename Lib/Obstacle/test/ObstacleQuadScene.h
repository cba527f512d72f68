// What the obstacle pictures and their benchmarks share, without a test framework: a viewer that
// hands its viewables the scene's renderer, the camera of the quad pictures and the records of a
// group of quads.
#pragma once

#include "Obstacle/Obstacle.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenderSystem.h"

#include "ObstacleRecordFixtures.h"
#include "RecordingViewer.h"

#include <algorithm>
#include <vector>

// A viewer that hands its viewables the scene's renderer.
class SceneViewer final : public ViewerWithoutWorld, public PixViewableRegistrar
{
public:
    void renderSettingsBlock(RenderSettingsBlock* out, ViewableDescNode*) override
    {
        *out = RenderSettingsBlock{};
        out->rendererHandle = renderer != nullptr ? renderer : scene != nullptr ? scene->renderer() : nullptr;
        out->textureService = textureService;
        out->currentViewProvider = viewProvider;
        out->vertexBufferFactory = vertexBuffers;
    }
    PixViewableRegistrar* registrar() override { return this; }
    void addViewable(PixViewable* object, ViewableDesc* desc, ViewableDescNode** outNode,
                     PixRenSceneContext** outRenderer) override
    {
        viewable = object;
        this->desc = desc;
        *outNode = reinterpret_cast<ViewableDescNode*>(this);
        *outRenderer = scene;
    }
    void removeViewable(ViewableDescNode*) override
    {
        viewable = nullptr;
        desc = nullptr;
    }

    PixRenSceneContext* scene = nullptr;
    // Handed instead of the scene's renderer when set.
    PixRenderer* renderer = nullptr;
    // What effects take their pictures, view and buffers from.
    void* textureService = nullptr;
    PixCameraViewSource* viewProvider = nullptr;
    PixRenVbufFactory* vertexBuffers = nullptr;
    PixViewable* viewable = nullptr;
    ViewableDesc* desc = nullptr;
    // The one subviewable found out of view in the frames; every other is in view.
    const ViewerSubviewableDescNode* outOfView = nullptr;

    // What the viewer finds before it draws a frame.
    void markInView()
    {
        if (desc == nullptr || desc->activeSubviewables == nullptr)
            return;
        for (ViewerSubviewableDescNode* sub = *desc->activeSubviewables; sub != nullptr; sub = sub->next)
            sub->inView = sub == outOfView ? 0 : 1;
    }
};

// One frame of the viewer's viewable seen from eye, unturned, as the viewer draws it: 60 degrees across,
// 0.5 to 200 m, unlit, untinted, on grey 64; drawModels is the request's first byte (0: a pass that
// draws no models). False when the frame could not begin.
inline bool ObstacleSceneFrame(RenderSystem* system, PixRenSceneContext* scene, SceneViewer& viewer, const Triple& eye,
                               u8 drawModels = 1)
{
    PixViewable* viewable = viewer.viewable;
    viewer.markInView();
    if (!system->beginFrame())
        return false;
    PixRenView* view = system->view();
    view->setCamera(&eye, &FastOri::identity());
    view->setNearFar(0.5, 200);
    view->setFieldOfView(60);
    view->clearColorAndDepth(0x404040);
    scene->beginScene();
    scene->setTint(0xFFFFFF);
    scene->renderer()->setLightingMode(0);
    viewable->prerender(eye);
    viewable->render(&drawModels);
    scene->endScene();
    system->endFrame();
    return true;
}

// The camera of the quad pictures: it looks down -z at an obstacle at ObstacleQuadPlace from 9 m.
inline const Triple ObstacleQuadPlace(0.0, 6000000.0, 0.0);
inline const Triple ObstacleQuadEye(0.0, 6000000.5, 9.0);

// A custom group of count unturned, unscaled instances within 6 m (one model type unless told);
// a single model for a count of 1.
inline ObstacleDasp ObstacleQuadGroup(u32 count, bool killMode = false, std::vector<u8> kills = {}, u32 types = 1)
{
    ObstacleDasp config = ConfigEmpty();
    if (count == 1) {
        config.config.groupStatus = 1;
        config.config.singleCustom.scale = 1.0;
        return config;
    }
    config.config.groupStatus = 3;
    ObstacleDaspGroupCustom& c = config.config.groupCustom;
    ObstacleDaspStockGroup& g = c.stockGroup;
    g.numTypes = types;
    g.numObstacles = count;
    g.rndSeed = 17;
    g.groupWidthX = 6;
    g.groupWidthZ = 6;
    g.inKillMode = killMode ? 1 : 0;
    g.killList.count = static_cast<u32>(kills.size());
    std::copy(kills.begin(), kills.end(), g.killList.bytes);
    c.minSpace = 2;
    c.scaleMin = c.scaleMax = 1.0;
    c.minSinkPercent = c.maxSinkPercent = 0;
    c.maxSpinDegrees = 0;
    c.maxTiltDegrees = 0;
    c.numTiltIterations = 1;
    return config;
}

// The art helper record of model type 0 naming the quad.
inline ObstacleDasp ObstacleQuadArt()
{
    ObstacleDasp art{};
    art.code = ObstacleArtHelperCode;
    art.artHelper.code = 32;
    art.artHelper.header.model.filename = Leaky(u"quad.model");
    return art;
}
