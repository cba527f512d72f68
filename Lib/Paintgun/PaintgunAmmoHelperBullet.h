// The look and the effects of one paint ball: whether a target may be struck where it stands,
// whether the ball sticks, and what a hit does to the struck object (its push at the hit's step,
// the effect it shows, and the paint hit told to a paintable object).
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PaintgunAmmoHelper;
class PiWobPresence;

class PaintgunAmmoHelperBullet
{
public:
    explicit PaintgunAmmoHelperBullet(PaintgunAmmoHelper& helper) : helper_(helper) {}
    PaintgunAmmoHelperBullet(const PaintgunAmmoHelperBullet&) = delete;
    PaintgunAmmoHelperBullet& operator=(const PaintgunAmmoHelperBullet&) = delete;

    // False only where the target stands in a zone whose "PaintgunAllowedToShoot" reads 0.
    bool acceptsTarget(PiWobPresence* target);
    // The ammunition's exploding flag.
    bool sticks();
    // The hit decided for a step: the victim is pushed and a paintable victim told of the hit.
    // Nothing for an avatar whose forcefield is on.
    void hitReported(s64 step, PiWobPresence* shooter, PiWobPresence* victim, const Triple& position,
                     const Triple& velocity);
    // The hit as it is shown: an avatar whose forcefield is on is told that it stopped the damage;
    // otherwise, with a viewer, the victim shows its effects and the hit sounds; a paintable
    // victim is told of the hit.
    void paint(PiWobPresence* shooter, PiWobPresence* victim, const Triple& position, const Triple& velocity,
               const Triple& normal);
    // A paint was shown on a host with a viewer.
    bool hit() const { return hit_; }
    // Frees the effect.
    void release();

private:
    void pushVictim(s64 step, PiWobPresence* victim, const Triple& velocity);
    void showEffects(PiWobPresence* victim);
    // The push a hit gives: along the velocity, the force multiplier times 60000 long; none for a
    // velocity without direction.
    bool hitForce(const Triple& velocity, Triple* force);

    PaintgunAmmoHelper& helper_;
    bool hit_ = false;
};
