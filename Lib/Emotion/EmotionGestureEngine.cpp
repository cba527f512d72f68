/*
 * Plays the gesture part of emotion events as a pose source shared by instances. updatePart moves
 * an event from ToStart through Loading and Playing to Done, keeping its assets in e->gestureData,
 * and releasePart gives them back. gestureLayer must name the instance before setPose runs;
 * setPose then has applyEvent pose the playing events in slot order and collects blend hints per
 * joint. updatePart and applyEvent both advance the loop offset through LocalTime, so they work on
 * the same gesture state.
 */
#include "Emotion/EmotionGestureEngine.h"

#include "Animation/AnimationDasp.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Math/FastOri.h"
#include "Rnd/LxRandom.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Emotion");

constexpr int GestureAdditive = 1;
constexpr int MaskWords = EmotionGestureMaxJoints / 32;

// Runtime state of one gesture; entry i belongs to entry i of the group's gesture array. Plain
// gestures use asset and optionally base, grid gestures only grid, whose entries may be null where
// a name is empty.
struct GestureAssetData
{
    PixAnimationAsset* asset = nullptr;
    PixAnimationAsset* base = nullptr;
    u32 gridWidth = 0;
    u32 gridHeight = 0;
    std::vector<PixAnimationAsset*> grid;  // gridHeight rows of gridWidth
    float lastFrame = 0.0f;
    float amplitude = 1.0f;
    u32 mask[4] = {};
    // Clock frames removed by completed loops; grows in LocalTime.
    float loopOffset = 0.0f;
    // Local time at the previous pose, from which annotations are reported next.
    float lastTime = 0.0f;
};

using GesturePart = std::vector<GestureAssetData>;

GesturePart* Part(EmotionEvent* e)
{
    return static_cast<GesturePart*>(e->gestureData);
}

bool PlayingEvent(const EmotionEvent* e)
{
    return e->state == EmotionEventReady || e->state == EmotionEventFinishing;
}

// The local time of a gesture at clock c, its loop offset moved by the loops completed.
float LocalTime(const EmotionEvent* e, const EmotionTimingData& timing, GestureAssetData* g, float c)
{
    // With start frame 10, loop start 20 and loop duration 30, clock 95 gives t = 85. That is 65
    // frames past the loop start, or 2 whole loops, so loopOffset grows by 60 and t becomes 25. At
    // clock 96 the stored offset gives 26 directly.
    float t = c - g->loopOffset - static_cast<float>(timing.startFrameNum);
    // A finishing event or a finished part no longer wraps, so its time runs on past the loop
    // towards the end of the animation.
    if (e->state != EmotionEventFinishing && e->gesturePart != EmotionPartDone && timing.loopDuration > 0 &&
        t - static_cast<float>(timing.loopStartFrame) >= static_cast<float>(timing.loopDuration)) {
        const float n = std::floor((t - static_cast<float>(timing.loopStartFrame)) / static_cast<float>(timing.loopDuration));
        g->loopOffset += n * static_cast<float>(timing.loopDuration);
        t -= n * static_cast<float>(timing.loopDuration);
    }
    return t;
}

void ReleaseAssets(GesturePart* part)
{
    for (GestureAssetData& g : *part) {
        for (PixAnimationAsset* a : g.grid)
            if (a)
                a->releaseForCallingFid();
        if (g.asset)
            g.asset->releaseForCallingFid();
        if (g.base)
            g.base->releaseForCallingFid();
    }
    part->clear();
}

bool AnyJoint(const u32* mask)
{
    for (int i = 0; i < MaskWords; ++i)
        if (mask[i])
            return true;
    return false;
}

// Grid weights of one axis with n rows at parameter p.
void AxisWeights(u32 n, float p, u32* lo, u32* hi, float* wLo, float* wHi)
{
    // Callers' parameters outside [0, 1] (or NaN) would address rows past the grid.
    p = p >= 0.0f ? std::min(p, 1.0f) : 0.0f;
    // For n = 4, p = 0.5 gives e = 1.5: rows 1 and 2 at 0.5 each. n must not be 0, since n - 1
    // would wrap; PoseGrid returns before that.
    const float e = static_cast<float>(n - 1) * p;
    *lo = static_cast<u32>(std::max(0.0f, e));
    *hi = *lo + 1;
    // At the far end the pair steps back: n = 4 and p = 1 give e = 3, so rows 2 and 3 get weights
    // 0 and 1. A single row gives row 0 twice, with weights 1 and 0.
    if (*hi >= n) {
        *hi = *lo;
        if (*lo > 0)
            *lo -= 1;
    }
    *wLo = 1.0f - (e - static_cast<float>(*lo));
    *wHi = e - static_cast<float>(*lo);
}

