/*
 * Turns the expressions of an instance's playing emotions into morph weights for each skin, and
 * into a few named weights for channels that match no morph. updatePart takes an emotion through
 * loading, binds its channels to the skin's morph groups once and decides when it has ended;
 * morphWeights and timeVaryingWeight then sample the bound channels at the event's clock. Both
 * walk the same active slots and share each expression's loop offset, while fades and the last
 * weights are kept per skin. prepare builds a skin's data on first use, so there are no weights
 * until its morph asset has loaded.
 */
#include "Emotion/EmotionMorphWeights.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Rnd/LxRandom.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"

#include <algorithm>
#include <cmath>

namespace {

LogFacilityHandle sLog(u"Emotion");

// How expressions combine within a morph group. Say one drives morph A at 0.6 and another drives
// morph B at 0.4: averaging per morph leaves both, since each morph was driven once, while
// averaging per group halves them to 0.3 and 0.2. Override keeps the last writer and add sums.
constexpr u32 GroupAveragePerMorph = 1;
constexpr u32 GroupAverage = 2;
constexpr u32 GroupOverride = 3;
constexpr u32 GroupAdd = 4;

// Folds A to Z only, so names that differ in the case of other letters stay different. Null gives
// an empty string.
std::u16string Lower(const WChar* text)
{
    std::u16string out;
    for (; text && *text; ++text)
        out.push_back(*text >= u'A' && *text <= u'Z' ? static_cast<WChar>(*text + 32) : *text);
    return out;
}

struct GroupEntry
{
    // Index into the skin's groups; entries are made only for groups that are not null, so later
    // users skip that check.
    u32 group = 0;
    std::vector<std::pair<u32, u32>> pairs;  // (position in the group, channel)
};

// The playing state of one expression record. It has the same index in the part as its record in
// the asset, which ForEachPlayingExpression relies on.
struct ExpressionAssetData
{
    PixExpressionAsset* asset = nullptr;
    // Counted among Morphed components only; -1 until the record's skin name is found.
    int skin = -1;
    // Frames that finished loops have taken off the clock; LocalTime raises it.
    float loopOffset = 0.0f;
    float amplitude = 1.0f;
    std::vector<GroupEntry> groups;
    std::vector<std::pair<int, u32>> weights;  // (time-varying weight, channel)
};

using ExpressionPart = std::vector<ExpressionAssetData>;

// Null before updatePart has built the part and after releasePart.
ExpressionPart* Part(EmotionEvent* e)
{
    return static_cast<ExpressionPart*>(e->expressionData);
}

bool PlayingEvent(const EmotionEvent* e)
{
    return e->state == EmotionEventReady || e->state == EmotionEventFinishing;
}

// At t = 1.25 the value lies a quarter of the way from entry 1 to entry 2. Past the end the last
// entry holds, so callers must decide themselves when an expression is over.
float ChannelValue(const ExpressionChannelData& channel, float t)
{
    const u32 n = channel.numEntries;
    if (n == 0 || t < 0.0f)
        return 0.0f;
    const u32 k = static_cast<u32>(t);
    const float f = t - static_cast<float>(k);
    if (k >= n)
        return channel.weights[n - 1];
    if (f == 0.0f || k + 1 >= n)
        return channel.weights[k];
    return channel.weights[k] + (channel.weights[k + 1] - channel.weights[k]) * f;
}

// The longest channel sets the length of the expression.
u32 Frames(const ExpressionData* data)
{
    u32 n = 0;
    for (u32 c = 0; c < data->numChannels; ++c)
        n = std::max(n, data->channels[c].numEntries);
    return n;
}

// Frames since the expression's start frame, with whole loops removed. With start frame 0, loop
// start 10 and loop duration 20, a clock of 55 gives n = 2: the offset grows by 40 and t becomes
// 15. A second call at the same clock finds nothing left to remove, so several callers may share
// the offset. A finishing event no longer wraps and runs on to its end.
float LocalTime(const EmotionEvent* e, const EmotionTimingData& timing, ExpressionAssetData* x, float c)
{
    float t = c - x->loopOffset - static_cast<float>(timing.startFrameNum);
    if (e->state != EmotionEventFinishing && e->expressionPart != EmotionPartDone && timing.loopDuration > 0 &&
        t - static_cast<float>(timing.loopStartFrame) >= static_cast<float>(timing.loopDuration)) {
        const float n = std::floor((t - static_cast<float>(timing.loopStartFrame)) / static_cast<float>(timing.loopDuration));
        x->loopOffset += n * static_cast<float>(timing.loopDuration);
        t -= n * static_cast<float>(timing.loopDuration);
    }
    return t;
}

// Calls visit (event, record, data, clock) for each expression of the playing active slots whose
// expression part plays.
template <typename Visit>
void ForEachPlayingExpression(EmotionInstance* instance, Visit&& visit)
{
    // Tracks are visited in rising order, so in an override group the highest track wins.
    for (int i = 0; i < EmotionInstanceTracks; ++i) {
        EmotionEvent* e = instance->slot(i);
        if (!PlayingEvent(e) || e->expressionPart != EmotionPartPlaying || !Part(e))
            continue;
        u32 n = 0;
        const EmotionExpressionData* records = e->asset->expressions(static_cast<u32>(e->group), &n);
        const float c = instance->eventClock(e);
        ExpressionPart& part = *Part(e);
        for (u32 k = 0; k < n && k < part.size(); ++k)
            visit(e, records[k], part[k], c);
    }
}

// A part given up while being built has records without an asset, hence the null check.
void ReleaseAssets(ExpressionPart* part)
{
    for (ExpressionAssetData& x : *part)
        if (x.asset)
            x.asset->releaseAsset();
    part->clear();
}

}  // namespace

