// Heap state shared by the allocation entry and the process store; not exported.
#pragma once

#include "ZamtaCore/Heap.h"

#include <atomic>
#include <cstdlib>

extern std::atomic<const HeapRuntime*> gHeapRuntime;
// Set by SetDebuggingNewEnabled(false): releases leave memory in place.
extern std::atomic<bool> gHeapFreesDisabled;

// The process store's face as a store and its tracking flag, published once it is made
// (SetHeapProcessStore).
extern std::atomic<PixStore*> gHeapProcessStore;
extern bool gHeapProcessStoreTracks;
// The process store while the allocation entry makes and releases its blocks itself (no tracking,
// the C library's runtime heap); null otherwise. HeapUpdateFastStore recomputes it.
extern std::atomic<PixStore*> gHeapFastStore;
void HeapUpdateFastStore();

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

// Whether released blocks are kept in per-thread caches. Sanitizer builds keep none, so that the
// sanitizer sees every release.
#ifdef ZAMTA_ADDRESS_SANITIZER
constexpr bool HeapCacheOn = false;
#else
constexpr bool HeapCacheOn = true;
#endif

// Bytes taken from the runtime heap for a block of size bytes: header and size, rounded up to
// 16 where caches are kept. Every plain and process-store block is made this large, so that its
// header alone tells the block's class in the per-thread caches; sanitizer builds take the exact
// size, so that the sanitizer sees a write past the end.
constexpr size_t HeapBlockBytes(size_t size)
{
    return HeapCacheOn ? (size + HeapHeaderSize + 15) & ~size_t(15) : size + HeapHeaderSize;
}

// Writes the store header into memory taken from the runtime heap (size bytes plus the
// header); null when memory is null.
inline void* HeapInitStoreBlock(void* memory, PixStore* owner, void* record, size_t size)
{
    auto* header = static_cast<HeapBlockHeader*>(memory);
    if (__builtin_expect(header == nullptr, 0))
        return nullptr;
    header->record = record;
    header->owner = owner;
    header->magic = HeapMagicStore;
    header->gap = 0;
    header->size = size;
    return header + 1;
}

// Takes a block of size bytes from the runtime heap and writes the store header; null when the
// runtime heap has no memory.
inline void* HeapNewStoreBlock(PixStore* owner, void* record, size_t size)
{
    return HeapInitStoreBlock(HeapRuntimeAllocateFast(HeapBlockBytes(size)), owner, record, size);
}
