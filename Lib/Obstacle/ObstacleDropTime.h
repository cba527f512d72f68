// The paid drop time of a fun spot: the minutes left from the retrieve step, the reminder before
// expiry, the texts of a duration, the refill options of the zone menu and their prices.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// The world runs 30 steps a second.
constexpr s64 ObstacleStepsPerSecond = 30;
constexpr s64 ObstacleStepsPerMinute = 1800;
// The owner is reminded when this many seconds of paid time are left.
constexpr double ObstacleReminderSeconds = 885.0;
// A dropped fun spot is retrieved this many steps after its paid minutes.
constexpr s64 ObstacleRetrieveGraceSteps = 300;
// From this many minutes on a duration reads "more than one year".
constexpr u32 ObstacleMinutesInYear = 525600;
constexpr u32 ObstacleMaxRefillOptions = 5;
constexpr u32 ObstacleRefillNameSize = 101;

// What setting a retrieve step gives: the whole minutes left and, when more than the reminder's
// seconds are left, the delay in seconds until the reminder.
struct ObstacleRetrievePlan
{
    u32 minutes = 0;
    bool reminder = false;
    double reminderDelaySeconds = 0.0;
};
ObstacleRetrievePlan ObstaclePlanRetrieve(s64 retrieveStep, s64 now);

// The retrieve step of a fun spot dropped at now with minutes paid.
s64 ObstacleDropRetrieveStep(s64 now, u32 minutes);
// The retrieve step after the minutes were set at now.
s64 ObstacleSetMinutesRetrieveStep(s64 now, u32 minutes);

// Steps of paid time left: while carried the stored minutes (and one second), else the steps to
// the retrieve step, never negative.
s64 ObstacleStepsRemaining(bool carried, u32 dropMinutesRemaining, s64 dropPaidThrough, s64 now);
// Whole minutes left: 0 for an obstacle that is no portable zone, 100 for portable real estate.
u32 ObstacleMinutesRemaining(bool portableZone, bool funSpot, s64 stepsRemaining);

// "1 day 2 hours 5 minutes", "1 hour 0 minutes", "0 minutes" or "more than one year", cut to
// length characters with its end.
void ObstacleFormatDuration(u32 minutes, WChar* out, u32 length);

// The price in T of minutes of time: the ceiling of minutes x pricePerLot / lotSize (0 for a lot
// size of 0).
u64 ObstacleRechargePrice(u32 minutes, u32 lotSize, u64 pricePerLot);

struct ObstacleRefillOption
{
    WChar name[ObstacleRefillNameSize] = {};
    u32 minutes = 0;
};
// The options of a "name,minutes,name,minutes,..." text (at most five; runs of commas count as
// one separator). A name without minutes, or minutes of 0 or 1000000 and above, discard the whole
// list: the count is then 0.
u32 ObstacleParseRefillOptions(const WChar* text, ObstacleRefillOption out[ObstacleMaxRefillOptions]);
// Option index: a parsed one when there is, else the default of that index ("1 hr", "4 hrs",
// "24 hrs", "7 days"); an index beyond the parsed ones gives the default "1 hr".
ObstacleRefillOption ObstacleRefillOptionAt(const ObstacleRefillOption* parsed, u32 count, u32 index);

// The message of a drop-time report and its whole minutes.
enum class ObstacleDropTimeMessage
{
    SomeoneElses,
    MinutesLeft,
    AlmostExpired,
};
ObstacleDropTimeMessage ObstacleDropTimeMessageFor(bool reminder, s64 stepsLeft);
u32 ObstacleDropTimeMessageMinutes(s64 stepsLeft);
