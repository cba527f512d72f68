// Two-joint bending of an avatar's arms and legs toward their trackers: the limb's direction kept
// within a cone about its rest direction, its reach kept between a minimum and a maximum, the root
// joint aimed along it and the middle joint bent by the triangle of the limb's lengths.
#pragma once

#include "Av3/Av3Ragdoll.h"
#include "Av3/Av3SkeletonDescription.h"
#include "Math/Triple.h"
#include "Skel/Skeleton.h"

// Limbs 2 (right arm, joints 24-26), 3 (left arm, 14-16), 4 (leg of joints 5-8, 5-7) and 5 (leg of
// joints 1-4, 1-3): the same numbers as the trackers of their hands and feet.
struct Av3LimbJoints
{
    int root;
    int middle;
    int end;
    bool leg;
};
bool Av3LimbJointsOf(int limb, Av3LimbJoints* joints);

struct Av3LimbSolve
{
    bool solved = false;   // false: no such limb, or the pose cannot place its joints
    bool moved = false;    // the target lay out of reach and was moved
    Triple reachableEnd;   // where the limb's end goes (world)
    Triple pull{0, 0, 0};  // the pull of the soft limit (world), for the elbow's tracker
};

// Bends the limb of the pose (orientations relative to the parent) toward target (world). The
// entry's vector is the rest direction in the frame of the limb's root joint's parent, its second
// and third numbers the soft and hard limits in degrees.
Av3LimbSolve Av3SolveLimb(int limb, const Av3LimbEntry& entry, const Av3SkeletonDescription& description,
                          const Triple& target, SkeletonPose* pose);
