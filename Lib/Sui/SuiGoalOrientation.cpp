/*
 * Returns an advice record to its neutral values; the multiplier's is 1, which leaves a product
 * unchanged.
 */
#include "Sui/SuiGoalOrientation.h"

void SuiGoalOrientationOutput::clear()
{
    type_ = SuiGoalOrientationAdviceTypeNull;
    flags = SuiGoalOrientationFlagsNone;
    newPitchVel = 0.0;
    newHeadingVel = 0.0;
    maxPitchLimit = 0.0;
    minPitchLimit = 0.0;
    maxHeadingLimit = 0.0;
    minHeadingLimit = 0.0;
    momentumMultiplier = 1.0;
}
