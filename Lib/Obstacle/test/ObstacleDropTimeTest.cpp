// The paid drop time of a fun spot: minutes and reminder from the retrieve step, duration texts,
// refill options and prices.
#include "Obstacle/ObstacleDropTime.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Duration(u32 minutes, u32 length = 100)
{
    WChar out[128] = {};
    ObstacleFormatDuration(minutes, out, length);
    return out;
}

}  // namespace

TEST(ObstacleDropTimeTest, DurationTexts)
{
    const struct
    {
        u32 minutes;
        const char16_t* text;
    } cases[] = {
        {0, u"0 minutes"},
        {1, u"1 minute"},
        {59, u"59 minutes"},
        {60, u"1 hour 0 minutes"},
        {121, u"2 hours 1 minute"},
        {1441, u"1 day 0 hours 1 minute"},
        {1440 + 120 + 5, u"1 day 2 hours 5 minutes"},
        {525599, u"364 days 23 hours 59 minutes"},
        {525600, u"more than one year"},
        {0xFFFFFFFFu, u"more than one year"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Duration(c.minutes), c.text) << c.minutes;
    // Cut to the room given, with its end.
    EXPECT_EQ(Duration(1441, 6), u"1 day");
}

TEST(ObstacleDropTimeTest, RetrieveStepGivesMinutesAndReminder)
{
    const s64 now = 5000;
    // 886 seconds ahead: 14 whole minutes, the reminder due after 1 second.
    ObstacleRetrievePlan p = ObstaclePlanRetrieve(now + 886 * 30, now);
    EXPECT_EQ(p.minutes, 14u);
    EXPECT_TRUE(p.reminder);
    EXPECT_DOUBLE_EQ(p.reminderDelaySeconds, 1.0);
    // 885 seconds ahead: no reminder.
    p = ObstaclePlanRetrieve(now + 885 * 30, now);
    EXPECT_EQ(p.minutes, 14u);
    EXPECT_FALSE(p.reminder);
    // One hour ahead: the reminder when 14 minutes 45 seconds remain.
    p = ObstaclePlanRetrieve(now + 3600 * 30, now);
    EXPECT_EQ(p.minutes, 60u);
    EXPECT_DOUBLE_EQ(p.reminderDelaySeconds, 3600.0 - 885.0);
    // Passed or now: nothing left.
    p = ObstaclePlanRetrieve(now, now);
    EXPECT_EQ(p.minutes, 0u);
    EXPECT_FALSE(p.reminder);
    p = ObstaclePlanRetrieve(now - 100, now);
    EXPECT_EQ(p.minutes, 0u);
}

TEST(ObstacleDropTimeTest, RetrieveStepsOfDropAndOfSetMinutes)
{
    // 90 minutes at a drop: 90 x 1800 + 300.
    EXPECT_EQ(ObstacleDropRetrieveStep(1000, 90), 1000 + 162300);
    EXPECT_EQ(ObstacleDropRetrieveStep(1000, 0), 1300);
    // Minutes set: 60 minutes are 108000 steps ahead.
    EXPECT_EQ(ObstacleSetMinutesRetrieveStep(1000, 60), 1000 + 108000);
}

TEST(ObstacleDropTimeTest, StepsAndMinutesRemaining)
{
    // Carried: the stored minutes and one second.
    EXPECT_EQ(ObstacleStepsRemaining(true, 20, 0, 999), 20 * 1800 + 30);
    // Dropped: the steps to the retrieve step, never negative.
    EXPECT_EQ(ObstacleStepsRemaining(false, 20, 10000, 4000), 6000);
    EXPECT_EQ(ObstacleStepsRemaining(false, 20, 4000, 10000), 0);
    EXPECT_EQ(ObstacleMinutesRemaining(false, false, 99999), 0u);
    EXPECT_EQ(ObstacleMinutesRemaining(true, false, 99999), 100u);
    EXPECT_EQ(ObstacleMinutesRemaining(true, true, 1799), 0u);
    EXPECT_EQ(ObstacleMinutesRemaining(true, true, 1800 * 7 + 1799), 7u);
}

TEST(ObstacleDropTimeTest, RechargePriceRoundsUp)
{
    EXPECT_EQ(ObstacleRechargePrice(60, 60, 25), 25u);
    // The ceiling of 1500 / 7.
    EXPECT_EQ(ObstacleRechargePrice(60, 7, 25), 215u);
    EXPECT_EQ(ObstacleRechargePrice(10080, 60, 25), 4200u);
    EXPECT_EQ(ObstacleRechargePrice(61, 60, 0), 0u);
    // 64-bit arithmetic: no wrap for a large price per lot.
    EXPECT_EQ(ObstacleRechargePrice(240, 60, 5000000000ull), 20000000000ull);
}

TEST(ObstacleDropTimeTest, RefillOptionsParsedOrDefault)
{
    ObstacleRefillOption parsed[ObstacleMaxRefillOptions];
    struct Row
    {
        const char16_t* text;
        u32 count;
    };
    const Row rows[] = {
        {u"A,10,B,0", 0},                      // minutes of 0 discard the list
        {u"A,10,B", 0},                        // a name without minutes
        {u"A,1000000", 0},                     // too many minutes
        {u"Half,30,,Day,,1440,Week,10080", 3}, // runs of commas are one separator
        {u"a,1,b,2,c,3,d,4,e,5,f,6", 5},       // five at most
        {u"", 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ObstacleParseRefillOptions(r.text, parsed), r.count) << std::u16string(r.text).size();

    u32 n = ObstacleParseRefillOptions(u"Half,30,,Day,,1440,Week,10080", parsed);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(std::u16string(ObstacleRefillOptionAt(parsed, n, 1).name), u"Day");
    EXPECT_EQ(ObstacleRefillOptionAt(parsed, n, 1).minutes, 1440u);
    // Beyond the parsed ones: the default "1 hr".
    EXPECT_EQ(std::u16string(ObstacleRefillOptionAt(parsed, n, 3).name), u"1 hr");
    EXPECT_EQ(ObstacleRefillOptionAt(parsed, n, 3).minutes, 60u);

    n = ObstacleParseRefillOptions(u"A,10,B,0", parsed);
    const struct
    {
        const char16_t* name;
        u32 minutes;
    } defaults[] = {{u"1 hr", 60}, {u"4 hrs", 240}, {u"24 hrs", 1440}, {u"7 days", 10080}};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(std::u16string(ObstacleRefillOptionAt(parsed, n, i).name), defaults[i].name);
        EXPECT_EQ(ObstacleRefillOptionAt(parsed, n, i).minutes, defaults[i].minutes);
    }
}

TEST(ObstacleDropTimeTest, ReportMessageAndMinutes)
{
    EXPECT_EQ(ObstacleDropTimeMessageFor(false, 100000), ObstacleDropTimeMessage::SomeoneElses);
    EXPECT_EQ(ObstacleDropTimeMessageFor(true, 900 * 30 + 1), ObstacleDropTimeMessage::MinutesLeft);
    EXPECT_EQ(ObstacleDropTimeMessageFor(true, 900 * 30), ObstacleDropTimeMessage::AlmostExpired);
    // Whole minutes rounded to the nearest: 89 seconds are 1 minute, 90 seconds 2.
    EXPECT_EQ(ObstacleDropTimeMessageMinutes(89 * 30), 1u);
    EXPECT_EQ(ObstacleDropTimeMessageMinutes(90 * 30), 2u);
    EXPECT_EQ(ObstacleDropTimeMessageMinutes(885 * 30), 15u);
    EXPECT_EQ(ObstacleDropTimeMessageMinutes(-5), 0u);
}
