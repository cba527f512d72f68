// The avatar's body as an object it holds and aims sees it: joints and frames by step, the goal
// orientation its pilot looks along, and the right arm bent to a target.
#include "Av3/Avatar3.h"

#include "Av3/Av3LimbIk.h"
#include "Av3/Av3Ragdoll.h"

#include <algorithm>

namespace {

// Where the eyes sit in the frame of the head joint.
const Triple EyesOffset(0, 0.15, -0.2);
constexpr u32 HeadJoint = 23;
// The arm chain of the right arm, and the limb that bends it.
constexpr int RightArmChain = 1;
constexpr int RightArmLimb = 2;

}  // namespace

u64 Avatar3::HumanoidAimFace::poseStepNumber()
{
    FidInnerScope inside(a);
    return a->physicsStep();
}

bool Avatar3::HumanoidAimFace::jointAtStep(s64 step, u32 joint, Triple* position, FastOri* orientation)
{
    FidInnerScope inside(a);
    if (step <= 0 || (joint >= static_cast<u32>(Av3SkeletonJointCount) && joint != Avatar3AimJoint &&
                      joint != Avatar3GunJoint))
        return false;
    Triple root, velocity;
    if (!a->bodyAt(step, &root, &velocity))
        return false;
    const Av3SkeletonDescription& d = a->description_;
    Triple offset;
    if (joint == Avatar3AimJoint) {
        offset = d.positions[HeadJoint];
        offset.add(EyesOffset);
    } else if (joint == Avatar3GunJoint) {
        offset = d.positions[0];
    } else {
        offset = d.positions[joint];
    }
    const FastOri facing = a->orientation_.orientationAt(step);
    Triple turned;
    FastOri::apply(offset, facing, &turned);
    *position = root;
    position->add(turned);
    *orientation = facing;
    return true;
}

bool Avatar3::JointPlacementFace::jointPlacement(int joint, Triple* position, FastOri* orientation)
{
    if (joint < 0 || joint >= Av3SkeletonJointCount || position == nullptr || orientation == nullptr)
        return false;
    return a->humanoidAim_.jointAtStep(static_cast<s64>(a->physicsStep()), static_cast<u32>(joint), position,
                                       orientation);
}

bool Avatar3::HumanoidAimFace::goalOrientationAtStep(FastOri* orientation, s64 step, s64)
{
    // The look advised for a step travels with the brain's records: every copy sees the same one.
    FidInnerScope inside(a);
    if (step <= 0)
        return false;
    return a->orientation_.goalOrientationAt(step, orientation);
}

bool Avatar3::HumanoidAimFace::currentGoalOrientation(FastOri* orientation)
{
    FidInnerScope inside(a);
    const u64 p = a->physicsStep();
    if (p == 0)
        return false;
    return a->orientation_.goalOrientationAt(static_cast<s64>(p), orientation);
}

void Avatar3::HumanoidAimFace::solveArmChain(int chain, const Triple& position, const FastOri&, double,
                                             double weight, SkeletonPose* pose)
{
    FidInnerScope inside(a);
    Av3LimbJoints joints{};
    if (chain != RightArmChain || pose == nullptr || pose->jointOrientations == nullptr ||
        pose->numJoints < static_cast<u32>(Av3SkeletonJointCount) || !Av3LimbJointsOf(RightArmLimb, &joints))
        return;
    const double b = std::clamp(weight, 0.0, 1.0);
    if (b <= 0.0)
        return;
    const int arm[3] = {joints.root, joints.middle, joints.end};
    FastOri before[3];
    for (int i = 0; i < 3; ++i)
        before[i] = pose->jointOrientations[arm[i]];
    // The solver's own cone and reach limits bound the arm; the stiffness asked is theirs.
    const Av3LimbSolve solved =
        Av3SolveLimb(RightArmLimb, Av3InitialLimbTable()[RightArmLimb], a->description_, position, pose);
    if (!solved.solved) {
        for (int i = 0; i < 3; ++i)
            pose->jointOrientations[arm[i]] = before[i];
        return;
    }
    if (b >= 1.0)
        return;
    for (int i = 0; i < 3; ++i) {
        const FastOri full = pose->jointOrientations[arm[i]];
        pose->jointOrientations[arm[i]].lerp(before[i], full, b);
    }
}
