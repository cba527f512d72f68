// The material and its factory's internals: typed properties with presence masks, the draw-mode
// rules, the renderer configuration and render-core state of a pass, symbolic maps through
// reference resolvers, and the shared texture entries of the factory's caches.
#pragma once

#include "Material/PixMaterialAnimation.h"
#include "Material/PixMaterialFactory.h"
#include "ZamtaCore/StringId.h"

#include <string>

class NonPurgableAsset;
class PixRenTexture;
class ImpMaterialAnimation;
class ImpMaterialFactory1;

// A shared texture of the factory's caches: a combined colour-and-alpha texture (up to three
// images) or a detail texture (one).
struct MaterialTextureEntry
{
    std::u16string key;
    std::u16string names[3];  // colour, cut-out, opacity; a detail texture uses the first
    int count = 0;
    NonPurgableAsset* requests[3] = {nullptr, nullptr, nullptr};
    bool requested[3] = {false, false, false};
    PixRenTexture* texture = nullptr;
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    bool isDxt5 = false;
    bool pending = false;
    bool idle = false;
    bool detail = false;

    bool built() const { return texture != nullptr; }
};

class ImpMaterial1 final : public PixMaterial, public PixMaterialAnimation
{
public:
    ImpMaterial1(ImpMaterialFactory1* factory, unsigned fidId, const StringId& model);

    // --- PixMaterial ---
    void holdMaterial() override;
    void releaseMaterial() override;
    const WChar* name() override { return name_; }
    bool boolProp(int index) override;
    int getBoolProp(int index, bool* out) override;
    void setBoolProp(int index, bool value) override;
    int intProp(int index) override;
    int getIntProp(int index, int* out) override;
    void setIntProp(int index, int value) override;
    float floatProp(int index) override;
    int getFloatProp(int index, float* out) override;
    void setFloatProp(int index, float value) override;
    u32 colorProp(int index) override;
    int getColorProp(int index, u32* out) override;
    void setColorProp(int index, u32 value) override;
    const WChar* mapProp(int index) override;
    int getMapProp(int index, const WChar** out) override;
    void setMapProp(int index, const WChar* name) override;
    int getMapSize(int index, int* width, int* height) override;
    int lockMapGrasterDesc(int, GrasterDesc*) override { return 1; }
    void unlockMapGrasterDesc(int) override {}
    int updateMaterial() override;
    void configureRenderer(PixRenderer* renderer) override;
    int drawMode() override;
    bool isLoaded() override;
    bool anyPropSet() override;
    void copyValues(PixMaterial* other) override;
    int addReferenceResolver(PixMaterialReferenceResolver* resolver) override;
    int removeReferenceResolver(PixMaterialReferenceResolver* resolver) override;
    u32 marshal(u8* buffer, u32 capacity) override;
    int demarshal(const u8* bytes, u32 length, int* used) override;
    PixMaterialAnimation* animation() override { return this; }
    int numPasses() override { return 1; }
    RenRenderState* fillRenderState(RenRenderState* record, int pass) override;
    int referenceCount() override { return refCount_; }
    void onRenTextureUpdateComplete() override;

    // --- PixMaterialAnimation ---
    int type() override { return intProp(MaterialAnimType); }
    void setType(int value) override { setIntProp(MaterialAnimType, value); }
    int loop() override { return intProp(MaterialAnimLoop); }
    void setLoop(int value) override { setIntProp(MaterialAnimLoop, value); }
    int numFrames() override { return intProp(MaterialNumFrames); }
    void setNumFrames(int value) override { setIntProp(MaterialNumFrames, value); }
    int numStrips() override { return intProp(MaterialNumStrips); }
    void setNumStrips(int value) override { setIntProp(MaterialNumStrips, value); }
    float speed() override { return floatProp(MaterialAnimSpeed); }
    void setSpeed(float value) override { setFloatProp(MaterialAnimSpeed, value); }
    float arg1() override { return floatProp(MaterialAnimArg); }
    void setArg1(float value) override { setFloatProp(MaterialAnimArg, value); }
    float arg2() override { return floatProp(MaterialAnimArg2); }
    void setArg2(float value) override { setFloatProp(MaterialAnimArg2, value); }
    void applyAnimation() override { updateMaterial(); }

    // The animation object, null without one.
    ImpMaterialAnimation* animationObject() { return animationObject_; }

    // --- For the factory ---
    void setName(const WChar* interned);
    void setTextureProvider(PixMaterialTextureProvider* provider) { provider_ = provider; }
    void step();
    // Forces the count to one and releases (the domain has ended).
    void forceRelease();
    // Frees what the material holds (its resolvers); the factory then deletes it.
    void finalDestroy();
    unsigned fidId() const { return fidId_; }
    const StringId& modelName() const { return model_; }
    bool fileNotFound() const { return fileNotFound_; }
    bool loadingFromFile() const { return loadingFromFile_; }
    bool inSteppableList = false;
    size_t steppableIndex = 0;
    ImpMaterial1* nextToDestroy = nullptr;
    // The description whose load the material waits for.
    void* pendingDescription = nullptr;

private:
    ~ImpMaterial1() = default;
    void dropAnimation();
    friend class ImpMaterialFactory1;

    PixRenTexture* currentTexture();
    void applyAlphaRule();
    void reregister();
    // The symbolic map name (after ':') resolved into out; false when no resolver answers.
    bool resolve(int mapIndex, const WChar* name, std::u16string& out);

    ImpMaterialFactory1* factory_;
    int refCount_ = 1;
    const WChar* name_ = u"";
    bool fileNotFound_ = false;
    bool loadingFromFile_ = false;
    bool isMovie_ = false;
    u16 boolPresent_ = 0;
    u16 floatPresent_ = 0;
    u16 colorPresent_ = 0;
    u16 mapPresent_ = 0;
    u16 intPresent_ = 0;
    u16 mapsChanged_ = 0;
    u16 boolValues_ = 0;
    float floatValues_[MaterialFloatCount] = {};
    u32 colorValues_[MaterialColorCount] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const WChar* mapValues_[MaterialMapCount] = {};
    int intValues_[MaterialIntCount] = {};
    int effectiveDrawMode_ = 1;
    MaterialTextureEntry* diffuseAlpha_ = nullptr;
    MaterialTextureEntry* detail_ = nullptr;
    PixMaterialTextureProvider* provider_ = nullptr;
    bool textureUpdatePending_ = false;
    bool animated_ = false;
    ImpMaterialAnimation* animationObject_ = nullptr;
    StringId model_;
    unsigned fidId_;
    PixMaterialReferenceResolver* resolvers_[2] = {nullptr, nullptr};
};

// Interns a text for the life of the process (under the system domain); null and "" give null.
const WChar* MaterialIntern(const WChar* text);
// ASCII lower case.
std::u16string MaterialLower(const WChar* text);
