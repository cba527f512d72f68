// The material factory's implementation: the material registry per fault-isolation domain, the
// release stages, the steppable materials, and the caches of combined colour-and-alpha textures
// (idle up to 0x400000 bytes) and detail textures (idle up to 0x200000 bytes) built from DDS files
// read through the asset cache.
#pragma once

#include "Asset/AssetBroadcast.h"
#include "Asset/PoxNonPurgableAssetManager.h"
#include "FidRefCounter/PoxFidRefCounter.h"
#include "Material/ImpMaterial1.h"
#include "Script/ScriptValue.h"

#include <deque>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class PoxPurgibleTexAssetHelper;
class PoxScriptLuaEngine1;
class PoXmlElement;
struct MaterialDescription;

constexpr u32 MaterialIdleDetailBytes = 0x200000;
constexpr u32 MaterialIdleDiffuseAlphaBytes = 0x400000;

class ImpMaterialFactory1 final : public PoxMaterialFactory,
                                  public PixMaterialFactory,
                                  public PiNonPurgableAssetLoader,
                                  public PixFidRefCounterOwner,
                                  public PixBroadcastListener
{
public:
    ImpMaterialFactory1();
    ~ImpMaterialFactory1();

    // --- PoxMaterialFactory ---
    void setRootPath(const WChar* root) override { root_ = root != nullptr ? root : u""; }
    void setEnvironment(PixEnvironment* env) override { env_ = env; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setTexAssetManager(PixTexAssetManager* manager) override { texManager_ = manager; }
    void setRenTextureFactory(PixRenTextureFactory* factory) override { renFactory_ = factory; }
    void setFileSystem(PiTfsFileSystem* fs) override { fs_ = fs; }
    void start() override;
    PixMaterialFactory* factory() override { return this; }
    PixAvManSessionFactory* serviceProvider() override;
    void step() override;
    void purgeCachedAssets() override;
    int materialCount() override;
    int steppableCount() override { return static_cast<int>(steppable_.size()); }
    int idleDiffuseAlphaCount() override { return static_cast<int>(idleDiffuse_.size()); }
    int idleDetailCount() override { return static_cast<int>(idleDetail_.size()); }
    int diffuseAlphaCount() override { return static_cast<int>(diffuse_.size()); }
    int releasedCount() override;
    int descriptionCount() override { return static_cast<int>(descriptions_.size()); }

    // --- PixMaterialFactory ---
    void destroy() override { delete this; }
    PixMaterial* newMaterial(const WChar* name, const StringId& model) override;
    PixMaterial* newMaterialFromModelRecord(const ModelMaterialRecord* record, const StringId& model) override;
    PixMaterial* newMaterialFromDescription(const WChar* fileName, const WChar* elementName, const StringId& model,
                                            PixMaterialReferenceResolver* resolver) override;
    PixMaterial* newMaterialFromTextureFile(const WChar* path, int ignored, const StringId& model) override;
    PixMaterial* newMaterialFromTexture(const WChar* path, bool lit, bool twoSided, const StringId& model) override;
    PixMaterial* newMaterialWithTextureProvider(const WChar* name, PixMaterialTextureProvider* provider,
                                                const StringId& model) override;
    PixMaterial* newMaterialCopy(PixMaterial* other) override;
    bool rendersTextures() override { return renFactory_ != nullptr; }

    // --- PiNonPurgableAssetLoader ---
    int convertChain(PoTbufChain* chain, const WChar* givenName, void** data, u32* length) override;
    void freeData(void* data, u32 length) override;

    // --- PixBroadcastListener: "purgeCachedAssets" ---
    void onBroadcastMessage(u32 a, u32 b) override;

    // --- PixFidRefCounterOwner ---
    void onNoFidRefs() override {}
    void onFidRefsTerminated(unsigned fidId) override;

    // The material list page (listMaterials); expand names a material handle to show in full.
    std::u16string materialListPage(u32 expand);
    void deleteService();

    // --- For materials ---
    MaterialTextureEntry* getDiffuseAlpha(const WChar* color, const WChar* cutout, const WChar* opacity);
    void putDiffuseAlpha(MaterialTextureEntry* entry);
    MaterialTextureEntry* getDetail(const WChar* name);
    void putDetail(MaterialTextureEntry* entry);
    void addSteppable(ImpMaterial1* material);
    void removeSteppable(ImpMaterial1* material);
    void destroyMaterial(ImpMaterial1* material);
    PixRenTexture* defaultTexture() { return defaultTexture_; }
    PixRenTexture* movieTexture(const WChar* lowerName);
    // The material leaves the waiting list of its description.
    void cancelDescription(ImpMaterial1* material);
    // A description's load has ended (with its element or table, or without).
    void completeDescription(MaterialDescription* description);
    // True while an entry's asset requests are still outstanding.
    bool requestsOutstanding(const MaterialTextureEntry* entry);

private:
    ImpMaterial1* make(const WChar* name, const StringId& model);
    NonPurgableAsset* request(const WChar* name);
    void dropRequests(MaterialTextureEntry* entry);
    void leavePending(std::vector<MaterialTextureEntry*>& pending, MaterialTextureEntry* entry);
    // The entry's data state: 1 all arrived, 0 waiting, -1 some request failed.
    int dataState(MaterialTextureEntry* entry);
    void buildDiffuseAlpha(MaterialTextureEntry* entry);
    void buildDetail(MaterialTextureEntry* entry);
    // Makes and fills a render texture from a DDS image (label names it in the level message).
    PixRenTexture* uploadDds(const u8* data, size_t size, const std::u16string& label);
    void trim(bool detail, u32 limit);
    // One more reference, out of the idle list; into the idle list (then trimmed).
    MaterialTextureEntry* takeAgain(MaterialTextureEntry* entry);
    void makeIdle(MaterialTextureEntry* entry);
    void eraseEntry(MaterialTextureEntry* entry);
    void destroyReleased(ImpMaterial1* list);
    void configureFromDescription(ImpMaterial1* material, MaterialDescription* description);
    void startDescriptionLoad(MaterialDescription* description);
    void finishScriptLoad(MaterialDescription* description);
    // The engine that runs description scripts, made on first use once started.
    PoxScriptLuaEngine1* descriptionEngine();
    void deleteDescriptions();
    void stepDescriptions();

    std::u16string root_;
    PixEnvironment* env_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixTexAssetManager* texManager_ = nullptr;
    PixRenTextureFactory* renFactory_ = nullptr;
    PiTfsFileSystem* fs_ = nullptr;
    PoxNonPurgableAssetManager* dds_ = nullptr;
    PoxPurgibleTexAssetHelper* defaultHelper_ = nullptr;
    PixRenTexture* defaultTexture_ = nullptr;
    PoxFidRefCounter* fidRefs_;
    unsigned terminatingFid_ = 0;
    bool started_ = false;

    std::map<unsigned, std::vector<ImpMaterial1*>> byFid_;  // newest first
    std::vector<ImpMaterial1*> steppable_;
    std::unordered_map<std::u16string, MaterialTextureEntry*> diffuse_;
    std::unordered_map<std::u16string, MaterialTextureEntry*> detail_;
    std::vector<MaterialTextureEntry*> pendingDiffuse_;
    std::vector<MaterialTextureEntry*> pendingDetail_;
    std::deque<MaterialTextureEntry*> idleDiffuse_;  // oldest first
    std::deque<MaterialTextureEntry*> idleDetail_;
    u64 idleDiffuseBytes_ = 0;
    u64 idleDetailBytes_ = 0;
    // Released materials: the newer stage becomes the older at each step, the older is destroyed.
    ImpMaterial1* releasedNewer_ = nullptr;
    ImpMaterial1* releasedOlder_ = nullptr;
    PoxScriptLuaEngine1* engine_ = nullptr;
    AssetBroadcastRegistration broadcast_;
    PixAvManSessionFactory* service_ = nullptr;

    friend class ImpMaterialFactorySession;
    friend class MaterialServiceProvider;
    std::map<std::u16string, MaterialDescription*> descriptions_;
};
