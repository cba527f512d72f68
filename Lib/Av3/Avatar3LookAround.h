// The pilot's look-around bounds and its absolute input: the tuning member's bounds, narrowed to
// the current view's pitch bounds while the avatar advises a camera.
#pragma once

#include "Av3/Avatar3Camera.h"
#include "Av3/Avatar3Dasp.h"

struct Avatar3LookBounds
{
    double minHeading, maxHeading, minPitch, maxPitch;
};

// From the input's own bounds when it carries them, else from the tuning; a view set (null when
// the avatar advises no camera or the view has none) further limits the pitch.
Avatar3LookBounds Avatar3LookAroundBounds(const Avatar3DaspOriAdvisorTuning& tuning, const Avatar3LookBounds* input,
                                          const Avatar3CameraSet* viewSet);

// Absolute input: the movement (degrees) added to pitch and heading, each limited to its bounds.
void Avatar3AbsoluteLook(const Avatar3LookBounds& bounds, double dPitch, double dHeading, double* pitch,
                         double* heading);
