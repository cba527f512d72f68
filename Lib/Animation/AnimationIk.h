// Bending a two-joint limb (root, middle and end joints) of a skeleton pose towards a target.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Skel/Skeleton.h"

// positions: the joints' given positions (indexed like the pose's joints), whose distances are the
// limb's lengths. Turns the root joint towards target (world) with a lift of the shoulder angle,
// and the middle joint by the bend about its x axis; both move from their orientations towards
// the result by weight. A limb bends at least 15 degrees until the target is 0.99 of its reach
// away and straightens only at 1.1 of it. Angles in degrees; mirror turns the other way. Writes
// the root's new world orientation. Refused (logged, nothing written) for joints outside the pose.
void AnimationSolveLimbIk(const Triple* positions, int rootJoint, int middleJoint, int endJoint,
                          double rootAngleOffset, double bendReference, const Triple& target, double twist,
                          bool mirror, double weight, SkeletonPose* pose, FastOri* rootWorldOrientation);