// The first source of a mix must set the pose, or what lower layers left there would be blended
// in.
void PoseAsset(PixAnimationAsset* asset, s64 step, double t, SkeletonPose* pose, bool first, double weight)
{
    PixAnimationPoseSource* source = asset->poseSource();
    if (!source)
        return;
    if (first)
        source->setPose(step, t, pose);
    else
        source->blendPose(step, t, pose, weight);
}

void PoseGrid(const EmotionEvent* e, const GestureAssetData& g, s64 step, double t, SkeletonPose* pose)
{
    if (g.gridWidth == 0 || g.gridHeight == 0)
        return;
    u32 lo1, hi1, lo2, hi2;
    float a1lo, a1hi, a2lo, a2hi;
    AxisWeights(g.gridWidth, e->info.blendParameters[0], &lo1, &hi1, &a1lo, &a1hi);
    AxisWeights(g.gridHeight, e->info.blendParameters[1], &lo2, &hi2, &a2lo, &a2hi);
    auto at = [&](u32 c1, u32 c2) { return g.grid[c2 * g.gridWidth + c1]; };
    if (g.gridWidth == 1) {
        a1lo = 1.0f, a1hi = 0.0f, hi1 = lo1 = 0;
    }
    if (g.gridHeight == 1) {
        a2lo = 1.0f, a2hi = 0.0f, hi2 = lo2 = 0;
    }
    // Corners in the order (lo1, lo2), (lo1, hi2), (hi1, lo2), (hi1, hi2).
    const u32 c1[4] = {lo1, lo1, hi1, hi1};
    const u32 c2[4] = {lo2, hi2, lo2, hi2};
    const float w1[4] = {a1lo, a1lo, a1hi, a1hi};
    const float w2[4] = {a2lo, a2hi, a2lo, a2hi};
    float w[4];
    for (int k = 0; k < 4; ++k)
        w[k] = w1[k] * w2[k];
    // A missing corner hands its weight to its neighbour in the same axis-1 row (k ^ 1) and in the
    // same axis-2 row (k ^ 2).
    for (int k = 0; k < 4; ++k) {
        // With four corners at 0.25 and corner 0 empty, corners 1 and 2 receive 0.125 each,
        // leaving 0.375, 0.375 and 0.25. Weight that ends on another empty corner is skipped
        // below, where the running total evens out the rest.
        if (at(c1[k], c2[k]) || w[k] <= 1e-6f)
            continue;
        const float o = w[k];
        w[k] = 0.0f;
        const float sum = w1[k] + w2[k];
        if (sum > 0.0f) {
            w[k ^ 1] += o * w2[k] / sum;
            w[k ^ 2] += o * w1[k] / sum;
        }
    }
    // Corners that coincide (single-row axes) count once.
    float total = 0.0f;
    for (int k = 0; k < 4; ++k) {
        bool seen = false;
        for (int j = 0; j < k; ++j)
            seen = seen || (c1[j] == c1[k] && c2[j] == c2[k]);
        PixAnimationAsset* a = at(c1[k], c2[k]);
        if (seen || !a || w[k] <= 0.0f)
            continue;
        // The weight passed on is a share of the total so far: 0.5, 0.3 and 0.2 become a plain
        // set, 0.3 / 0.8 = 0.375 and 0.2 / 1.0 = 0.2.
        const bool first = total == 0.0f;
        total += w[k];
        PoseAsset(a, step, t, pose, first, w[k] / total);
    }
}

}  // namespace

// setPose poses whichever instance was passed here last, so call this again before posing another
// one.
PixAnimationPoseSource* EmotionGestureEngine::gestureLayer(EmotionInstance* instance)
{
    instance_ = instance;
    return this;
}

void* EmotionGestureEngine::queryInterface(const StringId& name, int depth)
{
    static const StringId own(u"PixAnimationPoseSource");
    return depth <= 0 && name == own ? static_cast<PixAnimationPoseSource*>(this) : nullptr;
}

