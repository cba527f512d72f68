// Whether an avatar may stand at a position near an object (a conversing chat prop keeps its
// area clear); asked of the objects near the pilot's avatar by interface name.
#pragma once

#include "Math/Triple.h"

class PixWobPositionAdjustmentAdvisor
{
public:
    // True when a body of that margin at the position stands in the object's way.
    virtual bool isPositionBlocked(const Triple& position, double margin) = 0;

protected:
    ~PixWobPositionAdjustmentAdvisor() = default;
};
