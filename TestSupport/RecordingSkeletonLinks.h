// An avatar's skeleton as the objects it holds and rides: answers the held object's doid at an
// attachment index and the vehicle's doid, and records what was asked. It is also the avatar's
// humanoid face when asked to be.
#pragma once

#include "Av3/PixHumanoid.h"
#include "Din/PixAnimatableSkeleton.h"

#include <map>
#include <vector>

class RecordingSkeletonLinks final : public PixAnimatableSkeleton, public PixHumanoid
{
public:
    PixDinSlaveTemplate* channelTemplate(u32, u32) override { return nullptr; }
    void setRequestDetails(u32, u32, DinSlaveRequest*, PixDinDetailsLookup*) override {}
    void setPosOriFlag(DinSlaveRequest*, u8) override {}
    PixRovivOrientedPointSource* orientedPointSource() override { return nullptr; }
    u64 heldObjectDoid(u32 index) override
    {
        heldAsked.push_back(index);
        const auto it = held.find(index);
        return it != held.end() ? it->second : 0;
    }
    u64 vehicleDoid() override
    {
        ++vehicleAsked;
        return vehicle;
    }

    const Av3SkeletonDescription* skeletonDescription() override { return nullptr; }
    void* humanoidQueryInterface(const StringId&, s32) override { return nullptr; }

    std::map<u32, u64> held;
    u64 vehicle = 0;
    std::vector<u32> heldAsked;
    int vehicleAsked = 0;
};
