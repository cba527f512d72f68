/*
 * Applies the shot and hit messages a host receives. Short step numbers are first widened around
 * the current step. A shot is then scheduled, while a hit response is matched to its slot in the
 * shot table: a bullet already there takes the hit at once, and otherwise, for ammunition that
 * explodes, the response is kept in a slot with a new bullet.
 */
#include "Paintgun4Replica.h"

#include "Paintgun/StepWindow.h"

#include "Dob/DobFunctions.h"
#include "LogApi/Log.h"
#include "TimeApi/WobClock.h"

namespace {

LogFacilityHandle sLog(u"Paintgun");

}  // namespace

void Paintgun4Replica::onShotDanim(const Paintgun4Shot& shot)
{
    const WobClock& clock = user_->replicaClock();
    const u64 now = static_cast<u64>(clock.currentStepNumber);
    const u64 s = DobExpandStepNumber(shot.shotStepPaintgun, now);
    // Shots at or before the window's low end are dropped. At step 1000 with a stateWindowLow of
    // -20, step 980 is dropped and 981 scheduled. The comparison is signed because the sum can
    // fall below zero.
    if (static_cast<s64>(s) > clock.currentStepNumber + clock.stateWindowLow)
        user_->replicaScheduleShot(s, shot);
}

void Paintgun4Replica::reportHit(int index, u64 hitStep, PiWobPresence* shooter, PiWobPresence* victim,
                                 u64 victimDoid, const Triple& pos, const Triple& vel)
{
    user_->replicaHitReported(index, hitStep, shooter, victim, pos, vel);
    // The user hears of the hit on any host, the monitors only from the source of truth.
    if (user_->replicaIsSourceOfTruth())
        monitors_->notifyHit(GameKitWeaponHit{victimDoid, hitStep}, victim);
}

void Paintgun4Replica::onHitResponseDanim(const Paintgun4HitResponse& response, const Triple& pos, const Triple& vel)
{
    const WobClock& clock = user_->replicaClock();
    const u64 now = static_cast<u64>(clock.currentStepNumber);
    const u64 s = DobExpandStepNumber(response.shotStep, now);
    const u64 h = DobExpandStepNumber(response.hitStep, now);
    ZLOG(sLog, 4, u"HitResponse received at step %lld.  ShotStep: %lld, HitStep: %lld\n", static_cast<long long>(now),
         static_cast<long long>(s), static_cast<long long>(h));
    PiWobPresence* victim = user_->replicaPresenceFromDoid(response.hitDoid, response.hitPresenceId);
    // Pilot and holder are asked only for a step inside the window; outside it the shooter stays
    // null.
    const bool inWindow = StepWindow::containsStep(clock, h);
    const bool pilot = inWindow && user_->replicaPilotedAtStep(h);
    PiWobPresence* shooter = inWindow ? user_->replicaHolderAtStep(h) : nullptr;
    // Recorded even when the victim is not found or the step lies outside the window.
    if (user_->replicaIsSourceOfTruth())
        user_->replicaHitFact(response.hitDoid, pos);
    // A host that piloted the gun at the hit step makes no report from here.
    const bool report = victim != nullptr && inWindow && !pilot;

    // With false the lookup may find no slot. A slot without a bullet is also treated as not found
    // and goes on to the path below.
    int i = shots_->findShotSlot(s, false);
    if (i != Paintgun4ShotTable::NoSlot && shots_->slot(i).bullet) {
        Paintgun4ShotSlot& slot = shots_->slot(i);
        if (report)
            reportHit(i, h, shooter, victim, response.hitDoid, pos, vel);
        if (user_->replicaEffectSticks(i)) {
            Paintgun4Bullet& b = *slot.bullet;
            b.waiting = false;
            b.hit = true;
            b.hitPos = pos;
            // effectShown keeps a repeated response from painting twice. Without a victim it stays
            // false, so a later response can still paint.
            if (victim != nullptr && !slot.effectShown) {
                user_->replicaPaint(i, shooter, victim, pos, vel, Paintgun4ShotTable::paintNormal(vel));
                slot.effectShown = true;
            }
        }
        return;
    }
    if (!user_->replicaAmmoExplodes())
        return;
    i = shots_->findShotSlot(s, true);
    Paintgun4ShotSlot& slot = shots_->slot(i);
    slot.hitPos = pos;
    slot.victim = victim;
    slot.hitVel = vel;
    slot.hitStep = h;
    slot.responseReceived = true;
    if (!slot.bullet) {
        slot.bullet = std::make_unique<Paintgun4Bullet>(s, i, false);
        // The new bullet has shown nothing yet, so a flag left by an earlier use of the slot must
        // not hold back its paint.
        slot.effectShown = false;
    }
    // Reported after the slot is filled, so a user that looks up slot i finds this response there.
    if (report)
        reportHit(i, h, shooter, victim, response.hitDoid, pos, vel);
}
