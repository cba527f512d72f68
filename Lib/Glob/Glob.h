// A glob: a world object's shape assembled from up to 150 blocks, each one geometry family of a
// block-library (bubl) model placed by one or two transforms. Blocks of one bubl file share one
// model instance. Each block is a presence, a collision and target tester, a paint target and a
// clickable object; the glob keeps the custom material table its blocks name and the material
// overrides of its models.
#pragma once

#include "Glob/GlobBlockDesc.h"
#include "Glob/GlobLayoutEditor.h"
#include "Glob/GlobOverrideBuffer.h"
#include "Glob/PixGlobUser.h"
#include "HostApi/PiWobPresence.h"
#include "Dira/PoxSubthobMan.h"
#include "Roviv/RovivContact.h"
#include "Som/Som1.h"
#include "Som/SomRenderable.h"
#include "ZamtaCore/HashTableTemplate.h"
#include "ZamtaCore/RunMode.h"

#include <string>
#include <vector>

class Glob;
class PixEnvironment;
class PixMaterial;
class PixMaterialFactory;
class PixRenderer;
class SwobConfigurationSpider;
class PoxEnvironmentIntegerPoller;
class PixRenGeometryAggregator;
struct CompiledGag;
class PixSomFactory;
class PixWobPresenceDirectory;
class WobPresenceNode;

constexpr u32 GlobBlockPoolSize = 150;
constexpr u32 GlobCustomMaterialSlots = 255;
constexpr u32 GlobDistinctModelsListed = 32;
constexpr double GlobDefaultRadius = 20.0;

// A custom material as a block description names it.
struct GlobCustomMaterialDesc
{
    StringId colorsLibAndFilename;
    StringId opacityLibAndFilename;
    u32 combinerMode = 0;
    u32 flags = 0;
    StringId name;
};

struct GlobCustomMaterial
{
    StringId name;
    GlobCustomMaterialDesc desc;
    PixMaterial* material = nullptr;
    u32 references = 0;
};

