#include "ZamtaText/GreenwichTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <time.h>

namespace {

// Runs the test body under each of the time zones, restoring the previous zone after.
class ZoneTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        const char* old = std::getenv("TZ");
        hadTz_ = old != nullptr;
        if (old)
            oldTz_ = old;
        setenv("TZ", GetParam(), 1);
        tzset();
    }
    void TearDown() override
    {
        if (hadTz_)
            setenv("TZ", oldTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadTz_ = false;
    std::string oldTz_;
};

std::u16string Text(Result (*f)(double, WChar*, size_t), double s)
{
    WChar buf[64];
    EXPECT_EQ(Ok, f(s, buf, 64));
    return buf;
}

}  // namespace

TEST_P(ZoneTest, TextsAndParsingAreUtc)
{
    EXPECT_EQ(u"2009-02-13 23:31:30", Text(TSecondsToString, 1234567890.0));
    EXPECT_EQ(u"Fri 13 Feb 2009 23:31:30 GMT", Text(TSecondsToJavaScriptString, 1234567890.0));
    EXPECT_EQ(u"1970-01-01 00:00:00", Text(TSecondsToString, 0.0));
    EXPECT_EQ(u"Thu 01 Jan 1970 00:00:00 GMT", Text(TSecondsToJavaScriptString, 0.9));
    EXPECT_EQ(u"1969-12-31 23:59:59", Text(TSecondsToString, -1.0));

    struct Case
    {
        const WChar* text;
        double seconds;
    } cases[] = {
        {u"2009-02-13 23:31:30", 1234567890.0},
        {u"1970-01-01 00:00:00", 0.0},
        {u"1970-01-01", 0.0},
        {u"2009-03-08 02:30:00", 1236479400.0},  // inside New York's spring-forward gap
        {u"2009-11-01 01:30:00", 1257039000.0},  // inside New York's repeated hour
        {u"2009-10-04 02:15:00", 1254622500.0},  // inside Lord Howe's half-hour gap
        {u"2009-01-32", 1233446400.0},           // January 32 is February 1
        {u"2009-02-14 25:00:00", 1234659600.0},
        {u"2000-02-29 12:00:00", 951825600.0},
        {u"1969-12-31 23:59:59", -1.0},
    };
    for (const Case& c : cases) {
        double s = -12345;
        EXPECT_EQ(Ok, TStringToSeconds(c.text, &s)) << GetParam();
        EXPECT_EQ(c.seconds, s) << GetParam();
    }

    struct tm t;
    ASSERT_EQ(Ok, TStringToTime(u"2009-02-14", &t));
    EXPECT_EQ(109, t.tm_year);
    EXPECT_EQ(1, t.tm_mon);
    EXPECT_EQ(14, t.tm_mday);
    EXPECT_EQ(0, t.tm_hour);
    EXPECT_EQ(0, t.tm_isdst);
    ASSERT_EQ(Ok, TStringToTime(u"2009-03-08 02:30:00", &t));
    EXPECT_EQ(2, t.tm_hour) << "no local-time shift: " << GetParam();
    EXPECT_EQ(30, t.tm_min);
    ASSERT_EQ(Ok, TStringToTime(u"2009-01-32 13:05:07", &t));
    EXPECT_EQ(1, t.tm_mon);
    EXPECT_EQ(1, t.tm_mday);
    EXPECT_EQ(13, t.tm_hour);
    EXPECT_EQ(5, t.tm_min);
    EXPECT_EQ(7, t.tm_sec);
    WChar buf[64];
    TTimeToString(&t, buf, 64);
    EXPECT_EQ(std::u16string(u"2009-02-01 13:05:07"), buf);
    TTimeToJavaScriptString(&t, buf, 64);
    EXPECT_EQ(std::u16string(u"Sun 01 Feb 2009 13:05:07 GMT"), buf);
}

