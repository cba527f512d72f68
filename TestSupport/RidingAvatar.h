// An avatar that rides: presence, rider, avatar and skeleton faces, the move privilege, a settable
// pilot mode (2: the local user's) and place.
#pragma once

#include "Din/PixAnimatableSkeleton.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PiWobRider.h"
#include "Zamta/InterfaceStringId.h"

// A skeleton with no channels of its own: nothing is borrowed from it.
struct RidingAvatarSkeleton final : PixAnimatableSkeleton
{
    PixDinSlaveTemplate* channelTemplate(u32, u32) override { return nullptr; }
    void setRequestDetails(u32, u32, DinSlaveRequest*, PixDinDetailsLookup*) override {}
    void setPosOriFlag(DinSlaveRequest*, u8) override {}
    PixRovivOrientedPointSource* orientedPointSource() override { return nullptr; }
};

struct RidingAvatar : PiWobPresence, PiWobRider, PiWobAvatar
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
        words[0] = 0x4;
        words[1] = 0;
    }
    u64 id;
    u64 step;
    int mode = 2;
    Triple position{1, 0, 1};
    RidingAvatarSkeleton skeleton;
};
