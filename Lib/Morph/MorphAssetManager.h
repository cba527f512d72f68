// Loads morph files once, over the kernel's never-purging asset manager below "Resources/",
// decodes them through a skute asset loader, and hands out per-domain wrappers through which the
// morphs of a level are read by index or by name, and the morph groups of level 0.
#pragma once

#include "Asset/PoxNonPurgableAssetManager.h"
#include "Env/EnvAccessors.h"
#include "Skute/SkuteStaticSkin1.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

class PixEnvironment;
class SkuteAssetLoader1;

class PixMorphAsset
{
public:
    virtual bool isLoaded() = 0;
    virtual u32 numLods() = 0;
    // 0 when the level is missing or has no morph set.
    virtual u32 numMorphs(u32 lod) = 0;
    // Null when the level, its set or the morph is missing.
    virtual const SkuteDeltaData* morphDeltaData(u32 index, u32 lod) = 0;
    virtual const WChar* morphName(u32 index, u32 lod) = 0;
    // The morph of that name without regard to case.
    virtual const SkuteDeltaData* morphDeltaDataByName(const WChar* name, u32 lod) = 0;
    // -1 when the level, its set or the name is missing.
    virtual int indexOfMorph(const WChar* name, u32 lod) = 0;
    virtual u32 numMorphGroups() = 0;
    // Null past the end.
    virtual const SkuteMorphGroupInfo* morphGroup(u32 i) = 0;
    // Releases the handle and deletes the wrapper.
    virtual void releaseAsset() = 0;

protected:
    ~PixMorphAsset() = default;
};

class PixMorphAssetManager
{
public:
    // A new wrapper, for the calling domain, of the morph file named (a path below the resource
    // root with the extension ".morph").
    virtual PixMorphAsset* getMorphAsset(const StringId& name) = 0;

protected:
    ~PixMorphAssetManager() = default;
};

class MorphAssetManager final : public RunModeMixIn, public PixMorphAssetManager, public PiNonPurgableAssetLoader
{
public:
    MorphAssetManager() = default;

    void setEnvironment(PixEnvironment* env) { env_ = env; }
    void setMemoryBudget(u32 bytes) { memoryBudget_ = bytes; }
    PixMorphAssetManager* morphAssetManager() { return this; }

    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

    PixMorphAsset* getMorphAsset(const StringId& name) override;

    // --- PiNonPurgableAssetLoader ---
    int convertChain(PoTbufChain* chain, const WChar* givenName, void** data, u32* length) override;
    void freeData(void* data, u32 length) override;

private:
    PixEnvironment* env_ = nullptr;
    u32 memoryBudget_ = 0;
    PoxNonPurgableAssetManager* inner_ = nullptr;
    SkuteAssetLoader1* loader_ = nullptr;
};

// A new manager, Frozen.
MorphAssetManager* NewMorphAssetManager();
