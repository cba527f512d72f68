/*
 * Clears and edits the small fixed arrays of a block description, measures boxes placed by a
 * block's two matrices, and checks or rescales transform values for the glob file. Apart from two
 * results built on first use and then kept, the functions hold no state and work on what the
 * caller passes in. The group functions depend on each other: cleared entries mark the free
 * places, adding fills the first one, and removing counts from the front. The sphere measurement
 * builds on the box measurement.
 */
#include "Glob/GlobBlockUtil.h"

#include "Glob/GlobDasp.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <algorithm>
#include <cmath>
#include <mutex>

void GlobClearSubstitutions(GlobBlockDesc* desc)
{
    // Zero would not do as the empty value, since 0 is a valid custom material index.
    std::fill(std::begin(desc->materialSubstitutions), std::end(desc->materialSubstitutions), GlobNoMaterial);
}

void GlobClearGroups(GlobBlockDesc* desc)
{
    for (int i = 0; i < GlobGroupCount; ++i) {
        desc->groups[i] = GlobNoGroup;
        desc->groupAttributes[i] = 0;
    }
}

void GlobClearAttributes(GlobBlockDesc* desc)
{
    std::fill(std::begin(desc->attributes), std::end(desc->attributes), u16(0xFFFF));
}

int GlobAddGroup(GlobBlockDesc* desc, u8 id, u32 attribute)
{
    for (int i = 0; i < GlobGroupCount; ++i) {
        // Takes the first free entry without looking for duplicates, so an id can be held twice.
        // An id of 255 is stored but the entry still counts as free.
        if (desc->groups[i] == GlobNoGroup) {
            desc->groups[i] = id;
            desc->groupAttributes[i] = attribute;
            return i;
        }
    }
    return GlobGroupCount;
}

int GlobRemoveLastGroup(GlobBlockDesc* desc)
{
    int used = 0;
    // Counts up to the first free entry, so used entries must be contiguous from index 0. With
    // groups 7, 9, 255, 255 the count is 2, entry 1 is cleared and 1 is returned.
    while (used < GlobGroupCount && desc->groups[used] != GlobNoGroup)
        ++used;
    if (used == 0)
        return -1;
    desc->groups[used - 1] = GlobNoGroup;
    desc->groupAttributes[used - 1] = 0;
    return used - 1;
}

const GlobBlockDesc& GlobDefaultBlockDesc()
{
    // Built once on first call and never deleted, so the reference stays valid until the process
    // ends.
    static const GlobBlockDesc* desc = [] {
        auto* d = new GlobBlockDesc();
        GlobInitBlockDesc(d);
        d->transform1.setIdentity();
        d->transform2.setIdentity();
        GlobClearSubstitutions(d);
        GlobClearGroups(d);
        GlobClearAttributes(d);
        return d;
    }();
    return *desc;
}

void GlobTransformBoxCorners(const FastTriple corners[8], FastTriple out[8], const Mat4Float& matrix1,
                             const Mat4Float& matrix2)
{
    for (int i = 0; i < 8; ++i) {
        // Corners 0, 1, 4 and 5 follow matrix2 and the other four matrix1, so two different
        // matrices stretch or skew the box between them. The caller's corner order must match.
        const bool top = i == 0 || i == 1 || i == 4 || i == 5;
        Mat4Float::mult(corners[i], top ? matrix2 : matrix1, &out[i]);
    }
}

void GlobBoxOfPoints(const FastTriple points[8], FastTriple* size, FastTriple* centre)
{
    // Starting from the first point instead of zero keeps the origin out of the box when all
    // points lie away from it.
    float lo[3] = {points[0].x, points[0].y, points[0].z};
    float hi[3] = {lo[0], lo[1], lo[2]};
    for (int i = 1; i < 8; ++i) {
        const float p[3] = {points[i].x, points[i].y, points[i].z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    size->x = hi[0] - lo[0];
    size->y = hi[1] - lo[1];
    size->z = hi[2] - lo[2];
    centre->x = (lo[0] + hi[0]) * 0.5f;
    centre->y = (lo[1] + hi[1]) * 0.5f;
    centre->z = (lo[2] + hi[2]) * 0.5f;
}

double GlobRadiusOfPoints(const FastTriple points[8], FastTriple* centre)
{
    FastTriple size;
    GlobBoxOfPoints(points, &size, centre);
    const double sx = size.x, sy = size.y, sz = size.z;
    // Half the box diagonal: a size of 2, 4, 4 gives sqrt(36 * 0.25) = 3. The sphere encloses the
    // whole box, so it may be larger than the points need.
    return std::sqrt((sx * sx + sy * sy + sz * sz) * 0.25);
}

void GlobInitBlockDesc(GlobBlockDesc* desc)
{
    // The matrices' contents are left as they are; only the name is set.
    desc->bublName = StringId();
}

namespace {

double* RotationElement(GlobFileJoint& j, int i)
{
    // Elements 3, 7 and 11 are left out, so scaling touches only the 3x3 part and leaves
    // translation alone.
    double* els[9] = {&j.el0, &j.el1, &j.el2, &j.el4, &j.el5, &j.el6, &j.el8, &j.el9, &j.el10};
    return els[i];
}

bool WithinLimit(float value, double limit)
{
    // A NaN fails the comparison and so passes.
    return !(std::fabs(value) > limit);
}

} // namespace

void GlobScaleJointRotations(GlobFileJoint* joints, u32 count, double factor)
{
    for (u32 n = 0; n < count; ++n)
        for (int i = 0; i < 9; ++i)
            *RotationElement(joints[n], i) *= factor;
}

bool GlobBlockDescFitsFile(const GlobBlockDesc& desc)
{
    // An element of 250 fits in a placeholder but fails in an ordinary block.
    const double rotationLimit = (desc.flags & GlobBlockFlagPlaceholder) ? 1000.0 : 100.0;
    // The second transform is checked only when the flag says it is used, so stale values there
    // cannot reject a block.
    const int count = (desc.flags & GlobBlockFlagTwoTransforms) ? 2 : 1;
    for (int t = 0; t < count; ++t) {
        const Mat4Float& m = t == 0 ? desc.transform1 : desc.transform2;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                if (!WithinLimit(m.element(r, c), rotationLimit))
                    return false;
        for (int c = 0; c < 3; ++c)
            if (!WithinLimit(m.element(3, c), 1000.0))
                return false;
    }
    return true;
}

const WChar* GlobExpectedFilePattern()
{
    return u"*.glob";
}

StringId GlobAssetDirectory()
{
    // The path is resolved on the first call and reused afterwards.
    static const StringId* directory = new StringId(PartialPathToFullPath(GetStringId(u"Resources")));
    return *directory;
}

