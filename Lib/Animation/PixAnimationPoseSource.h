// What writes a skeleton's pose from an animation: the animation's own pose data, an animation
// asset, or a member of an animation played by several objects.
#pragma once

#include "Skel/Skeleton.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixAnimationPoseSource
{
public:
    // This face for its own interface name at a depth of 0 or less, else null.
    virtual void* queryInterface(const StringId& name, int depth) = 0;
    // Writes the masked joints of the pose at the frame.
    virtual void setPose(s64 step, double frame, SkeletonPose* pose) = 0;
    // Blends the masked joints towards the frame's pose by weight.
    virtual void blendPose(s64 step, double frame, SkeletonPose* pose, double weight) = 0;
    // Points the pose at the source's own arrays and writes every joint.
    virtual void setFullPose(s64 step, double frame, SkeletonPose* pose) = 0;
    virtual u32 numFrames() = 0;
    // False when the source picks its frame itself and ignores the one it is given.
    virtual bool usesCallerFrame() = 0;

protected:
    ~PixAnimationPoseSource() = default;
};
