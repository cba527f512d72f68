/*
 * Works out the geometry, spring values and recovery tests of a five-ball buggy without keeping
 * state: results depend on the arguments, and only the free-spot search calls out, through the
 * world it is given. BuggyPlaceBalls goes from a frame to ball positions, and BuggyChassisFrame
 * goes back from the four wheels to a frame. Both take x as right, y as up and z as back, so the
 * front wheels lie at negative z.
 */
#include "Buggy/BuggyBody.h"

#include "Math/MathFunc.h"

namespace {

constexpr double Tiny = 1e-24;

Triple Mid(const Triple& a, const Triple& b)
{
    return Triple((a.x() + b.x()) * 0.5, (a.y() + b.y()) * 0.5, (a.z() + b.z()) * 0.5);
}

// Normalises v when it is long enough; false when not (NaN included).
bool Normalise(Triple* v)
{
    // Written as a negated greater-than because a NaN fails every comparison and so ends up
    // rejected too. A vector that is too short is left unchanged.
    if (!(v->lengthSquared() > Tiny))
        return false;
    v->normalize();
    return true;
}

}  // namespace

// The order is shared with the tables in BuggySprings: front and rear axle, left and right side,
// four chassis springs (4 to 7), then the two wheel diagonals. Reordering here means reordering
// there.
const u32 BuggySpringBalls[BuggySpringCount][2] = {
    {BuggyBallFrontLeft, BuggyBallFrontRight}, {BuggyBallRearLeft, BuggyBallRearRight},
    {BuggyBallFrontLeft, BuggyBallRearLeft},   {BuggyBallFrontRight, BuggyBallRearRight},
    {BuggyBallChassis, BuggyBallFrontLeft},    {BuggyBallChassis, BuggyBallFrontRight},
    {BuggyBallChassis, BuggyBallRearLeft},     {BuggyBallChassis, BuggyBallRearRight},
    {BuggyBallFrontLeft, BuggyBallRearRight},  {BuggyBallFrontRight, BuggyBallRearLeft},
};

Triple BuggyFrame::apply(const Triple& v) const
{
    Triple out(0, 0, 0);
    out.addScaled(right, v.x());
    out.addScaled(up, v.y());
    out.addScaled(back, v.z());
    return out;
}

bool BuggyChassisFrame(const Triple& frontLeft, const Triple& frontRight, const Triple& rearLeft,
                       const Triple& rearRight, BuggyFrame* frame)
{
    Triple right = BuggyDifference(Mid(frontRight, rearRight), Mid(frontLeft, rearLeft));
    Triple back = BuggyDifference(Mid(rearLeft, rearRight), Mid(frontLeft, frontRight));
    // Back x right gives up: (0,0,1) x (1,0,0) = (0,1,0). Right is then rebuilt from up and back,
    // because the measured axes need not be perpendicular once the springs have flexed. Back is
    // the axis that keeps its measured direction.
    Triple up = BuggyCross(back, right);
    right = BuggyCross(up, back);
    const bool ok = Normalise(&right) && Normalise(&back) && Normalise(&up);
    if (!ok) {
        *frame = BuggyFrame();
        return false;
    }
    frame->right = right;
    frame->up = up;
    frame->back = back;
    return true;
}

BuggySpringValues BuggySprings(const BuggyDaspPhysProps& body, const BuggyDaspWheels* front,
                               const BuggyDaspWheels* rear)
{
    BuggySpringValues v;
    const double w = body.width;
    const double l = body.length;
    const double h = body.height;
    // The chassis ball sits one height above the middle of the wheel rectangle. With width 2,
    // length 4 and height 1, a chassis spring rests at sqrt(1 + 1 + 4), about 2.45, and a wheel
    // diagonal at sqrt(20), about 4.47.
    const double diagonal = MathSqrt(h * h + w * w * 0.25 + l * l * 0.25);
    const double across = MathSqrt(l * l + w * w);
    const double rest[BuggySpringCount] = {w, w, l, l, diagonal, diagonal, diagonal, diagonal, across, across};
    for (u32 i = 0; i < BuggySpringCount; ++i) {
        v.restLength[i] = rest[i];
        v.force[i] = i >= 4 && i <= 7 ? body.chassisSpringForce : body.springForce;
    }
    // Without any wheel member the damping stays at its initial zeros. From here on at least one
    // pointer is set, which the fallbacks below depend on.
    if (!front && !rear)
        return v;
    const double frontMass = front ? front->mass : rear->mass;
    const double rearMass = rear ? rear->mass : front->mass;
    const double f = frontMass * 0.5 * 30.0;
    const double r = rearMass * 0.5 * 30.0;
    const double c = body.mass * 0.35 * 30.0;
    // Each spring takes the damping of its lighter end. Masses of 10 front, 20 rear and 100 body
    // give f = 150, r = 300 and c = 1050, so sides and diagonals get 150, front chassis springs
    // 150 and rear ones 300.
    const double sides = frontMass > rearMass ? r : f;
    const double frontToChassis = frontMass > body.mass ? c : f;
    const double rearToChassis = rearMass > body.mass ? c : r;
    const double damping[BuggySpringCount] = {f,         r,         sides,  sides,  frontToChassis, frontToChassis,
                                              rearToChassis, rearToChassis, sides, sides};
    for (u32 i = 0; i < BuggySpringCount; ++i)
        v.damping[i] = damping[i];
    return v;
}

