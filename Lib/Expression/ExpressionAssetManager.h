// Loads expression files once, over the kernel's never-purging asset manager below "Resources/",
// and hands out per-domain wrappers of the loaded expressions.
#pragma once

#include "Asset/PoxNonPurgableAssetManager.h"
#include "Env/EnvAccessors.h"
#include "Expression/ExpressionFile.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

class PixEnvironment;

class PixExpressionAsset
{
public:
    virtual bool isLoaded() = 0;
    // Null while not loaded.
    virtual const ExpressionData* expressionData() = 0;
    // Releases the handle and deletes the wrapper.
    virtual void releaseAsset() = 0;

protected:
    ~PixExpressionAsset() = default;
};

class PixExpressionAssetManager
{
public:
    // A new wrapper, for the calling domain, of the expression named (a path below the resource
    // root; cut to 63 characters).
    virtual PixExpressionAsset* getExpressionAsset(const StringId& name) = 0;

protected:
    ~PixExpressionAssetManager() = default;
};

class ExpressionAssetManager final : public RunModeMixIn,
                                     public PixExpressionAssetManager,
                                     public PiNonPurgableAssetLoader
{
public:
    ExpressionAssetManager() = default;

    void setEnvironment(PixEnvironment* env) { env_ = env; }
    void setMemoryBudget(u32 bytes) { memoryBudget_ = bytes; }
    PixExpressionAssetManager* expressionAssetManager() { return this; }

    void startOperating() override;
    void releaseResources() override;
    void clearConfiguredState() override;

    PixExpressionAsset* getExpressionAsset(const StringId& name) override;

    // --- PiNonPurgableAssetLoader ---
    int convertChain(PoTbufChain* chain, const WChar* givenName, void** data, u32* length) override;
    void freeData(void* data, u32 length) override;

private:
    PixEnvironment* env_ = nullptr;
    u32 memoryBudget_ = 0;
    PoxNonPurgableAssetManager* inner_ = nullptr;
};

// A new manager, Frozen.
ExpressionAssetManager* NewExpressionAssetManager();
