// The gaze's field-of-view test, shared by its target choice and its pose pass.
#pragma once

#include "Av3/PixAv3Gaze.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"

// True when the target lies within maxDistanceSquared of the eye (and not on it), its horizontal
// cosine against the eye's front is at least minHorizontalCos and its vertical cosine's magnitude
// at least minVerticalCos.
bool Av3GazeInFieldOfView(const Triple& eye, const Triple& target, const FastOri& eyeOrientation,
                          double minHorizontalCos, double minVerticalCos, double maxDistanceSquared);