struct EmotionMorphWeights::SkinData
{
    bool ready = false;
    PixMorphAsset* asset = nullptr;
    u32 numLods = 0;
    u32 channels = 0;
    // First index the lod, second the channel, numbered as the morphs of lod 0; null where that
    // lod lacks the morph.
    std::vector<std::vector<const SkuteDeltaData*>> levels;
    std::vector<float> weights;
    // The weights as last blended, which the next fade starts from.
    std::vector<float> previous;
    // Counts down by one with each morphWeights call that fades, even after the expression that
    // set it has ended.
    u32 fadeRemaining = 0;
    u32 fadeTotal = 0;
    std::vector<const SkuteMorphGroupInfo*> groups;
    std::vector<std::vector<u32>> counters;  // type 1: one per morph; type 2: one
    std::vector<SkuteAggregateSkinMorphInfo> output;
};

EmotionMorphWeights::EmotionMorphWeights(EmotionInstance* instance, PixMorphAssetManager* morphs,
                                         PixExpressionAssetManager* expressions)
    : instance_(instance), morphs_(morphs), expressions_(expressions)
{
}

EmotionMorphWeights::~EmotionMorphWeights()
{
    freeSkins();
}

// The user hears of every place in the table, including skins that were never prepared.
void EmotionMorphWeights::freeSkins()
{
    PixEmotionMorphDataUser* user = instance_->morphDataUser();
    for (u32 r = 0; r < skins_.size(); ++r) {
        if (user)
            FidGuardedCall(user, [&] { user->morphDataReleased(r); });
        if (skins_[r] && skins_[r]->asset)
            skins_[r]->asset->releaseAsset();
    }
    skins_.clear();
}

void EmotionMorphWeights::setSkinSet(const SkuteAggregateSkinConfig* config)
{
    freeSkins();
    config_ = config;
    if (!config || config->numComponents == 0)
        return;
    skins_.resize(config->numComponents);
    bool otherBefore = false;
    for (u32 c = 0; c < config->numComponents; ++c) {
        // An expression's skin index passes over other components, while this table has a place
        // for every one. With Morphed, other, Morphed, the last is skin 1 but component 2; the two
        // countings agree only while the Morphed components come first.
        const bool morphed = config->components[c].renderMode == SkuteAggregateSkinRenderModeMorphed;
        if (morphed && otherBefore) {
            ZLOG(sLog, 3, u"Emotion expressions: component %u is Morphed after a component that is not; expression skins are counted among Morphed components only.\n", c);
            break;
        }
        otherBefore = otherBefore || !morphed;
    }
}

