/*
 * Draws one paint ball and its trail, and carries what a hit does to the struck object. Each frame
 * setRenderPosition places the node and updateTrail draws the sprites and extends the trail;
 * hitReported and paint deal with the strike. They share the trail state: trailPoints_ tells an
 * empty trail from one holding just its start and one already under way, and trailLast_ is where
 * it ended last. A start or end that comes before the trail can take it waits as a pending flag
 * for updateTrail. The private steps open no fault scope and run inside their caller's.
 */
#include "Paintgun/PaintgunAmmoHelperBullet.h"

#include "Camera/PixAnimoCam.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Dira/PoxSubthobMan.h"
#include "Fid/Fid.h"
#include "Fx/PiFxSmokeTrail2.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixPaintgunTarget.h"
#include "Math/MathGeometry.h"
#include "Paintgun/PaintgunAmmoHelper.h"
#include "Ren/PixRenderer.h"
#include "Roviv/RovivForcePushToPullConverter.h"
#include "Tex/PixTexAsset.h"
#include "UnicodeApi/StdlibU.h"
#include "ZoneApi/PixZoneMan.h"

#include <algorithm>

namespace {

// Asks an object for its interface T; a null object or an interface it lacks gives null. The cast
// checks nothing at run time, so it relies on the query having been made with T's own id.
template <class T>
T* FaceOf(PiWobPresence* object)
{
    return object ? static_cast<T*>(object->presenceQueryInterface(InterfaceStringId<T>(), -1)) : nullptr;
}

// An avatar whose forcefield is on takes no hit.
PiWobAvatar* ShieldedAvatar(PiWobPresence* victim)
{
    // Null therefore means either no avatar or an avatar with its forcefield off, and callers
    // treat both as an ordinary victim.
    PiWobAvatar* avatar = FaceOf<PiWobAvatar>(victim);
    return avatar && avatar->forcefield() ? avatar : nullptr;
}

// The squared limit 1e-24 is a distance of 1e-12, so a ball that stood still adds no duplicate
// point.
bool Apart(const Triple& a, const Triple& b)
{
    return TripleDifference(b, a).lengthSquared() > 1e-24;
}

// A hit without a shooter carries doid 0.
PaintgunHitRecord HitRecord(PiWobPresence* shooter, const Triple& position, const Triple& velocity)
{
    PaintgunHitRecord hit;
    hit.shooter = shooter ? shooter->presenceDoid() : 0;
    hit.position = position;
    hit.velocity = velocity;
    return hit;
}

}  // namespace

// Needs renderNode_ set, which both callers see to. The zero count makes the next update begin the
// trail afresh instead of joining it to an old point.
void PaintgunAmmoHelperBullet::makeTrail()
{
    trail_ = helper_.newSmokeTrail();
    helper_.setUpSmokeTrail(trail_, renderNode_, renderSettings_);
    trailPoints_ = 0;
}

void PaintgunAmmoHelperBullet::addPoint(const Triple& point)
{
    trail_->addPuff(point);
}

// Neither end is added here, and the points are not counted in trailPoints_. A gap of 1 has
// spacing 0.4 and gets points at 0.4 and 0.8; a gap of 10 has spacing 1 and gets them at 1 to 9.
// Long gaps thus cost about nine points however long they are.
void PaintgunAmmoHelperBullet::fillGap(const Triple& a, const Triple& b)
{
    const Triple d = TripleDifference(b, a);
    if (d.lengthSquared() <= 1e-24)
        return;
    const double length = d.length();
    const double spacing = std::max(0.1 * length, 0.4);
    Triple p = a;
    for (double left = length; left > spacing; left -= spacing) {
        p.addScaled(d, spacing / length);
        addPoint(p);
        trail_->step();
    }
}

void PaintgunAmmoHelperBullet::setRenderPosition(ViewerSubviewableDescNode* node, const Triple& position)
{
    FidInnerScope domain(&helper_);
    // Stored before the trail is made, because makeTrail reads it.
    renderNode_ = node;
    if (!trail_)
        makeTrail();
    trail_->setSubviewableDesc(node);
    node->wordPair[0] = 1;
    node->wordPair[1] = 0;
    // Once paint has shown a hit, the sprites stop from the next placement on, while the trail
    // goes on being stepped and rendered.
    spriteHidden_ = hit_;
    node->centre = position;
}

void PaintgunAmmoHelperBullet::moveTo(const Triple& position, const Triple& velocity)
{
    FidInnerScope domain(&helper_);
    (void)velocity;
    if (!trail_ && renderNode_)
        makeTrail();
    if (trail_) {
        trail_->setTextureParameter(true, 1.0);
    } else {
        pendingStartPos_ = position;
        pendingStart_ = true;
    }
}

