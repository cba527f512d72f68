// The experience's script-side controller and the controls the framework offers it. The
// controller is whatever the experience script's "experienceController" returns (a script table
// through its trampoline) or any object implementing the interface.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

// Unset generic data.
constexpr u32 ExperienceGenericDataUninitialized = 1023;

class PixMaterial;

// What the experience offers its controller, in the order of its operations. Slot, hotspot and
// camera numbers come from the controller's script and are checked here: an out-of-range slot
// makes a setter do nothing and a query answer its neutral value.
class PixExperienceControls
{
public:
    // Texts, balloons and hotspots.
    virtual void setJoinText(u32 slot, const WChar* text) = 0;
    virtual void setTitleText(u32 slot, const WChar* text) = 0;
    virtual void setMoveOnLeave(u32 slot, double x, double y, double z) = 0;
    virtual void setSlotBalloonVisibility(u32 slot, int value) = 0;
    virtual void setNonmemberBalloonVisibility(int value) = 0;
    virtual void clearHotspot(u32 id) = 0;
    virtual void setHotspotBalloonVisibility(u32 id, int value) = 0;
    virtual void configureHotspot(u32 id, int value, double radius, const WChar* joint, double x, double y,
                                  double z) = 0;
    // Cameras.
    virtual void addCameraOffset(u64 id, double x, double y, double z) = 0;
    virtual void addCameraLookAtOffset(u64 id, double x, double y, double z) = 0;
    virtual void setCameraFov(u64 id, double fov) = 0;
    virtual u64 newFixedCamera() = 0;
    virtual void setCameraPosOffRoot(u64 id, double x, double y, double z) = 0;
    virtual void setCameraPosOffModel(u64 id, const WChar* joint, double x, double y, double z) = 0;
    virtual void setCameraPosOffAvatar(u64 id, u32 slot, const WChar* joint, double x, double y, double z) = 0;
    virtual void setCameraLookAtPosOffRoot(u64 id, double x, double y, double z) = 0;
    virtual void setCameraLookAtPosOffModel(u64 id, const WChar* joint, double x, double y, double z) = 0;
    virtual void setCameraLookAtPosOffAvatar(u64 id, u32 slot, const WChar* joint, double x, double y, double z) = 0;
    virtual void setCameraPositionPullTightness(u64 id, double value) = 0;
    virtual void setCameraFocusPullTightness(u64 id, double value) = 0;
    virtual void setCameraFovTightness(u64 id, double value) = 0;
    virtual void setCameraTightnessTightness(u64 id, double value) = 0;
    virtual void setCameraMaxVelocity(u64 id, double value) = 0;
    virtual void setCameraNearClipDistance(u64 id, double distance) = 0;
    virtual void setCameraUiType(u64 id, int type) = 0;
    virtual void setCameraName(u64 id, const WChar* name) = 0;
    virtual void setCameraEnsureVisibility(bool on) = 0;
    virtual void setCameraMaxFov(double fov) = 0;
    virtual u64 newProceduralCamera(const WChar* kind) = 0;
    virtual void setProceduralCameraStringArg(u64 id, int index, const WChar* text) = 0;
    virtual void setProceduralCameraNumberArg(u64 id, int index, double value) = 0;
    virtual void releaseCamera(u64 id) = 0;
    // Camera sequences.
    virtual void delay(s64 steps) = 0;
    virtual void cutTo(u64 id) = 0;
    virtual void dollyTo(u64 id) = 0;
    virtual void winkOutAvatarInSlot(u32 slot, bool out) = 0;
    virtual void beginCameraSequence() = 0;
    virtual void beginTempCameraSequence() = 0;
    virtual void endCameraSequence() = 0;
    virtual void clearCameraSequence() = 0;
    virtual u64 activeCamera() = 0;
    virtual u64 baseCamera() = 0;
    virtual void setBaseCamera(u64 id) = 0;
    virtual bool cameraSequencePlaying() = 0;
    // Slots and generic data.
    virtual u32 numSlots() = 0;
    // The slot's occupant while a rider is attached to the slot, else 0.
    virtual u64 avInSlot(u32 slot) = 0;
    // The pilot's slot; -1 when none or when that slot has no occupant.
    virtual u32 pilotSlot() = 0;
    virtual bool isServer() = 0;
    virtual void setMouseIdleTime(s64 time) = 0;
    virtual bool mouseIdle() = 0;
    virtual void setPilotAvatarGenericData(u32 index, u32 value) = 0;
    virtual void setExperienceGenericData(u32 index, u32 value) = 0;
    // The local value; 0 when slot or index is out of range.
    virtual u32 avatarGenericData(u32 slot, u32 index) = 0;
    // The last value reported to the controller; 0 beyond index 5.
    virtual u32 experienceGenericData(u32 index) = 0;
    // The seated avatar's controls (-1 or nothing without).
    virtual u32 avMood(u32 slot) = 0;
    virtual u32 avInterest(u32 slot) = 0;
    virtual void setGazeOverride(u32 slot, bool on, int value) = 0;
    virtual u32 addEmotionsBank(const WChar* name, bool flag) = 0;
    virtual void setNthBankEmotion(u32 bank, u32 n, const WChar* emotion) = 0;
    virtual void setNthBankEmotionEnabled(u32 bank, u32 n, bool enabled) = 0;
    virtual void setBaseEmotion(u32 slot, const WChar* emotion, int startSteps, s64 a, s64 b, float c, float d) = 0;
    virtual void sendChatText(u32 slot, const WChar* text) = 0;
    virtual void playEmotion(u32 slot, char kind, const WChar* emotion, s64 a, int startSteps, s64 b, s64 c, s64 d,
                             float e, float f, bool flag) = 0;
    virtual void stopEmotion(u32 slot, char emotion) = 0;
    virtual void finishEmotion(u32 slot, char emotion) = 0;
    virtual void clearAllEmotions(u32 slot, bool a, bool b) = 0;
    virtual bool emotionPlaying(u32 slot, char emotion) = 0;
    virtual bool smileyPlaying(u32 slot, const WChar* smiley) = 0;
    // Look-at and turns.
    virtual void requestPilotLookAt(u64 doid) = 0;
    virtual void requestPilotLookAtAngle(double heading, double distance) = 0;
    virtual void requestPilotLookAtPosOffModel(const WChar* joint, double x, double y, double z) = 0;
    virtual void requestPilotLookAtPosOffAvatar(u32 slot, const WChar* joint, double x, double y, double z) = 0;
    virtual void beginAvatarTurnToAngle(u32 slot, int direction, bool eased, int steps, int startSteps,
                                        double heading) = 0;
    virtual void beginAvatarTurnToJoint(u32 slot, int direction, bool eased, int steps, int startSteps,
                                        const WChar* joint, double x, double y, double z) = 0;
    virtual u64 lookAtAv(u32 slot) = 0;
    virtual u32 lookAtSlot(u32 slot) = 0;
    // Spa, animations, emoticons and smileys.
    virtual void setSpaTreatmentsEnabled(u32 slot, bool on) = 0;
    virtual void setSlotJoinAnimName(u32 slot, const WChar* prefix, const WChar* name) = 0;
    virtual void setSlotLeaveAnimName(u32 slot, const WChar* prefix, const WChar* name) = 0;
    virtual void setSlotEmoticonFileName(u32 slot, const WChar* category, const WChar* file) = 0;
    virtual void playSmiley(u32 slot, const WChar* text) = 0;
    virtual void stopSmiley(u32 slot, const WChar* name) = 0;
    virtual void finishSmiley(u32 slot, const WChar* name) = 0;
    virtual void suppressSmileyGestures(u32 slot, bool on) = 0;
    // Models.
    virtual StringId skeletonIdFromSlotId(u32 slot) = 0;
    // Chat props: the place of that slot in the seat map (-1 none); otherwise the slot itself.
    virtual u32 modelIndexFromSlotId(u32 slot) = 0;
    virtual u32 modelIndexesInUse() = 0;
    virtual u32 slotIdFromModelIndex(u32 index) = 0;
    virtual u32 numModels() = 0;
    // The material of that name of a model of the hosting object (the name may be rewritten).
    virtual PixMaterial* modelMaterial(u32 model, StringId* name) = 0;
    // Timers.
    virtual void setTimer(u32 slot, double seconds) = 0;
    virtual void cancelTimer(u32 slot) = 0;
    // A joint of the prop's model from its origin (kind 2: with zero offset; kind 1 turned into
    // the world); null when the joint is missing. The vector is the experience's.
    virtual Triple* nodeOffsetFromOrigin(const WChar* joint, int kind) = 0;
    virtual void setExclusionMode(int mode) = 0;
    // The slot's standing: on or off, stand while standing, revert when the seat is released.
    virtual void setStanding(u32 slot, bool standing, bool stand, bool revert) = 0;
    // A move of the slot's avatar to a model node (none: the seat), at an offset and heading
    // there, under a blur, taking that many steps; and back to the seat.
    virtual void moveAvatarToNode(u32 slot, const WChar* node, double x, double y, double z, double heading,
                                  s64 steps) = 0;
    virtual void returnAvatarToHomeNode(u32 slot, s64 steps) = 0;
    // The seat point of the slot's avatar; y with the chat prop's height offset.
    virtual double nodeOffsetX(u32 slot) = 0;
    virtual double nodeOffsetY(u32 slot) = 0;
    virtual double nodeOffsetZ(u32 slot) = 0;
    virtual void setExperienceIsHosted(bool hosted) = 0;
    virtual void setExperienceRecordsMembershipInOidprops(bool on) = 0;
    virtual void setMenuHidden(bool hidden) = 0;

protected:
    ~PixExperienceControls() = default;
};

