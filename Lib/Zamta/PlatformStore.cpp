// The process store, the statistics table and its report.
#include "Zamta/PlatformStore.h"

#include "Fid/FidExceptFilter.h"
#include "LogApi/Log.h"
#include "Os/OsProcess.h"
#include "Platform/Platform.h"
#include "Os/OsClock.h"
#include "TimeApi/TimeClock.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/HeapInternal.h"
#include "ZamtaCore/Lock.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

static LogFacilityHandle sLog(u"OS");

// The process store, made on first use.
static PlatformStore& HeapProcessStore();

namespace {

constexpr u32 kRecordMagic = 0xdadaface;
constexpr unsigned kBucketCount = 32;
constexpr size_t kBannerWidth = 118;
constexpr double kDumpInterval = 10.0;
constexpr double kFreeMemoryInterval = 30.0;

// Statistics of one tag. Taken from the runtime heap, never from a store; never removed.
// count and bytes change with atomic additions outside the lock; the other counters are
// relaxed stores that may lag under contention.
struct DebuggingNewRecord
{
    u32 magic;
    char* typeName;
    char* file;
    unsigned line;
    std::atomic<bool> fresh;
    std::atomic<size_t> count;
    std::atomic<size_t> smallest;
    std::atomic<size_t> largest;
    std::atomic<size_t> bytes;
    std::atomic<size_t> bytesAtLastDump;
    std::atomic<size_t> bytesAtSnapshot;
    std::atomic<size_t> peakCount;
    std::atomic<size_t> peakBytes;
    DebuggingNewRecord* next;
    std::atomic<bool> fromStore;
    std::atomic<bool> leaky;
};

// The process-wide table; guarded by "DebuggingNewLock".
struct DebuggingNewTable
{
    std::atomic<DebuggingNewRecord*> buckets[kBucketCount];
    unsigned highestBuffers;
    int highestBlocks;
};

constinit DebuggingNewTable gTable{};

std::atomic<bool> gIgnoreType{false};
std::atomic<DebuggingNewBufferReport> gBufferReport{nullptr};
std::atomic<DebuggingNewBlockReport> gBlockReport{nullptr};
std::atomic<DebuggingNewDomainHeapReport> gDomainHeapReport{nullptr};
std::atomic<PlatformStoreMemoryProbe> gMemoryProbe{nullptr};

// "DebuggingNewLock": made on first use, never destroyed, and never allocating (the heap takes
// it from inside allocations).
Lock& DebuggingNewLock()
{
    alignas(Lock) static unsigned char storage[sizeof(Lock)];
    static Lock* lock = new (storage) Lock(u"DebuggingNew");
    return *lock;
}

bool EnvironmentFlag(const char* name)
{
    const char* value = OsGetenv(name);
    return value != nullptr && std::strcmp(value, "0") != 0;
}

const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

unsigned BucketOf(const char* typeName, int line)
{
    if (line != 0)
        return static_cast<unsigned>(line) & (kBucketCount - 1);
    unsigned sum = 0;
    for (int i = 0; i < 3 && typeName[i] != 0; ++i)
        sum += static_cast<unsigned char>(typeName[i]);
    return sum % kBucketCount;
}

char* CopyText(const char* text)
{
    const size_t bytes = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(HeapRuntimeAllocate(bytes));
    if (copy != nullptr)
        std::memcpy(copy, text, bytes);
    return copy;
}

DebuggingNewRecord* NewRecord(const char* typeName, const char* file, int line, DebuggingNewRecord* next)
{
    void* memory = HeapRuntimeAllocate(sizeof(DebuggingNewRecord));
    char* typeCopy = memory ? CopyText(typeName) : nullptr;
    char* fileCopy = typeCopy ? CopyText(file) : nullptr;
    if (fileCopy == nullptr) {
        HeapRuntimeRelease(typeCopy);
        HeapRuntimeRelease(memory);
        HeapProcessStore().reportOutOfMemoryAndExit(60, nullptr, __FILE__, __LINE__);
    }
    auto* record = new (memory) DebuggingNewRecord{};
    record->magic = kRecordMagic;
    record->typeName = typeCopy;
    record->file = fileCopy;
    record->line = static_cast<unsigned>(line);
    record->fresh.store(true, std::memory_order_relaxed);
    record->next = next;
    return record;
}

void DiscardRecord(DebuggingNewRecord* record)
{
    HeapRuntimeRelease(record->typeName);
    HeapRuntimeRelease(record->file);
    record->~DebuggingNewRecord();
    HeapRuntimeRelease(record);
}

DebuggingNewRecord* FindRecord(const char* typeName, const char* file, int line, bool create)
{
    typeName = OrEmpty(typeName);
    file = OrEmpty(file);
    std::atomic<DebuggingNewRecord*>& head = gTable.buckets[BucketOf(typeName, line)];
    LockHolder hold(&DebuggingNewLock());
    for (;;) {
        DebuggingNewRecord* first = head.load(std::memory_order_acquire);
        for (DebuggingNewRecord* r = first; r != nullptr; r = r->next) {
            if (r->line == static_cast<unsigned>(line) && (r->file == file || std::strcmp(r->file, file) == 0) &&
                std::strcmp(r->typeName, typeName) == 0)
                return r;
        }
        if (!create)
            return nullptr;
        DebuggingNewRecord* record = NewRecord(typeName, file, line, first);
        if (head.compare_exchange_strong(first, record, std::memory_order_acq_rel))
            return record;
        DiscardRecord(record);
    }
}

void RaiseTo(std::atomic<size_t>& value, size_t candidate)
{
    size_t seen = value.load(std::memory_order_relaxed);
    while (seen < candidate && !value.compare_exchange_weak(seen, candidate, std::memory_order_relaxed)) {
    }
}

void LowerTo(std::atomic<size_t>& value, size_t candidate)
{
    size_t seen = value.load(std::memory_order_relaxed);
    while (seen > candidate && !value.compare_exchange_weak(seen, candidate, std::memory_order_relaxed)) {
    }
}

void CountAllocation(DebuggingNewRecord* record, size_t size, bool leaky)
{
    if (record->fresh.exchange(false, std::memory_order_acq_rel)) {
        record->smallest.store(size, std::memory_order_relaxed);
        record->largest.store(size, std::memory_order_relaxed);
        record->fromStore.store(true, std::memory_order_relaxed);
        record->leaky.store(leaky, std::memory_order_relaxed);
    } else {
        LowerTo(record->smallest, size);
        RaiseTo(record->largest, size);
    }
    const size_t count = record->count.fetch_add(1, std::memory_order_relaxed) + 1;
    const size_t bytes = record->bytes.fetch_add(size, std::memory_order_relaxed) + size;
    RaiseTo(record->peakCount, count);
    RaiseTo(record->peakBytes, bytes);
}

void UncountAllocation(DebuggingNewRecord* record, size_t size)
{
    record->count.fetch_sub(1, std::memory_order_relaxed);
    record->bytes.fetch_sub(size, std::memory_order_relaxed);
}

// The tag of an allocation without a type name: its size.
const char* AnonymousName(char (&buffer)[31], size_t size)
{
    std::snprintf(buffer, sizeof buffer, "anonymous sz=%llu", static_cast<unsigned long long>(size));
    return buffer;
}

template <class Fn>
void ForEachRecord(Fn fn)
{
    for (auto& head : gTable.buckets)
        for (DebuggingNewRecord* r = head.load(std::memory_order_acquire); r != nullptr; r = r->next)
            fn(r);
}

size_t RecordCount()
{
    size_t n = 0;
    ForEachRecord([&](DebuggingNewRecord*) { ++n; });
    return n;
}

// --- The report ---------------------------------------------------------------------------------

struct DumpLine
{
    const char* typeName;
    const char* file;
    unsigned line;
    size_t bytes;
    size_t count;
    size_t peakBytes;
    size_t peakCount;
    size_t key;
};

const char* BaseName(const char* file)
{
    const char* base = file;
    for (const char* p = file; *p != 0; ++p)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    return base;
}

// Stable merge sort by key, largest first. Works in runtime-heap memory so that a report does
// not change the statistics it reports.
void SortByKeyDescending(DumpLine* lines, size_t n)
{
    if (n < 2)
        return;
    auto* scratch = static_cast<DumpLine*>(HeapRuntimeAllocate(n * sizeof(DumpLine)));
    if (scratch == nullptr) {
        for (size_t i = 1; i < n; ++i) {
            DumpLine moving = lines[i];
            size_t j = i;
            for (; j > 0 && lines[j - 1].key < moving.key; --j)
                lines[j] = lines[j - 1];
            lines[j] = moving;
        }
        return;
    }
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = lo + width < n ? lo + width : n;
            const size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi)
                scratch[out++] = lines[b].key > lines[a].key ? lines[b++] : lines[a++];
            while (a < mid)
                scratch[out++] = lines[a++];
            while (b < hi)
                scratch[out++] = lines[b++];
        }
        std::memcpy(lines, scratch, n * sizeof(DumpLine));
    }
    HeapRuntimeRelease(scratch);
}

