// Drawing a glob: a level of detail per block from its distance to the eye (or the forced level),
// growth into view after loading, and a placeholder while the glob is not loaded.
#include "Glob/Glob.h"

#include "Env/EnvironmentIntegerPoller.h"
#include "Math/FastOri.h"
#include "Ren/PixRenderer.h"
#include "Som/LoadedSomAsset1.h"
#include "Som/SomViewable.h"
#include "Swob/SwobConfigurationSpider.h"

#include <algorithm>

namespace {

// Each draw of the loaded glob adds one step, so full size is reached after sixteen steps; draw()
// turns them into quarters of the size.
constexpr u32 GlobFullGrowth = 16;
constexpr u32 GlobLevels = 4;

// The environment, name and default are set before the run mode, so the poller has its whole
// set-up when it starts operating. The caller owns the result and gives it up with deleteMe(), as
// releasePollers() does.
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

// Pollers from an earlier call are released first, so starting again does not leak them. The
// defaults leave the level to the distance (0) and let a loaded glob grow (1).
void Glob::startPollers()
{
    releasePollers();
    forcePoller_ = MakePoller(env_, u"forceToLod", 0);
    growPoller_ = MakePoller(env_, u"globsGrow", 1);
    gagPoller_ = MakePoller(env_, u"Gag", 0);
}

void Glob::releasePollers()
{
    // Walks the addresses of the members so that each one is nulled as well as released. draw()
    // and drawBlocks() test for null and then fall back to the same values as the defaults.
    for (PoxEnvironmentIntegerPoller** p : {&forcePoller_, &growPoller_, &gagPoller_}) {
        if (*p)
            (*p)->deleteMe();
        *p = nullptr;
    }
}

// The ranges should ascend, because levelForDistance() takes the first one that reaches the
// distance. The last also becomes the view distance.
void Glob::setLodRanges(const double ranges[4])
{
    std::copy(ranges, ranges + 4, lodRanges_);
    viewDistance_ = ranges[3];
}

// A distance equal to a range still belongs to that level. With ranges 10, 20, 40 and 80, distance
// 20 gives level 1, and 81 gives 4, which is no level: drawBlocks() skips such a block.
u32 Glob::levelForDistance(double distance) const
{
    for (u32 level = 0; level < GlobLevels; ++level)
        if (distance <= lodRanges_[level])
            return level;
    return GlobLevels;
}

void Glob::releaseSpider()
{
    delete spider_;
    spider_ = nullptr;
}

// Works out per block and level what drawBlocks() and buildFrozenBatches() later read, so neither
// has to search for a geometry. The records go stale when a block's model geometry, flags, family
// or substitutions change, and must then be built again.
void Glob::buildDrawRecords()
{
    for (GlobBlock* b = active_; b; b = b->next) {
        PixSomGeometry* geometry = b->model ? b->model->loadedGeometry() : nullptr;
        // Bit 0 stands for two transforms and bit 1 for the draw variant, so a block with both
        // flags gets 3.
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
            // The search goes down towards level 0. If a family has geometry at levels 0 and 1
            // only, levels 2 and 3 both end with from at 1; a family with none ends at level 0
            // with found still -1.
            u32 from = level;
            for (;;) {
                found = geometry->geometryIndex(b->desc.blockFamilyIndex, from);
                if (found != -1 || from == 0)
                    break;
                --from;
            }
            r.geometry = s16(found);
            // The substitutions hold four bytes per level and must come from the level whose
            // geometry was found, not the one asked for: from 1 reads bytes 4 to 7.
            for (u32 k = 0; k < 4; ++k)
                r.materialSlots[k] = b->desc.materialSubstitutions[from * 4 + k];
        }
    }
}

