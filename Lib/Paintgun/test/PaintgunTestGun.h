// Shared helpers of the paintgun's protocol tests: the gun's weapon controls (doid 4242) and a
// clock with the usual step window.
#pragma once

#include "GameKitApi/PixGameKitWeaponControls.h"

#include "TestWobClock.h"

struct PaintgunTestControls final : PixGameKitWeaponControls
{
    void registerWeaponMonitor(PixGameKitWeaponMonitor*) override {}
    void unregisterWeaponMonitor(PixGameKitWeaponMonitor*) override {}
    u64 doid() override { return 4242; }
};

// now, with the window -20 < d <= 19 around it.
inline void SetPaintgunTestClock(TestWobClock& clock, s64 now)
{
    clock.currentStepNumber = now;
    clock.stateWindowLow = -20;
    clock.stateWindowHigh = 19;
}
