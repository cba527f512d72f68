// Small vector helpers of the camera's code.
#pragma once

#include "Math/Triple.h"

namespace camera_vectors {

inline Triple diff(const Triple& a, const Triple& b)
{
    Triple d;
    d.setToDifference(a, b);
    return d;
}

inline Triple cross(const Triple& a, const Triple& b)
{
    Triple c;
    c.setToCrossProduct(a, b);
    return c;
}

// from + length x direction
inline Triple along(const Triple& from, const Triple& direction, double length)
{
    Triple p = from;
    p.addScaled(direction, length);
    return p;
}

// A unit vector (a random one for the zero vector).
inline Triple unit(const Triple& v)
{
    Triple u = v;
    u.normalizeOrSetRandomly();
    return u;
}

} // namespace camera_vectors