// Null until the skin's morph asset has loaded; calling again is how loading is polled. The asset
// is requested once and then kept, but when no file name is available the next call tries again.
EmotionMorphWeights::SkinData* EmotionMorphWeights::prepare(u32 r)
{
    if (!config_ || r >= skins_.size())
        return nullptr;
    if (!skins_[r])
        skins_[r] = std::make_unique<SkinData>();
    SkinData* skin = skins_[r].get();
    if (skin->ready)
        return skin;
    if (!skin->asset) {
        PixSkuteAssetNameInfo* names = instance_->assetNameProvider();
        WChar file[SkuteAssetNameUnits] = {};
        if (!names || !morphs_ || names->morphFileName(nullptr, static_cast<int>(r), file) != 0)
            return nullptr;
        skin->asset = morphs_->getMorphAsset(StringId(file));
    }
    if (!skin->asset || !skin->asset->isLoaded())
        return nullptr;
    PixMorphAsset* a = skin->asset;
    skin->numLods = a->numLods();
    skin->channels = a->numMorphs(0);
    skin->levels.assign(skin->numLods, std::vector<const SkuteDeltaData*>(skin->channels, nullptr));
    for (u32 m = 0; m < skin->channels && skin->numLods > 0; ++m)
        skin->levels[0][m] = a->morphDeltaData(m, 0);
    for (u32 j = 1; j < skin->numLods; ++j)
        for (u32 m = 0; m < a->numMorphs(j); ++m) {
            // Morph order may differ between lods, so morphs are paired by name: if morph 0 of lod
            // 1 is morph 3 of lod 0, its deltas go to levels[1][3].
            const int at = a->indexOfMorph(a->morphName(m, j), 0);
            if (at >= 0 && static_cast<u32>(at) < skin->channels)
                skin->levels[j][static_cast<u32>(at)] = a->morphDeltaData(m, j);
            else
                ZLOG(sLog, 3, u"Warning: Lod%d:%s morph wasn't found in Lod0.\n", static_cast<int>(j), a->morphName(m, j));
        }
    skin->weights.assign(skin->channels, 0.0f);
    skin->previous.assign(skin->channels, 0.0f);
    for (u32 g = 0; g < a->numMorphGroups(); ++g) {
        const SkuteMorphGroupInfo* info = a->morphGroup(g);
        // A null group still takes a place here and in the counters, so that group indices stay
        // aligned.
        skin->groups.push_back(info);
        skin->counters.emplace_back(info && info->type == GroupAveragePerMorph ? info->numMorphs : 1, 0u);
    }
    // Set before the user is told, so that a call back into this class from morphDataReady finds
    // the skin finished and does not build it again.
    skin->ready = true;
    if (PixEmotionMorphDataUser* user = instance_->morphDataUser())
        FidGuardedCall(user, [&] { user->morphDataReady(r); });
    return skin;
}

void EmotionMorphWeights::releasePart(EmotionInstance*, EmotionEvent* e)
{
    if (ExpressionPart* part = Part(e)) {
        ReleaseAssets(part);
        delete part;
    }
    e->expressionData = nullptr;
    // A part that was not done may be started afresh by a later updatePart; a done one stays done.
    if (e->expressionPart != EmotionPartDone)
        e->expressionPart = EmotionPartToStart;
}

