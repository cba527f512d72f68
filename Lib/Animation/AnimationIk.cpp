#include "Animation/AnimationIk.h"

#include "LogApi/Log.h"
#include "Math/DoubleOri.h"
#include "Math/MathFunc.h"

namespace {

LogFacilityHandle sLog(u"Animation");

bool Inside(int joint, const SkeletonPose& pose)
{
    return joint >= 0 && static_cast<u32>(joint) < pose.numJoints;
}

// The turn about a unit axis by degrees, as setAxisAngle makes it, in double precision.
DoubleOri Turn(double ax, double ay, double az, double degrees)
{
    const double half = degrees * 0.00872664625997165;
    const double s = MathSin(half);
    return DoubleOri(s * ax, s * ay, s * az, MathCos(half));
}

// The shortest rotation turning from into to, as FastOri::setToVectorRotation gives it (the same
// thresholds and the same half-turn for opposite vectors), in double precision: the half-way
// quaternion (from x to, |from| |to| + from . to) normalised, two square roots in all.
DoubleOri VectorRotation(const Triple& from, const Triple& to)
{
    constexpr double tiny = 0.015640273705789833;
    const double ff = from.lengthSquared(), tt = to.lengthSquared();
    if (ff < tiny * tiny || tt < tiny * tiny) [[unlikely]]
        return DoubleOri(0.0, 0.0, 0.0, 1.0);
    const double n = MathSqrt(ff * tt);
    const double ft = Triple::dotProduct(from, to);
    // The cosine ft / n against the limits, without the division.
    const double limit = static_cast<double>(0.99999f) * n;
    if (ft > limit) [[unlikely]]
        return DoubleOri(0.0, 0.0, 0.0, 1.0);
    if (ft < -limit) [[unlikely]] {
        FastOri half;
        half.setToVectorRotation(from, to);
        DoubleOri o;
        o.setOri(half);
        return o;
    }
    Triple axis;
    axis.setToCrossProduct(from, to);
    const double w = n + ft;
    const double f = 1.0 / MathSqrt(axis.lengthSquared() + w * w);
    return DoubleOri(axis.x() * f, axis.y() * f, axis.z() * f, w * f);
}

FastOri Rounded(const DoubleOri& o)
{
    return FastOri(static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z), static_cast<float>(o.w));
}

} // namespace