TEST_P(ZoneTest, CompareTimesAsLocalTimes)
{
    struct tm a, b;
    ASSERT_EQ(Ok, TStringToTime(u"2009-06-10 12:00:00", &a));
    ASSERT_EQ(Ok, TStringToTime(u"2009-06-10 10:30:00", &b));
    double d = 0;
    EXPECT_EQ(Ok, TCompareTimes(&a, &b, &d));
    EXPECT_EQ(5400.0, d);
    EXPECT_EQ(Ok, TCompareTimes(nullptr, &b, &d));
    EXPECT_GT(d, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Zones, ZoneTest,
                         ::testing::Values("UTC", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe"));

TEST(GreenwichTime, StringsThatDoNotParse)
{
    const WChar* bad[] = {u"2009-02-14T13:05:00", u"2009-02",          u"2009-02-14 13:05", u" 2009-02-14",
                          u"2009-02-14 ",         u"2009-02-14  13:05:00", u"-2009-01-01",    u"2009-+2-01",
                          u"1234567890-01-01",    u"",                 u"2009/02/14",       u"2009-02-14 13:05:00x",
                          u"2009-02-14 13:05:00 ", u"999999999-919-8", u"300000000-01-01"};
    for (const WChar* b : bad) {
        struct tm t;
        EXPECT_EQ(Error, TStringToTime(b, &t));
        double s = 5;
        EXPECT_EQ(Error, TStringToSeconds(b, &s));
        EXPECT_EQ(0.0, s);
    }
}

TEST(GreenwichTime, CalendarMatchesTheCLibrary)
{
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<s64> dist(-20000000000LL, 40000000000LL);
    for (int i = 0; i < 20000; ++i) {
        const s64 s = i < 10 ? (i - 5) * 86399LL : dist(rng);
        struct tm ours, theirs;
        TGmtime(s, &ours);
        const time_t tt = static_cast<time_t>(s);
        ASSERT_NE(nullptr, gmtime_r(&tt, &theirs));
        ASSERT_EQ(theirs.tm_year, ours.tm_year) << s;
        ASSERT_EQ(theirs.tm_mon, ours.tm_mon) << s;
        ASSERT_EQ(theirs.tm_mday, ours.tm_mday) << s;
        ASSERT_EQ(theirs.tm_hour, ours.tm_hour) << s;
        ASSERT_EQ(theirs.tm_min, ours.tm_min) << s;
        ASSERT_EQ(theirs.tm_sec, ours.tm_sec) << s;
        ASSERT_EQ(theirs.tm_wday, ours.tm_wday) << s;
        ASSERT_EQ(theirs.tm_yday, ours.tm_yday) << s;
        // Text and parse give the same second back.
        WChar text[64];
        ASSERT_EQ(Ok, TSecondsToString(static_cast<double>(s), text, 64));
        double back = 0;
        ASSERT_EQ(Ok, TStringToSeconds(text, &back));
        ASSERT_EQ(static_cast<double>(s), back);
    }
}

TEST(GreenwichTime, Now)
{
    const double now = TGetCurrentGreenwichTimeInSeconds();
    const double sys = static_cast<double>(std::time(nullptr));
    EXPECT_NEAR(sys, now, 2.0);
    EXPECT_EQ(now, static_cast<double>(static_cast<s64>(now)));
    const double day = TGetFirstSecondOfCurrentDayForGreenwichTime();
    EXPECT_EQ(0.0, std::fmod(day, 86400.0));
    EXPECT_LE(day, now);
    EXPECT_GT(day + 86400.0, now);
    const double month = TGetFirstSecondOfCurrentMonthForGreenwichTime();
    struct tm m, n;
    TGmtime(static_cast<s64>(month), &m);
    TGetCurrentGreenwichTime(&n);
    EXPECT_EQ(1, m.tm_mday);
    EXPECT_EQ(0, m.tm_hour + m.tm_min + m.tm_sec);
    EXPECT_EQ(n.tm_mon, m.tm_mon);
    EXPECT_EQ(n.tm_year, m.tm_year);
    WChar buf[8];
    EXPECT_EQ(Error, TSecondsToString(1e300, buf, 8));
    EXPECT_EQ(0, buf[0]);
}

TEST(GreenwichTime, DistantDatePrintsBackExactly)
{
    double s = 0;
    ASSERT_EQ(Ok, TStringToSeconds(u"285000000-12-31 23:59:59", &s));
    WChar text[64];
    ASSERT_EQ(Ok, TSecondsToString(s, text, 64));
    EXPECT_EQ(std::u16string(u"285000000-12-31 23:59:59"), std::u16string(text));
}
