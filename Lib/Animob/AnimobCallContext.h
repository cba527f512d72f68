// The call context an animated object's root makes current around a call into product or script
// code, and the replicated random numbers drawn under it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// {kind, step value, method, mode word, counter, flag}. Kinds: 0 a part calling its product part,
// 1 the root's step, 2 an event (step value = event step - 1), 4 a grab event.
struct AnimobCallContext
{
    u32 kind = 0;
    s64 stepValue = 0;
    const char* method = "nomethod";
    u32 mode = 0;
    // Numbers the random draws made during the call.
    u32 counter = 0;
    bool flag = false;
};

// The root's random unit for (seed, step, counter): three rounds of
// h = 0xFFFEF35F - (h ^ x) * 0x699F3 on unsigned 32-bit words, 20 bits of the result over 2^20.
inline double AnimobRootRandomUnit(u32 seed, u64 step, u32 counter)
{
    constexpr u32 kBase = 0xFFFEF35Fu;
    constexpr u32 kFactor = 0x699F3u;
    u32 h = kBase - counter * kFactor;
    h = kBase - (h ^ static_cast<u32>(step)) * kFactor;
    h = kBase - (h ^ seed) * kFactor;
    return static_cast<double>(h & 0xFFFFFu) / 1048576.0;
}

// The display carry state of a grab helper carry record state: 0 → 1 (dropped in the world),
// 1 → 3 (in hand), 2 → 2 (in gear), anything else 0.
inline u32 AnimobCarryDisplayState(u32 state)
{
    switch (state) {
    case 0: return 1;
    case 1: return 3;
    case 2: return 2;
    default: return 0;
    }
}
