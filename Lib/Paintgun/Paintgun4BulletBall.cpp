/*
 * Carries one paint ball through the physics engine. The owner launches and steps the ball,
 * contacts come back through collided(), and each one with a target leaves as a Paintgun4BallHit
 * tagged with the slot index. A hit decided elsewhere enters through expectHit(), which keeps the
 * victim that targetTester() then offers for testing.
 */
#include "Paintgun/Paintgun4BulletBall.h"

#include "Paintgun/Paintgun4BallHits.h"

#include "HostApi/PiWobPresence.h"
#include "Roviv/RovivContact.h"
#include "Zamta/InterfaceStringId.h"

Paintgun4BulletBall::Paintgun4BulletBall(PixPaintgun4BulletBallUser* user, int slotIndex, u64 gunDoid, u32 diraType,
                                         PixEnvironment* environment)
    : user_(user), slotIndex_(slotIndex), ball_(NewRovivSingleBall())
{
    PixSubthob* part = ball_->subthob();
    part->setUser(this);
    part->setDoid(gunDoid);
    part->setEnvironment(environment);
    part->setDiraType(diraType);
}

Paintgun4BulletBall::~Paintgun4BulletBall()
{
    // The ball is given up through its subthob and not with delete.
    ball_->subthob()->releaseSubthob();
}

void Paintgun4BulletBall::expectHit(s64 pilotStep, s64 shadowStep, PiWobPresence* victim, bool now)
{
    // Stored before the ball is called, so that a replay inside expectHitAndRedo() already finds
    // the new victim in targetTester().
    expectedVictim_ = victim;
    if (now)
        ball_->expectHitAndRedo(pilotStep, shadowStep, this);
    else
        ball_->expectHit(pilotStep, shadowStep, this);
}

Triple Paintgun4BulletBall::positionAt(s64 step)
{
    Triple p(0, 0, 0);
    ball_->positionAt(&p, step);
    return p;
}

Triple Paintgun4BulletBall::velocityAt(s64 step)
{
    Triple v(0, 0, 0);
    ball_->velocityAt(&v, step);
    return v;
}

void* Paintgun4BulletBall::queryInterface(const StringId& name, s32 index)
{
    // The other private bases are not handed out here; expectHit() and propsSink() pass them on
    // directly as this.
    if (InterfaceQueryMatches<PixRovivSingleBallUser>(name, index))
        return static_cast<PixRovivSingleBallUser*>(this);
    return nullptr;
}

// A contact names the object it touched; one that names none is the world's surface, which
// takes no paint.
void Paintgun4BulletBall::collided(s64 step, u64 value, bool expected, const RovivContactSlot& slot)
{
    PiWobPresence* target = slot.other;
    if (target == nullptr)
        return;
    Paintgun4BallHit hit;
    hit.target = target;
    hit.targetDoid = target->presenceDoid();
    hit.presenceId = 0;
    hit.pos = slot.point;
    hit.normal = slot.normal;
    // The ball's value arrives at the user as the shadow step, and expected as its authoritative
    // flag.
    user_->bulletBallHit(slotIndex_, static_cast<u64>(step), value, expected, hit);
}

PixRovivTargetTester* Paintgun4BulletBall::targetTester()
{
    return expectedVictim_ != nullptr ? static_cast<PixRovivTargetTester*>(expectedVictim_->presenceQueryInterface(
                                            InterfaceStringId<PixRovivTargetTester>(), -1))
                                      : nullptr;
}
