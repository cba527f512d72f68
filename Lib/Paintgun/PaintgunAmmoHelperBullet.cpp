#include "Paintgun/PaintgunAmmoHelperBullet.h"

#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixPaintgunTarget.h"
#include "Paintgun/PaintgunAmmoHelper.h"
#include "Roviv/RovivForcePushToPullConverter.h"
#include "UnicodeApi/StdlibU.h"
#include "ZoneApi/PixZoneMan.h"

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

PaintgunHitRecord HitRecord(PiWobPresence* shooter, const Triple& position, const Triple& velocity)
{
    PaintgunHitRecord hit;
    hit.shooter = shooter ? shooter->presenceDoid() : 0;
    hit.position = position;
    hit.velocity = velocity;
    return hit;
}

}  // namespace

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
        avatar->notifyLocalForcefieldStoppedDamage();
        return;
    }
    if (helper_.hasViewer()) {
        showEffects(victim);
        hit_ = true;
        helper_.paintedAt(position, velocity, normal, victim && victim->presenceKind() != 0 ? 0 : 1);
    }
    if (PixPaintgunTarget* target = FaceOf<PixPaintgunTarget>(victim))
        target->onPaintHit(HitRecord(shooter, position, velocity));
}

void PaintgunAmmoHelperBullet::release()
{
    hit_ = false;
    delete this;
}
