// An avatar that rides: presence, rider, avatar and skeleton faces, the move privilege, a settable
// pilot mode (2: the local user's) and place, and, when it offers them, the orientation it steers
// toward and its UI event manager.
#pragma once

#include "Av3/PixSuiGoalOrientationSource.h"
#include "Din/PixAnimatableSkeleton.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PiWobRider.h"
#include "HostApi/PixWobUiSource.h"
#include "Zamta/InterfaceStringId.h"

// A skeleton with no channels of its own: nothing is borrowed from it.
struct RidingAvatarSkeleton final : PixAnimatableSkeleton
{
    PixDinSlaveTemplate* channelTemplate(u32, u32) override { return nullptr; }
    void setRequestDetails(u32, u32, DinSlaveRequest*, PixDinDetailsLookup*) override {}
    void setPosOriFlag(DinSlaveRequest*, u8) override {}
    PixRovivOrientedPointSource* orientedPointSource() override { return nullptr; }
};

struct RidingAvatar : PiWobPresence, PiWobRider, PiWobAvatar, PixSuiGoalOrientationSource
{
    RidingAvatar(u64 d, u64 presenceStepNumber) : id(d), step(presenceStepNumber) {}
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        if (index != -1)
            return nullptr;
        if (name == InterfaceStringId<PiWobRider>())
            return static_cast<PiWobRider*>(this);
        if (name == InterfaceStringId<PiWobAvatar>())
            return static_cast<PiWobAvatar*>(this);
        if (name == InterfaceStringId<PixAnimatableSkeleton>())
            return static_cast<PixAnimatableSkeleton*>(&skeleton);
        if (offersGoal && name == InterfaceStringId<PixSuiGoalOrientationSource>())
            return static_cast<PixSuiGoalOrientationSource*>(this);
        if (uiEvents != nullptr && name == InterfaceStringId<PixWobUiEventManager>())
            return uiEvents;
        return nullptr;
    }
    u64 presenceDoid() override { return id; }
    u64 presenceStep() override { return step; }
    int presencePositionAt(u64, Triple* p, double* radius) override
    {
        *p = position;
        *radius = 0.0;
        return 0;
    }
    Triple presencePosition() override { return position; }
    u64 riderDoid() override { return id; }
    PiWobPresence* riderPresence() override { return this; }
    u64 doid() override { return id; }
    PiWobPresence* avatarMainPresence() override { return this; }
    int pilotMode() override { return mode; }
    void privileges(u32 (&words)[2]) override
    {
        words[0] = privilegeWord;
        words[1] = 0;
    }
    s64 stepNumber() override { return static_cast<s64>(step); }
    bool goalOrientationAt(s64, FastOri* orientation) override
    {
        *orientation = goal;
        return true;
    }
    u64 id;
    u64 step;
    int mode = 2;
    // The move privilege (bit 2) by default.
    u32 privilegeWord = 0x4;
    bool offersGoal = false;
    // The avatar's UI event manager, when it offers one.
    PixWobUiEventManager* uiEvents = nullptr;
    FastOri goal{0, 0, 0, 1};
    Triple position{1, 0, 1};
    RidingAvatarSkeleton skeleton;
};
