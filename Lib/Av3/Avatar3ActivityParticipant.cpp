// The avatar in activity zones: the zone check asks the activity zone where the avatar stands to
// check it, and the zones reach the avatar through its participant face.
#include "Av3/Avatar3.h"

#include "ContentVp/ContentVp1.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "PhysEnv/PhysEnv1.h"
#include "ZoneApi/PiZoneEnvironmentProvider.h"
#include "ZoneApi/PiZoneWeatherProvider.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZoneApi/PixThisPlaceManager.h"
#include "ZoneApi/PixZoneMan.h"

// Finds the zones at a position through the environment's zone manager and passes information both
// ways between them and the avatar. Zone checks and summons look up the activity zone at the given
// or current position and call it, while ejections come back through the participant face and move
// the avatar. The pilot report also looks up the environment and weather zones and feeds the place
// manager and the physical environment controller. Calls into zones are guarded, so each result
// starts with a default that holds if the call faults.
static LogFacilityHandle sLog(u"Avatar3");

namespace {

// The pilot's zone last seen, shared by every avatar of the program: compared, never followed.
const void* sPilotZone = nullptr;
// Kept beside the address because a new zone could occupy the memory of an old one; a change in
// either counts as a change of zone.
u64 sPilotZoneDoid = 0;

PixActivityZone* ActivityZoneAt(PixEnvironment* environment, const Triple& position)
{
    PixZoneMan* zones = environment != nullptr ? GetZoneMan(environment) : nullptr;
    if (zones == nullptr)
        return nullptr;
    void* zone = nullptr;
    // The interface asked for by name must be the type of the cast below, since a void pointer
    // carries no type to check.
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
    // Starts as true, so a zone that faults refuses nobody, just as a place without a zone does
    // not.
    bool admits = true;
    FidGuardedCall(zone, [&] { admits = zone->canEnter(doid_); });
    return !admits;
}

bool Avatar3::ActivityParticipantFace::isInsideActivityZone(PixActivityZone* zone)
{
    FidInnerScope inside(a);
    const u64 p = a->physicsStep();
    Triple position(0, 0, 0);
    // Step 0 or an unknown position counts as not inside.
    if (zone == nullptr || p == 0 || !a->zoneRulesPositionAt(p, &position))
        return false;
    return ActivityZoneAt(a->environment_, position) == zone;
}

void Avatar3::ActivityParticipantFace::ejectParticipant(const WChar* text, const Triple& position, double heading)
{
    FidInnerScope inside(a);
    a->sendMessageToPilot(text);
    // The position used by the zone rules is moved first, at the current step, before the avatar
    // is sent there. At step 0 only the second part happens.
    if (const u64 p = a->physicsStep())
        a->zoneRulesPlaceAt(p, position);
    a->gotoDestination(position, heading);
}

void Avatar3::ActivityParticipantFace::ejectFromZone(const WChar* text, const Triple& rejectPosition,
                                                     double rejectHeading, const Triple&, double)
{
    FidInnerScope inside(a);
    Av3Ejection e;
    // Only the reject position and heading are used; the second pair of arguments is ignored.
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
    // The zone is looked up afresh at the avatar's current position, so the request goes to the
    // zone it stands in now, and to none if there is no zone.
    if (PixActivityZone* zone = ActivityZoneAt(a->environment_, position))
        FidGuardedCall(zone, [&] { zone->requestSummon(doid); });
}

void Avatar3::reportPilotZone(s64 step)
{
    FidInnerScope inside(this);
    PixZoneMan* zones = environment_ != nullptr ? GetZoneMan(environment_) : nullptr;
    Triple position(0, 0, 0), velocity(0, 0, 0);
    if (zones == nullptr || step == 0 || !bodyAt(step, &position, &velocity))
        return;
    // The three entries follow the order of kinds, and the casts below rely on it. Each lookup is
    // guarded on its own, so one that faults leaves only its own entry null.
    void* found[3] = {};
    const char* const kinds[3] = {"PixActivityZone", "PiZoneEnvironmentProvider", "PiZoneWeatherProvider"};
    for (int i = 0; i < 3; ++i)
        FidGuardedCall(zones, [&] { found[i] = zones->interfaceAt(position, kinds[i]); });
    auto* activity = static_cast<PixActivityZone*>(found[0]);
    auto* environment = static_cast<PiZoneEnvironmentProvider*>(found[1]);
    auto* weather = static_cast<PiZoneWeatherProvider*>(found[2]);

    u64 zoneDoid = 0;
    if (activity != nullptr)
        FidGuardedCall(activity, [&] { zoneDoid = activity->doid(); });
    // Only the log depends on a change; the place manager and the controller below are told at
    // each report.
    if (activity != sPilotZone || zoneDoid != sPilotZoneDoid) {
        sPilotZone = activity;
        sPilotZoneDoid = zoneDoid;
        if (activity != nullptr)
            ZLOG(sLog, 4, u"Pilot %llu is now in zone %llu\n", static_cast<unsigned long long>(doid_),
                 static_cast<unsigned long long>(zoneDoid));
        else
            ZLOG(sLog, 4, u"Pilot %llu is not in any zone\n", static_cast<unsigned long long>(doid_));
    }
    // A null zone is passed on too, which is how the manager learns that the pilot has left.
    if (PixThisPlaceManager* places = contentVp_->thisPlaceManager())
        FidGuardedCall(places, [&] { places->setZoneOfPilot(activity); });

    auto* controller = static_cast<PixPhysEnvController*>(environment_->variable(PhysEnvControllerEnvName));
    if (controller == nullptr)
        return;
    // Both names stay empty when no zone provides them, and the controller is still called, so it
    // gets empty names in place of those of a zone left behind.
    StringId script;
    StringId weatherName;
    if (environment != nullptr)
        FidGuardedCall(environment, [&] { script = environment->envControlScriptName(); });
    if (weather != nullptr)
        FidGuardedCall(weather, [&] { weatherName = weather->weatherName(); });
    const WChar* scriptName = script.chars() != nullptr ? script.chars() : u"";
    FidGuardedCall(controller, [&] { controller->setScriptFileName(scriptName, weatherName); });
}
