// The art helpers' skin builder over the skute modules: it loads the aggregate skin configurations
// the helpers name (through the environment's configuration asset manager, one asset per name, kept
// until the factory goes) and builds each skin with an aggregate skin helper from the helper's skin
// header and its one skin component, on the helper's skeleton. The built skin is drawn at its
// placement, in the skeleton-space pose the instance gives (its bind pose without one).
// Published in the environment under SwobArtSkinFactoryEnvName. Main thread only.
#pragma once

#include "SwobArt/SwobArtHelper.h"

#include <string>
#include <unordered_map>

class PixAggregateSkinConfigAsset;
class PixEnvironment;

class SwobArtSkuteSkinFactory final : public PixSwobArtSkinFactory
{
public:
    explicit SwobArtSkuteSkinFactory(PixEnvironment* env) : env_(env) {}
    ~SwobArtSkuteSkinFactory();
    SwobArtSkuteSkinFactory(const SwobArtSkuteSkinFactory&) = delete;
    SwobArtSkuteSkinFactory& operator=(const SwobArtSkuteSkinFactory&) = delete;

    // --- PixSwobArtSkinFactory ---
    bool skinConfigLoaded(const WChar* configName) override;
    // Null when the build ended (reported) before returning, or when the configuration is missing
    // (reported as a failure).
    PixSwobArtSkinBuild* buildSkin(const SwobArtSkinRequest& request, PixSwobArtSkinUser* user) override;

private:
    class Build;
    class Skin;

    PixEnvironment* env_;
    std::unordered_map<std::u16string, PixAggregateSkinConfigAsset*> configs_;
};
