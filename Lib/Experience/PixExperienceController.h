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

protected:
    ~PixExperienceControls() = default;
};

// Notifications, in the order of the interface.
class PixExperienceController
{
public:
    virtual void setControls(PixExperienceControls* controls) = 0;
    virtual void onAvatarStartJoin(int slot, u64 avatar, bool pilot) = 0;
    virtual void onAvatarJoin(int slot, u64 avatar, bool pilot) = 0;
    virtual void onAvatarLeave(int slot, u64 avatar, bool pilot) = 0;
    virtual void onUserUpArrow(int slot) = 0;
    virtual void onUserDownArrow(int slot) = 0;
    virtual void onUserLeftArrow(int slot) = 0;
    virtual void onUserRightArrow(int slot) = 0;
    virtual void onExperienceGenericDataChange(int index, int value) = 0;
    virtual void onAvatarGenericDataChange(int slot, u64 avatar, bool pilot, int index, int value) = 0;
    virtual void onTimer(int slot) = 0;
    virtual void onMoveAvatarToNodeTeleblurComplete(int slot) = 0;
    virtual void onModelIndexSlotMapChanged() = 0;

protected:
    ~PixExperienceController() = default;
};
