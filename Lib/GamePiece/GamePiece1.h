// A game piece: one placeable object of a game kit. The kit's component record decides its class,
// script, owned item and pose; from its class table the piece makes its model through the host's
// obstaclettes, lays out its trigger polygons and zones from the model's nodes, reports
// participants touching the polygons, and offers node pieces.
#pragma once

#include "Dira/PoxSubthobMan.h"
#include "Collision/CollisionModelGeometryInstance.h"
#include "GameKit/PixGamePiece.h"
#include "GameKitApi/PixGamePieceIndicators.h"
#include "GameKitApi/PixGamePieceZones.h"
#include "HostApi/PiWobInteractable.h"
#include "Fid/Fid.h"
#include "GamePiece/GamePieceCollisionPolygons.h"
#include "GamePiece/GamePieceExperience.h"
#include "GamePiece/GamePieceParticles.h"
#include "GamePiece/GamePieceNodes.h"
#include "GamePiece/GamePieceZones.h"
#include "Script/ScriptValue.h"
#include "Som/Som1.h"

#include <vector>

class PixGameKitFramework;
class PixLightRegistrar;
class PixRenderer;
class PixTexAsset;
class PiTimeClock;
class PixObstaclette;
class PixPoseSource;
class PixScriptEngine;
class PixZoneQuery;

constexpr u8 GamePieceNoComponent = 255;

class GamePiece1;
// A piece controller's position provider as the motion source the piece's obstaclette follows;
// while the provider has no pose, the piece's own.
class GamePieceProvidedPose final : public PixPoseSource
{
public:
    explicit GamePieceProvidedPose(GamePiece1* piece) : piece_(piece) {}
    Triple positionAt(u64 step) override;
    Triple velocityAt(u64 step) override;
    FastOri orientationAt(u64 step) override;

    PixGamePiecePositionProvider* provider = nullptr;

private:
    GamePiece1* piece_;
};

