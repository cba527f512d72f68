/*
 * Converts between planet positions and latitude, longitude and altitude, and moves a point along
 * a turned axis. Angles are radians inside and degrees at the interface. No function keeps state,
 * so they can be called in any order.
 */
#include "Coord/Coord.h"

#include "LogApi/Log.h"
#include "Math/MathFunc.h"

static LogFacilityHandle sLog(u"Coord");

void CartesianPosToLatLonAlt(const Triple& p, double radius, Triple* out)
{
    double lat, lon;
    if (MathFabs(p.x_) > 1e-12 || MathFabs(p.z_) > 1e-12) {
        lon = MathAtan2(p.x_, p.z_);
        if (lon < 0.0) {
            lon += 6.28318530717959;
            // A tiny negative longitude plus a full turn can round to exactly a full turn, which
            // becomes 0 to keep 360 out of the range.
            if (lon == 6.28318530717959)
                lon = 0.0;
        }
        lat = MathAtan2(p.y_, MathSqrt(p.x_ * p.x_ + p.z_ * p.z_));
    } else {
        // On the polar axis longitude is undefined and set to 0; the centre itself gets latitude
        // -90.
        lat = p.y_ > 0.0 ? 1.5707963267949 : -1.5707963267949;
        lon = 0.0;
    }
    out->set(lat * MathRadToDeg, lon * MathRadToDeg, p.length() - radius);
}

void LatLonAltToCartesianPos(const Triple& lla, double radius, Triple* out)
{
    const double r = radius + lla.z_;
    const double lat = lla.x_ * MathDegToRad, lon = lla.y_ * MathDegToRad;
    out->set(r * MathCos(lat) * MathSin(lon), r * MathSin(lat), r * MathCos(lat) * MathCos(lon));
}

void LocalSphericalToCartesian(const Triple& pos, const FastOri& ori, double heading, double pitch, double distance,
                               Triple* out)
{
    FastOri turn;
    turn.setHpr(heading, pitch, 0.0);
    Triple local, world;
    FastOri::apply(Triple(0.0, 0.0, distance), turn, &local);
    FastOri::apply(local, ori, &world);
    out->setToSum(pos, world);
}
