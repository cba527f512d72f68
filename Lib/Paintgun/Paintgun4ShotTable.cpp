/*
 * Tracks shots from firing to decided hit in a fixed set of slots. findShotSlot finds or takes a
 * slot, and others write a hit request or response into it. updateShots later carries a decided
 * hit over to the slot's bullet, while isShotVisible reads slot and bullet together. A slot is
 * given up through clearShotSlot, so that its bullet, decision and picture go at the same time.
 */
#include "Paintgun4ShotTable.h"

#include "TimeApi/WobClock.h"

int Paintgun4ShotTable::findShotSlot(u64 step, bool create)
{
    // Both fallbacks are gathered during the search, since the matching slot may lie behind a free
    // one.
    int firstFree = NoSlot;
    int oldest = NoSlot;
    for (int i = 0; i < SlotCount; ++i) {
        const Paintgun4ShotSlot& s = slot(i);
        if (s.shotStep == step)
            return i;
        if (s.shotStep == 0) {
            if (firstFree == NoSlot)
                firstFree = i;
        } else if (oldest == NoSlot || s.shotStep < slot(oldest).shotStep) {
            oldest = i;
        }
    }
    if (!create)
        return NoSlot;
    int taken = firstFree;
    if (taken == NoSlot) {
        taken = oldest;
        // With shots of steps 10 to 17 in the slots, a shot at 18 evicts that of step 10. Clearing
        // first keeps the old bullet and decision from passing to the new shot.
        clearShotSlot(taken);
    }
    slot(taken).shotStep = step;
    return taken;
}

void Paintgun4ShotTable::clearShotSlot(int index)
{
    Paintgun4ShotSlot& s = slot(index);
    s.bullet.reset();
    s.responseReceived = false;
    s.hitStepPilot = 0;
    s.hitStep = 0;
    s.hitPos = Triple::zero();
    s.hitVel = Triple::zero();
    s.victim = nullptr;
    s.effectShown = false;
    s.shotStep = 0;
    show(index, false);
}

void Paintgun4ShotTable::clearAll()
{
    for (int i = 0; i < SlotCount; ++i)
        clearShotSlot(i);
}

bool Paintgun4ShotTable::isShotVisible(int index, u64 u) const
{
    const Paintgun4ShotSlot& s = slot(index);
    if (!s.bullet || s.bullet->waiting)
        return false;
    if (s.bullet->hit || !s.responseReceived)
        return true;
    // A response is in but not yet applied: with shot step 100 and hit step 112, a launched ball
    // is last drawn at 111.
    return s.shotStep <= u && u < s.hitStep && s.bullet->launched;
}

u64 Paintgun4ShotTable::latestBulletShotStepBefore(u64 step) const
{
    u64 latest = 0;
    for (const Paintgun4ShotSlot& s : slots_)
        if (s.bullet && s.shotStep < step && s.shotStep > latest)
            latest = s.shotStep;
    return latest;
}

void Paintgun4ShotTable::updateShots(u64 u, const Painter& paint)
{
    for (int i = 0; i < SlotCount; ++i) {
        Paintgun4ShotSlot& s = slot(i);
        if (!s.bullet)
            continue;
        // A response that comes after its hit step still counts, at the next pass.
        if (s.responseReceived && s.hitStep <= u) {
            Paintgun4Bullet& b = *s.bullet;
            b.hit = true;
            b.hitPos = s.hitPos;
            b.target = s.victim;
            b.authoritative = true;
            b.waiting = false;
            if (s.victim != nullptr && !s.effectShown) {
                if (paint)
                    paint(i, s.victim, s.hitPos, s.hitVel, paintNormal(s.hitVel));
                // Set even without a painter, so a later pass does not paint this hit.
                s.effectShown = true;
            }
        }
        // The first test keeps the unsigned difference from wrapping for a shot still ahead of u.
        // A shot of step 100 is freed at 220.
        if (u >= s.shotStep && u - s.shotStep >= LifetimeSteps)
            clearShotSlot(i);
    }
}

Triple Paintgun4ShotTable::paintNormal(const Triple& velocity)
{
    if (velocity.lengthSquared() > 1e-24) {
        Triple n(-velocity.x(), -velocity.y(), -velocity.z());
        n.normalize();
        return n;
    }
    return Triple(0, 1, 0);
}

Paintgun4HitRequestStep JudgeHitRequestStep(const WobClock& clock, u64 hitStepPilot)
{
    const u64 now = static_cast<u64>(clock.currentStepNumber);
    if (hitStepPilot < now)
        return Paintgun4HitRequestStep::TooLate;
    // Cannot wrap, as smaller steps have returned above. With now 500 and a high bound of 20,
    // steps 500 to 520 are accepted.
    if (hitStepPilot - now > static_cast<u64>(static_cast<s64>(clock.stateWindowHigh)))
        return Paintgun4HitRequestStep::TooEarly;
    return Paintgun4HitRequestStep::Accepted;
}
