/*
 * Converts paid minutes to world steps and back, and derives the reminder, the duration text, the
 * refill options and the price from them. The functions keep no state: those that depend on time
 * take the current step or the steps left, so the caller supplies the clock. Minutes left are cut
 * to whole minutes, while the minutes of a message are rounded.
 */
#include "Obstacle/ObstacleDropTime.h"

#include "UnicodeApi/StdlibU.h"

ObstacleRetrievePlan ObstaclePlanRetrieve(s64 retrieveStep, s64 now)
{
    ObstacleRetrievePlan plan;
    // A step already reached gives the empty plan: 0 minutes and no reminder.
    if (retrieveStep <= now)
        return plan;
    const double seconds = static_cast<double>(retrieveStep - now) * (1.0 / 30.0);
    // 36000 steps are 1200 seconds: 20 minutes, with the reminder due in 315 seconds. 9000 steps
    // are 300 seconds: 5 minutes and no reminder.
    plan.minutes = static_cast<u32>(seconds / 60.0);
    if (seconds > ObstacleReminderSeconds) {
        plan.reminder = true;
        plan.reminderDelaySeconds = seconds - ObstacleReminderSeconds;
    }
    return plan;
}

s64 ObstacleDropRetrieveStep(s64 now, u32 minutes)
{
    return now + static_cast<s64>(static_cast<double>(minutes) * 60.0 * 30.0) + ObstacleRetrieveGraceSteps;
}

s64 ObstacleSetMinutesRetrieveStep(s64 now, u32 minutes)
{
    // Unlike a drop, this adds no grace: 5 minutes give now + 9000, where a drop gives now + 9300.
    return now + static_cast<s64>(static_cast<double>(minutes) * 1800.0);
}

s64 ObstacleStepsRemaining(bool carried, u32 dropMinutesRemaining, s64 dropPaidThrough, s64 now)
{
    if (carried)
        return static_cast<s64>(static_cast<double>(dropMinutesRemaining) * 60.0 * 30.0) + ObstacleStepsPerSecond;
    const s64 left = dropPaidThrough - now;
    return left > 0 ? left : 0;
}

u32 ObstacleMinutesRemaining(bool portableZone, bool funSpot, s64 stepsRemaining)
{
    if (!portableZone)
        return 0;
    if (!funSpot)
        return 100;
    // The part of a minute is dropped: 3599 steps are 119 whole seconds and give 1.
    return static_cast<u32>(stepsRemaining / ObstacleStepsPerSecond / 60);
}

namespace {

const WChar* Plural(u32 n)
{
    return n == 1 ? u"" : u"s";
}

}  // namespace

void ObstacleFormatDuration(u32 minutes, WChar* out, u32 length)
{
    if (out == nullptr || length == 0)
        return;
    if (minutes >= ObstacleMinutesInYear) {
        SnprintfU(out, length, u"%s", u"more than one year");
        return;
    }
    // 1565 minutes split into 1 day, 2 hours and 5 minutes. Smaller units are printed even when
    // zero, so 1440 reads "1 day 0 hours 0 minutes".
    const u32 days = minutes / 1440;
    const u32 hours = minutes % 1440 / 60;
    const u32 mins = minutes % 60;
    if (days > 0)
        SnprintfU(out, length, u"%d day%s %d hour%s %d minute%s", static_cast<int>(days), Plural(days),
                  static_cast<int>(hours), Plural(hours), static_cast<int>(mins), Plural(mins));
    else if (hours > 0)
        SnprintfU(out, length, u"%d hour%s %d minute%s", static_cast<int>(hours), Plural(hours),
                  static_cast<int>(mins), Plural(mins));
    else
        SnprintfU(out, length, u"%d minute%s", static_cast<int>(mins), Plural(mins));
}

u64 ObstacleRechargePrice(u32 minutes, u32 lotSize, u64 pricePerLot)
{
    if (lotSize == 0)
        return 0;
    // Widened before multiplying, so that the product cannot overflow 32 bits. 90 minutes at 5 per
    // lot of 60 are 450 / 60 = 7 with a remainder, so the price is 8.
    const u64 total = static_cast<u64>(minutes) * pricePerLot;
    return total / lotSize + (total % lotSize != 0 ? 1 : 0);
}

namespace {

constexpr u32 kMaxRefillText = 256;
constexpr u64 kRefillMinutesBound = 1000000;

struct DefaultOption
{
    const WChar* name;
    u32 minutes;
};
const DefaultOption kDefaults[4] = {{u"1 hr", 60}, {u"4 hrs", 240}, {u"24 hrs", 1440}, {u"7 days", 10080}};

// The next comma-separated token of text from *at (runs of commas are one separator), or null.
const WChar* NextToken(WChar* text, u32* at)
{
    u32 i = *at;
    while (text[i] == u',')
        ++i;
    if (text[i] == 0) {
        *at = i;
        return nullptr;
    }
    const u32 start = i;
    while (text[i] != 0 && text[i] != u',')
        ++i;
    // The comma is overwritten to end the token, which is why the parser works on its own copy of
    // the text.
    if (text[i] != 0)
        text[i++] = 0;
    *at = i;
    return text + start;
}

}  // namespace

u32 ObstacleParseRefillOptions(const WChar* text, ObstacleRefillOption out[ObstacleMaxRefillOptions])
{
    if (text == nullptr)
        return 0;
    WChar copy[kMaxRefillText];
    SnprintfU(copy, kMaxRefillText, u"%s", text);
    u32 at = 0;
    u32 count = 0;
    while (count < ObstacleMaxRefillOptions) {
        const WChar* name = NextToken(copy, &at);
        if (name == nullptr)
            break;
        const WChar* minutesText = NextToken(copy, &at);
        // Entries already written to out stay there, so the caller must go by the count.
        if (minutesText == nullptr)
            return 0;
        const u64 minutes = StrtoullU(minutesText, nullptr, 10);
        // The bound is checked on 64 bits, before the value is narrowed to u32.
        if (minutes == 0 || minutes >= kRefillMinutesBound)
            return 0;
        SnprintfU(out[count].name, ObstacleRefillNameSize, u"%s", name);
        out[count].minutes = static_cast<u32>(minutes);
        ++count;
    }
    return count;
}

ObstacleRefillOption ObstacleRefillOptionAt(const ObstacleRefillOption* parsed, u32 count, u32 index)
{
    if (count > 0 && index < count)
        return parsed[index];
    // The other defaults apply only when nothing was parsed: with 3 parsed options, index 3 gives
    // "1 hr" and not "7 days".
    const DefaultOption& d = kDefaults[count == 0 && index < 4 ? index : 0];
    ObstacleRefillOption o;
    SnprintfU(o.name, ObstacleRefillNameSize, u"%s", d.name);
    o.minutes = d.minutes;
    return o;
}

ObstacleDropTimeMessage ObstacleDropTimeMessageFor(bool reminder, s64 stepsLeft)
{
    if (!reminder)
        return ObstacleDropTimeMessage::SomeoneElses;
    // More than 900 seconds left.
    return stepsLeft > 900 * ObstacleStepsPerSecond ? ObstacleDropTimeMessage::MinutesLeft
                                                     : ObstacleDropTimeMessage::AlmostExpired;
}

u32 ObstacleDropTimeMessageMinutes(s64 stepsLeft)
{
    if (stepsLeft < 0)
        stepsLeft = 0;
    const double seconds = static_cast<double>(stepsLeft) / 30.0;
    // Rounds to the nearest minute: 2700 steps are 90 seconds and give 2, 2699 steps give 1.
    return static_cast<u32>((seconds + 30.0) / 60.0);
}
