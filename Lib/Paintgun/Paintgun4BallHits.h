// What a paint ball meeting a target does on each host: the pilot paints at once and asks the
// source of truth for a decision; a clone hides the ball until the decision arrives; the source of
// truth, replaying a hit it was told to expect, broadcasts the decision.
#pragma once

#include "Paintgun/Paintgun4Dasp.h"
#include "Paintgun/Paintgun4ShotTable.h"

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PiWobPresence;

// The target a ball met: its presence, doid and presence id, the hit position and the normal.
struct Paintgun4BallHit
{
    PiWobPresence* target = nullptr;
    u64 targetDoid = 0;
    u32 presenceId = 0;
    Triple pos = Triple::zero();
    Triple normal = Triple::zero();
};

class Paintgun4BallHitsUser
{
public:
    virtual bool ballsSourceOfTruth() = 0;
    virtual bool ballsPilotedAtStep(u64 step) = 0;
    virtual PiWobPresence* ballsHolderAtStep(u64 step) = 0;
    // The velocity of slot index's ball at step.
    virtual Triple ballsVelocityAtStep(int index, u64 step) = 0;
    // The ball's effect.
    virtual bool ballsAcceptTarget(int index, PiWobPresence* target) = 0;
    virtual bool ballsStick(int index) = 0;
    virtual void ballsPaint(int index, PiWobPresence* shooter, PiWobPresence* target, const Triple& pos,
                            const Triple& vel, const Triple& normal) = 0;
    virtual void ballsHitReported(int index, u64 step, PiWobPresence* shooter, PiWobPresence* target,
                                  const Triple& pos, const Triple& vel) = 0;
    virtual void ballsSendHitRequest(const Paintgun4HitRequest& request) = 0;
    virtual void ballsBroadcastHitResponse(const Paintgun4HitResponse& response) = 0;

protected:
    ~Paintgun4BallHitsUser() = default;
};

class Paintgun4BallHits
{
public:
    Paintgun4BallHits(Paintgun4BallHitsUser* user, Paintgun4ShotTable* shots) : user_(user), shots_(shots) {}

    // The ball of slot index met hit.target at step (its shadow step shadowStep); authoritative:
    // while replaying a hit the source of truth was told to expect.
    void onBallHit(int index, u64 step, u64 shadowStep, bool authoritative, const Paintgun4BallHit& hit);

private:
    Paintgun4BallHitsUser* user_;
    Paintgun4ShotTable* shots_;
};
