// The allocation entry, the release entry, the raw-buffer functions and the process-wide
// replacement of the global allocation operators.
#include "ZamtaCore/Heap.h"

#include "Os/OsHeapSupport.h"
#include "Os/OsProcess.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/HeapDomainStore.h"
#include "ZamtaCore/HeapInternal.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

std::atomic<const HeapRuntime*> gHeapRuntime{nullptr};
std::atomic<bool> gHeapFreesDisabled{false};
std::atomic<PixStore*> gHeapFastStore{nullptr};
// Published by the process store's maker (SetHeapProcessStore), read by every allocation here.
std::atomic<PixStore*> gHeapProcessStore{nullptr};
bool gHeapProcessStoreTracks = false;
constinit thread_local PixStore* tHeapDomainStore __attribute__((tls_model("initial-exec"))) = nullptr;

namespace {

std::atomic<HeapDomainStoreFn> gDomainStoreFn{nullptr};
std::atomic<HeapProcessStoreMaker> gProcessStoreMaker{nullptr};

// Tags of the untagged global operators.
constexpr const char* kOpnewFile = __FILE__;
constexpr int kOpnewLine = __LINE__;

// Out of memory without a store: nothing can be logged (logging allocates).
[[noreturn]] __attribute__((noinline, cold)) void PlainOutOfMemory(size_t size)
{
    char text[128];
    std::snprintf(text, sizeof text, "fatal: out of memory allocating %llu bytes without a store\n",
                  static_cast<unsigned long long>(size));
    OsWriteStderr(text);
    std::abort();
}

// --- Per-thread state and block caches --------------------------------------------------------
// Blocks of the runtime heap of up to CacheLimit usable bytes that the fast paths release are
// kept per thread in 16-byte classes and handed out again without the runtime heap's locks, to
// any thread's allocation on that thread: a block allocated on one thread and released on
// another serves the releasing thread next. A cache holds at most CacheClassBlocks blocks per
// class and CacheBytes in all, and goes back to the runtime heap when its thread ends. Sanitizer
// builds keep no cache (HeapCacheOn), so that the sanitizer sees every release.
//
// A block's class follows from its header: every plain and process-store block is carved from
// HeapBlockBytes(size + gap) bytes (the request rounded up to 16), so no runtime-heap call is
// needed to learn its size.
constexpr size_t kCacheClasses = (4096 + HeapHeaderSize + HeapDataAlignment) / 16 + 1;
constexpr u32 kCacheClassBlocks = 32;
constexpr size_t kCacheBytes = size_t(256) << 10;

struct HeapCacheClass
{
    void* head;
    u32 count;
};

enum HeapCacheState : u8
{
    CacheUnused,  // nothing released yet on this thread
    CacheOpen,    // released blocks are kept
    CacheClosed,  // the thread is ending: releases go straight to the runtime heap
};

// Everything the allocation entry keeps per thread, in one block so that a fast path finds it
// with one thread-local address. Constant-initialised; no constructor runs.
struct HeapThreadState
{
    PixStore* currentStore;
    size_t cacheBytes;
    HeapCacheState cacheState;
    HeapCacheClass classes[kCacheClasses];
};

// Initial-exec: the kernel library is linked, never opened later, and every allocation reads it.
constinit thread_local HeapThreadState tHeap __attribute__((tls_model("initial-exec"))) = {};

void CloseThreadCache(void* value)
{
    auto* state = static_cast<HeapThreadState*>(value);
    state->cacheState = CacheClosed;
    for (HeapCacheClass& cls : state->classes) {
        for (void* block = cls.head; block != nullptr;) {
            void* next = *static_cast<void**>(block);
            std::free(block);
            block = next;
        }
        cls = HeapCacheClass{};
    }
    state->cacheBytes = 0;
}

// Registers the thread's cache to go back when the thread ends; false when it cannot be.
__attribute__((noinline)) bool OpenThreadCache(HeapThreadState& state)
{
    static const int slot = OsThreadExitSlotCreate(CloseThreadCache);
    if (slot < 0) {
        state.cacheState = CacheClosed;
        return false;
    }
    state.cacheState = CacheOpen;
    OsThreadExitSlotSet(slot, &state);
    return true;
}

// The memory of a block of size bytes (header included, rounded to its class) from the thread's
// cache or the C library.
inline void* TakeBlock(HeapThreadState& state, size_t size)
{
    const size_t bytes = HeapBlockBytes(size);
    if (HeapCacheOn && bytes < kCacheClasses * 16) {
        HeapCacheClass& cls = state.classes[bytes >> 4];
        if (void* block = cls.head) {
            cls.head = *static_cast<void**>(block);
            --cls.count;
            state.cacheBytes -= bytes;
            return block;
        }
    }
    return std::malloc(bytes);
}

// Gives the memory of a released plain or process-store block back, through the thread's cache.
inline void GiveBlock(HeapThreadState& state, HeapBlockHeader* header)
{
    void* block = reinterpret_cast<char*>(header) - header->gap;
    if (HeapCacheOn) {
        const size_t bytes = HeapBlockBytes(header->size + header->gap);
        if (bytes < kCacheClasses * 16 && (state.cacheState == CacheOpen ||
                                           (state.cacheState == CacheUnused && OpenThreadCache(state)))) {
            HeapCacheClass& cls = state.classes[bytes >> 4];
            if (cls.count < kCacheClassBlocks && state.cacheBytes + bytes <= kCacheBytes) {
                *static_cast<void**>(block) = cls.head;
                cls.head = block;
                ++cls.count;
                state.cacheBytes += bytes;
                return;
            }
        }
    }
    std::free(block);
}

inline void* AllocatePlain(HeapThreadState& state, size_t size)
{
    if (__builtin_expect(size > HeapMaxRequest, 0))
        PlainOutOfMemory(size);
    const HeapRuntime* runtime = gHeapRuntime.load(std::memory_order_relaxed);
    void* memory = __builtin_expect(runtime != nullptr, 0) ? runtime->allocate(HeapBlockBytes(size))
                                                           : TakeBlock(state, size);
    if (__builtin_expect(memory == nullptr, 0))
        PlainOutOfMemory(size);
    auto* header = static_cast<HeapBlockHeader*>(memory);
    header->record = nullptr;
    header->owner = nullptr;
    header->magic = HeapMagicPlain;
    header->gap = 0;
    header->size = size;
    return header + 1;
}

// Fills the calling thread's empty domain store slot; null (the slot left empty) while the
// process store is asked for and cannot be made yet.
__attribute__((noinline)) PixStore* LookUpDomainStore()
{
    HeapDomainStoreFn fn = gDomainStoreFn.load(std::memory_order_acquire);
    PixStore* store = fn != nullptr ? fn() : PlatformDefaultStore();
    tHeapDomainStore = store;
    return store;
}

inline void* Allocate(size_t size, const char* file, int line, const char* typeName, bool leaky)
{
    HeapThreadState& state = tHeap;
    if (state.currentStore == nullptr)
        return AllocatePlain(state, size);
    // Make the active domain's store current (the process store for the system domain).
    PixStore* store = tHeapDomainStore;
    if (__builtin_expect(store == nullptr, 0)) {
        store = LookUpDomainStore();
        // No process store yet: a plain block, as without a current store.
        if (store == nullptr)
            return AllocatePlain(state, size);
    }
    state.currentStore = store;
    // The untracked process store: what its alloc does, without the virtual call.
    if (store == gHeapFastStore.load(std::memory_order_relaxed) && __builtin_expect(size <= HeapMaxRequest, 1)) {
        if (void* data = HeapInitStoreBlock(TakeBlock(state, size), store, nullptr, size))
            return data;
    }
    return store->alloc(size, typeName, file, line, leaky);
}

// Moves the block's header up so that it sits just below data aligned to alignment. The block
// was allocated with alignment - 16 spare bytes; gap records how far the header moved.
inline void* AlignBlock(void* data, size_t alignment)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(data);
    const uintptr_t aligned = (at + alignment - 1) & ~(uintptr_t(alignment) - 1);
    if (aligned == at)
        return data;
    const size_t moved = aligned - at;
    HeapBlockHeader header = *HeapHeaderOf(data);
    header.gap += static_cast<u32>(moved);
    header.size -= moved;
    void* result = reinterpret_cast<void*>(aligned);
    *HeapHeaderOf(result) = header;
    return result;
}

