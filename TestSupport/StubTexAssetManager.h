// The texture manager's answers a test double does not care about: no movies or provided
// textures, one preset for every slot, preset and placeholder sizes 8. A double derives from it
// and answers getOrMakeTexAsset (and whatever else it records).
#pragma once

#include "Tex/PixTexAsset.h"

class StubTexAssetManager : public PixTexAssetManager
{
public:
    PixRenTexture* movieTexture(const StringId&) override { return nullptr; }
    bool movieReady(PixRenTexture*) override { return true; }
    PixTexAsset* provideTexAsset(const TexProvideRequest&) override { return nullptr; }
    PixTexAsset* provideTexAsset(const GrasterDesc*, const TexSettings*) override { return nullptr; }
    const TexSettings* presetSettings0() override { return &preset; }
    const TexSettings* presetSettings1() override { return &preset; }
    const TexSettings* presetSettings2() override { return &preset; }
    const TexSettings* presetSettings3() override { return &preset; }
    const TexSettings* presetSettings4() override { return &preset; }
    const TexSettings* presetSettings5() override { return &preset; }
    const TexSettings* presetSettings6() override { return &preset; }
    const TexSettings* presetSettings7() override { return &preset; }
    int presetSize() override { return 8; }
    int placeholderSize() override { return 8; }

    TexSettings preset{};
};
