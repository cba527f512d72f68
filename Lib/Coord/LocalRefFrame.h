// A local reference frame at a point of the planet: right points east, up away from the centre,
// front towards the north pole.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"

class ZAMTA_KERNEL_API LocalRefFrame
{
public:
    void setOriginNearTo(const Triple& p);
    // The frame's origin in its own coordinates: (0, 0, 0).
    Triple localOrigin() const;

    const Triple& origin() const { return origin_; }
    const FastOri& orientation() const { return orientation_; }
    const FastOri& inverseOrientation() const { return inverse_; }
    double distance() const { return distance_; }
    double longitude() const { return longitude_; }
    double latitude() const { return latitude_; }

private:
    Triple origin_{0.0, 0.0, 0.0};
    FastOri orientation_{0, 0, 0, 1};
    FastOri inverse_{0, 0, 0, 1};
    double distance_ = 0.0;
    double longitude_ = 0.0;  // radians
    double latitude_ = 0.0;   // radians
};
