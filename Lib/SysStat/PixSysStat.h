// The process-wide statistics object: named value statistics, process and system snapshots and
// their texts (a machine-readable block followed by an HTML page).
//
//     GetSysStatValues()->addValue("visible", 12);
//     SYSPROCSTAT rec = {};
//     GetSysStat()->getProcStats(&rec);
//     GetSysStat()->procStatsText()->procStatsToText(&rec, out, size);
//     GetSysStat()->clearProcStats(&rec);
//
// Values are recorded and read on the main thread; nothing is locked.
#pragma once

#include "SysStat/SysStatRecords.h"
#include "ZamtaBase/ZamtaBase.h"

class PiTimeClock;

// Reads of a name that does not exist create the entry (all zeros) in the map read: the record's
// map when a record is given, else the live values.
class PixSysStatValues
{
public:
    // Zeroes that value's statistics (creating it), or with null every live value.
    virtual void resetValues(const char* name) = 0;
    virtual void addValue(const char* name, double value) = 0;
    // addValue(name, last value + delta); returns the previous last value.
    virtual double addToLastValue(const char* name, double delta) = 0;
    virtual void setReportKind(const char* name, int kind) = 0;
    virtual int numValues(SYSPROCSTAT* record) = 0;
    // Copies the index-th name (name order) into buffer: 0 done; 1 no such value or no map (the
    // buffer is emptied); 3 when the buffer cannot hold the name and its terminator.
    virtual int nthValueName(int index, char* buffer, int size, SYSPROCSTAT* record) = 0;
    virtual u32 valueCount(const char* name, SYSPROCSTAT* record) = 0;
    virtual int reportKind(const char* name, SYSPROCSTAT* record) = 0;
    // "Last Value", "Count", ... or "Internal Error" for an unknown kind.
    virtual const char* reportKindName(const char* name, SYSPROCSTAT* record) = 0;
    // The statistic of the value's report kind; 0 for an unknown kind.
    virtual double reportValue(const char* name, SYSPROCSTAT* record) = 0;
    virtual void setValueTag(const char* name, int tag) = 0;
    virtual int valueTag(const char* name, SYSPROCSTAT* record) = 0;
    virtual double lastValue(const char* name, SYSPROCSTAT* record) = 0;
    virtual double valueSum(const char* name, SYSPROCSTAT* record) = 0;
    virtual double minValue(const char* name, SYSPROCSTAT* record) = 0;
    virtual double maxValue(const char* name, SYSPROCSTAT* record) = 0;
    // Spreads are (sum of squares / count) - (sum / count)^2, without a square root; spreads and
    // means are 0 when the count is 0.
    virtual double valueStdDev(const char* name, SYSPROCSTAT* record) = 0;
    virtual double valueMean(const char* name, SYSPROCSTAT* record) = 0;
    virtual double lastInterval(const char* name, SYSPROCSTAT* record) = 0;
    virtual double minInterval(const char* name, SYSPROCSTAT* record) = 0;
    virtual double maxInterval(const char* name, SYSPROCSTAT* record) = 0;
    virtual double intervalStdDev(const char* name, SYSPROCSTAT* record) = 0;
    virtual double intervalMean(const char* name, SYSPROCSTAT* record) = 0;
    virtual double lastDvDt(const char* name, SYSPROCSTAT* record) = 0;
    virtual double minDvDt(const char* name, SYSPROCSTAT* record) = 0;
    virtual double maxDvDt(const char* name, SYSPROCSTAT* record) = 0;
    virtual double dvDtStdDev(const char* name, SYSPROCSTAT* record) = 0;
    virtual double dvDtMean(const char* name, SYSPROCSTAT* record) = 0;

protected:
    ~PixSysStatValues() = default;
};

// Text of process statistics.
class PixProcStatsText
{
public:
    // Writes the block and the page into out (size characters, terminator included); the
    // characters written. The text is cut when out is full.
    virtual int procStatsToText(SYSPROCSTAT* record, WChar* out, int size) = 0;
    // 0, or -1 when the block's begin marker, its record line or its count line is missing or
    // malformed, or fewer value lines than counted follow (values read so far stay).
    virtual int parseProcStats(const char* text, SYSPROCSTAT* record) = 0;
    virtual void clearProcStats(SYSPROCSTAT* record) = 0;

protected:
    ~PixProcStatsText() = default;
};

// Text of system statistics.
class PixSysStatsText
{
public:
    virtual int sysStatsToText(SYSSTAT* record, WChar* out, int size) = 0;
    // 0, or -1 (fields read so far stay).
    virtual int parseSysStats(const char* text, SYSSTAT* record) = 0;

protected:
    ~PixSysStatsText() = default;
};

// Answers the cluster id shown in process statistics.
class PixSysStatClusterIdSource
{
public:
    virtual const WChar* clusterId() = 0;

protected:
    ~PixSysStatClusterIdSource() = default;
};

class PixSysStat
{
public:
    virtual PixSysStatsText* sysStatsText() = 0;
    virtual PixProcStatsText* procStatsText() = 0;
    // Fills a cleared record with a snapshot of the machine. Ends the process with exit code 1
    // when a disk-free threshold is set and the free space is below it.
    virtual void getLocalSystemStats(SYSSTAT* record) = 0;
    // Replaces the record's values with a copy of the live values and fills its version, cluster
    // id and state.
    virtual void getProcStats(SYSPROCSTAT* record) = 0;
    // Frees the record's value map.
    virtual void clearProcStats(SYSPROCSTAT* record) = 0;
    // The folder whose file system is measured, and the threshold in MB (0 disables the check).
    virtual void setDiskFreeThreshold(const char* directory, u32 thresholdMb) = 0;
    virtual void setClusterIdSource(PixSysStatClusterIdSource* source) = 0;
    // Builds the process description from the installation's version file and the size of the
    // program's executable.
    virtual void setProgramPath(const char* path) = 0;
    // The clock of value times and snapshot rates; null selects the default clock.
    virtual void setTimeClock(PiTimeClock* clock) = 0;
    virtual PixSysStatValues* sysStatValues() = 0;

protected:
    ~PixSysStat() = default;
};

// The process-wide object, made on first use (in the system domain) and never destroyed.
ZAMTA_KERNEL_API PixSysStat* GetSysStat();
ZAMTA_KERNEL_API PixSysStatValues* GetSysStatValues();

// An independent object with its own values and swap history; release with DeleteSysStat.
ZAMTA_KERNEL_API PixSysStat* NewSysStat();
ZAMTA_KERNEL_API void DeleteSysStat(PixSysStat* stat);

// The texts, also reachable through the faces.
ZAMTA_KERNEL_API int SysStatProcStatsToText(const SYSPROCSTAT* record, WChar* out, int size);
ZAMTA_KERNEL_API int SysStatParseProcStats(const char* text, SYSPROCSTAT* record);
ZAMTA_KERNEL_API int SysStatSysStatsToText(const SYSSTAT* record, WChar* out, int size);
ZAMTA_KERNEL_API int SysStatParseSysStats(const char* text, SYSSTAT* record);
// Frees the record's value map.
ZAMTA_KERNEL_API void SysStatClearProcStats(SYSPROCSTAT* record);
// The name of a report kind ("Internal Error" for an unknown one).
ZAMTA_KERNEL_API const char* SysStatReportKindName(int kind);
