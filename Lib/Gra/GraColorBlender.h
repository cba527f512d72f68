// A colour blended from a start colour to a target colour over a number of steps. Bytes are
// red, green, blue, master.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

struct GraColorBlender
{
    u8 start[4] = {255, 255, 255, 255};
    u8 target[4] = {255, 255, 255, 255};
    u8 current[4] = {255, 255, 255, 255};
    int32_t total = -1;
    int32_t remaining = -1;

    // One step: current = (1 - x) * start + x * target, x = (total - remaining) / total. Nothing
    // when no blend runs (remaining -1).
    void step()
    {
        if (remaining == -1 || total == 0)
            return;
        const double x = double(total - remaining) / double(total);
        for (int i = 0; i < 4; ++i)
            current[i] = static_cast<u8>((1.0 - x) * start[i] + x * target[i]);
    }

    // From the current colour towards red, green, blue, master over steps steps (stepped once).
    void begin(u8 red, u8 green, u8 blue, u8 master, int32_t steps)
    {
        for (int i = 0; i < 4; ++i)
            start[i] = current[i];
        target[0] = red;
        target[1] = green;
        target[2] = blue;
        target[3] = master;
        total = steps;
        remaining = steps;
        step();
    }

    u8 red() const { return current[0]; }
    u8 green() const { return current[1]; }
    u8 blue() const { return current[2]; }
    u8 master() const { return current[3]; }
};
