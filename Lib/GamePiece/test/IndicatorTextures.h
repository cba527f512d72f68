// Texture assets for the indicator tests: each load recorded, each texture reporting the core
// texture it was given (any pointer for tests that draw nothing) and counting its releases.
#pragma once

#include "StubTexAssetManager.h"
#include "Tex/PixTexAsset.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class IndicatorTexture final : public PixTexAsset
{
public:
    IndicatorTexture(std::u16string name, PixRenTexture* texture) : name_(std::move(name)), texture_(texture) {}
    const TexSettings* settings() override { return nullptr; }
    void touch() override {}
    PixRenTexture* renTexture() override { return texture_; }
    bool isLoaded() override { return loaded; }
    bool isPending() override { return !loaded; }
    bool setFromTexGrasterSource(const WChar*, PixTexGrasterSource*, int, int, int, int, int) override { return false; }
    bool updateFromGraster(const WChar*, const GrasterDesc*, int, int, int, int) override { return false; }
    bool setGraster(const WChar*, const GrasterDesc*) override { return false; }
    bool setFromDds(const WChar*, const u8*, u32) override { return false; }
    const WChar* name() override { return name_.c_str(); }
    int width() override { return 64; }
    int height() override { return 64; }
    int bitsPerPixel() override { return 32; }
    void release() override { ++released; }

    bool loaded = true;
    int released = 0;

private:
    std::u16string name_;
    PixRenTexture* texture_;
};

class IndicatorTextures final : public StubTexAssetManager
{
public:
    PixTexAsset* getOrMakeTexAsset(const WChar* name, const TexSettings* settings) override
    {
        loads.push_back(name);
        sizes.emplace_back(settings->width, settings->height);
        auto it = coreTextures.find(name);
        made.push_back(std::make_unique<IndicatorTexture>(
            name, it != coreTextures.end() ? it->second : reinterpret_cast<PixRenTexture*>(&token)));
        return made.back().get();
    }

    std::vector<std::u16string> loads;
    std::vector<std::pair<int, int>> sizes;
    std::vector<std::unique_ptr<IndicatorTexture>> made;
    std::map<std::u16string, PixRenTexture*> coreTextures;
    int token = 0;
};
