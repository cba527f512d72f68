// Planet coordinates: cartesian positions and (latitude, longitude, altitude) on a sphere centred at
// the origin. The north pole is +y; longitude 0 lies towards +z and increases towards +x. Latitude
// and longitude in degrees, altitude in world units above the sphere.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"

struct LayerCartesianPos
{
    Triple pos;
    int layer;
};

constexpr int CoordMinNearRangeOfBest = 10000;

// out = (latitude, longitude in [0, 360), altitude).
ZAMTA_KERNEL_API void CartesianPosToLatLonAlt(const Triple& pos, double radius, Triple* out);
ZAMTA_KERNEL_API void LatLonAltToCartesianPos(const Triple& lla, double radius, Triple* out);
// The point at distance along the back axis after turning by heading and pitch, in the frame of ori.
ZAMTA_KERNEL_API void LocalSphericalToCartesian(const Triple& pos, const FastOri& ori, double heading, double pitch,
                                                double distance, Triple* out);
