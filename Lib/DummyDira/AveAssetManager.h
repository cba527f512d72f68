// The dummy palette of 256 colours ("Resources/DummyDira/palette.tga") and the average-colour
// assets ("<texture>.ave": one RGB colour as three numbers) that map a texture to its nearest
// palette index. Registered in the environment as "aveAssetManager".
#pragma once

#include "Asset/PoxNonPurgableAssetManager.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class PixEnvironment;

// One average-colour asset, held for the domain that asked for it.
class AveAsset
{
public:
    bool isLoaded();
    bool hasFailed();
    // The nearest palette index of the asset's colour (0 until loaded, and for a malformed file).
    int paletteIndex();
    // Releases the handle and deletes the object inside its own domain.
    void release();

private:
    friend class AveAssetManager;
    AveAsset(NonPurgableAsset* handle, unsigned fid) : handle_(handle), fid_(fid) {}
    ~AveAsset() = default;

    NonPurgableAsset* handle_;
    unsigned fid_;
};

class PixAveAssetManager
{
public:
    // The asset "<textureName>.ave" below "Resources/", for the calling domain; one that has failed
    // when the name is too long or would leave the root.
    virtual AveAsset* requestAveAsset(const WChar* textureName) = 0;
    // The palette index whose colour is nearest to 0xRRGGBB (the first of equal distances).
    virtual int nearestPaletteIndex(u32 color) = 0;
    // The palette entry as 0xAARRGGBB; 0 beyond the palette.
    virtual u32 paletteColor(int index) = 0;

protected:
    ~PixAveAssetManager() = default;
};

constexpr const WChar* AveAssetManagerEnvName = u"aveAssetManager";
constexpr const WChar* DummyPaletteFileName = u"Resources/DummyDira/palette.tga";
constexpr int DummyPaletteSize = 256;

class AveAssetManager final : public RunModeMixIn, public PixAveAssetManager, public PiNonPurgableAssetLoader
{
public:
    AveAssetManager();

    void setEnvironment(PixEnvironment* env) { env_ = env; }
    PixAveAssetManager* aveAssetManager() { return this; }
    int paletteItems() const { return static_cast<int>(palette_.size()); }

    void startOperating() override;
    void setUpResources() override;
    void releaseResources() override;
    void clearConfiguredState() override;

    AveAsset* requestAveAsset(const WChar* textureName) override;
    int nearestPaletteIndex(u32 color) override;
    u32 paletteColor(int index) override;

    // --- PiNonPurgableAssetLoader: the asset's data is its palette index ---
    int convertChain(PoTbufChain* chain, const WChar* givenName, void** data, u32* length) override;
    void freeData(void* data, u32 length) override;

private:
    void loadPalette();

    PixEnvironment* env_ = nullptr;
    PoxNonPurgableAssetManager* cache_ = nullptr;
    std::vector<u32> palette_;
};

// A new manager, Frozen, with its palette read.
AveAssetManager* NewAveAssetManager();

// The colour of an average-colour file's text: three numbers (red, green and blue, each truncated
// to an integer of which the low 8 bits count). False when the text does not hold three finite
// numbers of at most 2^31 in size.
bool AveParseColor(const char* text, size_t length, u32* color);