class GlobBlock final : public PixGlobBlock,
                        public PixRovivCollTester,
                        public PixRovivTargetTester,
                        public PixPaintgunTarget,
                        public PixWobClickable,
                        public PiWobPresence
{
public:
    // PixGlobBlock
    void description(GlobBlockDesc* out) override { *out = desc; }
    u32 userWord1() override { return word1; }
    void setUserWord1(u32 value) override { word1 = value; }
    u32 userWord2() override { return word2; }
    void setUserWord2(u32 value) override { word2 = value; }
    u32 indexInGlob() override;
    bool hasOpenGroup() override;
    u32 flags() override { return desc.flags; }
    s16 id() override { return desc.id; }
    bool isPlaceholder() override { return desc.flags & GlobBlockFlagPlaceholder; }
    u32 numGroups() override;
    bool groupsFull() override { return numGroups() == GlobGroupCount; }
    u8 lastGroup() override;
    void transformMatrices(const Mat4Float in[2], Mat4Float* out1, Mat4Float* out2) override;
    void worldMatrices(Mat4Float* out1, Mat4Float* out2) override;
    void extendBox(Extent* box) override { extendBoxRotated(box, FastOri::identity()); }
    void extendBoxRotated(Extent* box, const FastOri& orientation) override;
    // The description with its own material list: each distinct custom material its substitutions
    // name is copied once (with its key) into descs, and the substitutions become list indices.
    // Answers the list's length.
    u32 descriptionWithMaterials(GlobBlockDesc* out, GlobCustomMaterialDesc descs[GlobSubstitutionCount]);
    u32 modelIndex() override;
    void setUseAlternateMatrices(bool use) override;
    void setAlternateMatrices(const Mat4Float matrices[2]) override;
    PiWobPresence* presenceIfRegistered() override { return presenceNode ? this : nullptr; }
    PixRovivCollTester* collisionTester() override { return this; }
    PixRovivTargetTester* targetTester() override { return this; }
    PixPaintgunTarget* paintTarget() override { return this; }
    PixWobClickable* clickable() override { return this; }

    // PixRovivCollTester
    const void* collTesterObject() override { return this; }
    u64 collTesterId() override;
    s64 knownThroughStep() override;
    u32 collisionClass() override { return 4; }
    void addContacts(RovivBallContactState* state, RovivContactSlot* slots, int count) override;
    void addMedia(RovivBallContactState*, RovivMediumSlot*, int) override {}
    PixRovivCollResponder* collResponder() override { return nullptr; }

    // PixRovivTargetTester
    const void* targetTesterObject() override { return this; }
    u64 targetValue() override;
    bool segmentHit(const Triple& start, const Triple& end, double radius, double a, double b, RovivHitRecord* hit,
                    int flag) override;
    int sphereHit(const Triple& position, const Triple& target, double radius, RovivHitRecord* hit, int flag) override;
    bool hitAtStep(const Triple& position, const Triple& target, double radius, s64 step, RovivHitRecord* hit) override;

    // PixPaintgunTarget
    void onPaintHit(const PaintgunHitRecord& hit) override;
    void onPaintHitAtStep(u64 step, const PaintgunHitRecord& hit) override;

    // PixWobClickable
    bool clickTest(const Triple& a, const Triple& b, Triple* point) override;

    // PiWobPresence
    Triple presencePosition() override;
    u64 presenceDoid() override;
    void* presenceQueryInterface(const StringId& name, s32 index) override;
    u8 presenceKind() override;
    u64 presenceCurrentStep() override;
    u64 presenceStep() override;
    int presencePositionAt(u64 step, Triple* position, double* radius) override;
    int presenceOrientationAt(u64 step, FastOri* orientation) override;
    // Position and radius at a time: the collision sphere in the world once the glob is collision
    // ready, else the glob position and 20.0.
    void positionAndRadiusAt(u64 time, Triple* position, double* radius);

    // The matrix that maps the unit box onto the block's level-0 geometry; false without a loaded
    // model or when that geometry holds no positions.
    bool geometryMatrix(Mat4Float* out);
    // The model's collision mesh of this block's family, or null.
    PixCollisionMesh* collisionMesh();
    // The transforms collision and drawing use (the alternate ones when in use).
    void transforms(Mat4Float* m1, Mat4Float* m2);
    // The block's calls from physics, picking, paint shots and the presence directory run in a
    // guarded entry of the block: a fault there ends the glob's domain, not the caller's, and
    // answers no hit.
    bool targetTest(const Triple& a, const Triple& b, double radius, u64 time, RovivHitRecord* hit);
    bool segmentTest(const Triple& a, const Triple& b, double radius, u64 time, RovivHitRecord* hit);
    void collide(RovivBallContactState* state, RovivContactSlot* slots, int count);
    void sphereAt(u64 time, Triple* position, double* radius);

    Glob* glob = nullptr;
    GlobBlock* next = nullptr;
    GlobBlockDesc desc;
    PixSom* model = nullptr;
    u32 word1 = 0;
    u32 word2 = 0;
    bool useAlternate = false;
    Mat4Float alternate[2];
    Triple collisionCentre{0, 0, 0};
    double collisionRadius = 0.0;
    Triple renderCentre{0, 0, 0};
    double renderRadius = 0.0;
    float renderBox[6] = {};
    float collisionBox[6] = {};
    WobPresenceNode* presenceNode = nullptr;
    bool matricesCached = false;
    Mat4Float cached[2];
    // One per level of detail, made when the glob becomes loaded.
    GlobDrawRecord drawRecords[4];
};

class Glob final : public RunModeMixIn, public PixSomReadyListener, public PiWobPresence, public PixGlobObstacletteList
{
public:
    Glob();
    ~Glob() override;

    // Run-mode hooks.
    void startOperating() override;
    void clearConfiguredState() override { resetState(); }
    void resetState();

