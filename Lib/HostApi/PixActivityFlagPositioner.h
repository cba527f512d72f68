// Where an activity flag over an object stands: asked of the object by interface name.
#pragma once

#include "Math/Triple.h"

class PixActivityFlagPositioner
{
public:
    // The flag's world position and heading in degrees; false when the object has none to give.
    virtual bool activityFlagPose(Triple* position, double* heading) = 0;

protected:
    ~PixActivityFlagPositioner() = default;
};
