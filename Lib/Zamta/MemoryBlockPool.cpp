#include "Zamta/MemoryBlockPool.h"

#include "Fid/Fid.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"

#include <cstring>

namespace {

constexpr size_t kChunkBytes = 4080;
constexpr size_t kMinBlocksPerChunk = 4;
constexpr const char* kPool2TypeName = "MemoryBlockPool2";

// Block sizes are at least one link wide and keep every block of a chunk aligned for it.
size_t RoundBlockSize(size_t bytes)
{
    constexpr size_t a = sizeof(void*);
    if (bytes < a)
        return a;
    return (bytes + a - 1) / a * a;
}

}  // namespace

size_t MemoryBlockPoolBlocksPerChunk(size_t blockSize)
{
    size_t n = blockSize ? kChunkBytes / blockSize : 0;
    return n > kMinBlocksPerChunk ? n : kMinBlocksPerChunk;
}

MemoryBlockPoolHelper::MemoryBlockPoolHelper(const char* file, int line)
    : blockSize_(0), freeList_(nullptr), lastChunk_(nullptr), freeBlocks_(0), totalBlocks_(0), file_(file),
      line_(line)
{
    blockName_[0] = 0;
}

MemoryBlockPoolHelper::~MemoryBlockPoolHelper()
{
    // Chunks go back only when no block is in use; otherwise they stay with their users.
    if (inUse() != 0)
        return;
    void* chunk = lastChunk_;
    while (chunk) {
        void* previous = *static_cast<void**>(chunk);
        operator_delete(chunk, 0);
        chunk = previous;
    }
}

void MemoryBlockPoolHelper::setBlockSize(size_t bytes) { blockSize_ = RoundBlockSize(bytes); }

void MemoryBlockPoolHelper::setBlockName(const Name& name)
{
    const WChar* text = name.text();
    size_t i = 0;
    for (; text[i] && i + 1 < NameCapacity; ++i)
        blockName_[i] = text[i] <= 0xff ? static_cast<char>(text[i]) : '?';
    blockName_[i] = 0;
}

void* MemoryBlockPoolHelper::newBlockInternal()
{
    if (!freeList_) {
        if (blockSize_ == 0)
            blockSize_ = RoundBlockSize(0);
        const size_t num = MemoryBlockPoolBlocksPerChunk(blockSize_);
        // The chunk begins with the link to the previous chunk; the blocks follow, aligned.
        auto* chunk = static_cast<unsigned char*>(operator_new(sizeof(void*) + num * blockSize_, file_, line_,
                                                               "uchar[ num * sizePerUnit ]", DefaultNew, false));
        *reinterpret_cast<void**>(chunk) = lastChunk_;
        lastChunk_ = chunk;
        totalBlocks_ += num;
        // Each block is counted as handed out and given back, so that the statistics count the
        // blocks in use under the block name.
        unsigned char* blocks = chunk + sizeof(void*);
        for (size_t i = num; i-- > 0;) {
            DebuggingNewAllocate(blockName_, file_, line_, 1, false);
            deleteBlock(blocks + i * blockSize_);
        }
    }
    return newBlock();
}

MemoryBlockPool2Helper::MemoryBlockPool2Helper(const char* file, int line, bool reporting)
    : blockSize_(0), freeList_(nullptr), freeBlocks_(0), totalBlocks_(0), file_(file), line_(line), leaky_(false),
      reporting_(reporting)
{
}

void MemoryBlockPool2Helper::setBlockSize(size_t bytes) { blockSize_ = RoundBlockSize(bytes); }

void MemoryBlockPool2Helper::refill()
{
    if (blockSize_ == 0)
        blockSize_ = RoundBlockSize(0);
    const size_t num = MemoryBlockPoolBlocksPerChunk(blockSize_);
    // Chunks are never given back while the pool lives, nor when it goes. In the system domain
    // (or none) they are the process's; otherwise the running domain's.
    const unsigned fid = FidActiveFidId();
    const bool system = fid == 0 || fid == FidIdSystem;
    auto* chunk = static_cast<unsigned char*>(operator_new(num * blockSize_, file_, line_, "uchar[ num * size_ ]",
                                                           system ? SystemNew : UserNew, system));
    totalBlocks_ += num;
    // New blocks go on the free list uncounted: they were never counted as handed out.
    for (size_t i = num; i-- > 0;) {
        void* block = chunk + i * blockSize_;
        *static_cast<void**>(block) = freeList_;
        freeList_ = block;
        ++freeBlocks_;
    }
}

void* MemoryBlockPool2Helper::newBlock()
{
    if (!freeList_)
        refill();
    void* block = freeList_;
    // The link is read and written atomically: a lock-free reader of a structure built on the
    // pool (the interned-string table) may still read a block as it goes back or comes out.
    freeList_ = __atomic_load_n(static_cast<void**>(block), __ATOMIC_RELAXED);
    --freeBlocks_;
    if (reporting_)
        DebuggingNewAllocate(kPool2TypeName, file_, line_, 1, leaky_);
    return block;
}

void MemoryBlockPool2Helper::deleteBlock(void* block)
{
    __atomic_store_n(static_cast<void**>(block), freeList_, __ATOMIC_RELAXED);
    freeList_ = block;
    ++freeBlocks_;
    if (reporting_)
        DebuggingNewFree(kPool2TypeName, file_, line_, 1);
}
