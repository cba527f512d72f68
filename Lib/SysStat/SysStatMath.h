// Derived statistics of a value entry.
#pragma once

#include "SysStat/SysStatRecords.h"

inline double SysStatMean(double sum, u32 count)
{
    return count == 0 ? 0.0 : sum / count;
}

// (sum of squares / count) - (sum / count)^2, without a square root.
inline double SysStatSpread(double sumSquares, double sum, u32 count)
{
    if (count == 0)
        return 0.0;
    const double mean = sum / count;
    return sumSquares / count - mean * mean;
}

// The statistic of the entry's report kind; 0 for an unknown kind.
double SysStatReportValueOf(const SysStatValue& v);
