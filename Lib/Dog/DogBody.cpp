/*
 * Supplies breed dimensions and animation parameters from fixed tables, and turns a set of
 * dimensions into a skeleton whose records carry parents and bone lengths. build() hands out the
 * model indices first, because the later steps reach a record through jointIndex.
 * DogMeasureModel() works the other way: it reads rest offsets through those same indices and
 * overwrites part of the dimensions. It changes no record, so writeBoneLengths() has to run again
 * before the records show measured values.
 */
#include "Dog/DogBody.h"

#include "Math/MathFunc.h"

#include <cmath>

// Position alone ties a name to its DogJoint value, so a joint added or moved here must also move
// in the enum, in DogJointParents and in the lengths of writeBoneLengths.
const char16_t* const DogJointNames[DogJointTableSize] = {
    u"Chest",     u"LeftUpperArm", u"LeftForearm", u"LeftFrontPaw", u"Neck",         u"Head",
    u"Jaw",       u"Tongue1",      u"Tongue2",     u"LeftEar1",     u"LeftEar2",     u"LeftEar3",
    u"RightEar1", u"RightEar2",    u"RightEar3",   u"Pelvis",       u"LeftThigh",    u"LeftShin",
    u"LeftFoot",  u"LeftBackPaw",  u"RightThigh",  u"RightShin",    u"RightFoot",    u"RightBackPaw",
    u"Tail1",     u"Tail2",        u"Tail3",       u"RightUpperArm", u"RightForearm", u"RightFrontPaw",
};

// Entries are DogJoint values, not model indices; writeParents translates them. Each parent stands
// earlier than its children, so one forward pass meets a parent before anything that hangs from
// it.
const int DogJointParents[DogJointTableSize] = {
    -1,               // Chest
    DogChest,         // LeftUpperArm
    DogLeftUpperArm,  // LeftForearm
    DogLeftForearm,   // LeftFrontPaw
    DogChest,         // Neck
    DogNeck,          // Head
    DogHead,          // Jaw
    DogHead,          // Tongue1
    DogTongue1,       // Tongue2
    DogHead,          // LeftEar1
    DogLeftEar1,      // LeftEar2
    DogLeftEar2,      // LeftEar3
    DogHead,          // RightEar1
    DogRightEar1,     // RightEar2
    DogRightEar2,     // RightEar3
    DogChest,         // Pelvis
    DogPelvis,        // LeftThigh
    DogLeftThigh,     // LeftShin
    DogLeftShin,      // LeftFoot
    DogLeftFoot,      // LeftBackPaw
    DogPelvis,        // RightThigh
    DogRightThigh,    // RightShin
    DogRightShin,     // RightFoot
    DogRightFoot,     // RightBackPaw
    DogPelvis,        // Tail1
    DogTail1,         // Tail2
    DogTail2,         // Tail3
    DogChest,         // RightUpperArm
    DogRightUpperArm, // RightForearm
    DogRightForearm,  // RightFrontPaw
};

namespace {

// Columns are breeds 1 to 5.
struct BreedRow
{
    double v[5];
};

// Breed 3 gives column 2, while 0, 6 or a negative number gives column 0, so the result can index
// a five-entry row without a further check.
int breedColumn(int breed)
{
    return breed >= 1 && breed <= 5 ? breed - 1 : 0;
}

}  // namespace

