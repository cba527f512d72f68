// What the object services use of the viewer to point at world objects: the size of the 3-D view
// and the pick through a pixel of it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

struct CameraView;
class PiWobPresence;
class PixWobPresenceDirectory;

// The 3-D view's size in pixels.
class PixWobViewSize
{
public:
    virtual int viewWidth() = 0;
    virtual int viewHeight() = 0;

protected:
    ~PixWobViewSize() = default;
};

// Tells a pick which presences it must pass over.
class PixWobPickFilter
{
public:
    virtual bool rejectsPresence(PiWobPresence* presence) = 0;

protected:
    ~PixWobPickFilter() = default;
};

// The nearest clickable object along the ray from the camera through pixel (x, y) of a view of
// that size, among the directory's presences that the filter (may be null) does not reject, no
// farther than maxDistance; null when none is hit. *distance gets the hit's distance.
class PixWobScreenPick
{
public:
    virtual PiWobPresence* pickNearestClickableWob(int x, int y, int viewWidth, int viewHeight,
                                                   const CameraView& camera, PixWobPresenceDirectory* directory,
                                                   PixWobPickFilter* filter, double* distance, double maxDistance) = 0;

protected:
    ~PixWobScreenPick() = default;
};

// The farthest the object services pick.
constexpr double WobPickMaxDistance = 1000.0;
