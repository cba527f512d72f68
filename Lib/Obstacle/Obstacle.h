// The world's general user-placeable object: one dira class that its configuration record makes a
// prop, a sign, a zone, a carriable object or the host of helpers. It keeps the latest record of
// every state code (warehouse_), digests the changed ones once per step in code order, places
// itself from its global and local records and answers the interfaces of its faces. Each face is a
// member that forwards to the one object inside its fault-isolation domain.
#pragma once

#include "AvManClient/PoxAvManClientFactory.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Dira/PiDira.h"
#include "Dira/PoxSubthobMan.h"
#include "Editor/PixEditableObject.h"
#include "EventApi/PiEventQueue.h"
#include "Glob/PixGlobUser.h"
#include "HostApi/PiWobCarriable.h"
#include "InventoryManager/InventoryManager.h"
#include "Label/PixLabeledObjectTracker.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Naming/PixAvatarDirectory.h"
#include "Obstacle/ObstacleButtons.h"
#include "Obstacle/ObstacleCarrying.h"
#include "Obstacle/ObstacleDasp.h"
#include "Obstacle/ObstacleDropTime.h"
#include "Obstacle/ObstacleRealEstateHelper.h"
#include "Obstacle/ObstacleRechargePriceFetcher.h"
#include "Obstacle/ObstacleGroupRecord.h"
#include "Obstacle/ObstacleInteractions.h"
#include "Obstacle/ObstacleServiceFaces.h"
#include "Obstacle/ObstacleZoneOpinion.h"
#include "Obstacle/ObstacleSinkInfo.h"
#include "Obstacle/ObstacleSkeletonPoints.h"
#include "Obstacle/ObstacleZoneShape.h"
#include "ObstacleApi/PixActivityFlag.h"
#include "ObstacleApi/PixActivobServiceProvider.h"
#include "ObstacleApi/PixObstaclette.h"
#include "ObstacleApi/PixSignPainter.h"
#include "Som/SomViewable.h"
#include "Staticob/StaticobAnimator1.h"
#include "Swob/SwobLargeDaspMan.h"
#include "SwobArt/SwobArtHelper.h"
#include "Tbuf/PiTbufSink.h"
#include "Viewer/PixViewer.h"
#include "ZoneApi/PixZoneChangeListener.h"

#include <memory>
#include <vector>

class PixActivityZone;
class PoxActivobRoot;
class PoxActivityFlagAssistant;
class ObstacleSignText;
struct SkeletonJointTemplate;
class PixRenBbuf;
class PiWobAvatar;
class PoRndIsaac;
class PixRenderer;
class PoxViewableHelper1;
class ParticleScriptHandler;
class PixSwobLargeDaspMan;
class PixSom;
class SwobArtHelper;

class ContentVp1;
class Glob;
class NonPurgableAsset;
class PoxHttpQuery;
class DobRefFrame;
class EdpropsBuffer;
class PixDiraAdmin;
class PixEnvironment;
class SwobConfigurationSpider;
class Zone;

constexpr const char16_t* ObstacleTypeName = u"Obstacle";
constexpr const char16_t* ObLiteTypeName = u"ObLite";
// Record codes of the helpers' records.
constexpr u32 ObstacleZoneCode = 128;
constexpr u32 ObstacleArtHelperCode = 129;
constexpr u32 ObstacleActivobCode = 133;
constexpr u32 ObstacleGameKitCode = 134;
constexpr u32 ObstacleMusicHelperCode = 136;
constexpr u32 ObstacleMovieHelperCode = 137;
constexpr u32 ObstacleLargeDaspCode = 143;
// The large record of a glob's material overrides, and its largest size.
constexpr u32 ObstacleGlobOverrideCode = 3;
constexpr u32 ObstacleGlobOverrideCapacity = 32000;
constexpr u32 ObstacleExperienceCode = 144;
// Where a new obstacle waits until it is placed, and where a carried one's global record points.
constexpr double ObstacleParkedHeight = 6000000.0;
// Instances an obstacle animator turns at most.
constexpr u32 ObstacleMaxAnimators = 6;
// Beyond this many metres from the camera (less the group's radius) a group's merged mesh stands
// in for its instances.
constexpr double ObstacleAggregateDistance = 30.0;
// The dust arc's render node.
constexpr u32 ObstacleDustArcNode = 128;
// Dira types.
constexpr u32 ObstacleSob = 1;
constexpr u32 ObstacleClob = 2;
// Local position modes.
constexpr u32 ObstaclePosOutAndAbout = 0;
constexpr u32 ObstaclePosCarriedAndHidden = 3;
// Refusals of readyToGoOperating are logged once in this many.
constexpr u32 ObstacleReadyLogEvery = 31;

class Obstacle;
class ObstacleTrampoline;
class ObstacleExperience;
class ObstacleSwobHelpers;
class ObstacleGameKit;
class GameKitFramework1;
class PixGamePiece;
class ExperienceFramework1;
class PiFxDustArc;
class PiFxFlames;
class ObstacleZoneMenu;
class ObstacleDispersionListing;
class ObstacleBoundaryRope;
class PixGroup;
class PixGroupManagerRequester;
class PixGroupUser;

// What the event queue and the obstacle's one service request call back: the event goes to the
// obstacle's event operation; an answer or an error first clears the pending request.
class ObstacleEventHandlerTrampoline final : public PiEventHandler, public PixAvManClientXmlUser
{
public:
    explicit ObstacleEventHandlerTrampoline(Obstacle* owner) : owner_(owner) {}
    // Releases the pending request.
    ~ObstacleEventHandlerTrampoline();
    ObstacleEventHandlerTrampoline(const ObstacleEventHandlerTrampoline&) = delete;
    ObstacleEventHandlerTrampoline& operator=(const ObstacleEventHandlerTrampoline&) = delete;

    void onEvent(unsigned id) override;
    Name name() override { return Name(u"ObstacleEventHandlerTrampoline"); }
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

    // Takes the request (a pending one is cancelled first).
    void setPendingRequest(PixRequest* request);
    PixRequest* pendingRequest() const { return pending_; }

private:
    Obstacle* owner_;
    PixRequest* pending_ = nullptr;
};

class Obstacle final : public PiDira
{
public:
    // Made by the factories only (and tests); lite marks objects of the "ObLite" factory.
    explicit Obstacle(bool lite);
    Obstacle(const Obstacle&) = delete;
    Obstacle& operator=(const Obstacle&) = delete;
    // Sets the object to Reboot, releases its host link and frees it.
    void deleteMe();

    // --- PiDira ---------------------------------------------------------------------------------
    // Unchanged does nothing; Operating starts and stores 3; Reboot stops (when Operating) and
    // resets; Frozen stops; both store 2.
    void setRunMode(int mode) override;
    int runMode() override;
    void* getInterface(const StringId& name, int index) override;
    void setDoid(u64 doid) override;
    u64 doid() override;
    void setDiraType(u32 type) override;
    void setEnvironment(PixEnvironment* environment) override;
    unsigned daspPrettyPrint(char* buffer, int size, PoTbuf* state) override;
    unsigned daspPrettyParse(PoTbuf*& state, const char* text, int length) override;
    PiDobDaspSink* daspSink() override { return &daspSink_; }
    PiDobDeveSink* deveSink() override { return &deveSink_; }
    PiDobDanimSink* danimSink() override { return &danimSink_; }
    bool readyToGoOperating() override;
    int step() override;
    Name name() override;

