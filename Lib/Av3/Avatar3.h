// The avatar world object "Avatar3": the source of truth of one user's avatar on the host that owns
// it, a clone everywhere it is seen, and in the user's own client also the pilot's avatar. It keeps
// the avatar's state table, routes the three kinds of received records to its parts, answers the
// interface look-up, steps its parts, and keeps privileges, options and messages to the pilot.
#pragma once

#include "Av3/Av3SkeletonDescription.h"
#include "Av3/Avatar3AssetNames.h"
#include "Av3/Avatar3Body.h"
#include "Av3/Avatar3Collisions.h"
#include "Av3/Avatar3Camera.h"
#include "Av3/Avatar3Dasp.h"
#include "Av3/Avatar3DrawState.h"
#include "Av3/Avatar3ExperienceControls.h"
#include "Av3/Avatar3InputRouter.h"
#include "Av3/Avatar3PilotKeys.h"
#include "Av3/Avatar3Orientation.h"
#include "Av3/PixHumanoid.h"
#include "Av3/Avatar3HeadsetGuiManSource.h"
#include "Av3/Avatar3Interactions.h"
#include "DummyDira/DummyDiraManager.h"
#include "GameKitApi/PixGameKitVehicleControls.h"
#include "Som/SomViewable.h"
#include "Av3/Avatar3ZoneRules.h"
#include "Acc/PixAccAvatarHelper.h"
#include "AccCommon/PoxAccEmotionParser.h"
#include "Av3/Av3AccGaze.h"
#include "Av3/PixAv3AnimatableSkeleton.h"
#include "Av3/PixAv3BrainUser.h"
#include "Av3/PixAv3GazeUser.h"
#include "Av3/PixMasterRootRelAnimPoseModifier.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "Broadcast/PoxBroadcaster1.h"
#include "Din/DinSlaveTemplate.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Emotion/EmotionInstance.h"
#include "Emotion/PixEmotionAdvisable.h"
#include "Emotion/PixMoodicloudGroup.h"
#include "Dira/PiDira.h"
#include "Dira/PoxSubthobMan.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PixActivityParticipant.h"
#include "ZoneApi/PixPlacesManager.h"
#include "HostApi/PiWobRider.h"
#include "HostApi/PixWobHumanoidAim.h"
#include "PermAvatar/PermAvatarHelper.h"
#include "Script/PixScriptEngine.h"
#include "Settings/ClientPreferencesManager.h"
#include "Skel/Skeleton.h"
#include "Script/ScriptValue.h"
#include "Skute/SkuteAggregateSkinHelper1.h"
#include "Swob/SwobInventory.h"
#include "Math/Triple.h"
#include "Roviv/PixRovivOrientedPointSource.h"
#include "Roviv/PixRovivPilotHostAddrSource.h"
#include "Roviv/RovivVsnCalc2.h"
#include "Tbuf/PiTbufSink.h"
#include "ZamtaRequestApi/Request.h"
#include "Viewer/PixViewer.h"
#include "Voice/PixVoiceWob.h"

#include <string>
#include <vector>

class AveAsset;
class Av3Brain;
class Avatar3LooksFace;
class Avatar3Edprops;
class Avatar3Accoutrements;
class Avatar3PobTasks;
class PixTeleportEffects;
class PixEmoticonAsset;
class PixGuiManEmotionsGui;
class PixSoundManager3;
class PixSoundSampleSource;
class Av3Skeleton;
class EmotionInstance;
class PixAv3Expressions;
class PixAv3Gaze;
class ImpSkuteAggregateSkin;
class PixAggregateSkinConfigAsset;
class PixSom;
class PoxPurgibleTexAssetHelper;
class PoxViewableHelper1;
class PiFxShadow;
struct SkuteAggregateSkinConfig;
class PixMaterial;
class PixRenderer;
class PoxRovivSimpleObject;
class PiDiraFactory;
class ContentVp1;
class PiTimeClock;
class PixAccAvatarTracker;
class PixCallManager;
class PixDataWarehouseFactSender;
class PixEnvironment;
class PixSysMesgSender;
class PixTaskRequest;
class PixOidpropSubtree;
class TravelZoneHelper;
class PixAvManClient;
class PoxHttpQuery;
struct RegisteredFactData;

constexpr const char16_t* Avatar3TypeName = u"Avatar3";
// Control channels: 0 the whole avatar, then the three joint sets and the upper body.
constexpr int Avatar3ControlChannels = 5;
// The frames an aimed object asks of the avatar's body beside its 32 joints: the aim frame (at the
// eyes) and the gun frame (at the root joint), both turned as the body faces.
constexpr u32 Avatar3AimJoint = 64;
constexpr u32 Avatar3GunJoint = 65;
// Bits 2 to 8: privileges every avatar has.
constexpr u64 Avatar3DefaultPrivileges = 0x1FC;
// A pilot host address that names no host (port 0xFFFF, address 0).
constexpr u64 Avatar3UnknownPilotHostAddr = RovivPilotHostAddrNoPilot;

// The heading that faces back along a heading (degrees).
double Avatar3OppositeHeading(double heading);
// A non-empty run of decimal digits that fits 64 bits.
bool Avatar3ParseDecimal(const WChar* text, u64* out);

// An emotion asked for by name (the avatar helper's first form).
struct Av3EmotionRequest
{
    const WChar* name = nullptr;
    u32 code = 0;
    u64 targetDoid = 0;
    u64 startDelay = 0;
    // Steps within which the emotion's assets must load; 0: no limit.
    u64 loadingTimeout = 0;
    u32 duration = 0;
    u32 mask = 4095;
    float scales[2] = {1.0f, 1.0f};
    bool kindFlag = false;
    const WChar* secondName = nullptr;
    // The name is one of the code's own (the helper's gift box), not from chat or an event: it is
    // not held to the asset-name check.
    bool builtInName = false;
};

// Whether a name from chat or an event may name an emotion asset: no "..", no absolute or drive
// form, no backslash, no control character.
bool Avatar3EmotionNameSafe(const WChar* name);
struct EmotionStartInfo;
// The start of a named emotion at physics step p for the avatar of that doid and privileges;
// false when it is not to be started.
bool Avatar3EmotionStart(const Av3EmotionRequest& request, u64 p, u64 doid, u64 privileges, EmotionStartInfo* out);
// The "recognize" gesture at physics step p towards the avatar the gaze joins (kind: the gaze's
// temporary-join notice, taken as the start's mode).
void Avatar3RecognizeStart(u64 p, u64 doid, int kind, EmotionStartInfo* out);
// A start by code at physics step p in a mode (4 stop, 3 finish); with a name, code 668 with the
// name as its second name (false when the name is not safe).
void Avatar3CodeEmotionStart(u64 p, u32 code, int mode, EmotionStartInfo* out);
bool Avatar3NamedEmotionStart(u64 p, const WChar* name, int mode, EmotionStartInfo* out);
// What the avatar helper is given for a chat entry that advised text calls: the entry's emotion
// (its expansion) and settings, the parser's flag unless the entry forbids it, no target, and the
// text as second name.
AccChatEmotion Avatar3ChatEmotionOf(const AccEmoticonNode& entry, bool flag, const WChar* text);

// A listener of an avatar's effective privileges.
class PixWobAvatarPrivilegesNotify
{
public:
    virtual void privilegesChanged(u64 privileges) = 0;

protected:
    ~PixWobAvatarPrivilegesNotify() = default;
};

// Where the avatar's state-record, event and animation members go whose handlers belong to faces
// that are not built yet; each call names its handler.
enum class Avatar3Hook : u32
{
    LooksEvent,            // deve 127
    ActivatablePob,        // deve 102
    LooksChangeFocus,      // danim 35 on a replica that is not the pilot's
    LooksMember,           // members 39-41, 43, 50-58 changed
    EverythingLoaded,      // a loading step found everything necessary loaded: body focus, chat emotions
    Count
};
const char* Avatar3HookName(Avatar3Hook hook);

