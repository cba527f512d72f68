// Loads chat emoticon tables (".smi") once over the kernel's never-purging asset manager below
// "Resources/", each read by one chat emotion parser, and hands out per-domain wrappers.
#pragma once

#include "AccCommon/PoxAccEmotionParser.h"
#include "Asset/PoxNonPurgableAssetManager.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

class PixEnvironment;

class PixEmoticonAsset
{
public:
    virtual bool isLoaded() = 0;
    // The entry the text matches; null while not loaded.
    virtual const AccEmoticonNode* findEmoticon(const WChar* text, int unused, bool restricted) = 0;
    // The table's emotion slots and their number; null and 0 while not loaded.
    virtual const AccEmotionSlot* emoticonTable(u32* count) = 0;
    // Releases the handle and deletes the wrapper.
    virtual void releaseEmoticonAsset() = 0;

protected:
    ~PixEmoticonAsset() = default;
};

class PixEmoticonAssetManager
{
public:
    // A new wrapper, for the calling domain, of the table named (cut to 63 characters).
    virtual PixEmoticonAsset* getEmoticonAsset(const WChar* name) = 0;

protected:
    ~PixEmoticonAssetManager() = default;
};

class EmoticonAssetManager final : public RunModeMixIn,
                                   public PixEmoticonAssetManager,
                                   public PiNonPurgableAssetLoader
{
public:
    void setEnvironment(PixEnvironment* env) { env_ = env; }
    PixEmoticonAssetManager* emoticonAssetManager() { return this; }

    void startOperating() override;
    void releaseResources() override;
    void clearConfiguredState() override;

    PixEmoticonAsset* getEmoticonAsset(const WChar* name) override;

    // --- PiNonPurgableAssetLoader ---
    int convertChain(PoTbufChain* chain, const WChar* givenName, void** data, u32* length) override;
    void freeData(void* data, u32 length) override;

private:
    PixEnvironment* env_ = nullptr;
    PoxNonPurgableAssetManager* inner_ = nullptr;
};

// A new manager, Frozen.
EmoticonAssetManager* NewEmoticonAssetManager();

// "emoticonAssetManager": the environment variable of the manager's public face.
const StringId& EmoticonAssetManagerEnvName();
