// UTC time as numbers and texts. Seconds count from 1970-01-01 00:00 UTC and are held in doubles
// with whole values; calendar times are the C library's struct tm.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

#include <ctime>

// The UTC calendar time of seconds into out (weekday and day of the year too); returns out.
ZAMTA_KERNEL_API struct tm* TGmtime(s64 seconds, struct tm* out);
// Seconds since 1970 of a calendar time read as UTC (month0 from 0; fields may be out of range).
ZAMTA_KERNEL_API s64 TUtcSeconds(s64 year, s64 month0, s64 day, s64 hour, s64 minute, s64 second);

ZAMTA_KERNEL_API double TGetCurrentGreenwichTimeInSeconds();
ZAMTA_KERNEL_API Result TGetCurrentGreenwichTime(struct tm* out);
// a - b in seconds, both read as local calendar times (a null: the current UTC calendar time).
// Error when either does not convert.
ZAMTA_KERNEL_API Result TCompareTimes(const struct tm* a, const struct tm* b, double* difference);
// Seconds of today's 00:00:00 UTC, and of the first day of this month at 00:00:00 UTC.
ZAMTA_KERNEL_API double TGetFirstSecondOfCurrentDayForGreenwichTime();
ZAMTA_KERNEL_API double TGetFirstSecondOfCurrentMonthForGreenwichTime();

// "YYYY-MM-DD hh:mm:ss" of a calendar time, or of the UTC time of seconds (truncated).
ZAMTA_KERNEL_API Result TTimeToString(const struct tm* time, WChar* out, size_t size);
ZAMTA_KERNEL_API Result TSecondsToString(double seconds, WChar* out, size_t size);
// "Fri 13 Feb 2009 23:31:30 GMT" (English names) of a calendar time, or of the UTC time of seconds.
ZAMTA_KERNEL_API Result TTimeToJavaScriptString(const struct tm* time, WChar* out, size_t size);
ZAMTA_KERNEL_API Result TSecondsToJavaScriptString(double seconds, WChar* out, size_t size);

// Reads "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss" (decimal numbers of up to nine digits; nothing else
// before, between or after). Out-of-range fields carry over (January 32 is February 1); the
// daylight flag is 0. Error for any other text.
ZAMTA_KERNEL_API Result TStringToTime(const WChar* text, struct tm* out);
// The same text read as UTC, in seconds; Error (and 0) when it does not parse.
ZAMTA_KERNEL_API Result TStringToSeconds(const WChar* text, double* seconds);