DogBodyDimensions DogBreedDimensions(int breed)
{
    static const BreedRow hindLeg{{0.5, 0.3, 0.7, 0.4, 0.5}};
    static const BreedRow frontLeg{{0.5, 0.3, 0.7, 0.4, 0.5}};
    static const BreedRow body{{0.4, 0.35, 0.65, 0.25, 0.35}};
    static const BreedRow neck{{0.32, 0.2, 0.4, 0.2, 0.25}};
    static const BreedRow head{{0.128, 0.08, 0.128, 0.08, 0.16}};
    static const BreedRow jaw{{0.168, 0.17, 0.2, 0.05, 0.15}};
    static const BreedRow paw{{0.072, 0.04, 0.072, 0.03, 0.07}};
    static const BreedRow tongue{{0.16, 0.1, 0.16, 0.1, 0.16}};
    static const BreedRow ear{{0.264, 0.3, 0.1, 0.16, 0.15}};
    static const BreedRow tail{{0.4, 0.3, 0.6, 0.3, 0.25}};
    static const BreedRow shoulderHalfWidth{{0.12, 0.08, 0.09, 0.08, 0.23}};
    static const BreedRow shoulderDepth{{0, 0, 0, 0, 0.06}};
    static const BreedRow hipHalfWidth{{0.104, 0.07, 0.09, 0.07, 0.12}};
    static const BreedRow lying{{0.152, 0.13, 0.2, 0.11, 0.25}};
    static const BreedRow hipClearance{{0.16, 0.1, 0.13, 0.1, 0.13}};
    static const BreedRow eyeRadius{{0.02, 0.014, 0.02, 0.02, 0.014}};

    const int c = breedColumn(breed);
    DogBodyDimensions d{};
    d.hindLegLength = hindLeg.v[c];
    d.frontLegLength = frontLeg.v[c];
    d.bodyLength = body.v[c];
    d.neckLength = neck.v[c];
    d.headLength = head.v[c];
    d.jawLength = jaw.v[c];
    d.pawLength = paw.v[c];
    d.tongueLength = tongue.v[c];
    d.earLength = ear.v[c];
    d.tailLength = tail.v[c];
    d.shoulderHalfWidth = shoulderHalfWidth.v[c];
    d.shoulderDepth = shoulderDepth.v[c];
    // No breed table supplies this, hipDepth or hipJointHeight; they stay 0 until DogMeasureModel
    // fills them.
    d.shoulderHeight = 0;
    d.hipHalfWidth = hipHalfWidth.v[c];
    d.hipDepth = 0;
    d.hipJointHeight = 0;
    d.lyingHeight = lying.v[c];
    d.hipClearance = hipClearance.v[c];
    d.eyeRadius = eyeRadius.v[c];
    // Breed 3 has a hind leg of 0.7, so each of its segments is about 0.233; its front leg of 0.7
    // splits into two of 0.35.
    d.thighLength = d.shinLength = d.footLength = d.hindLegLength / 3;
    d.upperArmLength = d.forearmLength = d.frontLegLength / 2;
    return d;
}

DogBreedParams DogBreedParameters(int breed)
{
    // Rows are filled by position in the field order of DogBreedParams, so a field inserted or
    // moved there means editing each row. Breed 2 trots at 45 degrees per frame, a full cycle in 8
    // frames, and walks at 30, a cycle in 12.
    static const DogBreedParams table[5] = {
        {33, 22, 0.4, 0.4, 0.7, 45, 1, 0.015, 80, 0.12, 0, -0.07, 0.1, 0.05, 0, 0, 0, 0, 0, 0},
        {45, 30, 0.2, 0.4, 1.0, 10, 2, 0.015, 80, 0.09, 0, -0.05, 0.07, 0.03, 0.3, 0.4, 0.3, 0.4, 0.4, 0.4},
        {24, 16, 0.4, 0.4, 0.4, 45, 0, 0.1, 80, 0.06, 6, -0.1, 0.01, 0.02, -0.3, -0.6, -0.3, -0.6, -0.6, -0.6},
        {45, 30, 0.4, 0.4, 1.0, 45, 0, 0.1, 90, 0.06, 0, -0.05, 0.05, 0.02, 0.4, 0.5, 0.4, 0.5, 0.5, 0.5},
        {28, 19, 0.4, 0.4, 0.6, 45, 0, 0.02, 10, 0.12, 30, -0.1, 0.02, 0.07, -0.2, -0.4, -0.2, -0.4, -0.4, -0.4},
    };
    return table[breedColumn(breed)];
}

void DogSkeleton::build(const DogBodyDimensions& body)
{
    for (int j = 0; j < DogJointTableSize; ++j)
        jointIndex[j] = j + 1;
    // One more than the table size because index 0 is counted although no table joint uses it; the
    // reset below leaves record 0 alone.
    jointCount = DogJointTableSize + 1;
    for (int j = 0; j < DogJointTableSize; ++j)
        records[jointIndex[j]] = DogJointRecord{};
    // Both writers must follow the reset, which puts parent back to -1 and boneLength back to 1.0.
    writeParents();
    writeBoneLengths(body);
}

void DogSkeleton::writeParents()
{
    // After build(), LeftForearm's parent DogLeftUpperArm has model index 2, so record 3 gets
    // parent 2. The chest's -1 is passed on untranslated, since it is no valid subscript.
    for (int j = 0; j < DogJointTableSize; ++j)
        records[jointIndex[j]].parent = DogJointParents[j] < 0 ? -1 : jointIndex[DogJointParents[j]];
}

