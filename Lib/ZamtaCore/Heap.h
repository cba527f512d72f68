// The tracked heap: allocation tags, stores, the block header and the raw-buffer functions.
//
// Every allocation of the process goes through operator_new (the global operator new forms are
// replaced and land there too). A thread without a current store gets a plain block; otherwise
// the store of the active fault-isolation domain makes the block. Every block carries the same
// 32-byte header just before its 16-byte aligned data, so that one release entry (plain delete,
// opdelete, zamta_free) can route any block to the store that made it, from any thread.
//
// Tagged allocation:
//     Foo* foo = ZAMTA_NEW(Foo)(arg);                 // type name "Foo"
//     u8* buf = ZAMTA_NEW_ARRAY(u8, len);             // type name "u8[ len ]"
//     Bar* bar = ZAMTA_NEW_TAG("Bar", UserNew, true) Bar;
//     delete foo; delete[] buf; delete bar;           // release is always plain delete
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>
#include <new>

// Kind of allocation request; carried with each request and ignored by the heap.
enum NewType
{
    DefaultNew = 1,
    SystemNew = 2,
    UserNew = 3,
};

// A heap. Each thread has one current store (DefaultStore).
class PixStore
{
public:
    // Returns the data of a new block of size bytes; never null.
    virtual void* alloc(size_t size, const char* typeName, const char* file, int line, bool leaky) = 0;
    // Releases a block of any form; blocks owned by another store go to their owner.
    virtual void free(void* data) = 0;
    // Moves a live block to another tag.
    virtual void retag(void* data, const char* typeName, const char* file, int line) = 0;

protected:
    ~PixStore() = default;
};

// --- Block header ---------------------------------------------------------------------------

constexpr u32 HeapMagicPlain = 0xdeadbeef;     // plain block, made without a store
constexpr u32 HeapMagicStore = 0xbeefdead;     // block of a store
constexpr u32 HeapMagicReleased = 0xfeebdead;  // block given back

// The 32 bytes just before the data of every block. Plain blocks: {0, 0, 0xdeadbeef, size};
// process-store blocks: {tracking record or 0, the store, 0xbeefdead, size}; domain-store blocks:
// {-, owning store, 0xbeefdead, size}. gap is the distance from the start of the memory the block
// was carved from to this header: 0, except for over-aligned blocks whose header was moved up to
// sit just below their aligned data. size counts the bytes usable from the data on.
struct HeapBlockHeader
{
    void* record;
    PixStore* owner;
    u32 magic;
    u32 gap;
    size_t size;
};
static_assert(sizeof(HeapBlockHeader) == 32, "the block header is 32 bytes");

constexpr size_t HeapHeaderSize = sizeof(HeapBlockHeader);
// Alignment of every block's data.
constexpr size_t HeapDataAlignment = 16;

inline HeapBlockHeader* HeapHeaderOf(void* data)
{
    return static_cast<HeapBlockHeader*>(data) - 1;
}

// Start of the memory the block was carved from (what its store gives back to its own heap).
inline void* HeapBlockStart(void* data)
{
    HeapBlockHeader* header = HeapHeaderOf(data);
    return reinterpret_cast<char*>(header) - header->gap;
}

// --- Runtime heap -----------------------------------------------------------------------------

// The C library's allocator under the plain blocks and the process store. Replaceable for tests
// (for example to make it fail); null restores the C library's. Returns the previous one.
struct HeapRuntime
{
    void* (*allocate)(size_t size);
    void (*release)(void* memory);
};
ZAMTA_KERNEL_API const HeapRuntime* SetHeapRuntime(const HeapRuntime* runtime);
ZAMTA_KERNEL_API void* HeapRuntimeAllocate(size_t size);
ZAMTA_KERNEL_API void HeapRuntimeRelease(void* memory);

// Writes the released magic into a plain block and gives it back to the runtime heap. For
// stores that meet a block with owner 0.
ZAMTA_KERNEL_API void HeapReleasePlainBlock(void* data);
// A plain block of size bytes, as a thread without a current store gets. For stores that have no
// store to hand a request on to.
ZAMTA_KERNEL_API void* HeapAllocatePlainBlock(size_t size);

// --- Allocation entry -------------------------------------------------------------------------

// Allocates size bytes for the calling thread: a plain block without a current store, else a
// block of the active domain's store. Never returns null.
ZAMTA_KERNEL_API void* operator_new(size_t size, const char* file, int line, const char* typeName, NewType type,
                                    bool leaky);
// The same with data aligned to alignment (a power of two); the header sits just below the data.
ZAMTA_KERNEL_API void* operator_new_aligned(size_t size, size_t alignment, const char* file, int line,
                                            const char* typeName, NewType type, bool leaky);
// Releases a block of any form; the int is ignored.
ZAMTA_KERNEL_API void operator_delete(void* data, int);

