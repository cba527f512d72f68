// The art helper: a world object's appearance. It replicates the object's art configuration (a
// model file and optionally a skinned mesh: skeleton, sibling weights, feature colours, skute,
// texture names, phenomorph weights) in its own records, loads the model through the model asset
// manager, has the skin built when the object is skinned, answers the skin code's questions about
// file names, and keeps the model's material overrides as a large record of the object.
#pragma once

#include "Broadcast/PoxBroadcaster1.h"
#include "Dira/PoxSubthobMan.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Script/ScriptValue.h"
#include "Som/Som1.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"
#include "Swob/SwobArtHelperDasp.h"
#include "Swob/SwobLargeDaspMan.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

#include <vector>

class ContentVp1;
class PixEditableObject;
class PixRenderer;
class PixSkeleton;
class PixSkeletonAssetQuery;
struct SkeletonPoseResult;
class ImpSkuteAssetNameInfoUserHelper1;
class PixEnvironment;
class SwobArtHelper;

// The large record code of the material overrides.
constexpr u32 SwobArtMaterialOverrideCode = 14;
// Steps between two checks of the model's material overrides.
constexpr s64 SwobArtMaterialCheckSteps = 128;
constexpr u32 SwobArtMaterialOverrideCapacity = 8000;
// Steps a failed skin build waits before the next attempt.
constexpr int SwobArtSkinRetrySteps = 300;
constexpr int SwobArtNameUnits = 128;
constexpr u32 SwobArtEdpropCount = 30;
// Names the edprops take are shorter than this.
constexpr u32 SwobArtEdpropNameLimit = 192;

// One placed instance of the object's model to draw: its camera distance and visibility, its
// placement, and for a skin the skeleton-space pose it is drawn in (the bind pose without one) with
// the frame that pose belongs to (a skin is shaped once per frame; frame 0 shapes it at every draw).
struct SwobArtInstance
{
    double distance = 0.0;
    bool visible = true;
    Triple position{0, 0, 0};
    FastOri orientation = FastOri::identity();
    Triple scale{1, 1, 1};
    const SkeletonPoseResult* pose = nullptr;
    u64 frame = 0;
};

// Told whenever the model is requested or loaded and when the skin is built.
class PixSwobArtReadyObserver
{
public:
    virtual void onArtReady(SwobArtHelper* helper) = 0;

protected:
    ~PixSwobArtReadyObserver() = default;
};

// A built skin, owned by the helper until it is dropped.
class PixSwobArtSkin
{
public:
    virtual void releaseSkin() = 0;
    // Draws the skin at the instance's placement (the distance already divided by its scale);
    // false when nothing was drawn.
    virtual bool drawSkin(PixRenderer* renderer, const SwobArtInstance& instance)
    {
        (void)renderer;
        (void)instance;
        return false;
    }

protected:
    ~PixSwobArtSkin() = default;
};

// What a skin build reports.
class PixSwobArtSkinUser
{
public:
    virtual void onSkinBuilt(PixSwobArtSkin* skin) = 0;
    virtual void onSkinFailed() = 0;

protected:
    ~PixSwobArtSkinUser() = default;
};

// One skin build in progress; cancelled when the helper drops the skin before it reports.
class PixSwobArtSkinBuild
{
public:
    virtual void cancelSkinBuild() = 0;

protected:
    ~PixSwobArtSkinBuild() = default;
};

// What a skin is built from.
struct SwobArtSkinRequest
{
    PixSkuteAssetNameInfo* names = nullptr;
    PixEnvironment* env = nullptr;
    u64 doid = 0;
    PixSom* model = nullptr;
    const SwobArtHelperSkinHeader* header = nullptr;
    const SwobArtHelperSkinComponent* component = nullptr;
    // Whose joints rigid components follow (none: they are not drawn).
    PixSkeleton* skeleton = nullptr;
};

// The skin builder, found in the environment under SwobArtSkinFactoryEnvName.
class PixSwobArtSkinFactory
{
public:
    // Whether the skin configuration of that name (the model's ".agsc" file) is loaded; the first
    // question starts its loading.
    virtual bool skinConfigLoaded(const WChar* configName) = 0;
    virtual PixSwobArtSkinBuild* buildSkin(const SwobArtSkinRequest& request, PixSwobArtSkinUser* user) = 0;

protected:
    ~PixSwobArtSkinFactory() = default;
};

extern const WChar* const SwobArtSkinFactoryEnvName;

