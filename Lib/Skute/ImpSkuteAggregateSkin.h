// One avatar's (or skinned object's) assembled skin: up to nine components, each a decoded skute
// skin with up to three levels of detail, copied into 64-byte-aligned vertex blocks, shaped by the
// sibling and phenomorph weights, welded at the seams between adjacent components, and coloured
// from an 8 x 8 feature-colour texture; plus the table of material overrides. Main thread only.
#pragma once

#include "Material/PixMaterialFactory.h"
#include "Perf/PixPerfKnobManager.h"
#include "Ren/RenVbuf.h"
#include "Skute/SkuteAggregateSkinConfig.h"
#include "Skute/SkuteStaticSkin1.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

#include <memory>
#include <unordered_map>

class PixEnvironment;
class PixMaterial;
class PixRenderer;
class PixRenVbufFactory;
class PixSkeleton;
class PixTexAssetManager;
class PoxPurgibleTexAssetHelper;
struct SkuteAggregateSkinMorphInfo;
struct SkuteSkinningPose;

constexpr u32 SkuteMaxComponents = 9;
constexpr u32 SkuteMaxLods = 3;
constexpr u32 SkuteMaxSiblingWeights = 15;
constexpr u32 SkuteMaxPhenomorphWeights = 31;
constexpr u32 SkuteNumFeatureColors = 64;

// Position (x, y, z, 1) and normal (x, y, z, 0).
struct SkuteBaseVertex
{
    float px, py, pz, pw;
    float nx, ny, nz, nw;
};
static_assert(sizeof(SkuteBaseVertex) == 32);

struct SkuteInfluence
{
    float weight0;
    s32 joint0;
    float weight1;
    s32 joint1;
};
static_assert(sizeof(SkuteInfluence) == 16);

struct SkuteTexCoord
{
    float u, v;
};

// A block on a 64-byte boundary that only grows: a request within the capacity keeps it, a
// larger one takes the size plus 64 bytes of slack (rounded up to 64), 0 frees it.
class ImpAlignedBlock
{
public:
    ImpAlignedBlock() = default;
    ~ImpAlignedBlock() { reserve(0); }
    ImpAlignedBlock(const ImpAlignedBlock&) = delete;
    ImpAlignedBlock& operator=(const ImpAlignedBlock&) = delete;

    void reserve(size_t bytes);
    void* data() const { return data_; }
    size_t capacity() const { return capacity_; }
    template <class T>
    T* as() const
    {
        return static_cast<T*>(data_);
    }

private:
    void* data_ = nullptr;
    size_t capacity_ = 0;
};

struct ImpSkuteFileIndexBuf
{
    u32 numIndices = 0;
    std::unique_ptr<u16[]> indices;
    StringId materialName;
};

// A weld aggregate: the vertices of one side that weld together, and their match on the other side.
struct WeldingAggregateInformation
{
    float position[3];
    float weight0;
    s32 joint0;
    float weight1;
    s32 joint1;
    float normal[3];
    u32 count;
    s32 match;
};

// Hands the runtime morphs (facial expressions) of one component and level for a frame.
class PixSkuteMorphDataProvider
{
public:
    // count morphs, or null.
    virtual const SkuteAggregateSkinMorphInfo* runtimeMorphs(u32 frameLow, u32 frameHigh, u32 component, u32 level,
                                                             double distance, u32* count) = 0;

protected:
    ~PixSkuteMorphDataProvider() = default;
};

// What a skin tells the scene about itself.
constexpr u32 SkuteRenderableKind = 3;
struct SkuteRenderableDescription
{
    // The deepest level any component has vertices at (0 when none has).
    u32 deepestLevel = 0;
    // The largest distance of a level-0 base position from the origin.
    float radius = 0.0f;
    u32 kind = 0;
    bool flag = false;
    // All components' vertices at level 0, the most drawn at once.
    u32 numVertices = 0;
};

// The level drawn for a component that has none within the distance.
constexpr u32 SkuteLodNotDrawn = 0x8000;

