// Which of the guide arrow's eight pictures (picture i is the arrow turned by i x 45 degrees)
// points from the viewer towards a target.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"

// The nearest multiple of 45 degrees to the angle (a half goes to the higher index), 0 to 7.
int GuideArrowIndexForAngle(double degrees);
// The angle, in degrees, of the target seen from the viewer in the viewer's horizontal plane: 0
// straight ahead (the viewer's -z), positive turning to the viewer's right.
double GuideArrowAngle(const Triple& target, const Triple& viewer, const FastOri& orientation);
// The picture pointing from the viewer to the target.
int GuideArrowIndex(const Triple& target, const Triple& viewer, const FastOri& orientation);
