/*
 * Turns the target's offset into the viewer's frame, flattens it and rounds its angle to eighths
 * of a turn.
 */
#include "ControlPanel/GuideArrowIndex.h"

int GuideArrowIndexForAngle(double degrees)
{
    // -30 gives 2820 / 360, so 7; 350 gives 16, masked to 0.
    return static_cast<int>(((degrees + 360.0) * 8.0 + 180.0) / 360.0) & 7;
}

double GuideArrowAngle(const Triple& target, const Triple& viewer, const FastOri& orientation)
{
    Triple d;
    d.setToDifference(target, viewer);
    Triple local;
    FastOri::applyInverse(d, orientation, &local);
    local.setY(0.0);
    return Triple::angleBetweenVectorsOriented(local, Triple(0.0, 0.0, -10.0), Triple(0.0, 10.0, 0.0));
}

int GuideArrowIndex(const Triple& target, const Triple& viewer, const FastOri& orientation)
{
    return GuideArrowIndexForAngle(GuideArrowAngle(target, viewer, orientation));
}
