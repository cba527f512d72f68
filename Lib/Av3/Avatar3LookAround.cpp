/*
 * Works out the heading and pitch range of the pilot's look-around and moves both angles within
 * it. The bounds made by the first function suit the second, which needs each minimum at or below
 * its maximum.
 */
#include "Av3/Avatar3LookAround.h"

#include <algorithm>

Avatar3LookBounds Avatar3LookAroundBounds(const Avatar3DaspOriAdvisorTuning& tuning, const Avatar3LookBounds* input,
                                          const Avatar3CameraSet* viewSet)
{
    Avatar3LookBounds b = input != nullptr
                              ? *input
                              : Avatar3LookBounds{tuning.minHeading, tuning.maxHeading, tuning.minPitch, tuning.maxPitch};
    if (viewSet != nullptr) {
        b.minPitch = std::max(b.minPitch, viewSet->v[Avatar3MinPitch]);
        b.maxPitch = std::min(b.maxPitch, viewSet->v[Avatar3MaxPitch]);
        // Pitch -10 to 10 with a view of 20 to 40 would give 20 to 10; it becomes 10 to 10.
        if (b.minPitch > b.maxPitch)
            b.minPitch = b.maxPitch;
    }
    return b;
}

void Avatar3AbsoluteLook(const Avatar3LookBounds& bounds, double dPitch, double dHeading, double* pitch,
                         double* heading)
{
    *pitch = std::clamp(*pitch + dPitch, bounds.minPitch, bounds.maxPitch);
    *heading = std::clamp(*heading + dHeading, bounds.minHeading, bounds.maxHeading);
}
