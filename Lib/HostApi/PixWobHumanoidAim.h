// What an object that an avatar holds and aims asks of the avatar's body: where the skeleton's
// joints are at a step, the step of its current pose, the orientation the avatar's pilot wants it
// to face, and the arm bent toward the object on a pose the object writes. The avatar answers it through its presence (presenceQueryInterface, index -1).
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

struct SkeletonPose;

class PixWobHumanoidAim
{
public:
    // The step of the skeleton's current pose; 0 when it has none yet.
    virtual u64 poseStepNumber() = 0;
    // A joint's world position and orientation at a step; false when the skeleton has no pose then.
    virtual bool jointAtStep(s64 step, u32 joint, Triple* position, FastOri* orientation) = 0;
    // The goal orientation at step as a host sees it at seenFromStep; false when it has none.
    virtual bool goalOrientationAtStep(FastOri* orientation, s64 step, s64 seenFromStep) = 0;
    // The goal orientation now; false when it has none.
    virtual bool currentGoalOrientation(FastOri* orientation) = 0;
    // Bends an arm chain (1: the right arm) of the pose toward a target position and orientation
    // by weight (0 to 1); stiffness as the solver takes it.
    virtual void solveArmChain(int chain, const Triple& position, const FastOri& orientation, double stiffness,
                               double weight, SkeletonPose* pose) = 0;

protected:
    ~PixWobHumanoidAim() = default;
};