    // --- The object's state ---------------------------------------------------------------------
    bool lite() const { return lite_ != 0; }
    void setLite(bool on) { lite_ = on ? 1 : 0; }
    u32 diraType() const { return diraType_; }
    bool isSob() const { return diraType_ == ObstacleSob; }
    const ObstacleDaspTable& warehouse() const { return warehouse_; }
    const Triple& position() const { return position_; }
    const FastOri& orientation() const { return orientation_; }
    u32 posMode() const { return posMode_; }
    u32 globalLayer() const { return warehouse_.global.globalLayer; }
    ContentVp1* contentVp() const { return cvp1_; }
    PixEnvironment* environment() const { return environment_; }
    Zone* zoneHelper() const { return zone_; }
    // Made at the start; stands in for models still loading (released once they show).
    SwobConfigurationSpider* configurationSpider() const { return spider_; }
    bool started() const { return started_ != 0; }
    // The experience this obstacle hosts, null while it has none.
    ExperienceFramework1* experienceFramework() const;
    // The jukebox, movie screen and mannequin the obstacle holds.
    ObstacleSwobHelpers* swobHelpers() const { return swobHelpers_.get(); }
    // The game kit the obstacle holds (whether or not its switch is on), or null.
    GameKitFramework1* gameKit() const;
    const EdpropsBuffer& edpropsBuffer() const { return *edprops_; }
    // The carrier in force at the current step (0: none): the carrier after the transition step
    // once the world has reached it, the previous carrier before.
    u64 carrierNow();
    // The carrier in force at a step, by the same rule.
    u64 carrierAt(s64 step);
    // The zone's type (0 without a zone helper).
    int zoneType();
    // Every code digested, in order, while a trace is set (diagnostics).
    void setDigestTrace(std::vector<u32>* trace) { digestTrace_ = trace; }

    // The event queue's call (the in-the-world update event) and the automatic-retrieval
    // answer and error, through the event adapter.
    ObstacleEventHandlerTrampoline* eventAdapter() { return &eventAdapter_; }
    void obstacleEvent(u32 id);
    void retrieveAnswer(PoXmlElement* root);
    void retrieveError(const WChar* text);
    u32 worldEvent() const { return worldEvent_; }
    void setWorldEvent(u32 id) { worldEvent_ = id; }

    // --- Megaphone (ObstacleMegaphone.cpp) ---
    // Event 21 from a copy: the group the megaphone should join (0 leaves it); only for a single
    // custom model.
    void megaphoneGroupEvent(u64 group);
    // The call properties: the doid, the megaphone script and the set texts of the slots.
    void megaphoneCallProps(PoxHttpQuery* query);
    u64 pendingMegaphoneGroup() const { return pendingGroup_; }

    // Places the obstacle (carrier 0) or hands it to a carrier and sends the records.
    void setPositionAndCarrier(const Triple& position, u64 carrier);

    // --- Model group and kill list (ObstacleKill.cpp) ---
    const ObstacleGroupValues& group() const { return group_; }
    bool isKilled(u32 index) const { return ObstacleIsKilled(group_, index); }
    u32 liveInstanceCount() const { return ObstacleLiveInstanceCount(group_); }
    // In kill mode only; a kill that would leave fewer than 2 live instances is refused. A clone
    // asks its source of truth, which sets the bit and sends the configuration.
    void setKilled(u32 index, bool kill);
    // Leaves kill mode (the list stays).
    void resetKillList();

    // --- Instances (ObstacleInstances.cpp) ---
    // The instance or further presence in slot index, or null.
    ObstacleTrampoline* instance(u32 index) const { return index < ObstacleMaxInstances ? tramps_[index] : nullptr; }
    // One past the highest slot a further presence took.
    u32 presenceCount() const { return presenceCount_; }
    const ObstacleLayout& layout() const { return layout_; }
    // Makes the instance of slot index with its colliding model at the object's pose.
    ObstacleTrampoline* createObstacleTrampolineByIndex(u32 index, PixSubthobUser* owner, bool furtherPresence = false);
    void removeInstance(u32 index);
    // Every instance leaves the world's presence directory (the instances stay).
    void removePresenceEntries();
    // The existing instances, in slot order, are numbered 0, 1, 2, ... for drawing.
    void renumberInstances();
    // Remakes the wanted instances and lays them out (run by the step when flagged).
    void refreshLayout();
    // The glob model: made from the `glob` record, its file read once the binary asset loader has
    // it; null while the obstacle has none.
    Glob* glob() const { return hasGlob_ ? glob_ : nullptr; }
    bool globFileLoaded() const { return globFileLoaded_ != 0; }
    bool globReady() const { return globReady_ != 0; }
    // The large records (record 143): the glob's material overrides travel as large record 3.
    PixSwobLargeDaspMan* largeDaspMan() const { return largeDasp_; }
    PixSwobLargeDaspManUser* largeDaspUser() { return &largeDaspUser_; }
    // Overrides received while the glob was not ready (applied once it is).
    bool globOverridesPending() const { return globOverridesPending_ != 0; }
    // On the source of truth: a glob whose models' materials changed publishes its overrides.
    void publishGlobOverrides();
    void instancesChanged() { instancesDirty_ = 1; }
    void instanceMoved(u32 index);
    void setSphereDisabled(bool disabled);
    bool sphereDisabled() const { return sphereDisabled_ != 0; }
    // Where an instance rests on the floor (the flags and position of info).
    void sinkToGround(ObstacleSinkInfo* info);
    // The centre and the physics, view and extra radii of the instances and zone; 0 on success
    // (the host is told the physics radius and their sum as view radius), 1 on failure (logged).
    int calculatePhysicsAndViewRadius(Triple* centre, double* physics, double* view, double* extra);
    // The average position of the live instances, the further presences and a running dust arc;
    // 1 when none counts.
    int centerOfInstances(Triple* out);
    // The source of truth of an obstacle that sticks to the floor records how far each instance
    // sinks (run by the step while the offsets are not settled); false while a model is missing.
    bool computeFloorOffsets();
    // The world's up direction at a point: from the compass, else outward from the world's centre.
    Triple upAt(const Triple& position);
    // Keeps each instance's entry in the world's presence directory (removed while carried and
    // hidden; the model's sphere placed once it is ready); run by the step when flagged.
    void refreshPresences();

    // --- Model types (ObstacleModelTypes.cpp) ---
    // The art helper of model type t (0-3); its records travel under code 129 + t.
    SwobArtHelper* artHelper(u32 t) const { return t < ObstacleMaxModelTypes ? artHelpers_[t] : nullptr; }
    // The model of type t (loaded or not), null when the type has none.
    PixSom* modelType(u32 t) const;
    bool modelTypeShown(u32 t) const { return t < ObstacleMaxModelTypes && typeShown_[t] != 0; }
    // The model types a viewer sees: a group's type count; else one, or none when a glob replaces
    // the model (the experience framework keeps one). The art helpers of the others are hidden.
    u32 shownModelTypes() const;
    void applyModelTypeVisibility();
    // Gives each instance the model of its type once that model is loaded; true while a model of
    // a type in use is still loading (run by the step).
    bool pollModelTypes();
    // The small models of a group merged into one mesh: made when flagged, the obstacle shown and
    // the layout not pending (run by the step); null while none.
    void rebuildAggregateMesh();
    PixRenBbuf* aggregateMesh() const { return aggregateMesh_; }
    u32 aggregateVertexCount() const { return aggregateVertices_; }
    const Triple& groupCentre() const { return groupCentre_; }
    double groupRadius() const { return groupRadius_; }

    // --- Drawing (ObstacleView.cpp) ---
    // Made when the obstacle starts operating with a viewer: render nodes 0-127 are the
    // instances, 128 the dust arc, 129-136 the torch flames.
    PoxViewableHelper1* viewableHelper() const { return viewable_; }
    bool shown() const { return viewable_ != nullptr; }
    PixViewable* viewable() { return &viewableFace_; }
    // The radii computed again; the viewable helper takes the sphere when they succeed.
    void updateBoundingSphere();

