// The camera motion model: follows a subject from an offset, pulls its position and focus
// towards ideal ones under tightnesses and a speed limit, smooths the field of view, shakes, keeps
// its near clip in front of the subject and cuts when it falls too far behind. Stepped at 30
// steps per second through its stepped-helper face.
#pragma once

#include "Camera/PixAnimoCam.h"
#include "Dira/PoxSubthobMan.h"

class PiTimeClock;

// Made in run mode Reboot with the defaults. The clock times jolts (null: the platform default
// clock).
PixAnimoCam* NewCameraAnimoCam(PiTimeClock* clock = nullptr);