void LogBanner(const char* title)
{
    char banner[kBannerWidth + 2];
    size_t at = 0;
    for (; at < 14; ++at)
        banner[at] = '-';
    for (const char* t = title; *t != 0 && at < kBannerWidth; ++t)
        banner[at++] = *t;
    for (; at < kBannerWidth; ++at)
        banner[at] = '-';
    banner[at++] = '\n';
    banner[at] = 0;
    ZLOG(sLog, 4, u"%a", banner);
}

unsigned U(size_t value)
{
    return static_cast<unsigned>(value);
}

void LogSevenColumns(const DumpLine& l)
{
    ZLOG(sLog, 4, u"%-34.34a %-36a %5u %9u %9u %12u %7u\n", l.typeName, l.file, l.line, U(l.bytes), U(l.count),
         U(l.peakBytes), U(l.peakCount));
}

}  // namespace

// --- PlatformStore ------------------------------------------------------------------------------

PlatformStore::PlatformStore()
    : trackDebuggingInfo_(EnvironmentFlag("ZAMTATRACKDEBUGGINGINFO")),
      periodicallyDumpDebuggingInfo_(EnvironmentFlag("ZAMTAPERIODICALLYDUMPDEBUGGINGINFO")),
      reserve_(HeapRuntimeAllocate(ReserveSize))
{
}