    // --- Zone boundary (ObstacleZoneRefresh.cpp) ---
    // Shapes and switches the zone from the configuration (run by the step when flagged).
    void refreshZone();
    bool notInteractable() const { return notInteractable_ != 0; }
    bool zoneRefreshed() const { return zoneRefreshed_ != 0; }
    const ObstacleZonePoints& activobPoints() const { return activobPoints_; }
    // The corner markers' presences (null while none).
    ObstacleTrampoline* cornerMarker(int i) const;
    // Whether entries use the inside point: zone types 11 and 13, or a carriable fun spot whose
    // drop time is limited.
    bool insideEntryRule();
    // The custom entry: setters act only for an activity zone and send the configuration.
    void setCustomEntry(const Triple& local, double heading);
    void setCustomEntrySet(bool set);
    Triple customEntryPosition();
    double customEntryHeading();
    bool customEntryIsSet();
    // Sinks the further presences that asked for it (run by the step).
    void sinkPendingPresences();
    // Places the further presences of game pieces at their pieces' override poses while one is
    // set, and back at their own once it ends (run by the step).
    void placePieceOverrides();
    // The game piece of the kit whose model is this further presence; null for every other one.
    PixGamePiece* gamePieceOf(const ObstacleTrampoline* t) const;

    // --- Skeleton points ---
    // Reads the named nodes of model type 0's skeleton and flags the zone for refresh.
    void takeSkeletonPoints(const SkeletonJointTemplate* joints, u32 count, const WChar* modelName);
    const ObstacleSkeletonPoints& skeletonPoints() const { return skeletonPoints_; }
    // The high point in the world ("objhigh" placed on instance 0), and whether there is one.
    bool highPoint(Triple* out);

    // --- Torch (ObstacleTorch.cpp) ---
    // Turning it on reads the skeleton's points again; turning it off puts every flame out.
    void setTorchMode(bool on);
    bool torchMode() const { return torchMode_ != 0; }
    // Lights a flame on each fire point, sets the flames from the torch record and places them.
    void updateTorch();
    PiFxFlames* flame(u32 k) const { return k < ObstacleMaxFirePoints ? flames_[k] : nullptr; }
    // The torch's particle script: made again when flagged, once the torch record has arrived (and
    // the floor offsets, for an obstacle on the floor), while the obstacle is shown.
    void reloadParticleScript();
    ParticleScriptHandler* particleScript() const { return particleScript_; }

    // --- Dust arc (ObstacleDustArc.cpp): a carriable obstacle that is shown has one on render
    // node 128, played from where it was to where it went at each successful pick-up or drop.
    PiFxDustArc* dustArc() const { return dustArc_; }
    void playDustArc(const Triple& from, const Triple& to);

    // --- Obstacle animator (ObstacleAnimator.cpp) ---
    // Whether the instances are animated: an animation script or mode, a viewer, and the records.
    bool animatorWanted();
    // Makes the animators of the animated instances (at most 6, of model type 0) and binds them
    // when the mode is not 0.
    void refreshAnimators();
    // The instances' orientations from their bound animators (each step).
    void readAnimators();
    StaticobAnimator1* animator(u32 k) const { return k < ObstacleMaxAnimators ? animators_[k] : nullptr; }

    // --- Light source (ObstacleLight.cpp) ---
    // Turning it on reads the skeleton's points again; turning it off takes the light away.
    void setLightSourceMode(bool on);
    bool lightSourceMode() const { return lightMode_ != 0; }
    // Registers the light with the environment's light registrar (each step while on and its
    // record has arrived).
    void registerLight();

    // --- Carrying (ObstacleCarrier.cpp) ---
    // The source of truth's decisions on carrying (made on first use).
    ObstacleCarrying* carrying();
    // An avatar's client asks to pick the obstacle up, or to drop or put back what it carries:
    // checked here, then sent to the source of truth as a carriable event.
    void requestPickUp(u64 avatar);
    void requestDrop(u64 avatar, bool putBack);
    // Shows or hides the avatar's preview of the lot's square, the opposite of what it shows.
    void toggleLotPreview(u64 avatar);
    u64 trackedCarrier() const { return trackedCarrier_; }
    // "In Gear" while carried or not placed, then for a fun spot the time left.
    void carriableStatusText(WChar* text, u32 length);
    // The obstacle as a carriable possession of its owner's inventory.
    PixPossessionCarriable* possessionCarriable();

    // --- Paid drop time of a fun spot (ObstaclePaidTime.cpp) ---
    // Stores the retrieve step, recomputes the minutes left, schedules the owner's reminder (on
    // the source of truth, when more than 885 seconds are left) and tells the host.
    void setRetrieveStep(s64 step);
    // False (and the owner told) beyond the limit.
    bool setDropMinutes(u32 minutes);
    void refreshPaidTime();
    s64 stepsRemaining();
    u32 minutesRemaining();
    void formatTimeLeft(WChar* out, u32 length);
    void sendDropTimeMessage(bool reminder, s64 step);
    void setShowActivobBoundary(bool on);
    // The price information the recharge price fetch found.
    void setRechargePrice(u32 lotSize, u64 pricePerLot);
    bool canRecharge();
    u64 rechargePrice(u32 minutes);
    ObstacleRefillOption refillOption(u32 index);
    // False when the avatar is offered no choice of that index.
    bool refillChoiceLabel(u32 index, u64 avatar, WChar* out, u32 length);
    void activateRefillChoice(u32 index);
    void sendLimitExceeded(u32 minutes);
    u32 reminderEvent() const { return reminderEvent_; }

    // --- The edit buffer and the records (ObstacleTransfer.cpp) ---
    // Member to buffer writes the records' values into the buffered edprops; buffer to member
    // takes them into the records and sends each record that changed. A carriable obstacle's
    // carrier follows its local record (buffer to member only); a fun spot's drop minutes set its
    // retrieve step (or, beyond the limit, tell the owner).
    void updateCustomTransferEdprops(EdpropUpdateDirection direction);
    // Null until a carriable fun spot first steps.
    ObstacleRechargePriceFetcher* rechargePriceFetcher() const { return priceFetcher_; }

    // --- Real estate (ObstacleCarrier.cpp) ---
    ObstacleRealEstateHelper* realEstateHelper();

    // --- Objects in the world (ObstacleInWorld.cpp) ---
    // 1 sign, 2 document, 3 juke box, 4 fun spot, 0 not reported.
    u32 objectInWorldType();
    // On the source of truth of an obstacle counted for its owner: reports it to the avatar
    // service as standing in the world (adding) or not.
    void updateInTheWorldStateOnAvatar(bool adding);
    // The avatar's client asks the source of truth to teleport the avatar to the obstacle.
    void requestTeleportFunZone(u64 avatar);
    void requestTeleportGeneric(u64 avatar);
    // (Re)starts the report timer: in 5 (soon) or 60 minutes and up to 5 more.
    void scheduleNextObjectInWorldUpdate(bool soon);
    // Sends the obstacle back to its owner, who is told why.
    void forceAutoRetrieve();
    u32 inWorldState() const { return inWorldState_; }

    // --- Interactions (ObstacleInteractions.cpp, ObstacleInteractionExecution.cpp) ---
    // Interaction n of the instance for the avatar in a menu context: its name (null when none)
    // and whether it is shown.
    StringId interactionName(u32 instance, int context, int n, PiWobAvatar* avatar, bool* shown);
    // The first index shown in the context, -1 when none is.
    int defaultInteractionIndex(u32 instance, int context, PiWobAvatar* avatar);
    // The menu's title: null for a non-zero kind.
    StringId interactionTitle(int kind);
    void executeInteraction(u32 instance, int n, PiWobAvatar* avatar);
    // "use" (index 6 of a carriable obstacle) and the about word; false for any other name.
    bool executeNamedInteraction(u32 instance, const StringId& name, PiWobAvatar* avatar);
    // Where an avatar looks at (mode 0) or goes to (mode 1) to act on the instance: the model's
    // high point, else the sign's centre (raised half a metre to go to); false when the point is
    // unknown (the nearest surface point of a model is not asked yet) or mode 0 offers nothing.
    bool interactionPoint(u32 instance, int mode, PiWobAvatar* avatar, Triple* point);
    // The avatar face of the local user's own avatar ("pilotDoid"), or null.
    PiWobAvatar* pilotAvatar();
    // The hosted helper of that kind (not owned; null takes it away).
    void setInteractionHelper(ObstacleHelperKind kind, PixObstacleInteractionHelper* helper);
    // The megaphone group of this copy's configuration (index 2 forgets it here).
    u64 megaphoneGroupId() const { return group_.megaphoneGroupId; }
    // The megaphone's call user hears the new call's group, or that none was made.
    void megaphoneCallCreated(u64 group);
    void megaphoneCallRemoved();
    // --- Floating buttons (ObstacleButtons.cpp) ---
    // The buttons for the avatar near the obstacle (at most ObstacleMaxButtons, into out): none while
    // it is carried; pick up when the avatar may; Edit for the owner of a sign, Read for others
    // (not on a megaphone). With both, they stand beside the top of the model, or none is offered
    // when its place is unknown.
    u32 listButtons(PiWobAvatar* avatar, ObstacleButton* out);
    void activateButton(PiWobAvatar* avatar, u32 kind);
    // The centre and radius of the single model at the step; 1 for a group or a missing model.
    int buttonPlacement(s64 step, Triple* centre, double* radius);

