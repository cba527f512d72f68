// Texture assets for tests: an asset showing the texture it is given once marked loaded, and a
// manager whose presets are all one setting, with no movies and nothing provided; tests choose
// what getOrMakeTexAsset hands out.
#pragma once

#include "Tex/PixTexAsset.h"

#include <string>

// The fields are public so that a test can set what the asset reports and read back how often it
// was used. A new one is pending, has a null texture and both counts at zero.
struct TexAssetDouble : PixTexAsset
{
    const TexSettings* settings() override { return &made; }
    void touch() override { ++touches; }
    // Answers with the field whatever loaded says, so a texture set early is visible while the
    // asset is still pending.
    PixRenTexture* renTexture() override { return texture; }
    bool isLoaded() override { return loaded; }
    // The exact opposite of isLoaded; there is no third state for a failed load.
    bool isPending() override { return !loaded; }
    // This and the three operations after it refuse their input and leave made, texture and loaded
    // unchanged.
    bool setFromTexGrasterSource(const WChar*, PixTexGrasterSource*, int, int, int, int, int) override { return false; }
    bool updateFromGraster(const WChar*, const GrasterDesc*, int, int, int, int) override { return false; }
    bool setGraster(const WChar*, const GrasterDesc*) override { return false; }
    bool setFromDds(const WChar*, const u8*, u32) override { return false; }
    // Points into named, so assigning to named can invalidate a pointer handed out earlier.
    const WChar* name() override { return named.c_str(); }
    int width() override { return made.width; }
    int height() override { return made.height; }
    int bitsPerPixel() override { return 32; }
    // Counts without deleting, so the object and its counts can still be read afterwards and its
    // owner stays responsible for its lifetime.
    void release() override { ++releases; }

    TexSettings made;
    std::u16string named;
    PixRenTexture* texture = nullptr;
    bool loaded = false;
    int touches = 0;
    int releases = 0;
};

struct TexAssetManagerDouble : PixTexAssetManager
{
    PixRenTexture* movieTexture(const StringId&) override { return nullptr; }
    // Ready for every texture, null included, although movieTexture hands out none.
    bool movieReady(PixRenTexture*) override { return true; }
    PixTexAsset* provideTexAsset(const TexProvideRequest&) override { return nullptr; }
    PixTexAsset* provideTexAsset(const GrasterDesc*, const TexSettings*) override { return nullptr; }
    // The eight presets share one object: a change to preset shows through all of them, and their
    // pointers compare equal.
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

    TexSettings preset;
};