class GamePiece1 final : public PixGamePiece,
                         public PixGamePieceIndicators,
                         public PixGamePieceZones,
                         public PixSomReadyListener,
                         public PixSubthobUser,
                         public PiWobInteractable,
                         public PixExperienceHost,
                         public PixControlledPieceExperience,
                         public GamePieceColliderOwner,
                         private FidTerminationWatch::Context
{
public:
    explicit GamePiece1(u8 componentId);

    // The kit's piece face.
    void setDiraType(u32 type) override;
    void setHostParentId(u64 id) override;
    void setHostDoid(u64 doid) override { hostDoid_ = doid; }
    void setSuspended(bool suspended) override;
    // Creates the light when the pilot is in the kit's zone and the piece is shown at its pose.
    void createEffects() override;
    void destroyEffects() override;
    void stepPiece() override;
    void setGameKitFramework(PixGameKitFramework* kit) override { kit_ = kit; }
    void setPieceClass(const StringId& pieceClass) override;
    void setScriptName(const StringId& script) override;
    void setPoid(u64 poid) override;
    StringId pieceClass() override { return pieceClass_; }
    StringId scriptName() override { return scriptName_; }
    u64 poid() override { return poid_; }
    void setPosOri(const Triple& position, const FastOri& orientation) override;
    int posOri(Triple* position, FastOri* orientation) override;
    void setOverridePosOri(const Triple& position, const FastOri& orientation) override;
    void clearOverridePosOri() override;
    void notifyScriptLoaded() override;
    void applySinkToGround(bool suppress) override;
    bool presenceId(u8* id) override;
    void setUser(PixSubthobUser* user) override { user_ = user; }
    void setDeployerDoid(u64 doid) override { deployer_ = doid; }
    u64 deployerDoid() override { return deployer_; }
    StringId nodePieceClass(u32 node) override;
    void configDesc(const WChar** format, void** data) override;
    void* queryInterface(const StringId& name, s32 componentId) override;
    void deleteMe() override;

    // What piece controllers drive.
    void setOwnerPoid(u64 poid) override { ownerPoid_ = poid; }
    u64 ownerPoid() const { return ownerPoid_; }
    // The key of the class's "modelSettings" for the dynamic surface.
    void setDynamicSurface(const StringId& surface) override { setModelSettingsKey(surface); }
    // The piece follows the provider (null: its own placement again) as its motion source.
    void setPositionProvider(PixGamePiecePositionProvider* provider) override;
    PixGamePiecePositionProvider* positionProvider() const { return providedPose_.provider; }
    // Handed to the hosted experience, now and whenever it is made.
    void setEmotionListener(PixGamePieceEmotionListener* listener) override;
    // The hosted experience while it runs; null without one.
    PixControlledPieceExperience* experience() override;
    // Held with its kit: suspended.
    bool isHeld() override { return suspended_; }
    // A node of the model in model space; false without a loaded model or without that node.
    bool hotspot(const WChar* name, Triple* offset, FastOri* orientation) override;
    // A node of the model in the world, at the pose the piece shows.
    int anchorPosOri(const WChar* anchor, Triple* position, FastOri* orientation) override;
    StringId shownModelName() override { return modelName_; }
    u32 modelMaterialCount() override;
    StringId modelMaterialName(u32 index) override;
    void rereadClassEntry() override { reloadScript(); }

    // What the obstaclette drawing the piece asks and reports. The override pose while one is
    // set (false: the obstaclette keeps its own pose).
    bool overridePosOri(Triple* position, FastOri* orientation) override;
    // The obstaclette came to rest: sinking is over until asked again, the kit hears of it and the
    // effects may now be made; the resting position first moves by the offset of the kit's activity
    // zone when the zone checks placed objects. Inside the piece's domain.
    void onSunk(const GamePieceSinkResult& sunk) override;
    // The last rest reported; false before any.
    bool lastSink(GamePieceSinkResult* out) const;
    bool sinkAllowed() const { return sinkAllowed_; }

    // The hosted experience as piece controllers ask it, each call inside its domain; nothing
    // (false, null) without one.
    void playEmotion(u32 slot, u8 requestId, const WChar* emotion, s64 startStep, s64 a, s64 b, int fadeIn, s64 c,
                     s64 duration, s64 d, s64 hold, float speed, float weight, bool loop) override;
    bool avatarNodePosOri(u32 slot, const WChar* node, Triple* position, FastOri* orientation) override;
    StringId avatarLooksName(u32 slot) override;

    // The two indicators: states from the class table's "indicator<n>" tables.
    void setIndicatorState(u32 indicator, const StringId& state) override;
    StringId indicatorState(u32 indicator) override;
    // Draws the shown indicators as textured quads at the drawn pose.
    void drawIndicators(GamePieceDrawContext* context, PixRenderer* renderer) override;
    // The clock that turns indicators with a yaw rate (null: the platform's default clock).
    void setIndicatorClock(PiTimeClock* clock) { indicatorClock_ = clock; }
    u32 indicatorColour(u32 indicator) const { return indicator < 2 ? indicators_[indicator].colour : 0; }
    double indicatorYawRate(u32 indicator) const { return indicator < 2 ? indicators_[indicator].yawRate : 0; }
    bool indicatorHasCorners(u32 indicator) const { return indicator < 2 && indicators_[indicator].hasCorners; }

    // Zones of the piece, inside the piece's domain.
    bool isZoneDefined(u32 zone) override;
    bool isPointInZone(u32 zone, const Triple& world) override;

    // The swap menu: the pieces this one can be exchanged for, paged between "-BACK-" and "-MORE-".
    int numInteractions(PiWobAvatar* avatar) override;
    StringId interaction(int index, PiWobAvatar* avatar, bool* shown) override;
    bool executeNthInteraction(int index, PiWobAvatar* avatar) override;
    bool executeNamedInteraction(const StringId& name, PiWobAvatar* avatar) override;
    int interactionState(PiWobAvatar* avatar) override;
    void* interactableQueryInterface(const StringId& name, s32 index) override { return queryInterface(name, index); }
    char* interactableName(char* buffer, u32 length) override;
    // The menu's point: the "objhigh" node, or 0.5 m above the piece.
    bool highlightAnchor(int mode, PixWobHighlightContext* context, Triple* point) override;
    // Kind 0 the piece's name, 1 "Select <layout class>", 2 "exchange"; null otherwise.
    StringId interactionText(int kind);
    bool isSwappable();
    u32 numSwapChoices();
    u32 firstChoiceShown() const { return firstChoice_; }
    u32 pageSize() const { return pageSize_; }

    // The hosted experience's view of the piece. It calls from inside its own domain: the operations
    // that change what the piece or the kit keep enter the piece's domain.
    StringId experienceScriptName() override { return experienceScript_; }
    bool experienceHostQuery() override { return false; }
    u8 allocateExperienceComponentId() override;
    void releaseExperienceComponentId(u8 id) override;
    u64 ownerDoid() override;
    void addPendingLink(u32 link, u64 doid) override;
    void releasePendingLink(u32 link, u64 doid) override;
    // True for the experience's component ids.
    bool ownsComponentId(u8 id) const;
    bool hasExperience() const { return experience_ != nullptr; }
    u8 experienceComponentId() const { return experienceComponentId_; }
    void setKitDira(PixObstacleDiraBase* kitRecord) override { kitDira_ = kitRecord; }
    PixObstacleDiraBase* kitDira() const { return kitDira_; }
    void setExperienceAttachment(void* attachment);
    // The experience's records: its pending state into a sink, a state record or request that
    // reached the kit for it. Each inside the experience's domain; nothing without experience.
    void flushExperienceState(PiTbufSink* sink) override;
    // The experience's part face and controls, asked inside its domain; null without experience.
    PixSubthob* experienceInfo() override;
    PixExperienceControls* experienceControls() override;
    u64 avatarInSlot(u32 slot) override;
    void receiveExperienceState(const u8* bytes, u32 length) override;
    void receiveExperienceDeve(u64 requester, const u8* bytes, u32 length) override;

    // The model's ready callback.
    void somReady(PixSom* som, u32 argument) override;

    // Further operations of the piece.
    void moveEffects(const Triple& position, const FastOri& orientation);
    // Applies the class's "modelSettings" again with this key for its dynamic surface.
    void setModelSettingsKey(const StringId& key);
    int lightId() const;
    bool hasLight() const { return lightRegistrar_ != nullptr; }
    bool hasParticles() const { return particles_ != nullptr; }
    const ScriptValue& modelSettings() const { return modelSettings_; }
    u32 modelSettingsApplied() const { return modelSettingsApplied_; }
    u8 componentId() const { return componentId_; }
    void setComponentId(u8 id) { componentId_ = id; }
    StringId layoutClass() const { return layoutClass_; }
    StringId modelName() const { return modelName_; }
    PixSom* somModel() const { return som_; }
    PixObstaclette* obstaclette() const { return obstaclette_; }
    bool isModelReady() override;
    // Placement by hand: the smaller and larger level extent of the obstaclette's box (false
    // without obstaclette or box); whether the piece may stand at a pose (the obstaclette's sink
    // test, then the footprint) and whether its box, widened by the extent buffers when the zone
    // asks, fits in the kit's activity zone (true without a zone that checks). Both false without
    // obstaclette or before the piece is configured.
    bool obstacletteExtents(s64 step, double* smaller, double* larger) override;
    bool checkPlacement(const Triple& position, const FastOri& orientation, s64 step) override;
    bool checkFootprint(const Triple& position, const FastOri& orientation, s64 step) override;
    bool isConfigured() const { return configured_; }
    bool hasOverridePosOri() const { return hasOverride_; }
    void setRovivPosVelOriAveSource(PixPoseSource* source);
    void reloadScript();
    // Drop-limit slots beyond the piece's own one.
    u8 extraSlots() const { return extraSlots_; }
    double extentBufferX() const { return extentX_; }
    double extentBufferZ() const { return extentZ_; }
    u32 sinkToGroundFlags() const { return sinkToGround_; }
    // The node's position and orientation in model space: 1 without a loaded model; else 0 and found.
    int modelNode(const WChar* name, bool* found, Triple* position, FastOri* orientation);
    bool spawnNodePiece(u32 node);
    // Builds polygons, high point and zones from the model's nodes and tells the kit the piece is
    // ready (the model's ready callback runs it with the model's skeleton).
    void onModelLoaded(GamePieceNodes* nodes);
    bool highPoint(Triple* out) const;
    const GamePieceCollisionPolygons& polygons() const { return polygons_; }
    const GamePieceZones& zones() const { return zones_; }

    // The collider's questions.
    u8 colliderParticipant(u64 doid, u64 step) override;
    void colliderReport(u64 step, u32 detector, u8 participant) override;
    bool colliderHasMotionSource() override { return motionSource_ != nullptr; }
    const void* colliderDomainObject() override { return this; }

private:
    ~GamePiece1();
    void configure();
    bool resolvePieceMod(ScriptValue* classTable);
    bool readLayoutClass(const ScriptValue& classTable, const WChar* failure);
    bool checkDropSlots(const ScriptValue& classTable);
    void readExperience(const ScriptValue& classTable);
    void createModel(const ScriptValue& classTable);
    void releaseModel();
    void releaseEverything();
    void spawnNodePieces();
    void reportNodePoses();
    void sendDeployer(const WChar* text);
    bool effectsMayShow(Triple* position, FastOri* orientation);
    void createLights();
    void placeLights(const Triple& position, const FastOri& orientation);
    void destroyLights();
    void applyModelSettings();
    void createExperience();
    void stepExperience();
    void destroyExperience();
    void onWatchedFidTerminated() override;
    // Runs call with the experience, guarded inside the experience's domain; nothing without one.
    // When that domain ends meanwhile (a fault there) while the experience should still run, the
    // piece restarts its own domain, here in its own code, where the kit's guard catches it.
    template <class F>
    void inExperience(F&& call)
    {
        PixGamePieceExperience* e = experience_;
        if (e && !FidGuardedCall(e, [&] { call(e); }))
            experienceCallAbandoned();
    }
    void experienceCallAbandoned();
    // The same for the particle system.
    template <class F>
    void inParticles(F&& call)
    {
        PixGamePieceParticles* p = particles_;
        if (p && !FidGuardedCall(p, [&] { call(p); }))
            particleCallAbandoned();
    }
    void particleCallAbandoned();
    void createParticles();
    void placeParticles(const Triple& position, const FastOri& orientation);
    void destroyParticles();
    void readIndicatorCorners(GamePieceNodes* nodes);
    void releaseIndicatorTextures();
    PixZoneQuery* zoneQuery();
    bool obstacletteBox(Triple* minimum, Triple* maximum);
    s64 currentStep();
    StringId classProperty(const char* name);
    GamePieceNodes* nodes();
    PixScriptEngine* engine();
    ScriptValue pieceClassTable(const WChar* pieceClass);

    PixGameKitFramework* kit_ = nullptr;
    u8 componentId_;
    StringId pieceClass_, scriptName_, layoutClass_, modelName_;
    u64 poid_ = 0, deployer_ = 0, hostParentId_ = 0, hostDoid_ = 0;
    u32 diraType_ = 0;
    PixSubthobUser* user_ = nullptr;

    Triple position_{0, 0, 0}, overridePosition_{0, 0, 0};
    FastOri orientation_, overrideOrientation_;
    bool hasPose_ = false, hasOverride_ = false;

    PixObstaclette* obstaclette_ = nullptr;
    PixSom* som_ = nullptr;
    PixCollisionGeometry* geometry_ = nullptr;
    PixPoseSource* motionSource_ = nullptr;
    GamePieceProvidedPose providedPose_{this};
    PixGamePieceEmotionListener* emotionListener_ = nullptr;
    u64 ownerPoid_ = 0;
    bool suspended_ = false;
    bool modelLoaded_ = false;
    bool modelMissingLogged_ = false;

    u32 sinkToGround_ = 0;
    bool sinkAllowed_ = false;
    GamePieceSinkResult lastSink_;
    bool hasSunk_ = false;
    u8 consumed_ = 1, reserved_ = 0, extraSlots_ = 0;
    bool hasConsumed_ = false, hasReserved_ = false;
    double extentX_ = 0, extentZ_ = 0;
    ScriptValue modelSettings_, lightSettings_, particleSettings_;
    StringId experienceScript_, experienceModel_;
    struct ParticleWatchContext final : FidTerminationWatch::Context
    {
        explicit ParticleWatchContext(GamePiece1* p) : piece(p) {}
        void onWatchedFidTerminated() override;
        GamePiece1* piece;
    };
    PixGamePieceParticles* particles_ = nullptr;
    unsigned particleFid_ = 0;
    FidTerminationWatch particleWatch_;
    ParticleWatchContext particleWatchContext_{this};
    PixGamePieceExperience* experience_ = nullptr;
    // The model the experience was given, held for it until it ends: a new configuration releases
    // the piece's own.
    PixSom* experienceSom_ = nullptr;
    unsigned experienceFid_ = 0;
    FidTerminationWatch experienceWatch_;
    u8 experienceComponentId_ = 255;
    std::vector<u8> experienceIds_;
    bool experienceStarted_ = false, announceExperience_ = false;
    PixObstacleDiraBase* kitDira_ = nullptr;
    void* attachment_ = nullptr;

    bool configured_ = false, retryConfiguration_ = false, checkNodePieces_ = false;
    PixLightRegistrar* lightRegistrar_ = nullptr;
    StringId modelSettingsKey_;
    u32 modelSettingsApplied_ = 0;
    bool lightsDone_ = false, particlesDone_ = false, experienceDone_ = false;

    GamePieceSkeletonNodes skeletonNodes_{nullptr};
    GamePieceNodes* loadedNodes_ = nullptr;
    GamePieceCollisionPolygons polygons_{this};
    GamePieceZones zones_;
    Triple highPoint_{0, 0, 0};
    bool hasHighPoint_ = false;
    u8 configBytes_[4] = {};

    struct Indicator
    {
        StringId state, defaultState;
        PixTexAsset* texture = nullptr;
        u32 colour = 0;
        double yawRate = 0;
        Triple corners[4];
        bool hasCorners = false;
    };
    Indicator indicators_[2];
    PiTimeClock* indicatorClock_ = nullptr;

    u32 choiceCount_ = 0;
    s64 choiceStep_ = 0;
    bool choiceCached_ = false, swapFlag_ = false;
    u32 firstChoice_ = 0, pageSize_ = 8, labelBudget_ = 0;
};

// The piece of a class in slot (0 to 110) of a kit, as the kit's piece factory makes it.
PixGamePiece* NewGamePiece1(PixGameKitFramework* kit, u32 slot, const WChar* pieceClass);
