// The avatar's skeleton: a general skeleton filled with the joint templates of the avatar's
// skeleton asset, and the skeleton description derived from its bind pose.
#pragma once

#include "Av3/Av3SkeletonDescription.h"
#include "Skel/Skeleton.h"
#include "ZamtaBase/ZamtaBase.h"

// The joints of a skeleton asset.
class PixAv3SkeletonJointSource
{
public:
    virtual int jointCount() = 0;
    // The joint's offset from its parent, its parent's index and its name (zero-terminated).
    virtual void joint(int index, Triple* offset, s32* parent, const WChar** name) = 0;

protected:
    ~PixAv3SkeletonJointSource() = default;
};

class Av3Skeleton
{
public:
    Av3Skeleton(const Av3Skeleton&) = delete;
    Av3Skeleton& operator=(const Av3Skeleton&) = delete;

    // Copies the description in; the next build fits the legs to its offsets.
    void setProportions(const Av3SkeletonDescription& description);
    // Builds the templates and the description. False (logged) for a null source, a source of other
    // than 32 joints, or a joint whose parent does not come before it; nothing changes then.
    bool build(PixAv3SkeletonJointSource* source);
    const Av3SkeletonDescription& description() const { return description_; }
    bool proportionsSet() const { return proportionsSet_; }
    // The animator of the wrapped skeleton and the number of pose-source parts.
    void setPoseSource(PixSkeletonAnimator* animator, int partCount);
    bool loadJointTemplates() { return skeleton_->ensureBuilt(); }
    PixSkeletonPoseSource* poseFace() { return skeleton_->poseSource(); }
    int poseSourcePartCount() const { return partCount_; }
    PixSkeleton* skeleton() { return skeleton_; }
    const SkeletonJointTemplate* templates() const { return templates_; }
    int numJoints() const { return numJoints_; }
    // Frees the wrapped skeleton, then the templates.
    void release();

private:
    friend Av3Skeleton* NewAv3Skeleton();
    Av3Skeleton();
    ~Av3Skeleton();

    Av3SkeletonDescription description_;
    bool proportionsSet_ = false;
    PixSkeleton* skeleton_ = nullptr;
    SkeletonJointTemplate* templates_ = nullptr;
    int numJoints_ = 0;
    int partCount_ = 0;
};

Av3Skeleton* NewAv3Skeleton();