void* PlatformStore::alloc(size_t size, const char* typeName, const char* file, int line, bool leaky)
{
    DebuggingNewRecord* record = nullptr;
    if (trackDebuggingInfo_) {
        char anonymous[31];
        record = FindRecord(typeName ? typeName : AnonymousName(anonymous, size), file, line, true);
        CountAllocation(record, size, leaky);
    }
    void* data = size <= HeapMaxRequest ? HeapNewStoreBlock(this, record, size) : nullptr;
    if (__builtin_expect(data == nullptr, 0))
        reportOutOfMemoryAndExit(size, typeName, file, line);
    return data;
}

void PlatformStore::free(void* data)
{
    if (data == nullptr)
        return;
    HeapBlockHeader* header = HeapHeaderOf(data);
    if (header->owner != this) {
        if (header->owner != nullptr)
            header->owner->free(data);
        else if (header->magic == HeapMagicReleased)
            RaiseAccessFault();  // a plain block given back a second time
        else
            HeapReleasePlainBlock(data);
        return;
    }
    if (gHeapFreesDisabled.load(std::memory_order_relaxed)) {
        header->magic = HeapMagicReleased;
        return;
    }
    // A second release of the same block would give the memory back twice.
    if (header->magic != HeapMagicStore)
        RaiseAccessFault();
    header->magic = HeapMagicReleased;
    if (trackDebuggingInfo_ && header->record != nullptr)
        UncountAllocation(static_cast<DebuggingNewRecord*>(header->record), header->size + header->gap);
    HeapRuntimeReleaseFast(HeapBlockStart(data));
}