class SwobArtHelper final : public RunModeMixIn,
                            public PixSkuteAssetNameInfo,
                            public PixSwobLargeDaspManUser,
                            public PixSomReadyListener,
                            public PixBroadcastListener,
                            public PixSwobArtSkinUser
{
public:
    SwobArtHelper();
    ~SwobArtHelper() override;
    SwobArtHelper(const SwobArtHelper&) = delete;
    SwobArtHelper& operator=(const SwobArtHelper&) = delete;

    // A local-only helper runs no large record manager, sends no records and is always ready.
    void setLocalOnly(bool localOnly) { localOnly_ = localOnly; }
    bool localOnly() const { return localOnly_; }
    // On the source of truth (or local-only): the header's model name, as a local change.
    void setModelName(const StringId& name);
    // The appearance from a configuration table: "modelName" under the directory, the skeleton
    // named after the directory, "skuteSettings" (skute, texture names, phenomorph weights) and
    // "modelSettings" (given to the model once it is loaded), each arm as a local change.
    void configureFromScript(const ScriptValue& settings, const WChar* directory);
    PixSubthob* subthob() { return &subthob_; }
    // The helper's 30 edprops (model; skeleton, skute, feature colours, texture names, phenomorph
    // weights) with the large record manager's as its first child, "Override Data".
    PixEditableObject* editableObject();
    // Keeps the edprops and the three arms in step: toRecords copies the edprops into the arms
    // (each changed arm a local change), else the arms into the edprops.
    void updateEdprops(bool toRecords);
    // The root's content provider: the model asset manager, the world clock and the record sink.
    void setContentVp1(ContentVp1* content) { content_ = content; }
    void setArtName(const WChar* name);
    const WChar* artName() const { return name_; }
    void setReadyObserver(PixSwobArtReadyObserver* observer) { observer_ = observer; }
    // code base = value * 256; the large record manager's prefix is that plus 128.
    void setDaspCodeBase(u32 value);
    u32 daspCodeBase() const { return codeBase_; }
    // A record of the helper's arms (its own code 32-34 or 128).
    void receiveDasp(const SwobArtHelperDasp& record);
    PixSom* somModel() const { return model_; }
    // The loaded model's skeleton; null before the model loads and for a model without joints.
    PixSkeletonAssetQuery* modelSkeleton() const;
    // A hidden helper draws nothing; its model still loads.
    void setHidden(bool hidden) { hidden_ = hidden; }
    bool hidden() const { return hidden_; }
    // Draws the loaded model at the placement (three scale factors; the distance is divided by the
    // largest above 1e-12); the renderer's state is saved around it. False when nothing was drawn.
    bool drawModel(PixRenderer* renderer, const Triple& position, const FastOri& orientation, const Triple& scale,
                   double distance, const SkeletonPoseResult* pose = nullptr, u64 frame = 0);
    // The skeleton skins are built on (their rigid components follow its joints); a skin build
    // waits until it has joints. Not owned.
    void setSkeleton(PixSkeleton* skeleton) { skeleton_ = skeleton; }
    // Draws the instances: with a built skin, each visible one by the skin; else with the loaded
    // model, one directly, several at once, each placed by the renderer as one is. Each distance is
    // divided by the largest scale factor above 1e-12; with thresholds (ascending) it becomes the
    // first threshold not below it, minus 0.5. False when nothing was drawn.
    bool renderInstances(PixRenderer* renderer, const SwobArtInstance* instances, u32 count, const double* thresholds,
                         u32 numThresholds);
    PixSkuteAssetNameInfo* skuteAssetNameInfo() { return this; }
    PixSwobLargeDaspMan* largeDaspMan() const { return largeDaspMan_; }
    // Starts loading the members that step() reads, for an owner that steps many objects in turn.
    void prefetchForStep() const
    {
        __builtin_prefetch(&subthob_);
        __builtin_prefetch(&skinComponentFlags_);
    }

    // The replicated arms as they stand.
    const SwobArtHelperHeader& header() const { return header_; }
    const SwobArtHelperSkinHeader& skinHeader() const { return skinHeader_; }
    const SwobArtHelperSkinComponent& skinComponent() const { return skinComponent_; }
    bool skinned() const { return skinned_; }
    bool settled() const { return settled_; }
    PixSwobArtSkin* skin() const { return skin_; }

    // --- RunModeMixIn ---
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;
    void releaseResources() override;

    // --- PixSkuteAssetNameInfo ---
    int composeAssetName(const WChar* library, const WChar* animation, WChar* name, int variant) override;
    void addSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user, u32 key) override;
    void removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user) override;
    void removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user, u32 key) override;
    int skuteFileName(const WChar* library, int skin, const WChar* skinName, WChar* name) override;
    int skeletonFileName(const WChar* library, WChar* name) override;
    int aggregateSkinConfigName(WChar* name) override;
    int morphFileName(const WChar* library, int skin, WChar* name) override;
    int animationFileName(const WChar* library, const WChar* format, WChar* name, bool shortName) override;
    int emotionFileName(const WChar* library, const WChar* emotion, WChar* name) override;
    int emotionFileName(const WChar* library, const WChar* emotion, const SkuteVariantPair* variant,
                        WChar* name) override;
    int emoticonFileName(const WChar* library, const WChar* format, WChar* name) override;
    int expressionFileName(const WChar* library, const WChar* expression, WChar* name) override;
    int textureFileName(const WChar* library, int skin, int unused, const WChar* texture, WChar* name) override;
    int libraryFileName(const WChar* library, const WChar* file, WChar* name) override;
    int scriptFileName(const WChar* library, u64 number, WChar* name) override;

    // --- PixSwobLargeDaspManUser ---
    void receiveLargeDasp(PixSwobLargeDaspMan* manager, u32 code) override;
    // --- PixSomReadyListener ---
    void somReady(PixSom* som, u32 argument) override;
    // --- PixBroadcastListener ---
    void onBroadcastMessage(u32 a, u32 b) override;
    // --- PixSwobArtSkinUser ---
    void onSkinBuilt(PixSwobArtSkin* skin) override;
    void onSkinFailed() override;