// The states follow one another within a single call, so a part whose assets are already loaded
// goes from start to playing in one step.
void EmotionMorphWeights::updatePart(EmotionInstance* instance, EmotionEvent* e)
{
    if (e->expressionPart == EmotionPartToStart) {
        u32 count = 0;
        const EmotionExpressionData* records = e->asset->expressions(static_cast<u32>(e->group), &count);
        PixSkuteAssetNameInfo* names = instance->assetNameProvider();
        if (count == 0 || !config_ || !names || !expressions_) {
            e->expressionPart = EmotionPartDone;
            return;
        }
        ExpressionPart* part = new ExpressionPart(count);
        bool ok = true;
        for (u32 i = 0; i < count && ok; ++i) {
            ExpressionAssetData& x = (*part)[i];
            WChar file[SkuteAssetNameUnits] = {};
            const WChar* name = records[i].expressionName.isNull() ? u"" : records[i].expressionName.chars();
            if (names->expressionFileName(nullptr, name, file) != 0) {
                ok = false;
                break;
            }
            x.asset = expressions_->getExpressionAsset(StringId(file));
            const float lo = records[i].minAmplitudeMult, hi = records[i].maxAmplitudeMult;
            // Drawn once per start, so the strength holds for the whole play. Limits of 0.8 and
            // 1.2 with a draw of 0.25 give 0.9.
            x.amplitude = static_cast<float>(lo + LxRandom::getRandomDouble() * (hi - lo));
            // The skin among the Morphed components, by its name's first 32 characters.
            const std::u16string wanted = Lower(records[i].skinName.isNull() ? u"" : records[i].skinName.chars()).substr(0, 32);
            int morphed = 0;
            for (u32 c = 0; c < config_->numComponents; ++c) {
                if (config_->components[c].renderMode != SkuteAggregateSkinRenderModeMorphed)
                    continue;
                if (Lower(config_->components[c].skinName).substr(0, 32) == wanted) {
                    x.skin = morphed;
                    break;
                }
                ++morphed;
            }
            // The skin's morph data must be loaded by now. When they are not, prepare has at most
            // begun the load, and the part ends without playing.
            if (x.skin < 0 || !prepare(static_cast<u32>(x.skin)))
                ok = false;
        }
        // One record that fails drops all expressions of this emotion; its gestures and
        // moodiclouds have part states of their own.
        if (!ok) {
            ReleaseAssets(part);
            delete part;
            e->expressionPart = EmotionPartDone;
            return;
        }
        e->expressionData = part;
        e->expressionPart = EmotionPartLoading;
    }
    if (e->expressionPart == EmotionPartLoading) {
        ExpressionPart& part = *Part(e);
        // Nothing is bound until every asset has loaded, so the expressions of one emotion begin
        // together.
        for (ExpressionAssetData& x : part)
            if (!x.asset->isLoaded())
                return;
        for (ExpressionAssetData& x : part) {
            SkinData* skin = prepare(static_cast<u32>(x.skin));
            const ExpressionData* data = x.asset->expressionData();
            for (u32 j = 0; skin && j < data->numChannels; ++j) {
                const WChar* channel = data->channels[j].name;
                const int m = skin->asset->indexOfMorph(channel, 0);
                if (m >= 0) {
                    bool placed = false;
                    // Groups this expression already drives are searched first, which keeps one
                    // entry per group. The group average depends on it, as it counts entries.
                    for (GroupEntry& entry : x.groups) {
                        const SkuteMorphGroupInfo* g = skin->groups[entry.group];
                        for (u32 p = 0; p < g->numMorphs && !placed; ++p)
                            if (g->indexArray[p] == static_cast<u32>(m)) {
                                entry.pairs.emplace_back(p, j);
                                placed = true;
                            }
                        if (placed)
                            break;
                    }
                    // The first group that holds the morph takes the channel. A morph in no group
                    // gets no entry, and its channel then moves nothing.
                    for (u32 gi = 0; gi < skin->groups.size() && !placed; ++gi) {
                        const SkuteMorphGroupInfo* g = skin->groups[gi];
                        for (u32 p = 0; g && p < g->numMorphs && !placed; ++p)
                            if (g->indexArray[p] == static_cast<u32>(m)) {
                                x.groups.push_back(GroupEntry{gi, {{p, j}}});
                                placed = true;
                            }
                    }
                    continue;
                }
                const std::u16string lower = Lower(channel);
                bool matched = false;
                // Names are matched only at this point: a weight name registered later is not
                // linked to an expression that is already playing.
                for (size_t w = 0; w < weightNames_.size(); ++w)
                    if (weightNames_[w] == lower) {
                        matched = true;
                        if (x.weights.size() < EmotionTimeVaryingWeightMax)
                            x.weights.emplace_back(static_cast<int>(w), j);
                        break;
                    }
                if (!matched)
                    ZLOG(sLog, 3, u"Warning: Expression Channel %s not found in morph or time varying weight.\n", channel);
            }
        }
        e->expressionPart = EmotionPartPlaying;
    }
    if (e->expressionPart == EmotionPartPlaying && PlayingEvent(e)) {
        u32 count = 0;
        const EmotionExpressionData* records = e->asset->expressions(static_cast<u32>(e->group), &count);
        const float c = instance->eventClock(e);
        // The part ends only when none of its expressions still runs. Its assets stay held until
        // releasePart.
        bool playing = false;
        ExpressionPart& part = *Part(e);
        for (u32 i = 0; i < count && i < part.size(); ++i) {
            const float t = LocalTime(e, records[i].timingData, &part[i], c);
            const u32 frames = Frames(part[i].asset->expressionData());
            playing = playing || t < static_cast<float>(records[i].timingData.startFrameNum) + static_cast<float>(frames) - 1.0f;
        }
        if (!playing)
            e->expressionPart = EmotionPartDone;
    }
}

