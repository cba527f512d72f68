// The speed gauge's arithmetic: where the levels of a vehicle's scale sit in the gauge window, how
// far the arrow moves per step, and how the gauge fades out after its quiet time.
#pragma once

#include <array>

constexpr int SpeedGaugeMinLevels = 2;
constexpr int SpeedGaugeMaxLevels = 10;
// The gauge is hidden (faded to nothing).
constexpr int SpeedGaugeHidden = -1;

struct SpeedGaugeScale
{
    // Levels of the scale, 2 to 10.
    int count = 0;
    // The y pixel of each level, level 0 at the bottom.
    std::array<int, SpeedGaugeMaxLevels> levelY{};
    // Pixels the arrow moves per step, at least 3.
    int arrowStep = 0;
};

// The scale of count levels in a window height pixels high. A count outside 2 to 10 is clamped to
// that range with a log line.
SpeedGaugeScale SpeedGaugeScaleFor(int count, int height);

// The gauge's translucency elapsed steps after the last change, with the fade delay and duration in
// steps: 255 until the delay has passed, then falling to 0 over the duration, SpeedGaugeHidden
// after it.
int SpeedGaugeTranslucency(int elapsed, int delay, int duration);
