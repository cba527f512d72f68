// A model's skeleton as plain tables, filled from the skeleton records of a model file: parents,
// parent-relative positions, names and two forms of each joint's orientation.
#pragma once

#include "Som/PixSkeletonAssetQuery.h"

class FastOri;
struct SomSkeletonJointMaxWorldOri;
struct SomSkeletonJointName;
struct SomSkeletonJointParentIndex;
struct SomTriple;

// The parent record of a joint whose parent is the master root, in tables that keep it.
constexpr u32 SomSkeletonMasterRootParent = 3001;

// The builders run in this order: setParents (it sets the counts), setPositions, setNames,
// setOrientations. Builders and queries before setParents do nothing and answer empty values.
//
// The record arrays have one entry per joint plus one for the file's master root (entry 0); the
// positions one per joint, relative to the master root. keepRoot keeps the master root as joint 0.
class PixLoadedSkeletonAsset
{
public:
    virtual PixSkeletonAssetQuery* queryFace() = 0;
    // A parent outside the joints counts as none (logged).
    virtual void setParents(u32 count, bool keepRoot, const SomSkeletonJointParentIndex* parentRecords) = 0;
    virtual void setPositions(const SomTriple* positions) = 0;
    virtual void setNames(const SomSkeletonJointName* names) = 0;
    // Table A gets each record's orientation, table B a copy; with convert both are turned to the
    // program's axes (A the inverse of the stored rotation, B its mirror image in z = 0).
    virtual void setOrientations(const SomSkeletonJointMaxWorldOri* orientationRecords, bool convert) = 0;
    virtual u32 memorySize() = 0;
    // The parent, position and name tables exist.
    virtual bool isComplete() = 0;
    virtual u32 jointCount() = 0;
    virtual const s32* parents() = 0;
    virtual const Triple* positions() = 0;
    virtual const WChar* const* names() = 0;
    virtual const FastOri* orientations(bool second) = 0;
    // Frees the tables and the asset.
    virtual void destroy() = 0;

protected:
    ~PixLoadedSkeletonAsset() = default;
};

PixLoadedSkeletonAsset* NewLoadedSkeletonAsset1();
