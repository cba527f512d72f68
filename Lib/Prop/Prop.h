// The prop: up to ten joints of its model follow control points of the holder's skeleton. The
// simulator reads the node definitions ("nodeDefs": node name → model joint and control point);
// the viewable binds them against the holder's skeleton and places each bound joint, in the prop's
// own frame, where the holder's control point is, and runs the background effect; the
// interactable hides action entry 13.
#pragma once

#include "Animob/AnimobProductParts.h"
#include "Animob/AnimobSimulatorRoot.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaCore/StringId.h"

class PixSkeletonControlPoints;

constexpr int PropNodeCount = 10;

struct PropNodeDef
{
    u8 valid = 0;
    StringIdLeaky modelJoint;
    StringIdLeaky controlPoint;
};

struct PropNodeDefs
{
    PropNodeDef nodes[PropNodeCount];
};

class PropSimulator final : public PixAnimobProductSimulator
{
public:
    void setHelper(SimulatorHelper* helper) override { helper_ = helper; }
    void preinitialize() override;
    void initialize() override;
    void step() override {}
    void release() override { delete this; }

    const PropNodeDefs* nodeDefs() const { return defs_; }

private:
    SimulatorHelper* helper_ = nullptr;
    const PropNodeDefs* defs_ = nullptr;
};

// What the viewable and the interactable reach of their object.
class PixPropLink
{
public:
    virtual const PropNodeDefs* nodeDefs() = 0;
    // The index of the joint of that name in the prop's model, -1 when absent.
    virtual s32 modelJointIndex(const StringIdLeaky& name) = 0;
    // The holder's skeleton (null without a holder or a skeleton).
    virtual PixSkeletonControlPoints* holderSkeleton() = 0;
    virtual Triple position() = 0;
    virtual FastOri orientation() = 0;
    virtual void hideEntry(u32 index) = 0;
    // The effect bank's "backgroundFx" (false when there is none), and the bank's step.
    virtual bool startBackgroundEffect() = 0;
    virtual void stepEffects() = 0;

protected:
    ~PixPropLink() = default;
};

struct PropBinding
{
    u8 bound = 0;
    s32 modelJoint = -1;
    s32 controlPoint = -1;
};

class PropViewable final : public PixAnimobProductViewable
{
public:
    explicit PropViewable(PixPropLink* link) : link_(link) {}

    void initialize() override;
    void step() override
    {
        if (effect_)
            link_->stepEffects();
    }
    // The framework's pose hook, with an AnimobPoseHookRecord.
    void viewableNotice(void* pose) override { poseJoints(static_cast<AnimobPoseHookRecord*>(pose)); }
    void productOperation() override {}
    void release() override { delete this; }

    // Writes each bound joint's orientation and offset (by model joint index, within the record's
    // joints; the offset only when the record carries joint offsets).
    void poseJoints(AnimobPoseHookRecord* pose);
    const PropBinding& binding(int i) const { return bindings_[i]; }

private:
    PixPropLink* link_;
    PropBinding bindings_[PropNodeCount];
    bool effect_ = false;
};

class PropBrain final : public PixAnimobProductBrain
{
public:
    void preinitialize() override {}
    void initialize() override {}
    void step() override {}
    void release() override { delete this; }
};

class PropInteractable final : public PixAnimobProductInteractable
{
public:
    explicit PropInteractable(PixPropLink* link) : link_(link) {}

    void initialize() override {}
    void step() override {}
    void updateInteractions() override { link_->hideEntry(13); }
    void release() override { delete this; }

private:
    PixPropLink* link_;
};