class Avatar3 final : public PiDira,
                      public PiWobAvatar,
                      public PixSubthobUser,
                      private PiTbufSink,
                      private PixDinSlaveUser,
                      private PixAv3CameraSubject,
                      private PixScriptEngineUser,
                      private PixAv3AssetNameSource,
                      private PixClientPreferencesNotify,
                      private PixRovivPilotHostAddrSource,
                      private PixRovivOrientedPointSource,
                      private PixAv3BrainUser,
                      private PixAvManClientXmlUser,
                      private PixSkuteAggregateSkinReadyUser,
                      private PixSkeletonAnimator,
                      private PixViewable,
                      private PixAv3AnimatableSkeleton,
                      private PixAv3GazeUser,
                      private PixMasterRootRelAnimPoseModifier,
                      private PixSkeletonControlPoints,
                      private PixAv3InputOwner,
                      private PixAv3InteractionsSubject,
                      private PixAv3ZoneRulesHost,
                      private PixAv3HeadsetOwner,
                      private PixAv3OrientationHost,
                      private PixBroadcastListener
{
public:
    Avatar3();
    ~Avatar3();
    Avatar3(const Avatar3&) = delete;
    Avatar3& operator=(const Avatar3&) = delete;

    // PiDira
    void setRunMode(int mode) override;
    int runMode() override { return runMode_; }
    // Also the pose modifier's look-up: the avatar's faces.
    void* getInterface(const StringId& name, int index) override;
    void setDoid(u64 doid) override;
    u64 doid() override { return doid_; }
    void setDiraType(u32 type) override;
    void setEnvironment(PixEnvironment* environment) override;
    unsigned daspPrettyPrint(char* buffer, int size, PoTbuf* state) override;
    unsigned daspPrettyParse(PoTbuf*& state, const char* text, int length) override;
    PiDobDaspSink* daspSink() override { return &daspIn_; }
    PiDobDeveSink* deveSink() override { return &deveIn_; }
    PiDobDanimSink* danimSink() override { return &danimIn_; }
    bool readyToGoOperating() override;
    int step() override;
    Name name() override;

    // PiWobAvatar
    u32 visibleStepNumber() override { return static_cast<u32>(physicsStep()); }
    // Pilot mode 2 when the address equals the environment's "localHostAddr", else 1.
    void setPilotMode(u64 pilotHostAddr, void* uiDistributor) override;
    int pilotMode() override { return pilotMode_; }
    u64 pilotHostAddr() override { return pilotHostAddr_; }
    // PixRovivPilotHostAddrSource: who pilots the avatar, for the brain and the colliding actor.
    u64 pilotHostAddr(s64) override { return pilotHostAddr_; }
    void* guiWindowManager() override { return guiWindowManager_; }
    void* uiDistributor() override { return uiDistributor_; }
    void setForcefield(bool on) override;
    // The forcefield state last shown to the user.
    bool forcefield() override { return shownForcefield_ != 0; }
    // "ForcefieldAllowed" at the avatar's place at the step, with the avatar and the zone there.
    bool canUseForcefield(s64 step) override;
    // The pilot's first-hit tag and, at most once every 60 steps, the forcefield's sound.
    void notifyLocalForcefieldStoppedDamage(const Triple& position, const Triple& direction) override;
    void setAutoChatGroup(bool on) override;
    bool autoChatGroup() override { return table_.autoChatGroupPresent && table_.autoChatGroup.on != 0; }
    u64 lastForcefieldSoundStep() const { return lastForcefieldSoundStep_; }

    // Login state: a change within 10 s of now is sent to every copy.
    void setLoginState(bool loggedIn, double when) override;
    bool loginState(double* when) override;
    // The pilot's "/p_login" object properties, asked for when the avatar becomes the pilot.
    void requestPilotOidprops();
    bool loginRequestOutstanding() const { return loginRequest_ != nullptr; }
    // Whether no optimistic dummy may stand in for the avatar (teleporting, logged out).
    bool hideDummyDira() const { return hideDummyDira_; }

    // Teleports, decided on the source of truth: 0 accepted, 1 refused.
    int tryTeleport(const Triple& position, s32 layer, double heading);
    // A vehicle control's move: a teleport half a second from now, without a departure record.
    void scheduleVehicleTeleport(const Triple& position, const FastOri& orientation);
    bool teleportPending() const { return pendingTeleport_; }
    const Triple& pendingTeleportPosition() const { return pendingPosition_; }
    u64 migrationHoldStep() const { return migrationHoldStep_; }
    s32 avatarLayer() const { return layer_; }
    // The migration hold of the ball step s, asked of the environment's dira manager (none: the
    // position is always the host's): the position to use, true while held.
    bool holdForMigration(s64 s, Triple* position, Triple* velocity);
    // Where an avatar teleporting to this one lands: 0 given, 1 refused.
    int teleportDestination(u64 requester, u32 flags, Triple* position, s32* layer, double* heading);
    // The world's "teleport" service: false when a request is outstanding or the last was made
    // 900 steps ago or less.
    bool gotoDestination(const Triple& position, double heading);
    bool gotoSafePlace();
    bool gotoInitialPlace();
    bool gotoPrevPlace();
    bool teleportRequestOutstanding() const { return teleportRequest_ != nullptr; }
    bool arrivalSoundDue() const { return arrivalSound_; }
    // The pilot's copy: the step that takes the departure's orientation (0: none).
    u64 teleportOutHoldStep() const { return teleportOutHoldStep_; }

    // The travel-zone rules of the source of truth, and its helper (none on a clone).
    Avatar3ZoneRules& zoneRules() { return zoneRules_; }
    TravelZoneHelper* travelZoneHelper() const { return travelHelper_; }
    // An activity zone or travel-zone rule sends the avatar out; honoured only during a check.
    void onParticipantEjected(const Av3Ejection& ejection) { zoneRules_.eject(ejection); }

    // Emotion starts given to the emotion instance's sink (none without an instance). Names that
    // contain "tchero", "tcbff", "tclaugh", "tcrules" or "tcshoot" need privilege bit 0. False when
    // nothing was started.
    bool startEmotionByName(const Av3EmotionRequest& request);
    // Code starts (mode 4 or 3) and the code-668 starts of a named second emotion.
    bool startEmotionCode(u32 code, int mode);
    bool startNamedEmotion(const WChar* name, int mode);
    // A start on the body (666), head (667) or stop (669) channel of the emotion sink; any other
    // code starts nothing.
    bool startEmotionOnChannel(u32 code, const WChar* name, s32 startOffset, u32 duration, u32 mask,
                               float scaleA, float scaleB, int mode);

    // The avatar helper (the chat helper): a part of every avatar, operating while the avatar
    // operates, driving the avatar through its PixAccAvatarHelperUser face.
    PoxAccAvatarHelper* accHelper() const { return accHelper_; }
    // The controls an experience takes while the avatar sits in one of its seats.
    Avatar3ExperienceControls& experienceControls() { return experienceControls_; }
    // The helper's hold test: true while it holds its watched target.
    bool helperHoldsWatchedTarget();
    // The skeleton's chat-emotion table, asked for on first need through the environment's
    // "emoticonAssetManager" and then kept (null while there is none: asked again next time).
    PixEmoticonAsset* chatEmotionTable();
    // The chat emotions offered in the emotions bar on the pilot's own avatar: one bank holding
    // each emotion of the table with its chat texts. Registering again while registered does
    // nothing; a withdrawal that checks keeps a registration whose table name still holds.
    void registerChatEmotions();
    void withdrawChatEmotions(bool check);
    // The emotions bar's bank of the registration (GuiManEmotionsNone: none).
    u32 chatEmotionsBank() const { return chatEmotionsBank_; }
    bool chatEmotionsPending() const { return chatEmotionsPending_; }
    // Chat text as the avatar parses it (its PixAccEmotionParser face): the flag is set when the
    // whole-avatar controller's advisor allows no smiley gestures.
    const AccEmoticonNode* parseChatEmotion(const WChar* word, bool* flag, bool restricted);
    // Advice of an emotion (the PixEmotionAdvisable face): an advisor (null: none) may advise
    // while the whole-avatar controller offers no advisor or offers that one; otherwise only once
    // the avatar has a physics step and, for a start with gestures, when the advisor itself agrees
    // at that step. False when nothing was started.
    bool adviseEmotion(PixEmotionAdvisor* advisor, const EmotionStartInfo& start);
    // Advice by text: the chat emotion the text calls, given to the avatar helper as chat would.
    // False when the text calls none.
    bool adviseEmotionText(const WChar* text);

    // A click ray from a to b against the body's collision cylinder at the physics step.
    bool clickTest(const Triple& a, const Triple& b, Triple* point);

    // The headset's notifier source while operating (null otherwise).
    Avatar3HeadsetGuiManSource* headsetSource() { return runMode_ == RunModeOperating ? &headsetSource_ : nullptr; }

    // The in-world call status the call client shows.
    int callStatus() const { return callStatus_; }
    void setCallStatus(int status) { callStatus_ = status; }
    void setLotPreVis(bool flag, double value, int extra) override
    {
        lotPreVis_ = flag;
        lotPreVisValue_ = value;
        lotPreVisExtra_ = extra;
    }
    bool lotPreVis() override { return lotPreVis_; }
    void setLotPreVisFlash(bool flag, double value, int extra) override
    {
        setLotPreVis(flag, value, extra);
        lotPreVisFlash_ = flag;
    }
    bool lotPreVisFlash() override { return lotPreVisFlash_; }
    double lotPreVisValue() const { return lotPreVisValue_; }
    int lotPreVisExtra() const { return lotPreVisExtra_; }
    void hideForOneStep() override { drawState_.hideForOneStep(); }
    bool hiddenLocally() override { return drawState_.hidden(); }
    // A frame of the viewer: false when the avatar draws nothing this frame.
    // The frame also tells the input sources whose key claims changed.
    bool beginDrawFrame()
    {
        input_.notifyChangedSlots();
        return !drawState_.skipFrame();
    }
    Avatar3DrawState& drawState() { return drawState_; }
    // The sound manager taken when operating starts (with or without a viewer), and the collision
    // sound made from it ("Av/vehicle_hit.ogg", 3-D); both none outside an operating period.
    PixSoundManager3* soundManager() const { return soundManager_; }
    PixSoundSampleSource* collisionSoundSource() const { return collisionSound_; }
    // The viewable of a shown avatar for its operating period ("avatar", 5 subviewables, the body's
    // enabled), registered with the process's viewer; null without a viewer.
    PoxViewableHelper1* viewableHelper() const { return viewable_; }
    // The ground shadow of the viewable (its second subviewable), placed each frame.
    PiFxShadow* groundShadow() const { return shadow_; }
    // The environment's "simpleShadowMode", read at the start of operation.
    bool simpleShadow() const { return simpleShadow_; }
    // The viewer's calls of a frame: the placement at the physics step, then the drawing.
    PixViewable* viewable() { return this; }
    // Draws the body of a frame at the placement: the skin at the skeleton's bind pose once it is
    // made, the bare skeleton on an ignored or skeleton-only avatar; false when nothing was drawn
    // (a hidden frame, the pilot's first-person view, or no skin yet: a cover-up frame passes).
    bool drawBody(PixRenderer* renderer, const Triple& position, const FastOri& orientation, u32 frame,
                  double distance);
    // The headset while the comm display is on, the eye monitor while the user is away, at the
    // head of the drawn pose placed as given (0.02 higher on a skeleton whose name begins with "f").
    void drawHeadModels(PixRenderer* renderer, const Triple& position, const FastOri& orientation);
    // The pilot's own avatar seen from inside.
    bool firstPerson() const { return Avatar3FirstPerson(pilotMode_, camera_.view(), camera_.camera() != nullptr); }
    void setAvatarIsBeingIgnore(bool flag) override;
    bool avatarIsBeingIgnored() const { return ignored_; }
    void privileges(u32 (&words)[2]) override;
    void addWobAvatarPrivilegesNotify(void* listener) override
    {
        addPrivilegesNotify(static_cast<PixWobAvatarPrivilegesNotify*>(listener));
    }
    void removeWobAvatarPrivilegesNotify(void* listener) override
    {
        removePrivilegesNotify(static_cast<PixWobAvatarPrivilegesNotify*>(listener));
    }
    bool locallyAvailable() override { return !table_.afwDisplayPresent || table_.afwDisplay == 0; }
    bool stepInParkingBrakeRange(s64 step) override
    {
        return step > 0 && static_cast<u64>(step) >= parkingBrakeStart_ && static_cast<u64>(step) < parkingBrakeEnd_;
    }
    bool canControlMusic() override { return (effectivePrivileges() >> 18) & 1; }
    bool canHearMusic() override;
    bool isSpeakingDisplay() override { return speaking_; }
    PiWobInteractable* avatarDefaultInteractions() override { return &interactions_; }
    // The pilot's input: tools, user-interface sources and the event sink.
    Avatar3InputRouter& input() { return input_; }
    Avatar3PilotKeys& pilotKeys() { return pilotKeys_; }
    // The item verb event (102) to the source of truth.
    void sendActivatablePobDeve(u64 poid, const WChar* verb) override;
    void onPobOwnershipLost(u64 poid) override;
    // The avatar's SwobInventory (what it carries).
    void* inventory() override { return inventory_; }
    // The avatar's PiWobPresence face.
    PiWobPresence* avatarMainPresence() override;

    // PixSubthobUser: the part list's user.
    void* queryInterface(const StringId& name, s32 index) override { return getInterface(name, index); }

    // Privileges and options.
    u64 effectivePrivileges();
    // True with the end time when the bit is not granted and a suspension for it is recorded.
    bool privilegeSuspended(int bit, double* endTime) override;
    void setSuspension(u32 bit, u64 endTime, bool mark);
    void removeExpiredSuspensions();
    void addPrivilegesNotify(PixWobAvatarPrivilegesNotify* listener);
    void removePrivilegesNotify(PixWobAvatarPrivilegesNotify* listener);
    bool option(u32 n) const
    {
        return n < 32 && table_.privilegesPresent && ((table_.privileges.optionbits >> n) & 1) != 0;
    }
    // The pilot's avatar or the source of truth: the replicas that set the avatar's options.
    bool optionsLocal() const { return pilotMode_ == 2 || diraType_ == 1; }
    // Sends a dobOptions event to the source of truth.
    void setOption(u32 n, bool value);
    bool voiceAllowed(int kind);
    void voiceActive(double value);
    void voiceInactive();
    bool isVoiceActive() const { return voiceActive_; }

    // Messages to the pilot and facts.
    void sendMessageToPilot(const WChar* text, int type = 0);
    // At most once per 100 world steps.
    void sendThrottledMessage(const WChar* text);
    // A message through the world's "message" service (command "add", at the avatar's home); dropped
    // while one is outstanding, skipped without the environment's service-request client factory.
    void sendPilotMessageRequest(const Triple& position, double heading, const WChar* text, bool question,
                                 bool textAsGiven);
    bool messageRequestOutstanding() const { return messageRequest_ != nullptr; }
    // The last answer's "Result" (1 when the answer had none; -1 before any answer).
    int lastMessageResult() const { return lastMessageResult_; }
    // Where the first answer sends the avatar: stored with the request.
    const Triple& messagePosition() const { return messagePosition_; }
    double messageHeading() const { return messageHeading_; }
    void sendFact(const RegisteredFactData* fact, PoxHttpQuery* query);

    // The five control channels (0: the whole avatar).
    DinSlaveTemplateHelper& controlChannel(int n) { return channels_[n]; }
    // The details of the requests of a channel (0: the whole-avatar controller), asked by step.
    void setChannelDetails(int channel, PixDinDetailsLookup* details) { channelDetails_[channel] = details; }
    void setControllerDetails(PixDinDetailsLookup* details) { setChannelDetails(0, details); }
    bool isLoginPilot();
    void* controllerInterface(const StringId& name, int index);
    // A face of the object controlling the channel at the step, or null.
    void* channelInterface(int channel, s64 step, const StringId& name, int index = 0);

    // Poses the avatar at step s: the brain, then the lower-body, upper-body and head controllers,
    // each over its joints (visible step V for the upper body and head).
    void pose(s64 s, double t, SkeletonPose* pose);
    // The skeleton's animator: the pose at step s placed at the body's position and orientation
    // there, its root joint at its bind place moved by the pose's root offset.
    void animatePose(s64 s, double timeLimit, SkeletonPose* pose) override;
    // After posing: the gaze turns the neck and head of the skeleton-space pose at step s, the
    // joints below them follow.
    void modifyPose(s64 s, SkeletonPoseResult* pose) override;
    // The skeleton's pose at the physics step P as drawn: modified once per step; null without a
    // step or a loaded skeleton.
    const SkeletonPoseResult* posedSkeleton();
    PixAv3Gaze* gaze() const { return gaze_; }
    PixAv3Expressions* expressions() const { return expressions_; }
    // The 14 humanoid points: "LeftHand" to "Pelvis", by index.
    static int HumanoidPointIndex(const WChar* name);
    void setVisibleStep(s64 v) { visibleStep_ = v; }
    // The visible step V: the step the body's version calculator presents the avatar at while it
    // operates (the one set, when set); 0 when unknown.
    s64 visibleStepV();
    bool headControlled() const { return headControlled_; }
    bool upperBodyAllowed() const { return upperBodyAllowed_; }
    s64 stepBeingPosed() const { return posingStep_; }

    // The step's clock steps and the physics step P.
    s64 worldStep() const;
    u64 physicsStep() const;
    void setPhysicsStepSource(PixDinStepSource* source) { physicsSteps_ = source; }

    // The orientation by step, its goal orientation and the orientation advice.
    Avatar3Orientation& orientation() { return orientation_; }

    // The camera advice and views.
    Avatar3Camera& camera() { return camera_; }
    // The presence the avatar is displayed at (its physics body's, with the collision offset).
    void setDisplayedPresence(PiWobPresence* presence) { displayedPresence_ = presence; }
    // The presence the avatar is drawn and followed at: the one handed in, else its own displayed one.
    PiWobPresence* displayedPresence()
    {
        return displayedPresence_ != nullptr ? displayedPresence_ : collisions_.displayed();
    }

    // The skeleton's script configuration: requested from the avatar's script engine once the
    // skeleton has loaded; a result that is a table sets what it holds.
    void requestScriptConfiguration(const WChar* skeletonName);
    void applyScriptConfiguration(const ScriptValue& result);
    void setScriptEngine(PixScriptEngine* engine) { scriptEngine_ = engine; }
    PixScriptEngine* scriptEngine() const { return scriptEngine_; }
    bool scriptRequested() const { return scriptRequest_ != nullptr; }
    const ScriptValue& speechConfiguration() const { return speech_; }
    // "av/<skeleton>/avtuningconsts<skeleton>.zs", the name cut to 128 characters.
    static std::u16string ScriptPath(const WChar* skeletonName);

    // The skeleton-specific asset names.
    Avatar3AssetNames& assetNames() { return assetNames_; }

    // A source of truth sends the members posted to be sent (the step does this after its parts).
    void flushState();
    // The looks face: reading, change requests, spa doid, listeners and body focus.
    Avatar3LooksFace& looks() { return *looks_; }
    // The editable properties.
    Avatar3Edprops& edprops() { return *edprops_; }
    // What the avatar wears.
    Avatar3Accoutrements& accoutrements() { return *accoutrements_; }
    // The items acting on the avatar.
    Avatar3PobTasks& pobTasks() { return *pobTasks_; }
    using PiWobAvatar::onActivePobRequestsAction;
    using PiWobAvatar::onActivePobRequestsActionSobHack;
    using PiWobAvatar::onProductAction;
    // An item's script asks for a verb: the source of truth carries it out, a copy sends it there.
    void onActivePobRequestsAction(const WChar* verb, const ScriptValue& item, u64 poid);
    // Only the source of truth acts: it sends the event and carries the verb out.
    void onActivePobRequestsActionSobHack(const WChar* verb, const ScriptValue& item, u64 poid);
    // A product tried on for length seconds from step.
    void onProductAction(u64 step, const WChar* verb, u64 pid, u32 length);

    // What the tests and the later faces read.
    Avatar3DaspTable& stateTable() { return table_; }
    u32 diraType() const { return diraType_; }
    u32 hookCalls(Avatar3Hook hook) const { return hookCalls_[static_cast<u32>(hook)]; }
    double commDisplayTime() const { return commDisplayTime_; }
    u64 afwDisplayCount() const { return afwDisplayCount_; }
    int startCount() const { return startCount_; }
    // Registered with the process's broadcaster while operating.
    bool listensToBroadcasts() const { return broadcastNode_ != nullptr; }
    int resetCount() const { return resetCount_; }
    Av3Brain* brain() { return brain_; }
    // The physics body: one ball of the avatar's size in its own physics root, walked by the brain.
    PoxRovivSimpleObject* body() { return body_; }
    // The collision, target and colliding-actor faces of the body, with its colliding-actor helper.
    Avatar3Collisions& collisions() { return collisions_; }
    // The skeleton's proportions, as a loaded skeleton gives them: the body's length for the
    // collision and target tests, and the bind places of the joints an aimed object asks for.
    void setSkeletonDescription(const Av3SkeletonDescription& description);
    double bodyLength() const { return bodyLength_; }
    // The upright cylinder at a step (false when the body's position at the step is unknown).
    bool bodyShapeAt(s64 step, Avatar3BodyShape* shape);
    // The body's position, velocity and the brain's facing at a step (false when the step is unknown).
    bool bodyAt(s64 step, Triple* position, Triple* velocity);
    u32 everythingLoadedCountdown() const { return loadedCountdown_; }
    // Starts the everything-necessary-loaded countdown; when it runs out the cover-up is forced.
    void startEverythingLoadedCountdown(u32 steps) { loadedCountdown_ = steps; }
    // The skin is rebuilt six steps from now.
    void scheduleSkinRebuild();
    // The skin helper could not load a garment of skin s: the skin falls back to its skeleton's
    // default clothes and is rebuilt; when it already wore them the avatar stays as it is.
    void clothingNotFound(int skin);
    bool everythingLoaded() const { return everythingLoaded_; }
    // Skeleton and skin loading.
    bool skeletonLoaded() const { return skeletonLoaded_; }
    // Skin 2 named "skeleton": ready without a skin.
    bool skeletonOnly() const { return skeletonOnly_; }
    Av3Skeleton* skeleton() const { return skeleton_; }
    const Av3SkeletonDescription& skeletonDescription() const { return description_; }
    const SkuteAggregateSkinConfig* aggregateSkinConfig() const { return skinConfig_; }
    SkuteAggregateSkinHelper1* skinHelper() const { return skinHelper_; }
    ImpSkuteAggregateSkin* aggregateSkin() const { return skin_; }
    // The emotions of a shown avatar during an operating period (null without the environment's
    // "emotionInstanceFactory").
    EmotionInstance* emotionInstance() const { return emotion_; }
    // The skeleton the emotions' clouds launch from: the humanoid points by name.
    PixSkeletonControlPoints* controlPoints() { return this; }
    // The "blush" weight's index among the instance's time-varying weights (-1: none).
    int blushIndex() const { return blushIndex_; }

    // What the last released skin or helper gave up, for the next helper.
    PoxPurgibleTexAssetHelper* handOverValue() const { return handOver_; }
    const std::u16string& rememberedSkeleton() const { return rememberedSkeleton_; }
    PixMaterial* coverUpMaterial() const { return coverUpMaterial_; }
    PixMaterial* shadowMaterial() const { return shadowMaterial_; }
    PixSom* eyeMonitorModel() const { return eyeMonitor_; }
    PixSom* headsetModel() const { return headset_; }
    // Whether a piece every n steps (16, 32, 64: spread by doid; 4, 8, 128: by step) runs at step.
    static bool PeriodDue(u64 doid, s64 step, u32 n);
    // The pilot's zone where the body stands at the step: the This Place menu is told its activity
    // zone, the physical environment the zone's environment script and weather.
    void reportPilotZone(s64 step);
    // The pilot's in-world state (no out-of-world transition manager, or its state 2): on a
    // change the sources that claim steering keys are told.
    void stepInWorld();
    bool inWorld() const { return inWorld_; }

private:
    friend class Avatar3Collisions;
    friend class Avatar3ExperienceControls;
    friend class Avatar3LooksFace;
    friend class Avatar3Edprops;
    friend class Avatar3Accoutrements;
    friend class Avatar3PobTasks;

    class DaspIn final : public PiDobDaspSink
    {
    public:
        explicit DaspIn(Avatar3* a) : a_(a) {}
        bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) override;

    private:
        Avatar3* a_;
    };
    class DeveIn final : public PiDobDeveSink
    {
    public:
        explicit DeveIn(Avatar3* a) : a_(a) {}
        bool takeDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length) override;

    private:
        Avatar3* a_;
    };
    class DanimIn final : public PiDobDanimSink
    {
    public:
        explicit DanimIn(Avatar3* a) : a_(a) {}
        bool takeDanim(PoTbuf* buffer, u32 offset, u32 length) override;

    private:
        Avatar3* a_;
    };
    class TableUser;
    struct NotifyNode;

    // PiTbufSink: the state table's flush.
    bool doTbuf(PoTbuf* tbuf) override;
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    // PixDinSlaveUser
    u32 slaveOperation(u32) override { return 0; }
    u64 slaveDoid() override { return doid_; }
    void slaveRefresh() override {}
    void requestEnded(DinSlaveRequest*) override {}
    void requestsChanged() override {}

    // PixAv3CameraSubject
    bool cameraSubjectAt(Triple* position, FastOri* orientation) override;
    Triple worldUpAt(const Triple& position) override;
    FastOri cameraGoalOrientation() override;
    void cameraViewChanged(int) override {}

    // PixAv3InputOwner
    void zoomRequest(s32 value) override;
    // The pilot's avatar advises its brain once per advice step.
    void orientationAdvice() override;
    void lookAround(const UiEvent&) override {}
    int outOfWorldTransitionState() override;
    PiWobPresence* actionKeyPresence() override { return displayedPresence(); }
    void* defaultToolInterface(const StringId& name, int index) override { return getInterface(name, index); }
    // PixAv3ZoneRulesHost
    u64 zoneRulesDoid() override { return doid_; }
    bool zoneRulesPositionAt(u64 step, Triple* position) override;
    void zoneRulesPlaceAt(u64 step, const Triple& position) override;
    void zoneRulesDetachAt(u64 step) override;
    Av3TravelZone travelZoneAt(const Triple& position) override;
    u64 travelZoneDoid(Av3TravelZone zone) override;
    bool hasTravelHelper() override { return travelHelper_ != nullptr; }
    bool travelCheckDue() override;
    bool noZoneOpen() override;
    bool travelRulesReady(Av3TravelZone zone) override;
    bool travelRulesAdmit(Av3TravelZone zone) override;
    Triple emergencySafePlace() override;
    void activityZoneCheck(const Triple& position) override;
    bool activityZoneRefuses(const Triple& position) override;
    bool landingRefused(const Triple& position) override;
    bool requestGotoDestination(const Triple& position, double heading) override { return gotoDestination(position, heading); }
    bool requestGotoSafePlace() override { return gotoSafePlace(); }
    bool requestGotoInitialPlace() override { return gotoInitialPlace(); }
    bool requestGotoPrevPlace() override { return gotoPrevPlace(); }
    void pilotMessage(const Triple& position, double heading, const WChar* text, bool question, bool textAsGiven) override
    {
        sendPilotMessageRequest(position, heading, text, question, textAsGiven);
    }
    void throttledMessage(const WChar* text) override { sendThrottledMessage(text); }
    void cancelPilotMessage() override { cancelMessageRequest(); }
    void ejectedFromTravelZoneFact(u64 oldZone, u64 newZone) override;
    void makeOrReleaseTravelHelper();
    // PixAv3HeadsetOwner
    PiWobPresence* headsetPresence() override { return displayedPresence(); }
    u64 headsetStep() override { return physicsStep(); }
    // PixAv3InteractionsSubject
    u64 interactionsDoid() override { return doid_; }
    PixEnvironment* interactionsEnvironment() override { return environment_; }
    PixAvatarDirectory* interactionsDirectory() override;
    void* interactionsInterface(const StringId& name, int index) override { return getInterface(name, index); }

    // PixAv3AssetNameSource
    const WChar* assetSkeletonName() override;
    const WChar* assetHeadSkuteName() override;

    // PixRovivOrientedPointSource: the body's ball at the step, facing the avatar's logged orientation.
    void pointAt(s64 step, u32 flags, RovivOrientedPoint* out) override;
    // The brain's view of the avatar: no description before the skeleton has loaded.
    struct HumanoidFace final : PixHumanoid
    {
        explicit HumanoidFace(Avatar3* avatar) : a(avatar) {}
        const Av3SkeletonDescription* skeletonDescription() override
        {
            return a->skeletonLoaded_ ? &a->description_ : nullptr;
        }
        void* humanoidQueryInterface(const StringId& name, s32 index) override { return a->getInterface(name, index); }
        Avatar3* a;
    } humanoid_{this};
    // What an object the avatar holds and aims (a paintgun) asks of its body, answered from the
    // physics history so that every copy answers alike: joints 0 to 31 at their bind places, joint
    // 64 (the aim frame) at the eyes and joint 65 (the gun frame) at the root joint, all turned as
    // the body faces at the step; the goal orientation the pilot looks along; the right arm bent to
    // a target on a pose.
    struct HumanoidAimFace final : PixWobHumanoidAim
    {
        explicit HumanoidAimFace(Avatar3* avatar) : a(avatar) {}
        u64 poseStepNumber() override;
        bool jointAtStep(s64 step, u32 joint, Triple* position, FastOri* orientation) override;
        bool goalOrientationAtStep(FastOri* orientation, s64 step, s64 seenFromStep) override;
        bool currentGoalOrientation(FastOri* orientation) override;
        void solveArmChain(int chain, const Triple& position, const FastOri& orientation, double stiffness,
                           double weight, SkeletonPose* pose) override;
        Avatar3* a;
    } humanoidAim_{this};
    // The inventory's view of the avatar: its plain presence, and where it holds what it would put
    // down (3 ahead of it at the step, facing as it faces).
    struct InventoryUser final : PixSwobInventoryUser
    {
        explicit InventoryUser(Avatar3* avatar) : a(avatar) {}
        u64 doid() override { return a->doid_; }
        char* name(char* buffer, u32 length) override;
        void* queryInterface(const StringId& name, s32 index) override { return a->getInterface(name, index); }
        // The version calculator's peer: what the avatar carries agrees with its visible step.
        void* physicsPeer() override { return a->vsn_ != nullptr ? a->vsn_->vsnPeer() : nullptr; }
        PiWobPresence* presence() override;
        void hideCarriable(PiWobCarriable*, bool) override {}
        bool proposeDropPose(PiWobCarriable* carriable, s64 step, Triple* position, FastOri* orientation,
                             u32 flags) override;
        Avatar3* a;
    } inventoryUser_{this};
    PoSwobInventory* inventory_ = nullptr;
    // PixAv3OrientationHost
    bool orientationPositionAt(s64 step, Triple* position) override;
    Triple orientationUpAt(const Triple& position, s64 step) override;
    bool orientationUpVaries() override;
    void orientationBodyStep(s64 step) override;
    double orientationDisplayTurnRate(s64 step) override;
    AvatarUi1* orientationControls() override;
    void* orientationControllerFace(s64 step, const StringId& name) override { return channelInterface(0, step, name, 0); }
    u64 orientationPhysicsStep() override { return physicsStep(); }
    s64 orientationWorldStep() override { return worldStep(); }
    s64 orientationClockLead() override;
    bool orientationAdvisesOnSet() override { return runMode_ == RunModeOperating; }
    s64 orientationVisibleStep() override { return visibleStepV(); }
    PixWobTool* orientationActiveTool() override { return input_.activeTool(); }
    // PixBroadcastListener
    void onBroadcastMessage(u32 a, u32 b) override;
    // PixAv3BrainUser
    bool placementAt(s64 step, Triple* position, FastOri* orientation) override;
    // The locomotion controller's advisor at the step (control channel 4), or null.
    PixRovivLocomotionAdvisor* locomotionAdvisorAt(s64 step) override;
    s64 visibleStep() override;
    void makeBrainAndBody();
    void releaseBrainAndBody();
    void giveEnvironmentToBrainAndBody(PixEnvironment* environment);
    void makeBody();
    void releaseBody();
    // The brain's controls' pilot input tunnel, kept in step with the avatar.
    PixSubthob* uiTunnel();

    // PixClientPreferencesNotify: the pilot's "VoiceToggle" sets option 0 (voice off).
    void onPreferenceChanged(const StringId& name, const StringId& value, int reason) override;
    void onPreferencesReady(bool ready) override;
    void releasePreferences();
    void takePilotKeys();
    void releasePilotKeys();

    // PixScriptEngineUser
    void onGetAndExecuteScriptComplete(StringId name, void* userData, ScriptValue result) override;
    void onGetAndExecuteScriptError(StringId name, void* userData, int code, const WChar* text) override;
    void onScriptReload(StringId name, void* userData, ScriptValue result) override;

    // PixAvManClientXmlUser: the "message" service's answer.
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

    // The login subtree's request.
    struct LoginRequester final : PixRequester
    {
        explicit LoginRequester(Avatar3* avatar) : a(avatar) {}
        void onRequestComplete() override { a->onLoginRequestComplete(); }
        void onRequestError(int code, const WChar* text) override { a->onLoginRequestError(code, text); }
        Avatar3* a;
    };
    void onLoginRequestComplete();
    void onLoginRequestError(int code, const WChar* text);
    bool recentLoginFromOidprops();
    u64 numLoginsFromOidprops();
    void triggerInitialPage();
    void clearRecentLoginOidprop();
    void releaseLoginRequest();
    void handleLoginStateDanim(const Avatar3Danim& record);
    void handleTeleportingOutDanim(const Avatar3Danim& record);
    void handleTeleportingInDanim();
    void forcefieldMemberChanged();
    void showFirstForcefieldHitTag();
    void autoChatGroupMemberChanged();
    void stepPendingTeleport(s64 s);
    // The avatar's script information and the first zone at a place, the arguments of a
    // permission check there.
    void permissionSubjects(const Triple& where, void** avatarInfo, void** zone);
    bool teleportRequestAllowed();
    double eventClockNow();
    bool teleportDestinationAcceptable(const Triple& position);
    PixAvManClient* newTeleportRequest(const WChar* command);
    void releaseTeleportRequest();

    void receiveDasp(const Avatar3Dasp& record);
    void receiveGlobal(const Avatar3DaspGlobal& global);
    void receiveLocal(const Avatar3DaspLocal& local);
    void receiveDeve(u64 sender, const Avatar3Deve& record);
    // Requests only the avatar's own user may make: from its pilot (whose doid is the avatar's),
    // or sent by this object itself. Anything else is dropped, logged once per sender.
    static bool PilotOnlyEvent(u32 code);
    bool acceptFromPilot(u64 sender, u32 code);
    void receiveDanim(const Avatar3Danim& record);
    void hook(Avatar3Hook hook) { ++hookCalls_[static_cast<u32>(hook)]; }
    // The looks members: completed as they arrive; a changed header or skin rebuilds the skin.
    void completeColorScheme();
    void intrinsicChanged();
    bool fillMissingNames(u32 skin);
    void skinHeaderChanged();
    void skinChanged(u32 skin);
    // The net-level-of-detail appearance: skins 1 to 4 by the average colour of their first texture
    // (loaded from the "aveAssetManager") and feature colour 0, written into the netLod member.
    void reloadNetLod();
    void releaseNetLod();
    bool netLodReady();
    void makeNetLod();
    // The stand-in's type index (0 "mt0", 1 "ft0", 63 any other skeleton or while the whole-avatar
    // controller refuses the avatar at P) and object state.
    void netLodTypeAndState(u32* typeIndex, u32* objectState);
    // The source of truth's dummy update: heading, type index and object state sent when changed.
    void stepDummyUpdate(s64 h);
    void startOperation();
    void setPermHelperRunMode(int mode);
    void showTeleportEffect(int type);
    // The cover-up and ground-shadow materials of an operating period in a process with a viewer.
    void makeMaterials();
    void makeEmotionInstance();
    void makeViewable();
    void releaseViewable();
    void linkSoundManager();
    void releaseSounds();
    // The sounds of a drawn frame at the avatar's place.
    void playFrameSounds();
    // On the pilot's avatar: the 3-D listener placed at the viewable's camera.
    void placeSoundListener();
    // A departure or arrival sound at a place (none without a sound manager).
    void playTeleportSound(const WChar* name, const Triple& position);
    // The pilot's loading veil over a departure to the destination (none without a veil manager).
    void startDepartureVeil(const Triple& destination);
    // PixViewable (getInterface is the avatar's own).
    void prerender(const Triple& viewPosition) override;
    void render(u8* visible) override;
    void onShownNotified() override {}
    void releaseEmotionInstance();
    // PixAv3AnimatableSkeleton: the gaze's view of the avatar (its own and other avatars').
    u64 ownerDoid() override { return doid_; }
    int humanoidPointIndex(const WChar* name) override { return HumanoidPointIndex(name); }
    bool humanoidPointWorld(int point, Triple* position, FastOri* orientation) override;
    bool stateAtStep(s64 step, Triple* position, FastOri* orientation) override;
    // PixAv3GazeUser
    // Not while a playing emotion's group holds the gaze still.
    bool isPosedAtStep(s64) override;
    FastOri headOrientation() override { return cameraGoalOrientation(); }
    void setEyeLook(const FastOri& head, const Triple& direction, bool looking) override;
    // A temporary join plays the "recognize" gesture towards the joined avatar.
    void onGazeTemporaryJoin(int kind, u64 doid) override;
    // A target the gaze dropped on the user's own avatar is no longer held by the helper.
    void onGazeTargetChanged(u64 oldDoid, u64 newDoid, int priority, bool dropped) override;
    void blink() override;
    // PixSkeletonControlPoints
    int controlPointIndex(const StringId& name) override { return HumanoidPointIndex(name.chars()); }
    bool controlPointPlacement(int index, Triple* position, FastOri* orientation) override
    {
        return humanoidPointWorld(index, position, orientation);
    }
    // Whether an emotion's gesture plays at the step.
    bool emotionAnimatesAt(s64 step);
    void makeGazeAndExpressions();
    void releaseGazeAndExpressions();
    // The displayed presence's change since the last step: a moved avatar's gaze stops looking, a
    // still one shown by a viewer chooses what to look at.
    void stepGaze();
    // The environment's avatar tracker (null without one), looked up when needed: it may come and go.
    PixAccAvatarTracker* avatarTracker();
    // The tracker is told the head of the posed skeleton at the step, moved 0.1 along the world's up.
    void tellTrackerTheHead(s64 s, const SkeletonPoseResult* pose);
    // The gaze turns the neck and head of the pose; the joints below follow.
    void gazeAtPose(s64 s, SkeletonPoseResult* pose);
    // The head joint of a pose placed at a root position and orientation (false when the pose has
    // no head joint).
    static bool PoseHeadInWorld(const SkeletonPoseResult* pose, const Triple& root, const FastOri& rootOri, Triple* head,
                                FastOri* headOri);
    void releaseMaterials();
    void stopOperation();
    void cancelMessageRequest();
    void reset();
    // The step's loading while not everything necessary is loaded: skeleton, configuration, skin.
    void loadingWork();
    // The skeleton asset is in: builds the skeleton and takes its description.
    void skeletonAssetArrived();
    void makeSkinHelper();
    // Releases the helper at work and the finished skin, keeping what they give up for the next.
    void releaseSkinObjects();
    void releaseSkeletonAsset();
    void releaseSkinConfig();
    // All of the above, with the hand-over value: the end of an operating period.
    void releaseLoading();
    void assetNamesChanged();
    bool drawBareSkeleton(PixRenderer* renderer, const Triple& position, const FastOri& orientation);
    // The cover-up while the body is not ready: a quad of the cover-up size facing the camera, once
    // its material is ready.
    void drawCoverUp(PixRenderer* renderer, const Triple& position);
    PixSom* headModel(const WChar* name);
    // The "blush" weight at P recolours feature colours 14 and 15 when it changed.
    void applyBlush();
    // Under a whole-avatar controller at the step the avatar casts no shadow (no controller here
    // offers the options that would let it).
    bool castsShadowAt(s64 step);
    // Another avatar the camera is inside of (within 4, its place or head just in front of it).
    bool hiddenNearCamera(PixRenderer* renderer, const Triple& position, const FastOri& orientation);
    // The skin can be changed in place (a process that shows the avatar made it).
    bool viewableMade() const { return shownAtStart_ && runMode_ == RunModeOperating; }
    // PixSkuteAggregateSkinReadyUser
    void onSkinReady() override;
    void onSkinLoadError(int skin, const WChar* text) override;
    void sendDeve(const Avatar3Deve& record);
    void sendDanim(const Avatar3Danim& record);
    void notifyPrivileges();
    void privilegesMemberChanged();
    void suspensionsMemberChanged();
    void stepDisplayTimers(s64 h);
    void stepEverythingLoaded();
    void stepTeleportingState(s64 h);
    void stepDisplayRequests();
    bool callManagerSpeaking();
    bool userIdle();
    double clusterTime();

    // Read on every step: kept together, ahead of the rest.
    // Identity.
    u64 doid_ = 0;
    u32 diraType_ = 0;
    int pilotMode_ = 1;
    u64 pilotHostAddr_ = Avatar3UnknownPilotHostAddr;
    int runMode_ = 1;
    bool diraTypeChanged_ = false;
    bool shownAtStart_ = false;
    bool everythingLoaded_ = false;
    u32 loadedCountdown_ = 0;
    ContentVp1* contentVp_ = nullptr;
    Avatar3DaspTableUser* tableUser_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    Av3Brain* brain_ = nullptr;
    PoxRovivSimpleObject* body_ = nullptr;
    PixDinStepSource* physicsSteps_ = nullptr;
    // The version calculator of the visible step V (its peers below).
    PixRovivVsnCalc* vsn_ = nullptr;
    PixAv3Gaze* gaze_ = nullptr;
    PiWobPresence* displayedPresence_ = nullptr;
    EmotionInstance* emotion_ = nullptr;
    // Told the avatar's place each step (mix 0.5, as the voice code places an object without a voice
    // object of its own); none while nothing listens.
    PixVoicePositionListener* voiceListener_ = nullptr;
    Avatar3LooksFace* looks_ = nullptr;
    PoxPermAvatarHelper* permHelper_ = nullptr;
    PoxAccAvatarHelper* accHelper_ = nullptr;
    // The permission helper, and its user face: the avatar's own faces.
    struct PermHelperUser final : PixSubthobUser
    {
        explicit PermHelperUser(Avatar3* avatar) : a(avatar) {}
        void* queryInterface(const StringId& name, s32 index) override { return a->getInterface(name, index); }
        Avatar3* a;
    };
    PermHelperUser permHelperUser_{this};
    // The avatar helper's user: the avatar's emotion sink, gaze, expressions and state as the
    // helper drives them, and the requester of the emotions started for it, whose events it hears.
    class AccHelperUser final : public PixSubthobUser, public PixAccAvatarHelperUser, public PixEmotionRequester
    {
    public:
        explicit AccHelperUser(Avatar3* avatar) : a(avatar) {}
        void* queryInterface(const StringId& name, s32 index) override;
        void startEmotion(int index, const WChar* name, u32 mask, float scaleA, float scaleB, int duration) override;
        void stopEmotion(int index) override;
        void clearEmotions(int body, int head, int chat) override;
        void clearAllEmotions() override;
        void playGesture(int index) override;
        void endGreeting() override;
        void setBlinkParameters(float probabilityScalar, float durationScalar) override;
        void lookAt(u64 doid, int priority) override;
        void stopLooking(int priority) override;
        u64 lookTarget(int* priority) override;
        bool busy() override;
        const WChar* specialState() override { return nullptr; }
        bool headTaken() override;
        bool worldStep(u64* step) override;
        bool position(Triple* position, FastOri* orientation) override;
        void sendHelperEvent(u32 value) override;
        bool inExperience() override;
        PixEmotionAdvisor* emotionAdvisor() override;
        void emotionStarted(const EmotionStartInfo& info) override;
        void emotionAnnotation(const EmotionStartInfo& info, const StringId& annotation) override;
        void emotionStopped(const EmotionStartInfo& info) override;

    private:
        // The emotion sink's command for every slot: (command, parts, force); nothing without an
        // emotion instance.
        void commandForAll(int command, u32 parts, bool force);
        Avatar3* a;
    };
    AccHelperUser accHelperUser_{this};
    // The controls of the experience whose seat the avatar sits in.
    Avatar3ExperienceControls experienceControls_{this};
    // The avatar as a seat's rider: its doid and its presence.
    struct RiderFace final : PiWobRider
    {
        explicit RiderFace(Avatar3* avatar) : a(avatar) {}
        u64 riderDoid() override { return a->doid_; }
        PiWobPresence* riderPresence() override
        {
            return static_cast<PiWobPresence*>(a->getInterface(InterfaceStringId<PiWobPresence>(), 0));
        }
        Avatar3* a;
    } riderFace_{this};
    // The avatar as a chat group's member: its doid and skeleton, where it stands at its physics
    // step, whether it may join, how fast it moves, and the group it last tried (seated by it or
    // told it was full) with the platform-clock time of that attempt.
    class ParticipantFace final : public PixChatgroupParticipant
    {
    public:
        explicit ParticipantFace(Avatar3* avatar) : a(avatar) {}
        u64 participantDoid() override { return a->doid_; }
        PixAnimatableSkeleton* participantSkeleton() override;
        bool participantPose(Triple* position, FastOri* orientation) override;
        bool participantMayJoin() override { return !a->pendingTeleport_; }
        void chatgroupFull(PixChatgroupProvider* group) override;
        bool participantHeight(double*) override { return false; }
        void setChatgroupProvider(PixChatgroupProvider* provider) override;
        double participantMotion() override;

    private:
        Avatar3* a;
        PixChatgroupProvider* group_ = nullptr;
        double attemptTime_ = 0.0;
    };
    ParticipantFace participantFace_{this};
    // Chat text as the avatar parses it: the parsers of the whole-avatar, lower-body, upper-body and
    // head controllers in that order, then the skeleton's chat-emotion table.
    class ChatEmotionParser final : public PixAccEmotionParser
    {
    public:
        explicit ChatEmotionParser(Avatar3* avatar) : a(avatar) {}
        const AccEmoticonNode* findEmoticon(const WChar* word, int unused, bool restricted) override;

    private:
        Avatar3* a;
    };
    ChatEmotionParser chatEmotionParser_{this};
    class EmotionAdvisable final : public PixEmotionAdvisable
    {
    public:
        explicit EmotionAdvisable(Avatar3* avatar) : a(avatar) {}
        void adviseEmotion(PixEmotionAdvisor* advisor, const EmotionStartInfo& start) override;
        void adviseEmotionText(u32 unused, const StringId& text) override;

    private:
        Avatar3* a;
    };
    EmotionAdvisable emotionAdvisable_{this};
    PixEmoticonAsset* chatEmotions_ = nullptr;
    // The name the chat-emotion table was asked for under, and the registration in the emotions bar.
    std::u16string chatEmotionsName_;
    PixGuiManEmotionsGui* chatEmotionsBar_ = nullptr;
    u32 chatEmotionsBank_ = 0xffff;
    std::u16string chatEmotionsRegistered_;
    // The pilot's table was still loading when it was to be offered.
    bool chatEmotionsPending_ = false;
    // The helper forgets what it was given whenever it stops: it is given it again before it operates.
    void setAccHelperRunMode(int mode);
    // The presence moved or turned in this step (the gaze's change detection).
    bool movedThisStep_ = false;
    // The teleport effects ("teleportEffectsManager"), read when operating starts.
    PixTeleportEffects* teleportEffects_ = nullptr;
    PixSysMesgSender* sysMesg_ = nullptr;
    PixDataWarehouseFactSender* factSender_ = nullptr;
    PixCallManager* callManager_ = nullptr;
    void* permMan_ = nullptr;
    PoxAvManClientFactory* requests_ = nullptr;
    PixScriptEngine* scriptEngine_ = nullptr;
    PixTaskRequest* scriptRequest_ = nullptr;
    ScriptValue speech_;
    PixDinDetailsLookup* channelDetails_[Avatar3ControlChannels] = {};
    s64 visibleStep_ = 0;
    // The version calculator of the visible step V; it agrees its level with the body's.
    struct VsnPeers final : PixRovivVsnPeerSource
    {
        explicit VsnPeers(Avatar3* avatar) : a(avatar) {}
        s32 vsnLevelFloor() override { return 0; }
        u32 vsnPeers(PixRovivVsnPeer** out, u32 max) override;
        Avatar3* a;
    } vsnPeers_{this};
    s64 posingStep_ = 0;
    bool headControlled_ = false;
    bool upperBodyAllowed_ = false;
    u32 poseMask_[4] = {};
    // The gaze as the chat asks for it.
    Av3AccGaze accGaze_{nullptr};
    PixAv3Expressions* expressions_ = nullptr;
    // The drawn pose: the skeleton's pose at a step after the avatar's modifier.
    SkeletonPoseResult drawnPose_{};
    std::vector<Triple> drawnPositions_;
    std::vector<FastOri> drawnOrientations_;
    std::vector<Triple> unmodifiedPositions_;
    std::vector<FastOri> unmodifiedOrientations_;
    // The displayed presence and goal orientation at the last step, for the gaze.
    bool presenceKnown_ = false;
    Triple lastPresencePosition_{0, 0, 0};
    FastOri lastPresenceOrientation_ = FastOri::identity();
    FastOri lastGoalOrientation_ = FastOri::identity();
    double bodyLength_ = 0.0;
    Avatar3Collisions collisions_{this};
    // Each request of a channel carries, as its payload, the details its borrower gave for it.
    DinSlaveTemplateHelper channels_[Avatar3ControlChannels]{
        DinSlaveTemplateHelper(sizeof(PixDinDetailsLookup*)), DinSlaveTemplateHelper(sizeof(PixDinDetailsLookup*)),
        DinSlaveTemplateHelper(sizeof(PixDinDetailsLookup*)), DinSlaveTemplateHelper(sizeof(PixDinDetailsLookup*)),
        DinSlaveTemplateHelper(sizeof(PixDinDetailsLookup*))};
    // A channel as borrowers see it; a new request carries no details until they are given.
    struct ChannelFace final : PixDinSlaveTemplate
    {
        u64 suggestedStartTime(const DinRequestDesc& desc) override;
        int addRequest(const DinRequestDesc& desc, DinSlaveRequest** out) override;
        void setRequestEnd(DinSlaveRequest* request, u64 end) override;
        void deleteRequest(DinSlaveRequest* request) override;
        Avatar3* a = nullptr;
        int channel = 0;
    } channelFaces_[Avatar3ControlChannels];
    // The details of a channel's active request at a step, as its borrower gave them.
    struct RequestDetails final : PixDinDetailsLookup
    {
        PixDinDetails* detailsAt(s64 step) override;
        Avatar3* a = nullptr;
        int channel = 0;
    } requestDetails_[Avatar3ControlChannels];
    // PixAnimatableSkeleton: the channels lent by kind and part (the placement: channel 0; body
    // parts 1 to 3: channels 1 to 3; the third channel: channel 4).
    struct SkeletonFace final : PixAnimatableSkeleton
    {
        explicit SkeletonFace(Avatar3* avatar) : a(avatar) {}
        PixDinSlaveTemplate* channelTemplate(u32 channel, u32 part) override;
        void setRequestDetails(u32 channel, u32 part, DinSlaveRequest* request, PixDinDetailsLookup* details) override;
        void setPosOriFlag(DinSlaveRequest*, u8) override {}
        PixRovivOrientedPointSource* orientedPointSource() override { return nullptr; }
        Avatar3* a;
    } skeletonFace_{this};
    static int ChannelOf(u32 kind, u32 part);
    Avatar3Camera camera_{this};
    Avatar3Orientation orientation_{this};
    Avatar3InputRouter input_{this};
    // The movement keys of pilot mode 2, claimed from input_.
    Avatar3PilotKeys pilotKeys_;
    Avatar3Interactions interactions_{this};
    Avatar3AssetNames assetNames_{this};
    Avatar3ControlledMotion controlledMotion_;

    DaspIn daspIn_{this};
    DeveIn deveIn_{this};
    DanimIn danimIn_{this};
    Avatar3DaspTable table_{};

    u64 parkingBrakeStart_ = 0;
    u64 parkingBrakeEnd_ = 0;

    // Pilot mode 2's handles.
    void* uiDistributor_ = nullptr;
    void* guiWindowManager_ = nullptr;
    void* avCustManager_ = nullptr;
    void* avatarDirectory_ = nullptr;
    PixClientPreferencesManager* preferences_ = nullptr;

    // PiWobAvatar's local marks.
    bool lotPreVis_ = false;
    bool lotPreVisFlash_ = false;
    double lotPreVisValue_ = 0.0;
    int lotPreVisExtra_ = 0;
    Avatar3DrawState drawState_;
    PixSoundManager3* soundManager_ = nullptr;
    PixSoundSampleSource* collisionSound_ = nullptr;
    bool ignored_ = false;
    PixMaterial* coverUpMaterial_ = nullptr;
    PixMaterial* shadowMaterial_ = nullptr;
    std::u16string rememberedSkeleton_;
    // The skins and header last applied, to tell a change that needs a rebuild.
    Avatar3DaspSkin appliedSkins_[8] = {};
    bool appliedSkinKnown_[8] = {};
    Avatar3DaspSkinHeader appliedHeader_{};
    bool appliedHeaderKnown_ = false;
    // Loading.
    Av3Skeleton* skeleton_ = nullptr;
    Av3SkeletonDescription description_{};
    PixSom* skeletonAsset_ = nullptr;
    // The models worn at the head: the eye monitor (made with the viewable) and the headset (made
    // when first shown).
    PixSom* eyeMonitor_ = nullptr;
    PixSom* headset_ = nullptr;
    bool bodyHidden_ = false;
    bool skeletonLoaded_ = false;
    bool skeletonOnly_ = false;
    PixAggregateSkinConfigAsset* skinConfigAsset_ = nullptr;
    const SkuteAggregateSkinConfig* skinConfig_ = nullptr;
    SkuteAggregateSkinHelper1* skinHelper_ = nullptr;
    ImpSkuteAggregateSkin* skin_ = nullptr;
    PoxPurgibleTexAssetHelper* handOver_ = nullptr;
    int blushIndex_ = -1;
    PoxViewableHelper1* viewable_ = nullptr;
    PiFxShadow* shadow_ = nullptr;
    bool simpleShadow_ = false;
    Triple framePosition_{0, 0, 0};
    FastOri frameOrientation_ = FastOri::identity();
    bool framePlaced_ = false;
    u32 frameNumber_ = 0;
    bool hideSpeech_ = false;
    u64 sectorGrid_ = 0;
    u64 sectorGridHeight_ = 0;

    // Display timers and the pilot's requests.
    double commDisplayTime_ = 0.0;
    u64 afwDisplayCount_ = 0;
    double commRequestTime_ = 0.0;
    bool commOffSent_ = false;
    // Set while this object's own event is on its way to its host and back.
    bool sendingOwnDeve_ = false;
    // Senders whose refused requests have been logged (bounded).
    std::vector<u64> refusedSenders_;
    u64 afwRequestCount_ = 0;
    bool afwOffSent_ = false;
    bool speaking_ = false;

    // Voice.
    bool voiceActive_ = false;
    double voiceValue_ = 0.0;
    u32 voiceCounters_[2] = {0, 0};
    bool voiceStop_ = false;

    // Privileges.
    NotifyNode* notifyList_ = nullptr;
    bool removingSuspensions_ = false;

    // Messages.
    s64 lastThrottledStep_ = 0;
    PixRequest* messageRequest_ = nullptr;
    int lastMessageResult_ = -1;
    Triple messagePosition_{0, 0, 0};
    double messageHeading_ = 0.0;

    Avatar3Edprops* edprops_ = nullptr;
    Avatar3Accoutrements* accoutrements_ = nullptr;
    Avatar3PobTasks* pobTasks_ = nullptr;
    u32 hookCalls_[static_cast<u32>(Avatar3Hook::Count)] = {};
    int startCount_ = 0;
    // The broadcaster registration of the operating period: "reloadAssets" rebuilds the skin.
    ListenerInfoNode* broadcastNode_ = nullptr;
    int resetCount_ = 0;
    // Forcefield and chat groups.
    int shownForcefield_ = 0;
    u64 lastForcefieldSoundStep_ = 0;
    // Login state.
    bool loggedIn_ = false;
    double loginTime_ = 0.0;
    PixTaskRequest* loginRequest_ = nullptr;
    PixOidpropSubtree* loginSubtree_ = nullptr;
    LoginRequester loginRequester_{this};
    bool hideDummyDira_ = false;
    bool inWorld_ = true;
    // The net-level-of-detail slots: skin 1, the colour (no asset), skins 2, 3 and 4.
    AveAsset* netLodAssets_[5] = {};
    bool netLodMade_ = false;
    // Teleports.
    bool pendingTeleport_ = false;
    double pendingTime_ = 0.0;
    Triple pendingPosition_{0, 0, 0};
    double pendingHeading_ = 0.0;
    s32 pendingLayer_ = 0;
    u64 pendingRequestStep_ = 0;
    u64 migrationHoldStep_ = 0;
    s32 layer_ = 0;
    bool arrivalSound_ = false;
    u64 teleportOutHoldStep_ = 0;
    PixRequest* teleportRequest_ = nullptr;
    u64 lastTeleportRequestStep_ = 0;
    Avatar3ZoneRules zoneRules_{this};
    Avatar3HeadsetGuiManSource headsetSource_{this};
    Avatar3NotifierSource notifierSource_;
    struct ClickFace final : PixWobClickable
    {
        explicit ClickFace(Avatar3* avatar) : a(avatar) {}
        bool clickTest(const Triple& from, const Triple& to, Triple* point) override { return a->clickTest(from, to, point); }
        Avatar3* a;
    } clickFace_{this};
    // Whether a dummy may stand in for the avatar: not while it teleports or is logged out, nor while
    // its controller refuses it; its description is the net-level-of-detail values (3 until ready).
    struct DummyFace final : PixOptimisticDummyDiraProvider
    {
        explicit DummyFace(Avatar3* avatar) : a(avatar) {}
        bool wantsDummy() override;
        int fillDummyVisual(DummyDiraVisual* visual) override;
        Avatar3* a;
    } dummyFace_{this};
    // Where a joint of the body stands at the current physics step (its bind place turned as the
    // body faces): the point the far-away people's dummies are placed around.
    struct JointPlacementFace final : PixSkeletonJointPlacement
    {
        explicit JointPlacementFace(Avatar3* avatar) : a(avatar) {}
        bool jointPlacement(int joint, Triple* position, FastOri* orientation) override;
        Avatar3* a;
    } jointPlacementFace_{this};
    // The avatar standing in for a vehicle of a game logic: a move is a teleport half a second on.
    struct VehicleFace final : PixGameKitVehicleControls
    {
        explicit VehicleFace(Avatar3* avatar) : a(avatar) {}
        void setVehicleTuning(u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32) override {}
        void setVehicleParkingBrakeRange(u64, u64) override {}
        void setVehicleStepRange(u64, u64) override {}
        u64 vehicleDriver(u64) override { return 0; }
        u64 doid() override { return a->doid_; }
        u64 vehicleOwner(u64) override { return 0; }
        StringId getVehicleClassIndex() override { return StringId(u"avatar"); }
        u64 lastVehicleTeleportStep() override { return 0; }
        void resetVehicleTeleportWatch() override {}
        void setVehiclePosOri(u64, const Triple& position, const FastOri& orientation) override
        {
            a->scheduleVehicleTeleport(position, orientation);
        }
        Avatar3* a;
    } vehicleFace_{this};
    // The avatar's voice object as the voice code asks for it: may it talk (for a call kind 1,
    // else kind 0), and the listener that places its voice.
    struct VoiceFace final : PixVoiceWob
    {
        explicit VoiceFace(Avatar3* avatar) : a(avatar) {}
        bool voiceAllowed(bool forCall) override { return a->voiceAllowed(forCall ? 1 : 0); }
        void setVoiceListener(PixVoicePositionListener* listener) override { a->setVoiceListener(listener); }
        // The avatar keeps its voice object; letting go of it drops the listener.
        void releaseVoiceWob() override { a->setVoiceListener(nullptr); }
        bool hasVoiceListener() override { return a->voiceListener_ != nullptr; }
        Avatar3* a;
    } voiceFace_{this};
    void setVoiceListener(PixVoicePositionListener* listener);
    void refreshVoiceListener();
    TravelZoneHelper* travelHelper_ = nullptr;
    // The avatar as the activity zones it stands in see it, and as the places manager tells it of
    // a summons (passed to the activity zone where it stands).
    class ActivityParticipantFace final : public PixActivityParticipant, public PixPlacesNotifierSink
    {
    public:
        explicit ActivityParticipantFace(Avatar3* avatar) : a(avatar) {}
        u64 participantDoid() override { return a->doid_; }
        bool isLocalPilot() override { return a->pilotMode_ == 2; }
        // Whether the activity zone at the avatar's place at its physics step is that zone.
        bool isInsideActivityZone(PixActivityZone* zone) override;
        // Told and moved there at once, and the teleport service asked to bring it there.
        void ejectParticipant(const WChar* text, const Triple& position, double heading) override;
        // An ejection of the zone check: walked back to the last good place when near, else sent
        // to the reject position.
        void ejectFromZone(const WChar* text, const Triple& rejectPosition, double rejectHeading, const Triple&,
                           double) override;
        void* participantInterface(const StringId& name, int version) override { return a->getInterface(name, version); }
        void onSummonRequested(u64 doid) override;

    private:
        Avatar3* a;
    };
    ActivityParticipantFace activityParticipant_{this};
    // The call client's in-world status.
    int callStatus_ = 0;
    // Deleting: a stop makes no new parts.
    bool ending_ = false;
};

// The factory of "Avatar3", registered with the built-in dira factories.
PiDiraFactory* Avatar3Factory();
