// The recorded input trace of the avatar tests: the movement keys held at each tick (tick 0 is
// step 101), the tick of the jump press and the tick of the forced tumble.
#pragma once

#include "Av3/AvatarUi1.h"

#include <set>

inline std::set<Av3MovementKey> Av3TraceKeysAt(int t)
{
    if (t >= 30 && t < 90)
        return {Av3KeyForward};  // walk
    if (t >= 93 && t < 150)
        return {Av3KeyForward};  // released 3 ticks: run
    if (t >= 152 && t < 200)
        return {Av3KeyForward};  // released 2 ticks while running: sprint
    if (t >= 200 && t < 240)
        return {Av3KeyStrafeLeft};
    if (t >= 240 && t < 280)
        return {Av3KeyForward, Av3KeyStrafeRight};
    if (t >= 330 && t < 340)
        return {Av3KeyBackward};
    if (t >= 400 && t < 440)
        return {Av3KeyForward};  // walking into the tumble
    return {};
}
constexpr int Av3TraceJumpTick = 350;
constexpr int Av3TraceTumbleTick = 420;
