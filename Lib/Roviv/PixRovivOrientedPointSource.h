// A source of an object's position, velocity and orientation at a step.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

enum RovivPointFlags : u32
{
    RovivPointPosition = 0x1,
    // The position is the change since the previous step.
    RovivPointPositionChange = 0x2,
    RovivPointVelocity = 0x4,
    // A second vector: a force the source pushes with (both marks set together).
    RovivPointSecondVector = 0x10,
    RovivPointSecondVectorAdded = 0x20,
    RovivPointOrientation = 0x40,
    // The orientation is the change since the previous step.
    RovivPointOrientationChange = 0x80,
};

// What a source answers; flags name the parts it filled.
struct RovivOrientedPoint
{
    bool valid = false;
    Triple position{0, 0, 0};
    Triple velocity{0, 0, 0};
    FastOri orientation{0, 0, 0, 1};
    Triple second{0, 0, 0};
    u32 flags = 0;
};

class PixRovivOrientedPointSource
{
public:
    // flags: the parts asked for (RovivPointFlags).
    virtual void pointAt(s64 step, u32 flags, RovivOrientedPoint* out) = 0;

protected:
    ~PixRovivOrientedPointSource() = default;
};
