// What a paintgun asks about the avatar holding it at a step: who holds it and from which host, how
// far the aiming has come, the holder's pose and forcefield, the barrel and where a ball leaves it.
// The grab helper, the aim helper and the holder's avatar answer these; a gun without a holding
// source is held by nobody.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixPaintgun4Holding
{
public:
    // The doid of the avatar holding the gun at step; 0 for nobody.
    virtual u64 holderDoidAtStep(s64 step) = 0;
    // The address of the host whose user holds the gun at step; 0 for nobody.
    virtual u64 pilotHostAddrAtStep(s64 step) = 0;
    // The aiming action's state at step: 0 none, 2 raising, 3 aiming, 4 lowering.
    virtual int aimStateAtStep(s64 step) = 0;
    // The step of the holder's skeleton pose at step; false when nobody aims the gun then.
    virtual bool holderPoseStepAt(s64 step, s64* poseStep) = 0;
    virtual bool holderForcefieldOnAt(s64 step) = 0;
    // The holder is this host's own avatar (its pilot mode is 2).
    virtual bool holderIsOwnAvatarAt(s64 step) = 0;
    virtual bool barrelBlockedAt(s64 step) = 0;
    // Where a ball fired at step leaves the barrel and its velocity at muzzle speed, aimed as the
    // shooter saw it at shooterStep (0: the aim at step); false when the barrel's pose cannot be had.
    virtual bool shotStartAt(s64 step, s64 shooterStep, double muzzleSpeed, Triple* position, Triple* velocity) = 0;
    // The gun's position at step (in the hand or where it lies); false when it has none.
    virtual bool gunPositionAt(s64 step, Triple* position) = 0;

protected:
    ~PixPaintgun4Holding() = default;
};