    void setName(const StringId& name) { name_ = name; }
    StringId name() const { return name_; }
    u32 numBlocks() const { return blockCount_; }
    // Entry index of the block table: null at and after the block count.
    GlobBlock* nthBlock(u32 index) const { return index < GlobBlockPoolSize ? table_[index] : nullptr; }
    GlobBlock* findPlaceholder(u8 groupId) const;
    bool isLoaded() const { return loaded_; }
    bool isCollisionReady() const { return collisionReady_; }
    bool isRenderReady();
    bool isReady() { return collisionReady_ && (loaded_ || !hasRendererHolder_); }
    bool isFullyReady() { return collisionReady_ && loaded_ && isRenderReady(); }
    double collisionRadius() const { return collisionRadius_; }
    double renderRadius() const { return renderRadius_; }
    double viewDistance() const { return viewDistance_; }
    void setMaxBlocks(u32 n) { maxBlocks_ = n; }
    u32 maxBlocks() const { return maxBlocks_; }
    void setHistoryLength(u32 n) { historyLength_ = n; }
    u32 historyLength() const { return historyLength_; }
    // A 32-bit count, then the ids other than -1, in layout order.
    void listBlockIds(std::vector<u8>* out) const;
    void setUser(PixGlobUser* user)
    {
        if (user)
            user_ = user;
    }
    PixGlobUser* user() const { return user_; }
    void setEnvironment(PixEnvironment* env) { env_ = env; }
    void setDoid(u64 doid) { doid_ = doid; }
    u64 doid() const { return doid_; }
    void setPresenceDirectory(PixWobPresenceDirectory* directory) { presenceDirectory_ = directory; }
    void setPoseSource(PixGlobPoseSource* source) { poseSource_ = source; }
    PixGlobPoseSource* poseSource() const { return poseSource_; }
    void setPose(const Triple& position, const FastOri& orientation);
    void positionAt(Triple* out, u64 time);
    void orientationAt(FastOri* out, u64 time);
    void currentPose(Triple* position, FastOri* orientation);
    void setRendererHolder(void* holder) { hasRendererHolder_ = holder != nullptr; }
    void setSubviewableDesc(ViewerSubviewableDesc* desc) { subviewable_ = desc; }
    void placeSubviewable(const Triple& position);
    void setPresenceKind(u8 kind) { presenceKind_ = kind; }
    u8 presenceKind() const { return presenceKind_; }
    void clear();
    // Whether any model's editable materials changed since the last call (each model's change state
    // is taken).
    bool anyModelChanged();
    // The step of the part-object machinery: true while the glob still waits for its models.
    bool step();
    // The distinct models of the active blocks in layout order (at most 32).
    u32 distinctModels(PixSom** out) const;
    u32 modelTableSize() const { return models_.members(); }
    u32 presenceRegistrations() const { return presenceRegistrations_; }
    // The model table entry count when the model's entry was made (its name suffix), or ~0u.
    u32 modelEntryIndex(PixSom* model) const;

    // Layout: adding, changing and removing blocks (the layout editor's primitives). Adding takes a
    // block from the pool; it answers null when the pool is empty. Removing keeps no undo record:
    // the description's custom materials are released with the block.
    GlobBlock* addBlock(const GlobBlockDesc& desc, u32 word1, u32 word2);
    void changeBlock(GlobBlock* block, const GlobBlockDesc& desc);
    void removeBlock(GlobBlock* block);
    // Releases a block; with an entry, the entry takes its description and user words (kind
    // removed) and the description keeps its custom materials.
    void releaseBlock(GlobBlock* block, GlobLogEntry* entry);
    bool isActive(const GlobBlock* block) const;
    // Readiness is recomputed after layout changes.
    void invalidateReadiness();

    // Drawing, once per frame, with the renderer given (none draws nothing).
    void setRenderer(PixRenderer* renderer) { renderer_ = renderer; }
    // The aggregator that makes the frozen batches of the gagged mode (environment "Gag").
    void setGeometryAggregator(PixRenGeometryAggregator* aggregator) { aggregator_ = aggregator; }
    bool frozenBatchesBuilt() const { return frozenBuilt_; }
    void releaseFrozenBatches();
    void draw();
    // The level of detail of a distance with the glob's ranges: 0 to 3, 4 beyond the last.
    u32 levelForDistance(double distance) const;
    u32 growthCounter() const { return growth_; }
    // The loading indicator, while the glob loads and the viewer asks for it.
    SwobConfigurationSpider* spider() const { return spider_; }

