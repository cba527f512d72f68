/*
 * Places a dropped obstacle in two stages: a point and heading are worked out from the avatar's
 * presence, then the point is raised, checked for a clear path and moved onto the ground. The
 * presence is read under a fault guard, and failure there is returned as false. The second stage
 * answers with an ObstacleDropPathResult, and its point is final only with ObstacleDropGround.
 */
#include "Obstacle/ObstacleDropPlacement.h"

#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "Roviv/RovivSingleBall.h"

bool ComputeObstacleDropPoint(PiWobPresence* presence, double distance, const Triple& offset, PixRovivCompass* frames,
                              Triple* dropPoint, double* heading, Triple* avatarPosition)
{
    u64 step = 0;
    FastOri o = FastOri::identity();
    Triple a(0, 0, 0);
    double r = 0.0;
    const bool ran = FidGuardedCall(presence, [&] {
        FidInnerScope scope(presence);
        step = presence->presenceCurrentStep();
        presence->presenceOrientationAt(step, &o);
        presence->presencePositionAt(step, &a, &r);
    });
    if (!ran)
        return false;
    *avatarPosition = a;
    if (step == 0)
        return false;

    const Triple b = o.back();
    Triple turned;
    FastOri::apply(offset, o, &turned);
    Triple point = a;
    // Subtracting the back vector moves the point forward: r = 0.5 and distance = 2 put it 2.5 in
    // front.
    point.subtractScaled(b, r + distance);
    point.add(turned);
    *dropPoint = point;

    FastOri half;
    half.setHpr(180.0, 0.0, 0.0);
    FastOri f;
    FastOri::apply(half, o, &f);
    FastOri local;
    frames->orientationAt(point, &local);
    // The inverse makes the heading relative to the frame at the drop point instead of the world's
    // axes.
    local.invert();
    FastOri::apply(f, local, &f);
    double pitch = 0.0;
    double roll = 0.0;
    f.hpr(heading, &pitch, &roll);
    return true;
}

int TestObstacleDropPath(const Triple& start, const Triple& end, double maxDown, PixRovivCompass* frames,
                         PixObstacleRayCaster* rays, s64 step, double* hitDistance, bool skipPathTest)
{
    if (!skipPathTest) {
        const double d = Triple::distance(start, end);
        Triple direction;
        direction.setToDifference(end, start);
        direction.scale(1.0 / d);
        double hit = 0.0;
        // The ray runs 1 past the end, so with d = 4 a hit at 4.5 still blocks.
        if (rays->rayCastDistance(start, direction, step, d + 1.0, &hit) && hit < d + 1.0)
            return ObstacleDropBlocked;
    }
    Triple down;
    frames->upAt(&down, start, step);
    down.negate();
    if (!rays->rayCastDistance(end, down, step, maxDown, hitDistance))
        return ObstacleDropNoGround;
    return *hitDistance <= maxDown ? ObstacleDropGround : ObstacleDropNoGround;
}

int SettleObstacleDropPoint(const Triple& start, Triple* dropPoint, double heightAboveGround, PixRovivCompass* frames,
                            PixObstacleRayCaster* rays, s64 step, bool skipPathTest, bool skipGroundSearch)
{
    Triple u;
    frames->upAt(&u, *dropPoint, step);
    const double d = Triple::distance(start, *dropPoint);
    // With d = 4 the point rises by 3 and ground is sought up to 7 below that. On failure the
    // caller's point stays raised.
    dropPoint->addScaled(u, 0.75 * d);
    double h = 0.0;
    if (!skipGroundSearch) {
        const int r = TestObstacleDropPath(start, *dropPoint, 1.75 * d, frames, rays, step, &h, skipPathTest);
        if (r != ObstacleDropGround)
            return r;
    }
    // Ground found 5 below with heightAboveGround 0.5 moves the point by -4.5.
    dropPoint->addScaled(u, heightAboveGround - h);
    return ObstacleDropGround;
}

bool ObstacleDirectoryRays::rayCastDistance(const Triple& origin, const Triple& direction, s64, double length,
                                            double* distance)
{
    return directory_ != nullptr && RovivRayCastDistance(directory_, this, origin, direction, length, distance);
}