void EmotionGestureEngine::releasePart(EmotionInstance*, EmotionEvent* e)
{
    if (GesturePart* part = Part(e)) {
        ReleaseAssets(part);
        delete part;
    }
    e->gestureData = nullptr;
    // Done stays Done, so a finished gesture is not restarted; another state returns to ToStart,
    // and updatePart then resolves the names afresh.
    if (e->gesturePart != EmotionPartDone)
        e->gesturePart = EmotionPartToStart;
}

void EmotionGestureEngine::updatePart(EmotionInstance* instance, EmotionEvent* e)
{
    if (e->gesturePart == EmotionPartToStart) {
        u32 count = 0;
        const EmotionGestureBlendData* gestures = e->asset->gestures(static_cast<u32>(e->group), &count);
        PixSkuteAssetNameInfo* names = instance->assetNameProvider();
        if (count == 0 || !animations_ || !names) {
            e->gesturePart = EmotionPartDone;
            return;
        }
        GesturePart* part = new GesturePart(count);
        bool resolved = true;
        // Named for the event's skeleton (its library); null leaves the provider's own.
        const WChar* library = e->info.skeletonName.isNull() ? nullptr : e->info.skeletonName.chars();
        // An empty name gives null without clearing resolved, since a base or a grid cell may be
        // absent. A name that the provider cannot map does clear it, which abandons the whole
        // part.
        auto take = [&](const StringIdLeaky& name) -> PixAnimationAsset* {
            WChar file[AnimationAssetNameUnits] = {};
            if (name.isNull() || !*name.chars())
                return nullptr;
            if (names->animationFileName(library, name.chars(), file, false) != 0) {
                resolved = false;
                return nullptr;
            }
            return animations_->animationAsset(file);
        };
        for (u32 i = 0; i < count; ++i) {
            const EmotionGestureBlendData& d = gestures[i];
            GestureAssetData& g = (*part)[i];
            if (d.gesture.type == EmotionGestureTypeGrid) {
                g.gridWidth = d.axis1Rows;
                g.gridHeight = d.axis2Rows;
                g.grid.resize(d.names.size());
                for (size_t n = 0; n < d.names.size(); ++n)
                    g.grid[n] = take(d.names[n]);
            } else {
                g.asset = take(d.gesture.gestureName);
                if (!g.asset)
                    resolved = false;
                g.base = take(d.gesture.baseGestureName);
            }
            const float lo = d.gesture.minAmplitudeMult, hi = d.gesture.maxAmplitudeMult;
            g.amplitude = static_cast<float>(lo + LxRandom::getRandomDouble() * (hi - lo));
            // Only 64 bits are taken from the field, so words 2 and 3 stay 0 and joints from 64 up
            // lie outside the gesture's mask.
            g.mask[0] = static_cast<u32>(d.gesture.subSkeletonBitField);
            g.mask[1] = static_cast<u32>(d.gesture.subSkeletonBitField >> 32);
        }
        if (!resolved) {
            ReleaseAssets(part);
            delete part;
            e->gesturePart = EmotionPartDone;
            return;
        }
        e->gestureData = part;
        e->gesturePart = EmotionPartLoading;
    }
    // Reached in the same call as the step above. Until the animations are loaded, the return
    // below leaves the state at Loading and the check runs again on the next update.
    if (e->gesturePart == EmotionPartLoading) {
        for (GestureAssetData& g : *Part(e)) {
            // ~0u marks that no animation was seen. With a 40-frame asset and a 30-frame base the
            // minimum is 30, so lastFrame is 29 and posing stops where the shorter one ends.
            u32 frames = ~0u;
            auto need = [&](PixAnimationAsset* a) {
                if (!a)
                    return true;
                if (!a->posesLoaded())
                    return false;
                frames = std::min(frames, a->numFrames());
                return true;
            };
            bool loaded = need(g.asset) && need(g.base);
            for (PixAnimationAsset* a : g.grid)
                loaded = loaded && need(a);
            if (!loaded)
                return;
            g.lastFrame = frames == ~0u || frames == 0 ? 0.0f : static_cast<float>(frames - 1);
        }
        e->gesturePart = EmotionPartPlaying;
    }
    if (e->gesturePart == EmotionPartPlaying && PlayingEvent(e)) {
        u32 count = 0;
        const EmotionGestureBlendData* gestures = e->asset->gestures(static_cast<u32>(e->group), &count);
        const float c = instance->eventClock(e);
        bool playing = false;
        GesturePart& part = *Part(e);
        for (u32 i = 0; i < count && i < part.size(); ++i) {
            const EmotionTimingData& timing = gestures[i].gesture.timingData;
            const float t = LocalTime(e, timing, &part[i], c);
            playing = playing || t < static_cast<float>(timing.startFrameNum) + part[i].lastFrame;
        }
        if (!playing)
            e->gesturePart = EmotionPartDone;
    }
}

