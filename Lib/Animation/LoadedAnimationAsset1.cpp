/*
 * Owns an animation's joint poses, records their size once, and hands them out only as a complete
 * table of frames by joints.
 */
#include "Animation/LoadedAnimationAsset1.h"

LoadedAnimationAsset1::LoadedAnimationAsset1(PoxAnimationAsset* owner, AnimationPoseData&& poses)
    : owner_(owner), poses_(std::make_unique<AnimationPoseData>(std::move(poses)))
{
    // Measured through poses_, because the parameter has been moved from.
    const u64 size = sizeof(AnimationPoseData) + 12u * poses_->rootOffsets.size() + 16u * poses_->jointOris.size() +
                     12u * poses_->offsetVectors.size();
    size_ = size > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<u32>(size);
}

const AnimationPoseData* LoadedAnimationAsset1::poses() const
{
    const AnimationPoseData* p = poses_.get();
    if (p == nullptr || p->frameCount == 0 || p->jointOris.size() != static_cast<size_t>(p->frameCount) * p->numNodes)
        return nullptr;
    return p;
}

AnimationPoseData* LoadedAnimationAsset1::poses()
{
    // Shares the const version's checks; the cast is allowed because the record was created
    // non-const.
    return const_cast<AnimationPoseData*>(static_cast<const LoadedAnimationAsset1*>(this)->poses());
}
