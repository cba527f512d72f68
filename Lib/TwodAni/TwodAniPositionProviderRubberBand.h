// Rubber-band animation between two placements: the element pulls back against the direction of
// travel for the first rubber steps, moves forward past the target, and settles back onto it in
// the last rubber steps. The pull-back and the overshoot are each (end - start) / n / f.
#pragma once

#include "TwodAni/PixTwodAniPositionProvider.h"

// The control face. Run modes: 1 after creation or a reset, 3 operating.
class PixTwodAniPositionProviderRubberBand
{
public:
    // Stores the step count n (15 by default) and recomputes the increments.
    virtual void setSteps(int steps) = 0;
    // Store the rubber steps b (2) and factor f (2.0); used from the next recomputation on.
    virtual void setRubberSteps(int steps) = 0;
    virtual void setRubberFactor(float factor) = 0;
    // Store a placement (eight floats), mark it set and recompute.
    virtual void setStart(const float* placement) = 0;
    virtual void setEnd(const float* placement) = 0;
    virtual PixTwodAniPositionProvider* positionProvider() = 0;
    // 3 turns mode 1 into 3; any other value resets everything to the defaults and sets mode 1.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    // Resets, then frees the object.
    virtual void deleteMe() = 0;

protected:
    ~PixTwodAniPositionProviderRubberBand() = default;
};

PixTwodAniPositionProviderRubberBand* NewTwodAniPositionProviderRubberBand();
