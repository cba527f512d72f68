// The avatar in activity zones: the zone check asks the activity zone where the avatar stands to
// check it, and the zones reach the avatar through its participant face.
#include "Av3/Avatar3.h"

#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZoneApi/PixZoneMan.h"

namespace {

PixActivityZone* ActivityZoneAt(PixEnvironment* environment, const Triple& position)
{
    PixZoneMan* zones = environment != nullptr ? GetZoneMan(environment) : nullptr;
    if (zones == nullptr)
        return nullptr;
    void* zone = nullptr;
    FidGuardedCall(zones, [&] { zone = zones->interfaceAt(position, "PixActivityZone"); });
    return static_cast<PixActivityZone*>(zone);
}

}  // namespace

void Avatar3::activityZoneCheck(const Triple& position)
{
    PixActivityZone* zone = ActivityZoneAt(environment_, position);
    if (zone != nullptr)
        FidGuardedCall(zone, [&] { zone->participantInside(&activityParticipant_); });
}

// A zone that faults while asked is passed over.
bool Avatar3::activityZoneRefuses(const Triple& position)
{
    PixActivityZone* zone = ActivityZoneAt(environment_, position);
    if (zone == nullptr)
        return false;
    bool admits = true;
    FidGuardedCall(zone, [&] { admits = zone->canEnter(doid_); });
    return !admits;
}

bool Avatar3::ActivityParticipantFace::isInsideActivityZone(PixActivityZone* zone)
{
    FidInnerScope inside(a);
    const u64 p = a->physicsStep();
    Triple position(0, 0, 0);
    if (zone == nullptr || p == 0 || !a->zoneRulesPositionAt(p, &position))
        return false;
    return ActivityZoneAt(a->environment_, position) == zone;
}

void Avatar3::ActivityParticipantFace::ejectParticipant(const WChar* text, const Triple& position, double heading)
{
    FidInnerScope inside(a);
    a->sendMessageToPilot(text);
    if (const u64 p = a->physicsStep())
        a->zoneRulesPlaceAt(p, position);
    a->gotoDestination(position, heading);
}

void Avatar3::ActivityParticipantFace::ejectFromZone(const WChar* text, const Triple& rejectPosition,
                                                     double rejectHeading, const Triple&, double)
{
    FidInnerScope inside(a);
    Av3Ejection e;
    e.point = rejectPosition;
    e.heading = rejectHeading;
    e.useEjectionPoint = true;
    e.text = text;
    // The zone's text is the whole message.
    e.textAsGiven = true;
    a->onParticipantEjected(e);
}

void Avatar3::ActivityParticipantFace::onSummonRequested(u64 doid)
{
    FidInnerScope inside(a);
    const u64 p = a->physicsStep();
    Triple position(0, 0, 0);
    if (p == 0 || !a->zoneRulesPositionAt(p, &position))
        return;
    if (PixActivityZone* zone = ActivityZoneAt(a->environment_, position))
        FidGuardedCall(zone, [&] { zone->requestSummon(doid); });
}
