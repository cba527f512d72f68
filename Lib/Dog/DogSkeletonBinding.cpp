/*
 * Ties the dog's animator to the joints of the model it wears. DogBindSkeleton looks up and checks
 * the joints first and writes through the binding's pointers only afterwards, so a refused model
 * leaves the animator's data as it was. Rest orientations come from DogOrientationFromAxes, fed
 * with the model's own rest offsets except at the chest and neck. The body is measured last, when
 * the joint table is filled.
 */
#include "Dog/DogSkeletonBinding.h"

#include "Animob/AnimobViewableHelper.h"
#include "LogApi/Log.h"
#include "Math/MathFunc.h"

#include <cmath>

namespace {

LogFacilityHandle sLog(u"DogPetAnimator");

constexpr double DegreesToRadians = 3.14159265358979323846 / 180.0;

}  // namespace

// With a unit-length reference, right comes out equal to reference. The chest's aim (0, 0, -1)
// with reference (1, 0, 0) gives backward (0, 0, 1), up (0, 1, 0) and right (1, 0, 0), which is
// the identity. Aim must not be parallel to reference, or nothing is left to normalize.
FastOri DogOrientationFromAxes(const Triple& aim, const Triple& reference)
{
    Triple f = aim;
    f.subtractScaled(reference, Triple::dotProduct(aim, reference));
    f.normalize();
    Triple backward;
    backward.setToInverse(f);
    Triple up;
    up.setToCrossProduct(backward, reference);
    up.normalize();
    Triple right;
    right.setToCrossProduct(up, backward);
    FastOri o;
    o.setRightUpBackward(right, up, backward);
    return o;
}

bool DogBindSkeleton(ViewableHelper* host, const DogBinding& b)
{
    const int n = host->jointCount();
    int found[DogJointTableSize];
    for (int j = 0; j < DogJointTableSize; ++j)
        found[j] = host->jointIndex(DogJointNames[j]);
    const int leftEye = host->jointIndex(u"LeftEye");
    const int rightEye = host->jointIndex(u"RightEye");

    const char16_t* missing = nullptr;
    for (int j = 0; j < DogJointTableSize && missing == nullptr; ++j)
        if (found[j] < 0 || found[j] >= n)
            missing = DogJointNames[j];
    if (missing == nullptr && (leftEye < 0 || leftEye >= n))
        missing = u"LeftEye";
    if (missing == nullptr && (rightEye < 0 || rightEye >= n))
        missing = u"RightEye";
    // The loops below write one record per model joint, in the table or not, so a larger model
    // would run past the records.
    if (n > DogJointRecordCapacity) {
        ZLOG(sLog, 2, u"Dog model has %d joints, more than the %d the animator holds; the dog is not posed\n", n,
             DogJointRecordCapacity);
        return false;
    }
    if (missing != nullptr) {
        ZLOG(sLog, 2, u"Dog model lacks the joint %ls; the dog is not posed\n", missing);
        return false;
    }

    DogSkeleton& s = *b.skeleton;
    for (int i = 0; i < n; ++i) {
        DogJointRecord& r = s.records[i];
        r.parent = -1;
        r.animated = 0;
        r.boneLength = 7.0;
        r.worldPosition.clear();
        r.localOffset.set(9.0, 9.0, 9.0);
        r.restOrientation.setIdentity();
        r.worldOrientation.setIdentity();
        r.localOrientation.setIdentity();
    }
    for (int i = 0; i < n; ++i) {
        s.records[i].animated = 1;
        s.records[i].restOrientation.setIdentity();
    }
    for (int j = 0; j < DogJointTableSize; ++j)
        s.jointIndex[j] = found[j];
    s.jointCount = n;
    s.writeParents();

    auto offsetOf = [&](int modelJoint) {
        Triple t{0, 0, 0};
        host->jointRestOffset(modelJoint, &t);
        return t;
    };
    // Goes through the joint table, so it works only after jointIndex has been filled above.
    // Joints given no setRest keep the identity rest.
    auto offset = [&](DogJoint j) { return offsetOf(s.jointIndex[j]); };
    auto setRest = [&](DogJoint j, const Triple& aim, const Triple& reference) {
        s.record(j).restOrientation = DogOrientationFromAxes(aim, reference);
    };
    const Triple x = Triple::xUnitVector(), z = Triple::zUnitVector();
    Triple minusX, minusZ;
    minusX.setToInverse(x);
    minusZ.setToInverse(z);

    setRest(DogChest, minusZ, x);
    const double a = b.neckRestPitch * DegreesToRadians;
    // At pitch 0 the aim is (0, 0, -1), the same as the chest's; a positive pitch tips it toward
    // +y.
    setRest(DogNeck, Triple(0, std::sin(a), -std::cos(a)), x);
    // The three joints of an ear share the second joint's offset as their aim, so the whole ear
    // rests in one direction.
    for (DogJoint j : {DogRightEar1, DogRightEar2, DogRightEar3})
        setRest(j, offset(DogRightEar2), z);
    for (DogJoint j : {DogLeftEar1, DogLeftEar2, DogLeftEar3})
        setRest(j, offset(DogLeftEar2), minusZ);
    *b.tongueRest = offset(DogTongue1);
    *b.tongueOffset = *b.tongueRest;
    for (DogJoint j : {DogTail1, DogTail2, DogTail3})
        setRest(j, offset(DogTail2), minusX);
    // Each pair is a joint and the next one down the leg. The second joint's rest offset gives the
    // direction of the first one's bone.
    static const DogJoint legs[][2] = {
        {DogLeftUpperArm, DogLeftForearm}, {DogLeftForearm, DogLeftFrontPaw},   {DogRightUpperArm, DogRightForearm},
        {DogRightForearm, DogRightFrontPaw}, {DogLeftThigh, DogLeftShin},      {DogLeftShin, DogLeftFoot},
        {DogLeftFoot, DogLeftBackPaw},       {DogRightThigh, DogRightShin},    {DogRightShin, DogRightFoot},
        {DogRightFoot, DogRightBackPaw},
    };
    for (const auto& leg : legs)
        setRest(leg[0], offset(leg[1]), x);

    b.eyes->leftEyeJoint = leftEye;
    b.eyes->rightEyeJoint = rightEye;
    b.eyes->leftEyeRest = offsetOf(leftEye);
    b.eyes->rightEyeRest = offsetOf(rightEye);
    b.eyes->eyesBound = true;

    DogMeasureModel(s, offsetOf, b.body);
    return true;
}