void PaintgunAmmoHelperBullet::updateTrail(const Triple& launchPosition, bool launched, const Triple& position,
                                           const Triple& velocity)
{
    FidInnerScope domain(&helper_);
    // A ball not yet launched starts where it is, which also leaves drawSprites no flown distance
    // and so no tail.
    const Triple start = launched ? launchPosition : position;
    // Without a trail the pending start and end wait for it.
    if (trail_ && (pendingStart_ || pendingEnd_)) {
        helper_.splatterAt(position);
        trailLast_ = start;
        trailPoints_ = 1;
        addPoint(start);
        pendingStart_ = false;
        trail_->step();
    }
    if (!spriteHidden_) {
        PixTexAsset* texture = helper_.bulletTexture();
        // Leaving here also puts off a pending end and the trail's step and render to a later
        // call.
        if (!texture || !texture->isLoaded())
            return;
        drawSprites(start, position, velocity);
        if (trail_ && trailPoints_ == 0) {
            helper_.splatterAt(position);
            trailLast_ = position;
            addPoint(position);
            trailPoints_ = 1;
        } else if (trail_ && Apart(trailLast_, position)) {
            // Just the first stretch after the start point is filled in, since the ball may
            // already be far from the launch point when it is first drawn; later moves add a
            // single point each.
            if (trailPoints_ == 1)
                fillGap(trailLast_, position);
            ++trailPoints_;
            addPoint(position);
            trailLast_ = position;
        }
    }
    // A pending end has made the block at the top run in this same call, so trailLast_ is valid
    // here.
    if (trail_ && pendingEnd_) {
        if (Apart(trailLast_, pendingEndPos_))
            fillGap(trailLast_, pendingEndPos_);
        ++trailPoints_;
        addPoint(pendingEndPos_);
        trailLast_ = pendingEndPos_;
        pendingEnd_ = false;
    }
    if (trail_) {
        trail_->step();
        trail_->render();
    }
}

void PaintgunAmmoHelperBullet::drawSprites(const Triple& start, const Triple& position, const Triple& velocity)
{
    PixRenderer* renderer = renderSettings_.rendererHandle;
    if (!renderer)
        return;
    Triple camera(0, 0, 0);
    if (renderSettings_.currentViewProvider) {
        CameraView view{};
        renderSettings_.currentViewProvider->cameraView(view);
        camera = view.position;
    }
    // Lighting, draw mode and colour belong to whoever draws next, so they are saved here and put
    // back after the loop; a new exit in between must restore them too.
    const int savedLighting = renderer->lightingMode();
    const int savedDrawMode = renderer->drawMode();
    const u32 savedColor = renderer->color();
    renderer->setLightingMode(0);
    renderer->setTextureTransform(nullptr);
    renderer->setTexture(helper_.bulletTexture()->renTexture());
    const u32 paint = helper_.paintColor();
    // Swaps the lowest and third bytes and keeps the other two: 0xFF112233 becomes 0xFF332211.
    renderer->setColor((paint & 0xFF00FF00u) | ((paint & 0xFFu) << 16) | ((paint >> 16) & 0xFFu));

    // Each sprite a step further back along the flight, smaller and fainter.
    const double speed = velocity.length();
    // A step 0.2 long against the velocity; for a speed near zero the factor 1 avoids dividing by
    // it.
    const Triple back = TripleScaled(velocity, -0.2 * (speed > 1e-12 ? 1.0 / speed : 1.0));
    const Triple flown = TripleDifference(position, start);
    const double flownLength = flown.length();
    Triple p = position;
    Triple corners[4] = {Triple(-0.05, 0.05, 0), Triple(-0.05, -0.05, 0), Triple(0.05, -0.05, 0),
                         Triple(0.05, 0.05, 0)};
    for (int i = 0; i <= 12; ++i) {
        // The first sprite is drawn in every case. The length test comes first so that a ball
        // still at its start gets no tail and nothing is divided by zero.
        if (i >= 1 && (flownLength <= 1e-12 || Triple::dotProduct(flown, back) * i / flownLength > 1.0))
            break;
        FastOri orientation = FastOri::identity();
        // Worked out for each sprite, as both the direction from the camera and the local up
        // change along the chain.
        MathLookAt(TripleDifference(p, camera), Triple(0, 0, 0), helper_.upAt(p), &orientation);
        renderer->setTransform(p, orientation, 1.0);
        renderer->setDrawMode(RenDrawModeBlended);
        // Falls from 255 at the ball to 36 for the thirteenth sprite; dividing by 14 keeps the
        // last one from vanishing.
        renderer->setAlpha(static_cast<u8>((1.0 - i / 14.0) * 255.0));
        renderer->drawQuad(corners[0], corners[1], corners[2], corners[3]);
        p = TripleSum(p, back);
        for (Triple& corner : corners)
            corner.scale(0.95);
    }
    renderer->setLightingMode(savedLighting);
    renderer->setDrawMode(savedDrawMode);
    renderer->setColor(savedColor);
}

