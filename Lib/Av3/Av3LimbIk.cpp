/*
 * Turns a world target into orientations for a limb's root and middle joints. The target is
 * measured in the frame of the root joint's parent, where its length is limited first and its
 * direction is then drawn into the cone around the rest direction. The triangle of the two bone
 * lengths and the remaining distance gives the bend, and the corrected end and the soft limit's
 * pull go back to the caller in world space. The end joint's own orientation is not written.
 */
#include "Av3/Av3LimbIk.h"

#include "Math/FastOri.h"
#include "Math/MathFunc.h"
#include "Math/MathGeometry.h"

namespace {

constexpr double MinimumArmReachMargin = 0.2;
constexpr double MinimumLegReachMargin = 0.3;
constexpr double LegReachFraction = 0.96;
constexpr double SoftPullPerDegree = 0.1;

FastOri Turn(const Triple& axis, double degrees)
{
    FastOri o;
    o.setAxisAngle(axis, degrees);
    return o;
}

double Clamp(double v, double lo, double hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Angle in degrees between two unit vectors.
double AngleBetween(const Triple& a, const Triple& b)
{
    return MathAcos(Clamp(Triple::dotProduct(a, b), -1.0, 1.0)) * MathRadToDeg;
}

// From unit a toward unit b by the fraction t of the angle between them.
Triple Slerp(const Triple& a, const Triple& b, double t)
{
    const double angle = MathAcos(Clamp(Triple::dotProduct(a, b), -1.0, 1.0));
    const double s = MathSin(angle);
    // This also catches opposite vectors, whose sine is nearly 0 and which define no plane to turn
    // in; the result is then a itself, without a division by almost nothing.
    if (s < 1e-9)
        return a;
    Triple out = a;
    out.scale(MathSin((1.0 - t) * angle) / s);
    out.addScaled(b, MathSin(t * angle) / s);
    return out;
}

}  // namespace

bool Av3LimbJointsOf(int limb, Av3LimbJoints* joints)
{
    switch (limb) {
    case 2: *joints = {24, 25, 26, false}; return true;
    case 3: *joints = {14, 15, 16, false}; return true;
    case 4: *joints = {5, 6, 7, true}; return true;
    case 5: *joints = {1, 2, 3, true}; return true;
    default: return false;
    }
}

Av3LimbSolve Av3SolveLimb(int limb, const Av3LimbEntry& entry, const Av3SkeletonDescription& description,
                          const Triple& target, SkeletonPose* pose)
{
    Av3LimbSolve result;
    Av3LimbJoints j{};
    u32 count = 0;
    const SkeletonJointTemplate* templates = pose->description ? pose->description->joints(&count) : nullptr;
    // The checks that refuse a limb all come before the first write to the pose, so an unsolved
    // result leaves it unchanged.
    if (!Av3LimbJointsOf(limb, &j) || pose->jointOrientations == nullptr || templates == nullptr ||
        pose->numJoints < Av3SkeletonJointCount || count < pose->numJoints)
        return result;

    // The root joint's place and its parent's frame, in which d is measured.
    Triple origin;
    FastOri rootWorld;
    pose->jointWorldPosOri(j.root, &origin, &rootWorld);
    Triple unused;
    FastOri frame;
    pose->jointWorldPosOri(templates[j.root].parent, &unused, &frame);
    FastOri unframe;
    FastOri::invert(frame, &unframe);
    Triple world = target;
    world.subtract(origin);
    Triple d;
    FastOri::apply(world, unframe, &d);

    const double a = description.offsets[j.middle].length();
    const double b = description.offsets[j.end].length();
    if (a < 1e-9 || b < 1e-9)
        return result;
    // With a = 0.5 and b = 0.4 a leg's length is kept from 0.1 + 0.3 = 0.4 up to 0.96 * 0.9 =
    // 0.864; an arm's minimum is 0.3, and the upper cap below does not apply to it.
    const double minimum = MathFabs(a - b) + (j.leg ? MinimumLegReachMargin : MinimumArmReachMargin);
    double length = d.length();
    if (length < 1e-9) {
        // A target on the root joint has no direction, so the rest direction stands in; the zero
        // length is then raised to the minimum.
        d = entry.vector;
        length = 0.0;
    }
    Triple direction = d;
    direction.normalize();
    if (length < minimum) {
        length = minimum;
        result.moved = true;
    }
    if (j.leg && length > LegReachFraction * (a + b)) {
        length = LegReachFraction * (a + b);
        result.moved = true;
    }

    // The cone about the rest direction.
    Triple rest = entry.vector;
    if (rest.lengthSquared() > 1e-12) {
        rest.normalize();
        const double soft = entry.numbers[1];
        const double hard = entry.numbers[2];
        const double angle = AngleBetween(direction, rest);
        // Past the hard limit the direction is set exactly on the cone: at 80 degrees with a limit
        // of 60 the fraction is 0.75. No pull is reported in this case.
        if (angle > hard && angle > 0.0) {
            direction = Slerp(rest, direction, hard / angle);
            direction.normalize();
        } else if (angle > soft) {
            // The pull grows by a tenth per degree and is full 10 degrees past the soft limit: 4
            // degrees past it, the direction becomes 0.6 of itself plus 0.4 of rest, normalized
            // again.
            const double f = Clamp(SoftPullPerDegree * (angle - soft), 0.0, 1.0);
            Triple pull = rest;
            pull.subtract(direction);
            pull.scale(f * length);
            Triple pulled = direction;
            pulled.scale(length);
            pulled.add(pull);
            if (pulled.lengthSquared() > 1e-12) {
                direction = pulled;
                direction.normalize();
            }
            FastOri::apply(pull, frame, &result.pull);
        }
    }
    d = direction;
    d.scale(length);

    // The root: its bind axis turned down, lifted by the triangle, twisted by half the roll, then
    // rolled and pitched onto d.
    Triple bindAxis = description.offsets[j.middle];
    bindAxis.add(description.offsets[j.end]);
    FastOri down;
    down.setToVectorRotation(bindAxis, Triple(0.0, -1.0, 0.0));
    // The triangle needs a third side strictly between |a - b| and a + b; an arm's target beyond
    // full stretch is solved as if just within it.
    const double reach = Clamp(length, MathFabs(a - b) + 1e-9, a + b - 1e-9);
    double atEnd = 0.0, alpha = 0.0, beta = 0.0;
    MathTriangleAngles(a, b, reach, &atEnd, &alpha, &beta);
    const double restAlpha = j.leg ? description.legFirstAngle : description.armFirstAngle;
    const double restBeta = j.leg ? description.legMiddleAngle : description.armMiddleAngle;
    // Straight down, (0, -1, 0), gives roll 0 and pitch 0; (0, 0, -1) gives pitch 90, and (1, 0,
    // 0) gives roll 90.
    const double roll = MathAsin(Clamp(direction.x(), -1.0, 1.0)) * MathRadToDeg;
    const double pitch = MathAtan2(-direction.z(), -direction.y()) * MathRadToDeg;
    FastOri root = down;
    // The turns do not commute: the lift and the twist must come while the limb still points down,
    // before roll and pitch carry it onto d.
    root.postApply(Turn(Triple::xUnitVector(), -std::max(0.0, alpha - restAlpha)));
    root.postApply(Turn(Triple::yUnitVector(), -0.5 * roll));
    root.postApply(Turn(Triple::zUnitVector(), roll));
    root.postApply(Turn(Triple::xUnitVector(), pitch));
    pose->jointOrientations[j.root] = root;

    // The middle joint bends about the same x axis, seen from the root's own frame.
    FastOri up;
    FastOri::invert(down, &up);
    // Composed with the root's orientation, the closing up cancels the root's leading down, so the
    // bend happens in the turned-down frame. With a rest angle of 170 and beta 60 the joint turns
    // by 110; a beta above the rest angle gives no bend backward.
    FastOri middle = down;
    middle.postApply(Turn(Triple::xUnitVector(), std::max(0.0, restBeta - beta)));
    middle.postApply(up);
    pose->jointOrientations[j.middle] = middle;

    Triple end;
    FastOri::apply(d, frame, &end);
    end.add(origin);
    result.reachableEnd = end;
    result.solved = true;
    return result;
}
