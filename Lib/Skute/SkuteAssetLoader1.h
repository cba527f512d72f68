// Requests skute files from the environment's skute factory for one requester: a cached skin is
// delivered at once, any other is queued with the factory; stopping cancels this loader's requests.
#pragma once

#include "Skute/ImpSkuteAggregateSkinFactory.h"

class PixEnvironment;
class PiTfsFileSystem;

class SkuteAssetLoader1 : public RunModeMixIn
{
public:
    SkuteAssetLoader1() = default;

    void stopOperating() override;
    void clearConfiguredState() override;

    // Also takes the environment's resource file system.
    void setEnvironment(PixEnvironment* env);
    void setSkuteFactory(PixSkuteSkinCache* cache) { factory_ = cache ? cache->factory() : nullptr; }
    // The user's onSkuteLoaded runs before this returns when the skin is cached.
    void requestSkute(const WChar* name, u32 key, PixSkuteLoadUser* user);
    void cancelSkuteRequest(u32 key);
    // The factory's decoding of an unnamed file; null without a factory or for bad data.
    SkuteStaticSkin1* decodeSkute(PoTbufChain* chain, u32 offset);

private:
    PixEnvironment* env_ = nullptr;
    PiTfsFileSystem* fs_ = nullptr;
    ImpSkuteAggregateSkinFactory* factory_ = nullptr;
};

// A new loader, Frozen.
SkuteAssetLoader1* NewSkuteAssetLoader1();
