/*
 * Converts between seconds since 1970, struct tm and date texts with its own calendar arithmetic;
 * only TCompareTimes goes through the C library's local time. Day counts are the link:
 * DaysFromCivil turns a date into days, CivilFromDays reverses it, and UtcSeconds and TGmtime join
 * and split off the time of day. A text is parsed into six fields and then into seconds, while
 * printing seconds goes through a struct tm. The current time is the system's wall clock rounded
 * down to a whole second.
 */
#include "ZamtaText/GreenwichTime.h"

#include "Os/OsClock.h"
#include "UnicodeApi/StdlibU.h"

#include <cmath>
#include <cstring>

namespace {

// Days from 1970-01-01 to the given proleptic Gregorian date (month 1 to 12).
s64 DaysFromCivil(s64 y, s64 m, s64 d)
{
    // Years run from March here, so January and February belong to the year before and a leap day
    // falls at the year's end, where it shifts no other month.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Subtracting 399 makes the division round down for
    // negative years: -1 gives era -1 and yoe 399.
    const s64 era = (y >= 0 ? y : y - 399) / 400;
    const s64 yoe = y - era * 400;
    // Days since March 1. The 153 / 5 term adds up the month lengths: 0 for March, 31 for April,
    // 61 for May.
    const s64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const s64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01: for the latter era is 4 and doe
    // 135080, and 4 * 146097 + 135080 - 719468 is 0.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same eras and March years; the two must change together.
void CivilFromDays(s64 z, s64* year, int* month, int* day)
{
    z += 719468;
    const s64 era = (z >= 0 ? z : z - 146096) / 146097;
    const s64 doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. Day 1460 is the leap day that ends year 3:
    // (1460 - 1) / 365 is 3, where a plain division would give 4.
    const s64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const s64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const s64 mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = yoe + era * 400 + (*month <= 2);
}

// Division that rounds down where C++ rounds toward zero: -1 by 86400 is -1, not 0. Times before
// 1970 depend on it.
s64 FloorDiv(s64 a, s64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Seconds of a calendar time read as UTC; the fields may be out of range.
s64 UtcSeconds(s64 year, s64 month0, s64 day, s64 hour, s64 minute, s64 second)
{
    // Only the month needs bringing into range, because DaysFromCivil takes 1 to 12; the other
    // fields carry over through the sum. Month0 -1 becomes 11 of the year before. The year is
    // adjusted first, while month0 still has its old value.
    year += FloorDiv(month0, 12);
    month0 -= FloorDiv(month0, 12) * 12;
    return DaysFromCivil(year, month0 + 1, 1) * 86400 + (day - 1) * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace

s64 TUtcSeconds(s64 year, s64 month0, s64 day, s64 hour, s64 minute, s64 second)
{
    return UtcSeconds(year, month0, day, hour, minute, second);
}

namespace {

// Seconds within which every field of a calendar time fits an int.
constexpr double kMaxSeconds = 6.0e16;

const WChar* const kDays[] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
const WChar* const kMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

int Wrap(int v, int n)
{
    return ((v % n) + n) % n;
}

bool SecondsToTm(double seconds, struct tm* out)
{
    // Written as a negated "less than" so that NaN, which fails every comparison, is refused too.
    if (!(std::fabs(seconds) < kMaxSeconds))
        return false;
    TGmtime(static_cast<s64>(seconds), out);
    return true;
}

// Reads 1 to 9 decimal digits.
bool ReadNumber(const WChar*& p, s64* value)
{
    s64 v = 0;
    int n = 0;
    while (*p >= u'0' && *p <= u'9') {
        // Nine digits keep the sums in UtcSeconds far inside 64 bits.
        if (++n > 9)
            return false;
        v = v * 10 + (*p - u'0');
        ++p;
    }
    *value = v;
    return n > 0;
}

bool ReadExpected(const WChar*& p, WChar c)
{
    if (*p != c)
        return false;
    ++p;
    return true;
}

// The fields of a date text; false when it does not parse.
bool ParseDate(const WChar* text, s64 f[6])
{
    const WChar* p = text;
    // A text with a date alone means midnight.
    f[3] = f[4] = f[5] = 0;
    if (!ReadNumber(p, &f[0]) || !ReadExpected(p, u'-') || !ReadNumber(p, &f[1]) || !ReadExpected(p, u'-') ||
        !ReadNumber(p, &f[2]))
        return false;
    if (*p == 0)
        return true;
    if (!ReadExpected(p, u' ') || !ReadNumber(p, &f[3]) || !ReadExpected(p, u':') || !ReadNumber(p, &f[4]) ||
        !ReadExpected(p, u':') || !ReadNumber(p, &f[5]))
        return false;
    return *p == 0;
}

// Seconds of a date text. Out-of-range fields carry over, but a date beyond the seconds a double holds
// exactly (past the year 285,000,000) is refused, so that every accepted date prints back to itself.
bool ParseSeconds(const WChar* text, s64* seconds)
{
    s64 f[6];
    if (!ParseDate(text, f))
        return false;
    *seconds = UtcSeconds(f[0], f[1] - 1, f[2], f[3], f[4], f[5]);
    // No lower limit is needed, as the fields have no sign: "0-0-0" reaches back only to November
    // 30 of year -1.
    return *seconds <= (s64{1} << 53);
}

double NowWholeSeconds()
{
    return std::floor(OsWallClockSeconds());
}

}  // namespace

struct tm* TGmtime(s64 seconds, struct tm* out)
{
    // Rounding down keeps rest within 0 to 86399: second -1 is day -1 with rest 86399, which is
    // 1969-12-31 23:59:59.
    const s64 days = FloorDiv(seconds, 86400);
    const s64 rest = seconds - days * 86400;
    s64 year;
    int month, day;
    CivilFromDays(days, &year, &month, &day);
    std::memset(out, 0, sizeof *out);
    out->tm_year = static_cast<int>(year - 1900);
    out->tm_mon = month - 1;
    out->tm_mday = day;
    out->tm_hour = static_cast<int>(rest / 3600);
    out->tm_min = static_cast<int>(rest / 60 % 60);
    out->tm_sec = static_cast<int>(rest % 60);
    // The remainder is negative for days before -4, hence Wrap: day -5 gives -1, which becomes 6,
    // a Saturday.
    out->tm_wday = Wrap(static_cast<int>((days + 4) % 7), 7);  // 1970-01-01 was a Thursday
    out->tm_yday = static_cast<int>(days - DaysFromCivil(year, 1, 1));
    out->tm_isdst = 0;
    return out;
}

double TGetCurrentGreenwichTimeInSeconds()
{
    return NowWholeSeconds();
}

Result TGetCurrentGreenwichTime(struct tm* out)
{
    TGmtime(static_cast<s64>(NowWholeSeconds()), out);
    return Ok;
}

Result TCompareTimes(const struct tm* a, const struct tm* b, double* difference)
{
    struct tm ta;
    if (a)
        ta = *a;
    else
        TGetCurrentGreenwichTime(&ta);
    // Works on copies because mktime normalizes the struct it is given. The daylight flag comes
    // along from the caller and affects the conversion.
    struct tm tb = *b;
    const time_t sa = std::mktime(&ta);
    const time_t sb = std::mktime(&tb);
    if (sa == static_cast<time_t>(-1) || sb == static_cast<time_t>(-1))
        return Error;
    *difference = std::difftime(sa, sb);
    return Ok;
}

double TGetFirstSecondOfCurrentDayForGreenwichTime()
{
    const double now = NowWholeSeconds();
    // Takes off the seconds since midnight: 90000 - 3600 = 86400.
    return now - static_cast<double>(static_cast<s64>(now) - FloorDiv(static_cast<s64>(now), 86400) * 86400);
}

double TGetFirstSecondOfCurrentMonthForGreenwichTime()
{
    struct tm t;
    TGetCurrentGreenwichTime(&t);
    return static_cast<double>(UtcSeconds(t.tm_year + 1900LL, t.tm_mon, 1, 0, 0, 0));
}

Result TTimeToString(const struct tm* time, WChar* out, size_t size)
{
    SnprintfU(out, size, u"%d-%02d-%02d %02d:%02d:%02d", time->tm_year + 1900, time->tm_mon + 1, time->tm_mday,
              time->tm_hour, time->tm_min, time->tm_sec);
    return Ok;
}

Result TSecondsToString(double seconds, WChar* out, size_t size)
{
    struct tm t;
    if (!SecondsToTm(seconds, &t)) {
        // Leaves an empty text on Error, if there is room for one.
        if (size > 0)
            out[0] = 0;
        return Error;
    }
    return TTimeToString(&t, out, size);
}

Result TTimeToJavaScriptString(const struct tm* time, WChar* out, size_t size)
{
    // Wrap keeps the table indexes in range when the caller's fields are not normalized: weekday 7
    // prints as Sun.
    SnprintfU(out, size, u"%s %02d %s %d %02d:%02d:%02d GMT", kDays[Wrap(time->tm_wday, 7)], time->tm_mday,
              kMonths[Wrap(time->tm_mon, 12)], time->tm_year + 1900, time->tm_hour, time->tm_min, time->tm_sec);
    return Ok;
}

Result TSecondsToJavaScriptString(double seconds, WChar* out, size_t size)
{
    struct tm t;
    if (!SecondsToTm(seconds, &t)) {
        if (size > 0)
            out[0] = 0;
        return Error;
    }
    return TTimeToJavaScriptString(&t, out, size);
}

Result TStringToTime(const WChar* text, struct tm* out)
{
    // Going through seconds normalizes the fields and fills in the weekday and the day of the
    // year. On Error out is left untouched.
    s64 seconds;
    if (!ParseSeconds(text, &seconds))
        return Error;
    TGmtime(seconds, out);
    return Ok;
}

Result TStringToSeconds(const WChar* text, double* seconds)
{
    s64 value;
    if (!ParseSeconds(text, &value)) {
        *seconds = 0;
        return Error;
    }
    *seconds = static_cast<double>(value);
    return Ok;
}
