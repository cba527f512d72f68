// The skeleton of a model as its users see it: joint count, each joint's parent, parent-relative
// position, name and orientations, and lookups by name.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class FastOri;
class PixRenderer;

constexpr int SomSkeletonJointNameCapacity = 40;

// One joint as copyJoints hands it out.
struct SomSkeletonAssetJoint
{
    WChar name[SomSkeletonJointNameCapacity];  // at most 39 characters, zero-terminated
    s32 parent;                                // -1 for none
    Triple position;                           // relative to the parent
};

class PixSkeletonAssetNameLookup
{
public:
    // The first joint whose name equals name ignoring case, or -1.
    virtual int jointIndex(const WChar* name) = 0;

protected:
    ~PixSkeletonAssetNameLookup() = default;
};

// Index arguments outside the joints answer empty values (no parent, the origin, no name, the
// identity).
class PixSkeletonAssetQuery
{
public:
    virtual PixSkeletonAssetNameLookup* nameLookup() = 0;
    virtual u32 jointCount() = 0;
    // The joint's parent-relative position, its parent and its name (null when it has none).
    virtual void joint(int index, Triple* position, int* parent, const WChar** name) = 0;
    // Fills count records from joint 0 on; names cut to 39 characters.
    virtual void copyJoints(SomSkeletonAssetJoint* records, int count) = 0;
    // The joint's position in the model's space: the sum of the parent-relative positions up its
    // chain; the origin for -1.
    virtual void modelPosition(int index, Triple* position) = 0;
    virtual int jointIndex(const WChar* name) = 0;
    virtual const WChar* jointName(int index) = 0;
    // Logs each joint's index and name.
    virtual void logJoints() = 0;
    // Debug drawing: a sphere of radius 0.2 (5 by 5 segments) at each joint's model-space position
    // in colour 0xRRGGBB at full opacity, with the given lighting and draw modes; the renderer's
    // state is saved before and restored after.
    virtual void drawJoints(PixRenderer* renderer, u32 colorRgb, int lightingMode, int drawMode) = 0;
    // The joint's orientation, of the second form when second is true.
    virtual void orientation(FastOri* result, int index, bool second) = 0;

protected:
    ~PixSkeletonAssetQuery() = default;
};
