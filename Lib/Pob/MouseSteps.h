// Mouse steps to heading and pitch changes for the avatar and vehicle controls.
#pragma once

// Mouse steps to heading and pitch changes: one step turns by 0.018 the other way, larger
// counts accelerate.
inline double HeadingDeltaFromMouse(int steps)
{
    const double n = steps;
    const double magnitude = steps < 0 ? -n : n;
    return steps == 0 ? 0.0 : -((magnitude - 1) * 0.001 + 0.018) * n;
}
inline double PitchDeltaFromMouse(int steps)
{
    const double n = steps;
    const double magnitude = steps < 0 ? -n : n;
    return steps == 0 ? 0.0 : -((magnitude - 1) * 0.0001 + 0.018) * n;
}
