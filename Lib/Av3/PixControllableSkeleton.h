// The avatar's limbs as others steer them: bending a limb toward its tracker, holding the limbs to
// their targets, a limb's target and tracker, and the tracker's position source.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixRovivPosVelSource;
struct SkeletonPose;

// A limb's target: a point in the avatar's frame and the three numbers of its table entry.
struct Av3LimbTarget
{
    Triple position{0, 0, 0};
    double numbers[3] = {0, 0, 0};
};

class PixControllableSkeleton
{
public:
    // Limbs 2 and 3 bend the right or left arm toward its hand tracker, 4 and 5 the legs toward
    // their foot trackers; other limbs are left alone.
    virtual void solveLimb(int limb, s64 step, SkeletonPose* pose) = 0;
    // While set, the trackers pull toward their targets; the arm pass clears it.
    virtual void setLimbHold(bool hold) = 0;
    virtual void setLimbTarget(int limb, const Av3LimbTarget& target) = 0;
    virtual void setTrackerPosition(int limb, s64 step, const Triple& position, const Triple& velocity) = 0;
    // Null for a limb outside 0 to 5.
    virtual PixRovivPosVelSource* trackerSource(int limb) = 0;

protected:
    ~PixControllableSkeleton() = default;
};