void Glob::draw()
{
    computeLoaded();
    bool frozenOn = frozenBuilt_ && gagged_ && aggregator_;
    ViewerSubviewableDesc* view = subviewable_;
    const u32 renderMode = view ? view->renderMode : 0;
    // The integer division makes growth visible in steps: 0 to 3 give 0, 4 to 7 give 0.25, and 16
    // gives 1. The scale is taken before this draw's increment, so a new step shows one draw
    // later.
    double scale = double(growth_ / 4) * 0.25;
    const u64 grows = growPoller_ ? growPoller_->value() : 1;
    if (renderMode != 2 && !frozenOn && grows != 0) {
        if (loaded_ && growth_ < GlobFullGrowth)
            growth_ = view && view->skipGrowth ? GlobFullGrowth : growth_ + 1;
    } else {
        scale = 1.0;
    }
    // Growth is the loaded glob's; the placeholder is drawn at full size.
    if (!loaded_)
        scale = 1.0;
    // In render mode 2 an unloaded glob draws no placeholder; it only marks the view as deferred.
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
    // Saved whole and restored after: the caller's state stays as it was.
    RenStateSlot* state = renderer_->pushState(0xFF);
    renderer_->setTransform(position_, orientation_, scale);
    // The spider is made on the first draw that needs it and kept in spider_ for the following
    // ones, until releaseSpider().
    if (!loaded_ && view && view->showSpiderWhileLoading && !spider_) {
        spider_ = NewSwobConfigurationSpider();
        if (spider_)
            spider_->setSpiderColor(0xFF00FF);
    }
    if (spider_) {
        spider_->drawConfigurationSpider(renderer_, time, position_);
        // The spider sets its own transform; the placeholder is in glob coordinates.
        renderer_->setTransform(position_, orientation_, scale);
    }
    if (loaded_ && materialFactory_) {
        Triple eye;
        renderer_->cameraPosition(&eye);
        // The frozen level: the first of levels 0 to 2 that reaches the eye distance, else 3, then
        // down to the nearest level whose batches are built.
        const double eyeDistance = view ? view->eyeDistance : 0.0;
        // With ranges 10, 20, 40 and 80, an eye distance of 30 picks level 2. Only levels 0 and 3
        // are ever built, so the walk down then ends at level 0.
        int level = 3;
        for (int l = 0; l < 3 && level == 3; ++l)
            if (lodRanges_[l] >= eyeDistance)
                level = l;
        while (frozenOn && level >= 0 && !frozen_[level].built)
            --level;
        // No built level was found, so all blocks are drawn one by one in this draw.
        if (level < 0)
            frozenOn = false;
        if (frozenOn)
            for (u32 i = 0; i < frozen_[level].count; ++i)
                aggregator_->drawCompiledGag(renderer_, frozen_[level].batches[i]);
        // The blocks left out of the batches still have to be drawn, at the same level as the
        // batches.
        drawBlocks(eye, frozenOn, frozenOn ? u32(level) : 0);
    } else {
        renderer_->setAlpha(128);
        renderer_->setColorRgb(240, 208, 128);
        renderer_->drawSphere(Triple(0, 1.5, 0), 0.1, 16, 16);
        renderer_->setAlpha(255);
    }
    renderer_->popState(state);
}