private:
    class Editable;
    class Subthob final : public PixSubthob
    {
    public:
        explicit Subthob(SwobArtHelper* h) : h_(h) {}
        void setRunMode(int mode) override { h_->setRunMode(static_cast<RunMode>(mode)); }
        int runMode() override { return h_->runMode(); }
        void releaseSubthob() override { h_->deleteMe(); }
        void* queryInterface(const StringId& name, s32 index) override;
        void setUser(PixSubthobUser*) override {}
        void setEnvironment(PixEnvironment* env) override;
        void setDoid(u64 doid) override;
        void setDiraType(u32 type) override;
        bool readyToGoOperating() override;
        int step() override;

    private:
        SwobArtHelper* h_;
    };

    struct ArmFlags
    {
        bool valid = false;
        bool notify = false;
        bool send = false;
    };

    bool sourceOfTruth() const { return diraType_ == 1; }
    void localChange(ArmFlags& flags);
    void dispatchChanges();
    void sendPending();
    void onHeaderChanged();
    void onSkinHeaderChanged();
    void onSkinComponentChanged();
    void updateSkinnedState();
    void dropSkin();
    void refreshDerivedNames();
    void refillSlots();
    void buildSkin();
    void checkMaterialOverrides();
    void applyPendingOverrides();
    void notifyObserver();
    void releaseModel();
    // Writes "%s/%s<suffix>" of the directory (the skeleton name when empty) and the name into
    // out; 3 without a skeleton name.
    int directoryFile(const WChar* library, const WChar* file, const WChar* suffix, WChar* out);
    int step();

    // What step() reads comes first, in two cache lines: an owner steps many helpers in turn, each
    // cold by then.
    Subthob subthob_{this};
    ContentVp1* content_ = nullptr;
    PixEnvironment* env_ = nullptr;
    PixSwobLargeDaspMan* largeDaspMan_ = nullptr;
    PixSom* model_ = nullptr;
    s64 lastMaterialCheck_ = 0;
    u32 diraType_ = 0;
    bool localOnly_ = false;
    bool skinned_ = false;
    bool settled_ = false;
    ArmFlags headerFlags_;
    ArmFlags skinHeaderFlags_;
    ArmFlags skinComponentFlags_;

    bool hidden_ = false;
    Editable* editable_ = nullptr;
    PixSwobArtReadyObserver* observer_ = nullptr;
    ImpSkuteAssetNameInfoUserHelper1* nameUsers_ = nullptr;
    PoxBroadcaster1* broadcaster_ = nullptr;
    ListenerInfoNode* broadcastNode_ = nullptr;
    u64 doid_ = 0;
    u32 codeBase_ = 0;
    WChar name_[SwobArtNameUnits] = {};

    SwobArtHelperHeader header_{};
    SwobArtHelperSkinHeader skinHeader_{};
    SwobArtHelperSkinComponent skinComponent_{};

    PixSkeleton* skeleton_ = nullptr;
    PixSwobArtSkinBuild* skinBuild_ = nullptr;
    PixSwobArtSkin* skin_ = nullptr;
    int skinRetry_ = 0;
    // The directory of the file-name answers (the current skeleton name).
    StringId directory_;
    std::vector<u8> pendingOverrides_;
    bool overridesPending_ = false;
    ScriptValue pendingModelSettings_;
};

// A new helper, Frozen.
SwobArtHelper* NewSwobArtHelper();
