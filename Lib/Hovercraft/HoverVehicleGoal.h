// The local driver's goal steering shared by the hover vehicles' interactables: the turn keys turn
// the goal by a heading step, otherwise the goal spring follows the pointer within the limits.
#pragma once

#include "Hovercraft/HoverVehicleLinks.h"

struct HoverVehicleGoalLimits
{
    double pitchMin = 0.0, pitchMax = 0.0, pitchSpring = 0.0;
    double headingMin = 0.0, headingMax = 0.0, headingSpring = 0.0;
};

// left wins over right; turnRate in degrees a step. The record's goal, rates (per second) and both
// changed flags are written.
void HoverVehicleSteerGoal(HoverVehicleGoalRecord* record, bool left, bool right, double turnRate, const FastOri& body,
                           const HoverVehicleGoalLimits& limits);
