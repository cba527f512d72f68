/*
 * Does the geometry behind the avatar's hit tests, its motion estimates and its drawn offset. The
 * two tests run a line or a sphere against the same body cylinder with different radii. The
 * controlled motion derives rates from the difference between successive steps, so its steps
 * should arrive in rising order. The display offset is computed apart from these and carries its
 * smoothing from call to call.
 */
#include "Av3/Avatar3Body.h"

#include "Av3/Av3SkeletonDescription.h"
#include "Math/MathFunc.h"
#include "Math/MathGeometry.h"


double Avatar3BodyLength(const Av3SkeletonDescription& description)
{
    return 2.3 * (description.offsets[2].length() + description.offsets[3].length());
}

bool Avatar3LineHitsTarget(const Avatar3BodyShape& body, const Triple& p1, const Triple& p2, Triple* hit)
{
    Triple point, normal;
    const bool hits = MathLineIntersectsCylinder(body.position, body.length, Avatar3TargetRadius, body.orientation, p1,
                                                 p2, &point, &normal);
    if (hits && hit != nullptr)
        *hit = point;
    return hits;
}

bool Avatar3SphereTouchesBody(const Avatar3BodyShape& body, const Triple& centre, double radius, Triple* point,
                              Triple* normal)
{
    Triple p, n;
    if (!MathSphereIntersectsCylinder(body.position, body.length, Avatar3CollisionRadius, body.orientation, true,
                                      centre, radius, &p, &n))
        return false;
    if (point != nullptr)
        *point = p;
    if (normal != nullptr)
        *normal = n;
    return true;
}

Avatar3ControlledMotion::Estimate Avatar3ControlledMotion::step(s64 s, const Triple& position, bool hasOrientation,
                                                                const FastOri& orientation)
{
    Estimate e;
    // A last step of 0 means that none was taken yet, so a step numbered 0 never serves as the
    // base of an estimate.
    const bool before = lastStep_ != 0 && lastStep_ < s;
    if (before) {
        const double d = static_cast<double>(s - lastStep_);
        e.velocity.setToDifference(position, lastPosition_);
        // Scales the move to 30 steps: 0.1 moved in 3 steps gives f = 10 and a velocity of 1.0.
        // The turn rates below stay per single step.
        const double f = 30.0 / d;
        if (f != 1.0)
            e.velocity = Triple(e.velocity.x() * f, e.velocity.y() * f, e.velocity.z() * f);
        if (hasOrientation) {
            double pitch = 0.0, heading = 0.0;
            MathRelativePitchHeading(lastOrientation_, orientation, &pitch, &heading);
            e.pitchRate = pitch / d;
            e.headingRate = heading / d;
        }
    }
    // Stored even when s is not after the last step, so after a jump back the estimates start
    // again from the new place.
    lastPosition_ = position;
    if (hasOrientation)
        lastOrientation_ = orientation;
    lastStep_ = s;
    return e;
}

Triple Avatar3DisplayOffset::PushedOut(const Triple& x, const Triple& relativeVelocity, const Triple& up,
                                       const Triple& other, double otherRadius)
{
    Triple dir;
    dir.setToCrossProduct(relativeVelocity, up);
    // The cross product is zero when there is no relative velocity or it runs along up. No
    // sideways direction exists then, so a random one is taken.
    if (dir.lengthSquared() == 0.0)
        dir.normalizeOrSetRandomly();
    else
        dir.normalize();
    // |x + t dir - o|^2 = R^2 with |dir| = 1: t^2 + 2 t (dir . (x - o)) + |x - o|^2 - R^2 = 0.
    Triple w;
    w.setToDifference(x, other);
    const double reach = otherRadius + 0.5;
    const double b = Triple::dotProduct(dir, w);
    const double c = w.lengthSquared() - reach * reach;
    const double disc = b * b - c;
    // The line along dir passes the other body farther away than reach, so no point on it lies at
    // that distance.
    if (disc < 0.0)
        return x;
    const double root = MathSqrt(disc);
    const double t1 = -b - root, t2 = -b + root;
    // For x at the origin, dir (1, 0, 0), the other at (0.2, 0, 0) and radius 0.3, reach is 0.8
    // and the roots are -0.6 and 1.0. The smaller move, -0.6, ends exactly 0.8 from the other.
    const double t = MathFabs(t1) < MathFabs(t2) ? t1 : t2;
    Triple out = x;
    out.addScaled(dir, t);
    return out;
}

Triple Avatar3DisplayOffset::display(const Triple& x, const Triple& target)
{
    Triple want;
    want.setToDifference(target, x);
    // For a steady difference of 1 the offset runs 0.35, 0.5775 and on towards 1; a target equal
    // to x lets it fade to zero the same way.
    offset_ = Triple(0.65 * offset_.x() + 0.35 * want.x(), 0.65 * offset_.y() + 0.35 * want.y(),
                     0.65 * offset_.z() + 0.35 * want.z());
    Triple shown = x;
    shown.add(offset_);
    return shown;
}