    // --- Sign text (ObstacleSignText.cpp) ---
    // Made, once the sign script is named and the obstacle is shown, with its faces from the model;
    // null before.
    ObstacleSignText* signText() const { return signText_; }
    // The sign's script reported its size and its painter's surface is there.
    bool signTextShown() const;
    // What the sign's script says (true without sign text).
    bool signEditable() const;
    // The sign painter's face: the slot texts and the further presence the sign is painted on.
    PixSignPainterHost* signPainterHost() { return &signPainterHost_; }
    void setTextSlot(int slot, const WChar* text);
    const WChar* textSlot(int slot) const;
    // Only while the sign exists; a face that is no further presence is the obstacle's own model.
    void setSignTarget(PixObstaclette* target);
    PixObstaclette* signTarget() const;
    // Where the sign stands: the targeted further presence, else instance 0 (null while none).
    ObstacleTrampoline* signInstance() const;
    // The orientation of the sign: the targeted presence's own, else the single instance's.
    FastOri signOrientation() const;
    bool stickToFloorOn() const { return stickToFloor_ != 0; }
    bool hostsGameKit() const { return digUseGameKit_ != 0; }
    // The orientation recorded for a single instance, tilt included.
    const FastOri& tiltedOrientation() const { return singleInstanceOrientation_; }
    // An obstacle that uses the activity root hosts an activity zone; the zone, once the root gives
    // one (null before).
    bool hostsActivityZone() const { return digUseActivob_ != 0; }
    PixActivityZone* activityZone();

    // --- Activity root (ObstacleActivob.cpp) ---
    // Made the first time the configuration switches it on or its first record arrives; a part
    // of the obstacle (its part manager owns it); null before and after a reboot.
    PoxActivobRoot* activobRoot() const { return activob_; }

    // --- Faces ----------------------------------------------------------------------------------
    PixEditableObject* editableObject() { return &editable_; }
    PiWobCarriable* carriable() { return &carriable_; }
    PixActivityFlag* activityFlag() { return &activityFlag_; }
    PixActivobServiceProvider* activobServiceProvider() { return &activobProvider_; }
    PixObstacletteManager* obstacletteManager() { return &obstacletteManager_; }
    PixSubthobUser* subthobUser() { return &subthobUser_; }
    PixLabeledObject* labeledObject() { return &labelFace_; }

    // --- Edit properties (ObstacleEdprops.cpp) --------------------------------------------------
    bool getEdpropValue(u32 index, EdpropValue* out);
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value);
    bool defaultEdpropValue(u32 index, EdpropValue* out);
    void resetToDefaults(EdpropPosOrDel* position);
    u32 numChildren();
    PixEditableObject* child(u32 index);
    const WChar* childDescription(u32 index);
    const WChar* childEditableName(u32 index);
    // The editor's edit version: the helper changes, plus 65536 times the version of the glob's
    // list of children.
    int editVersion();
    // The rank of a category text (or child id), compared exactly.
    static int categoryRank(const WChar* category);
    // The group's instance count, 1 for a single model.
    u32 numSubparts();
    // The kill list as 33 hexadecimal digits.
    void killListHex(WChar out[34]);

    // --- Service faces, boundary, teleports, zone details, zone menu and dispersion listing
    // (ObstacleServiceFaces.cpp, ObstacleZoneBoundary.cpp, ObstacleTeleport.cpp,
    // ObstacleZoneMenu.cpp, ObstacleDispersionListing.cpp) ---
    ObstacleServiceFaces* serviceFaces() { return &serviceFaces_; }
    // The layer the obstacle stands in (its `global` record's), -1 while unknown.
    int layerValue() const;
    // On the source of truth: the "teleport" service moves the avatar to the obstacle, by
    // "gotoObject" or by the plain command name of text slot 41 (with the layer when text slot 42
    // is set).
    void teleportToFunZone(u64 avatar);
    void teleportGeneric(u64 avatar);
    // Opens the zone's details page beside the world (nothing for avatar 0).
    void openZoneDetails(u64 avatar);
    // The zone's centre (moved more than 1 m) or radius changed: the radii are computed again.
    void onZoneHelperModified();
    // Whether the zone's shape is final: no zone refresh pending, every model type loaded (a glob
    // needs none), the floor offsets settled.
    bool zoneReady();
    // The owner (0: the pilot) of a portable fun spot that is not a lab zone.
    bool mayToggleBoundary(u64 avatar);
    // A copy asks to show or hide the boundary; hiding it also posts the helper tag.
    void toggleBoundary();
    const WChar* boundaryChoiceText() const;
    // The rope strung between the corner posts, built again once they stand (null before).
    void buildBoundaryRope();
    ObstacleBoundaryRope* boundaryRope() const { return rope_.get(); }
    // The landlord of a lot: the owner of the neighbourhood it stands in (0: none).
    u64 landlordDoid();
    ObstacleZoneMenu* zoneMenu();
    ObstacleDispersionListing* dispersionListing() { return dispersion_.get(); }
    // The megaphone's group from the group service: asked for while bound and not held (run by
    // the step on the source of truth); the group held (null while none) and the pending request.
    void maybeGetMegaphoneGroup();
    // A copy names the group its megaphone should join (0 leaves it) to the source of truth.
    void sendMegaphoneGroupId(u64 group);
    PixGroup* megaphoneGroup() const;
    PixRequest* megaphoneGroupRequest() const;
    PixGroupManagerRequester* megaphoneGroupRequester();
    PixGroupUser* megaphoneGroupUser();

