/*
 * Copies the 32 joints of a source into templates, hands them to the wrapped general skeleton and
 * derives the body measures in the description. If setProportions ran before build(), the legs are
 * scaled to the given offsets; otherwise the description takes its offsets from the source.
 * Templates are checked in full before the old ones are replaced, so a refused source leaves the
 * skeleton as it was.
 */
#include "Av3/Av3Skeleton.h"

#include "LogApi/Log.h"
#include "Math/MathFunc.h"
#include "Math/MathGeometry.h"
#include "ZamtaCore/Heap.h"

static LogFacilityHandle sLog(u"Avatar");

namespace {

// The angles of the triangle of two consecutive segments: the one opposite the second segment and
// the one between them.
void SegmentAngles(const Triple& first, const Triple& second, double* firstAngle, double* middleAngle)
{
    // The sum of both segments is the third side of the triangle: (3, 0, 0) and (0, 4, 0) give a
    // side of 5 and a middle angle of 90 degrees.
    Triple sum;
    sum.setToSum(first, second);
    double oppositeFirst = 0.0;
    MathTriangleAngles(first.length(), second.length(), sum.length(), &oppositeFirst, firstAngle, middleAngle);
}

} // namespace

Av3Skeleton::Av3Skeleton() : skeleton_(NewSkeleton()) {}

Av3Skeleton::~Av3Skeleton()
{
    if (skeleton_)
        skeleton_->release();
    skeleton_ = nullptr;
    delete[] templates_;
}

void Av3Skeleton::release()
{
    delete this;
}

void Av3Skeleton::setProportions(const Av3SkeletonDescription& description)
{
    description_ = description;
    proportionsSet_ = true;
}

void Av3Skeleton::setPoseSource(PixSkeletonAnimator* animator, int partCount)
{
    partCount_ = partCount;
    skeleton_->setAnimator(animator, static_cast<u32>(partCount));
}

bool Av3Skeleton::build(PixAv3SkeletonJointSource* source)
{
    if (!source) {
        ZLOG(sLog, 3, u"Av3Skeleton::build: no joint source\n");
        return false;
    }
    const int count = source->jointCount();
    if (count != Av3SkeletonJointCount) {
        ZLOG(sLog, 3, u"Av3Skeleton::build: the skeleton has %d joints, not %d\n", count, Av3SkeletonJointCount);
        return false;
    }
    SkeletonJointTemplate* templates = ZAMTA_NEW_ARRAY(SkeletonJointTemplate, Av3SkeletonJointCount);
    for (int i = 0; i < count; ++i) {
        SkeletonJointTemplate& t = templates[i];
        const WChar* name = nullptr;
        Triple offset(0, 0, 0);
        s32 parent = -1;
        source->joint(i, &offset, &parent, &name);
        // Joint 0 alone may lack a parent. The position pass below relies on this order, as it
        // reads the parent's position before the child's is set.
        if (parent >= i || (i > 0 && parent < 0)) {
            ZLOG(sLog, 3, u"Av3Skeleton::build: joint %d has parent %d, which does not come before it\n", i,
                 static_cast<int>(parent));
            delete[] templates;
            return false;
        }
        int n = 0;
        for (; name && name[n] && n < SkeletonJointNameCapacity - 1; ++n)
            t.name[n] = name[n];
        t.name[n] = 0;
        t.parent = parent;
        t.localPosition = offset;
    }
    delete[] templates_;
    templates_ = templates;
    numJoints_ = count;

    Av3SkeletonDescription& d = description_;
    if (proportionsSet_) {
        // Both legs take the segment lengths of the first; a zero-length offset keeps its direction.
        for (int segment = 1; segment <= 4; ++segment) {
            const double length = d.offsets[segment].length();
            for (int joint : {segment, segment + 4}) {
                Triple& offset = templates_[joint].localPosition;
                const double have = offset.length();
                // A zero offset has no direction to scale and would divide by 0.
                if (have == 0.0)
                    continue;
                // Keeps the direction and changes the length: an offset of 0.5 with a wanted
                // length of 0.4 is scaled by 0.8. Joint 5 takes the length of segment 1, joint 8
                // that of segment 4.
                offset.scale(length / have);
            }
        }
    } else {
        for (int i = 0; i < Av3SkeletonJointCount; ++i)
            d.offsets[i] = templates_[i].localPosition;
    }
    skeleton_->setJoints(templates_, static_cast<u32>(numJoints_));

    d.positions[0] = templates_[0].localPosition;
    for (int i = 1; i < numJoints_; ++i)
        d.positions[i].setToSum(d.positions[templates_[i].parent], templates_[i].localPosition);

    const double h = -templates_[4].localPosition.y();
    d.ankleHeight = h;
    d.zero = 0.0;
    // The offset to joint 4 is the long side of a right triangle with h as its height: a length of
    // 0.25 and h 0.15 give a foot length of 0.2.
    d.footLength = MathSqrt(d.offsets[4].lengthSquared() - h * h);
    d.stanceHalfWidth = d.positions[7].x();
    // Offsets that point down have a negative y, so subtracting them adds height: h 0.1 with y
    // values -0.4, -0.4, -0.1 and 0 gives 1.0.
    d.rootHeight = h - d.offsets[3].y() - d.offsets[2].y() - d.offsets[1].y() - d.offsets[0].y();
    SegmentAngles(d.offsets[2], d.offsets[3], &d.legFirstAngle, &d.legMiddleAngle);
    SegmentAngles(d.offsets[16], d.offsets[17], &d.armFirstAngle, &d.armMiddleAngle);
    return true;
}

Av3Skeleton* NewAv3Skeleton()
{
    return ZAMTA_NEW(Av3Skeleton)();
}
