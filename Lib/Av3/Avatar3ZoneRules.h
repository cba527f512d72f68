// The travel-zone rules the avatar's source of truth enforces on itself: at its check steps it
// remembers the last position at which it was allowed, and when it stands where it may not it
// moves back there, or, when that is far or it has been sent back too often, asks the world's
// teleport service to move it.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

// A travel zone as the rules see it (null: the no zone).
using Av3TravelZone = const void*;

// What the rules ask of the avatar and its world.
class PixAv3ZoneRulesHost
{
public:
    virtual u64 zoneRulesDoid() = 0;
    // The avatar's physics position at a step; false when unknown.
    virtual bool zoneRulesPositionAt(u64 step, Triple* position) = 0;
    // Sets the physics position at a step with zero velocity.
    virtual void zoneRulesPlaceAt(u64 step, const Triple& position) = 0;
    // Whatever holds the avatar (a vehicle, a carrier) lets go of it from the step.
    virtual void zoneRulesDetachAt(u64 step) = 0;
    virtual Av3TravelZone travelZoneAt(const Triple& position) = 0;
    virtual u64 travelZoneDoid(Av3TravelZone zone) = 0;
    // The travel-zone helper: none on a clone.
    virtual bool hasTravelHelper() = 0;
    virtual bool travelCheckDue() = 0;
    virtual bool noZoneOpen() = 0;
    // Whether the zone's rules are known yet, and whether they admit the avatar's tickets.
    virtual bool travelRulesReady(Av3TravelZone zone) = 0;
    virtual bool travelRulesAdmit(Av3TravelZone zone) = 0;
    virtual Triple emergencySafePlace() = 0;
    // The activity zone at the position, when there is one, checks the avatar as its participant
    // (it may eject it).
    virtual void activityZoneCheck(const Triple& position) = 0;
    // An activity zone at the position that refuses the avatar (none: allowed), and whether an
    // activity zone without a neighbourhood zone lies there.
    virtual bool activityZoneRefuses(const Triple& position) = 0;
    virtual bool landingRefused(const Triple& position) = 0;
    // The teleport service and the pilot.
    virtual bool requestGotoDestination(const Triple& position, double heading) = 0;
    virtual bool requestGotoSafePlace() = 0;
    virtual bool requestGotoInitialPlace() = 0;
    virtual bool requestGotoPrevPlace() = 0;
    virtual void pilotMessage(const Triple& position, double heading, const WChar* text, bool question,
                              bool textAsGiven) = 0;
    virtual void throttledMessage(const WChar* text) = 0;
    virtual void cancelPilotMessage() = 0;
    virtual void ejectedFromTravelZoneFact(u64 oldZone, u64 newZone) = 0;

protected:
    ~PixAv3ZoneRulesHost() = default;
};

struct Av3Ejection
{
    Triple point{0, 0, 0};
    double heading = 0.0;
    bool useEjectionPoint = false;
    const WChar* text = nullptr;
    bool question = false;
    bool mayLandInOtherZone = false;
    bool textAsGiven = false;
};

// The squared distance within which the avatar walks back by itself (about 44.7 m).
constexpr double Av3LocalRetreatSquared = 2000.0;
constexpr u64 Av3EjectionWindowSteps = 300;
constexpr u32 Av3EjectionsBeforeService = 16;

class Avatar3ZoneRules
{
public:
    explicit Avatar3ZoneRules(PixAv3ZoneRulesHost* host) : host_(host) {}

    // The zone check of a check step s (the source of truth only).
    void check(u64 s);
    // An ejection, honoured only during a check.
    void eject(const Av3Ejection& e);
    void reset();

    bool goodSet() const { return goodSet_; }
    const Triple& good() const { return good_; }
    void setGood(const Triple& p)
    {
        good_ = p;
        goodSet_ = true;
    }
    Av3TravelZone currentZone() const { return current_; }
    u64 ejectionCount() const { return ejections_; }
    u64 windowStart() const { return windowStart_; }
    u64 checkStep() const { return checkStep_; }

private:
    PixAv3ZoneRulesHost* host_;
    u64 checkStep_ = 0;
    Triple good_{0, 0, 0};
    bool goodSet_ = false;
    Av3TravelZone current_ = nullptr;
    bool toInitialPlace_ = false;
    u64 windowStart_ = 0;
    u64 ejections_ = 0;
};
