// The obstacle's drawing: a viewable helper whose render nodes 0-127 are the instances, and the
// instances of each model type drawn at once through that type's art helper.
#include "Obstacle/Obstacle.h"

#include "ContentVp/ContentVp1.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "GameKit/PixGamePiece.h"
#include "Glob/Glob.h"
#include "Material/PixMaterialFactory.h"
#include "Obstacle/ObstacleBoundaryRope.h"
#include "Obstacle/ObstacleTexts.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenVbufFactory.h"
#include "Som/LoadedSomAsset1.h"
#include "Som/Som1.h"
#include "Som/SomRenderable.h"
#include "Swob/SwobConfigurationSpider.h"
#include "SwobArt/SwobArtHelper.h"
#include "Viewer/ViewableHelper1.h"

#include "TimeApi/PiTimeClock.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The pose an instance was drawn at, as a game piece drawing with it reads it.
class ObstacleDrawnPose final : public GamePieceDrawContext
{
public:
    ObstacleDrawnPose(const Triple& position, const FastOri& orientation)
        : position_(position), orientation_(orientation)
    {
    }
    int drawnPose(Triple* position, FastOri* orientation) override
    {
        if (position != nullptr)
            *position = position_;
        if (orientation != nullptr)
            *orientation = orientation_;
        return 0;
    }

private:
    Triple position_;
    FastOri orientation_;
};

// Render nodes: the instances, the dust arc and eight flames.
constexpr unsigned ObstacleRenderNodes = 137;

}  // namespace

void Obstacle::makeViewableHelper()
{
    if (viewable_ != nullptr || cvp1_ == nullptr || cvp1_->viewer() == nullptr)
        return;
    viewable_ = NewPoxViewableHelper1();
    viewable_->setName(u"Obstacle");
    viewable_->setNumSubviewables(ObstacleRenderNodes);
    viewable_->setViewable(&viewableFace_);
    viewable_->setViewer(cvp1_->viewer());
    viewable_->subthob()->setEnvironment(environment_);
    viewable_->subthob()->setRunMode(RunModeOperating);
    // The instances made before it stand at their places.
    for (u32 i = 0; i < ObstacleMaxInstances; ++i)
        if (tramps_[i] != nullptr) {
            Triple at = position_;
            tramps_[i]->pose(&at, nullptr);
            placeNode(i, at, true);
        }
}

void Obstacle::releaseViewableHelper()
{
    if (viewable_ == nullptr)
        return;
    viewable_->subthob()->releaseSubthob();
    viewable_ = nullptr;
}

void Obstacle::placeNode(u32 index, const Triple& at, bool on)
{
    if (viewable_ == nullptr)
        return;
    if (ViewerSubviewableDescNode* node = viewable_->subviewable(index)) {
        node->centre = at;
        double radius = 0.0;
        if (index < ObstacleMaxInstances && tramps_[index] != nullptr)
            if (PixSom* som = modelType(tramps_[index]->modelTypeIndex()))
                if (PixSomGeometry* geometry = som->isLoaded() ? som->loadedGeometry() : nullptr)
                    radius = geometry->boundingRadius();
        // A flame reaches the torch's height above its fire point.
        if (index > ObstacleMaxInstances)
            radius = warehouse_.torch.height;
        node->radius = radius;
    }
    viewable_->setSubviewableEnabled(index, on ? 1 : 0);
}

void Obstacle::updateBoundingSphere()
{
    Triple centre;
    double physics = 0.0;
    double view = 0.0;
    double extra = 0.0;
    if (calculatePhysicsAndViewRadius(&centre, &physics, &view, &extra) != 0 || viewable_ == nullptr)
        return;
    ViewableDesc* desc = viewable_->desc();
    desc->hasSphere = glob() == nullptr && !sphereDisabled_ ? 1 : 0;
    desc->sphereCentre = centre;
    desc->sphereRadius = extra;
    // The view radius measures the obstacle's own size and reach: as the viewer's range limit it
    // would hide the obstacle as soon as the eye stands farther away than that. The sphere culls by
    // the view volume only.
    desc->maxDrawDistance = std::numeric_limits<double>::infinity();
}

void Obstacle::ViewableFace::prerender(const Triple& viewPosition)
{
    FidInnerScope inside(o_);
    o_->eye_ = viewPosition;
}

void Obstacle::ViewableFace::render(u8* visible)
{
    FidInnerScope inside(o_);
    if (o_->viewable_ == nullptr)
        return;
    o_->renderObstacle(visible == nullptr || *visible != 0);
}

