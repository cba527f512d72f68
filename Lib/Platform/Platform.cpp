/*
 * Answers platform questions by thin calls into the Os layer and adds the main-thread mark, page
 * rounding and logging. The mark is kept per thread, so PlatformInitialize or
 * PlatformSetMainThread must run on the main thread itself before PlatformIsInMainThread can
 * answer true there. PlatformMarkMemoryRange widens its range with PlatformPagesOfRange before it
 * changes any protection.
 */
#include "Platform/Platform.h"

#include "LogApi/Log.h"
#include "Os/OsBacktrace.h"
#include "Os/OsCpu.h"
#include "Os/OsMemory.h"
#include "Os/OsProcess.h"
#include "Os/OsThread.h"
#include "Os/OsWake.h"

#include <charconv>
#include <cstring>

static LogFacilityHandle sLog(u"Platform");

namespace {
// Non-null on the main thread only.
constinit thread_local const void* tMainThreadMarker = nullptr;
// Only the address is used, as a non-null mark; the value is never read.
const char kMainThreadMarker = 1;
}  // namespace

void PlatformInitialize()
{
    PlatformSetMainThread();
}

void PlatformSetMainThread()
{
    tMainThreadMarker = &kMainThreadMarker;
}

bool PlatformIsInMainThread()
{
    return tMainThreadMarker != nullptr;
}

void PlatformWakeMainThread()
{
    OsWakeSignal();
}

u32 PlatformCurrentThreadId()
{
    return OsCurrentThreadId();
}

PlatformPageRange PlatformPagesOfRange(const void* address, size_t size, size_t pageSize)
{
    const uintptr_t p = pageSize == 0 ? 1 : pageSize;
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    const uintptr_t begin = a - a % p;
    const uintptr_t span = a + size - begin;
    // Rounds up to whole pages. With 0x1000-byte pages, address 0x1FF0 and size 0x20 give begin
    // 0x1000, span 0x1010 and length 0x2000. Size 0 gives length 0 at a page start, but one whole
    // page elsewhere.
    const uintptr_t length = (span + p - 1) / p * p;
    return PlatformPageRange{begin, length};
}

void PlatformMarkMemoryRange(void* address, size_t size, int attributes)
{
    const PlatformPageRange pages = PlatformPagesOfRange(address, size, OsPageSize());
    void* begin = reinterpret_cast<void*>(pages.begin);
    OsProtection protection = OsProtection::None;
    if (attributes == PlatformMemoryReadWrite) {
        protection = OsProtection::ReadWrite;
    } else if (attributes == PlatformMemoryExecutable) {
        // Code pages are readable and executable, never writable at the same time.
        OsFlushInstructionCache(address, size);
        protection = OsProtection::ReadExec;
    }
    // A failure is only logged; the caller gets no result.
    if (!OsProtect(begin, pages.length, protection))
        ZLOG(sLog, 3, u"PlatformMarkMemoryRange: protection of %p (%llu bytes) to %d failed\n", begin,
             static_cast<unsigned long long>(pages.length), attributes);
}

bool PlatformSupportsReliableSleep()
{
    const char* value = OsGetenv("ZAMTASLEEP");
    if (value == nullptr)
        return false;
    double number = 0.0;
    const char* end = value + std::strlen(value);
    const auto parsed = std::from_chars(value, end, number);
    // Leading digits are enough, so "1x" counts as 1, while "0", an empty value or a leading space
    // gives false.
    return parsed.ec == std::errc() && number != 0.0;
}

Result PlatformAvailableVirtualMemory(u64*)
{
    return Error;
}

// Kept out of line so that it has its own stack frame, which the numbering of frames relies on.
__attribute__((noinline)) void DumpStack(int levelsToSkip)
{
    constexpr int kLevels = 20;
    ZLOG(sLog, 4, u"Stack Backtrace:\n");
    void* frames[kLevels];
    const int count = OsBacktrace(frames, kLevels);  // frames[0] is the caller of DumpStack
    int line = 0;
    // A negative skip counts as 0. The printed numbers start at 0 whatever was skipped.
    for (int level = levelsToSkip < 0 ? 0 : levelsToSkip; level < kLevels && level < count; ++level) {
        if (frames[level] == nullptr)
            break;
        ZLOG(sLog, 4, u"  #%d %p\n", line++, frames[level]);
    }
}
