// The joint hierarchy of an animated object and its poses: an animator gives the joint
// orientations of a step; the skeleton turns them into joint positions and orientations in its own
// space and in the world.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixSkeletonAnimationParams;
class PixSkeletonAssetQuery;

constexpr int SkeletonJointNameCapacity = 40;

// Parents come before their children; joint 0 is the root.
struct SkeletonJointTemplate
{
    WChar name[SkeletonJointNameCapacity];  // zero-terminated
    s32 parent;
    Triple localPosition;  // relative to the parent
};

// The pose an animator fills for a step.
struct SkeletonPose
{
    Triple position;  // the object's
    FastOri orientation;
    u32 numJoints;
    FastOri* jointOrientations;  // one per joint, relative to the parent
    bool hasJointPositions;      // jointPositions override the templates' local positions
    FastTriple* jointPositions;
    Triple rootJointPosition;
    // The skeleton's description (joint templates, value, joint mask) and the owning object's doid.
    PixSkeletonAnimationParams* description = nullptr;
    u64 doid = 0;

    // The joint's placement in the object's frame: up the parent chain each joint turns what lies
    // below it by its orientation and adds its template's offset; the root offset comes last. The
    // origin and identity without a description that covers the joints, or for a joint out of range.
    void jointModelPosOri(int joint, Triple* position, FastOri* orientation) const;
    // The same placed by the pose's orientation and position.
    void jointWorldPosOri(int joint, Triple* position, FastOri* orientation) const;
};

// A pose in skeleton or world space.
struct SkeletonPoseResult
{
    s64 step;
    u32 count;
    const SkeletonJointTemplate* templates;
    Triple* positions;
    FastOri* orientations;
};

// Gives the skeleton asset of the object's model.
class PixSkeletonAssetProvider
{
public:
    virtual PixSkeletonAssetQuery* skeletonAsset() = 0;

protected:
    ~PixSkeletonAssetProvider() = default;
};

class PixSkeletonAnimator
{
public:
    // Fills the joint orientations (and the object's placement, and joint positions when it has
    // them) of the pose for the step.
    virtual void animatePose(s64 step, double timeLimit, SkeletonPose* pose) = 0;

protected:
    ~PixSkeletonAnimator() = default;
};

class PixSkeletonPoseListener
{
public:
    // A skeleton-space pose was evaluated.
    virtual void poseEvaluated(s64 step, const SkeletonPoseResult* pose) = 0;

protected:
    ~PixSkeletonPoseListener() = default;
};

class PixSkeletonPoseSource
{
public:
    virtual const SkeletonPoseResult* worldPoseAtStep(s64 step) = 0;
    // Null before the first.
    virtual const SkeletonPoseResult* lastWorldPose() = 0;
    virtual const SkeletonPoseResult* skeletonPoseAtStep(s64 step) = 0;
    virtual const SkeletonPoseResult* lastSkeletonPose() = 0;

protected:
    ~PixSkeletonPoseSource() = default;
};

class PixSkeletonAnimationParams
{
public:
    // This face, or the pose source, by interface name (index at most 0).
    virtual void* queryInterface(StringId name, int index) = 0;
    virtual const SkeletonJointTemplate* joints(u32* count) = 0;
    virtual u32 animatorValue() = 0;
    virtual u32 value() = 0;
    virtual void setValue(u32 value) = 0;
    // Parameters 0 to 3; other indexes are ignored and read as 0.
    virtual void setParam(int index, u32 value) = 0;
    virtual u32 param(int index) = 0;
    // Every joint whose bit is set in jointMask (32 joints a word) gets the hint.
    virtual void setBlendHints(const u32* jointMask, u64 hint) = 0;
    // The joint's hint, or null past the last joint.
    virtual const u64* blendHint(int joint) = 0;
    // The joints animations may write: bit i % 32 of word i / 32 for joint i; null for all. The
    // words belong to whoever set them.
    virtual const u32* jointMask() = 0;
    // Returns the mask it replaces.
    virtual const u32* setJointMask(const u32* mask) = 0;

protected:
    ~PixSkeletonAnimationParams() = default;
};

class PixSkeleton
{
public:
    // Frees the skeleton.
    virtual void release() = 0;
    // A new provider resets a built skeleton.
    virtual void setAssetProvider(PixSkeletonAssetProvider* provider) = 0;
    // Copies the templates and builds the skeleton (a built one is reset first).
    virtual void setJoints(const SkeletonJointTemplate* templates, u32 count) = 0;
    virtual const SkeletonJointTemplate* joints(u32* count) = 0;
    // Overrides one joint's local position.
    virtual void setLocalPos(int joint, const Triple& position) = 0;
    // A different animator clears the cached poses.
    virtual void setAnimator(PixSkeletonAnimator* animator, u32 value) = 0;
    virtual void setAnimatorValue(u32 value) = 0;
    // A change clears the cached poses.
    virtual void setValue(u32 value) = 0;
    virtual PixSkeletonPoseSource* poseSource() = 0;
    // Builds the skeleton from the provider's asset when it is not built; false when the provider
    // or its asset is missing.
    virtual bool ensureBuilt() = 0;
    // The first joint whose name equals name ignoring case, or -1.
    virtual int jointIndexByName(const WChar* name) = 0;
    virtual PixSkeletonAnimationParams* animationParams() = 0;
    virtual void setPoseListener(PixSkeletonPoseListener* listener) = 0;

protected:
    ~PixSkeleton() = default;
};

PixSkeleton* NewSkeleton();
