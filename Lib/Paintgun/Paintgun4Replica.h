// Every replica's side of the shot protocol: the source of truth's shot broadcast is scheduled,
// and its hit response decided into the shot slots (a shot this host never saw fired gets a bullet
// that stays hidden until the hit step).
#pragma once

#include "Paintgun/Paintgun4Dasp.h"
#include "Paintgun/Paintgun4ShotTable.h"
#include "Paintgun/PaintgunWeaponMonitors.h"

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PiWobPresence;
class WobClock;

class Paintgun4ReplicaUser
{
public:
    virtual WobClock& replicaClock() = 0;
    virtual bool replicaIsSourceOfTruth() = 0;
    virtual bool replicaPilotedAtStep(u64 step) = 0;
    // The presence of the avatar holding the gun at step; null when none.
    virtual PiWobPresence* replicaHolderAtStep(u64 step) = 0;
    virtual PiWobPresence* replicaPresenceFromDoid(u64 doid, u32 presenceId) = 0;
    // Keeps an accepted shot for its step (the danim log).
    virtual void replicaScheduleShot(u64 step, const Paintgun4Shot& shot) = 0;
    // Whether the current ammunition's balls explode; only those are shown for unseen shots.
    virtual bool replicaAmmoExplodes() = 0;
    // The bullet's effect: told of a decided hit, whether it sticks, and the paint.
    virtual void replicaHitReported(int index, u64 step, PiWobPresence* shooter, PiWobPresence* victim,
                                    const Triple& pos, const Triple& vel) = 0;
    virtual bool replicaEffectSticks(int index) = 0;
    virtual void replicaPaint(int index, PiWobPresence* shooter, PiWobPresence* victim, const Triple& pos,
                              const Triple& vel, const Triple& normal) = 0;
    // The source of truth's "Paintgun:hit" fact.
    virtual void replicaHitFact(u64 victimDoid, const Triple& pos) = 0;

protected:
    ~Paintgun4ReplicaUser() = default;
};

class Paintgun4Replica
{
public:
    Paintgun4Replica(Paintgun4ReplicaUser* user, Paintgun4ShotTable* shots, PaintgunWeaponMonitors* monitors)
        : user_(user), shots_(shots), monitors_(monitors)
    {
    }

    // A shot whose step is not after the window's low bound is ignored.
    void onShotDanim(const Paintgun4Shot& shot);
    // pos and vel as received (already on the 1/64 m grid).
    void onHitResponseDanim(const Paintgun4HitResponse& response, const Triple& pos, const Triple& vel);

private:
    void reportHit(int index, u64 hitStep, PiWobPresence* shooter, PiWobPresence* victim, u64 victimDoid,
                   const Triple& pos, const Triple& vel);

    Paintgun4ReplicaUser* user_;
    Paintgun4ShotTable* shots_;
    PaintgunWeaponMonitors* monitors_;
};
