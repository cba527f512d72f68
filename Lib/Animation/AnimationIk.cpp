#include "Animation/AnimationIk.h"

#include "LogApi/Log.h"
#include "Math/MathGeometry.h"

namespace {

LogFacilityHandle sLog(u"Animation");

bool Inside(int joint, const SkeletonPose& pose)
{
    return joint >= 0 && static_cast<u32>(joint) < pose.numJoints;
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

    double a = 0.0;
    double b = 0.0;
    if (d < reach) {
        const double spread = l1 > l2 ? l1 - l2 : l2 - l1;
        if (d > spread) {
            double oppositeL1 = 0.0, oppositeL2 = 0.0, oppositeD = 0.0;
            MathTriangleAngles(l1, l2, d, &oppositeL1, &oppositeL2, &oppositeD);
            a = oppositeL2 - rootAngleOffset;
            b = bendReference - oppositeD;
            if (a < 0.0)
                a = 0.0;
            if (b < 0.0)
                b = 0.0;
        } else {
            a = 90.0 - rootAngleOffset;
            b = bendReference;
        }
    }
    if (b < 15.0) {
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

    Triple limb;
    limb.setToDifference(positions[endJoint], positions[rootJoint]);
    Triple worldToTarget;
    worldToTarget.setToDifference(target, shoulder);
    Triple toTarget;
    FastOri::applyInverse(worldToTarget, frame, &toTarget);
    FastOri aim;
    aim.setToVectorRotation(limb, toTarget);
    FastOri turn;
    turn.setAxisAngle(Triple(0.0, 1.0, 0.0), twist);
    aim.preApply(turn);
    turn.setAxisAngle(Triple(-1.0, 0.0, 0.0), a);
    aim.preApply(turn);
    pose->jointOrientations[rootJoint].lerp(kept, aim, weight);
    FastOri::apply(pose->jointOrientations[rootJoint], frame, rootWorldOrientation);

    FastOri bend;
    bend.setAxisAngle(Triple(1.0, 0.0, 0.0), b);
    const FastOri middle = pose->jointOrientations[middleJoint];
    pose->jointOrientations[middleJoint].lerp(middle, bend, weight);
}