void PlatformStore::retag(void* data, const char* typeName, const char* file, int line)
{
    if (data == nullptr || gHeapFreesDisabled.load(std::memory_order_relaxed) || !trackDebuggingInfo_)
        return;
    HeapBlockHeader* header = HeapHeaderOf(data);
    auto* old = static_cast<DebuggingNewRecord*>(header->record);
    if (old == nullptr)
        return;
    const size_t size = header->size + header->gap;
    char anonymous[31];
    DebuggingNewRecord* record = FindRecord(typeName ? typeName : AnonymousName(anonymous, size), file, line, true);
    CountAllocation(record, size, old->leaky.load(std::memory_order_relaxed));
    header->record = record;
    UncountAllocation(old, size);
}

void PlatformStore::onEvent(unsigned id)
{
    if (eventQueue_ == nullptr || id == EventIdNull)
        return;
    if (id == dumpEventId_) {
        if (periodicallyDumpDebuggingInfo_)
            DebuggingNewDump(true);
        dumpEventId_ = eventQueue_->addEventWithDelay(this, kDumpInterval);
    } else if (id == freeMemoryEventId_) {
        checkFreeMemory();
        freeMemoryEventId_ = eventQueue_->addEventWithDelay(this, kFreeMemoryInterval);
    }
}

Name PlatformStore::name()
{
    return Name(u"PlatformStore");
}

void PlatformStore::setEventQueue(PiEventQueue* queue)
{
    eventQueue_ = queue;
    dumpEventId_ = queue->addEvent(this, queue->timeClock()->time() + kDumpInterval);
    freeMemoryEventId_ = queue->addEventWithDelay(this, 0.0);
}

void PlatformStore::forgetEventQueue(PiEventQueue* queue)
{
    if (queue == nullptr || queue != eventQueue_)
        return;
    if (dumpEventId_ != EventIdNull)
        queue->removeEvent(dumpEventId_);
    if (freeMemoryEventId_ != EventIdNull)
        queue->removeEvent(freeMemoryEventId_);
    dumpEventId_ = EventIdNull;
    freeMemoryEventId_ = EventIdNull;
    eventQueue_ = nullptr;
}

void PlatformStore::checkFreeMemory()
{
    PlatformStoreMemoryProbe probe = gMemoryProbe.load();
    u64 available = 0;
    if ((probe ? probe(&available) : PlatformAvailableVirtualMemory(&available)) != Ok)
        return;
    if (available < MinimumAvailableVirtualMemory) {
        DebuggingNewDump(false);
        ZLOG(sLog, 3,
             u"PlatformStore::checkFreeMemory: available virtual memory %llu kbytes is lower than the minimum, %lu, "
             u"exitting.\n",
             static_cast<unsigned long long>(available / 1024),
             static_cast<unsigned>(MinimumAvailableVirtualMemory / 1024));
        AllowExit();
        OsExitProcess(1);
    }
    ZLOG(sLog, 5, u"availableVirtualMemory = %llu kbytes", static_cast<unsigned long long>(available / 1024));
}

void PlatformStore::reportOutOfMemoryAndExit(size_t size, const char* typeName, const char* file, int line)
{
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) {
        reserveReleased_ = true;
        HeapRuntimeRelease(reserve_);
        reserve_ = nullptr;
        ZLOG(sLog, 3,
             u"PlatformStore::reportOutOfMemoryAndExit: out of memory detected during alloc of %d bytes, %a, %a, %d\n",
             static_cast<long long>(size), typeName ? typeName : "anonymous", OrEmpty(file), line);
        DebuggingNewDump(false);
    }
    AllowExit();
    OsExitProcess(3);
}

