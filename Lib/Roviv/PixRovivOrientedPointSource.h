// A source of an object's position, velocity and orientation at a step.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

enum RovivPointFlags : u32
{
    RovivPointPosition = 0x1,
    RovivPointVelocity = 0x4,
    RovivPointOrientation = 0x40,
};

// What a source answers; flags name the parts it filled.
struct RovivOrientedPoint
{
    bool valid = false;
    Triple position{0, 0, 0};
    Triple velocity{0, 0, 0};
    FastOri orientation{0, 0, 0, 1};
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