inline void* AllocateAligned(size_t size, size_t alignment, const char* file, int line, const char* typeName,
                             bool leaky)
{
    if (alignment <= HeapDataAlignment)
        return Allocate(size, file, line, typeName, leaky);
    if (alignment > (size_t(1) << 30) || (alignment & (alignment - 1)) != 0)
        ZAMTA_FATAL("allocation with an invalid alignment");
    // An oversized request ends in the out-of-memory path of Allocate.
    const size_t padded = size <= HeapMaxRequest ? size + alignment - HeapDataAlignment : size;
    return AlignBlock(Allocate(padded, file, line, typeName, leaky), alignment);
}

inline void Release(void* data)
{
    if (data == nullptr || gHeapFreesDisabled.load(std::memory_order_relaxed))
        return;
    HeapThreadState& state = tHeap;
    HeapBlockHeader* header = HeapHeaderOf(data);
    if (PixStore* store = state.currentStore) {
        // A live block of the untracked process store: what its free does, without the virtual call.
        if (header->owner == store && store == gHeapFastStore.load(std::memory_order_relaxed) &&
            header->magic == HeapMagicStore) {
            header->magic = HeapMagicReleased;
            GiveBlock(state, header);
            return;
        }
        store->free(data);
        return;
    }
    if (header->owner == nullptr) {
        // A plain block given back a second time would sit in a cache twice.
        if (header->magic == HeapMagicReleased)
            RaiseAccessFault();
        header->magic = HeapMagicReleased;
        if (const HeapRuntime* runtime = gHeapRuntime.load(std::memory_order_relaxed);
            __builtin_expect(runtime != nullptr, 0))
            runtime->release(HeapBlockStart(data));
        else
            GiveBlock(state, header);
    } else if (header->magic == HeapMagicStore)
        header->owner->free(data);
    else if (header->magic == HeapMagicReleased)
        return;
    else
        HeapRuntimeReleaseFast(data);
}