private:
    ~Obstacle();

    // The record store's owner: a digest per code and a send test per code.
    class TableUser final : public ObstacleDaspTableUser, public ObstacleDaspTableStateSender
    {
    public:
        explicit TableUser(Obstacle* o) : o_(o) {}
        void dStaticChanged() override { o_->digest(0); }
        bool mayMarshalDStatic() override { return true; }
        void globalChanged() override { o_->digest(1); }
        bool mayMarshalGlobal() override { return true; }
        void localChanged() override { o_->digest(2); }
        bool mayMarshalLocal() override { return true; }
        void retrieveChanged() override { o_->digest(9); }
        bool mayMarshalRetrieve() override { return true; }
        void serverSecretActivobExtrasChanged() override { o_->digest(16); }
        bool mayMarshalServerSecretActivobExtras() override { return true; }
        void carriableDataChanged() override { o_->digest(32); }
        bool mayMarshalCarriableData() override { return true; }
        void animationModeChanged() override { o_->digest(33); }
        bool mayMarshalAnimationMode() override { return true; }
        void inertiaChanged() override { o_->digest(34); }
        bool mayMarshalInertia() override { return true; }
        void frictionChanged() override { o_->digest(35); }
        bool mayMarshalFriction() override { return true; }
        void constantRotationChanged() override { o_->digest(36); }
        bool mayMarshalConstantRotation() override { return true; }
        void activobExtrasChanged() override { o_->digest(37); }
        bool mayMarshalActivobExtras() override { return true; }
        void animationLodChanged() override { o_->digest(38); }
        bool mayMarshalAnimationLod() override { return true; }
        void zamtaDocChanged() override { o_->digest(39); }
        bool mayMarshalZamtaDoc() override { return true; }
        void activityFlagChanged() override { o_->digest(40); }
        bool mayMarshalActivityFlag() override { return true; }
        void lodChanged() override { o_->digest(41); }
        bool mayMarshalLod() override { return true; }
        void configChanged() override { o_->digest(42); }
        bool mayMarshalConfig() override { return o_->floorOffsetsSettled(); }
        void torchChanged() override { o_->digest(43); }
        bool mayMarshalTorch() override { return true; }
        void animationScriptChanged() override { o_->digest(44); }
        bool mayMarshalAnimationScript() override { return true; }
        void iconChanged() override { o_->digest(45); }
        bool mayMarshalIcon() override { return true; }
        void signScriptChanged() override { o_->digest(46); }
        bool mayMarshalSignScript() override { return true; }
        void globChanged() override { o_->digest(47); }
        bool mayMarshalGlob() override { return true; }
        void labelChanged() override { o_->digest(48); }
        bool mayMarshalLabel() override { return true; }
        void lightSourceDataChanged() override { o_->digest(49); }
        bool mayMarshalLightSourceData() override { return true; }
        void textSlotChanged(u32 index) override { o_->digest(50 + index); }
        bool mayMarshalTextSlot(u32) override { return true; }
        void lastLocalChanged() override { o_->digest(100); }
        bool mayMarshalLastLocal() override { return true; }
        u32 runMode() override { return static_cast<u32>(o_->runMode_); }
        ObstacleDaspTableStateSender* stateSender() override { return this; }
        void prompt() override;

    private:
        Obstacle* o_;
    };

    // Told by the first model type's art of each model it asks for or loads.
    class ArtObserver final : public PixSwobArtReadyObserver
    {
    public:
        explicit ArtObserver(Obstacle* o) : o_(o) {}
        void onArtReady(SwobArtHelper* helper) override { o_->artChanged(helper); }

    private:
        Obstacle* o_;
    };

    class DaspSink final : public PiDobDaspSink
    {
    public:
        explicit DaspSink(Obstacle* o) : o_(o) {}
        bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) override;

    private:
        Obstacle* o_;
    };

    class DeveSink final : public PiDobDeveSink
    {
    public:
        explicit DeveSink(Obstacle* o) : o_(o) {}
        bool takeDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length) override;

    private:
        Obstacle* o_;
    };

    class DanimSink final : public PiDobDanimSink
    {
    public:
        explicit DanimSink(Obstacle* o) : o_(o) {}
        bool takeDanim(PoTbuf* buffer, u32 offset, u32 length) override;

    private:
        Obstacle* o_;
    };

    // Where the source of truth's flush writes: the host's record of the own doid.
    class StateOut final : public PiTbufSink
    {
    public:
        explicit StateOut(Obstacle* o) : o_(o) {}
        bool doTbuf(PoTbuf* tbuf) override;
        void setTbufSinkListener(PiTbufSinkListener*) override {}
        Name name() override { return Name(u"Obstacle"); }

    private:
        Obstacle* o_;
    };

    // What the zone asks of the obstacle that carries it.
    class ZoneListener final : public PixZoneChangeListener
    {
    public:
        explicit ZoneListener(Obstacle* o) : o_(o) {}
        void onZoneHelperModified(Zone*) override { o_->onZoneHelperModified(); }
        bool canSendCommon() override { return o_->zoneReady(); }

    private:
        Obstacle* o_;
    };

    class SubthobUser final : public PixSubthobUser
    {
    public:
        explicit SubthobUser(Obstacle* o) : o_(o) {}
        void* queryInterface(const StringId& name, s32 index) override { return o_->getInterface(name, index); }

    private:
        Obstacle* o_;
    };

    // The owner's side of the glob model.
    class GlobUser final : public PixGlobUser
    {
    public:
        explicit GlobUser(Obstacle* o) : o_(o) {}
        void* queryInterface(const StringId& name, s32 index) override { return o_->getInterface(name, index); }
        u64 currentStep() override;
        u64 presenceStep() override { return currentStep(); }
        u64 collisionStep() override { return currentStep(); }
        void globChanged() override { o_->layoutRefresh_ = 1; }
        bool ignoresCollision(u64, u64) override { return false; }

    private:
        Obstacle* o_;
    };

    class Editable final : public PixEditableObject
    {
    public:
        explicit Editable(Obstacle* o) : o_(o) {}
        WChar* kindText(WChar* buffer) override;
        u64 doid() override { return o_->doid(); }
        void* getInterface(const StringId& name, int index) override { return o_->getInterface(name, index); }
        RunMode runMode() override { return static_cast<RunMode>(o_->runMode()); }
        const WChar* name() override { return u"Obstacle"; }
        u32 numEdprops() override { return ObstacleEdpropTableCount; }
        const EdpropTypeDesc* edpropTypeDescs() override { return ObstacleEdpropTable(); }
        u64 edpropWord(u32) override { return 0; }
        bool getEdpropValue(u32 index, EdpropValue* out) override { return o_->getEdpropValue(index, out); }
        EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override
        {
            return o_->setEdpropValue(index, value);
        }
        u32 numChildren() override { return o_->numChildren(); }
        PixEditableObject* child(u32 index) override { return o_->child(index); }
        const WChar* childDescription(u32 index) override { return o_->childDescription(index); }
        const WChar* childEditableName(u32 index) override { return o_->childEditableName(index); }
        void resetToDefaults(EdpropPosOrDel* position) override { o_->resetToDefaults(position); }
        bool defaultEdpropValue(u32 index, EdpropValue* out) override { return o_->defaultEdpropValue(index, out); }
        // The sub-parts the editor shows: one per instance.
        int editHint() override { return static_cast<int>(o_->numSubparts()); }
        int objectWord() override { return o_->editVersion(); }
        void updateCustomTransferEdprops(EdpropUpdateDirection direction) override
        {
            o_->updateCustomTransferEdprops(direction);
        }
        const WChar* category(u32) override { return u"Uncategorized"; }

    private:
        Obstacle* o_;
    };

    class Carriable final : public PiWobCarriable
    {
    public:
        explicit Carriable(Obstacle* o) : o_(o) {}
        u64 doid() override { return o_->doid(); }
        char* name(char* buffer, u32 length) override;
        void* queryInterface(const StringId& name, s32 index) override { return o_->getInterface(name, index); }
        s64 danimHoldStep() override { return 0; }
        s64 presentationStep() override;
        void requestPickUp(u64 avatar) override { o_->requestPickUp(avatar); }
        void requestDrop(u64 avatar) override { o_->requestDrop(avatar, false); }
        void requestToHand(u64) override {}
        void requestPutAway(u64) override {}
        bool carrierDoidAtIfKnown(s64 step, u64* doid) override;
        void statusText(u32, WChar* text, u32 length) override { o_->carriableStatusText(text, length); }

    private:
        Obstacle* o_;
    };

    class ActivityFlagFace final : public PixActivityFlag
    {
    public:
        explicit ActivityFlagFace(Obstacle* o) : o_(o) {}
        u64 flagDoid() override { return o_->doid(); }
        void* queryInterface(const StringId& name, s32 index) override { return o_->getInterface(name, index); }
        bool isActivityFlag() override;
        const WChar* topic() override;
        u64 hostDoid() override;
        Triple position() override;
        double radius() override;
        double lifespan() override;
        double startTime() override;
        void setParticipantCount(u32 count) override;

    private:
        Obstacle* o_;
    };

    class ActivobProvider final : public PixActivobServiceProvider
    {
    public:
        explicit ActivobProvider(Obstacle* o) : o_(o) {}
        int activobZoneType() override { return o_->zoneType(); }
        u64 activobOwnerDoid() override { return o_->warehouse_.dStatic.ownerDoid; }
        PixZone* activobZone() override;

    private:
        Obstacle* o_;
    };

    // The label face given to the environment's labeled-object tracker.
    class LabelFace final : public PixLabeledObject
    {
    public:
        explicit LabelFace(Obstacle* o) : o_(o) {}
        u32 labelPriority() override;
        const WChar* labelText() override;
        PiWobPresence* labelPresence() override;

    private:
        Obstacle* o_;
    };

    class SignPainterHostFace final : public PixSignPainterHost
    {
    public:
        explicit SignPainterHostFace(Obstacle* o) : o_(o) {}
        void setTextSlot(int slot, const WChar* text) override;
        const WChar* textSlot(int slot) override;
        void setSignTarget(PixObstaclette* target) override;
        PixObstaclette* signTarget() override;

    private:
        Obstacle* o_;
    };

    class ObstacletteManager final : public PixObstacletteManager
    {
    public:
        explicit ObstacletteManager(Obstacle* o) : o_(o) {}
        PixObstaclette* addFurtherPresence(PixSubthobUser* owner) override;
        u32 obstacletteCount() override;

    private:
        Obstacle* o_;
    };

    // Answers of the megaphone's two service requests.
    class MegaphoneUser final : public PixAvManClientXmlUser
    {
    public:
        MegaphoneUser(Obstacle* o, bool ownerCheck) : o_(o), ownerCheck_(ownerCheck) {}
        void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
        void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

    private:
        Obstacle* o_;
        bool ownerCheck_;
    };
    // The answer of the privilege check of a request to end the activity flag.
    class FlagPrivilegeUser final : public PixAvManClientXmlUser
    {
    public:
        explicit FlagPrivilegeUser(Obstacle* o) : o_(o) {}
        void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
        void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

    private:
        Obstacle* o_;
    };
    // The watch on the flag's host: the directory's lookup of its name.
    class FlagHostWatch final : public PixAvatarDirectoryUser
    {
    public:
        explicit FlagHostWatch(Obstacle* o) : o_(o) {}
        void nameAndDoidResponse(PixRequest* request, const WChar* name, u64 doid) override;

    private:
        Obstacle* o_;
    };
    void megaphoneOwnerChecked(PoXmlElement* root);
    void megaphoneCallPropsSet(PoXmlElement* root);
    void sendMegaphoneCallProps();
    PoxAvManClientFactory* requestFactory();

    // --- Life cycle -----------------------------------------------------------------------------
    void createHelpers();
    void initMembers();
    void startOperating();
    void stopOperating();
    void resetHook();
    void release();

    // --- Records --------------------------------------------------------------------------------
    bool receiveDasp(PoTbuf* buffer, u32 offset, u32 length);
    bool receiveDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length);
    bool receiveDanim(PoTbuf* buffer, u32 offset, u32 length);
    void digest(u32 code);
    void digestGlobal();
    void digestLocal();
    void digestConfig();
    void digestActivityFlag();
    // The assistant, the privilege check and the host watch go; the flag state is cleared.
    void releaseActivityFlag();
    // Event 22: the sender asks to end the activity flag.
    void endActivityFlagMsg(u64 sender);
    void flagPrivilegeAnswered(PoXmlElement* root);
    void watchFlagHost(u64 host);
    void digestGroup();
    // The event of a copy about the kill list, from the sender the host names.
    void killMsg(u64 sender, u32 num, u32 killFlag);
    // The owner, or an avatar holding privilege 0 or 1.
    bool ownerOrPrivileged(u64 sender);
    void sendKillMsg(u32 num, u32 killFlag);
    // An event of this copy to the source of truth.
    void sendEvent(const ObstacleDeve& event);
    void layoutOwnerCheck();
    void digestLabel();
    void digestGlob();
    // One step of the glob file's load; true while the glob is not ready.
    bool loadGlob();
    void releaseGlobRequest();
    class LargeDaspUser final : public PixSwobLargeDaspManUser
    {
    public:
        explicit LargeDaspUser(Obstacle* o) : o_(o) {}
        void receiveLargeDasp(PixSwobLargeDaspMan* manager, u32 code) override;

    private:
        Obstacle* o_;
    };
    LargeDaspUser largeDaspUser_{this};
    PixSwobLargeDaspMan* largeDasp_ = nullptr;
    std::vector<u8> globOverrides_;
    u8 globOverridesPending_ = 0;
    void applyGlobOverrides();
    void unregisterLabel();
    void positionChanged(bool recomputeFloor);
    bool floorOffsetsSettled();
    bool positionReady();
    const WChar* firstUnmetCondition();

    // --- Edit properties ------------------------------------------------------------------------
    EdpropSetResult setStateEdprop(u32 index, const EdpropValue& value);
    EdpropSetResult setPosOrDel(const EdpropPosOrDel& value);
    EdpropSetResult setKillListHex(const EdpropValue& value);
    void setStickToFloor(u32 on);
    void rebuildGroupStatus(u32 status);
    void markConfig();

    void handToCarrier(u64 carrier);
    // Carrying.
    class CarryingHost;
    CarryingHost* carryingHost_ = nullptr;
    ObstacleCarrying* carrying_ = nullptr;
    void carriableMsg(u64 sender, u32 kind);
    // A teleport to the obstacle asked for avatar by sender: to the fun zone, or by the generic
    // command of text slot 41 when the obstacle uses it.
    void teleportMsg(u64 sender, u64 avatar, bool generic);
    void sendTeleport(u64 avatar, const WChar* command, bool withLayer);
    // The owner of a carriable fun spot (not a lab zone) shows or hides its boundary.
    void boundaryMsg(u64 sender, bool show);
    void carriableDanim(const ObstacleDanim& event);
    void sendCarriableEvent(u32 kind);
    // Whether the avatar may pick up and put down objects; if not, the privilege assistant reports
    // the suspension for the action.
    bool mayHandleObjects(PiWobAvatar* face, const WChar* action);
    // The avatar face of the doid's object, or null.
    PiWobAvatar* avatarFace(u64 avatar);
    void releaseCarrying();
    class RealEstateUser;
    RealEstateUser* realEstateUser_ = nullptr;
    class Possession;
    Possession* possession_ = nullptr;
    class PriceUser;
    PriceUser* priceUser_ = nullptr;
    ObstacleRechargePriceFetcher* priceFetcher_ = nullptr;
    // Fetches the recharge price when its time has come (run by the step).
    void pollRechargePrice();
    // The carrier the obstacle is attached to now (0: none); followed by the step.
    u64 trackedCarrier_ = 0;
    void trackCarrier();
    void releaseRechargePrice();
    ObstacleRealEstateHelper* realEstate_ = nullptr;
    void realEstateCheckDrop(u64 avatar);
    void reportRealEstateAction(u64 avatar, const WChar* command);
    // An avatar other than the dropping one inside the square of a zone dropped at p turned by o.
    bool avatarsInTheWay(u64 avatar, const Triple& p, const FastOri& o);
    u32 reminderEvent_ = EventIdNull;
    // A copy's drop-time report a few seconds after its owner dropped it, with the paid step.
    u32 dropReportEvent_ = EventIdNull;
    u64 dropReportPaid_ = 0;
    u8 rechargePriceKnown_ = 0;
    u32 rechargeLotSize_ = 0;
    u64 rechargePricePerLot_ = 0;
    void cancelReminder();
    void takeCarrierFromLocal();
    void transferDropMinutes(EdpropUpdateDirection direction);
    PoRndIsaac* inWorldRandom_ = nullptr;
    u8 inWorldClearing_ = 0;
    // 0 at start, 1 in the world, 2 carried (followed by the step).
    u8 inWorldState_ = 0;
    void followInWorldState();
    bool countedForOwner();
    void releaseInWorld();
    // False (nothing changed) for a position the world cannot hold.
    bool placeAt(const Triple& position);
    PixDiraAdmin* ownAdmin();
    // The edit buffer lives beside the edprop code (its position type is not the world's).
    static EdpropsBuffer* newEdpropsBuffer(PixEditableObject* owner);
    static void deleteEdpropsBuffer(EdpropsBuffer* buffer);

    // Members in the order of construction.
    EdpropsBuffer* edprops_ = nullptr;
    ObstacleDaspTable warehouse_{};
    ContentVp1* cvp1_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    Zone* zone_ = nullptr;
    SwobConfigurationSpider* spider_ = nullptr;
    int runMode_ = RunModeReboot;
    u32 diraType_ = 0;
    u8 lite_ = 0;
    u8 started_ = 0;
    u8 released_ = 0;
    u8 travelZoneCheckPending_ = 0;
    u64 doid_ = 0;

    // Position state.
    DobRefFrame* refFrame_ = nullptr;
    u32 posMode_ = ObstaclePosCarriedAndHidden;
    Triple position_{0, 0, ObstacleParkedHeight};
    FastOri orientation_ = FastOri::identity();
    Triple lastLocal_{0, 0, 0};
    u64 previousCarrier_ = 0;

    // Digested switches and values.
    u8 digUseExperienceFramework_ = 0;
    // Made once the configuration or a record asks for it; its part manager owns the framework.
    std::unique_ptr<ObstacleExperience> experience_;
    std::unique_ptr<ObstacleSwobHelpers> swobHelpers_;
    std::unique_ptr<ObstacleGameKit> gameKit_;
    // The host address key: the static record's IPv4 address, its port above.
    u64 hostAddressKey() const;
    void makeGameKit();
    // Takes the in-use state of the game kit: made when in use, told its state when it exists.
    void useGameKit(bool on);
    // Hands the game kit model type 0's joints as its layout nodes.
    void refreshGameKit();
    // Takes the in-use state of the jukebox, the screen or the mannequin: made when in use.
    void useSwobHelper(ObstacleHelperKind kind, bool on);
    // Dynamic editable child index (the game kit, the experience, each while in use): fills the
    // three out values when it exists; answers how many there are.
    u32 dynamicChild(u32 index, const WChar** id, const WChar** name, PixEditableObject** object);
    // The entries of the glob's models while the obstacle draws a glob.
    u32 globChildren();
    void makeExperience();
    // Takes the in-use state of the experience: made when in use, told its state when it exists.
    void useExperience(bool on);
    void placeExperience();
    // The activity root: made and configured, told where the obstacle stands and whether it is
    // out and about, given the model's nodes, forgotten when the part manager let it go.
    void makeActivob();
    // Takes the in-use state of the activity zone: the root made when in use, its active state and
    // menu settings refreshed when it exists.
    void useActivob(bool on);
    void placeActivob();
    void enableActivob();
    void giveActivobSkeleton(const SkeletonJointTemplate* joints, u32 count);
    void registerActivobZoneMenu();
    void forgetActivob();
    PoxActivobRoot* activob_ = nullptr;
    u8 activobSquarePoints_ = 0;
    u8 digUseActivob_ = 0;
    u8 digUseGameKit_ = 0;
    u8 digUseMusicHelper_ = 0;
    u8 digUseMovieHelper_ = 0;
    u8 digIsMannequin_ = 0;
    u8 useOriginForSink_ = 0;
    u8 stickToFloor_ = 0;
    u8 useFloorNormal_ = 0;
    u8 floorOffsetsValid_ = 0;
    u8 floorRecomputeRequested_ = 0;
    double floorOffsetRange_ = 0.0;

    // Work list.
    u8 viewRefresh_ = 0;
    u8 zoneRefresh_ = 0;
    u8 layoutRefresh_ = 0;
    Glob* glob_ = nullptr;
    u8 hasGlob_ = 0;
    u8 globFileLoaded_ = 0;
    u8 globReady_ = 0;
    NonPurgableAsset* globRequest_ = nullptr;
    u8 skeletonReload_ = 0;
    u8 scriptReload_ = 0;
    u8 aggregateRebuild_ = 0;
    u8 torchRefresh_ = 0;
    u8 animatorRefresh_ = 0;
    // The animators were wanted at their last refresh.
    u8 animatorWasWanted_ = 0;
    u32 helperChanges_ = 0;

    // The digested model group.
    ObstacleGroupValues group_{};
    // Instances and further presences by slot, and their layout.
    ObstacleTrampoline* tramps_[ObstacleMaxInstances] = {};
    u32 presenceCount_ = 0;
    ObstacleLayout layout_{};
    u8 instancesDirty_ = 0;
    u8 sphereDisabled_ = 0;
    void removeAllInstances();
    u32 allocateFurtherPresence(PixSubthobUser* owner);
    u8 lightMode_ = 0;
    u8 torchMode_ = 0;
    PiFxFlames* flames_[ObstacleMaxFirePoints] = {};
    Triple torchBase_{0, 0, 0};
    void releaseFlames();
    ParticleScriptHandler* particleScript_ = nullptr;
    void releaseParticleScript();
    // Model type 0's skeleton read for its named points; false while it is missing.
    bool loadSkeleton();
    void releaseFlame(u32 k);
    void drawFlames();
    PiFxDustArc* dustArc_ = nullptr;
    // Made once the obstacle is carriable and shown.
    void makeDustArc();
    void releaseDustArc();
    // Steps a running arc; true while it runs.
    bool stepDustArc();
    void drawDustArc();
    // The animators of the animated instances, by instance.
    StaticobAnimator1* animators_[ObstacleMaxAnimators] = {};
    class AnimatorUser final : public PixStaticobAnimatorUser, public PixStaticobAnimatorStepSource
    {
    public:
        explicit AnimatorUser(Obstacle* o) : o_(o) {}
        PiTbufSink* animatorDaspSink() override { return nullptr; }
        PixWobPresenceDirectory* collisionSpace() override;
        Triple directionAt(const Triple& position) override { return o_->upAt(position); }
        u32 stepValue() override { return static_cast<u32>(currentStep()); }
        s64 currentStep() override;

    private:
        Obstacle* o_;
    };
    AnimatorUser animatorUser_{this};
    void unbindAnimators();
    void releaseAnimators();
    ObstacleSkeletonPoints skeletonPoints_{};
    FastOri singleInstanceOrientation_ = FastOri::identity();
    // The base the model's zone and high point are placed from.
    Triple instanceBase();
    // Instance 0's place (its floor place when the obstacle sticks to the floor), else the
    // obstacle's.
    Triple firstInstancePlace();
    // Model types.
    SwobArtHelper* artHelpers_[ObstacleMaxModelTypes] = {};
    u8 typeShown_[ObstacleMaxModelTypes] = {};
    PixRenBbuf* aggregateMesh_ = nullptr;
    u32 aggregateVertices_ = 0;
    // How the first merged model's first buffer draws without a material of the model's.
    struct AggregateLook
    {
        int lightingMode = 0;
        bool oneSided = false;
    };
    AggregateLook aggregateLook_;
    Triple groupCentre_{0, 0, 0};
    double groupRadius_ = 0.0;
    void makeArtHelpers();
    void releaseArtHelpers();
    // The experience lets go of a model the art replaced (before it is freed) and takes the new
    // one's seats once it loads.
    void artChanged(SwobArtHelper* helper);
    void setArtHelpersRunMode(int mode);
    void giveInstanceModel(ObstacleTrampoline* t);
    // The loaded model som and its collision geometry for the instance (nothing while som loads).
    void giveModel(ObstacleTrampoline* t, PixSom* som);
    void releaseAggregateMesh();
    // Drawing.
    class ViewableFace final : public PixViewable
    {
    public:
        explicit ViewableFace(Obstacle* o) : o_(o) {}
        void* getInterface(const StringId& name, int index) override { return o_->getInterface(name, index); }
        void prerender(const Triple& viewPosition) override;
        void render(u8* visible) override;
        void onShownNotified() override {}

    private:
        Obstacle* o_;
    };
    ViewableFace viewableFace_{this};
    PoxViewableHelper1* viewable_ = nullptr;
    Triple eye_{0, 0, 0};
    u64 spiderFrames_ = 0;
    void makeViewableHelper();
    void releaseViewableHelper();
    // Render node index at a place, switched on or off.
    void placeNode(u32 index, const Triple& at, bool on);
    void drawInstances();
    // The configuration spider on render node 0, while it stands in for models still loading.
    void drawSpider();
    // The spider goes once every model type in use shows its model, or when a glob replaces them.
    void releaseSpider();
    // Level of detail: with the `lod` record's switch on, the art helpers' models take its four
    // distances (the fourth for every later level, the first eight levels only); off again, they
    // get back the distances they had. Run by the step when the record or the loaded models change.
    void applyLodOverride();
    static constexpr u32 SavedLodCount = 8;
    double savedLod_[ObstacleMaxModelTypes][SavedLodCount] = {};
    u8 savedLodCount_[ObstacleMaxModelTypes] = {};
    u8 lodOverridden_ = 0;
    u8 lodRefresh_ = 0;
    u32 lodModels_ = 0;
    // The render request: the decisions in order, then the batched or the one-by-one path.
    void renderObstacle(bool drawModels);
    // The step the obstacle is drawn at: the current step while it has no carrier, else 0.
    s64 visibleStepNumber();
    s64 visibleStep_ = 0;
    // One instance at a time, each in its render node while the viewer finds that node in view
    // (the environment's "model", "oneModel" or kill mode ask for it); killed instances blink
    // while the kill list is edited.
    bool drawsOneByOne();
    void drawOneByOne();
    // The reason for one instance (or model type), logged like the others.
    void logDidNotRenderInstance(u32 index, const WChar* reason);
    // True when the merged mesh stands in for the instances in this frame (drawn or not).
    bool drawAggregateMesh(PixRenderer* renderer);
    // A reason for not drawing, logged once every 256 steps.
    void logDidNotRender(const WChar* reason);
    void drawGlob();
    ViewerSubviewableDesc globView_{};
    // Zone boundary.
    class CornerMarker;
    u8 notInteractable_ = 0;
    u8 zoneRefreshed_ = 0;
    ObstacleZonePoints activobPoints_{};
    Triple squareInside_{0, 0, 0};
    CornerMarker* markers_ = nullptr;
    // The posts' model while they stand (made through the model asset manager; null while none).
    PixSom* cornerModel_ = nullptr;
    // Gives the posts the corner model once it has loaded.
    void giveCornerModel();
    // The rope (when built) on the first post's turn, in the obstacle's frame.
    void drawBoundary(PixRenderer* renderer);
    void squareBoundary(bool* placeAgain);
    void coordPolyZone();
    void modelDrawnZone();
    void updateMarkers(bool wanted, bool placeAgain);
    void releaseMarkers();
    void cornerMarkerSunk(PixObstaclette* sunk, const ObstacleSinkInfo& info);
    // The menu face of a further presence (null when presence is none of them).
    PiWobInteractable* furtherPresenceInteractable(const ObstacleTrampoline* presence) const;

    // Interactions.
    class CallUser;
    CallUser* callUser_ = nullptr;
    // The menu as the pilot's inventory asks it (made on first use).
    class PossessionMenu;
    PossessionMenu* possessionMenu_ = nullptr;
    PixPossessionInteractable* possessionMenu();
    PixObstacleInteractionHelper* interactionHelpers_[ObstacleHelperKinds] = {};
    PixObstacleInteractionHelper* hostedHelper(ObstacleHelperKind kind);
    // Whether index n lies in a hosted helper's block: its kind, local index and entry (the
    // mannequin's slot text, else the null id).
    bool helperBlock(int n, ObstacleHelperKind* kind, int* local, StringId* entry);
    // Opens url in the browser window named window, kept under the obstacle's doid; nothing without
    // the window spawner, the transition manager or the URL generator, or for a refused address.
    void openPage(const StringId& url, const WChar* window);
    void openModerationHistory(u64 avatar);
    bool carriedForButtons();
    ObstacleSignText* signText_ = nullptr;
    u8 signReload_ = 0;
    // Makes the sign text or loads its script again (run by the step when flagged).
    bool refreshSignText();
    void releaseSignText();
    void signTextStep();
    void signTextSlotChanged();
    void drawSignText();
    // Model type 0's skeleton joints; false while the model has none loaded.
    bool modelJoints(std::vector<SkeletonJointTemplate>* joints);
    void showRepossessHelperTag();
    void releaseInteractions();

    // Activity flag.
    u64 flagHostDoid_ = 0;
    WChar label_[181] = {};
    PoxActivityFlagAssistant* flagAssistant_ = nullptr;
    PixRequest* flagPrivilege_ = nullptr;
    PixRequest* flagHostWatch_ = nullptr;
    u64 flagPrivilegeAsker_ = 0;
    FlagPrivilegeUser flagPrivilegeUser_{this};
    FlagHostWatch flagHostWatchUser_{this};

    u32 readyRefusals_ = 0;
    u32 worldEvent_ = EventIdNull;
    u64 pendingGroup_ = 0;
    PixLabeledObjectTracker* labelTracker_ = nullptr;
    LabelTrackerNode* labelNode_ = nullptr;
    PixRequest* ownerCheck_ = nullptr;
    PixRequest* callPropsRequest_ = nullptr;
    std::vector<u32>* digestTrace_ = nullptr;

    ObstacleEventHandlerTrampoline eventAdapter_{this};
    MegaphoneUser ownerCheckUser_{this, true};
    MegaphoneUser callPropsUser_{this, false};
    TableUser tableUser_{this};
    ArtObserver artObserver_{this};
    DaspSink daspSink_{this};
    DeveSink deveSink_{this};
    DanimSink danimSink_{this};
    StateOut stateOut_{this};
    SubthobUser subthobUser_{this};
    ZoneListener zoneListener_{this};
    GlobUser globUser_{this};
    Editable editable_{this};
    Carriable carriable_{this};
    ActivityFlagFace activityFlag_{this};
    ActivobProvider activobProvider_{this};
    ObstacletteManager obstacletteManager_{this};
    SignPainterHostFace signPainterHost_{this};
    // The slot of the further presence the sign is painted on; 0 for the obstacle's own model.
    u32 signTarget_ = 0;
    LabelFace labelFace_{this};
    ObstacleServiceFaces serviceFaces_{this};
    // Handed to the activity root, whose zone's permission checks ask it.
    ObstacleZoneOpinionFace zoneOpinion_{this};
    std::unique_ptr<ObstacleZoneMenu> zoneMenu_;
    std::unique_ptr<ObstacleDispersionListing> dispersion_;
    std::unique_ptr<ObstacleBoundaryRope> rope_;
    class MegaphoneGroup;
    MegaphoneGroup* megaphoneGroup_ = nullptr;
    void releaseMegaphoneGroup();
    // Leaves the megaphone's group: the pending get-group request and the group are let go, the
    // configuration keeps group 0.
    void unbindMegaphone();
    Triple zoneCentreSeen_{0, 0, 0};
    double zoneRadiusSeen_ = 0.0;
};

// A command name of letters, digits and underscores, 1 to 64 characters.
bool ObstacleIsPlainCommandName(const WChar* text);

// False for a file name from data that leaves its root (absolute, a drive, a ".." component).
bool ObstacleNameStaysBelowRoot(const WChar* name);

// A new factory of "Obstacle" objects (every call makes one; nothing frees it), null when it
// cannot be made.
PiDiraFactory* MakeObstacleFactory();
PiDiraFactory* MakeObLiteFactory();
