// What an object that paint-ball hits can strike is told: each hit as it is shown, and each hit
// at the step it was decided for.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

// One hit: the shooter (0 without one), where it struck and how fast the ball flew.
struct PaintgunHitRecord
{
    u64 shooter = 0;
    Triple position{0, 0, 0};
    Triple velocity{0, 0, 0};
};

class PixPaintgunTarget
{
public:
    virtual void onPaintHit(const PaintgunHitRecord& hit) = 0;
    virtual void onPaintHitAtStep(u64 step, const PaintgunHitRecord& hit) = 0;

protected:
    ~PixPaintgunTarget() = default;
};
