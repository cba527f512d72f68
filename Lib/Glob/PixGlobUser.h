// The faces a glob and its blocks offer and the ones they ask of their owner: the owner's side
// (PixGlobUser), a block's own face, and the obstaclette-manager face (a block is also a paint
// target, HostApi/PixPaintgunTarget.h).
#pragma once

#include "HostApi/PixPaintgunTarget.h"
#include "Math/Extent.h"
#include "Math/FastOri.h"
#include "Math/Mat4Float.h"
#include "Math/Triple.h"
#include "Som/SomViewable.h"
#include "ZamtaCore/StringId.h"

class PixGlobBlock;
struct GlobBlockDesc;
class PiWobPresence;
class PixRovivCollTester;
class PixRovivTargetTester;

// The owner of a glob.
class PixGlobUser
{
public:
    virtual void* queryInterface(const StringId& name, s32 index) = 0;
    // 0: not ready (nothing is drawn).
    virtual u64 currentStep() = 0;
    virtual u64 presenceStep() = 0;
    virtual u64 collisionStep() = 0;
    virtual void globChanged() = 0;
    virtual bool ignoresCollision(u64 time, u64 other) = 0;
    virtual bool isBlockHidden(PixGlobBlock*) { return false; }
    virtual bool isBlockIntangible(PixGlobBlock*) { return false; }
    virtual bool isBlockDynamic(PixGlobBlock*) { return false; }
    virtual void adjustBlockDrawMatrices(PixGlobBlock*, Mat4Float*, int) {}
    virtual void adjustBlockCollisionMatrices(PixGlobBlock*, Mat4Float*, int, Triple*, const void*, u64) {}
    virtual void blockCollided(PixGlobBlock*, u64) {}
    virtual void blockPainted(PixGlobBlock*, const PaintgunHitRecord&) {}
    virtual void blockPaintedAt(PixGlobBlock*, u64, const PaintgunHitRecord&) {}
    virtual bool isStepDone() { return true; }

protected:
    ~PixGlobUser() = default;
};

// Where a glob's pose comes from, by time.
class PixGlobPoseSource
{
public:
    virtual Triple positionAt(u64 time) = 0;
    virtual FastOri orientationAt(u64 time) = 0;

protected:
    ~PixGlobPoseSource() = default;
};

// The editable sub-objects (obstaclettes) a glob's models carry.
class PixGlobObstacletteList
{
public:
    virtual u32 obstacletteCount() = 0;
    virtual const WChar* obstacletteName(u32 n) = 0;
    virtual const WChar* obstacletteKind(u32 n) = 0;
    virtual u32 readinessCounter() = 0;
    virtual const WChar* category() { return u"Uncategorized"; }
    virtual u32 reserved() { return 0; }

protected:
    ~PixGlobObstacletteList() = default;
};

// A block of a glob.
class PixGlobBlock
{
public:
    virtual void description(GlobBlockDesc* out) = 0;
    virtual u32 userWord1() = 0;
    virtual void setUserWord1(u32 value) = 0;
    virtual u32 userWord2() = 0;
    virtual void setUserWord2(u32 value) = 0;
    virtual u32 indexInGlob() = 0;
    virtual bool hasOpenGroup() = 0;
    virtual u32 flags() = 0;
    virtual s16 id() = 0;
    virtual bool isPlaceholder() = 0;
    virtual u32 numGroups() = 0;
    virtual bool groupsFull() = 0;
    virtual u8 lastGroup() = 0;
    // in[0] and in[1] after the block's level-0 geometry matrix (the unit box onto the geometry's
    // bounds); copies of them for a block without a loaded model.
    virtual void transformMatrices(const Mat4Float in[2], Mat4Float* out1, Mat4Float* out2) = 0;
    // The same with the block's own transforms, kept once made from a loaded model.
    virtual void worldMatrices(Mat4Float* out1, Mat4Float* out2) = 0;
    // Grows box to hold the block's eight corners (turned by orientation).
    virtual void extendBox(Extent* box) = 0;
    virtual void extendBoxRotated(Extent* box, const FastOri& orientation) = 0;
    virtual u32 modelIndex() = 0;
    virtual void setUseAlternateMatrices(bool use) = 0;
    virtual void setAlternateMatrices(const Mat4Float matrices[2]) = 0;
    virtual PiWobPresence* presenceIfRegistered() = 0;
    virtual PixRovivCollTester* collisionTester() = 0;
    virtual PixRovivTargetTester* targetTester() = 0;
    virtual PixPaintgunTarget* paintTarget() = 0;
    virtual PixWobClickable* clickable() = 0;

protected:
    ~PixGlobBlock() = default;
};
