// The barrel geometry of the paintgun in its holder's hand, and the small step arithmetic of
// aiming: how often a distant gun's barrel is tested for obstruction, the weight of the raised pose
// while the barrel is blocked, and the weight of the fire animation after a shot.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

struct Paintgun4AimGeometry
{
    // In the frame of the holder's hand joint, metres.
    Triple pivot;
    Triple barrelOffset;

    static const Paintgun4AimGeometry& first();
    static const Paintgun4AimGeometry& second();
    // The second record for a skeleton whose name contains "mt0" in any case, else the first.
    static const Paintgun4AimGeometry& forSkeletonName(const char16_t* name);
};

// Where the gun's grip sits from the hand, in the hand's frame, metres.
inline constexpr double Paintgun4GripOffsetY = 0.1;
inline constexpr double Paintgun4GripOffsetZ = -0.4;

// Steps between obstruction tests of a gun seen from squared distance d2 (square metres): 15 steps
// at 10 m growing to 150, and 0 (no test, the barrel counts as free) beyond 100 m.
u64 Paintgun4BlockedCheckInterval(double d2);
// The next step to test at: the doid spreads many guns over the interval.
u64 Paintgun4NextBlockedCheckStep(u64 doid, u64 step, u64 interval);

// Weight of the fire animation t steps after a shot: ramps up over 5 steps, holds, and ramps down
// to 0 at 20; 0 outside 0..19.
double Paintgun4FireOverlayWeight(s64 t);

// Weight of the raised (unblocked) pose: 5-step fades when the barrel becomes blocked or free.
class Paintgun4BarrelBlend
{
public:
    double blend(u64 step, bool blocked);
    // A shot leaves the barrel free and the pose fully raised.
    void noteFired(u64 step);
    // Reset as the gun leaves operation.
    void clear() { *this = Paintgun4BarrelBlend(); }
    bool inTransition() const { return transition_; }
    u64 blockStart() const { return blockStart_; }

private:
    bool latched_ = false;
    bool transition_ = false;
    u64 blockStart_ = 0;
};