void AnimationSolveLimbIk(const Triple* positions, int rootJoint, int middleJoint, int endJoint,
                          double rootAngleOffset, double bendReference, const Triple& target, double twist,
                          bool mirror, double weight, SkeletonPose* pose, FastOri* rootWorldOrientation)
{
    if (pose->jointOrientations == nullptr || !Inside(rootJoint, *pose) || !Inside(middleJoint, *pose) ||
        !Inside(endJoint, *pose)) {
        ZLOG(sLog, 3, u"AnimationSolveLimbIk: joints %d %d %d outside a pose of %u\n", rootJoint, middleJoint,
             endJoint, pose->numJoints);
        return;
    }
    const FastOri kept = pose->jointOrientations[rootJoint];
    const double l1 = Triple::distance(positions[rootJoint], positions[middleJoint]);
    const double l2 = Triple::distance(positions[middleJoint], positions[endJoint]);

    pose->jointOrientations[rootJoint].setIdentity();
    Triple shoulder;
    FastOri frame;
    pose->jointWorldPosOri(rootJoint, &shoulder, &frame);
    const double d = Triple::distance(shoulder, target);
    const double reach = l1 + l2;

    // The half-turn of the bend reference, the bend's starting point: from its quarter by the
    // double-angle formulas, the quarter needing no argument reduction up to 180 degrees.
    const double quarter = bendReference * 0.004363323129985824;
    const double quarterSin = MathSin(quarter), quarterCos = MathCos(quarter);
    const double referenceSin = 2.0 * quarterSin * quarterCos;
    const double referenceCos = (quarterCos - quarterSin) * (quarterCos + quarterSin);

    double a = 0.0;
    double b = 0.0;
    // Where the triangle's angles are taken whole (no easing), the bend is the reference less the
    // angle at the middle joint and the lift (with no offset) the angle at the root: their
    // half-turns then come from the angles' cosines by square roots, kept here. Above 1 where not.
    double liftCosine = 2.0;
    double middleCosine = 2.0;
    if (d < reach) {
        const double spread = l1 > l2 ? l1 - l2 : l2 - l1;
        if (d > spread) {
            // The cosines of the triangle's angles at the root (opposite L2) and at the middle
            // joint (opposite d), kept within -1 where rounding would pass it.
            double atRoot = (l1 * l1 + d * d - l2 * l2) / (2.0 * l1 * d);
            double atMiddle = (l1 * l1 + l2 * l2 - d * d) / (2.0 * l1 * l2);
            if (atRoot < -1.0)
                atRoot = -1.0;
            if (atMiddle < -1.0)
                atMiddle = -1.0;
            if (atRoot > 0.999999999999)
                atRoot = 1.0;
            // The bend is at least 15 degrees (no easing) when the middle angle is at most the
            // reference less 15, that is when its cosine is at least the cosine of that.
            const double limit = bendReference - 15.0;
            bool whole = limit >= 180.0;
            if (limit >= 0.0 && limit < 180.0) {
                constexpr double cos15 = 0.96592582628906829, sin15 = 0.25881904510252076;
                const double referenceFullCos = referenceCos * referenceCos - referenceSin * referenceSin;
                const double referenceFullSin = 2.0 * referenceSin * referenceCos;
                whole = atMiddle >= referenceFullCos * cos15 + referenceFullSin * sin15;
            }
            if (whole) {
                middleCosine = atMiddle;
            } else {
                b = bendReference - MathAcos(atMiddle) * MathRadToDeg;
                if (b < 0.0)
                    b = 0.0;
            }
            if (whole && rootAngleOffset == 0.0) {
                liftCosine = atRoot;
            } else {
                a = MathAcos(atRoot) * MathRadToDeg - rootAngleOffset;
                if (a < 0.0)
                    a = 0.0;
            }
        } else {
            a = 90.0 - rootAngleOffset;
            b = bendReference;
        }
    }
    if (middleCosine > 1.0 && b < 15.0) {
        const double t = 1.1 * reach;
        const double v = 0.99 * reach;
        const double u = d > t ? 0.0 : d < v ? 15.0 : (t - d) * 15.0 / (t - v);
        a += (u - b) / 2.0;
        b = u;
    }
    if (mirror) {
        a = -a;
        b = -b;
    }
    DoubleOri lift;
    if (liftCosine <= 1.0) {
        const double s = MathSqrt((1.0 - liftCosine) * 0.5);
        lift = DoubleOri(mirror ? s : -s, 0.0, 0.0, MathSqrt((1.0 + liftCosine) * 0.5));
    } else {
        lift = Turn(-1.0, 0.0, 0.0, a);
    }

    Triple limb;
    limb.setToDifference(positions[endJoint], positions[rootJoint]);
    Triple worldToTarget;
    worldToTarget.setToDifference(target, shoulder);
    FastOri unframe;
    FastOri::invert(frame, &unframe);
    Triple toTarget;
    FastOri::apply(worldToTarget, unframe, &toTarget);
    // Aimed, twisted about the limb's up axis, then lifted: composed in double, rounded once.
    DoubleOri turned = VectorRotation(limb, toTarget);
    if (twist != 0.0)
        DoubleOri::apply(Turn(0.0, 1.0, 0.0, twist), turned, &turned);
    DoubleOri::apply(lift, turned, &turned);
    const FastOri aim = Rounded(turned);
    // The bend: the reference turned back by the middle angle, or b itself.
    DoubleOri bend;
    if (middleCosine <= 1.0) {
        const double s = MathSqrt((1.0 - middleCosine) * 0.5);
        DoubleOri::apply(DoubleOri(mirror ? s : -s, 0.0, 0.0, MathSqrt((1.0 + middleCosine) * 0.5)),
                         DoubleOri(mirror ? -referenceSin : referenceSin, 0.0, 0.0, referenceCos), &bend);
    } else {
        bend = Turn(1.0, 0.0, 0.0, b);
    }
    // At full weight the results themselves, as lerp gives them.
    const bool whole = MathFabs(weight - 1.0) < 1e-12;
    if (whole)
        pose->jointOrientations[rootJoint] = aim;
    else
        pose->jointOrientations[rootJoint].lerp(kept, aim, weight);
    FastOri::apply(pose->jointOrientations[rootJoint], frame, rootWorldOrientation);
    if (whole) {
        pose->jointOrientations[middleJoint] = Rounded(bend);
    } else {
        const FastOri middle = pose->jointOrientations[middleJoint];
        pose->jointOrientations[middleJoint].lerp(middle, Rounded(bend), weight);
    }
}
