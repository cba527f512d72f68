/*
 * Spreads a clamped number of levels evenly up the gauge window and turns elapsed steps into a
 * translucency, keeping no state between calls.
 */
#include "ControlPanel/SpeedGaugeScale.h"

#include "LogApi/Log.h"

#include <algorithm>

static LogFacilityHandle sLog(u"ControlPanel");

namespace {

constexpr int LevelBottomMargin = 17;
constexpr int MinArrowStep = 3;

}  // namespace

SpeedGaugeScale SpeedGaugeScaleFor(int count, int height)
{
    SpeedGaugeScale scale;
    const int clamped = std::clamp(count, SpeedGaugeMinLevels, SpeedGaugeMaxLevels);
    if (clamped != count)
        ZLOG(sLog, 2, u"Speed control panel with %d levels uses %d\n", count, clamped);
    scale.count = clamped;
    const int bottom = height - LevelBottomMargin;
    // The lower clamp of 2 keeps the divisor at 1 or more. With height 117 and 5 levels, bottom is
    // 100, spacing 25, arrowStep 8 and levelY 100, 75, 50, 25, 0.
    const unsigned spacing = static_cast<unsigned>(bottom) / static_cast<unsigned>(clamped - 1);
    scale.arrowStep = std::max(MinArrowStep, static_cast<int>(spacing / 3));
    scale.levelY[0] = bottom;
    for (int k = 1; k < clamped; ++k)
        scale.levelY[static_cast<size_t>(k)] = scale.levelY[static_cast<size_t>(k - 1)] - static_cast<int>(spacing);
    return scale;
}

int SpeedGaugeTranslucency(int elapsed, int delay, int duration)
{
    if (elapsed > delay + duration)
        return SpeedGaugeHidden;
    if (elapsed <= delay || duration <= 0)
        return 255;
    // With delay 10 and duration 20, elapsed 15 gives 63.75, cut to 63, so the result is 192.
    const double faded = static_cast<double>(elapsed - delay) / static_cast<double>(duration) * 255.0;
    return 255 - static_cast<int>(faded);
}
