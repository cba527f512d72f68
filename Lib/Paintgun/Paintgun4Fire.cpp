/*
 * Decides from a snapshot of the gun's state whether a shot leaves at a step, and chooses and
 * paces the fire sound, keeping no state between calls.
 */
#include "Paintgun4Fire.h"

bool Paintgun4ShouldFire(u64 v, const Paintgun4FireState& state)
{
    // With a latest shot at 100 and minDelay 5, step 104 is refused and step 105 fires.
    return state.aimState == 3 && state.hasAmmo && state.shotScheduled && !state.barrelBlocked &&
           state.countBefore > 0 && state.ammoHolderBefore == state.gunDoid &&
           v - state.latestShotBefore >= state.minDelay;
}

int Paintgun4FireSoundIndex(double initVel)
{
    // The limits belong to the louder side: 85.0 gives 3 and 170.0 gives 4.
    if (initVel < 85.0)
        return 2;
    if (initVel < 170.0)
        return 3;
    return 4;
}

bool Paintgun4FireSoundDue(u64 v, u64 lastFireSoundStep, u32 minDelay)
{
    return v >= lastFireSoundStep + minDelay;
}
