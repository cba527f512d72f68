// The avatar as a humanoid body: its skeleton description and its other faces by interface name.
#pragma once

#include "Av3/Av3SkeletonDescription.h"
#include "ZamtaBase/ZamtaBase.h"

class StringId;

class PixHumanoid
{
public:
    virtual const Av3SkeletonDescription* skeletonDescription() = 0;
    // Another face of the avatar (PixAnimatableSkeleton, PixSuiGoalOrientationSource, ...) or null.
    virtual void* humanoidQueryInterface(const StringId& name, s32 index) = 0;

protected:
    ~PixHumanoid() = default;
};
