// The experience's script-side controller and the controls the framework offers it. The
// controller is whatever the experience script's "experienceController" returns (a script table
// through its trampoline) or any object implementing the interface.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Unset generic data.
constexpr u32 ExperienceGenericDataUninitialized = 1023;

class PixExperienceControls
{
public:
    virtual void setJoinText(int slot, const WChar* text) = 0;
    virtual void setTitleText(int slot, const WChar* text) = 0;
    virtual void setMoveOnLeave(int slot, double x, double y, double z) = 0;
    virtual void setSlotBalloonVisibility(int slot, int value) = 0;
    virtual void setNonmemberBalloonVisibility(int value) = 0;
    virtual int numSlots() = 0;
    // The slot's occupant while a rider is attached to the slot, else 0.
    virtual u64 avInSlot(int slot) = 0;
    // The pilot's slot; -1 when none or when that slot has no occupant.
    virtual int pilotSlot() = 0;
    virtual bool isServer() = 0;
    virtual void setPilotAvatarGenericData(int index, int value) = 0;
    virtual void setExperienceGenericData(int index, int value) = 0;
    // The local value; 0 when slot or index is out of range.
    virtual int avatarGenericData(int slot, int index) = 0;
    // The last value reported to the controller; 0 beyond index 5.
    virtual int experienceGenericData(int index) = 0;
    virtual void setTimer(int slot, double seconds) = 0;
    virtual void cancelTimer(int slot) = 0;
    virtual void setExperienceIsHosted(bool hosted) = 0;
    virtual void setExperienceRecordsMembershipInOidprops(bool on) = 0;
    virtual void setExclusionMode(int mode) = 0;
    // Chat props: the place of that slot in the seat map (-1 none); otherwise the slot itself.
    virtual int modelIndexFromSlotId(int slot) = 0;
    virtual int modelIndexesInUse() = 0;
    virtual int slotIdFromModelIndex(int index) = 0;
    // The slot's standing: on or off, stand while standing, revert when the seat is released.
    virtual void setStanding(int slot, bool standing, bool stand, bool revert) = 0;
    // A timed move of the slot's avatar to a model node (none: the seat), at an offset and heading
    // there, under a blur; and back to the seat.
    virtual void moveAvatarToNode(int slot, const WChar* node, double x, double y, double z, double heading,
                                  double seconds) = 0;
    virtual void returnAvatarToHomeNode(int slot, double seconds) = 0;
    virtual void beginAvatarTurnToAngle(int slot, int direction, bool eased, double heading, double seconds,
                                        double delaySeconds) = 0;
    // The seat point of the slot's avatar; y with the chat prop's height offset.
    virtual double nodeOffsetX(int slot) = 0;
    virtual double nodeOffsetY(int slot) = 0;
    virtual double nodeOffsetZ(int slot) = 0;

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