Triple BuggyPlaceBalls(const Triple& p, const BuggyFrame& o, const BuggyDaspPhysProps& body,
                       Triple balls[BuggyBallCount])
{
    const double w = body.width * 0.5;
    const double l = body.length * 0.5;
    const Triple offsets[BuggyBallCount] = {
        {0, body.height, 0}, {-w, 0, -l}, {w, 0, -l}, {-w, 0, l}, {w, 0, l},
    };
    Triple sum(0, 0, 0);
    for (u32 i = 0; i < BuggyBallCount; ++i) {
        balls[i] = p;
        balls[i].add(o.apply(offsets[i]));
        if (i != BuggyBallChassis)
            sum.add(balls[i]);
    }
    // Divides by the four wheels summed, the chassis ball being left out. Their offsets cancel, so
    // the mean is p itself up to rounding.
    sum.scale(0.25);
    return sum;
}

BuggyFrame BuggyUprightFrame(const Triple& up, const Triple& currentBack)
{
    BuggyFrame f;
    f.up = up;
    Normalise(&f.up);
    f.back = currentBack;
    // Takes out the part of back that lies along up, which must already have unit length for this
    // to leave a perpendicular vector. The heading is kept while pitch and roll go.
    f.back.subtractScaled(f.up, Triple::dotProduct(currentBack, f.up));
    Normalise(&f.back);
    f.right = BuggyCross(f.up, f.back);
    Normalise(&f.right);
    return f;
}

bool BuggyInverted(const BuggyInvertedInputs& in)
{
    Triple across = in.velocity;
    across.subtractScaled(in.up, Triple::dotProduct(in.velocity, in.up));
    // Only speed across the up axis counts, and it must be under 5 (25 squared). The negated tests
    // also turn NaN input into false.
    if (!(across.lengthSquared() < 25.0))
        return false;
    // A zero normal, meaning no ground, gives a product of 0 and therefore false.
    if (!(Triple::dotProduct(in.groundNormal, in.up) < 0.0))
        return false;
    return Triple::distanceSquared(in.position, in.groundPoint) < 1.5 * in.radius;
}

Triple BuggyFreeSpot(const Triple& p, const BuggyFrame& o, double length, PixBuggyFreeSpotWorld* world)
{
    const double r = length * 1.75;
    double d = r;
    // A zero radius would never let d grow, and the loop would not end. For length 2 the rings lie
    // at 3.5, 7, 10.5 and 14; d then stands at 17.5, and that is the lift used when no candidate
    // fits.
    if (r > 0.0) {
        while (d < 15.0) {
            const Triple directions[4] = {o.back, o.back, o.right, o.right};
            const double signs[4] = {-1.0, 1.0, 1.0, -1.0};
            for (int i = 0; i < 4; ++i) {
                Triple candidate = p;
                candidate.addScaled(directions[i], signs[i] * d);
                if (!world->sphereFree(candidate, r))
                    continue;
                Triple g = world->groundBelow(candidate);
                g.addScaled(world->upAt(candidate), 0.7);
                // Compares squares: the raised ground point must be less than 15 from the
                // candidate, which turns down spots far above the ground.
                if (Triple::distanceSquared(g, candidate) < 225.0)
                    return g;
            }
            d += r;
        }
    }
    Triple lifted = p;
    lifted.addScaled(world->upAt(p), d);
    return lifted;
}