inline void* NewUntagged(size_t size)
{
    return Allocate(size, kOpnewFile, kOpnewLine, nullptr, false);
}

inline void* NewUntaggedAligned(size_t size, size_t alignment)
{
    return AllocateAligned(size, alignment, kOpnewFile, kOpnewLine, nullptr, false);
}

}  // namespace

const HeapRuntime* SetHeapRuntime(const HeapRuntime* runtime)
{
    const HeapRuntime* previous = gHeapRuntime.exchange(runtime);
    HeapUpdateFastStore();
    return previous;
}

void HeapUpdateFastStore()
{
    PixStore* store = gHeapProcessStore.load(std::memory_order_acquire);
    const bool fast = store != nullptr && !gHeapProcessStoreTracks && gHeapRuntime.load() == nullptr;
    gHeapFastStore.store(fast ? store : nullptr);
}

void* HeapRuntimeAllocate(size_t size)
{
    return HeapRuntimeAllocateFast(size);
}

void HeapRuntimeRelease(void* memory)
{
    HeapRuntimeReleaseFast(memory);
}

void* HeapAllocatePlainBlock(size_t size)
{
    return AllocatePlain(tHeap, size);
}

void HeapReleasePlainBlock(void* data)
{
    HeapHeaderOf(data)->magic = HeapMagicReleased;
    HeapRuntimeReleaseFast(HeapBlockStart(data));
}