// --- Process store and free functions -----------------------------------------------------------

// Made while the thread has no current store, so that it lives in a plain block. Not
// synchronised: the first call comes from one thread (the program's start-up).
static PlatformStore& HeapProcessStore()
{
    static PlatformStore* const store = [] {
        PixStore* current = DefaultStore();
        SetDefaultStore(nullptr);
        PlatformStore* made = ZAMTA_NEW(PlatformStore)();
        SetDefaultStore(current);
        SetHeapProcessStore(made, made->trackDebuggingInfo());
        return made;
    }();
    return *store;
}

namespace {

// Asked while no process store is published: makes it once, and publishes it again after the
// published one was taken back.
PixStore* MakeProcessStore()
{
    PlatformStore& store = HeapProcessStore();
    SetHeapProcessStore(&store, store.trackDebuggingInfo());
    return &store;
}

// Before every other initialiser of the kernel library: the allocation entry and the domains
// can make the process store from the first allocation that asks for it.
__attribute__((constructor(101))) void InstallProcessStoreMaker()
{
    SetHeapProcessStoreMaker(MakeProcessStore);
}

}  // namespace

void SetDebuggingNewEnabled(bool enabled)
{
    gHeapFreesDisabled.store(!enabled);
}

void SetDebuggingNewIgnoreType(bool ignore)
{
    gIgnoreType.store(ignore);
}

bool DebuggingNewIgnoreType()
{
    return gIgnoreType.load();
}

void SetDebuggingNewEventQueue(PiEventQueue* queue)
{
    HeapProcessStore().setEventQueue(queue);
}

void ForgetDebuggingNewEventQueue(PiEventQueue* queue)
{
    HeapProcessStore().forgetEventQueue(queue);
}

void SetDebuggingNewBufferReports(DebuggingNewBufferReport buffers, DebuggingNewBlockReport blocks)
{
    gBufferReport.store(buffers);
    gBlockReport.store(blocks);
}

void SetDebuggingNewDomainHeapReport(DebuggingNewDomainHeapReport report)
{
    gDomainHeapReport.store(report);
}

void SetPlatformStoreMemoryProbe(PlatformStoreMemoryProbe probe)
{
    gMemoryProbe.store(probe);
}

void DebuggingNewAllocate(const char* typeName, const char* file, int line, size_t size, bool leaky)
{
    if (!HeapProcessStore().trackDebuggingInfo())
        return;
    DebuggingNewRecord* record = FindRecord(typeName, file, line, true);
    CountAllocation(record, size, leaky);
    record->fromStore.store(false, std::memory_order_relaxed);
}

void DebuggingNewFree(const char* typeName, const char* file, int line, size_t size)
{
    if (!HeapProcessStore().trackDebuggingInfo())
        return;
    if (DebuggingNewRecord* record = FindRecord(typeName, file, line, false))
        UncountAllocation(record, size);
}