// Anything that cannot be looked up lets the shot through: no zone manager, no target, a doid of
// 0, a position exactly at the origin, or no zone with the attribute there. The zone is that of
// the target, not of the ball.
bool PaintgunAmmoHelperBullet::acceptsTarget(PiWobPresence* target)
{
    FidInnerScope domain(&helper_);
    PixEnvironment* environment = helper_.environment();
    PixZoneMan* zones = environment ? GetZoneMan(environment) : nullptr;
    if (!zones || !target || target->presenceDoid() == 0)
        return true;
    const Triple position = target->presencePosition();
    if (position.x() == 0.0 && position.y() == 0.0 && position.z() == 0.0)
        return true;
    EdpropValue value;
    if (!zones->zoneWithAttributeAt(GetStringId(u"PaintgunAllowedToShoot"), &value, position))
        return true;
    const WChar* text = value.namedAttribute.value.chars();
    // Read as a decimal number, so a text such as "no" counts as 0 and refuses the shot.
    return StrtoulU(text ? text : u"", nullptr, 10) != 0;
}

bool PaintgunAmmoHelperBullet::sticks()
{
    FidInnerScope domain(&helper_);
    return helper_.explodes();
}

// The ball's speed does not matter, just its direction: a multiplier of 0.5 gives a force 30000
// long for a slow or a fast ball. On false the force is left untouched.
bool PaintgunAmmoHelperBullet::hitForce(const Triple& velocity, Triple* force)
{
    const double length = velocity.length();
    // Written as a negated comparison so that a NaN length is turned away as well.
    if (!(length > 0.0))
        return false;
    *force = TripleScaled(velocity, helper_.forceMultiplier() * 60000.0 / length);
    return true;
}

void PaintgunAmmoHelperBullet::pushVictim(s64 step, PiWobPresence* victim, const Triple& velocity)
{
    Triple force(0, 0, 0);
    if (ShieldedAvatar(victim) || !hitForce(velocity, &force))
        return;
    if (PixRovivForceSink* sink = FaceOf<PixRovivForceSink>(victim))
        sink->pushForce(step, 1, 0, force);
}

// Bound to a step and independent of any viewer, unlike paint, which shows the hit; a paintable
// victim hears from each through a different call.
void PaintgunAmmoHelperBullet::hitReported(s64 step, PiWobPresence* shooter, PiWobPresence* victim,
                                           const Triple& position, const Triple& velocity)
{
    FidInnerScope domain(&helper_);
    if (ShieldedAvatar(victim))
        return;
    pushVictim(step, victim, velocity);
    if (PixPaintgunTarget* target = FaceOf<PixPaintgunTarget>(victim))
        target->onPaintHitAtStep(static_cast<u64>(step), HitRecord(shooter, position, velocity));
}

void PaintgunAmmoHelperBullet::showEffects(PiWobPresence* victim, const Triple& position, const Triple& velocity)
{
    Triple force(0, 0, 0);
    const bool pushed = hitForce(velocity, &force);
    if (ShieldedAvatar(victim))
        return;
    // A velocity without direction skips the skeleton's push, but the effect below is still shown.
    PixAnimatableSkeleton* skeleton = pushed ? FaceOf<PixAnimatableSkeleton>(victim) : nullptr;
    if (skeleton)
        skeleton->applyForceAt(position, force);
    // The helper is the effect's source, so name and magnitude come from the gun's configuration
    // and not from this ball.
    if (PixWobEffectSink* sink = FaceOf<PixWobEffectSink>(victim))
        sink->showEffect(&helper_);
}

void PaintgunAmmoHelperBullet::paint(PiWobPresence* shooter, PiWobPresence* victim, const Triple& position,
                                     const Triple& velocity, const Triple& normal)
{
    FidInnerScope domain(&helper_);
    // Returns before hit_ or the trail is touched, so a stopped ball is not marked as hit and its
    // trail gets no end point here.
    if (PiWobAvatar* avatar = ShieldedAvatar(victim)) {
        avatar->notifyLocalForcefieldStoppedDamage(position, velocity);
        return;
    }
    if (helper_.hasViewer()) {
        showEffects(victim, position, velocity);
        hit_ = true;
        helper_.paintedAt(position, velocity, normal, victim && victim->presenceKind() != 0 ? 0 : 1);
    }
    // Without a first point there is nothing to join the end to, so updateTrail adds it after the
    // start.
    if (!trail_ || trailPoints_ == 0) {
        pendingEndPos_ = position;
        pendingEnd_ = true;
    } else if (Apart(trailLast_, position)) {
        if (trailPoints_ == 1)
            fillGap(trailLast_, position);
        ++trailPoints_;
        addPoint(position);
        trailLast_ = position;
    }
    // Outside the viewer test, so the victim is told on hosts that show nothing too.
    if (PixPaintgunTarget* target = FaceOf<PixPaintgunTarget>(victim))
        target->onPaintHit(HitRecord(shooter, position, velocity));
}

// Destroys the object itself, so it must have come from new and the caller must drop its pointer
// afterwards.
void PaintgunAmmoHelperBullet::release()
{
    hit_ = false;
    if (trail_)
        trail_->deleteMe();
    trail_ = nullptr;
    delete this;
}