class ImpSkuteAggregateSkin : public RunModeMixIn, public PixRenBufRefiller, public PixPerfKnobListener
{
public:
    ImpSkuteAggregateSkin();
    ~ImpSkuteAggregateSkin() override;
    ImpSkuteAggregateSkin(const ImpSkuteAggregateSkin&) = delete;
    ImpSkuteAggregateSkin& operator=(const ImpSkuteAggregateSkin&) = delete;

    // --- RunModeMixIn ---
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

    void setVbufFactory(PixRenVbufFactory* factory) { vbufFactory_ = factory; }
    void setEnvironment(PixEnvironment* env) { env_ = env; }
    PixRenVbufFactory* vbufFactory() const { return vbufFactory_; }
    PixEnvironment* environment() const { return env_; }
    // Copies the configuration's fields (it stays its asset's); more than nine components keep nine.
    void setAggregateSkinConfig(const SkuteAggregateSkinConfig* config);
    void resolveJoints(PixSkeleton* skeleton);
    // A new owned 8 x 8 texture of the format over the asset manager.
    void createFeatureColorTexture(int format, PixTexAssetManager* manager);
    // The caller's texture (not owned).
    void setFeatureColorTexture(PoxPurgibleTexAssetHelper* texture);
    void setUseMaterials(bool useMaterials) { useMaterials_ = useMaterials; }
    void setFeatureColorMaterialMode(int mode);
    // Holds skin (may be null) for the component and marks it to be rebuilt.
    void setComponentSkin(u32 component, SkuteStaticSkin1* skin);
    // numPhenomorphNames weights of the component (room for 31).
    void setPhenomorphWeights(u32 component, const float* weights);
    void setSiblingWeights(const float* weights, u32 count);
    bool hasComponentSkin(u32 component) const { return component < 32 && (setMask_ & (1u << component)) != 0; }
    bool allComponentsSet() const { return setMask_ == allComponentsMask(); }
    // Holds material under name; the component and slot are not used.
    void setMaterialOverride(u32 component, u32 slot, PixMaterial* material, const StringId& name);
    // colour 0xRRGGBB into texel n (n below 64).
    void setFeatureColor(u32 n, u32 color);
    bool materialsReady();
    // The texture, no longer owned by the skin.
    PoxPurgibleTexAssetHelper* takeFeatureColorTexture();

    // Builds the dirty components and welds the pairs that involve one.
    void rebuild();

    // --- Drawing ---
    // drawPosed with frame (0, 0), no pose, no morphs and no material.
    void draw(PixRenderer* renderer, double distance);
    // Updates the vertices once per frame identifier ((0, 0): every call), then draws every
    // component at the level the distance chooses; inside the skin's domain.
    void drawPosed(u32 frameLow, u32 frameHigh, PixRenderer* renderer, const SkuteSkinningPose* pose,
                   PixSkuteMorphDataProvider* morphs, double distance, PixMaterial* material);
    u32 numVerticesAtDistance(double distance);
    void describeRenderable(SkuteRenderableDescription* out) const;
    // The largest level distance of any component at level min(level, 2).
    double lodDistance(u32 level) const;
    void allocateRenderingInstances(u32 count);
    void setRenderingInstance(s32 index) { currentInstance_ = index; }
    // --- PixRenBufRefiller: a texture-coordinate buffer lost its contents ---
    void refill(u32 cookie) override { onVbufContentsLost(cookie); }
    void onVbufContentsLost(u32 id);
    // --- PixPerfKnobListener ---
    void onPerfKnobChanged(PixPerfKnobManager* manager) override;

