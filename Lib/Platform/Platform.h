// Platform information: the main thread, the processor, page protection and stack dumps.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

// Marks the calling thread as the main thread (the program's start-up calls it once).
ZAMTA_KERNEL_API void PlatformInitialize();
ZAMTA_KERNEL_API void PlatformSetMainThread();
// True on a thread that was marked as the main thread.
ZAMTA_KERNEL_API bool PlatformIsInMainThread();

// Ends the main thread's current or next sleep on the default clock at once. Any thread may call
// it, for example after adding an event for the main thread.
ZAMTA_KERNEL_API void PlatformWakeMainThread();

// The platform's id of the calling thread.
ZAMTA_KERNEL_API u32 PlatformCurrentThreadId();

// The processor description, filled once per process.
struct PlatformCpuInfo
{
    char vendor[16];     // 12 characters and zeros
    char brand[52];      // 48 characters and zeros
    u32 serialSignature;
    u32 serialMiddle;
    u32 serialLow;
    u8 apicId;
    u8 logicalProcessors;
    u8 clflushLineSize;
    u8 brandIndex;
    u32 l1DataCacheSize;  // bytes
    u32 l1CodeCacheSize;  // bytes
    u32 l2CacheSize;      // bytes
    u8 l1DataCacheWays;
    u8 l1CodeCacheWays;
    u8 extendedFamily;
    u32 processorType : 2;
    u32 family : 4;
    u32 model : 4;
    u32 extendedModel : 4;
    u32 stepping : 4;
    u32 hasMmx : 1;
    u32 hasSse : 1;
    u32 hasSse2 : 1;
    u32 has3DNow : 1;
    u32 has3DNowPro : 1;
    u32 hasTsc : 1;
    u32 hasPae : 1;
};

// Source of CPUID answers; identification reads the processor through one.
class PixCpuid
{
public:
    // Registers eax, ebx, ecx, edx of the leaf.
    virtual void query(u32 leaf, u32 regs[4]) = 0;

protected:
    ~PixCpuid() = default;
};

// Fills info from the CPUID answers of source.
ZAMTA_KERNEL_API void PlatformIdentifyCpu(PixCpuid* source, PlatformCpuInfo* info);

// Copies out the description of this processor (identified on first use).
ZAMTA_KERNEL_API void GetPlatformCpuInfo(PlatformCpuInfo* info);
ZAMTA_KERNEL_API bool GetPlatformCpuHasMmx();
// True when the processor has SSE or SSE2.
ZAMTA_KERNEL_API bool GetPlatformCpuHasSse();
ZAMTA_KERNEL_API bool GetPlatformCpuHasSse2();
ZAMTA_KERNEL_API bool GetPlatformCpuHas3DNow();
ZAMTA_KERNEL_API bool GetPlatformCpuHas3DNowPro();

// Page protection of PlatformMarkMemoryRange; any other value means no access.
enum PlatformMemoryRangeAttributes
{
    PlatformMemoryReadWrite = 0,
    // Code: readable and executable. Never writable at the same time.
    PlatformMemoryExecutable = 1,
    PlatformMemoryNoAccess = 2,
};

// The whole pages that [address, address + size) touches, for page size pageSize (1 when 0).
struct PlatformPageRange
{
    uintptr_t begin;
    size_t length;
};
ZAMTA_KERNEL_API PlatformPageRange PlatformPagesOfRange(const void* address, size_t size, size_t pageSize);

// Sets the protection of every page that the range touches. For executable ranges the
// instruction cache is flushed for the range first.
ZAMTA_KERNEL_API void PlatformMarkMemoryRange(void* address, size_t size, int attributes);

// True when the environment variable ZAMTASLEEP holds a non-zero number.
ZAMTA_KERNEL_API bool PlatformSupportsReliableSleep();

// Available virtual memory in bytes; answers Error and leaves the output unset when unknown.
ZAMTA_KERNEL_API Result PlatformAvailableVirtualMemory(u64* bytes);

// Logs "Stack Backtrace:" and the return addresses of the calling stack, skipping the given
// number of levels, up to level 20.
ZAMTA_KERNEL_API void DumpStack(int levelsToSkip);
