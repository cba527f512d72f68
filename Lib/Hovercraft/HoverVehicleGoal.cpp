/*
 * Steers a goal record by one step: a held turn key rotates the current goal, and otherwise the
 * record's gathered pointer steps drive the goal through the limited mouse look.
 */
#include "Hovercraft/HoverVehicleGoal.h"

#include "Animob/AnimobMouseLook.h"

void HoverVehicleSteerGoal(HoverVehicleGoalRecord* record, bool left, bool right, double turnRate, const FastOri& body,
                           const HoverVehicleGoalLimits& limits)
{
    if (left || right) {
        FastOri turn;
        // With turnRate 3, left or both keys give a heading of 3 and right alone gives -3.
        turn.setHpr(left ? turnRate : -turnRate, 0, 0);
        FastOri::apply(turn, record->current, &record->goal);
        record->headingRate = record->pitchRate = 0.0;
    } else {
        const AnimobLookLimits pitch{limits.pitchMin, limits.pitchMax, 1.0, limits.pitchSpring};
        const AnimobLookLimits heading{limits.headingMin, limits.headingMax, 1.0, limits.headingSpring};
        double pitchRate = 0.0, headingRate = 0.0;
        ApplyMouseLookWithLimits(body, record->current, record->headingSteps, record->pitchSteps, 0.0, 0.0, pitch,
                                 heading, &record->goal, &pitchRate, &headingRate);
        // Turns the look's rate per step into one per second: 0.5 becomes 15.
        record->pitchRate = pitchRate * 30.0;
        record->headingRate = headingRate * 30.0;
    }
    record->goalChanged = record->ratesChanged = true;
}
