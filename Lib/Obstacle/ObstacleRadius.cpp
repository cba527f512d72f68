/*
 * Turns measurements gathered beforehand into a centre and three radii. A glob supplies them
 * directly; otherwise one pass over the instances finds the spread and the collision reach, and a
 * second over the model types finds the view reach. The zone can then widen the physics radius in
 * either case. A needed piece that is not there ends the calculation with 1, and the caller's
 * result is written only at the very end, so a failed call leaves the old radii intact.
 */
#include "Obstacle/ObstacleRadius.h"

#include "Math/MathFunc.h"
#include "Obstacle/ObstacleTexts.h"

#include <algorithm>

namespace {

// A lower limit for the collision part of the physics radius, not an amount added on top of it.
constexpr double ExperiencePhysicsExtra = 35.0;

// Passes the type text and the id ahead of the other arguments, so each format must start with %s
// and %llu in that order. It returns 1 so that a check can log and leave in one statement.
template <typename... A>
int Fail(const ObstacleRadiusInput& in, const WChar* format, const A&... args)
{
    ObstacleLog(3, format, in.diraType, static_cast<unsigned long long>(in.doid), args...);
    return 1;
}

}  // namespace

int ObstacleCalculateRadii(const ObstacleRadiusInput& in, ObstacleRadii* out)
{
    const unsigned long long doid = in.doid;
    if (!in.visible)
        return Fail(in, u"Obstacle::calculatePhysicsAndViewRadius: diraType %s, doid %llu: error, not visible\n");
    ObstacleRadii r;
    if (in.hasGlob) {
        if (!in.globReady)
            return 1;
        r.centre = in.globCentre;
        r.physics = in.globPhysicsRadius;
        r.view = in.globViewRadius;
        r.extra = 0.0;
    } else {
        ObstacleLog(4, u"Obstacle::calculatePhysicsAndViewRadius: diraType %s, doid %llu: numObs %d,%d numTypes %d\n",
                    in.diraType, doid, static_cast<int>(in.instanceCount), static_cast<int>(in.presenceCount),
                    static_cast<int>(in.typeCount));
        if (!in.centreKnown)
            return Fail(in, u"Obstacle::calculatePhysicsAndViewRadius: diraType %s, doid %llu: error, "
                            u"centerOfInstances failed\n");
        r.centre = in.centre;
        double d2 = 0.0;
        double physicsExtra = 0.0;
        double viewExtra = 0.0;
        double reach = 0.0;
        // Either count may be the larger, and the array is as long as the larger one.
        const u32 n = std::max(in.instanceCount, in.presenceCount);
        for (u32 i = 0; i < n; ++i) {
            const ObstacleRadiusInstance& x = in.instances[i];
            if (!x.counts)
                continue;
            // Squared distances are enough to find the farthest instance, so a single square root
            // after the loops will do.
            d2 = std::max(d2, Triple::distanceSquared(r.centre, x.position));
            const int index = static_cast<int>(i);
            if (!x.hasHandle)
                return Fail(in,
                            u"Obstacle::calculatePhysicsAndViewRadius: diraType %s, doid %llu: error, don't have "
                            u"tramp for %d\n",
                            index);
            // The reach of a presence goes into the extra radius alone and is gathered only on
            // request.
            if (in.wantExtra && x.hasPresenceReach)
                reach = std::max(reach, x.presenceReach);
            if (!x.hasCollidingModel)
                return Fail(in,
                            u"Obstacle::calculatePhysicsAndViewRadius: diraType %s, doid %llu: error, don't have "
                            u"collidingModel_ for %d\n",
                            index);
            if (x.collisionReady) {
                physicsExtra = std::max(physicsExtra, x.collisionRadius);
                continue;
            }
            ObstacleLog(3,
                        u"Obstacle::calculatePhysicsAndViewRadius: diraType %s, doid %llu: error, collGeometry not "
                        u"ready for %d\n",
                        in.diraType, doid, index);
            // Missing collision is tolerated for the first instance of an experience or a
            // carriable fun spot; it then adds nothing to the radius. For any other instance the
            // result would be too small, so the calculation stops.
            if (!(i == 0 && (in.experienceFramework || in.carriableFunSpot)))
                return 1;
        }
        for (u32 t = 0; t < in.typeCount; ++t) {
            const ObstacleRadiusModelType& m = in.types[t];
            const int index = static_cast<int>(t);
            if (!m.exists)
                return Fail(in,
                            u"Obstacle::calculatePhysicsAndViewRadius: diraType %s, doid %llu: error, don't have "
                            u"model type %d\n",
                            index);
            if (!m.loaded)
                return Fail(in,
                            u"Obstacle::calculatePhysicsAndViewRadius: diraType %s, doid %llu: error, model type "
                            u"%d isn't yet loaded\n",
                            index);
            if (!m.hasGeometry)
                return Fail(in,
                            u"Obstacle::calculatePhysicsAndViewRadius: diraType %s, doid %llu: error, model type "
                            u"%d doesn't have a geometry provider\n",
                            index);
            // The view part comes from the biggest model of any type, whichever instances use it.
            viewExtra = std::max(viewExtra, m.geometryRadius);
        }
        // A collision radius of 10 is raised to 35, while one of 50 stays as it is.
        if (in.experienceFramework)
            physicsExtra = std::max(physicsExtra, ExperiencePhysicsExtra);
        // A visibility radius of 0 means none was set, and the side length decides: a side of 4
        // gives 60. A bigger model radius still wins.
        if (in.squareBoundary)
            viewExtra = std::max(viewExtra, in.visibilityRadius != 0.0 ? in.visibilityRadius : 15.0 * in.sideLength);
        const double spread = MathSqrt(d2);
        // The farthest instance and the largest radius may belong to different instances, so the
        // sum is an upper bound. A spread of 30, a collision radius of 5 and a model radius of 12
        // give physics 35 and view 42.
        r.physics = spread + physicsExtra;
        r.view = spread + viewExtra;
        r.extra = spread + reach;
    }
    if (in.zoneRadius > 0.0) {
        // The sphere about the centre must hold the whole zone. A zone of radius 50 whose centre
        // lies 10 away needs 60. View and extra are not widened.
        const double t = Triple::distance(r.centre, in.zonePosition) + in.zoneRadius;
        ObstacleLog(4,
                    u"Obstacle::calculatePhysicsAndViewRadius: diraType %s, doid %llu: zonePos (%.0lf,%.0lf,%.0lf), r "
                    u"%.0lf, r+d %.0lf, pr %.0lf\n",
                    in.diraType, doid, in.zonePosition.x(), in.zonePosition.y(), in.zonePosition.z(), in.zoneRadius, t,
                    r.physics);
        r.physics = std::max(r.physics, t);
    }
    ObstacleLog(4,
                u"Obstacle::calculatePhysicsAndViewRadius: diraType %s, doid %llu: (%.1lf, %.1lf, %.1lf) %.1lf %.1lf\n",
                in.diraType, doid, r.centre.x(), r.centre.y(), r.centre.z(), r.physics, r.view);
    *out = r;
    return 0;
}