void* operator_new(size_t size, const char* file, int line, const char* typeName, NewType, bool leaky)
{
    return Allocate(size, file, line, typeName, leaky);
}

void* operator_new_aligned(size_t size, size_t alignment, const char* file, int line, const char* typeName, NewType,
                           bool leaky)
{
    return AllocateAligned(size, alignment, file, line, typeName, leaky);
}

void operator_delete(void* data, int)
{
    Release(data);
}

void* opnew(size_t size)
{
    return NewUntagged(size);
}

void* opnewAligned(size_t size, size_t alignment)
{
    return NewUntaggedAligned(size, alignment);
}

void opdelete(void* data)
{
    Release(data);
}

PixStore* DefaultStore()
{
    return tHeap.currentStore;
}

void SetDefaultStore(PixStore* store)
{
    tHeap.currentStore = store;
}

void SetHeapDomainStoreFn(HeapDomainStoreFn fn)
{
    gDomainStoreFn.store(fn, std::memory_order_release);
}

PixStore* PlatformDefaultStore()
{
    PixStore* store = gHeapProcessStore.load(std::memory_order_acquire);
    if (__builtin_expect(store != nullptr, 1))
        return store;
    HeapProcessStoreMaker maker = gProcessStoreMaker.load(std::memory_order_acquire);
    return maker != nullptr ? maker() : nullptr;
}

HeapProcessStoreMaker SetHeapProcessStoreMaker(HeapProcessStoreMaker maker)
{
    return gProcessStoreMaker.exchange(maker, std::memory_order_acq_rel);
}

void SetHeapProcessStore(PixStore* store, bool tracks)
{
    gHeapProcessStoreTracks = store != nullptr && tracks;
    gHeapProcessStore.store(store, std::memory_order_release);
    HeapUpdateFastStore();
}

// --- Tagged placement forms -------------------------------------------------------------------

void* operator new(size_t size, const AllocTag& tag)
{
    return Allocate(size, tag.file, tag.line, tag.typeName, tag.leaky);
}

void* operator new[](size_t size, const AllocTag& tag)
{
    return Allocate(size, tag.file, tag.line, tag.typeName, tag.leaky);
}

void* operator new(size_t size, std::align_val_t alignment, const AllocTag& tag)
{
    return AllocateAligned(size, static_cast<size_t>(alignment), tag.file, tag.line, tag.typeName, tag.leaky);
}

void* operator new[](size_t size, std::align_val_t alignment, const AllocTag& tag)
{
    return AllocateAligned(size, static_cast<size_t>(alignment), tag.file, tag.line, tag.typeName, tag.leaky);
}

void operator delete(void* data, const AllocTag&) noexcept { Release(data); }
void operator delete[](void* data, const AllocTag&) noexcept { Release(data); }
void operator delete(void* data, std::align_val_t, const AllocTag&) noexcept { Release(data); }
void operator delete[](void* data, std::align_val_t, const AllocTag&) noexcept { Release(data); }

// --- Raw buffers ------------------------------------------------------------------------------

void* zamta_malloc(size_t size, const char* file, int line, const char* typeName, int leaky)
{
    return Allocate(size, file, line, typeName, leaky != 0);
}

void* zamta_calloc(size_t count, size_t size, const char* file, int line, const char* typeName)
{
    if (size != 0 && count > HeapMaxRequest / size)
        return nullptr;
    void* data = Allocate(count * size, file, line, typeName, false);
    if (data != nullptr)
        std::memset(data, 0, count * size);
    return data;
}

void* zamta_realloc(void* data, size_t size, const char* file, int line, const char* typeName)
{
    if (size == 0) {
        Release(data);
        return nullptr;
    }
    void* fresh = Allocate(size, file, line, typeName, false);
    if (fresh != nullptr && data != nullptr) {
        const size_t old = HeapHeaderOf(data)->size;
        std::memcpy(fresh, data, old < size ? old : size);
        Release(data);
    }
    return fresh;
}

