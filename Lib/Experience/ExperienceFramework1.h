// The engine of one experience: a part of a hosting object (an obstacle or a game piece) that
// seats avatars in numbered slots on the prop, runs the prop's controller script, and replicates
// the membership and a few shared values from the source of truth to every clone.
#pragma once

#include "Dira/PoxSubthobMan.h"
#include "Acc/PixAccChatBalloons.h"
#include "Experience/ExperienceCameras.h"
#include "Experience/ExperienceEditable.h"
#include "Experience/ExperienceServices.h"
#include "Experience/ExperienceSlot.h"
#include "Experience/ExperienceWarehouse.h"
#include "Experience/PixExperienceController.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobInteractable.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixWobPositionAdjustmentAdvisor.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaRequestApi/Request.h"

#include <array>
#include <functional>
#include <map>
#include <string>

class PixOidpropSubtree;
class WobPresenceNode;
struct RovivContactSlot;

constexpr u32 ExperienceSob = 1;
constexpr u32 ExperienceClob = 2;

constexpr u32 ExperienceFrameworkDeveCodeJoin = 16;
constexpr u32 ExperienceFrameworkDeveCodeLeave = 17;
constexpr u32 ExperienceFrameworkDeveCodeJoinAutoChatGroup = 18;
constexpr u32 ExperienceFrameworkDeveCodeAvatarGenericData = 19;
constexpr u32 ExperienceFrameworkDeveCodeRemove = 21;

// Gaze and gravity-well parameters read from the script.
struct ExperienceGaze
{
    int minHeadPitch = -50;
    int maxHeadPitch = 50;
    int minHeadHeading = -80;
    int maxHeadHeading = 80;
    double wellHorizontal = 0.4;
    double wellVertical = 0.4;
    double wellClosest = 0.75;
    double wellOffset[3] = {0.0, 0.0, 0.0};
    double sensitivityX = 1.0;
    double sensitivityY = 1.0;
    double momentum = 1.0;
    bool slotMappingIgnoresPos = false;
};

