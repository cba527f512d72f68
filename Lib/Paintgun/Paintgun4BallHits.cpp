/*
 * Takes one contact through a gate on the bullet's earlier target, the user object's consent, the
 * record in the slot and then the messages. Nothing is recorded before ballsAcceptTarget agrees,
 * so a refused target leaves the bullet as it was. The pilot and authoritative branches are
 * independent, so one call may run both.
 */
#include "Paintgun4BallHits.h"

#include "Swob/SwobPlacement.h"

namespace {

// Messages carry steps modulo 4096: step 4100 goes out as 4.
u32 Step12(u64 step) { return static_cast<u32>(step % 4096); }

Paintgun4Vector Vector(const Triple& t) { return {t.x(), t.y(), t.z()}; }

}  // namespace

void Paintgun4BallHits::onBallHit(int index, u64 step, u64 shadowStep, bool authoritative, const Paintgun4BallHit& hit)
{
    Paintgun4ShotSlot& slot = shots_->slot(index);
    if (!slot.bullet)
        return;
    Paintgun4Bullet& bullet = *slot.bullet;
    const bool pilot = user_->ballsPilotedAtStep(step);
    const bool sob = user_->ballsSourceOfTruth();
    PiWobPresence* shooter = user_->ballsHolderAtStep(step);
    // A second contact passes only off the pilot, on the source of truth, when an authoritative
    // hit confirms the same target recorded without authority.
    if (bullet.target != nullptr &&
        (pilot || !sob || bullet.authoritative || !authoritative || bullet.target != hit.target))
        return;
    const Triple vel = user_->ballsVelocityAtStep(index, step - 1);
    if (!user_->ballsAcceptTarget(index, hit.target))
        return;
    bullet.target = hit.target;
    bullet.authoritative = authoritative;
    if (user_->ballsStick(index)) {
        bullet.hit = true;
        bullet.hitPos = hit.pos;
        if (pilot) {
            if (!slot.effectShown) {
                user_->ballsPaint(index, shooter, hit.target, hit.pos, vel, hit.normal);
                slot.effectShown = true;
            }
        } else if (!sob) {
            bullet.waiting = true;
        }
    }
    // The report and response share these rounded values; the bullet and the paint keep the
    // unrounded position.
    const Triple pos = RoundSwobPosition(hit.pos);
    const Triple rvel = RoundSwobPosition(vel);
    if (pilot) {
        user_->ballsSendHitRequest(Paintgun4HitRequest{Step12(bullet.shotStep), Step12(step), Step12(shadowStep),
                                                       hit.targetDoid, hit.presenceId});
        user_->ballsHitReported(index, step + 1, shooter, hit.target, pos, rvel);
    }
    if (authoritative)
        user_->ballsBroadcastHitResponse(Paintgun4HitResponse{Step12(bullet.shotStep), Step12(step + 1), Vector(pos),
                                                              Vector(rvel), hit.targetDoid, hit.presenceId});
}
