// Drawing a glob: a level of detail per block from its distance to the eye (or the forced level),
// growth into view after loading, and a placeholder while the glob is not loaded.
#include "Glob/Glob.h"

#include "Env/EnvironmentIntegerPoller.h"
#include "Math/FastOri.h"
#include "Ren/PixRenderer.h"
#include "Som/LoadedSomAsset1.h"
#include "Som/SomViewable.h"

namespace {

constexpr u32 GlobFullGrowth = 16;
constexpr u32 GlobLevels = 4;

PoxEnvironmentIntegerPoller* MakePoller(PixEnvironment* env, const WChar* name, u64 defaultValue)
{
    PoxEnvironmentIntegerPoller* poller = NewEnvironmentIntegerPoller();
    poller->setPollInterval(5.0);
    poller->setEnvironment(env);
    poller->setVariableName(GetStringId(name));
    poller->setDefaultValue(defaultValue);
    poller->setRunMode(RunModeOperating);
    return poller;
}

} // namespace

void Glob::startPollers()
{
    releasePollers();
    forcePoller_ = MakePoller(env_, u"forceToLod", 0);
    growPoller_ = MakePoller(env_, u"globsGrow", 1);
}

void Glob::releasePollers()
{
    for (PoxEnvironmentIntegerPoller** p : {&forcePoller_, &growPoller_}) {
        if (*p)
            (*p)->deleteMe();
        *p = nullptr;
    }
}

u32 Glob::levelForDistance(double distance) const
{
    for (u32 level = 0; level < GlobLevels; ++level)
        if (distance <= lodRanges_[level])
            return level;
    return GlobLevels;
}

void Glob::buildDrawRecords()
{
    for (GlobBlock* b = active_; b; b = b->next) {
        PixSomGeometry* geometry = b->model ? b->model->loadedGeometry() : nullptr;
        const u16 variant = u16(((b->desc.flags & GlobBlockFlagTwoTransforms) ? 1 : 0) |
                                ((b->desc.flags & GlobBlockFlagDrawVariant) ? 2 : 0));
        for (u32 level = 0; level < GlobLevels; ++level) {
            GlobDrawRecord& r = b->drawRecords[level];
            r = GlobDrawRecord();
            r.variant = variant;
            if (!geometry)
                continue;
            // The nearest level at or below this one that has a geometry.
            s32 found = -1;
            u32 from = level;
            for (;;) {
                found = geometry->geometryIndex(b->desc.blockFamilyIndex, from);
                if (found != -1 || from == 0)
                    break;
                --from;
            }
            r.geometry = s16(found);
            for (u32 k = 0; k < 4; ++k)
                r.materialSlots[k] = b->desc.materialSubstitutions[from * 4 + k];
        }
    }
}

void Glob::draw()
{
    computeLoaded();
    ViewerSubviewableDesc* view = subviewable_;
    const u32 renderMode = view ? view->renderMode : 0;
    double scale = double(growth_ / 4) * 0.25;
    const u64 grows = growPoller_ ? growPoller_->value() : 1;
    if (renderMode != 2 && grows != 0) {
        if (loaded_ && growth_ < GlobFullGrowth)
            growth_ = view && view->skipGrowth ? GlobFullGrowth : growth_ + 1;
    } else {
        scale = 1.0;
    }
    if (renderMode == 2 && !loaded_) {
        view->deferred = 1;
        return;
    }
    const u64 time = user_ ? user_->currentStep() : 0;
    if (time == 0 || (view && !view->inView) || !renderer_)
        return;
    PixSom* models[GlobDistinctModelsListed];
    const u32 modelCount = distinctModels(models);
    for (u32 i = 0; i < modelCount; ++i)
        models[i]->requestDetail(view ? view->eyeDistance : 0.0, 2);
    poseUpdate(time);
    RenStateSlot* state = renderer_->pushState(0);
    renderer_->setTransform(position_, orientation_, scale);
    if (loaded_ && materialFactory_) {
        Triple eye;
        renderer_->cameraPosition(&eye);
        drawBlocks(eye);
    } else {
        renderer_->setAlpha(128);
        renderer_->setColorRgb(240, 208, 128);
        renderer_->drawSphere(Triple(0, 1.5, 0), 0.1, 16, 16);
        renderer_->setAlpha(255);
    }
    renderer_->popState(state);
}

void Glob::drawBlocks(const Triple& eye)
{
    const u64 forced = forcePoller_ ? forcePoller_->value() : 0;
    const bool isForced = forced != 0;
    const u32 forcedLevel = forced >= GlobLevels ? 0 : u32(forced);
    for (GlobBlock* b = active_; b; b = b->next) {
        if (!b->model || !b->model->isLoaded() || (user_ && user_->isBlockHidden(b)))
            continue;
        Triple centre;
        FastOri::apply(b->renderCentre, orientation_, &centre);
        centre.add(position_);
        if (!renderer_->sphereVisible(centre, b->renderRadius))
            continue;
        const u32 level = isForced ? forcedLevel : levelForDistance(Triple::distance(centre, eye));
        if (level >= GlobLevels)
            continue;
        const GlobDrawRecord& record = b->drawRecords[level];
        PixSomRenderable* renderable = b->model->renderable();
        // A family without any geometry draws nothing.
        if (record.geometry < 0 || !renderable)
            continue;
        const bool two = b->desc.flags & GlobBlockFlagTwoTransforms;
        Mat4Float m[2] = {b->desc.transform1, b->desc.transform2};
        if (user_)
            user_->adjustBlockDrawMatrices(b, m, two ? 2 : 1);
        renderable->drawBlock(renderer_, materials_, materialCount_, m[0], two ? m[1] : m[0], record, 1);
    }
}