// Call once per step for each skin: every call counts the fade down and replaces the previous
// weights, so a second call moves the blend on again. The result is valid until the next call for
// that skin or until the skins are freed; it is null with a count of 0 when no morph has a weight.
const SkuteAggregateSkinMorphInfo* EmotionMorphWeights::morphWeights(u32 r, u32 level, u32* count)
{
    *count = 0;
    SkinData* skin = prepare(r);
    if (!skin || level >= skin->numLods)
        return nullptr;
    std::fill(skin->weights.begin(), skin->weights.end(), 0.0f);
    for (auto& counters : skin->counters)
        std::fill(counters.begin(), counters.end(), 0u);
    bool applied = false;
    ForEachPlayingExpression(instance_, [&](EmotionEvent* e, const EmotionExpressionData& d, ExpressionAssetData& x, float c) {
        if (x.skin != static_cast<int>(r) || c - x.loopOffset < static_cast<float>(d.timingData.startFrameNum))
            return;
        float a = x.amplitude;
        if (d.amplitudeModifiable)
            a *= e->amplitude;
        const float t = LocalTime(e, d.timingData, &x, c);
        const ExpressionData* data = x.asset->expressionData();
        const u32 frames = Frames(data);
        // Blends in from the previous weights over the emotion's first frames. With a blend time
        // of 8 and a clock of 3, 5 of 8 remain.
        if (static_cast<float>(d.startBlendTime) > c) {
            skin->fadeRemaining = static_cast<u32>(static_cast<float>(d.startBlendTime) - c);
            skin->fadeTotal = d.startBlendTime;
        }
        // Frames past the last one, negative before it. The window opens playbackSpeed frames
        // early because updatePart may mark the part done at the last frame, and a done part is
        // not visited here. With 31 frames, speed 1 and an end blend of 10, t = 29 gives -1 and
        // starts the full fade of 10, which then runs down by itself.
        const float dd = std::trunc(t - (static_cast<float>(frames) - 1.0f));
        if (dd >= -e->playbackSpeed && dd < static_cast<float>(d.endBlendTime)) {
            const u32 remaining = d.endBlendTime - static_cast<u32>(std::max(dd, 0.0f));
            if (remaining > skin->fadeRemaining) {
                skin->fadeRemaining = remaining;
                skin->fadeTotal = d.endBlendTime;
            }
        }
        if (t >= static_cast<float>(frames) || x.groups.empty())
            return;
        applied = true;
        for (GroupEntry& entry : x.groups) {
            const SkuteMorphGroupInfo* g = skin->groups[entry.group];
            // Counted once per expression, however many of its channels lie in the group; the
            // per-morph counters below rise once per channel.
            if (g->type == GroupAverage)
                ++skin->counters[entry.group][0];
            // Clears the whole group first, so morphs this expression does not drive keep nothing
            // from a lower track.
            if (g->type == GroupOverride)
                for (u32 p = 0; p < g->numMorphs; ++p)
                    if (g->indexArray[p] < skin->channels)
                        skin->weights[g->indexArray[p]] = 0.0f;
            for (const auto& [p, j] : entry.pairs) {
                const u32 m = g->indexArray[p];
                if (m >= skin->channels)
                    continue;
                const float v = ChannelValue(data->channels[j], t) * a;
                if (g->type == GroupAveragePerMorph) {
                    ++skin->counters[entry.group][p];
                    skin->weights[m] += v;
                } else if (g->type == GroupAverage || g->type == GroupAdd) {
                    skin->weights[m] += v;
                } else if (g->type == GroupOverride) {
                    skin->weights[m] = v;
                }
            }
        }
    });
    // The instance's own fade applies when it is longer than the skin's. It is measured against
    // 10, so a counter of 10 keeps 9/10 of the previous weights.
    if (skin->fadeRemaining < static_cast<u32>(instance_->fadeCounter())) {
        skin->fadeRemaining = static_cast<u32>(instance_->fadeCounter());
        skin->fadeTotal = 10;
    }
    float x = 0.0f;
    if (skin->fadeRemaining > 0 && skin->fadeTotal > 0) {
        // The share of the previous weights. With 5 of 8 remaining it is 4/8, so a morph going
        // from 0.8 to 0.2 gets 0.5; with 1 remaining it is 0 and the new weights stand alone.
        x = static_cast<float>(skin->fadeRemaining - 1) / static_cast<float>(skin->fadeTotal);
        --skin->fadeRemaining;
    }
    // A fade must run even when no expression applied: the new weights are then zero and the
    // morphs ease back to rest.
    if (applied || x != 0.0f) {
        for (u32 gi = 0; gi < skin->groups.size(); ++gi) {
            const SkuteMorphGroupInfo* g = skin->groups[gi];
            for (u32 p = 0; g && p < g->numMorphs; ++p) {
                const u32 m = g->indexArray[p];
                if (m >= skin->channels)
                    continue;
                const u32 counter = g->type == GroupAverage ? skin->counters[gi][0]
                                    : g->type == GroupAveragePerMorph ? skin->counters[gi][p] : 0;
                // Counters of 0 and 1 need no division; a morph nobody drove would otherwise
                // divide by zero.
                if (counter > 1)
                    skin->weights[m] /= static_cast<float>(counter);
            }
        }
        for (u32 m = 0; m < skin->channels; ++m) {
            if (x != 0.0f)
                skin->weights[m] = x * skin->previous[m] + (1.0f - x) * skin->weights[m];
            // Keeps the blended value, not the raw one, so each fade step continues from what was
            // last shown.
            skin->previous[m] = skin->weights[m];
        }
    }
    // The user gets the weights before the limit of 1 and before morphs this lod lacks are left
    // out.
    if (PixEmotionMorphDataUser* user = instance_->morphDataUser())
        FidGuardedCall(user, [&] {
            user->morphWeightsComputed(instance_->currentStep(), skin->weights.data(), skin->channels, r, level, applied);
        });
    skin->output.clear();
    for (u32 m = 0; m < skin->channels; ++m)
        if (skin->weights[m] > 0.0f && skin->levels[level][m])
            skin->output.push_back({skin->levels[level][m], std::min(skin->weights[m], 1.0f)});
    *count = static_cast<u32>(skin->output.size());
    return skin->output.empty() ? nullptr : skin->output.data();
}

