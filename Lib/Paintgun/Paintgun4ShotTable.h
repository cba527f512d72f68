// The eight shot slots of a paintgun: one per shot in flight or decided, keyed by the shot step
// (0 = free). Slot i shows its ball in subviewable i of the gun's viewable helper.
#pragma once

#include "Paintgun/Paintgun4Bullet.h"

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <array>
#include <functional>
#include <memory>

class PiWobPresence;
class WobClock;

struct Paintgun4ShotSlot
{
    u64 shotStep = 0;
    std::unique_ptr<Paintgun4Bullet> bullet;
    // True: the fields below hold the source of truth's decision; false: a hit request (only on
    // the source of truth) or nothing.
    bool responseReceived = false;
    u64 hitStepPilot = 0;
    u64 hitStep = 0;
    Triple hitPos = Triple::zero();
    Triple hitVel = Triple::zero();
    PiWobPresence* victim = nullptr;
    bool effectShown = false;
};

class Paintgun4ShotTable
{
public:
    static constexpr int SlotCount = 8;
    // findShotSlot's answer for "no slot".
    static constexpr int NoSlot = 8;
    // A slot is freed this many steps after its shot step.
    static constexpr u64 LifetimeSteps = 120;

    // Told when subviewable i is to be shown or hidden.
    using SubviewableSwitch = std::function<void(int index, bool enabled)>;
    // Paints a decided hit: slot index, victim, position, velocity, surface normal.
    using Painter = std::function<void(int index, PiWobPresence* victim, const Triple& pos, const Triple& vel,
                                       const Triple& normal)>;

    void setSubviewableSwitch(SubviewableSwitch change) { subviewable_ = std::move(change); }

    Paintgun4ShotSlot& slot(int index) { return slots_[static_cast<size_t>(index)]; }
    const Paintgun4ShotSlot& slot(int index) const { return slots_[static_cast<size_t>(index)]; }

    // The slot of the shot at step. Without one: NoSlot when create is false; else the first free
    // slot, or the one with the smallest shot step (the lowest index on ties) cleared and taken.
    int findShotSlot(u64 step, bool create);
    // Frees slot index: its bullet is destroyed, every field cleared, its subviewable hidden.
    void clearShotSlot(int index);
    void clearAll();

    // Whether slot index's ball is drawn at view step u.
    bool isShotVisible(int index, u64 u) const;
    // The largest shot step of a slot with a bullet that is below step; 0 when none.
    u64 latestBulletShotStepBefore(u64 step) const;

    // The per-step pass at view step u: a decided hit whose hit step has come is applied to its
    // bullet and painted once; a slot LifetimeSteps after its shot step is freed.
    void updateShots(u64 u, const Painter& paint);

    // The paint's surface normal for a hit velocity: the reversed direction, or +y for a velocity
    // too short to have one.
    static Triple paintNormal(const Triple& velocity);

private:
    void show(int index, bool enabled)
    {
        if (subviewable_)
            subviewable_(index, enabled);
    }

    std::array<Paintgun4ShotSlot, SlotCount> slots_;
    SubviewableSwitch subviewable_;
};

// What the source of truth makes of the pilot's step in a hit request, against the world clock.
enum class Paintgun4HitRequestStep
{
    Accepted,
    // Before the current step: the ball has already passed it.
    TooLate,
    // Beyond the window's high bound: no pilot can have seen the hit yet.
    TooEarly,
};
Paintgun4HitRequestStep JudgeHitRequestStep(const WobClock& clock, u64 hitStepPilot);
