// Loads emotion files once, over the kernel's never-purging asset manager below "Resources/",
// and hands out per-domain wrappers through which the groups of an emotion are read.
#pragma once

#include "Asset/PoxNonPurgableAssetManager.h"
#include "Emotion/EmotionFile.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

class PixEnvironment;

class PixEmotionAsset
{
public:
    virtual bool isLoaded() = 0;
    // The remaining operations need the asset loaded; group indexes are below numGroups.
    virtual u32 numGroups() = 0;
    virtual bool autoReplay() = 0;
    virtual const EmotionAssetGroupData* group(u32 index) = 0;
    virtual const EmotionGestureBlendData* gestures(u32 group, u32* count) = 0;
    virtual const EmotionExpressionData* expressions(u32 group, u32* count) = 0;
    virtual const EmotionMoodicloudData* moodiclouds(u32 group, u32* count) = 0;
    // Releases the handle and deletes the wrapper.
    virtual void releaseEmotionAsset() = 0;

protected:
    ~PixEmotionAsset() = default;
};

class PixEmotionAssetManager
{
public:
    // A new wrapper, for the calling domain, of the emotion named (a path below the resource root).
    virtual PixEmotionAsset* getEmotionAsset(const StringId& name) = 0;
    // The same, falling back to the second name when the first has no file.
    virtual PixEmotionAsset* getEmotionAsset(const StringId& name, const StringId& fallback) = 0;

protected:
    ~PixEmotionAssetManager() = default;
};

class EmotionAssetManager final : public RunModeMixIn,
                                  public PixEmotionAssetManager,
                                  public PiNonPurgableAssetLoader
{
public:
    EmotionAssetManager() = default;

    void setEnvironment(PixEnvironment* env) { env_ = env; }
    PixEmotionAssetManager* emotionAssetManager() { return this; }

    void startOperating() override;
    void releaseResources() override;
    void clearConfiguredState() override;

    PixEmotionAsset* getEmotionAsset(const StringId& name) override;
    PixEmotionAsset* getEmotionAsset(const StringId& name, const StringId& fallback) override;

    // --- PiNonPurgableAssetLoader ---
    int convertChain(PoTbufChain* chain, const WChar* givenName, void** data, u32* length) override;
    void freeData(void* data, u32 length) override;

private:
    PixEnvironment* env_ = nullptr;
    PoxNonPurgableAssetManager* inner_ = nullptr;
};

// A new manager, Frozen.
EmotionAssetManager* NewEmotionAssetManager();

// "emotionAssetManager": the environment variable of the manager's public face.
const StringId& EmotionAssetManagerEnvName();
