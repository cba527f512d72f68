/*
 * Serves blocks from free lists first and otherwise cuts them off the end of a span that grows
 * through the bound growth object. A released chunk goes back to the list for its size and is
 * neither split, merged nor returned to the growth object. bind must come before the first
 * allocate, and unbind drops the lists together with the memory they point into. No method here
 * takes lock_, so threads sharing a heap must hold lock() around their calls.
 */
#include "Fid/FidHeap.h"

#include "Os/OsMemory.h"

#include <cstring>

// Every chunk starts with a 16-byte header holding its whole size; the memory handed out follows.
namespace {
constexpr size_t kChunkHeader = 16;
constexpr size_t kGrain = 16;
constexpr size_t kMinGrowth = 0x4000;

// Expects the address handed out, not the chunk start. Free-list links are written from that
// address on, so the size stays readable while a chunk is free.
inline size_t& ChunkSize(void* memory)
{
    return *reinterpret_cast<size_t*>(static_cast<char*>(memory) - kChunkHeader);
}
}  // namespace

void FidHeap::bind(PixFidHeapGrowth* growth)
{
    unbind();
    growth_ = growth;
    // Asking for 0 bytes only reads the break, so the span starts empty and the first allocate
    // grows it.
    cursor_ = limit_ = growth->extendHeap(0);
}

void FidHeap::unbind()
{
    growth_ = nullptr;
    cursor_ = limit_ = 0;
    std::memset(small_, 0, sizeof small_);
    large_ = nullptr;
    inUse_ = free_ = 0;
}

void* FidHeap::carve(size_t chunkSize)
{
    if (limit_ - cursor_ < chunkSize) {
        // Take more: at least kMinGrowth, and exactly what is missing when that is refused.
        const size_t missing = chunkSize - (limit_ - cursor_);
        // With 0x100 bytes left and a chunk of 0x200, 0x100 is missing: 0x4000 is asked for first,
        // then 0x100.
        const size_t want = missing > kMinGrowth ? missing : kMinGrowth;
        uintptr_t old = growth_->extendHeap(static_cast<s64>(want));
        size_t got = want;
        if (old == FidHeapRefused && want != missing) {
            old = growth_->extendHeap(static_cast<s64>(missing));
            got = missing;
        }
        if (old == FidHeapRefused)
            return nullptr;
        if (old != limit_)  // someone else moved the break: start over there
            cursor_ = old;
        limit_ = old + got;
        // After a moved break the old remainder is lost, so the new span alone may be too short
        // for the chunk.
        if (limit_ - cursor_ < chunkSize)
            return nullptr;
    }
    char* chunk = reinterpret_cast<char*>(cursor_);
    cursor_ += chunkSize;
    *reinterpret_cast<size_t*>(chunk) = chunkSize;
    return chunk + kChunkHeader;
}

void* FidHeap::allocate(size_t size)
{
    if (growth_ == nullptr || size > (size_t(1) << 40))
        return nullptr;
    // Size 20 gives a 48-byte chunk, class 3, with 32 usable bytes. The limit above keeps this sum
    // from wrapping.
    const size_t chunkSize = (size + kChunkHeader + kGrain - 1) & ~(kGrain - 1);
    const size_t cls = chunkSize / kGrain;
    void* memory = nullptr;
    if (cls <= kSmallClasses && small_[cls] != nullptr) {
        FreeChunk* c = small_[cls];
        small_[cls] = c->next;
        memory = c;
    } else if (cls > kSmallClasses) {
        // First fit among the large free chunks; a chunk is used whole.
        for (FreeChunk** link = &large_; *link != nullptr; link = &(*link)->next) {
            // The upper bound limits waste, as chunks are not split: a 2048-byte request passes
            // over an 8192-byte chunk.
            if (ChunkSize(*link) >= chunkSize && ChunkSize(*link) <= chunkSize * 2) {
                memory = *link;
                *link = (*link)->next;
                break;
            }
        }
    }
    if (memory != nullptr) {
        free_ -= ChunkSize(memory);
    } else {
        memory = carve(chunkSize);
        if (memory == nullptr)
            return nullptr;
    }
    // Counts the chunk's own size, which may exceed the request, so that release subtracts the
    // same amount.
    inUse_ += ChunkSize(memory);
    // The block is the caller's whole, also where an earlier block's marks remain.
    OsSanitizerUnpoison(memory, ChunkSize(memory) - kChunkHeader);
    return memory;
}

void FidHeap::release(void* memory)
{
    if (memory == nullptr || growth_ == nullptr)
        return;
    const size_t chunkSize = ChunkSize(memory);
    inUse_ -= chunkSize;
    free_ += chunkSize;
    FreeChunk* c = static_cast<FreeChunk*>(memory);
    const size_t cls = chunkSize / kGrain;
    if (cls <= kSmallClasses) {
        c->next = small_[cls];
        small_[cls] = c;
    } else {
        c->next = large_;
        large_ = c;
    }
}

size_t FidHeap::usableSize(const void* memory)
{
    return ChunkSize(const_cast<void*>(memory)) - kChunkHeader;
}

void FidHeap::stats(FidHeapStats* stats)
{
    std::memset(stats, 0, sizeof *stats);
    stats->words[0] = static_cast<u32>(limit_ - cursor_);
    stats->words[FidHeapStatsInUse] = static_cast<u32>(inUse_);
    stats->words[FidHeapStatsFree] = static_cast<u32>(free_ + (limit_ - cursor_));
}
