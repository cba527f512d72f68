// Skeleton joints for obstacle tests: a named node at an offset from its parent.
#pragma once

#include "Skel/Skeleton.h"

inline SkeletonJointTemplate ObstacleJoint(const char16_t* name, s32 parent, Triple at)
{
    SkeletonJointTemplate j{};
    std::size_t i = 0;
    for (; name[i] != 0 && i + 1 < SkeletonJointNameCapacity; ++i)
        j.name[i] = name[i];
    j.name[i] = 0;
    j.parent = parent;
    j.localPosition = at;
    return j;
}