class ExperienceFramework1 final : public RunModeMixIn,
                                   public PixSubthob,
                                   public PixExperienceControls,
                                   private PixExperienceSlotGeometry,
                                   private PixExperienceSpaLeaveControllerUser,
                                   private PixExperienceScriptLoadUser,
                                   private FidTerminationWatch::Context
{
public:
    static constexpr int MaxScriptFailures = 3;
    static constexpr double BanSeconds = 900.0;
    static constexpr s64 GenericSendSteps = 40;
    static constexpr s64 JoinWindowSteps = 900;

    ExperienceFramework1();

    // Run modes.
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;
    void setUpResources() override;

    // The framework's own operations.
    PixSubthob* subthob() { return this; }
    PixExperienceControls* experienceControls() { return this; }
    PixEditableObject* editableObject() { return &editable_; }
    void setServices(const ExperienceServices& services) { services_ = services; }
    void setHostIdentifier(u64 id) { hostIdentifier_ = id; }
    void setPartId(u8 id) { partId_ = id; }
    void* queryPartInterface(const StringId& name, s32 partId);
    void setModelSource(PixExperienceModel* model);
    void setEnabled(bool on);
    void setController(PixExperienceController* controller);
    void setCarriedState(int state)
    {
        carriedState_ = state;
        rootMoved_ = true;
    }
    void setRootPosition(const Triple& position);
    void setRootOrientation(const FastOri& orientation);
    const Triple& rootPosition() const { return rootPosition_; }
    const FastOri& rootOrientation() const { return rootOrientation_; }
    int carriedState() const { return carriedState_; }
    u64 doid() const { return doid_; }
    // The prop's model nodes (the composite model first).
    bool modelNodePose(s32 node, Triple* position, FastOri* orientation);
    s32 modelNodeIndex(const WChar* name);
    void setOwnerValue(double value) { ownerValue_ = value; }
    void setRecordCodeBase(u32 code) { recordCodeBase_ = code << 8; }
    void setOwnerDoid(u64 doid) { ownerDoid_ = doid; }
    void setScriptHolder(PixExperienceScriptHolder* holder);
    // A state member from the source of truth (the hosting object's code byte(s) removed).
    void daspSink(const ExperienceFrameworkDasp& record);
    void receiveStateBytes(const u8* bytes, u32 length);
    // The source of truth's pending state records through the link now.
    void flushPendingState() { sendPendingState(); }
    // The source of truth's handling of an event from the authenticated sender.
    void receiveExperienceFrameworkDeve(u64 sender, const ExperienceFrameworkDeve& event);
    void receiveEventBytes(u64 sender, const u8* bytes, u32 length);
    // The first slot whose occupant is the avatar, -1 when none.
    bool slotOfAvatar(u64 doid, int* slot);
    // The first slot whose attached rider is the avatar, -1 for 0 or none.
    int slotOfRider(u64 doid);

    // The editable properties ("ExperienceScript", "isAutoChatGroup", "excludeOutsiders").
    bool setScriptFileName(const WChar* name);
    void setAutoChatGroup(bool on);
    void setExcludeOutsiders(bool on);

    void setRunMode(RunMode mode) override { RunModeMixIn::setRunMode(mode); }

    // PixSubthob.
    void setRunMode(int mode) override { RunModeMixIn::setRunMode(static_cast<RunMode>(mode)); }
    int runMode() override { return RunModeMixIn::runMode(); }
    void releaseSubthob() override { deleteMe(); }
    void* queryInterface(const StringId& name, s32 index) override { return queryPartInterface(name, index); }
    void setUser(PixSubthobUser* user) override;
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setDoid(u64 doid) override { doid_ = doid; }
    void setDiraType(u32 type) override;
    bool readyToGoOperating() override { return warehouse_.isSet(ExperienceCodeAutoChat); }
    int step() override;

    // PixExperienceControls.
    void setJoinText(u32 slot, const WChar* text) override;
    void setTitleText(u32 slot, const WChar* text) override;
    void setMoveOnLeave(u32 slot, double x, double y, double z) override;
    void setSlotBalloonVisibility(u32 slot, int value) override;
    void setNonmemberBalloonVisibility(int value) override;
    void clearHotspot(u32 id) override;
    void setHotspotBalloonVisibility(u32 id, int value) override;
    void configureHotspot(u32 id, int value, double radius, const WChar* joint, double x, double y, double z) override;
    void addCameraOffset(u64 id, double x, double y, double z) override;
    void addCameraLookAtOffset(u64 id, double x, double y, double z) override;
    void setCameraFov(u64 id, double fov) override;
    u64 newFixedCamera() override;
    void setCameraPosOffRoot(u64 id, double x, double y, double z) override;
    void setCameraPosOffModel(u64 id, const WChar* joint, double x, double y, double z) override;
    void setCameraPosOffAvatar(u64 id, u32 slot, const WChar* joint, double x, double y, double z) override;
    void setCameraLookAtPosOffRoot(u64 id, double x, double y, double z) override;
    void setCameraLookAtPosOffModel(u64 id, const WChar* joint, double x, double y, double z) override;
    void setCameraLookAtPosOffAvatar(u64 id, u32 slot, const WChar* joint, double x, double y, double z) override;
    void setCameraPositionPullTightness(u64 id, double value) override;
    void setCameraFocusPullTightness(u64 id, double value) override;
    void setCameraFovTightness(u64 id, double value) override;
    void setCameraTightnessTightness(u64 id, double value) override;
    void setCameraMaxVelocity(u64 id, double value) override;
    void setCameraNearClipDistance(u64 id, double distance) override;
    void setCameraUiType(u64 id, int type) override;
    void setCameraName(u64 id, const WChar* name) override;
    void setCameraEnsureVisibility(bool on) override;
    void setCameraMaxFov(double fov) override;
    u64 newProceduralCamera(const WChar* kind) override;
    void setProceduralCameraStringArg(u64 id, int index, const WChar* text) override;
    void setProceduralCameraNumberArg(u64 id, int index, double value) override;
    void releaseCamera(u64 id) override;
    void delay(s64 steps) override;
    void cutTo(u64 id) override;
    void dollyTo(u64 id) override;
    void winkOutAvatarInSlot(u32 slot, bool out) override;
    void beginCameraSequence() override;
    void beginTempCameraSequence() override;
    void endCameraSequence() override;
    void clearCameraSequence() override;
    u64 activeCamera() override;
    u64 baseCamera() override;
    void setBaseCamera(u64 id) override;
    bool cameraSequencePlaying() override;
    u32 numSlots() override { return static_cast<u32>(numSlots_); }
    u64 avInSlot(u32 slot) override;
    u32 pilotSlot() override;
    bool isServer() override { return diraType_ == ExperienceSob; }
    void setMouseIdleTime(s64 time) override;
    bool mouseIdle() override;
    void setPilotAvatarGenericData(u32 index, u32 value) override;
    void setExperienceGenericData(u32 index, u32 value) override;
    u32 avatarGenericData(u32 slot, u32 index) override;
    u32 experienceGenericData(u32 index) override;
    u32 avMood(u32 slot) override;
    u32 avInterest(u32 slot) override;
    void setGazeOverride(u32 slot, bool on, int value) override;
    u32 addEmotionsBank(const WChar* name, bool flag) override;
    void setNthBankEmotion(u32 bank, u32 n, const WChar* emotion) override;
    void setNthBankEmotionEnabled(u32 bank, u32 n, bool enabled) override;
    void setBaseEmotion(u32 slot, const WChar* emotion, int startSteps, s64 a, s64 b, float c, float d) override;
    void sendChatText(u32 slot, const WChar* text) override;
    void playEmotion(u32 slot, char kind, const WChar* emotion, s64 a, int startSteps, s64 b, s64 c, s64 d, float e,
                     float f, bool flag) override;
    void stopEmotion(u32 slot, char emotion) override;
    void finishEmotion(u32 slot, char emotion) override;
    void clearAllEmotions(u32 slot, bool a, bool b) override;
    bool emotionPlaying(u32 slot, char emotion) override;
    bool smileyPlaying(u32 slot, const WChar* smiley) override;
    void requestPilotLookAt(u64 doid) override;
    void requestPilotLookAtAngle(double heading, double distance) override;
    void requestPilotLookAtPosOffModel(const WChar* joint, double x, double y, double z) override;
    void requestPilotLookAtPosOffAvatar(u32 slot, const WChar* joint, double x, double y, double z) override;
    void beginAvatarTurnToAngle(u32 slot, int direction, bool eased, int steps, int startSteps, double heading) override;
    void beginAvatarTurnToJoint(u32 slot, int direction, bool eased, int steps, int startSteps, const WChar* joint,
                                double x, double y, double z) override;
    u64 lookAtAv(u32 slot) override;
    u32 lookAtSlot(u32 slot) override;
    void setSpaTreatmentsEnabled(u32 slot, bool on) override;
    void setSlotJoinAnimName(u32 slot, const WChar* prefix, const WChar* name) override;
    void setSlotLeaveAnimName(u32 slot, const WChar* prefix, const WChar* name) override;
    void setSlotEmoticonFileName(u32 slot, const WChar* category, const WChar* file) override;
    void playSmiley(u32 slot, const WChar* text) override;
    void stopSmiley(u32 slot, const WChar* name) override;
    void finishSmiley(u32 slot, const WChar* name) override;
    void suppressSmileyGestures(u32 slot, bool on) override;
    StringId skeletonIdFromSlotId(u32 slot) override;
    u32 modelIndexFromSlotId(u32 slot) override;
    u32 modelIndexesInUse() override;
    u32 slotIdFromModelIndex(u32 index) override;
    u32 numModels() override;
    PixMaterial* modelMaterial(u32 model, StringId* name) override;
    void setTimer(u32 slot, double seconds) override;
    void cancelTimer(u32 slot) override;
    Triple* nodeOffsetFromOrigin(const WChar* joint, int kind) override;
    void setExclusionMode(int mode) override;
    void setStanding(u32 slot, bool standing, bool stand, bool revert) override;
    void moveAvatarToNode(u32 slot, const WChar* node, double x, double y, double z, double heading,
                          s64 steps) override;
    void returnAvatarToHomeNode(u32 slot, s64 steps) override;
    double nodeOffsetX(u32 slot) override;
    double nodeOffsetY(u32 slot) override;
    double nodeOffsetZ(u32 slot) override;
    void setExperienceIsHosted(bool hosted) override { experienceIsHosted_ = hosted; }
    void setExperienceRecordsMembershipInOidprops(bool on) override;
    void setMenuHidden(bool hidden) override;
    // The pilot's slot while the pilot sits there, else -1.
    int seatedPilotSlot() override;
    static constexpr u32 Hotspots = 8;
    static constexpr int MaxModels = 64;
    static constexpr int SmileyUnits = 16;
    struct Hotspot
    {
        bool configured = false;
        Triple centre{0, 0, 0};
        double radius = 0.0;
        double radiusSquared = 0.0;
        int visibility = 0;
    };
    const Hotspot& hotspot(u32 id) const { return hotspots_[id]; }
    s64 mouseIdleTime() const { return mouseIdleTime_; }
    // Chat balloons: the environment's ("accChatBalloons"), null when none; the advice this
    // experience gives them while the pilot sits in one of its slots (a seat's rider gets its
    // seat's visibility, another avatar inside a hotspot the hotspot's, else the non-member
    // value); a refresh at the next step.
    static constexpr s64 HotspotRefreshSteps = 15;
    PixAccChatBalloons* chatBalloons();
    PixAccChatBalloonVisibility* balloonAdvisor() { return &balloonAdvisor_; }
    int balloonAdvice(u64 doid);
    void requestBalloonRefresh() { balloonRefresh_ = true; }
    bool menuHidden() const { return menuHidden_; }

    // PixExperienceSlotGeometry.
    s64 cameraStep() override { return now(); }
    double cameraTime() override { return platformTime(); }
    int slotCount() override { return numSlots_; }
    Triple propRootPosition() override { return rootPosition_; }
    FastOri propRootOrientation() override { return rootOrientation_; }
    bool hasCompositeModel() override { return false; }
    bool modelJointOffsetPosition(const WChar* node, const Triple& offset, Triple* out) override;
    bool avatarJointOffsetPosition(int slot, const WChar* joint, const Triple& offset, Triple* out) override;
    bool avatarJointPose(int slot, const WChar* joint, Triple* position, FastOri* orientation) override;
    bool seatPosition(int slot, Triple* out) override;
    bool modelNodePosition(const WChar* node, Triple* out) override;
    Triple upAt(const Triple& where) override;
    PiWobAvatar* pilotAvatar() override;
    bool rayCast(const Triple& from, const Triple& to, Triple* hit) override;
    PixCameraAdvisorManager* cameraAdvisorManager() override;
    void setSlotWinkedOut(int slot, bool out) override;
    void cameraSequenceRunning(bool running) override;
    void cameraChanged(const WChar* name, int type) override;

    // For the slots.
    ExperienceSlot* slot(int index) { return index >= 0 && index < numSlots_ ? slots_[index] : nullptr; }
    const ExperienceServices& services() const { return services_; }
    PixExperienceController* controller() { return controller_; }
    // A call into the controller (under its guard); with mark, the camera choice is then looked
    // at again.
    void callController(const std::function<void(PixExperienceController*)>& call, bool mark = true);
    PixEnvironment* environment() const { return environment_; }
    u64 hostDoid() const { return hostDoid_; }
    bool experienceIsHosted() const { return experienceIsHosted_; }
    // The pilot's slot as set, seated or not (-1 none).
    int pilotSlotIndex() const { return pilotSlot_; }
    // The UI type of the camera in force.
    int cameraUiType() const { return cameras_.uiType(); }
    bool cameraReevaluation() const { return cameras_.reevaluation(); }
    void markCameraReevaluation() { cameras_.markReevaluation(); }
    ExperienceCameras& cameras() { return cameras_; }
    PixCameraAdvisor* cameraAdvisor() { return &cameras_; }
    // The spa leave controller this framework registered with, null while none.
    PixExperienceSpaLeaveController* spaLeaveController() const { return spaLeave_; }
    PixExperienceSpaLeaveControllerUser* spaLeaveControllerUser() { return this; }
    PixExperienceSlotGeometry* slotGeometry() { return this; }
    PixExperienceEmotionListener* emotionListener() const { return emotionListener_; }
    void setEmotionListener(PixExperienceEmotionListener* listener) { emotionListener_ = listener; }
    u32 diraType() const { return diraType_; }
    bool enabled() const { return enabled_; }
    bool isAutoChatGroup() const { return isAutoChatGroup_; }
    s64 now() const;
    double platformTime() const;
    // Every membership change on the source of truth.
    void setWarehouseSlot(int slot, u64 who, u64 step);
    void sendEvent(const ExperienceFrameworkDeve& event);
    void setPilotSlot(int slot);
    // Chat props.
    static constexpr double FlagHeadingDefault = 180.0;
    // 0 not running, 1 empty clone, 2 empty source of truth, 3 partly occupied, 4 full but joining,
    // 5 full and seated, 6 partly occupied and every taken slot joining.
    int conversationState();
    double fullSince() const { return fullSince_; }
    // The prop's centre and radius, or its no-prop area: 0 in conversation states 3 to 5, else 1.
    int conversationCentre(Triple* centre, double* radius);
    int noPropArea(Triple* centre, double* radius);
    bool isPositionBlocked(const Triple& position, double margin);
    // Where the conversation flag stands over the prop.
    bool conversationFlagPose(Triple* position, double* heading);
    // Places the prop between two avatars starting a conversation (the pose into position and
    // orientation): 0 placed, 1 when the model lacks the no-prop area, 3 when there is no ground
    // within 4.0 or no free place; another refusal of the checker is passed on.
    static constexpr double PlaceGroundProbe = 15.0;
    static constexpr double PlaceGroundReach = 4.0;
    static constexpr int PlacePasses = 3;
    static constexpr int PlaceMaxColliders = 64;
    static constexpr double PlacePushClearance = 0.05;
    // The prop meets every kind of collider as it is placed.
    static constexpr u32 PlaceCollisionClass = 1;
    int placeBetween(u64 a, u64 b, PixExperiencePlacementChecker* checker, Triple* position, FastOri* orientation);
    // Places the hosting object (the object given as user) through its editable face: "posOrDel"
    // the position, "heading" the orientation's heading against the world compass there. False
    // when the user has no such face or refuses a value.
    bool placeOwner(const Triple& position, const FastOri& orientation);
    // The prop's presence, registered with the presence directory while a conversation goes on
    // (states 3 to 5); null while not registered.
    PiWobPresence* propPresence() { return &presence_; }
    bool presenceRegistered() const { return presenceNode_ != nullptr; }
    void refreshPresenceRegistration();
    // The chat-group face, null unless the experience is an automatic chat group.
    PixChatgroupProvider* chatgroupProvider() { return isAutoChatGroup_ ? &chatgroup_ : nullptr; }
    // The prop's "Join" interaction.
    PiWobInteractable* joinInteraction() { return &join_; }
    void requestJoinAutoChatGroup(u64 avatar, u32 delay);
    void requestLeaveAutoChatGroup(u64 avatar);
    // The place of a slot in the seat map, -1 none.
    int placeOfSlot(int slot) const;
    // A chat-prop layout node: "slot%dp%02d" of count (at least 2) and place.
    s32 layoutNode(int count, int place);

    // Notifications from the slots.
    void notifyStartJoin(int slot, u64 avatar, bool pilot);
    void notifyLeave(int slot, u64 avatar, bool pilot);
    void notifyMoveComplete(int slot, u64 avatar, bool pilot);
    // A slot finished a join.
    void onSlotJoined(int slot, u64 avatar, bool pilot, bool quiet);
    // The tip telling the user how to leave, shown once his avatar rides a seat and taken away
    // when no seat holds him; its key, -1 none.
    void showLeaveHelperTag();
    // In a chat group, a user whose cursor is in action mode is told that Ctrl leaves it.
    void tellHowToLeaveChatGroup(u64 avatar);
    int helperTag() const { return helperTag_; }
    void resetAvatarGenericData(int slot);
    const ExperienceWarehouse& warehouse() const { return warehouse_; }
    const ExperienceGaze& gaze() const { return gaze_; }
    int scriptFailures() const { return scriptFailures_; }
    int exclusionMode() const { return exclusionMode_; }

    // Membership.
    static constexpr double SecondsBetweenOidpropSync = 10.0;
    static constexpr double FirstOidpropSyncSeconds = 0.1;
    void setOidpropLocation(u64 doid, const WChar* path);
    void maybeSyncMembershipWithOidprops();
    u64 calculateHostDoid();
    void addToBannedListSobOnly(u64 doid);
    bool isOnBannedListSobOnly(u64 doid);

private:
    // Some slot's member (set, perhaps not yet seen by its slot) names the avatar.
    bool namedInAMember(u64 who) const;
    ~ExperienceFramework1() override;


    // The domain of the script holder or the user ended: the framework lets both go, releases
    // itself and ends its own domain.
    void onWatchedFidTerminated() override;

    // PixExperienceScriptLoadUser.
    void onScriptLoaded() override;
    void onScriptLoadFailed() override;
    void onScriptReloaded() override;

    void recomputeSlots();
    void removeSlot(int index);
    void loadScript();
    void dropController();
    void installController(PixExperienceController* controller);
    void readGaze();
    void memberChanged(u32 code);
    void reportPilotGenericData();
    void sendPilotGenericData();
    void sendPendingState();
    void notifyController(const auto& call);
    void removeMember(const ExperienceFrameworkRemove& remove, u64 sender);
    void startOidpropFetch();
    void cancelOidprops();
    void startRequest(PixTaskRequest* request, PixRequester* requester);

    // Completion of one kind of oidprop request.
    class OidpropRequester final : public PixRequester
    {
    public:
        enum Kind { Main, Validating, Write };
        OidpropRequester(ExperienceFramework1* owner, Kind kind) : owner_(owner), kind_(kind) {}
        void onRequestComplete() override { owner_->oidpropRequestDone(kind_, true, 0, nullptr); }
        void onRequestError(int code, const WChar* text) override { owner_->oidpropRequestDone(kind_, false, code, text); }

    private:
        ExperienceFramework1* owner_;
        Kind kind_;
    };
    void oidpropRequestDone(OidpropRequester::Kind kind, bool ok, int code, const WChar* text);

    ExperienceServices services_;
    PixExperienceEmotionListener* emotionListener_ = nullptr;
    PixSubthobUser* user_ = nullptr;
    FidTerminationWatch holderWatch_;
    FidTerminationWatch userWatch_;
    PixEnvironment* environment_ = nullptr;
    PixExperienceModel* model_ = nullptr;
    PixExperienceScriptHolder* scriptHolder_ = nullptr;
    PixExperienceController* controller_ = nullptr;
    u64 doid_ = 0;
    u32 diraType_ = 0;
    u8 partId_ = 0;
    u32 recordCodeBase_ = 0;
    u64 ownerDoid_ = 0;
    u64 hostIdentifier_ = 0;
    double ownerValue_ = 0.0;
    int carriedState_ = 1;
    bool rootMoved_ = false;
    bool slotMapRecompute_ = false;
    Triple rootPosition_{0, 0, 0};
    FastOri rootOrientation_{0, 0, 0, 1};
    bool enabled_ = false;
    bool configChanged_ = false;
    bool isAutoChatGroup_ = false;
    bool rebuilding_ = false;

    std::array<ExperienceSlot*, ExperienceMaxSlots> slots_{};
    int numSlots_ = 0;
    int pilotSlot_ = -1;
    int helperTag_ = -1;
    void removeHelperTag();

    ExperienceWarehouse warehouse_;
    ExperienceEditable editable_{this};
    std::array<u32, ExperienceGenericCount> reportedExperienceData_{};
    std::array<std::array<u32, ExperienceGenericCount>, ExperienceMaxSlots> localAvatarData_{};
    std::array<bool, ExperienceGenericCount> pilotDirty_{};
    bool pilotAnyDirty_ = false;
    bool pilotSendPending_ = false;
    s64 pilotLastSend_ = -1;

    std::u16string scriptName_;
    bool scriptLoaded_ = false;
    bool scriptLoading_ = false;
    int scriptFailures_ = 0;
    ExperienceGaze gaze_;
    int nonmemberBalloonVisibility_ = 0;
    bool balloonRefresh_ = false;
    s64 lastBalloonRefresh_ = 0;
    void refreshBalloons();
    class BalloonAdvisor final : public PixAccChatBalloonVisibility
    {
    public:
        explicit BalloonAdvisor(ExperienceFramework1* owner) : owner_(owner) {}
        int balloonVisibility(u64 doid) override { return owner_->balloonAdvice(doid); }

    private:
        ExperienceFramework1* owner_;
    };
    BalloonAdvisor balloonAdvisor_{this};
    int exclusionMode_ = 0;

    std::map<u64, double> banned_;
    u64 hostDoid_ = 0;
    int hostSlot_ = -1;
    bool experienceIsHosted_ = false;
    bool recordsMembership_ = false;
    u64 oidpropDoid_ = 0;
    std::u16string oidpropPath_;
    OidpropRequester mainRequester_{this, OidpropRequester::Main};
    OidpropRequester validRequester_{this, OidpropRequester::Validating};
    OidpropRequester writeRequester_{this, OidpropRequester::Write};
    PixTaskRequest* mainRequest_ = nullptr;
    PixTaskRequest* validRequest_ = nullptr;
    PixTaskRequest* writeRequest_ = nullptr;
    PixOidpropSubtree* mainSubtree_ = nullptr;
    PixOidpropSubtree* validSubtree_ = nullptr;
    PixOidpropSubtree* mainResult_ = nullptr;
    PixOidpropSubtree* validResult_ = nullptr;
    double syncAt_ = 0.0;
    bool syncRequested_ = false;
    bool versionWritten_ = false;
    double previousStepTime_ = 0.0;
    double fullSince_ = 0.0;
    ExperienceCameras cameras_{this};
    std::array<Hotspot, Hotspots> hotspots_{};
    bool hotspotsConfigured_ = false;
    s64 mouseIdleTime_ = 0;
    bool menuHidden_ = false;
    int savedLabelMode_ = 0;
    int numModels_ = -1;
    Triple nodeOffset_{0, 0, 0};

    PixExperienceSpaLeaveController* spaLeave_ = nullptr;
    void endSpaLeaveRegistration();
    // PixExperienceSpaLeaveControllerUser.
    void spaLeave() override;
    void spaLooksChangeCameraCut(int value) override;

    PixAccExperienceControls* controlsOf(u32 slot);
    void withControls(u32 slot, const std::function<void(PixAccExperienceControls*)>& call);
    void pilotLooksAt(const Triple& point);

    // The chat prop's presence: the prop centre and its radius plus 0.35, the root orientation.
    class PropPresence final : public PiWobPresence
    {
    public:
        explicit PropPresence(ExperienceFramework1* owner) : owner_(owner) {}
        void* presenceQueryInterface(const StringId& name, s32 index) override;
        u64 presenceDoid() override { return owner_->doid_; }
        u64 presenceCurrentStep() override { return static_cast<u64>(owner_->now()); }
        u64 presenceStep() override { return static_cast<u64>(owner_->now()); }
        int presencePositionAt(u64 step, Triple* position, double* radius) override;
        int presenceOrientationAt(u64 step, FastOri* orientation) override;
        Triple presencePosition() override;

    private:
        ExperienceFramework1* owner_;
    };
    // The chat prop's chat-group face: joins and leaves go to the source of truth as events.
    class ChatgroupFace final : public PixChatgroupProvider
    {
    public:
        explicit ChatgroupFace(ExperienceFramework1* owner) : owner_(owner) {}
        int chatgroupState() override { return owner_->conversationState(); }
        bool isChatgroupMember(u64 doid) override;
        u64 chatgroupDoid() override { return owner_->doid_; }
        const WChar* chatgroupName() override { return u"ExperienceFramework1"; }
        int placeBetween(PixChatgroupParticipant* a, PixChatgroupParticipant* b, PixChatgroupPlacementChecker* checker,
                         Triple* position, FastOri* orientation) override;
        int placeOwner(const Triple& position, const FastOri& orientation) override
        {
            return owner_->placeOwner(position, orientation) ? 0 : 1;
        }
        int conversationCentre(Triple* centre, double* radius) override { return owner_->conversationCentre(centre, radius); }
        int noPropArea(Triple* centre, double* radius) override { return owner_->noPropArea(centre, radius); }
        void requestJoin(PixChatgroupParticipant* participant, u32 delay) override;
        void requestLeave(PixChatgroupParticipant* participant) override;
        double fullSince() override { return owner_->fullSince_; }
        u32 participantCount() override { return owner_->warehouse_.slotMap.inUse; }
        PixChatgroupParticipant* nthParticipant(u32 place) override;
        bool isParticipant(PixChatgroupParticipant* participant) override;
        u32 slotCount() override { return static_cast<u32>(owner_->numSlots_); }

    private:
        ExperienceFramework1* owner_;
    };
    ChatgroupFace chatgroup_{this};
    // The prop's one interaction: a join for an avatar some slot takes, sent to the source of truth.
    class JoinFace final : public PiWobInteractable
    {
    public:
        static constexpr double ApproachAvailable = 0.1;
        static constexpr double ApproachOther = 0.2;
        explicit JoinFace(ExperienceFramework1* owner) : owner_(owner) {}
        int numInteractions(PiWobAvatar* avatar) override;
        StringId interaction(int index, PiWobAvatar* avatar, bool* shown) override;
        bool executeNthInteraction(int index, PiWobAvatar* avatar) override;
        bool executeNamedInteraction(const StringId& name, PiWobAvatar* avatar) override;
        void* interactableQueryInterface(const StringId& name, s32 index) override;
        int defaultInteraction(PiWobAvatar* avatar) override { return available(avatar) ? 0 : -1; }
        StringId highlightTitle(int index, PiWobAvatar* user) override;
        bool highlightAnchor(int mode, PixWobHighlightContext* context, Triple* point) override;
        // Whether some slot takes the avatar's rider (asked with step 0) while operating.
        bool available(PiWobAvatar* avatar);

    private:
        u64 avatarDoid(PiWobAvatar* avatar);
        ExperienceFramework1* owner_;
    };
    class AdjustmentAdvisor final : public PixWobPositionAdjustmentAdvisor
    {
    public:
        explicit AdjustmentAdvisor(ExperienceFramework1* owner) : owner_(owner) {}
        bool isPositionBlocked(const Triple& position, double margin) override
        {
            return owner_->isPositionBlocked(position, margin);
        }

    private:
        ExperienceFramework1* owner_;
    };
    JoinFace join_{this};
    AdjustmentAdvisor adjustmentAdvisor_{this};
    static constexpr double PresenceRadiusExtra = 0.35;
    PropPresence presence_{this};
    WobPresenceNode* presenceNode_ = nullptr;
    Triple presenceCentre_{0, 0, 0};
    double presenceRadius_ = -1.0;
    void dropPresenceRegistration();

    void remapSlot(int slot, u64 who, u64 step);
    void recomputeSlotMapHeights();
    double placeHeightOffset(int count, int place, u64 occupant);
    bool nearestSideContact(const Triple& centre, double radius, const Triple& up, RovivContactSlot* out);
    bool nodeWorld(s32 node, Triple* position, FastOri* orientation);
    bool areaOf(const WChar* centreNode, const WChar* radiusNode, Triple* centre, double* radius);
    void propBounds(Triple* centre, double* radius);
};

// A new framework, Frozen.
ExperienceFramework1* NewExperienceFramework1();
