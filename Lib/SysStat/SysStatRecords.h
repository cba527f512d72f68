// Records of the statistics object: value statistics, process statistics ("SYSPROCSTAT") and
// system statistics ("SYSSTAT"). Records belong to their callers, who clear them before filling.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <map>
#include <string>

// Running statistics of one named value. A new entry is all zeros, so minima and maxima start
// at 0.
struct SysStatValue
{
    u32 count;
    s32 reportKind;
    double lastTime;
    s32 tag;
    double lastValue, sum, sumSquares, minValue, maxValue;
    double lastInterval, intervalSum, intervalSumSquares, minInterval, maxInterval;
    double lastDvDt, dvDtSum, dvDtSumSquares, minDvDt, maxDvDt;
};

// Value statistics by name, in byte order of the names (allocation type name "strMap").
using SysStatValueMap = std::map<std::string, SysStatValue>;

// Report kinds: which statistic represents a value in reports.
enum SysStatReportKind
{
    SysStatLastValue = 0,
    SysStatCount = 1,
    SysStatSumOfValues = 2,
    SysStatMinimumValue = 3,
    SysStatMaximumValue = 4,
    SysStatValueStdDev = 5,
    SysStatMeanOfValues = 6,
    SysStatLastInterval = 7,
    SysStatMinimumInterval = 8,
    SysStatMaximumInterval = 9,
    SysStatIntervalStdDev = 10,
    SysStatMeanInterval = 11,
    SysStatLastDvDt = 12,
    SysStatMinimumDvDt = 13,
    SysStatMaximumDvDt = 14,
    SysStatDvDtStdDev = 15,
    SysStatMeanDvDt = 16,
};

struct SYSPROCSTAT
{
    char name[81];
    char version[81];
    char clusterId[81];
    s32 processId;
    s32 priority;
    s32 openFiles;
    char state;
    u32 minorFaults;
    u32 majorFaults;
    u32 userTime;    // hundredths of a second
    u32 systemTime;  // hundredths of a second
    u32 vmSize;      // bytes
    u32 systemHeapSize;
    u32 fidHeapSize;
    u32 residentSetSize;  // pages
    u32 pendingSignals;
    SysStatValueMap* values;  // owned; freed by clearProcStats
};

constexpr int SysStatMaxInterrupts = 17;
constexpr int SysStatMaxInterfaces = 6;
constexpr int SysStatMaxConnections = 128;
// Bytes of the names of interrupts and network interfaces, terminator included.
constexpr int SysStatNameSize = 32;

struct SysStatInterrupt
{
    char name[SysStatNameSize];
    u32 number;
    u32 count;
};

struct SysStatInterface
{
    char name[SysStatNameSize];
    u64 inBytes, inPackets, inDropped, inErrors;
    u64 outBytes, outPackets, outDropped, outErrors;
    u64 collisions;
};

struct SysStatConnection
{
    u32 localAddr;  // the kernel's address value: first octet in the low byte
    u16 localPort;
    u32 peerAddr;
    u16 peerPort;
    u32 state;
};

struct SYSSTAT
{
    char cpuType[80];
    double cpuSpeed;  // MHz
    s32 interruptCount;
    SysStatInterrupt interrupts[SysStatMaxInterrupts];
    double load1, load5, load15;
    u32 blocksIn, blocksOut, swapIn, swapOut;  // per second
    u32 freeDisk;                              // MB
    u64 totalMemory, freeMemory, sharedMemory, totalSwap, freeSwap, bufferMemory;  // bytes
    u32 interfaceCount;
    SysStatInterface interfaces[SysStatMaxInterfaces];
    u32 tcpTotal;
    u32 tcpListed;
    SysStatConnection connections[SysStatMaxConnections];
    double uptime;
    u32 userTime, systemTime, niceTime, idleTime;
};
