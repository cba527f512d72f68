// Test doubles shared by the asset tests: a recording loader and a log capture (the virtual
// clock and queue come from the shared test support).
#pragma once

#include "Asset/PiAssetLoader.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// Sizes by asset name; accepts data unless told otherwise.
class RecordingLoader final : public PiAssetLoader
{
public:
    void assetNotFound(PiAsset* asset) override { notFound.push_back(asset->name()); }
    int assetLoaded(PiAsset* asset, PoTbufChain* chain) override
    {
        std::u16string name = asset->name() != nullptr ? asset->name() : u"";
        loaded.push_back(name);
        bytes[name] = chain != nullptr ? static_cast<int>(chain->chainLength()) : 0;
        if (onLoaded)
            onLoaded(asset);
        if (refuse)
            return 1;
        TbufChainDelete(chain, __FILE__, __LINE__);
        return 0;
    }
    void purgeAsset(PiAsset* asset) override { purged.push_back(asset->name()); }
    int assetSize(PiAsset* asset) override
    {
        auto it = sizes.find(asset->name() != nullptr ? asset->name() : u"");
        return it != sizes.end() ? it->second : 0;
    }
    int nonPurgableSize(PiAsset* asset) override
    {
        auto it = fixed.find(asset->name() != nullptr ? asset->name() : u"");
        return it != fixed.end() ? it->second : 0;
    }

    std::map<std::u16string, int> sizes;
    std::map<std::u16string, int> fixed;
    std::map<std::u16string, int> bytes;
    std::vector<std::u16string> loaded;
    std::vector<std::u16string> purged;
    std::vector<std::u16string> notFound;
    std::function<void(PiAsset*)> onLoaded;
    bool refuse = false;
};