// The time argument is ignored; poses follow the instance's event clock.
void EmotionGestureEngine::setPose(s64 step, double, SkeletonPose* pose)
{
    if (!instance_ || !pose)
        return;
    // The blend, orientation and mask arrays are sized for EmotionGestureMaxJoints, so a larger
    // pose would overrun them.
    if (pose->numJoints > EmotionGestureMaxJoints) {
        ZLOG(sLog, 3, u"Emotion gestures: a pose of %u joints refused.\n", pose->numJoints);
        return;
    }
    pose->hasJointPositions = false;
    Blend blends[EmotionGestureMaxJoints];
    PixSkeletonAnimationParams* description = pose->description;
    bool changed = false;
    const int fade = instance_->fadeCounter();
    if (fade > 0 && description) {
        static const u32 all[MaskWords] = {~0u, ~0u, ~0u, ~0u};
        description->setBlendHints(all, EmotionBlendRecord(10, static_cast<u32>(fade)));
        changed = true;
    }
    // Slots are applied in order, so where masks overlap, a later slot's blend window replaces an
    // earlier one.
    for (int i = 0; i < EmotionInstanceTracks; ++i) {
        EmotionEvent* e = instance_->slot(i);
        if (PlayingEvent(e) && Part(e) && static_cast<u64>(step) >= e->actualStartStep)
            applyEvent(e, pose, blends);
    }
    for (u32 j = 0; description && j < pose->numJoints; ++j) {
        if (blends[j].remaining == 0 || blends[j].total == 0)
            continue;
        const u64* current = description->blendHint(static_cast<int>(j));
        const u32 total = current ? EmotionBlendTotal(*current) : 0;
        const u32 remaining = current ? EmotionBlendRemaining(*current) : 0;
        // Keep the record that has more of its blend left.
        const double theirs = total ? static_cast<double>(remaining) / total : 0.0;
        const double ours = static_cast<double>(blends[j].remaining) / blends[j].total;
        if (theirs < ours) {
            u32 one[MaskWords] = {};
            one[j / 32] = 1u << (j % 32);
            description->setBlendHints(one, EmotionBlendRecord(blends[j].total, blends[j].remaining));
            changed = true;
        }
    }
    if (changed && description)
        for (int index = 0; index < 4; ++index)
            description->setParam(index, 2);
}

