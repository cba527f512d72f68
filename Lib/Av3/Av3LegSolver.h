// The legs of an avatar's pose (Lib/Skel's, orientations relative to the parent) on the ground:
// each thigh's smoothed forward angle, a sunken ankle lifted onto the ground with the animation's
// limb IK (the toe put back straight), and the feet's pass over the ground with their fades.
#pragma once

#include "Av3/Av3FeetOnGround.h"
#include "Av3/Av3SkeletonDescription.h"
#include "Skel/Skeleton.h"

class Av3LegSolver final : public PixAv3LegSolver
{
public:
    // The pose to change and the description giving the legs' lengths and rest angles; not owned.
    void setPose(SkeletonPose* pose, const Av3SkeletonDescription* description)
    {
        pose_ = pose;
        description_ = description;
    }

    // The forward swing of each thigh (joints 1 and 5) in degrees: the angle between the joint's
    // back direction, seen in the body's vertical plane (its up and back), and the up direction,
    // less 90; 0 with the leg hanging straight, positive with the thigh forward. A projection
    // shorter than 0.1 keeps the last value. Each is smoothed: 0.25 new + 0.75 old.
    void updateFootAngles();
    // Foot 0: the leg of joints 1-4; foot 1: joints 5-8.
    double footAngle(int foot) const { return foot == 0 || foot == 1 ? footAngles_[foot] : 0.0; }
    static bool thighAngle(const FastOri& thigh, double* degrees);

    // Bends the leg so that its ankle reaches target (world): hip, knee and ankle by the limb IK with
    // the leg's middle rest angle; the toe straight on the ankle.
    void solveLeg(int foot, const Triple& target) override;

    // Both feet over the ground (joints 1-4, then 5-8), only while the root stands high enough:
    // footprints, sunken feet lifted and laid on the ground, then each foot that starts or stops
    // being adjusted blended toward previous (32 orientations; null: nothing to blend toward).
    void fitFeet(Av3FeetOnGround* feet, const Av3Ground& ground, const FastOri* previous);

private:
    SkeletonPose* pose_ = nullptr;
    const Av3SkeletonDescription* description_ = nullptr;
    double footAngles_[2] = {0.0, 0.0};
};
