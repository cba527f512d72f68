/*
 * Decides on the source of truth which of the pilot's events count. Both handlers expand the
 * received step numbers against the current step and then ask fromPilot about the sender before
 * the other checks. An accepted shot is broadcast without touching the slots here. An accepted hit
 * request is written into its shot's slot as undecided, and the slot's ball, if it has one, is
 * told whom to meet.
 */
#include "Paintgun4SobDeves.h"

#include "Dob/DobFunctions.h"
#include "LogApi/Log.h"
#include "TimeApi/WobClock.h"

namespace {

LogFacilityHandle sLog(u"Paintgun");

long long Ll(u64 v) { return static_cast<long long>(v); }

}  // namespace

bool Paintgun4SobDeves::fromPilot(u64 sender, u64 shotStep, const char16_t* what)
{
    const u64 pilot = user_->sobPilotDoidAtStep(shotStep);
    // A step without a pilot also yields 0, so a sender of 0 must not count as a match.
    if (sender != 0 && sender == pilot)
        return true;
    ZLOG(sLog, 3, u"Paintgun %lld: %s from %lld, who does not pilot the gun at step %lld; dropped\n",
         Ll(user_->sobGunDoid()), what, Ll(sender), Ll(shotStep));
    return false;
}

void Paintgun4SobDeves::onShotDeve(u64 sender, const Paintgun4Shot& shot)
{
    const u64 now = static_cast<u64>(user_->sobClock().currentStepNumber);
    const u64 shotStep = DobExpandStepNumber(shot.shotStepPaintgun, now);
    if (!fromPilot(sender, shotStep, u"shot"))
        return;
    // The gun's step selects the pilot; the shooter's step is the one for the avatar's state and
    // the trigger lock.
    const u64 shooterStep = DobExpandStepNumber(shot.shotStepShooter, now);
    if (!user_->sobShooterMayFireAtStep(shooterStep))
        return;
    if (monitors_->weaponTriggerLocked(shooterStep))
        return;
    user_->sobBroadcastShot(shot);
}

void Paintgun4SobDeves::onHitRequestDeve(u64 sender, const Paintgun4HitRequest& request)
{
    const WobClock& clock = user_->sobClock();
    const u64 now = static_cast<u64>(clock.currentStepNumber);
    const u64 gun = user_->sobGunDoid();
    const u64 s = DobExpandStepNumber(request.shotStep, now);
    const u64 p = DobExpandStepNumber(request.hitStepPilot, now);
    const u64 h = DobExpandStepNumber(request.hitStepShadow, now);
    ZLOG(sLog, 4,
         u"Paintgun %lld: hitrequest received at step %lld.  ShotStep: %lld, HitStepPilot: %lld, HitStepShadow: "
         u"%lld\n",
         Ll(gun), Ll(now), Ll(s), Ll(p), Ll(h));
    if (!fromPilot(sender, s, u"hit request"))
        return;
    switch (JudgeHitRequestStep(clock, p)) {
    case Paintgun4HitRequestStep::TooLate:
        ZLOG(sLog, 4, u"Paintgun %lld: HitRequest deve came too late; discarding.\n", Ll(gun));
        return;
    case Paintgun4HitRequestStep::TooEarly:
        ZLOG(sLog, 3, u"Paintgun %lld: HitRequest pilot step %lld beyond the step window; discarding.\n", Ll(gun),
             Ll(p));
        return;
    case Paintgun4HitRequestStep::Accepted:
        break;
    }
    PiWobPresence* victim = user_->sobPresenceFromDoid(request.hitDoid, request.hitPresenceId);
    if (victim == nullptr) {
        ZLOG(sLog, 4, u"Paintgun %lld: HitRequest victim %lld.%d not known; discarding.\n", Ll(gun),
             Ll(request.hitDoid), static_cast<int>(request.hitPresenceId));
        return;
    }
    // Judged at the shot step, so a lock that begins after firing does not cancel a ball in
    // flight.
    if (monitors_->weaponTriggerLocked(s)) {
        ZLOG(sLog, 4, u"Paintgun %lld: HitRequest discarded because gun trigger is locked.\n", Ll(gun));
        return;
    }
    const int i = shots_->findShotSlot(s, true);
    Paintgun4ShotSlot& slot = shots_->slot(i);
    // Marks the fields as a request, which updateShots leaves alone until a response is recorded.
    slot.responseReceived = false;
    slot.hitStepPilot = p;
    slot.hitStep = h;
    slot.victim = victim;
    // Steps before now were refused above, so now >= p is true just when p is the current step.
    if (slot.bullet)
        user_->sobExpectHit(i, p, h, victim, now >= p);
}
