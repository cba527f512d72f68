#include "SysStat/PixSysStat.h"
#include "SysStat/SysStatMath.h"
#include "SysStat/SysStatScan.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Os/OsFile.h"
#include "Os/OsProcess.h"
#include "Os/OsSysFiles.h"
#include "Platform/Platform.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaProcessApi/ZamtaVersion.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

static LogFacilityHandle sLog(u"SysStat");

namespace {

// Bytes read of the larger information files.
constexpr size_t kInterruptsBytes = 256 * 1024;
constexpr size_t kVmstatBytes = 64 * 1024;
constexpr size_t kStatBytes = 64 * 1024;
// "/proc/stat" is searched for the swap and page lines in its first 2048 bytes.
constexpr size_t kStatSwapBytes = 2048 + 1;

// Wide text as Latin-1 bytes (others become "?"), at most max bytes, into out (max + 1 bytes).
void Narrow(const WChar* text, char* out, size_t max)
{
    size_t i = 0;
    for (; text && text[i] && i < max; ++i)
        out[i] = text[i] < 256 ? static_cast<char>(text[i]) : '?';
    out[i] = 0;
}

// Copies at most size - 1 bytes of text and a terminator.
void CopyText(char* out, size_t size, const char* text)
{
    if (size == 0)
        return;
    const size_t n = text ? strnlen(text, size - 1) : 0;
    if (n > 0)
        std::memcpy(out, text, n);
    out[n] = 0;
}

u32 Saturate32(u64 v)
{
    return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(v);
}

class SysStatObject final : public PixSysStat,
                            public PixSysStatValues,
                            public PixProcStatsText,
                            public PixSysStatsText
{
public:
    SysStatObject() { CopyText(description_, sizeof description_, "unknown"); }

    // --- PixSysStat ---
    PixSysStatsText* sysStatsText() override { return this; }
    PixProcStatsText* procStatsText() override { return this; }
    void getLocalSystemStats(SYSSTAT* record) override;
    void getProcStats(SYSPROCSTAT* record) override;
    void clearProcStats(SYSPROCSTAT* record) override
    {
        FidInnerScope domain(this);
        SysStatClearProcStats(record);
    }
    void setDiskFreeThreshold(const char* directory, u32 thresholdMb) override
    {
        FidInnerScope domain(this);
        CopyText(diskDirectory_, sizeof diskDirectory_, directory);
        diskThresholdMb_ = thresholdMb;
    }
    void setClusterIdSource(PixSysStatClusterIdSource* source) override { clusterIdSource_ = source; }
    void setProgramPath(const char* path) override;
    void setTimeClock(PiTimeClock* clock) override { clock_ = clock; }
    PixSysStatValues* sysStatValues() override { return this; }

    // --- PixProcStatsText / PixSysStatsText ---
    int procStatsToText(SYSPROCSTAT* record, WChar* out, int size) override
    {
        FidInnerScope domain(this);
        return SysStatProcStatsToText(record, out, size);
    }
    int parseProcStats(const char* text, SYSPROCSTAT* record) override
    {
        FidInnerScope domain(this);
        return SysStatParseProcStats(text, record);
    }
    int sysStatsToText(SYSSTAT* record, WChar* out, int size) override
    {
        FidInnerScope domain(this);
        return SysStatSysStatsToText(record, out, size);
    }
    int parseSysStats(const char* text, SYSSTAT* record) override
    {
        FidInnerScope domain(this);
        return SysStatParseSysStats(text, record);
    }

    // --- PixSysStatValues ---
    void resetValues(const char* name) override
    {
        FidInnerScope domain(this);
        if (!name) {
            for (auto& entry : values_)
                entry.second = SysStatValue{};
            return;
        }
        values_[name] = SysStatValue{};
    }
    void addValue(const char* name, double value) override;
    double addToLastValue(const char* name, double delta) override
    {
        FidInnerScope domain(this);
        const double previous = entry(name, nullptr).lastValue;
        addValue(name, previous + delta);
        return previous;
    }
    void setReportKind(const char* name, int kind) override
    {
        FidInnerScope domain(this);
        entry(name, nullptr).reportKind = kind;
    }
    int numValues(SYSPROCSTAT* record) override
    {
        FidInnerScope domain(this);
        const SysStatValueMap* map = record ? record->values : &values_;
        return map ? static_cast<int>(map->size()) : 0;
    }
    int nthValueName(int index, char* buffer, int size, SYSPROCSTAT* record) override;
    u32 valueCount(const char* name, SYSPROCSTAT* record) override { return read(name, record).count; }
    int reportKind(const char* name, SYSPROCSTAT* record) override { return read(name, record).reportKind; }
    const char* reportKindName(const char* name, SYSPROCSTAT* record) override
    {
        return SysStatReportKindName(read(name, record).reportKind);
    }
    double reportValue(const char* name, SYSPROCSTAT* record) override
    {
        return SysStatReportValueOf(read(name, record));
    }
    void setValueTag(const char* name, int tag) override
    {
        FidInnerScope domain(this);
        entry(name, nullptr).tag = tag;
    }
    int valueTag(const char* name, SYSPROCSTAT* record) override { return read(name, record).tag; }
    double lastValue(const char* name, SYSPROCSTAT* record) override { return read(name, record).lastValue; }
    double valueSum(const char* name, SYSPROCSTAT* record) override { return read(name, record).sum; }
    double minValue(const char* name, SYSPROCSTAT* record) override { return read(name, record).minValue; }
    double maxValue(const char* name, SYSPROCSTAT* record) override { return read(name, record).maxValue; }
    double valueStdDev(const char* name, SYSPROCSTAT* record) override
    {
        const SysStatValue v = read(name, record);
        return SysStatSpread(v.sumSquares, v.sum, v.count);
    }
    double valueMean(const char* name, SYSPROCSTAT* record) override
    {
        const SysStatValue v = read(name, record);
        return SysStatMean(v.sum, v.count);
    }
    double lastInterval(const char* name, SYSPROCSTAT* record) override { return read(name, record).lastInterval; }
    double minInterval(const char* name, SYSPROCSTAT* record) override { return read(name, record).minInterval; }
    double maxInterval(const char* name, SYSPROCSTAT* record) override { return read(name, record).maxInterval; }
    double intervalStdDev(const char* name, SYSPROCSTAT* record) override
    {
        const SysStatValue v = read(name, record);
        return SysStatSpread(v.intervalSumSquares, v.intervalSum, v.count);
    }
    double intervalMean(const char* name, SYSPROCSTAT* record) override
    {
        const SysStatValue v = read(name, record);
        return SysStatMean(v.intervalSum, v.count);
    }
    double lastDvDt(const char* name, SYSPROCSTAT* record) override { return read(name, record).lastDvDt; }
    double minDvDt(const char* name, SYSPROCSTAT* record) override { return read(name, record).minDvDt; }
    double maxDvDt(const char* name, SYSPROCSTAT* record) override { return read(name, record).maxDvDt; }
    double dvDtStdDev(const char* name, SYSPROCSTAT* record) override
    {
        const SysStatValue v = read(name, record);
        return SysStatSpread(v.dvDtSumSquares, v.dvDtSum, v.count);
    }
    double dvDtMean(const char* name, SYSPROCSTAT* record) override
    {
        const SysStatValue v = read(name, record);
        return SysStatMean(v.dvDtSum, v.count);
    }

private:
    double now() { return (clock_ ? clock_ : PlatformDefaultTimeClock())->time(); }

    // The entry of name in the record's map (made when the record has none) or the live map.
    SysStatValue& entry(const char* name, SYSPROCSTAT* record)
    {
        SysStatValueMap* map = &values_;
        if (record) {
            if (!record->values)
                record->values = ZAMTA_NEW_TAG("strMap", SystemNew, false) SysStatValueMap;
            map = record->values;
        }
        return (*map)[name ? name : ""];
    }
    SysStatValue read(const char* name, SYSPROCSTAT* record)
    {
        FidInnerScope domain(this);
        return entry(name, record);
    }

    void readDisk(SYSSTAT* r);
    void readCpu(SYSSTAT* r);
    void readInterrupts(SYSSTAT* r);
    void readLoadAndTimes(SYSSTAT* r);
    void readSwap(SYSSTAT* r);
    void readMemory(SYSSTAT* r);

    SysStatValueMap values_;
    char description_[80];
    PixSysStatClusterIdSource* clusterIdSource_ = nullptr;
    char diskDirectory_[OsFileNameMax] = "";
    u32 diskThresholdMb_ = 0;
    u64 prevPagedIn_ = 0, prevPagedOut_ = 0, prevSwappedIn_ = 0, prevSwappedOut_ = 0;
    double prevSwapTime_ = 0;
    PiTimeClock* clock_ = nullptr;
};

void SysStatObject::addValue(const char* name, double x)
{
    FidInnerScope domain(this);
    const double t = now();
    SysStatValue& v = entry(name, nullptr);
    v.count += 1;
    const double previousTime = v.lastTime;
    const double previousValue = v.lastValue;
    v.lastTime = t;
    v.lastValue = x;
    v.sum += x;
    v.sumSquares += x * x;
    if (x < v.minValue)
        v.minValue = x;
    if (x > v.maxValue)
        v.maxValue = x;
    const double interval = t + 0.000001 - previousTime;
    v.lastInterval = interval;
    v.intervalSum += interval;
    v.intervalSumSquares += interval * interval;
    if (interval < v.minInterval)
        v.minInterval = interval;
    if (interval > v.maxInterval)
        v.maxInterval = interval;
    const double dvdt = (x - previousValue) / interval;
    v.lastDvDt = dvdt;
    v.dvDtSum += dvdt;
    v.dvDtSumSquares += dvdt * dvdt;
    if (dvdt < v.minDvDt)
        v.minDvDt = dvdt;
    if (dvdt > v.maxDvDt)
        v.maxDvDt = dvdt;
}

int SysStatObject::nthValueName(int index, char* buffer, int size, SYSPROCSTAT* record)
{
    FidInnerScope domain(this);
    if (buffer && size > 0)
        buffer[0] = 0;
    const SysStatValueMap* map = record ? record->values : &values_;
    if (!map || index < 0 || static_cast<size_t>(index) >= map->size())
        return 1;
    auto it = map->begin();
    std::advance(it, index);
    const std::string& name = it->first;
    // Room for the name and its terminator.
    if (!buffer || size < 0 || name.size() >= static_cast<size_t>(size))
        return 3;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return 0;
}

void SysStatObject::getProcStats(SYSPROCSTAT* r)
{
    FidInnerScope domain(this);
    if (!r)
        return;
    SysStatClearProcStats(r);
    r->state = '0';
    CopyText(r->version, sizeof r->version, description_);
    const WChar* cluster = clusterIdSource_ ? clusterIdSource_->clusterId() : nullptr;
    if (cluster && cluster[0])
        Narrow(cluster, r->clusterId, sizeof r->clusterId - 1);
    else
        CopyText(r->clusterId, sizeof r->clusterId, "unknown");
    r->values = ZAMTA_NEW_TAG("strMap", SystemNew, false) SysStatValueMap(values_);
}

void SysStatObject::setProgramPath(const char* path)
{
    FidInnerScope domain(this);
    char versionLine[160] = "";
    if (OsReadSysFile("/usr/zamta/current/version", versionLine, sizeof versionLine) >= 0)
        versionLine[std::strcspn(versionLine, "\r\n")] = 0;

    unsigned long long size = 0;
    OsFileStatus status;
    if (path && OsFileStat(path, &status) == 0) {
        size = status.size;
    } else {
        const int error = path ? errno : EINVAL;
        ZLOG(sLog, 2, u"tag=42c9b65f PiSysStat: Could not stat myself (%a) - errno %d\n", path ? path : "", error);
    }

    char version[81];
    Narrow(ZamtaVersionString(), version, 80);
    char text[512];
    std::snprintf(text, sizeof text, "%s %s_%s_%llu", version, "R", versionLine, size);
    text[79] = 0;
    for (char* p = text; *p; ++p)
        if (*p == '\t')
            *p = '_';
    CopyText(description_, sizeof description_, text);
}

// --- System snapshot ----------------------------------------------------------------------------

void SysStatObject::readDisk(SYSSTAT* r)
{
    u64 bytes = 0;
    if (!OsDiskFreeBytes(diskDirectory_[0] ? diskDirectory_ : ".", &bytes))
        return;
    r->freeDisk = static_cast<u32>(bytes >> 20);
    if (diskThresholdMb_ != 0 && r->freeDisk < diskThresholdMb_) {
        ZLOG(sLog, 1, u"Disk free space is %luMB, below threshold %luMB.  Exiting.\n", r->freeDisk,
             diskThresholdMb_);
        OsExitProcess(1);
    }
}

void SysStatObject::readCpu(SYSSTAT* r)
{
    PlatformCpuInfo info;
    GetPlatformCpuInfo(&info);
    char brand[sizeof info.brand + 1];
    std::memcpy(brand, info.brand, sizeof info.brand);
    brand[sizeof info.brand] = 0;
    CopyText(r->cpuType, sizeof r->cpuType, brand);
    r->cpuSpeed = PlatformCpuSpeed();
}

void SysStatObject::readInterrupts(SYSSTAT* r)
{
    std::unique_ptr<char[]> text(new char[kInterruptsBytes]);
    if (OsReadSysFile("/proc/interrupts", text.get(), kInterruptsBytes) < 0)
        return;
    SysStatLines lines(text.get());
    const char *b, *e;
    if (!lines.next(&b, &e))
        return;  // the heading
    while (r->interruptCount < SysStatMaxInterrupts && lines.next(&b, &e)) {
        s32 number = 0;
        u64 count = 0;
        char skipped[64];
        SysStatInterrupt& q = r->interrupts[r->interruptCount];
        char name[SysStatNameSize];
        if (!SysStatScanAll(b, e, "  %d: %llu %s %s", ScanArg(&number), ScanArg(&count), ScanText(skipped),
                            ScanText(name)))
            continue;
        q.number = static_cast<u32>(number);
        q.count = Saturate32(count);
        std::memcpy(q.name, name, sizeof name);
        ++r->interruptCount;
    }
}

void SysStatObject::readLoadAndTimes(SYSSTAT* r)
{
    char text[256];
    if (OsReadSysFile("/proc/loadavg", text, sizeof text) < 0)
        return;
    r->load1 = r->load5 = r->load15 = 0;
    SysStatScanAll(text, text + std::strlen(text), "%lf %lf %lf", ScanArg(&r->load1), ScanArg(&r->load5),
                   ScanArg(&r->load15));

    std::unique_ptr<char[]> stat(new char[kStatBytes]);
    if (OsReadSysFile("/proc/stat", stat.get(), kStatBytes) < 0)
        return;
    SysStatLines lines(stat.get());
    const char *b, *e;
    while (lines.next(&b, &e)) {
        const std::string line(b, e);
        const size_t at = line.find("cpu");
        if (at == std::string::npos)
            continue;
        u64 times[4] = {0, 0, 0, 0};
        const char* p = line.c_str() + at;
        SysStatScanAll(p, line.c_str() + line.size(), "cpu  %llu %llu %llu %llu", ScanArg(&times[0]),
                       ScanArg(&times[1]), ScanArg(&times[2]), ScanArg(&times[3]));
        r->userTime = Saturate32(times[0]);
        r->niceTime = Saturate32(times[1]);
        r->systemTime = Saturate32(times[2]);
        r->idleTime = Saturate32(times[3]);
        break;
    }
}

void SysStatObject::readSwap(SYSSTAT* r)
{
    u64 pagedIn = 0, pagedOut = 0, swappedIn = 0, swappedOut = 0;
    std::unique_ptr<char[]> text(new char[kVmstatBytes]);
    static const char kVmstat[] = "/proc/vmstat";
    static const char kStat[] = "/proc/stat";
    if (OsReadSysFile(kVmstat, text.get(), kVmstatBytes) >= 0) {
        struct Key
        {
            const char* word;
            u64* count;
            const WChar* failure;
        } keys[] = {
            {"pgpin", &pagedIn, u"PiSysStat::getSystemSwap Could not determine number of kb paged in (%a)\n"},
            {"pgpout", &pagedOut, u"PiSysStat::getSystemSwap Could not determine number of kb paged out (%a)\n"},
            // Linux names the paging counters so since 2.6; the older names stay for older files.
            {"pgpgin", &pagedIn, u"PiSysStat::getSystemSwap Could not determine number of kb paged in (%a)\n"},
            {"pgpgout", &pagedOut, u"PiSysStat::getSystemSwap Could not determine number of kb paged out (%a)\n"},
            {"pswpin", &swappedIn, u"PiSysStat::getSystemSwap Could not determine number of pages swapped in (%a)\n"},
            {"pswpout", &swappedOut,
             u"PiSysStat::getSystemSwap Could not determine number of pages swapped out (%a)\n"},
        };
        const char* p = text.get();
        const char* end = p + std::strlen(p);
        char word[255];
        while (true) {
            while (p < end && (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r'))
                ++p;
            if (p >= end)
                break;
            const char* start = p;
            while (p < end && !(*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r'))
                ++p;
            const size_t n = static_cast<size_t>(p - start);
            if (n >= sizeof word)
                continue;  // no key is that long
            std::memcpy(word, start, n);
            word[n] = 0;
            for (const Key& k : keys) {
                if (std::strcmp(word, k.word) != 0)
                    continue;
                const char* q = p;
                while (q < end && (*q == ' ' || *q == '\t'))
                    ++q;
                const char* lineEnd = q;
                while (lineEnd < end && *lineEnd != '\n')
                    ++lineEnd;
                if (!SysStatScanAll(q, lineEnd, "%llu", ScanArg(k.count)))
                    ZLOG(sLog, 2, k.failure, kVmstat);
            }
        }
    } else if (OsReadSysFile(kStat, text.get(), kStatSwapBytes) >= 0) {
        const std::string stat(text.get());
        const auto lineAt = [&](const char* key) -> std::string {
            size_t at = 0;
            while ((at = stat.find(key, at)) != std::string::npos) {
                if (at == 0 || stat[at - 1] == '\n')
                    return stat.substr(at, stat.find('\n', at) - at);
                ++at;
            }
            return std::string();
        };
        const std::string swap = lineAt("swap ");
        if (swap.empty())
            ZLOG(sLog, 2, u"PiSysStat::getSystemSwap could not find swap line (%a)\n", kStat);
        else if (!SysStatScanAll(swap.data(), swap.data() + swap.size(), "swap %llu %llu", ScanArg(&swappedIn),
                                 ScanArg(&swappedOut)))
            ZLOG(sLog, 2, u"PiSysStat::getSystemSwap Could not determine number of pages swapped in & out (%a)\n",
                 kStat);
        const std::string page = lineAt("page ");
        if (page.empty())
            ZLOG(sLog, 2, u"PiSysStat::getSystemSwap could not find page line (%a)\n", kStat);
        else if (!SysStatScanAll(page.data(), page.data() + page.size(), "page %llu %llu", ScanArg(&pagedIn),
                                 ScanArg(&pagedOut)))
            ZLOG(sLog, 2, u"PiSysStat::getSystemSwap Could not determine number of kb paged in & out (%a)\n",
                 kStat);
    } else {
        return;
    }

    const double t = now();
    double elapsed = prevSwapTime_ == 0 ? 1.0 : t - prevSwapTime_;
    if (!(elapsed >= 1.0))
        elapsed = 1.0;
    const auto rate = [elapsed](u64 count, u64 previous) -> u32 {
        if (previous == 0 || count < previous)
            return 0;
        const double perSecond = static_cast<double>(count - previous) / elapsed;
        return perSecond >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<u32>(perSecond);
    };
    r->blocksIn = rate(pagedIn, prevPagedIn_);
    r->blocksOut = rate(pagedOut, prevPagedOut_);
    r->swapIn = rate(swappedIn, prevSwappedIn_);
    r->swapOut = rate(swappedOut, prevSwappedOut_);
    prevPagedIn_ = pagedIn;
    prevPagedOut_ = pagedOut;
    prevSwappedIn_ = swappedIn;
    prevSwappedOut_ = swappedOut;
    prevSwapTime_ = t;
}

void SysStatObject::readMemory(SYSSTAT* r)
{
    OsMemoryStatus memory;
    if (!OsReadMemoryStatus(&memory))
        return;
    r->totalMemory = memory.totalPhysical;
    r->freeMemory = memory.availablePhysical;
    r->totalSwap = memory.totalSwap;
    r->freeSwap = memory.availableSwap;
    r->sharedMemory = 0;
}

void SysStatObject::getLocalSystemStats(SYSSTAT* r)
{
    FidInnerScope domain(this);
    if (!r)
        return;
    double t[11];
    t[0] = now();
    readDisk(r);
    t[1] = now();
    readCpu(r);
    t[2] = now();
    readInterrupts(r);
    t[3] = now();
    readLoadAndTimes(r);
    t[4] = now();
    readSwap(r);
    t[5] = now();
    readMemory(r);
    t[6] = now();
    t[7] = now();
    t[8] = now();
    t[9] = now();
    t[10] = now();
    const double total = t[10] - t[0];
    if (total > 0.3)
        ZLOG(sLog, 4,
             u"SysStat::getLocalSystemStats took %0.3f Sec [1:%0.3f,2:%0.3f,3:%0.3f,4:%0.3f,5:%0.3f,6:%0.3f,7:%0.3f,"
             u"8:%0.3f,9:%0.3f ]",
             total, t[1] - t[0], t[2] - t[0], t[3] - t[0], t[4] - t[0], t[5] - t[0], t[6] - t[0], t[7] - t[0],
             t[8] - t[0], t[9] - t[0]);
}

SysStatObject* TheSysStat()
{
    static SysStatObject* const object = [] {
        FidSystemScope system;
        return ZAMTA_NEW_TAG("SysStat", SystemNew, true) SysStatObject;
    }();
    return object;
}

}  // namespace

PixSysStat* GetSysStat()
{
    return TheSysStat();
}

PixSysStatValues* GetSysStatValues()
{
    return TheSysStat();
}

PixSysStat* NewSysStat()
{
    return ZAMTA_NEW_TAG("SysStat", SystemNew, false) SysStatObject;
}

void DeleteSysStat(PixSysStat* stat)
{
    if (stat && stat != static_cast<PixSysStat*>(TheSysStat()))
        delete static_cast<SysStatObject*>(stat);
}
