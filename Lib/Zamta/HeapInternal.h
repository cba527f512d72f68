// Heap state shared by the allocation entry and the process store; not exported.
#pragma once

#include "Zamta/Heap.h"

#include <atomic>
#include <cstdlib>

class PlatformStore;

extern std::atomic<const HeapRuntime*> gHeapRuntime;
// Set by SetDebuggingNewEnabled(false): releases leave memory in place.
extern std::atomic<bool> gHeapFreesDisabled;

// The process store, made on first use.
PlatformStore& HeapProcessStore();

inline void* HeapRuntimeAllocateFast(size_t size)
{
    const HeapRuntime* runtime = gHeapRuntime.load(std::memory_order_relaxed);
    return __builtin_expect(runtime != nullptr, 0) ? runtime->allocate(size) : std::malloc(size);
}

inline void HeapRuntimeReleaseFast(void* memory)
{
    const HeapRuntime* runtime = gHeapRuntime.load(std::memory_order_relaxed);
    if (__builtin_expect(runtime != nullptr, 0))
        runtime->release(memory);
    else
        std::free(memory);
}

// Largest request the heap accepts: header, alignment slack and size must fit in a size_t.
constexpr size_t HeapMaxRequest = ~size_t(0) >> 2;
