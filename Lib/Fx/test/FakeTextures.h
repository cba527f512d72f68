// Texture assets for effect tests: file textures of 64 x 32 texels (128 x 64 when the name holds
// "big"), every load, movie opened and parameter passed recorded.
#pragma once

#include "StubTexAssetManager.h"
#include "Tex/PixTexAsset.h"

#include <memory>
#include <string>
#include <vector>

// Poses as a texture that is loaded and never pending, has no settings or render texture, and
// answers false to each call that would fill it. release() only counts, so the object survives it
// and a test can still read released afterwards.
class FakeTexture final : public PixTexAsset
{
public:
    FakeTexture(std::u16string n, int w, int h) : name_(std::move(n)), w_(w), h_(h) {}
    const TexSettings* settings() override { return nullptr; }
    void touch() override {}
    PixRenTexture* renTexture() override { return nullptr; }
    bool isLoaded() override { return true; }
    bool isPending() override { return false; }
    bool setFromTexGrasterSource(const WChar*, PixTexGrasterSource*, int, int, int, int, int) override { return false; }
    bool updateFromGraster(const WChar*, const GrasterDesc*, int, int, int, int) override { return false; }
    bool setGraster(const WChar*, const GrasterDesc*) override { return false; }
    bool setFromDds(const WChar*, const u8*, u32) override { return false; }
    const WChar* name() override { return name_.c_str(); }
    int width() override { return w_; }
    int height() override { return h_; }
    int bitsPerPixel() override { return 32; }
    void release() override { ++released; }
    void setParameter(double value) override { parameters.push_back(value); }

    int released = 0;
    std::vector<double> parameters;

private:
    std::u16string name_;
    int w_, h_;
};

// Textures of the sizes given by name; movies are counted.
class FakeTextures final : public StubTexAssetManager
{
public:
    // Makes a new texture on each call, even for a name asked for before, so loads.size() counts
    // requests and made[i] belongs to loads[i]. "fx/big" gives 128 x 64, "fx/small" 64 x 32. The
    // returned pointer stays valid while made grows, because the vector moves its unique_ptrs and
    // not the textures.
    PixTexAsset* getOrMakeTexAsset(const WChar* name, const TexSettings* settings) override
    {
        loads.push_back(name);
        givenSettings = settings;
        const std::u16string n(name);
        const int size = n.find(u"big") != std::u16string::npos ? 128 : 64;
        made.push_back(std::make_unique<FakeTexture>(n, size, size / 2));
        return made.back().get();
    }
    PixRenTexture* movieTexture(const StringId& name) override
    {
        movies.push_back(name.chars());
        // Gives callers a non-null pointer to a plain int. It may be compared or passed along but
        // must not be dereferenced, as no render texture lies behind it.
        return reinterpret_cast<PixRenTexture*>(&movieToken);
    }

    std::vector<std::u16string> loads;
    std::vector<std::u16string> movies;
    std::vector<std::unique_ptr<FakeTexture>> made;
    const TexSettings* givenSettings = nullptr;
    int movieToken = 0;
};
