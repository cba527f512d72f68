// The pilot's fire press: the shot is scheduled here at once (prediction) and sent to the source
// of truth with the step at which the shooter saw the world.
#pragma once

#include "Paintgun/Paintgun4Dasp.h"

#include "ZamtaBase/ZamtaBase.h"

class WobClock;

class Paintgun4PilotUser
{
public:
    virtual WobClock& pilotClock() = 0;
    // The gun's current step; 0 while it has none.
    virtual u64 pilotCurrentStep() = 0;
    // The step of the holder's skeleton pose at step; false when nobody aims the gun at step.
    virtual bool pilotHolderPoseStep(u64 step, u64* poseStep) = 0;
    // The holder's forcefield at step and whether the holder is this host's own avatar (pilot mode 2).
    virtual bool pilotForcefieldOn(u64 step) = 0;
    virtual bool pilotHolderIsOwnAvatar(u64 step) = 0;
    // "No fire while forcefield on."
    virtual void pilotNoFireMessage() = 0;
    virtual void pilotScheduleShot(u64 step, const Paintgun4Shot& shot) = 0;
    virtual void pilotSendShot(const Paintgun4Shot& shot) = 0;

protected:
    ~Paintgun4PilotUser() = default;
};

// Returns the shot step, or 0 when nothing was fired.
u64 Paintgun4RequestFire(Paintgun4PilotUser* user);
