// When the paintgun fires at a step, and which fire sound it plays.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// What the decision reads at step v.
struct Paintgun4FireState
{
    // The aiming action's state at v (3: aiming).
    int aimState = 0;
    bool hasAmmo = false;
    // The danim log holds a shot for v.
    bool shotScheduled = false;
    bool barrelBlocked = false;
    // The ammunition's count and holder doid at v - 1.
    u32 countBefore = 0;
    u64 ammoHolderBefore = 0;
    u64 gunDoid = 0;
    // The latest shot step among the flying bullets below v; 0 when none.
    u64 latestShotBefore = 0;
    // The least number of steps between shots.
    u32 minDelay = 0;
};

bool Paintgun4ShouldFire(u64 v, const Paintgun4FireState& state);

// Index in the gun's sound table of the fire sound for a muzzle speed: small, medium or big.
int Paintgun4FireSoundIndex(double initVel);
// The fire sound is not repeated within minDelay steps of the last one.
bool Paintgun4FireSoundDue(u64 v, u64 lastFireSoundStep, u32 minDelay);
