// Pointing into the 3-D view: the view ray through a pixel and the nearest clickable object along it.
#pragma once

#include "Math/Triple.h"

struct CameraView;
class PiWobPresence;
class PixWobPresenceDirectory;

// Tells a pick which presences it passes over.
class PixViewerPickFilter
{
public:
    virtual bool excludes(PiWobPresence* presence) = 0;

protected:
    ~PixViewerPickFilter() = default;
};

// The ray through the centre of pixel (x, y) of a width x height view: for a perspective view
// (projection type 0) from the eye, for an orthographic one (type 1) from the pixel's point on the
// view plane, `length` long. Any other projection type, or an empty view, leaves both outputs as
// they are; start may be null.
void ViewRayForPixel(const CameraView& view, int x, int y, int width, int height, double length, Triple* end,
                     Triple* start);

// The presence nearest the ray start whose clickable face reports a hit along the ray through pixel
// (x, y) (`length` long), among the directory's presences that the filter (may be null) does not
// exclude; of equal distances the first in the directory's order. Null when none is hit; *distance
// gets the hit's distance, or length * 10 when nothing is hit.
PiWobPresence* PickNearestClickableWob(int x, int y, int width, int height, const CameraView& view,
                                       PixWobPresenceDirectory* directory, PixViewerPickFilter* filter,
                                       double* distance, double length);