// Returns 1 while the skin's data are not available. A name that is not found still returns 0, so
// the index must be checked too.
int EmotionMorphWeights::morphIndex(u32 component, const WChar* name, int* index)
{
    SkinData* skin = prepare(component);
    if (!skin) {
        *index = -1;
        return 1;
    }
    *index = skin->asset->indexOfMorph(name, 0);
    return 0;
}

// Names are only ever appended here, so an index once given keeps its meaning for the expressions
// bound to it.
int EmotionMorphWeights::timeVaryingWeightIndex(const WChar* name)
{
    const std::u16string lower = Lower(name);
    for (size_t i = 0; i < weightNames_.size(); ++i)
        if (weightNames_[i] == lower)
            return static_cast<int>(i);
    if (weightNames_.size() >= EmotionTimeVaryingWeightMax)
        return -1;
    weightNames_.push_back(lower);
    return static_cast<int>(weightNames_.size()) - 1;
}

// Sums every playing expression that drives the weight, whatever its skin, then limits the sum:
// 0.7 and 0.6 give 1. Skin fades play no part here.
float EmotionMorphWeights::timeVaryingWeight(int index)
{
    if (index < 0 || index >= static_cast<int>(weightNames_.size()))
        return 0.0f;
    float sum = 0.0f;
    ForEachPlayingExpression(instance_, [&](EmotionEvent* e, const EmotionExpressionData& d, ExpressionAssetData& x, float c) {
        if (c - x.loopOffset < static_cast<float>(d.timingData.startFrameNum))
            return;
        const float t = LocalTime(e, d.timingData, &x, c);
        float a = x.amplitude;
        if (d.amplitudeModifiable)
            a *= e->amplitude;
        const ExpressionData* data = x.asset->expressionData();
        // Each channel stops at its own length here and does not hold its last value until the
        // longest channel ends.
        for (const auto& [w, j] : x.weights)
            if (w == index && t < static_cast<float>(data->channels[j].numEntries))
                sum += ChannelValue(data->channels[j], t) * a;
    });
    weightValues_[index] = std::clamp(sum, 0.0f, 1.0f);
    return weightValues_[index];
}
