/*
 * Keeps the legs of a pose it does not own on the ground and tracks how far each thigh swings. The
 * methods that touch the pose check first that its joints are there, then work on its
 * parent-relative orientations in place. fitFeet passes this solver to the feet's pass, which can
 * call solveLeg back to bend a leg; only then are the ankle's orientation and the fades applied.
 * The smoothed angles carry over from one call to the next.
 */
#include "Av3/Av3LegSolver.h"

#include "Animation/AnimationIk.h"
#include "Math/MathFunc.h"

namespace {

constexpr int HipJoint[2] = {1, 5};
constexpr double ShortestProjection = 0.1;
constexpr double FootAngleSmoothing = 0.25;

bool Placeable(const SkeletonPose* pose)
{
    return pose != nullptr && pose->jointOrientations != nullptr && pose->numJoints >= Av3SkeletonJointCount;
}

// Sets a joint's orientation relative to its parent from its world orientation.
void SetWorldOrientation(SkeletonPose* pose, int joint, int parent, const FastOri& world)
{
    Triple p;
    FastOri parentWorld;
    pose->jointWorldPosOri(parent, &p, &parentWorld);
    FastOri unparent;
    FastOri::invert(parentWorld, &unparent);
    // The parent's world orientation is taken off the wanted one, so the parent must already have
    // its final orientation when this runs.
    FastOri::apply(world, unparent, &pose->jointOrientations[joint]);
    pose->jointOrientations[joint].normalize();
}

}  // namespace

bool Av3LegSolver::thighAngle(const FastOri& thigh, double* degrees)
{
    const Triple back = thigh.back();
    const double length = MathSqrt(back.y() * back.y() + back.z() * back.z());
    if (length < ShortestProjection)
        return false;
    double c = back.y() / length;
    c = c > 1.0 ? 1.0 : c < -1.0 ? -1.0 : c;
    // A back direction of (0, -0.5, 0.87) gives fromUp 120 and so +30 degrees; (0, 0.5, 0.87)
    // gives 60 and so -30.
    const double fromUp = MathAcos(c) * MathRadToDeg;
    // Tilted forward (its back turned down) when the back leans toward +z; mirrored behind.
    *degrees = back.z() >= 0.0 ? fromUp - 90.0 : 270.0 - fromUp;
    // Behind the body 270 - fromUp can pass 180: fromUp 30 gives 240, which becomes -120.
    if (*degrees > 180.0)
        *degrees -= 360.0;
    return true;
}

void Av3LegSolver::updateFootAngles()
{
    if (!Placeable(pose_))
        return;
    for (int foot = 0; foot < 2; ++foot) {
        Triple p;
        FastOri thigh;
        pose_->jointModelPosOri(HipJoint[foot], &p, &thigh);
        double value = 0.0;
        // From 0, a thigh held at 40 degrees reads 10 after one call and 17.5 after the next.
        if (thighAngle(thigh, &value))
            footAngles_[foot] = FootAngleSmoothing * value + (1.0 - FootAngleSmoothing) * footAngles_[foot];
    }
}

void Av3LegSolver::solveLeg(int foot, const Triple& target)
{
    if ((foot != 0 && foot != 1) || !Placeable(pose_) || description_ == nullptr)
        return;
    const int hip = HipJoint[foot];
    // The foot angle lifting the hip would take the ankle off its target: the ankle reaches it.
    FastOri hipWorld;
    AnimationSolveLimbIk(description_->positions, hip, hip + 1, hip + 2, 0.0, description_->legMiddleAngle, target,
                         0.0, false, 1.0, pose_, &hipWorld);
    pose_->jointOrientations[hip + 3].setIdentity();
}

void Av3LegSolver::fitFeet(Av3FeetOnGround* feet, const Av3Ground& ground, const FastOri* previous)
{
    if (!Placeable(pose_) || description_ == nullptr)
        return;
    Triple root;
    FastOri rootWorld;
    pose_->jointWorldPosOri(0, &root, &rootWorld);
    const Triple up = pose_->orientation.up();
    for (int foot = 0; foot < Av3FeetOnGround::Feet; ++foot) {
        const int hip = HipJoint[foot];
        const int ankle = hip + 2;
        Triple position;
        FastOri orientation;
        pose_->jointWorldPosOri(ankle, &position, &orientation);
        // The lowest the pelvis may come over an ankle: the description's first measure.
        const double pelvis = description_->bodyRadius;
        // The fit may have bent hip and knee through solveLeg, so the ankle is set afterwards,
        // against the knee's new orientation.
        if (feet->fitFoot(foot, position, &orientation, root, up, pelvis, ground, this))
            SetWorldOrientation(pose_, ankle, ankle - 1, orientation);
        double hipKnee = 0.0, ankleToe = 0.0;
        // fadeWeights stands first so that it is called for each foot even when there is no
        // previous pose to blend toward.
        if (feet->fadeWeights(foot, &hipKnee, &ankleToe) && previous != nullptr) {
            for (int j = hip; j <= hip + 3; ++j) {
                const double w = j <= hip + 1 ? hipKnee : ankleToe;
                FastOri& o = pose_->jointOrientations[j];
                o.lerp(o, previous[j], w);
            }
        }
    }
}
