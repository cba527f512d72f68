// The part of an avatar (or skinned object) that owns one aggregate skin. The owner describes the
// skin with a header record and one component record per skin, gives the configuration, the
// skeleton and the asset-name info, and sets the helper Operating; the helper makes the skin
// through the skute factory, requests every component's skute file, makes a material per texture
// slot and tells its ready user once every component has arrived. Main thread only.
#pragma once

#include "Skute/ImpSkuteAggregateSkinFactory.h"
#include "Skute/SkuteAggregateSkinHelperDasp.h"

#include <memory>

class PixEnvironment;
class PixMaterial;
class PixMaterialFactory;
class PixMaterialReferenceResolver;
class PixSkeleton;
class PixSkuteAssetNameInfo;
class PixTexAssetManager;
class PoxMaterialSimpleReferenceResolver;
class PoxPurgibleTexAssetHelper;
class SkuteAssetLoader1;
class ImpSkuteAggregateSkin;
struct SkuteAggregateSkinConfig;

constexpr u32 SkuteHelperMaxSkins = 15;
constexpr u32 SkuteHelperMaxTextures = 7;
// A feature colour index at or above this names no colour.
constexpr s32 SkuteHelperNoFeatureColor = 31;

// Told when the helper's skin is ready, or that a skute file could not be loaded.
class PixSkuteAggregateSkinReadyUser
{
public:
    virtual void onSkinReady() = 0;
    virtual void onSkinLoadError(int skin, const WChar* text) = 0;

protected:
    ~PixSkuteAggregateSkinReadyUser() = default;
};

class SkuteAggregateSkinHelper1 final : public RunModeMixIn, public PixSkuteLoadUser
{
public:
    SkuteAggregateSkinHelper1();
    ~SkuteAggregateSkinHelper1() override;
    SkuteAggregateSkinHelper1(const SkuteAggregateSkinHelper1&) = delete;
    SkuteAggregateSkinHelper1& operator=(const SkuteAggregateSkinHelper1&) = delete;

    // --- RunModeMixIn: a readiness check noted during the change runs after it ---
    void setRunMode(RunMode mode) override;
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;
    void releaseResources() override;

    void setAssetNameInfo(PixSkuteAssetNameInfo* info) { nameInfo_ = info; }
    // Also looks up the content texture asset manager, the skute factory and the material factory.
    void setEnvironment(PixEnvironment* env);
    void setUserDoid(u64 doid);
    // Formats 5 and 7 use feature colour material mode 4, the others 1.
    void setRasterFormat(int format);
    // Taken over by the skin at start (not owned); the format comes from its raster.
    void setFeatureColorTexture(PoxPurgibleTexAssetHelper* texture);
    // False also sets the format to 0 and the material mode to 1.
    void setUseMaterials(bool useMaterials);
    // The configuration stays its asset's.
    void setAggregateSkinConfig(const SkuteAggregateSkinConfig* config);
    void setSkeleton(PixSkeleton* skeleton) { skeleton_ = skeleton; }
    // Copies the header and makes numSkins empty component records (replacing earlier ones).
    void setSkinHeader(const SkuteSkinHeaderDasp& header);
    // Copies the record into slot i; ignored at or above numSkins.
    void setSkinComponent(u32 i, const SkuteSkinComponentDasp& component);
    void setTextureFeatureColor(u32 skin, u32 slot, s32 featureColor);
    void setSkinHint(s32 hint);
    void setReadyUser(PixSkuteAggregateSkinReadyUser* user) { readyUser_ = user; }
    // Runs the readiness check; true when the skin exists and is Operating.
    bool isSkinReady();
    ImpSkuteAggregateSkin* aggregateSkin() const { return skin_; }
    // The skin, now the caller's; the helper goes to Reboot.
    ImpSkuteAggregateSkin* takeAggregateSkin();

    // --- PixSkuteLoadUser ---
    void onSkuteLoaded(u32 skin, SkuteStaticSkin1* loaded) override;
    void onSkuteLoadError(u32 skin, const WChar* text) override;

    // --- State, for tests ---
    u64 userDoid() const { return doid_; }
    int rasterFormat() const { return format_; }
    int featureColorMaterialMode() const { return materialMode_; }
    bool useMaterials() const { return useMaterials_; }
    s32 skinHint(bool* given) const
    {
        *given = haveHint_;
        return hint_;
    }
    u32 numSkins() const { return components_ ? header_.numSkins : 0; }
    const SkuteSkinComponentDasp* skinComponent(u32 i) const { return i < numSkins() ? &components_[i] : nullptr; }
    PixMaterial* material(u32 skin, u32 slot) const
    {
        return skin < SkuteHelperMaxSkins && slot < SkuteHelperMaxTextures ? materials_[skin][slot] : nullptr;
    }
    s32 textureFeatureColor(u32 skin, u32 slot) const
    {
        return skin < SkuteHelperMaxSkins && slot < SkuteHelperMaxTextures ? featureColorIndex_[skin][slot] : -1;
    }
    SkuteAssetLoader1* loader() const { return loader_; }

private:
    void readinessCheck();
    void makeMaterials(u32 skin);
    void releaseMaterials();
    void resetTables();
    // Runs fn with the helper locked and referenced; false when the helper went away meanwhile.
    template <class F>
    bool whileLocked(F&& fn);

    u64 doid_ = 0;
    PixSkuteAssetNameInfo* nameInfo_ = nullptr;
    PixEnvironment* env_ = nullptr;
    PixTexAssetManager* contentTextures_ = nullptr;
    PixSkuteAggregateSkinFactory* skinFactory_ = nullptr;
    PixMaterialFactory* materialFactory_ = nullptr;
    int format_ = 0;
    int materialMode_ = 1;
    PoxPurgibleTexAssetHelper* texture_ = nullptr;
    bool useMaterials_ = true;
    const SkuteAggregateSkinConfig* config_ = nullptr;
    bool haveConfig_ = false;
    PixSkeleton* skeleton_ = nullptr;
    SkuteSkinHeaderDasp header_{};
    bool haveHeader_ = false;
    std::unique_ptr<SkuteSkinComponentDasp[]> components_;
    s32 hint_ = -1;
    bool haveHint_ = false;
    PixSkuteAggregateSkinReadyUser* readyUser_ = nullptr;
    SkuteAssetLoader1* loader_ = nullptr;
    ImpSkuteAggregateSkin* skin_ = nullptr;
    PoxMaterialSimpleReferenceResolver* resolver_ = nullptr;
    PixMaterialReferenceResolver* resolverRef_ = nullptr;  // the helper's own reference
    PixMaterial* materials_[SkuteHelperMaxSkins][SkuteHelperMaxTextures] = {};
    s32 featureColorIndex_[SkuteHelperMaxSkins][SkuteHelperMaxTextures] = {};
    int locks_ = 0;
    bool checkPending_ = false;
};

// A new helper, Frozen.
SkuteAggregateSkinHelper1* NewSkuteAggregateSkinHelper1();