// The global allocation and release operators: untagged, counted by size.
ZAMTA_KERNEL_API void* opnew(size_t size);
ZAMTA_KERNEL_API void* opnewAligned(size_t size, size_t alignment);
ZAMTA_KERNEL_API void opdelete(void* data);

// --- Current store ----------------------------------------------------------------------------

// The calling thread's current store, or null.
ZAMTA_KERNEL_API PixStore* DefaultStore();
ZAMTA_KERNEL_API void SetDefaultStore(PixStore* store);
// The process store, made on the first call of the process (which must come from one thread)
// through the installed maker; null while no maker is installed (before the kernel library has
// loaded).
ZAMTA_KERNEL_API PixStore* PlatformDefaultStore();
// Makes the process store once and publishes it (SetHeapProcessStore); later calls give the same
// store. The module that defines the process store installs its maker when the kernel library
// loads; until then a thread whose current store asks for the process store gets plain blocks.
using HeapProcessStoreMaker = PixStore* (*)();
// Returns the maker installed before.
ZAMTA_KERNEL_API HeapProcessStoreMaker SetHeapProcessStoreMaker(HeapProcessStoreMaker maker);
// Publishes the process store made by the maker and whether it tracks allocations; null takes
// the published store back (the maker is asked again on the next request).
ZAMTA_KERNEL_API void SetHeapProcessStore(PixStore* store, bool tracks);
// The store of the active domain comes from the thread's domain store slot (HeapDomainStore.h).

// --- Tags -------------------------------------------------------------------------------------

struct AllocTag
{
    const char* file;
    int line;
    const char* typeName;
    NewType type;
    bool leaky;
};

ZAMTA_KERNEL_API void* operator new(size_t size, const AllocTag& tag);
ZAMTA_KERNEL_API void* operator new[](size_t size, const AllocTag& tag);
ZAMTA_KERNEL_API void* operator new(size_t size, std::align_val_t alignment, const AllocTag& tag);
ZAMTA_KERNEL_API void* operator new[](size_t size, std::align_val_t alignment, const AllocTag& tag);
// Called only when a constructor of a tagged new throws.
ZAMTA_KERNEL_API void operator delete(void* data, const AllocTag& tag) noexcept;
ZAMTA_KERNEL_API void operator delete[](void* data, const AllocTag& tag) noexcept;
ZAMTA_KERNEL_API void operator delete(void* data, std::align_val_t alignment, const AllocTag& tag) noexcept;
ZAMTA_KERNEL_API void operator delete[](void* data, std::align_val_t alignment, const AllocTag& tag) noexcept;

#define ZAMTA_NEW_TAG(typeName, newType, leaky) new (::AllocTag{__FILE__, __LINE__, (typeName), (newType), (leaky)})
#define ZAMTA_NEW(T) ZAMTA_NEW_TAG(#T, SystemNew, false) T
#define ZAMTA_NEW_LEAKY(T) ZAMTA_NEW_TAG(#T, SystemNew, true) T
#define ZAMTA_NEW_ARRAY(T, n) ZAMTA_NEW_TAG(#T "[ " #n " ]", SystemNew, false) T[n]

// --- Raw buffers ------------------------------------------------------------------------------

// Tracked buffers for code that works with raw memory (zlib, libpng, libjpeg). Release with
// zamta_free only; never with free().
ZAMTA_EXPORT_C void* zamta_malloc(size_t size, const char* file, int line, const char* typeName, int leaky);
// Zero-filled count x size bytes; null when the product overflows.
ZAMTA_EXPORT_C void* zamta_calloc(size_t count, size_t size, const char* file, int line, const char* typeName);
// Size 0 releases data and returns null. Otherwise a new block holding the old contents (up to
// the smaller size); the old block is released.
ZAMTA_EXPORT_C void* zamta_realloc(void* data, size_t size, const char* file, int line, const char* typeName);
ZAMTA_EXPORT_C void zamta_free(void* data);
ZAMTA_EXPORT_C char* zamta_strdup(const char* text, const char* file, int line, const char* typeName);
ZAMTA_EXPORT_C WChar* zamta_wcsdup(const WChar* text, const char* file, int line, const char* typeName, int leaky);

#define ZAMTA_MALLOC(size) ::zamta_malloc((size), __FILE__, __LINE__, nullptr, 0)
#define ZAMTA_CALLOC(count, size) ::zamta_calloc((count), (size), __FILE__, __LINE__, nullptr)
#define ZAMTA_REALLOC(data, size) ::zamta_realloc((data), (size), __FILE__, __LINE__, nullptr)
#define ZAMTA_FREE(data) ::zamta_free(data)
#define ZAMTA_STRDUP(text) ::zamta_strdup((text), __FILE__, __LINE__, nullptr)
#define ZAMTA_WCSDUP(text) ::zamta_wcsdup((text), __FILE__, __LINE__, nullptr, 0)