void DogSkeleton::writeBoneLengths(const DogBodyDimensions& b)
{
    // A leg joint's length runs from it to the next joint down, but the pelvis holds its distance
    // from its parent, the chest; DogMeasureModel measures them the same way. Tongue, ear and tail
    // are shared equally among their joints, so a tail of 0.6 gives three bones of 0.2.
    const double lengths[DogJointTableSize] = {
        0,                       // Chest
        b.upperArmLength,        // LeftUpperArm
        b.forearmLength,         // LeftForearm
        b.pawLength,             // LeftFrontPaw
        b.neckLength,            // Neck
        b.headLength,            // Head
        b.jawLength,             // Jaw
        b.tongueLength / 2,      // Tongue1
        b.tongueLength / 2,      // Tongue2
        b.earLength / 3,         // LeftEar1
        b.earLength / 3,         // LeftEar2
        b.earLength / 3,         // LeftEar3
        b.earLength / 3,         // RightEar1
        b.earLength / 3,         // RightEar2
        b.earLength / 3,         // RightEar3
        b.bodyLength,            // Pelvis
        b.thighLength,           // LeftThigh
        b.shinLength,            // LeftShin
        b.footLength,            // LeftFoot
        b.pawLength,             // LeftBackPaw
        b.thighLength,           // RightThigh
        b.shinLength,            // RightShin
        b.footLength,            // RightFoot
        b.pawLength,             // RightBackPaw
        b.tailLength / 3,        // Tail1
        b.tailLength / 3,        // Tail2
        b.tailLength / 3,        // Tail3
        b.upperArmLength,        // RightUpperArm
        b.forearmLength,         // RightForearm
        b.pawLength,             // RightFrontPaw
    };
    for (int j = 0; j < DogJointTableSize; ++j)
        records[jointIndex[j]].boneLength = lengths[j];
}

namespace {

// The offset's length with its x component removed.
double distanceFromXAxis(const Triple& v)
{
    return MathSqrt(v.y() * v.y() + v.z() * v.z());
}

}  // namespace

// The indices in the skeleton must match the model behind the reader. Neck, head, jaw and paw
// lengths, lying height, hip clearance and eye radius are not written, so the caller has to fill
// them beforehand, for example from DogBreedDimensions.
void DogMeasureModel(const DogSkeleton& s, const DogRestOffsetReader& offset, DogBodyDimensions* body)
{
    auto of = [&](DogJoint j) { return offset(s.jointIndex[j]); };

    const Triple shoulder = of(DogLeftUpperArm);
    // The left joint stands for both sides, and the absolute value gives a half width whichever
    // sign the model uses for left.
    body->shoulderHalfWidth = std::fabs(shoulder.x());
    body->shoulderHeight = shoulder.y();
    body->shoulderDepth = -shoulder.z();

    const Triple hip = of(DogLeftThigh);
    body->hipHalfWidth = std::fabs(hip.x());
    body->hipJointHeight = hip.y();
    body->hipDepth = -hip.z();

    body->bodyLength = of(DogPelvis).length();
    // An offset spans the segment before its joint, so one segment is measured and multiplied: 0.1
    // to Tail2 gives a tail of 0.3. This takes the segments to be equal.
    body->tailLength = 3 * of(DogTail2).length();
    body->tongueLength = 2 * of(DogTongue2).length();
    body->earLength = 3 * of(DogLeftEar2).length();

    // The shin's offset from its parent spans the thigh, so each segment is read from the next
    // joint down.
    body->thighLength = distanceFromXAxis(of(DogRightShin));
    body->shinLength = distanceFromXAxis(of(DogRightFoot));
    body->footLength = distanceFromXAxis(of(DogRightBackPaw));
    // Subtracting the hip's y adds its drop below the pelvis: segments summing to 0.5 with y at
    // -0.05 give 0.55. The leg length can therefore differ from the sum of its segments.
    body->hindLegLength = body->thighLength + body->shinLength + body->footLength - of(DogRightThigh).y();

    body->upperArmLength = distanceFromXAxis(of(DogRightForearm));
    body->forearmLength = distanceFromXAxis(of(DogRightFrontPaw));
    body->frontLegLength = body->upperArmLength + body->forearmLength - of(DogRightUpperArm).y();
}
