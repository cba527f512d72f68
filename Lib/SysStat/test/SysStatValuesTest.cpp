/*
 * Checks the arithmetic behind named values: additions go in under a clock moved by hand, and the
 * statistics are read back by name. The last argument of a read picks the map: null means the live
 * values of the object, a record means the map inside that record. Names come into being at first
 * use and stay after a reset. Because intervals and dv/dt come from the clock, the sleeps between
 * additions are part of the expected results.
 */
#include "SysStatTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

TEST(SysStatValues, TwoAdditionsOneSecondApart)
{
    OwnSysStat s;
    s.values->addValue("load", 5);
    s.clock.sleep(1.0);
    s.values->addValue("load", 3);

    EXPECT_EQ(s.values->valueCount("load", nullptr), 2u);
    EXPECT_EQ(s.values->lastValue("load", nullptr), 3);
    EXPECT_EQ(s.values->valueSum("load", nullptr), 8);
    EXPECT_EQ(s.values->minValue("load", nullptr), 0);  // minima start at 0
    EXPECT_EQ(s.values->maxValue("load", nullptr), 5);
    EXPECT_EQ(s.values->valueMean("load", nullptr), 4);
    // Mean of the squares less the square of the mean: (25 + 9) / 2 - 4 * 4 = 1.
    EXPECT_EQ(s.values->valueStdDev("load", nullptr), 1);
    // An interval is the elapsed time plus 0.000001, so two additions at the same clock reading
    // still leave dv/dt a divisor other than 0.
    EXPECT_NEAR(s.values->lastInterval("load", nullptr), 1.000001, 1e-9);
    EXPECT_NEAR(s.values->lastDvDt("load", nullptr), -2.0 / 1.000001, 1e-9);
    EXPECT_NEAR(s.values->maxInterval("load", nullptr), 100.000001, 1e-9);  // the first addition counts from 0
    EXPECT_NEAR(s.values->intervalMean("load", nullptr), (100.000001 + 1.000001) / 2, 1e-9);
    // The first addition is measured from value 0 at time 0, and the clock starts at 100: (5 - 0)
    // / 100.000001.
    EXPECT_NEAR(s.values->maxDvDt("load", nullptr), 5 / 100.000001, 1e-12);
    EXPECT_NEAR(s.values->minDvDt("load", nullptr), -2.0 / 1.000001, 1e-9);
    EXPECT_EQ(s.values->numValues(nullptr), 1);
}

TEST(SysStatValues, ReportKindsSelectTheirStatistic)
{
    OwnSysStat s;
    // The negative number in the middle moves the minimum below its start value of 0 and gives
    // dv/dt both signs.
    const double xs[] = {4, -2, 7};
    for (double x : xs) {
        s.values->addValue("v", x);
        s.clock.sleep(0.5);
    }
    PixSysStatValues* v = s.values;
    const char* n = "v";
    // The position in this table is the kind number, so a new kind has to be added at the place
    // its number demands.
    const struct
    {
        const char* name;
        double expected;
    } kinds[] = {
        {"Last Value", v->lastValue(n, nullptr)},
        {"Count", 3},
        {"Sum of Values", v->valueSum(n, nullptr)},
        {"Minimum Value", v->minValue(n, nullptr)},
        {"Maximum Value", v->maxValue(n, nullptr)},
        {"Value Standard Deviation", v->valueStdDev(n, nullptr)},
        {"Mean of Values", v->valueMean(n, nullptr)},
        {"Last Interval", v->lastInterval(n, nullptr)},
        {"Minimum Interval", v->minInterval(n, nullptr)},
        {"Maximum Interval", v->maxInterval(n, nullptr)},
        {"Interval Standard Deviation", v->intervalStdDev(n, nullptr)},
        {"Mean Interval", v->intervalMean(n, nullptr)},
        {"Last dv/dt", v->lastDvDt(n, nullptr)},
        {"Minimum dv/dt", v->minDvDt(n, nullptr)},
        {"Maximum dv/dt", v->maxDvDt(n, nullptr)},
        {"dv/dt Standard Deviation", v->dvDtStdDev(n, nullptr)},
        {"Mean dv/dt", v->dvDtMean(n, nullptr)},
    };
    // A name whose kind was not set reports kind 0, its last value.
    EXPECT_EQ(v->reportKind(n, nullptr), 0);
    for (int k = 0; k < static_cast<int>(std::size(kinds)); ++k) {
        v->setReportKind(n, k);
        EXPECT_STREQ(v->reportKindName(n, nullptr), kinds[k].name);
        EXPECT_EQ(v->reportValue(n, nullptr), kinds[k].expected) << kinds[k].name;
    }
    // Independent checks of a few of them.
    EXPECT_EQ(v->valueSum(n, nullptr), 9);
    EXPECT_EQ(v->minValue(n, nullptr), -2);
    // 69 / 3 - 3 * 3 = 14, worked out here without the reading methods.
    EXPECT_DOUBLE_EQ(v->valueStdDev(n, nullptr), (16 + 4 + 49) / 3.0 - 9.0);
    // 17 is the table's length, so the first number past the last kind, and -1 lies just before
    // the first. Setting them is accepted; the reads answer with 0 and an error name.
    for (int k : {17, -1}) {
        v->setReportKind(n, k);
        EXPECT_EQ(v->reportValue(n, nullptr), 0);
        EXPECT_STREQ(v->reportKindName(n, nullptr), "Internal Error");
    }
}