s64 Obstacle::visibleStepNumber()
{
    const s64 now = cvp1_ != nullptr ? cvp1_->currentStepNumber() : 0;
    return carrierNow() != 0 ? 0 : now;
}

bool Obstacle::drawsOneByOne()
{
    const s64 model = environment_ != nullptr ? environment_->integerVariable(GetStringId(u"model"), 0) : 0;
    const s64 oneModel = environment_ != nullptr ? environment_->integerVariable(GetStringId(u"oneModel"), 0) : 0;
    return model != 0 || static_cast<u64>(oneModel) == doid_ || group_.killMode || presenceCount_ > layout_.count;
}

void Obstacle::renderObstacle(bool drawModels)
{
    // The arc of a pick-up shows while the obstacle itself is with its carrier.
    drawDustArc();
    visibleStep_ = visibleStepNumber();
    if (visibleStep_ == 0) {
        logDidNotRender(u"visible step number is Null");
        return;
    }
    if (torchMode_)
        drawFlames();
    if (posMode_ == ObstaclePosCarriedAndHidden)
        return;
    // Instances without an object are not drawn.
    for (u32 i = 0; i < group_.instanceCount() && i < ObstacleMaxInstances; ++i)
        if (tramps_[i] == nullptr)
            if (RenderDesc* desc = viewable_->renderDesc(i))
                desc->enabled = 0;
    drawSignText();
    if (drawsOneByOne()) {
        drawOneByOne();
    } else if (drawModels) {
        if (hasGlob_) {
            if (glob_ == nullptr)
                logDidNotRender(u"useGlob_ is true but glob_ is NULL");
            else
                drawGlob();
        } else {
            drawInstances();
        }
    }
    // Whatever the path drew (or when it drew nothing), the spider stands in for models still
    // loading.
    drawSpider();
}

void Obstacle::drawSpider()
{
    if (spider_ == nullptr || warehouse_.dStatic.visClass != 0 || tramps_[0] == nullptr)
        return;
    RenderDesc* first = viewable_->renderDesc(0);
    if (first == nullptr || !first->enabled)
        return;
    RenderSettingsBlock settings;
    viewable_->renderSettings(&settings);
    if (settings.rendererHandle == nullptr)
        return;
    Triple at;
    tramps_[0]->pose(&at, nullptr);
    viewable_->beginSubviewable(0);
    spider_->drawConfigurationSpider(settings.rendererHandle, spiderFrames_++, at);
    viewable_->endSubviewable(0);
}

void Obstacle::drawOneByOne()
{
    RenderSettingsBlock settings;
    viewable_->renderSettings(&settings);
    PixRenderer* renderer = settings.rendererHandle;
    if (renderer == nullptr)
        return;
    const double t = cvp1_ != nullptr && cvp1_->eventTimeClock() != nullptr ? cvp1_->eventTimeClock()->time() : 0.0;
    const double f = t - std::floor(t);
    const double blink = 5.0 * f - std::floor(5.0 * f);
    const u32 count = std::max(presenceCount_, std::min<u32>(group_.instanceCount(), layout_.count));
    // The boundary goes with its first post.
    ObstacleTrampoline* boundaryPost = warehouse_.activobExtras.showActivobBoundary != 0 ? cornerMarker(0) : nullptr;
    for (u32 j = 0; j < count && j < ObstacleMaxInstances; ++j) {
        ObstacleTrampoline* h = tramps_[j];
        if (h == nullptr)
            continue;
        viewable_->beginSubviewable(j);
        const u32 type = h->modelTypeIndex();
        SwobArtHelper* art = type < ObstacleMaxModelTypes ? artHelpers_[type] : nullptr;
        RenderDesc* desc = viewable_->renderDesc(j);
        PixSwobCollidingModel* collider = h->collidingModel();
        // An instance of the group waits for its type's model; a further presence for its own.
        const bool ready = collider != nullptr && (h->furtherPresence() ? collider->modelReady()
                                                                         : art != nullptr && typeShown_[type] != 0);
        if (!ready) {
            logDidNotRenderInstance(j, u"colliding model unavailable");
            viewable_->endSubviewable(j);
            continue;
        }
        if (h == boundaryPost)
            drawBoundary(renderer);
        // Only an instance whose node the viewer finds in view.
        const ViewerSubviewableDescNode* node = viewable_->subviewable(j);
        if (desc != nullptr && desc->enabled && node != nullptr && node->inView) {
            if (group_.killMode && isKilled(j) && blink < 0.5) {
                logDidNotRenderInstance(j, u"doNotRenderThisFrame is true");
            } else {
                SwobArtInstance in;
                h->pose(&in.position, &in.orientation);
                in.scale = j < layout_.count ? layout_.poses[j].scale : Triple(1, 1, 1);
                in.distance = Triple::distance(in.position, eye_);
                renderer->setAlpha(255);
                if (art != nullptr && !h->furtherPresence()) {
                    art->renderInstances(renderer, &in, 1, nullptr, 0);
                } else if (PixSomRenderable* drawable = collider->model()->renderable()) {
                    // A post draws its own model where it stands.
                    RenStateSlot* saved = renderer->pushState(0);
                    renderer->setTransform(in.position, in.orientation, 1.0);
                    SomDrawParams params;
                    params.distance = in.distance;
                    drawable->render(renderer, params);
                    renderer->popState(saved);
                }
                // A game piece's model carries the piece's own drawing.
                if (PixGamePiece* piece = h->furtherPresence() ? gamePieceOf(h) : nullptr) {
                    ObstacleDrawnPose drawn(in.position, in.orientation);
                    piece->drawIndicators(&drawn, renderer);
                }
            }
        }
        viewable_->endSubviewable(j);
    }
}