void PlatformStoreResetSnapshot()
{
    LockHolder hold(&DebuggingNewLock());
    ForEachRecord([](DebuggingNewRecord* r) {
        r->bytesAtSnapshot.store(r->bytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
    });
}

size_t PlatformStoreGrowthSinceSnapshot()
{
    struct Growth
    {
        const char* file;
        unsigned line;
        size_t smallest;
        const char* typeName;
        size_t from;
        size_t to;
    };
    Growth* grown = nullptr;
    size_t n = 0;
    size_t total = 0;
    {
        LockHolder hold(&DebuggingNewLock());
        const size_t records = RecordCount();
        grown = records ? static_cast<Growth*>(HeapRuntimeAllocate(records * sizeof(Growth))) : nullptr;
        ForEachRecord([&](DebuggingNewRecord* r) {
            const size_t bytes = r->bytes.load(std::memory_order_relaxed);
            const size_t snapshot = r->bytesAtSnapshot.load(std::memory_order_relaxed);
            if (r->leaky.load(std::memory_order_relaxed) || snapshot >= bytes)
                return;
            total += bytes - snapshot;
            if (grown != nullptr)
                grown[n++] = Growth{r->file, r->line, r->smallest.load(std::memory_order_relaxed), r->typeName,
                                    snapshot, bytes};
        });
    }
    // Logged outside the lock: logging may allocate, and allocation takes the lock.
    for (size_t i = 0; i < n; ++i) {
        const Growth& g = grown[i];
        ZLOG(sLog, 4, u"For file/line %a:%d [sizeMin=%d], type %a, growth from %d to %d\n", g.file,
             static_cast<int>(g.line), static_cast<int>(g.smallest), g.typeName, static_cast<int>(g.from),
             static_cast<int>(g.to));
    }
    HeapRuntimeRelease(grown);
    return total;
}

void DebuggingNewDump(bool changedOnly)
{
    DumpLine* system = nullptr;
    DumpLine* other = nullptr;
    size_t systemCount = 0, otherCount = 0;
    u64 systemStoreSize = 0, totalIncrease = 0, totalThisSet = 0;
    unsigned buffersInUse = 0, highestBuffersInUse = 0, buffersPercent = 0;
    int blocksInUse = 0, blocksMaximum = 0;
    unsigned buffersIncrease = 0, blocksIncrease = 0;

    // The figures are taken under the lock; the lines are logged after it is released, since
    // logging may allocate and allocation takes the lock.
    {
        LockHolder hold(&DebuggingNewLock());
        const size_t records = RecordCount();
        if (records != 0) {
            system = static_cast<DumpLine*>(HeapRuntimeAllocate(records * sizeof(DumpLine)));
            other = static_cast<DumpLine*>(HeapRuntimeAllocate(records * sizeof(DumpLine)));
        }
        ForEachRecord([&](DebuggingNewRecord* r) {
            const size_t bytes = r->bytes.load(std::memory_order_relaxed);
            const size_t peakBytes = r->peakBytes.load(std::memory_order_relaxed);
            const size_t lastDump = r->bytesAtLastDump.load(std::memory_order_relaxed);
            const bool fromStore = r->fromStore.load(std::memory_order_relaxed);
            if (fromStore)
                systemStoreSize += bytes;
            if (peakBytes > lastDump)
                totalIncrease += peakBytes - lastDump;
            if (changedOnly && lastDump >= peakBytes)
                return;
            r->bytesAtLastDump.store(peakBytes, std::memory_order_relaxed);
            totalThisSet += bytes;
            const size_t count = r->count.load(std::memory_order_relaxed);
            DumpLine line{r->typeName, BaseName(r->file), r->line, bytes, count, peakBytes,
                          r->peakCount.load(std::memory_order_relaxed), fromStore ? bytes : count};
            if (fromStore && system != nullptr)
                system[systemCount++] = line;
            else if (!fromStore && other != nullptr)
                other[otherCount++] = line;
        });

        if (DebuggingNewBufferReport report = gBufferReport.load())
            report(&buffersInUse, &highestBuffersInUse, &buffersPercent);
        if (DebuggingNewBlockReport report = gBlockReport.load())
            report(&blocksInUse, &blocksMaximum);
        if (buffersInUse > gTable.highestBuffers) {
            buffersIncrease = buffersInUse - gTable.highestBuffers;
            gTable.highestBuffers = buffersInUse;
        }
        if (blocksInUse > gTable.highestBlocks) {
            blocksIncrease = static_cast<unsigned>(blocksInUse - gTable.highestBlocks);
            gTable.highestBlocks = blocksInUse;
        }
    }

    SortByKeyDescending(system, systemCount);
    SortByKeyDescending(other, otherCount);

    bool printed = false;
    if (systemCount != 0) {
        LogBanner(changedOnly ? "CHANGED SYSTEM MEMORY ALLOCATIONS" : "ALL SYSTEM MEMORY ALLOCATIONS");
        ZLOG(sLog, 4,
             u"Item                               File                                  Line     Bytes       Cnt    "
             u"PeakBytes PeakCnt\n");
        for (size_t i = 0; i < systemCount; ++i)
            LogSevenColumns(system[i]);
        printed = true;
    }
    if (otherCount != 0) {
        LogBanner("OTHER ALLOCATIONS");
        ZLOG(sLog, 4,
             u"Item                               File                                  Line                 Cnt    "
             u"          PeakCnt\n");
        for (size_t i = 0; i < otherCount; ++i) {
            const DumpLine& l = other[i];
            if (std::strstr(l.typeName, "(bytes)") != nullptr)
                LogSevenColumns(l);
            else
                ZLOG(sLog, 4, u"%-34.34a %-36a %5u           %9u              %7u\n", l.typeName, l.file, l.line,
                     U(l.count), U(l.peakCount));
        }
        printed = true;
    }
    if (buffersIncrease != 0) {
        LogBanner("TBUF ALLOCATIONS");
        ZLOG(sLog, 4, u"The maximum allocated tbufs increased by %u\n", buffersIncrease);
        printed = true;
    }
    if (blocksIncrease != 0) {
        LogBanner("TBUFBLOCK ALLOCATIONS");
        ZLOG(sLog, 4, u"The maximum allocated tbufBlocks increased by %u\n", blocksIncrease);
        printed = true;
    }
    if (printed || !changedOnly) {
        const DebuggingNewDomainHeapReport domainReport = gDomainHeapReport.load();
        const u64 domainHeapBytes = domainReport ? domainReport() : 0;
        if (changedOnly)
            ZLOG(sLog, 4, u"%-30s %8u\n", u" TOTAL THIS SET:", U(totalThisSet));
        ZLOG(sLog, 4, u"%-30s %8u\n", u"     TOTAL INCREASE:", U(totalIncrease));
        ZLOG(sLog, 4, u"%-30s %8u (max is %u) which is %u%% of the total available\n", u"   TOTAL ALLOCATED TBUFS:",
             buffersInUse, highestBuffersInUse, buffersPercent);
        ZLOG(sLog, 4, u"%-30s %8d (max is %d)\n", u"   TOTAL ALLOCATED TBUFBLOCKS:", blocksInUse, blocksMaximum);
        ZLOG(sLog, 4, u"%-30s %8u\n", u"   SYSTEM STORE SIZE (KB):", U(systemStoreSize / 1024));
        ZLOG(sLog, 4, u"%-30s %8u\n", u"   TOTAL MALLOC HEAP (KB):", 0u);
        ZLOG(sLog, 4, u"%-30s %8u\n", u"   TOTAL FID HEAP (KB):", U(domainHeapBytes / 1024));
        ZLOG(sLog, 4, u"%-30s %8u\n", u"   TOTAL HEAP (KB):", U(domainHeapBytes / 1024));
        char closing[kBannerWidth + 2];
        std::memset(closing, '-', kBannerWidth);
        closing[kBannerWidth] = '\n';
        closing[kBannerWidth + 1] = 0;
        ZLOG(sLog, 4, u"%a", closing);
    }
    HeapRuntimeRelease(system);
    HeapRuntimeRelease(other);
}

namespace {
std::atomic<PiTimeClock* (*)()> gDumpClock{nullptr};
}  // namespace

void SetDebuggingDumpClock(PiTimeClock* (*clock)())
{
    gDumpClock.store(clock);
}

void DebuggingMaybeDoDump()
{
    static bool noted = false;
    static double lastTime = 0.0;
    PiTimeClock* (*clock)() = gDumpClock.load();
    const double now = clock ? clock()->time() : OsMonotonicSeconds();
    {
        LockHolder hold(&DebuggingNewLock());
        if (!noted) {
            noted = true;
            lastTime = now;
            return;
        }
        if (now - lastTime < kDumpInterval)
            return;
        lastTime = now;
    }
    DebuggingNewDump(true);
}
