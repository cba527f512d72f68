/*
 * Turns limb entries, joint positions and body speed into targets, forces, spring lengths and a
 * pelvis orientation for a tumbling body. The functions keep no state: a target from
 * Av3TrackerWanted goes into Av3TrackerForce together with the velocities of ball and pose.
 * Fallback axes keep the pelvis defined when root and elbows coincide.
 */
#include "Av3/Av3Ragdoll.h"

#include "Math/MathGeometry.h"

namespace {

constexpr int RightElbowJoint = 25;
constexpr int RightWristJoint = 26;
constexpr int RightHandJoint = 27;
constexpr int LeftElbowJoint = 15;

Av3LimbEntry Entry(const Triple& v, double a, double b, double c, double d = 0.0, double weight = 0.0)
{
    Av3LimbEntry e;
    e.vector = v;
    e.numbers[0] = a;
    e.numbers[1] = b;
    e.numbers[2] = c;
    e.numbers[3] = d;
    e.weight = weight;
    return e;
}

Triple Sum(std::initializer_list<Triple> parts)
{
    Triple s(0, 0, 0);
    for (const Triple& p : parts)
        s.add(p);
    return s;
}

// v less its part along unit n, made unit; false when nothing is left.
bool PerpendicularUnit(const Triple& v, const Triple& n, Triple* out)
{
    Triple p = v;
    p.subtractScaled(n, Triple::dotProduct(p, n));
    // The squared length is compared, so anything shorter than 1e-6 counts as nothing left and is
    // not normalised.
    if (p.lengthSquared() < 1e-12)
        return false;
    p.normalize();
    *out = p;
    return true;
}

}  // namespace

Av3LimbTable Av3InitialLimbTable()
{
    Av3LimbTable t;
    t[Av3TrackerRightElbow] = Entry(Triple(-0.1, 1.0, 0), 20, 20, 25);
    t[Av3TrackerLeftElbow] = Entry(Triple(0.1, 1.0, 0), 20, 20, 25);
    t[Av3TrackerRightHand] = Entry(Triple(0.8, 0, -0.3), 50, 50, 65);
    t[Av3TrackerLeftHand] = Entry(Triple(-0.8, 0, -0.3), 50, 50, 65);
    t[Av3TrackerFootLeg5] = Entry(Triple(0.2, -1.4, -0.9), 15, 20, 35, 45, 1.0);
    t[Av3TrackerFootLeg1] = Entry(Triple(-0.2, -1.4, -0.9), 15, 20, 35, 45, 1.0);
    return t;
}

Triple Av3TrackerWanted(const Av3LimbEntry& entry, const Triple& anchor, const Triple& position,
                        const FastOri& orientation)
{
    Triple local = entry.vector;
    local.add(anchor);
    Triple out;
    FastOri::apply(local, orientation, &out);
    out.add(position);
    return out;
}

Triple Av3TrackerForce(const Triple& wanted, const Triple& ballPosition, const Triple& ballVelocity,
                       const Triple& poseVelocity, const Triple& storedForce, double pullScale)
{
    Triple d = wanted;
    d.subtract(ballPosition);
    const double length = d.length();
    Triple pull(0, 0, 0);
    if (length >= 0.01) {
        pull = d;
        // Dividing by length makes d a unit vector, so the pull depends on the distance band
        // alone: at 0.5 away and pullScale 1 it is 5, which the factor 120 turns into a force of
        // 600. The 0.01 bound also keeps the division away from 0.
        pull.scale((length >= 0.3 ? 5.0 : 1.0) * pullScale / length);
    }
    Triple f = pull;
    f.add(poseVelocity);
    f.subtract(ballVelocity);
    f.scale(120.0);
    f.add(storedForce);
    return f;
}

std::array<double, 7> Av3RagdollSpringLengths(const Triple* pos, const Triple* off)
{
    // The offsets are added before the length is taken, so this is a straight distance and not the
    // length along the joints. The right arm's value serves both arms, and joints 5 to 7 serve
    // both legs.
    const double forearm = Sum({off[RightWristJoint], off[RightHandJoint]}).length() - 0.05;
    const double leg = Sum({off[0], off[5], off[6], off[7]}).length() - 0.1;
    return {Triple::distance(pos[0], pos[RightElbowJoint]),
            Triple::distance(pos[0], pos[LeftElbowJoint]),
            Triple::distance(pos[RightElbowJoint], pos[LeftElbowJoint]),
            forearm,
            forearm,
            leg,
            leg};
}

double Av3LegTrackerPull(double speed)
{
    return MathInterpolateLinear(4.0, 10.0, 0.0, 0.4, speed);
}

double Av3LegSpringSetting(double speed)
{
    return MathInterpolateLinear(4.0, 10.0, 5.0, 100.0, speed);
}

FastOri Av3TumblePelvis(const Triple& root, const Triple& rightElbow, const Triple& leftElbow)
{
    Triple middle = rightElbow;
    middle.add(leftElbow);
    middle.scale(0.5);
    Triple up = middle;
    up.subtract(root);
    if (up.lengthSquared() < 1e-12)
        up = Triple::yUnitVector();
    else
        up.normalize();
    Triple across = rightElbow;
    across.subtract(leftElbow);
    Triple right;
    // If the elbows coincide or lie along up, the x axis is tried, then z. A unit vector cannot be
    // parallel to both, so one of them leaves a usable right.
    if (!PerpendicularUnit(across, up, &right) && !PerpendicularUnit(Triple::xUnitVector(), up, &right))
        PerpendicularUnit(Triple::zUnitVector(), up, &right);
    // Right along x and up along y give back along z.
    Triple back;
    back.setToCrossProduct(right, up);
    FastOri out;
    out.setRightUpBackward(right, up, back);
    return out;
}
