// The heap of one fault-isolation domain: carves blocks out of memory it takes only through its
// growth face, keeps segregated free lists and the statistics record.
#pragma once

#include "ZamtaCore/Lock.h"
#include "ZamtaBase/ZamtaBase.h"

// Where a domain heap takes memory from.
class PixFidHeapGrowth
{
public:
    // Moves the break up by bytes and returns the previous break; FidHeapRefused when it cannot.
    // 0 bytes returns the current break.
    virtual uintptr_t extendHeap(s64 bytes) = 0;

protected:
    ~PixFidHeapGrowth() = default;
};

constexpr uintptr_t FidHeapRefused = ~uintptr_t(0);

// Ten words; word 7 is the bytes in use, word 8 the free bytes inside the memory taken so far.
struct FidHeapStats
{
    u32 words[10];
};
constexpr int FidHeapStatsInUse = 7;
constexpr int FidHeapStatsFree = 8;

class ZAMTA_KERNEL_API FidHeap
{
public:
    FidHeap() = default;
    FidHeap(const FidHeap&) = delete;
    FidHeap& operator=(const FidHeap&) = delete;

    // Starts empty over growth; forgets any earlier memory (it went with its range).
    void bind(PixFidHeapGrowth* growth);
    // Forgets everything; the heap takes no memory until bound again.
    void unbind();
    bool bound() const { return growth_ != nullptr; }

    // 16-byte aligned memory of at least size bytes; null when the domain has no more memory.
    void* allocate(size_t size);
    // Gives back memory from allocate.
    void release(void* memory);
    // Usable bytes of a block from allocate.
    static size_t usableSize(const void* memory);

    void stats(FidHeapStats* stats);

    // Serialises allocate and release (other threads free into domain heaps).
    Lock& lock() { return lock_; }

private:
    static constexpr int kSmallClasses = 64;  // chunks up to 64 x 16 bytes
    struct FreeChunk
    {
        FreeChunk* next;
    };

    void* carve(size_t chunkSize);

    PixFidHeapGrowth* growth_ = nullptr;
    uintptr_t cursor_ = 0;  // next unused byte of the memory taken
    uintptr_t limit_ = 0;   // end of the memory taken
    FreeChunk* small_[kSmallClasses + 1] = {};
    FreeChunk* large_ = nullptr;
    size_t inUse_ = 0;
    size_t free_ = 0;
    Lock lock_{u"FidHeap"};
};
