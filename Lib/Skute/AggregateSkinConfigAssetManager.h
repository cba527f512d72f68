// Loads aggregate skin configurations once, over the kernel's never-purging asset manager below
// "Resources/", and hands out per-domain wrappers of the loaded configurations.
#pragma once

#include "Asset/PoxNonPurgableAssetManager.h"
#include "Env/EnvAccessors.h"
#include "Skute/SkuteAggregateSkinConfig.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

class PixEnvironment;

class PixAggregateSkinConfigAsset
{
public:
    virtual bool isLoaded() = 0;
    // Null while not loaded.
    virtual const SkuteAggregateSkinConfig* aggregateSkinConfig() = 0;
    // Releases the handle and deletes the wrapper.
    virtual void releaseAsset() = 0;
    // Used only by the manager.
    virtual void setAsset(NonPurgableAsset* handle) = 0;

protected:
    ~PixAggregateSkinConfigAsset() = default;
};

class PixAggregateSkinConfigAssetManager
{
public:
    // A new wrapper, for the calling domain, of the configuration named (a path below the resource
    // root ending in ".agsc").
    virtual PixAggregateSkinConfigAsset* getAggregateSkinConfigAsset(const StringId& name) = 0;

protected:
    ~PixAggregateSkinConfigAssetManager() = default;
};

class AggregateSkinConfigAssetManager final : public RunModeMixIn,
                                              public PixAggregateSkinConfigAssetManager,
                                              public PiNonPurgableAssetLoader
{
public:
    AggregateSkinConfigAssetManager() = default;

    void setEnvironment(PixEnvironment* env) { env_ = env; }
    void setMemoryBudget(u32 bytes) { memoryBudget_ = bytes; }
    PixAggregateSkinConfigAssetManager* aggregateSkinConfigAssetManager() { return this; }

    void startOperating() override;
    void releaseResources() override;
    void clearConfiguredState() override;

    PixAggregateSkinConfigAsset* getAggregateSkinConfigAsset(const StringId& name) override;

    // --- PiNonPurgableAssetLoader ---
    int convertChain(PoTbufChain* chain, const WChar* givenName, void** data, u32* length) override;
    void freeData(void* data, u32 length) override;

private:
    PixEnvironment* env_ = nullptr;
    u32 memoryBudget_ = 0;
    PoxNonPurgableAssetManager* inner_ = nullptr;
};

// A new manager, Frozen.
AggregateSkinConfigAssetManager* NewAggregateSkinConfigAssetManager();
