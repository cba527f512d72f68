// The look and the effects of one paint ball: its smoke trail from the launch point to where it
// struck, whether a target may be struck where it stands, whether the ball sticks, and what a hit
// does to the struck object (its push at the hit's step, its skeleton's push and the effect it
// shows, and the paint hit told to a paintable object).
#pragma once

#include "Math/Triple.h"
#include "Viewer/PixViewer.h"
#include "ZamtaBase/ZamtaBase.h"

class PaintgunAmmoHelper;
class PiFxSmokeTrail2;
class PiWobPresence;

class PaintgunAmmoHelperBullet
{
public:
    PaintgunAmmoHelperBullet(PaintgunAmmoHelper& helper, const RenderSettingsBlock& settings)
        : helper_(helper), renderSettings_(settings)
    {
    }
    PaintgunAmmoHelperBullet(const PaintgunAmmoHelperBullet&) = delete;
    PaintgunAmmoHelperBullet& operator=(const PaintgunAmmoHelperBullet&) = delete;

    // The ball's node placed at the position; the first call makes the trail.
    void setRenderPosition(ViewerSubviewableDescNode* node, const Triple& position);
    // The ball moved: the trail is made once a node is known and switched on; before, the
    // position is kept as the trail's start.
    void moveTo(const Triple& position, const Triple& velocity);
    // Once a frame: a ball still flying is drawn as a chain of up to 13 shrinking, fading sprites
    // back along its flight (nothing is drawn while the bullet texture is not loaded); the trail
    // follows the ball from its launch point (points at least 0.4 m apart where it jumped) and
    // ends where it struck.
    void updateTrail(const Triple& launchPosition, bool launched, const Triple& position, const Triple& velocity);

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
    // The skeleton's push and the effect the struck object shows.
    void showEffects(PiWobPresence* victim, const Triple& position, const Triple& velocity);
    void makeTrail();
    void drawSprites(const Triple& start, const Triple& position, const Triple& velocity);
    void addPoint(const Triple& point);
    // Points spaced max(0.1 |b - a|, 0.4) apart from a toward b, short of b.
    void fillGap(const Triple& a, const Triple& b);
    // The push a hit gives: along the velocity, the force multiplier times 60000 long; none for a
    // velocity without direction.
    bool hitForce(const Triple& velocity, Triple* force);

    PaintgunAmmoHelper& helper_;
    RenderSettingsBlock renderSettings_;
    bool hit_ = false;
    PiFxSmokeTrail2* trail_ = nullptr;
    bool pendingEnd_ = false;
    Triple pendingEndPos_{0, 0, 0};
    bool pendingStart_ = false;
    Triple pendingStartPos_{0, 0, 0};
    bool spriteHidden_ = false;
    ViewerSubviewableDescNode* renderNode_ = nullptr;
    Triple trailLast_{0, 0, 0};
    u32 trailPoints_ = 0;
};
