// The process store and its allocation statistics.
//
// PlatformStore is the process's one store (PlatformDefaultStore). It keeps optional statistics
// per allocation tag (ZAMTATRACKDEBUGGINGINFO present and not "0"), a reserve that it gives back
// when the runtime heap is exhausted so that it can still report before it ends the process with
// exit code 3, and, once it has an event queue, a periodic check of the free virtual memory.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class ZAMTA_KERNEL_API PlatformStore final : public PixStore, public PiEventHandler
{
public:
    // Size of the reserve given back when the heap is exhausted.
    static constexpr size_t ReserveSize = 0x500000;
    // The process ends with exit code 1 when less virtual memory than this remains.
    static constexpr u64 MinimumAvailableVirtualMemory = 104857600;

    PlatformStore();
    PlatformStore(const PlatformStore&) = delete;
    PlatformStore& operator=(const PlatformStore&) = delete;

    void* alloc(size_t size, const char* typeName, const char* file, int line, bool leaky) override;
    void free(void* data) override;
    void retag(void* data, const char* typeName, const char* file, int line) override;

    void onEvent(unsigned id) override;
    Name name() override;

    bool trackDebuggingInfo() const { return trackDebuggingInfo_; }
    bool periodicallyDumpDebuggingInfo() const { return periodicallyDumpDebuggingInfo_; }

    // Stores the queue and schedules the periodic dump and free-memory events.
    void setEventQueue(PiEventQueue* queue);
    // When queue is the stored one, takes the store's events off it and forgets it.
    void forgetEventQueue(PiEventQueue* queue);
    // Ends the process with exit code 1 when the free virtual memory is below the minimum.
    void checkFreeMemory();
    // Gives the reserve back, logs, dumps the statistics and ends the process with exit code 3.
    [[noreturn]] void reportOutOfMemoryAndExit(size_t size, const char* typeName, const char* file, int line);

private:
    unsigned dumpEventId_ = EventIdNull;
    unsigned freeMemoryEventId_ = EventIdNull;
    PiEventQueue* eventQueue_ = nullptr;
    bool trackDebuggingInfo_;
    bool periodicallyDumpDebuggingInfo_;
    bool reserveReleased_ = false;
    void* reserve_;
};

// false makes every later release a no-op (set at quit so that teardown frees nothing); true
// undoes it.
ZAMTA_KERNEL_API void SetDebuggingNewEnabled(bool enabled);
// Records the flag; no allocation path reads it.
ZAMTA_KERNEL_API void SetDebuggingNewIgnoreType(bool ignore);
ZAMTA_KERNEL_API bool DebuggingNewIgnoreType();
// Gives the process store (which must exist) its event queue.
ZAMTA_KERNEL_API void SetDebuggingNewEventQueue(PiEventQueue* queue);
// Before queue ends: when it is the process store's queue, the store's events leave it and the
// store forgets it.
ZAMTA_KERNEL_API void ForgetDebuggingNewEventQueue(PiEventQueue* queue);

// Logs the statistics report; with changedOnly, only the records whose peak grew since the last
// report.
ZAMTA_KERNEL_API void DebuggingNewDump(bool changedOnly);
// Logs a changed-only report when 10 seconds have passed since the last one (the first call only
// notes the time). The time is the platform clock's, which its module installs here; before that,
// the monotonic clock's.
ZAMTA_KERNEL_API void DebuggingMaybeDoDump();
class PiTimeClock;
ZAMTA_KERNEL_API void SetDebuggingDumpClock(PiTimeClock* (*clock)());

// Count and uncount an allocation that a pool handed out under a tag.
ZAMTA_KERNEL_API void DebuggingNewAllocate(const char* typeName, const char* file, int line, size_t size, bool leaky);
ZAMTA_KERNEL_API void DebuggingNewFree(const char* typeName, const char* file, int line, size_t size);

ZAMTA_KERNEL_API void PlatformStoreResetSnapshot();
// Total growth of the non-leaky records since the snapshot; logs each growing record.
ZAMTA_KERNEL_API size_t PlatformStoreGrowthSinceSnapshot();

// The buffer and buffer-block figures of the report. The buffer module installs its reporters;
// until then every figure is 0.
using DebuggingNewBufferReport = void (*)(unsigned* inUse, unsigned* highestInUse, unsigned* percentOfAvailable);
using DebuggingNewBlockReport = void (*)(int* inUse, int* maximum);
ZAMTA_KERNEL_API void SetDebuggingNewBufferReports(DebuggingNewBufferReport buffers, DebuggingNewBlockReport blocks);
// Total bytes of the domain heaps, installed by the domain manager; 0 until then.
using DebuggingNewDomainHeapReport = u64 (*)();
ZAMTA_KERNEL_API void SetDebuggingNewDomainHeapReport(DebuggingNewDomainHeapReport report);

// Source of the available virtual memory for the free-memory check (PlatformAvailableVirtualMemory
// unless replaced); null restores it.
using PlatformStoreMemoryProbe = Result (*)(u64* bytes);
ZAMTA_KERNEL_API void SetPlatformStoreMemoryProbe(PlatformStoreMemoryProbe probe);
