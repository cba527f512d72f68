// Changes a posed skeleton after its animation: the pose holds every joint's position and
// orientation relative to the master root (the object's own frame).
#pragma once

#include "Skel/Skeleton.h"
#include "ZamtaBase/ZamtaBase.h"

class StringId;

class PixMasterRootRelAnimPoseModifier
{
public:
    // The face of that interface name for versions 0 or less; null otherwise.
    virtual void* getInterface(const StringId& name, int version) = 0;
    virtual void modifyPose(s64 step, SkeletonPoseResult* pose) = 0;

protected:
    ~PixMasterRootRelAnimPoseModifier() = default;
};
