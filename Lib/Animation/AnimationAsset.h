// Animation assets: one loaded "TANI" file for its holders. The permanent layer (frame and joint
// counts, the master root track, the cues) stays while the asset operates; the joint poses form a
// purgeable layer (LoadedAnimationAsset1) that the asset cache drops and reloads within its budget.
// References are counted per fault-isolation domain.
#pragma once

#include "Animation/PixAnimationAsset.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PoAssetManager2;
class PoxAnimationAssetManager;

// Bytes a frame of the permanent layer takes: a position (12) and an orientation (16).
constexpr u32 AnimationBaseBytesPerFrame = 28;

class PoxAnimationAsset : public PixAnimationAsset
{
public:
    virtual void deleteMe() = 0;
    // Operating starts the loader of "<resource directory>/<name>"; leaving it frees the data
    // and the loader.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void setName(const StringId& name) = 0;
    virtual void setNext(PoxAnimationAsset* next) = 0;
    virtual PoxAnimationAsset* next() = 0;
    virtual void setManager(PoxAnimationAssetManager* manager) = 0;
    virtual void setAssetCache(PoAssetManager2* cache) = 0;
    // Stores the negation: a shared asset is not per domain.
    virtual void setPerFid(bool shared) = 0;
    virtual bool perFid() = 0;
    virtual void addRef(unsigned fidId) = 0;
    // Loaded size plus base size.
    virtual u32 memorySize() = 0;
    // Tells a shared asset's loader the data are wanted: with n frames, by n / 2 + 1.
    virtual void touch(double frames) = 0;
    virtual void touch() = 0;
    virtual bool loaded() = 0;
    virtual u32 loadedSize() = 0;
    // numFrames x AnimationBaseBytesPerFrame.
    virtual u32 baseSize() = 0;
    virtual int refCount() = 0;

protected:
    ~PoxAnimationAsset() = default;
};

PoxAnimationAsset* NewAnimationAsset();
