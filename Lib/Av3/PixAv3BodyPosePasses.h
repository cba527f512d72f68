// The body pose's passes the gait hands the pose to: the ragdoll's tracking and pose, and the arm
// pass that ends every pose.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

struct SkeletonPose;

class PixAv3BodyPosePasses
{
public:
    // Entering a tumble: tracking starts and the limb table is reset.
    virtual void startRagdollTracking(s64 step) = 0;
    virtual void stopRagdollTracking() = 0;
    virtual void ragdollPose(s64 step, SkeletonPose* pose) = 0;
    // The blend the arms ask for (0: none).
    virtual u32 armPass(s64 step, SkeletonPose* pose) = 0;

protected:
    ~PixAv3BodyPosePasses() = default;
};