void Glob::drawBlocks(const Triple& eye, bool frozenOn, u32 frozenLevel)
{
    // Zero means not forced, so level 0 cannot be asked for directly; any value of 4 or more
    // selects it, while 1 to 3 select themselves.
    const u64 forced = forcePoller_ ? forcePoller_->value() : 0;
    const bool isForced = forced != 0;
    const u32 forcedLevel = forced >= GlobLevels ? 0 : u32(forced);
    u32 position = 0;
    // The position has to advance for skipped blocks too, since frozenBlock_ is indexed by place
    // in the active list. The list must therefore keep its order from the freeze until the batches
    // are released.
    for (GlobBlock* b = active_; b; b = b->next, ++position) {
        if (frozenOn && frozenBlock_[position])
            continue;
        if (!b->model || !b->model->isLoaded() || (user_ && user_->isBlockHidden(b)))
            continue;
        Triple centre;
        FastOri::apply(b->renderCentre, orientation_, &centre);
        centre.add(position_);
        if (!renderer_->sphereVisible(centre, b->renderRadius))
            continue;
        u32 level = isForced ? forcedLevel : levelForDistance(Triple::distance(centre, eye));
        // The batches' level wins over both the distance and the forced level, so that frozen and
        // single blocks match.
        if (frozenOn)
            level = frozenLevel;
        if (level >= GlobLevels)
            continue;
        const GlobDrawRecord& record = b->drawRecords[level];
        PixSomRenderable* renderable = b->model->renderable();
        // A family without any geometry draws nothing.
        if (record.geometry < 0 || !renderable)
            continue;
        const bool two = b->desc.flags & GlobBlockFlagTwoTransforms;
        // These are copies, so the user can adjust the matrices for this draw without changing the
        // block's description.
        Mat4Float m[2] = {b->desc.transform1, b->desc.transform2};
        if (user_)
            user_->adjustBlockDrawMatrices(b, m, two ? 2 : 1);
        renderable->drawBlock(renderer_, materials_, materialCount_, m[0], two ? m[1] : m[0], record, 1);
    }
}

// Gathers the blocks that are neither dynamic nor hidden into one compiled batch for each of two
// levels. It needs an aggregator, draw records that are already built and released earlier
// batches, because the old records are overwritten here.
void Glob::buildFrozenBatches()
{
    frozenBuilt_ = true;
    for (FrozenRecord& r : frozen_)
        r = FrozenRecord();
    std::fill(std::begin(frozenBlock_), std::end(frozenBlock_), false);
    constexpr u32 maxItems = 255;
    SomDrawItem items[maxItems];
    // Levels 1 and 2 are never frozen.
    for (u32 level : {0u, 3u}) {
        FrozenRecord& record = frozen_[level];
        record.built = true;
        PixRenGagBuilder* builder = nullptr;
        u32 position = 0;
        for (GlobBlock* b = active_; b; b = b->next, ++position) {
            if (!b->model || (user_ && (user_->isBlockDynamic(b) || user_->isBlockHidden(b))))
                continue;
            frozenBlock_[position] = true;
            // The builder is begun at the first block that qualifies, so a level without such
            // blocks compiles nothing.
            if (!builder)
                builder = aggregator_->beginGag();
            PixSomRenderable* renderable = b->model->renderable();
            const GlobDrawRecord& draw = b->drawRecords[level];
            if (!renderable || draw.geometry < 0 || !builder)
                continue;
            // The count returned is capped at the array's size, so the loop cannot read past
            // items.
            const u32 n = std::min(renderable->listDrawItems(draw, materials_, materialCount_, items, maxItems), maxItems);
            for (u32 i = 0; i < n; ++i) {
                builder->beginSubGag();
                builder->setVertices(items[i].vertices);
                builder->setIndices(items[i].indices);
                builder->setPosition(position_);
                builder->setOrientation(orientation_);
                builder->setMaterial(items[i].material);
                builder->setBlendTransform(0, b->desc.transform1);
                builder->setBlendTransform(1, b->desc.transform2);
                builder->endSubGag();
            }
        }
        if (builder) {
            CompiledGag* gag = builder->compile();
            if (gag)
                record.batches[record.count++] = gag;
        }
    }
}

// The flag makes repeated calls harmless and keeps aggregator_ untouched when nothing was frozen.
// Afterwards draw() handles each block singly again.
void Glob::releaseFrozenBatches()
{
    if (!frozenBuilt_)
        return;
    frozenBuilt_ = false;
    for (FrozenRecord& r : frozen_) {
        for (u32 i = 0; r.built && i < r.count; ++i)
            aggregator_->releaseCompiledGag(r.batches[i]);
        r = FrozenRecord();
    }
}
