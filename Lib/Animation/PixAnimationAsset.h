// The faces of shared animations: an animation asset, which holds a loaded "TANI" file for its
// holders, and the manager that hands assets out by name with references per domain.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixAnimationPoseSource;
class PixRovivOrientedPointSource;
struct AnimationStringAnnotationData;

class PixAnimationAsset
{
public:
    // A file was read.
    virtual bool hasData() = 0;
    // The purgeable joint poses are present.
    virtual bool posesLoaded() = 0;
    virtual StringId name() = 0;
    virtual u32 numFrames() = 0;
    virtual u32 numNodes() = 0;
    // The text cues ordered by frame: *count of them from the returned address.
    virtual const AnimationStringAnnotationData* annotations(u32* count) = 0;
    // The master root's position and orientation by frame index.
    virtual PixRovivOrientedPointSource* masterRootSource() = 0;
    virtual PixAnimationPoseSource* poseSource() = 0;
    virtual void releaseForCallingFid() = 0;
    virtual void addRefForCallingFid() = 0;
    virtual void logStats() = 0;
    // Drops the reference the holder was given (the calling domain's).
    virtual void release() = 0;

protected:
    ~PixAnimationAsset() = default;
};

// Units of the buffer describe writes, the terminator included.
constexpr int AnimationDescribeUnits = 128;

class PixAnimationAssetManager
{
public:
    // The operating shared asset of the name, or null; no reference is added.
    virtual PixAnimationAsset* findAnimationAsset(const WChar* name) = 0;
    // The shared asset of the name, made and started when absent, with a reference for the
    // calling domain; null for a null name.
    virtual PixAnimationAsset* animationAsset(const WChar* name) = 0;
    // The same for an asset of the calling domains' own, loaded without the cache.
    virtual PixAnimationAsset* userFidAnimationAsset(const WChar* name) = 0;
    // Writes the manager's name into text (AnimationDescribeUnits units).
    virtual void describe(WChar* text) = 0;
    virtual PixAnimationAsset* findAnimationAssetById(const StringId& name, bool shared) = 0;
    // The shared asset registered under the name, with a reference for the caller, or null.
    virtual PixAnimationAsset* lookupAsset(const StringId& name) = 0;

protected:
    ~PixAnimationAssetManager() = default;
};
