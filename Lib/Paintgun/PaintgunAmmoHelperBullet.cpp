#include "Paintgun/PaintgunAmmoHelperBullet.h"

#include "Dira/PoxSubthobMan.h"
#include "Fx/PiFxSmokeTrail2.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixPaintgunTarget.h"
#include "Paintgun/PaintgunAmmoHelper.h"
#include "Roviv/RovivForcePushToPullConverter.h"
#include "UnicodeApi/StdlibU.h"
#include "ZoneApi/PixZoneMan.h"

#include <algorithm>

namespace {

template <class T>
T* FaceOf(PiWobPresence* object)
{
    return object ? static_cast<T*>(object->presenceQueryInterface(InterfaceStringId<T>(), -1)) : nullptr;
}

// An avatar whose forcefield is on takes no hit.
PiWobAvatar* ShieldedAvatar(PiWobPresence* victim)
{
    PiWobAvatar* avatar = FaceOf<PiWobAvatar>(victim);
    return avatar && avatar->forcefield() ? avatar : nullptr;
}

bool Apart(const Triple& a, const Triple& b)
{
    return TripleDifference(b, a).lengthSquared() > 1e-24;
}

PaintgunHitRecord HitRecord(PiWobPresence* shooter, const Triple& position, const Triple& velocity)
{
    PaintgunHitRecord hit;
    hit.shooter = shooter ? shooter->presenceDoid() : 0;
    hit.position = position;
    hit.velocity = velocity;
    return hit;
}

}  // namespace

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
    renderNode_ = node;
    if (!trail_)
        makeTrail();
    trail_->setSubviewableDesc(node);
    node->wordPair[0] = 1;
    node->wordPair[1] = 0;
    spriteHidden_ = hit_;
    node->centre = position;
}

void PaintgunAmmoHelperBullet::moveTo(const Triple& position, const Triple& velocity)
{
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
    (void)velocity;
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
        // The flying ball is drawn as a sprite chain of the bullet texture, which this host has
        // not made; nothing more is drawn for it.
        return;
    }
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

bool PaintgunAmmoHelperBullet::acceptsTarget(PiWobPresence* target)
{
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
    return StrtoulU(text ? text : u"", nullptr, 10) != 0;
}

bool PaintgunAmmoHelperBullet::sticks()
{
    return helper_.explodes();
}

bool PaintgunAmmoHelperBullet::hitForce(const Triple& velocity, Triple* force)
{
    const double length = velocity.length();
    if (!(length > 0.0))
        return false;
    const double scale = helper_.forceMultiplier() * 60000.0 / length;
    *force = Triple(velocity.x() * scale, velocity.y() * scale, velocity.z() * scale);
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

void PaintgunAmmoHelperBullet::hitReported(s64 step, PiWobPresence* shooter, PiWobPresence* victim,
                                           const Triple& position, const Triple& velocity)
{
    if (ShieldedAvatar(victim))
        return;
    pushVictim(step, victim, velocity);
    if (PixPaintgunTarget* target = FaceOf<PixPaintgunTarget>(victim))
        target->onPaintHitAtStep(static_cast<u64>(step), HitRecord(shooter, position, velocity));
}

void PaintgunAmmoHelperBullet::showEffects(PiWobPresence* victim)
{
    if (ShieldedAvatar(victim))
        return;
    if (PixWobEffectSink* sink = FaceOf<PixWobEffectSink>(victim))
        sink->showEffect(&helper_);
}

void PaintgunAmmoHelperBullet::paint(PiWobPresence* shooter, PiWobPresence* victim, const Triple& position,
                                     const Triple& velocity, const Triple& normal)
{
    if (PiWobAvatar* avatar = ShieldedAvatar(victim)) {
        avatar->notifyLocalForcefieldStoppedDamage(position, velocity);
        return;
    }
    if (helper_.hasViewer()) {
        showEffects(victim);
        hit_ = true;
        helper_.paintedAt(position, velocity, normal, victim && victim->presenceKind() != 0 ? 0 : 1);
    }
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
    if (PixPaintgunTarget* target = FaceOf<PixPaintgunTarget>(victim))
        target->onPaintHit(HitRecord(shooter, position, velocity));
}

void PaintgunAmmoHelperBullet::release()
{
    hit_ = false;
    if (trail_)
        trail_->deleteMe();
    trail_ = nullptr;
    delete this;
}
