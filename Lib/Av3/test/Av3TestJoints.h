// The 32 joints of the tests' avatar skeleton: legs 1-4 and 5-8 from the root, a spine 9-12, an
// arm 13-17 and the rest on the chest; the root 1 above the ground. Each joint's parent and its
// offset from it.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

struct Av3TestJoint
{
    s32 parent;
    Triple offset;
};

inline std::vector<Av3TestJoint> Av3TestJoints()
{
    std::vector<Av3TestJoint> j = {
        {-1, {0, 1.0, 0}},      {0, {0.1, -0.05, 0}},    {1, {0, -0.45, 0.05}}, {2, {0, -0.42, -0.06}},
        {3, {0, -0.08, 0.12}},  {0, {-0.1, -0.05, 0}},   {5, {0, -0.45, 0.05}}, {6, {0, -0.42, -0.06}},
        {7, {0, -0.08, 0.12}},  {0, {0, 0.2, 0}},        {9, {0, 0.2, 0}},      {10, {0, 0.2, 0}},
        {11, {0, 0.1, 0}},      {12, {0.15, 0.05, 0}},   {13, {0.1, 0, 0}},     {14, {0.25, 0, 0}},
        {15, {0.28, 0, 0.02}},  {16, {0.26, -0.03, 0.05}},
    };
    for (int i = 18; i < 32; ++i)
        j.push_back({11, {0.01 * i, 0.01, 0}});
    return j;
}