// Notifications, in the order of the interface. slot, avatar and pilot are the slot's index, its
// avatar's doid and whether that avatar is the user's own.
class PixExperienceController
{
public:
    virtual void setControls(PixExperienceControls* controls) = 0;
    virtual void onAvatarStartJoin(u32 slot, u64 avatar, bool pilot) = 0;
    virtual void onAvatarJoin(u32 slot, u64 avatar, bool pilot) = 0;
    virtual void onAvatarLeave(u32 slot, u64 avatar, bool pilot) = 0;
    // The pilot's arrow keys, with the camera UI type in force.
    virtual void onUserUpArrow(u32 slot, u64 avatar, int uiType) = 0;
    virtual void onUserDownArrow(u32 slot, u64 avatar, int uiType) = 0;
    virtual void onUserLeftArrow(u32 slot, u64 avatar, int uiType) = 0;
    virtual void onUserRightArrow(u32 slot, u64 avatar, int uiType) = 0;
    virtual void onExperienceGenericDataChange(u32 index, u32 value) = 0;
    virtual void onAvatarGenericDataChange(u32 slot, u64 avatar, bool pilot, u32 index, u32 value) = 0;
    virtual void onAvatarLookAtChange(u32 slot, u64 avatar, bool pilot, u32 targetSlot, u64 target,
                                      bool targetPilot) = 0;
    virtual void onPilotCanNotViewDistributedTarget(u32 slot, u64 avatar, u32 targetSlot, u64 target) = 0;
    virtual void onMouseIdle() = 0;
    virtual void onAvatarRequestEmotion(u32 slot, u64 avatar, bool pilot, u32 emotion, u64 target, u32 targetSlot) = 0;
    virtual void onAvatarEmotionStarting(u32 slot, u64 avatar, bool pilot, u32 emotion, u64 target,
                                         u32 targetSlot) = 0;
    virtual void onAvatarEmotionAnnotation(u32 slot, u64 avatar, bool pilot, u32 emotion, u64 target, u32 targetSlot,
                                           const WChar* annotation) = 0;
    virtual void onAvatarEmotionStopping(u32 slot, u64 avatar, bool pilot, u32 emotion, u64 target,
                                         u32 targetSlot) = 0;
    virtual void onAvatarEmotionStopped(u32 slot, u64 avatar, bool pilot, u32 emotion, u64 target, u32 targetSlot) = 0;
    virtual void onAvatarSmileyStarting(u32 slot, u64 avatar, bool pilot, const WChar* smiley, u64 target,
                                        u32 targetSlot) = 0;
    virtual void onAvatarSmileyStopping(u32 slot, u64 avatar, bool pilot, const WChar* smiley, u64 target,
                                        u32 targetSlot) = 0;
    virtual void onAvatarSmileyStopped(u32 slot, u64 avatar, bool pilot, const WChar* smiley, u64 target,
                                       u32 targetSlot) = 0;
    virtual void requestLooksChangeCameraCut(u32 slot, u64 avatar, bool pilot, int value) = 0;
    virtual void onTimer(u32 slot) = 0;
    virtual void onMoveAvatarToNodeTeleblurComplete(u32 slot, u64 avatar, bool pilot) = 0;
    virtual void onModelIndexSlotMapChanged(u32 value) = 0;

protected:
    ~PixExperienceController() = default;
};

constexpr u32 ExperienceCameraIdNull = 0;
constexpr u32 ExperienceEmotionsBankNone = 0xffff;
constexpr u32 ExperienceVersionZsRecycleCount = 64;
constexpr u32 ExperienceFrameworkSecondsBetweenOidpropSync = 10;
constexpr int ExperienceCameraUiTypeNormal = 0;
constexpr int ExperienceCameraUiTypeHorizontallyReversed = 1;
constexpr int ExperienceCameraUiTypeUsePrevious = 2;

// Turn directions of the avatar turns.
constexpr int ExperienceTurnLeft = 0;
constexpr int ExperienceTurnRight = 1;
constexpr int ExperienceTurnShortest = 2;
constexpr int ExperienceTurnLongest = 3;