void Obstacle::drawBoundary(PixRenderer* renderer)
{
    // Without a rope there is nothing to draw: no other boundary mesh is kept.
    PixRenMutableBbuf* item = rope_ ? rope_->renderItem() : nullptr;
    if (item == nullptr)
        return;
    // The rope's vertices are relative to the obstacle's position, unturned.
    RenStateSlot* saved = renderer->pushState(0);
    renderer->setTransform(position_, FastOri::identity(), 1.0);
    if (PixMaterial* material = rope_->material())
        renderer->drawBbuf(item->asBbuf(), material);
    else
        renderer->drawBbuf(item->asBbuf());
    renderer->popState(saved);
}

void Obstacle::drawGlob()
{
    RenderDesc* node = viewable_->renderDesc(0);
    if (glob() == nullptr || node == nullptr || !node->enabled)
        return;
    RenderSettingsBlock settings;
    viewable_->renderSettings(&settings);
    if (settings.rendererHandle == nullptr)
        return;
    // The glob draws on render node 0, with the renderer of this frame.
    globView_.inView = 1;
    globView_.eyeDistance = Triple::distance(glob_->presencePosition(), eye_);
    glob_->setSubviewableDesc(&globView_);
    glob_->setRenderer(settings.rendererHandle);
    glob_->setRendererHolder(viewable_->renderer());
    if (environment_ != nullptr)
        if (PixMaterialFactory* materials = GetMaterialFactory(environment_))
            glob_->setMaterialFactory(materials);
    viewable_->beginSubviewable(0);
    glob_->draw();
    viewable_->endSubviewable(0);
    glob_->setRenderer(nullptr);
    glob_->setRendererHolder(nullptr);
}

void Obstacle::drawInstances()
{
    if (viewable_ == nullptr || glob() != nullptr)
        return;
    RenderSettingsBlock settings;
    viewable_->renderSettings(&settings);
    if (settings.rendererHandle == nullptr)
        return;
    if (drawAggregateMesh(settings.rendererHandle))
        return;
    // The instances of each type at once; one whose render node is drawn moved by an offset, alone
    // within its node.
    std::vector<SwobArtInstance> batch;
    for (u32 t = 0; t < ObstacleMaxModelTypes; ++t) {
        if (t < group_.typeCount() && modelType(t) == nullptr)
            logDidNotRenderInstance(t, u"models_[ modeli ] is Null");
        if (artHelpers_[t] == nullptr || !typeShown_[t])
            continue;
        batch.clear();
        for (u32 i = 0; i < group_.instanceCount() && i < layout_.count; ++i) {
            ObstacleTrampoline* h = tramps_[i];
            RenderDesc* desc = viewable_->renderDesc(i);
            if (h == nullptr || h->modelTypeIndex() != t || desc == nullptr || !desc->enabled)
                continue;
            SwobArtInstance in;
            h->pose(&in.position, &in.orientation);
            in.scale = layout_.poses[i].scale;
            in.distance = Triple::distance(in.position, eye_);
            const ViewerSubviewableDescNode* node = viewable_->subviewable(i);
            if (node == nullptr || !node->hasOffset) {
                batch.push_back(in);
                continue;
            }
            viewable_->beginSubviewable(i);
            artHelpers_[t]->renderInstances(settings.rendererHandle, &in, 1, nullptr, 0);
            viewable_->endSubviewable(i);
        }
        if (!batch.empty())
            artHelpers_[t]->renderInstances(settings.rendererHandle, batch.data(), u32(batch.size()), nullptr, 0);
    }
}

