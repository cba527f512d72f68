// Lays the gestures of an instance's playing emotions over its skeleton's pose: replacing the
// masked joints, adding to them, or blending a grid of animations, with per-joint blend records
// through which the skeleton eases in and out.
#pragma once

#include "Animation/PixAnimationAsset.h"
#include "Animation/PixAnimationPoseSource.h"
#include "Emotion/EmotionInstance.h"

// A joint's blend record as the skeleton keeps it: total steps in the high word, remaining steps
// in the low word.
constexpr u64 EmotionBlendRecord(u32 total, u32 remaining)
{
    return static_cast<u64>(total) << 32 | remaining;
}
constexpr u32 EmotionBlendTotal(u64 record) { return static_cast<u32>(record >> 32); }
constexpr u32 EmotionBlendRemaining(u64 record) { return static_cast<u32>(record); }

// Largest number of joints a pose may have.
constexpr u32 EmotionGestureMaxJoints = 128;

class EmotionGestureEngine final : public PixEmotionPartPlayer, public PixAnimationPoseSource
{
public:
    void setAnimationAssetManager(PixAnimationAssetManager* manager) { animations_ = manager; }
    // The instance whose slots setPose plays; returns the pose source.
    PixAnimationPoseSource* gestureLayer(EmotionInstance* instance);

    // --- PixEmotionPartPlayer ---
    void updatePart(EmotionInstance* instance, EmotionEvent* event) override;
    void releasePart(EmotionInstance* instance, EmotionEvent* event) override;

    // --- PixAnimationPoseSource ---
    void* queryInterface(const StringId& name, int depth) override;
    void setPose(s64 step, double frame, SkeletonPose* pose) override;
    void blendPose(s64, double, SkeletonPose*, double) override {}
    void setFullPose(s64, double, SkeletonPose*) override {}
    u32 numFrames() override { return 1; }
    bool usesCallerFrame() override { return true; }

private:
    struct Blend
    {
        u32 total = 0;
        u32 remaining = 0;
    };
    void applyEvent(EmotionEvent* event, SkeletonPose* pose, Blend* blends);

    PixAnimationAssetManager* animations_ = nullptr;
    EmotionInstance* instance_ = nullptr;
};