    // --- Render state, for tests ---
    u32 chosenLevel(u32 component) const { return chosen_[component]; }
    u32 numBatches(u32 lod, u32 component) const { return level(lod, component).numBatches; }
    PixMaterial* batchMaterial(u32 lod, u32 component, u32 batch) const
    {
        return level(lod, component).batches[batch].material;
    }
    PixRenUpdatableIbuf* batchIndexBuffer(u32 lod, u32 component, u32 batch) const
    {
        return level(lod, component).batches[batch].ibuf;
    }
    PixRenMutableBbuf* batchBundle(u32 lod, u32 component, u32 batch) const
    {
        return level(lod, component).batches[batch].bbuf;
    }
    PixRenUpdatableVbuf* vertexBuffer(u32 lod, u32 component) const { return level(lod, component).vbuf; }
    PixRenRewritableVbuf* texCoordBuffer(u32 lod, u32 component) const { return level(lod, component).uvBuf; }
    PixRenUpdatableVbuf* instanceVertexBuffer(u32 instance, u32 component) const;
    // Skinning routine runs and plain copies since the skin was made.
    u32 skinningRuns() const { return skinningRuns_; }

    // --- State, for the drawing and for tests ---
    u32 numComponents() const { return numComponents_; }
    s32 jointIndex(u32 component) const { return joints_ ? joints_[component] : -1; }
    u32 dirtyMask() const { return dirtyMask_; }
    u32 numVertices(u32 lod, u32 component) const { return level(lod, component).numVertices; }
    const SkuteBaseVertex* baseVertices(u32 lod, u32 component) const
    {
        return level(lod, component).base.as<SkuteBaseVertex>();
    }
    const SkuteInfluence* influences(u32 lod, u32 component) const
    {
        return level(lod, component).influences.as<SkuteInfluence>();
    }
    const SkuteTexCoord* texCoords(u32 lod, u32 component) const
    {
        return level(lod, component).texCoords.as<SkuteTexCoord>();
    }
    u32 numIndexLists(u32 lod, u32 component) const { return level(lod, component).numIndexLists; }
    const ImpSkuteFileIndexBuf& indexList(u32 lod, u32 component, u32 i) const
    {
        return level(lod, component).indexLists[i];
    }
    double levelDistance(u32 lod, u32 component) const { return level(lod, component).distance; }
    float phenomorphWeight(u32 component, u32 i) const { return phenomorphWeights_[component][i]; }
    float siblingWeight(u32 i) const { return siblingWeights_[i]; }
    PoxPurgibleTexAssetHelper* featureColorTexture() const { return texture_; }
    PixMaterial* featureColorMaterial() const { return featureColorMaterial_; }
    // The dirty rectangle (x, y, width, height) and whether an upload is due.
    void featureColorDirtyRect(u32 rect[4], bool* dirty) const;
    // The material overriding name, or null.
    PixMaterial* overrideMaterial(const StringId& name) const;
    const SkuteAggregateSkinComponentDesc* component(u32 c) const { return c < numComponents_ ? &components_[c] : nullptr; }
    const SkuteStaticSkin1* componentSkin(u32 c) const { return c < SkuteMaxComponents ? skins_[c] : nullptr; }

private:
    struct Batch
    {
        PixMaterial* material = nullptr;
        PixRenUpdatableIbuf* ibuf = nullptr;
        PixRenMutableBbuf* bbuf = nullptr;
    };
    struct Instance
    {
        PixRenUpdatableVbuf* vbuf[SkuteMaxComponents] = {};
        std::unique_ptr<PixRenMutableBbuf*[]> bundles[SkuteMaxLods][SkuteMaxComponents];
    };
    struct Level
    {
        PixRenUpdatableVbuf* vbuf = nullptr;
        PixRenRewritableVbuf* uvBuf = nullptr;
        u32 numBatches = 0;
        std::unique_ptr<Batch[]> batches;
        s32 maxJoint = -1;
        u32 numVertices = 0;
        ImpAlignedBlock base;
        ImpAlignedBlock texCoords;
        ImpAlignedBlock influences;
        u32 numIndexLists = 0;
        std::unique_ptr<ImpSkuteFileIndexBuf[]> indexLists;
        double distance = 0.0;
    };
    struct OverrideEntry
    {
        StringId name;
        PixMaterial* material = nullptr;
    };
    struct TextureProvider final : PixMaterialTextureProvider
    {
        PixTexAsset* materialTexAsset() override;
        ImpSkuteAggregateSkin* skin = nullptr;
    };