TEST(SysStatValues, AddToLastValueTagsAndResets)
{
    OwnSysStat s;
    // Returns the last value from before the addition: 0 for a new name, then 1, while the stored
    // value becomes 1 + 2.5 = 3.5.
    EXPECT_EQ(s.values->addToLastValue("c", 1), 0);
    EXPECT_EQ(s.values->lastValue("c", nullptr), 1);
    EXPECT_EQ(s.values->addToLastValue("c", 2.5), 1);
    EXPECT_EQ(s.values->lastValue("c", nullptr), 3.5);
    s.values->setValueTag("c", -7);
    EXPECT_EQ(s.values->valueTag("c", nullptr), -7);

    s.values->addValue("d", 9);
    // Resetting one name clears its count and tag and leaves "d" as it was; null resets all names.
    s.values->resetValues("c");
    EXPECT_EQ(s.values->valueCount("c", nullptr), 0u);
    EXPECT_EQ(s.values->valueTag("c", nullptr), 0);
    EXPECT_EQ(s.values->valueCount("d", nullptr), 1u);
    s.values->resetValues(nullptr);
    EXPECT_EQ(s.values->valueCount("d", nullptr), 0u);
    EXPECT_EQ(s.values->numValues(nullptr), 2);  // zeroed, never removed
    // With count 0 the mean and deviation are 0, not the result of a division by zero.
    EXPECT_EQ(s.values->valueMean("d", nullptr), 0);
    EXPECT_EQ(s.values->dvDtStdDev("d", nullptr), 0);
}

TEST(SysStatValues, NthValueNameAndReadsOfRecords)
{
    OwnSysStat s;
    // Added out of order on purpose: the index follows the sorted names, so 0 is "alpha" and not
    // "beta".
    s.values->addValue("beta", 1);
    s.values->addValue("alpha", 1);
    s.values->addValue("gamma", 1);
    char buffer[16] = "xxxx";
    EXPECT_EQ(s.values->nthValueName(0, buffer, sizeof buffer, nullptr), 0);
    EXPECT_STREQ(buffer, "alpha");
    EXPECT_EQ(s.values->nthValueName(2, buffer, sizeof buffer, nullptr), 0);
    EXPECT_STREQ(buffer, "gamma");
    // Past the end the result is 1 and the buffer is emptied, so an old name cannot be taken for a
    // new one.
    EXPECT_EQ(s.values->nthValueName(3, buffer, sizeof buffer, nullptr), 1);
    EXPECT_STREQ(buffer, "");
    // A buffer that is too small gives 3; five bytes hold the four letters and the terminator.
    EXPECT_EQ(s.values->nthValueName(1, buffer, 4, nullptr), 3);  // "beta" needs 5 bytes
    EXPECT_EQ(s.values->nthValueName(1, buffer, 5, nullptr), 0);
    EXPECT_STREQ(buffer, "beta");

    SYSPROCSTAT record;
    std::memset(&record, 0, sizeof record);
    // Filled again so that the empty string below proves the call wrote to it.
    std::strcpy(buffer, "left");
    // A zeroed record has no map, which counts as no values.
    EXPECT_EQ(s.values->numValues(&record), 0);
    EXPECT_EQ(s.values->nthValueName(0, buffer, sizeof buffer, &record), 1);  // no map
    EXPECT_STREQ(buffer, "");

    s.stat->getProcStats(&record);
    EXPECT_EQ(s.values->numValues(&record), 3);
    s.values->addValue("alpha", 10);  // the record holds a copy
    EXPECT_EQ(s.values->valueCount("alpha", &record), 1u);
    EXPECT_EQ(s.values->valueCount("alpha", nullptr), 2u);
    // A read of a missing name creates it in the map read, not in the other.
    EXPECT_EQ(s.values->lastValue("delta", &record), 0);
    // Three copied names plus "delta" make four.
    EXPECT_EQ(s.values->numValues(&record), 4);
    EXPECT_EQ(s.values->numValues(nullptr), 3);
    s.stat->clearProcStats(&record);
    // Clearing sets the pointer to null, so the record can be read again like a zeroed one.
    EXPECT_EQ(record.values, nullptr);
    EXPECT_EQ(s.values->numValues(&record), 0);
}

}  // namespace
