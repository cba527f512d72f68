/*
 * Stateless rules that turn a slot's state and plain clock values into a retry choice, a HUD alpha
 * and display text; only MovieTimeText builds on another of them, calling MovieMinutesText twice.
 */
#include "Movie/MoviePlayback.h"

#include "Movie/MovieSlot.h"

#include <cstdio>

MovieRetry MovieRetryFor(int state, double secondsInState)
{
    switch (state) {
    case MovieSlotControlFailed:
    case MovieSlotNothingToPlay:
        return secondsInState > 10 ? MovieRetry::ControlFile : MovieRetry::None;
    case MovieSlotAsxFailed:
        return secondsInState > 10 ? MovieRetry::ByType : MovieRetry::None;
    case MovieSlotNotYetAvailable:
        return MovieRetry::ByType;
    default:
        return MovieRetry::None;
    }
}

int MovieHudAlpha(double t)
{
    if (t >= 20)
        return 0;
    if (t < 1)
        return static_cast<int>(150 * t);
    // At t = 19.5 this gives 150 * 0.5 = 75; both ramps meet the flat 150.
    if (t > 19)
        return static_cast<int>(150 * (20 - t));
    return 150;
}

std::u16string MovieMinutesText(s64 time)
{
    // Negative times count as zero. 650000000 units are 65 s, shown as "1:05".
    const unsigned long long seconds = time > 0 ? static_cast<unsigned long long>(time / 10000000) : 0;
    char text[48];
    std::snprintf(text, sizeof text, seconds % 60 < 10 ? "%llu:0%llu" : "%llu:%llu", seconds / 60, seconds % 60);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string MovieTimeText(s64 position, s64 duration)
{
    return MovieMinutesText(position) + u"/" + MovieMinutesText(duration);
}