    Level& level(u32 lod, u32 c) { return levels_[lod * SkuteMaxComponents + c]; }
    const Level& level(u32 lod, u32 c) const { return levels_[lod * SkuteMaxComponents + c]; }
    u32 allComponentsMask() const { return numComponents_ >= 32 ? ~0u : (1u << numComponents_) - 1u; }
    bool skinned(u32 c) const;
    double phenoScale() const;
    u32 siblingNameCount(u32 c) const;
    u32 phenomorphNameCount(u32 c) const;
    // The first (component, position) whose phenomorph names hold name, without regard to case.
    bool findPhenomorph(const WChar* name, u32* component, u32* position) const;
    void buildComponent(u32 c);
    void bakeMorphs(u32 lod, u32 c);
    void applyMorph(u32 lod, u32 c, const SkuteMorph* morph, float weight);
    void weld(u32 a, u32 b, float squaredDistance);
    void buildWeldAggregates(u32 lod, u32 c, const SkuteWeldingInfo& info, WeldingAggregateInformation* out,
                             u32* used) const;
    void writeBackWeld(u32 lod, u32 c, const SkuteWeldingInfo& info, const WeldingAggregateInformation* aggregates) const;
    void prepareFeatureColors();
    void makeRenderBuffers();
    void releaseRenderBuffers();
    void freeInstances();
    void updateVertices(u32 frameLow, u32 frameHigh, const SkuteSkinningPose* pose, PixSkuteMorphDataProvider* morphs,
                        double distance);
    void chooseLevels(double distance);
    void drawBatches(PixRenderer* renderer, u32 lod, u32 c, PixMaterial* material);
    void findMaxJoints(u32 c);
    void writeTexel(u32 n, u32 color);
    void releaseOverrides();
    void releaseSkins();

    PixEnvironment* env_ = nullptr;
    PixRenVbufFactory* vbufFactory_ = nullptr;
    PixPerfKnobManager* knobs_ = nullptr;
    s32 skinLodDelta_ = 0;
    float lodDistDelta_ = 0.0f;
    u32 chosen_[SkuteMaxComponents] = {};
    u32 lastFrame_[2] = {};
    bool haveFrame_ = false;
    u32 numInstances_ = 0;
    u32 allocatedInstances_ = 0;
    std::unique_ptr<Instance[]> instances_;
    s32 currentInstance_ = -1;
    u32 skinningRuns_ = 0;
    bool poseRefusalLogged_ = false;
    bool haveConfig_ = false;
    u32 numComponents_ = 0;
    SkuteAggregateSkinComponentDesc* components_ = nullptr;
    u32 numFeatureColors_ = 0;
    SkuteFeatureColorMaterialDesc* featureColors_ = nullptr;
    std::unique_ptr<s32[]> joints_;
    SkuteStaticSkin1* skins_[SkuteMaxComponents] = {};
    float phenomorphWeights_[SkuteMaxComponents][SkuteMaxPhenomorphWeights] = {};
    float siblingWeights_[SkuteMaxSiblingWeights] = {};
    u32 dirtyMask_ = 0;
    u32 setMask_ = 0;
    PoxPurgibleTexAssetHelper* texture_ = nullptr;
    bool ownsTexture_ = false;
    u32 dirtyRect_[4] = {};
    bool textureDirty_ = false;
    PixMaterial* featureColorMaterial_ = nullptr;
    int materialMode_ = 0;
    TextureProvider provider_;
    std::unordered_map<const WChar*, OverrideEntry> overrides_;  // by interned material name
    bool useMaterials_ = true;
    bool materialsReadyCached_ = false;
    Level levels_[SkuteMaxLods * SkuteMaxComponents];
};

// The part of a feature-colour dirty rectangle (x, y, width, height) that is uploaded: an x or y
// above 8 becomes 0, a width or height reaching past 8 is cut there.
void SkuteFeatureColorUploadRect(const u32 dirty[4], u32 upload[4]);

ImpSkuteAggregateSkin* NewImpSkuteAggregateSkin();