    // Layout editing: the layout face; log (or none) must hold layoutLogLength() entries.
    PixGlobLayout* beginLayoutEdit(GlobLogEntry* log, u32 reserved, bool releaseFrozen);
    u32 layoutLogLength() const { return editor_.logLength(); }
    bool isLayoutEditOpen() const { return layoutEditOpen_; }
    const double* lodRanges() const { return lodRanges_; }
    // The four level-of-detail ranges; the view distance becomes the fourth.
    void setLodRanges(const double ranges[4]);
    // Writes the layout as a glob file into buffer (size bytes; none: the writer's own buffer,
    // saved to its file name). 0 done, 1 when a record did not fit.
    u32 writeGlob(u8* buffer, u32 size, u32* sizeOut, PixGlobBlockFilter* filter);

    // Custom materials.
    bool materialsFit(u32 count, const GlobCustomMaterialDesc* descs, const GlobBlockDesc& desc) const;
    void acquireMaterials(u32 count, const GlobCustomMaterialDesc* descs, GlobBlockDesc* desc);
    void releaseMaterials(const GlobBlockDesc& desc);
    static std::u16string customMaterialName(const GlobCustomMaterialDesc& desc);
    static StringId customMaterialKey(const GlobCustomMaterialDesc& desc);
    const GlobCustomMaterial& customMaterial(u32 index) const { return custom_[index]; }
    PixMaterial* const* materialTable(u32* count) const
    {
        *count = materialCount_;
        return materials_;
    }
    void printCustomMaterials();
    void setMaterialFactory(PixMaterialFactory* factory) { materialFactory_ = factory; }

    // Material overrides: 0 done, 1 buffer too small, else the failing model's result.
    u32 extractMaterialOverrides(u8* buffer, u32 size, u32* length);
    // false (nothing kept or applied) when the buffer's entries run past its end.
    bool setMaterialOverrides(const u8* buffer, u32 length);
    void clearMaterialOverrides();
    bool hasMaterialOverrides() const { return overrides_.size() >= 2 && overrides_[1] != 0; }

    // PixSomReadyListener
    void somReady(PixSom* som, u32 argument) override;

    // PiWobPresence
    Triple presencePosition() override { return position_; }
    u64 presenceDoid() override { return doid_; }
    void* presenceQueryInterface(const StringId& name, s32 index) override;
    u8 presenceKind() override { return presenceKind_; }
    u64 presenceCurrentStep() override { return userStep(false); }
    u64 presenceStep() override { return userStep(true); }
    int presencePositionAt(u64 step, Triple* position, double* radius) override;
    int presenceOrientationAt(u64 step, FastOri* orientation) override;
    // The user's current or presence step, asked in the user's domain (0 without a user or when
    // it faults).
    u64 userStep(bool presence);
    void positionAndRadiusAt(u64 time, Triple* position, double* radius);

    // PixGlobObstacletteList: the models' lists, in model-table order, as one list.
    u32 obstacletteCount() override;
    const WChar* obstacletteName(u32 n) override;
    const WChar* obstacletteKind(u32 n) override;
    u32 readinessCounter() override { return readinessCounter_; }

    // The part-object face.
    PixSubthob* subthob() { return &subthob_; }

    // Used by the blocks.
    void poseUpdate(u64 time);
    const Triple& position() const { return position_; }
    const FastOri& orientation() const { return orientation_; }
    void recomputeSpheres(GlobBlock* block);
    bool blockExists(GlobBlock* block);

private:
    friend class GlobLayoutEditor;

    struct SomUsage
    {
        WChar key[64];
        PixSom* model;
        PixSomObstaclettes* obstaclettes;
        u32 index;
    };

    class SubthobFace final : public PixSubthob
    {
    public:
        explicit SubthobFace(Glob* glob) : glob_(glob) {}
        void setRunMode(int mode) override { glob_->setRunMode(RunMode(mode)); }
        int runMode() override { return glob_->runMode(); }
        void releaseSubthob() override { glob_->deleteMe(); }
        void* queryInterface(const StringId& name, s32 index) override
        {
            return glob_->presenceQueryInterface(name, index);
        }
        // The object's PixGlobUser face becomes the user; none leaves the previous one.
        void setUser(PixSubthobUser* user) override;
        void setEnvironment(PixEnvironment* env) override { glob_->setEnvironment(env); }
        void setDoid(u64 doid) override { glob_->setDoid(doid); }
        void setDiraType(u32 type) override { glob_->diraType_ = type; }
        bool readyToGoOperating() override { return true; }
        int step() override { return glob_->step() ? 1 : 0; }