void zamta_free(void* data)
{
    Release(data);
}

char* zamta_strdup(const char* text, const char* file, int line, const char* typeName)
{
    const size_t bytes = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(Allocate(bytes, file, line, typeName, false));
    if (copy != nullptr)
        std::memcpy(copy, text, bytes);
    return copy;
}

WChar* zamta_wcsdup(const WChar* text, const char* file, int line, const char* typeName, int leaky)
{
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    const size_t bytes = (length + 1) * sizeof(WChar);
    auto* copy = static_cast<WChar*>(Allocate(bytes, file, line, typeName, leaky != 0));
    if (copy != nullptr)
        std::memcpy(copy, text, bytes);
    return copy;
}

// --- The global allocation operators ----------------------------------------------------------
// Replaced for the whole process: libstdc++ and every library that allocates with new reach the
// tracked heap. Allocation never fails by returning null, so the nothrow forms behave as the
// others.

#define ZAMTA_GLOBAL_OPERATOR __attribute__((visibility("default")))

ZAMTA_GLOBAL_OPERATOR void* operator new(size_t size) { return NewUntagged(size); }
ZAMTA_GLOBAL_OPERATOR void* operator new[](size_t size) { return NewUntagged(size); }
ZAMTA_GLOBAL_OPERATOR void* operator new(size_t size, const std::nothrow_t&) noexcept { return NewUntagged(size); }
ZAMTA_GLOBAL_OPERATOR void* operator new[](size_t size, const std::nothrow_t&) noexcept { return NewUntagged(size); }
ZAMTA_GLOBAL_OPERATOR void* operator new(size_t size, std::align_val_t alignment)
{
    return NewUntaggedAligned(size, static_cast<size_t>(alignment));
}
ZAMTA_GLOBAL_OPERATOR void* operator new[](size_t size, std::align_val_t alignment)
{
    return NewUntaggedAligned(size, static_cast<size_t>(alignment));
}
ZAMTA_GLOBAL_OPERATOR void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewUntaggedAligned(size, static_cast<size_t>(alignment));
}
ZAMTA_GLOBAL_OPERATOR void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewUntaggedAligned(size, static_cast<size_t>(alignment));
}

ZAMTA_GLOBAL_OPERATOR void operator delete(void* data) noexcept { Release(data); }
ZAMTA_GLOBAL_OPERATOR void operator delete[](void* data) noexcept { Release(data); }
ZAMTA_GLOBAL_OPERATOR void operator delete(void* data, size_t) noexcept { Release(data); }
ZAMTA_GLOBAL_OPERATOR void operator delete[](void* data, size_t) noexcept { Release(data); }
ZAMTA_GLOBAL_OPERATOR void operator delete(void* data, const std::nothrow_t&) noexcept { Release(data); }
ZAMTA_GLOBAL_OPERATOR void operator delete[](void* data, const std::nothrow_t&) noexcept { Release(data); }
ZAMTA_GLOBAL_OPERATOR void operator delete(void* data, std::align_val_t) noexcept { Release(data); }
ZAMTA_GLOBAL_OPERATOR void operator delete[](void* data, std::align_val_t) noexcept { Release(data); }
ZAMTA_GLOBAL_OPERATOR void operator delete(void* data, size_t, std::align_val_t) noexcept { Release(data); }
ZAMTA_GLOBAL_OPERATOR void operator delete[](void* data, size_t, std::align_val_t) noexcept { Release(data); }
ZAMTA_GLOBAL_OPERATOR void operator delete(void* data, std::align_val_t, const std::nothrow_t&) noexcept
{
    Release(data);
}
ZAMTA_GLOBAL_OPERATOR void operator delete[](void* data, std::align_val_t, const std::nothrow_t&) noexcept
{
    Release(data);
}
