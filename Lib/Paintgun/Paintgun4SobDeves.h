// The source of truth's side of the shot protocol: the pilot's shot and hit-request events are
// checked (sender, shooter, trigger lock, step) and turned into a shot broadcast or a hit the
// slot's ball is told to expect.
#pragma once

#include "Paintgun/Paintgun4Dasp.h"
#include "Paintgun/Paintgun4ShotTable.h"
#include "Paintgun/PaintgunWeaponMonitors.h"

#include "ZamtaBase/ZamtaBase.h"

class PiWobPresence;
class WobClock;

// What the checks read of the gun and how their outcome leaves it.
class Paintgun4SobDevesUser
{
public:
    virtual WobClock& sobClock() = 0;
    virtual u64 sobGunDoid() = 0;
    // The doid of the avatar piloting the gun at step (the grab helper's); 0 when none.
    virtual u64 sobPilotDoidAtStep(u64 step) = 0;
    // Whether the holder at step has a skeleton and its forcefield off.
    virtual bool sobShooterMayFireAtStep(u64 step) = 0;
    virtual PiWobPresence* sobPresenceFromDoid(u64 doid, u32 presenceId) = 0;
    virtual void sobBroadcastShot(const Paintgun4Shot& shot) = 0;
    // The ball of slot index is to meet victim at pilotStep; now: replay the current step at once.
    virtual void sobExpectHit(int index, u64 pilotStep, u64 shadowStep, PiWobPresence* victim, bool now) = 0;

protected:
    ~Paintgun4SobDevesUser() = default;
};

class Paintgun4SobDeves
{
public:
    Paintgun4SobDeves(Paintgun4SobDevesUser* user, Paintgun4ShotTable* shots, PaintgunWeaponMonitors* monitors)
        : user_(user), shots_(shots), monitors_(monitors)
    {
    }

    // sender: the doid the event channel authenticated. Refused shots are dropped without a word,
    // apart from a sender that does not pilot the gun.
    void onShotDeve(u64 sender, const Paintgun4Shot& shot);
    void onHitRequestDeve(u64 sender, const Paintgun4HitRequest& request);

private:
    bool fromPilot(u64 sender, u64 shotStep, const char16_t* what);

    Paintgun4SobDevesUser* user_;
    Paintgun4ShotTable* shots_;
    PaintgunWeaponMonitors* monitors_;
};
