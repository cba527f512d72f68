/*
 * Checks the movie retry choice, the HUD opacity and the time text by calling each function with
 * plain values, so no player, thread or clock is involved.
 */
#include "Movie/MoviePlayback.h"
#include "Movie/MovieSlot.h"

#include <gtest/gtest.h>

namespace
{
TEST(MoviePlayback, FailedStatesAreRetriedAfterTenSecondsAndNotYetAvailableAtOnce)
{
    struct Case
    {
        int state;
        double seconds;
        MovieRetry retry;
    };
    // The wait must exceed ten seconds: exactly 10.0 still gives None. MovieSlotFailed gives None
    // even after 1000.
    const Case cases[] = {
        {MovieSlotControlFailed, 10.0, MovieRetry::None},   {MovieSlotControlFailed, 10.5, MovieRetry::ControlFile},
        {MovieSlotNothingToPlay, 9.0, MovieRetry::None},    {MovieSlotNothingToPlay, 11.0, MovieRetry::ControlFile},
        {MovieSlotAsxFailed, 10.0, MovieRetry::None},       {MovieSlotAsxFailed, 10.1, MovieRetry::ByType},
        {MovieSlotNotYetAvailable, 0.0, MovieRetry::ByType}, {MovieSlotFailed, 1000.0, MovieRetry::None},
        {MovieSlotPlaying, 1000.0, MovieRetry::None},       {MovieSlotLoading, 1000.0, MovieRetry::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MovieRetryFor(c.state, c.seconds), c.retry) << c.state << " after " << c.seconds;
}

TEST(MoviePlayback, TheHudFadesInAndOut)
{
    // Alpha climbs to 150 within the first second and falls over the twentieth: at 19.9, 0.1 * 150
    // = 15.
    const std::pair<double, int> cases[] = {{0, 0},     {0.5, 75},   {1, 150},     {10, 150},
                                            {19, 150},  {19.5, 75},  {19.9, 15},   {20, 0},   {30, 0}};
    for (const auto& [t, alpha] : cases)
        EXPECT_EQ(MovieHudAlpha(t), alpha) << t;
}

TEST(MoviePlayback, TimesAreMinutesAndTwoDigitSeconds)
{
    // Times count 10,000,000 to the second; 754 s is 12 * 60 + 34.
    EXPECT_EQ(MovieTimeText(65 * 10000000LL, 754 * 10000000LL), u"1:05/12:34");
    // A part second is dropped, not rounded up to 1:00.
    EXPECT_EQ(MovieTimeText(0, 59 * 10000000LL + 9999999), u"0:00/0:59");
    // Minutes run past 59 without an hours field.
    EXPECT_EQ(MovieTimeText(3600 * 10000000LL, 10 * 10000000LL), u"60:00/0:10");
}
}  // namespace
