// The purgeable layer of an animation asset: the joint poses of its file and their size.
#pragma once

#include "Animation/AnimationFile.h"
#include "ZamtaBase/ZamtaBase.h"

#include <memory>

class PoxAnimationAsset;

class LoadedAnimationAsset1
{
public:
    // Takes the poses; the size is the record's and its arrays' (12 bytes a triple, 16 an orientation).
    LoadedAnimationAsset1(PoxAnimationAsset* owner, AnimationPoseData&& poses);
    PoxAnimationAsset* owner() const { return owner_; }
    u32 loadedSize() const { return size_; }
    // Null when the layer holds no poses for every frame and joint.
    const AnimationPoseData* poses() const;
    AnimationPoseData* poses();

private:
    PoxAnimationAsset* owner_;
    u32 size_ = 0;
    std::unique_ptr<AnimationPoseData> poses_;
};