    private:
        Glob* glob_;
    };

    // The list and the entry within it that hold obstaclette n, or null.
    PixSomObstaclettes* obstacletteAt(u32 n, u32* within);

    void relinkPool();
    void rebuildTable();
    void configureBlock(GlobBlock* block, const GlobBlockDesc& desc);
    void dropPresence(GlobBlock* block);
    PixSom* acquireModel(const StringId& name);
    void releaseModel(PixSom* model);
    bool checkBlocksExist();
    void computeLoaded();
    void computeCollisionReady();
    void updateCollision(GlobBlock* block);
    void updatePresence(GlobBlock* block);
    void makeRenderSphere(GlobBlock* block);
    void rebuildMaterialTable();
    void buildDrawRecords();
    void releaseSpider();
    void startPollers();
    void releasePollers();
    void drawBlocks(const Triple& eye, bool frozenOn, u32 frozenLevel);
    void buildFrozenBatches();
    void freeCustomMaterial(GlobCustomMaterial* entry);
    void applyOverrides(PixSom* model);
    const WChar* firstModelName() const;

    StringId name_;
    PixWobPresenceDirectory* presenceDirectory_ = nullptr;
    PixGlobUser* user_ = nullptr;
    PixEnvironment* env_ = nullptr;
    u64 doid_ = 0;
    u8 presenceKind_ = 255;
    Triple position_{0, 0, 0};
    FastOri orientation_;
    bool poseDirty_ = false;
    PixGlobPoseSource* poseSource_ = nullptr;
    bool hasRendererHolder_ = false;
    PixSomFactory* modelFactory_ = nullptr;
    PixMaterialFactory* materialFactory_ = nullptr;
    ViewerSubviewableDesc* subviewable_ = nullptr;
    GlobBlock blocks_[GlobBlockPoolSize];
    GlobBlock* free_ = nullptr;
    GlobBlock* active_ = nullptr;
    u32 blockCount_ = 0;
    GlobBlock* table_[GlobBlockPoolSize + 1] = {};
    // One entry per bubl file in use, keyed by its name; walked bucket by bucket, each bucket
    // from its newest entry.
    mutable HashTableTemplate<SomUsage> models_{8};
    SomUsage& modelAt(u32 n) const { return *models_.nthMember(n); }
    SomUsage* findUsage(const WChar* key) const;
    GlobCustomMaterial custom_[GlobCustomMaterialSlots];
    PixMaterial* materials_[GlobCustomMaterialSlots] = {};
    u32 materialCount_ = 0;
    std::vector<u8> overrides_;
    double viewDistance_ = 800.0;
    double lodRanges_[4] = {70.0, 140.0, 280.0, 800.0};
    PixRenderer* renderer_ = nullptr;
    u32 growth_ = 0;
    SwobConfigurationSpider* spider_ = nullptr;
    struct FrozenRecord
    {
        bool built = false;
        u32 count = 0;
        CompiledGag* batches[6] = {};
    };
    PixRenGeometryAggregator* aggregator_ = nullptr;
    bool gagged_ = false;
    bool frozenBuilt_ = false;
    FrozenRecord frozen_[4];
    bool frozenBlock_[GlobBlockPoolSize] = {};
    PoxEnvironmentIntegerPoller* forcePoller_ = nullptr;
    PoxEnvironmentIntegerPoller* growPoller_ = nullptr;
    PoxEnvironmentIntegerPoller* gagPoller_ = nullptr;
    GlobLayoutEditor editor_{this};
    double renderRadius_ = 0.0;
    double collisionRadius_ = GlobDefaultRadius;
    bool loaded_ = false;
    bool renderReady_ = false;
    bool collisionReady_ = false;
    u32 presenceRegistrations_ = 0;
    bool layoutEditOpen_ = false;
    u32 readinessCounter_ = 0;
    u32 maxBlocks_ = GlobBlockPoolSize;
    u32 diraType_ = 0;
    SubthobFace subthob_{this};
    u32 historyLength_ = 200;
};

// A new glob, Frozen.
Glob* NewGlob();
