// The avatar's skeleton description: the bind-pose joint positions and offsets of its 32 joints and
// the body measures derived from them, copied whole between the skeleton and the avatar.
#pragma once

#include "Math/Triple.h"

constexpr int Av3SkeletonJointCount = 32;

struct Av3SkeletonDescription
{
    Triple positions[Av3SkeletonJointCount]{};  // in the skeleton's own space
    Triple offsets[Av3SkeletonJointCount]{};    // from the parent joint
    double bodyRadius = 0.3;                  // kept by the avatar
    double ankleHeight = 0.1;
    double zero = 0.0;
    double footLength = 0.2;
    double stanceHalfWidth = 0.3;
    double rootHeight = 1.0;
    double value6 = 70.0;  // kept by the avatar
    double legFirstAngle = 0.0;   // degrees
    double legMiddleAngle = 0.0;  // degrees
    double armFirstAngle = 0.0;   // degrees
    double armMiddleAngle = 0.0;  // degrees
};