void Obstacle::logDidNotRender(const WChar* reason)
{
    // Once every 256 steps, each obstacle at its own step.
    if (((static_cast<u64>(visibleStep_) + (doid_ & 0xFFFFFFFFu)) & 0xFFu) != 0)
        return;
    ObstacleLog(3, u"Obstacle: doid %llu, didn't render because: %s.\n", static_cast<unsigned long long>(doid_), reason);
}

void Obstacle::logDidNotRenderInstance(u32 index, const WChar* reason)
{
    if (((static_cast<u64>(visibleStep_) + (doid_ & 0xFFFFFFFFu)) & 0xFFu) != 0)
        return;
    ObstacleLog(3, u"Obstacle: doid %llu, didn't render obstaclette %u because: %s.\n",
                static_cast<unsigned long long>(doid_), index, reason);
}

bool Obstacle::drawAggregateMesh(PixRenderer* renderer)
{
    if (!group_.aggregateMesh || aggregateMesh_ == nullptr || renderer == nullptr)
        return false;
    // The instances themselves at any distance while collisions are viewed.
    if (environment_ != nullptr && environment_->integerVariable(GetStringId(u"colView"), 0) != 0)
        return false;
    Triple eye;
    renderer->cameraPosition(&eye);
    if (Triple::distance(eye, groupCentre_) - groupRadius_ <= ObstacleAggregateDistance)
        return false;
    PixSom* first = modelType(0);
    if (!typeShown_[0] || first == nullptr || !first->isLoaded()) {
        logDidNotRender(u"loadedModels_[0] is false");
        return true;
    }
    PixSomRenderable* drawable = first->renderable();
    if (drawable == nullptr) {
        logDidNotRender(u"mr is false");
        return true;
    }
    if (!renderer->sphereVisible(groupCentre_, groupRadius_))
        return true;
    // The mesh is in the object's frame.
    RenStateSlot* saved = renderer->pushState(0);
    renderer->setTransform(position_, orientation_, 1.0);
    if (PixMaterial* material = drawable->mainMaterial()) {
        renderer->drawBbuf(aggregateMesh_, material);
    } else {
        renderer->setCullBackFaces(aggregateLook_.oneSided);
        renderer->setLightingMode(aggregateLook_.lightingMode);
        renderer->drawBbuf(aggregateMesh_);
    }
    renderer->popState(saved);
    return true;
}

void Obstacle::applyLodOverride()
{
    // The models loaded now; a model that loads later takes the override then.
    u32 loaded = 0;
    for (u32 t = 0; t < ObstacleMaxModelTypes; ++t)
        if (PixSom* som = modelType(t))
            if (som->isLoaded() && som->loadedGeometry() != nullptr)
                loaded |= 1u << t;
    if (!lodRefresh_ && loaded == lodModels_)
        return;
    lodRefresh_ = 0;
    lodModels_ = loaded;
    const ObstacleDaspLod& lod = warehouse_.lod;
    const bool wanted = warehouse_.lodPresent && lod.specified != 0;
    if (!wanted && !lodOverridden_)
        return;
    const double distances[4] = {double(lod.lod0), double(lod.lod1), double(lod.lod2), double(lod.lod3)};
    if (Glob* g = glob()) {
        // A glob gets the stock ranges back, whatever its file said.
        static constexpr double GlobStockRanges[4] = {80.0, 140.0, 280.0, 800.0};
        g->setLodRanges(wanted ? distances : GlobStockRanges);
        lodOverridden_ = wanted ? 1 : 0;
        return;
    }
    for (u32 t = 0; t < ObstacleMaxModelTypes; ++t) {
        if ((loaded & (1u << t)) == 0 || artHelpers_[t] == nullptr)
            continue;
        PixSomGeometry* g = modelType(t)->loadedGeometry();
        const u32 n = std::min(g->lodCount(), SavedLodCount);
        if (wanted) {
            // The distances found before the first override are kept to be given back.
            if (savedLodCount_[t] == 0) {
                for (u32 i = 0; i < n; ++i)
                    savedLod_[t][i] = g->lodSet()[i].lodDistance;
                savedLodCount_[t] = static_cast<u8>(n);
            }
            for (u32 i = 0; i < n; ++i)
                g->setLodDistance(i, distances[std::min<u32>(i, 3)]);
        } else {
            for (u32 i = 0; i < savedLodCount_[t] && i < n; ++i)
                g->setLodDistance(i, savedLod_[t][i]);
            savedLodCount_[t] = 0;
        }
    }
    lodOverridden_ = wanted ? 1 : 0;
}
