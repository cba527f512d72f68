// An object a paint ball strikes: a presence whose faces record what a hit tells them (the paint
// hits as shown and at their step, the pushes, its skeleton's pushes, the effect sources) and, when
// it is an avatar, whose forcefield a test switches and whose stopped-damage notices it counts.
#pragma once

#include "Din/PixAnimatableSkeleton.h"
#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixPaintgunTarget.h"
#include "Paintgun/PixWobEffect.h"
#include "Roviv/RovivForcePushToPullConverter.h"

#include <utility>
#include <vector>

// One object plays several host interfaces at once: the code under test asks
// presenceQueryInterface for a face, calls it, and the call lands in the matching vector or
// counter. The public switches decide which faces are answered, so a test sets them before the
// query; a pointer already handed out keeps recording after its switch is cleared. The faces are
// bases of the same object, so they share its records and its lifetime.
class RecordingPaintVictim final : public PiWobPresence,
                                   public PixPaintgunTarget,
                                   public PixRovivForceSink,
                                   public PixWobEffectSink,
                                   public PiWobAvatar,
                                   public PixAnimatableSkeleton
{
public:
    struct Push
    {
        s64 step;
        u32 unused0;
        u32 unused1;
        Triple force;
    };

    // Which faces the object answers.
    bool paintable = true;
    bool pushable = true;
    bool showsEffects = true;
    bool isAvatar = false;
    bool forcefieldOn = false;
    bool hasSkeleton = false;

    // Returned by both presenceDoid and doid, so the presence and the avatar face agree on one
    // identity.
    u64 doidValue = 0x77;
    u8 kind = 1;
    Triple position{5, 0, 5};

    std::vector<PaintgunHitRecord> painted;
    std::vector<std::pair<u64, PaintgunHitRecord>> paintedAtStep;
    std::vector<Push> pushes;
    // Skeleton pushes: {position, force}.
    std::vector<std::pair<Triple, Triple>> skeletonPushes;
    // Borrowed pointers: a source must still be alive if a test looks inside it after the hit.
    std::vector<PixWobEffectSource*> effects;
    int stoppedDamage = 0;
    Triple stoppedAt{0, 0, 0};

    // PiWobPresence
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        // The cast is needed because the result travels as a void pointer: each base can sit at
        // its own address, and a plain this would be wrong for a caller that casts back to the
        // interface.
        if (paintable && InterfaceQueryMatches<PixPaintgunTarget>(name, index))
            return static_cast<PixPaintgunTarget*>(this);
        if (pushable && InterfaceQueryMatches<PixRovivForceSink>(name, index))
            return static_cast<PixRovivForceSink*>(this);
        if (showsEffects && InterfaceQueryMatches<PixWobEffectSink>(name, index))
            return static_cast<PixWobEffectSink*>(this);
        // Off by default, so the query hides the avatar face. A shielded avatar therefore needs
        // both isAvatar and forcefieldOn set.
        if (isAvatar && InterfaceQueryMatches<PiWobAvatar>(name, index))
            return static_cast<PiWobAvatar*>(this);
        if (hasSkeleton && InterfaceQueryMatches<PixAnimatableSkeleton>(name, index))
            return static_cast<PixAnimatableSkeleton*>(this);
        // A face that is switched off ends here too, so it looks the same as an unknown name.
        return nullptr;
    }
    u64 presenceDoid() override { return doidValue; }
    u8 presenceKind() override { return kind; }
    Triple presencePosition() override { return position; }

    // PixPaintgunTarget
    void onPaintHit(const PaintgunHitRecord& hit) override { painted.push_back(hit); }
    void onPaintHitAtStep(u64 step, const PaintgunHitRecord& hit) override { paintedAtStep.emplace_back(step, hit); }

    // PixRovivForceSink
    void pushForce(s64 step, u32 unused0, u32 unused1, const Triple& force) override
    {
        pushes.push_back({step, unused0, unused1, force});
    }

    // PixWobEffectSink
    void showEffect(PixWobEffectSource* source) override { effects.push_back(source); }

    // PiWobAvatar
    u64 doid() override { return doidValue; }
    bool forcefield() override { return forcefieldOn; }
    void notifyLocalForcefieldStoppedDamage(const Triple& position, const Triple&) override
    {
        ++stoppedDamage;
        // Notices add up in the count, but only the latest position is kept.
        stoppedAt = position;
    }

    // PixAnimatableSkeleton
    PixDinSlaveTemplate* channelTemplate(u32, u32) override { return nullptr; }
    void setRequestDetails(u32, u32, DinSlaveRequest*, PixDinDetailsLookup*) override {}
    void setPosOriFlag(DinSlaveRequest*, u8) override {}
    PixRovivOrientedPointSource* orientedPointSource() override { return nullptr; }
    void applyForceAt(const Triple& position, const Triple& force) override
    {
        skeletonPushes.emplace_back(position, force);
    }
};