void EmotionGestureEngine::applyEvent(EmotionEvent* e, SkeletonPose* pose, Blend* blends)
{
    u32 count = 0;
    const EmotionGestureBlendData* gestures = e->asset->gestures(static_cast<u32>(e->group), &count);
    const s64 step = static_cast<s64>(instance_->currentStep());
    const float c = instance_->eventClock(e);
    GesturePart& part = *Part(e);
    PixSkeletonAnimationParams* description = pose->description;
    const u32* skeletonMask = description ? description->jointMask() : nullptr;
    for (u32 i = 0; i < count && i < part.size(); ++i) {
        const EmotionGestureData& d = gestures[i].gesture;
        GestureAssetData& g = part[i];
        float t = c - g.loopOffset;
        if (t < static_cast<float>(d.timingData.startFrameNum))
            continue;
        t = LocalTime(e, d.timingData, &g, c);
        // Annotations passed since the previous pose.
        PixAnimationAsset* cues = g.asset;
        if (e->info.requester && cues && cues->hasData()) {
            u32 n = 0;
            const AnimationStringAnnotationData* list = cues->annotations(&n);
            const float loopEnd = static_cast<float>(d.timingData.loopStartFrame + d.timingData.loopDuration);
            float from = g.lastTime;
            auto report = [&](float lo, float hi) {
                for (u32 k = 0; k < n; ++k) {
                    const float frame = static_cast<float>(list[k].frameNumber);
                    if (frame >= lo && frame <= hi) {
                        PixEmotionRequester* requester = e->info.requester;
                        const StringId text(list[k].stringData);
                        FidGuardedCall(requester, [&] { requester->emotionAnnotation(e->info, text); });
                    }
                }
            };
            // Time going backwards means a loop wrapped: with a loop from 20 to 50, last time 48
            // and now 22, frames 48 to 50 are reported, then 20 to 22.
            if (t < from) {
                if (t >= static_cast<float>(d.timingData.loopStartFrame) && from <= loopEnd)
                    report(from, loopEnd);
                from = static_cast<float>(d.timingData.loopStartFrame);
            }
            report(from, t);
        }
        g.lastTime = t;
        u32 mask[MaskWords];
        // Keeps joints named by both the skeleton's mask and the gesture's; without a description
        // the gesture's mask alone decides.
        for (int w = 0; w < MaskWords; ++w)
            mask[w] = (skeletonMask ? skeletonMask[w] : ~0u) & (w < 4 ? g.mask[w] : 0u);
        if (pose->numJoints < EmotionGestureMaxJoints)
            for (u32 j = pose->numJoints; j < EmotionGestureMaxJoints; ++j)
                mask[j / 32] &= ~(1u << (j % 32));
        if (d.type != GestureAdditive) {
            Blend window;
            const float s0 = static_cast<float>(d.startBlendTime);
            if (s0 > c) {
                window.total = d.startBlendTime;
                window.remaining = static_cast<u32>(s0 - c);
            }
            // After the last frame the end blend counts down: lastFrame 29, t = 31.4 and an end
            // blend of 5 give dd = 2 and 3 remaining. The window opens up to about one playback
            // step early, with the full count, and the larger of the start and end remainders
            // wins.
            const float dd = std::trunc(t - g.lastFrame);
            if (dd >= -e->playbackSpeed && dd < static_cast<float>(d.endBlendTime)) {
                const u32 remaining = d.endBlendTime - static_cast<u32>(std::max(dd, 0.0f));
                if (remaining > window.remaining) {
                    window.total = d.endBlendTime;
                    window.remaining = remaining;
                }
            }
            for (u32 j = 0; j < pose->numJoints; ++j)
                if (mask[j / 32] & (1u << (j % 32)))
                    blends[j] = window;
        }
        // A step that jumps over the last frame is pulled back to it: lastFrame 29, speed 1.5 and
        // t = 30.2 pose frame 29, so the final pose is not missed.
        if (t > g.lastFrame && t < g.lastFrame + e->playbackSpeed)
            t = g.lastFrame;
        if (e->gesturePart != EmotionPartPlaying || t > g.lastFrame || !AnyJoint(mask) || !description)
            continue;
        // The mask is state of the pose's description, which the scratch copy below shares. It
        // must be put back at the end of the pass, so no continue or return may come in between.
        const u32* previous = description->setJointMask(mask);
        float a = g.amplitude;
        if (d.amplitudeModifiable)
            a *= e->amplitude;
        // Amplitude mixes base and asset: at 0.4 the base is set and the asset blended in with
        // 0.4; at 1 or above, or 0 or below, one of them suffices. Without a base, or on the last
        // frame, the asset plays unscaled; grids ignore amplitude.
        auto poseReplace = [&](SkeletonPose* target) {
            if (d.type == EmotionGestureTypeGrid) {
                PoseGrid(e, g, step, t, target);
            } else if (g.base && t < g.lastFrame) {
                if (a >= 1.0f) {
                    PoseAsset(g.asset, step, t, target, true, 1.0);
                } else if (a <= 0.0f) {
                    PoseAsset(g.base, step, t, target, true, 1.0);
                } else {
                    PoseAsset(g.base, step, t, target, true, 1.0);
                    PoseAsset(g.asset, step, t, target, false, a);
                }
            } else if (g.asset) {
                PoseAsset(g.asset, step, t, target, true, 1.0);
            }
        };
        if (d.type == GestureAdditive) {
            FastOri orientations[EmotionGestureMaxJoints];
            // The copy is shallow, so its arrays must be redirected or the sources would write
            // into the real pose. Identity orientations and a zero root make joints that no source
            // writes add nothing.
            SkeletonPose copy = *pose;
            copy.jointOrientations = orientations;
            copy.hasJointPositions = false;
            copy.jointPositions = nullptr;
            copy.rootJointPosition = Triple(0, 0, 0);
            for (u32 j = 0; j < pose->numJoints; ++j)
                orientations[j].setIdentity();
            poseReplace(&copy);
            if (mask[0] & 1u)
                pose->rootJointPosition.add(copy.rootJointPosition);
            for (u32 j = 0; j < pose->numJoints; ++j)
                if (mask[j / 32] & (1u << (j % 32)))
                    pose->jointOrientations[j].preApply(orientations[j]);
        } else {
            poseReplace(pose);
        }
        description->setJointMask(previous);
    }
}
