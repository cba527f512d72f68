// Cores of fixed-size block pools: chunks of equal blocks threaded on a free list.
//
// A free block holds the link to the next free block in its first word, so blocks are at least
// one pointer wide and their size is kept a multiple of the pointer size (every block of a chunk
// stays aligned for that link). A pool is used by one thread at a time; callers lock where they
// share one.
#pragma once

#include "Zamta/PlatformStore.h"
#include "ZamtaBase/ZamtaBase.h"

class Name;

// Pool core whose users take and give back single blocks inline (newBlock, deleteBlock). Blocks
// in use are counted in the heap's statistics under the block name (size 1 each).
class ZAMTA_KERNEL_API MemoryBlockPoolHelper
{
public:
    static constexpr size_t NameCapacity = 32;

    MemoryBlockPoolHelper(const char* file, int line);
    ~MemoryBlockPoolHelper();
    MemoryBlockPoolHelper(const MemoryBlockPoolHelper&) = delete;
    MemoryBlockPoolHelper& operator=(const MemoryBlockPoolHelper&) = delete;

    void setBlockSize(size_t bytes);
    // The wide name converted to 8-bit text, cut to 31 characters.
    void setBlockName(const Name& name);

    // Refills an empty pool and returns one of its blocks.
    void* newBlockInternal();

    void* newBlock()
    {
        if (!freeList_)
            return newBlockInternal();
        void* block = freeList_;
        freeList_ = *static_cast<void**>(block);
        --freeBlocks_;
        DebuggingNewAllocate(blockName_, file_, line_, 1, false);
        return block;
    }

    void deleteBlock(void* block)
    {
        *static_cast<void**>(block) = freeList_;
        freeList_ = block;
        ++freeBlocks_;
        DebuggingNewFree(blockName_, file_, line_, 1);
    }

    size_t free() const { return freeBlocks_; }
    size_t inUse() const { return totalBlocks_ - freeBlocks_; }
    size_t blockSize() const { return blockSize_; }
    const char* blockName() const { return blockName_; }
    const char* file() const { return file_; }
    int line() const { return line_; }

private:
    char blockName_[NameCapacity];
    size_t blockSize_;
    void* freeList_;
    // Most recent chunk; every chunk begins with the link to the chunk made before it.
    void* lastChunk_;
    size_t freeBlocks_;
    size_t totalBlocks_;
    const char* file_;
    int line_;
};

// Pool core with its own block operations. A reporting pool counts its blocks in use in the heap's
// statistics under "MemoryBlockPool2" (size 1 each). Chunks made while a user domain runs belong
// to that domain's heap.
class ZAMTA_KERNEL_API MemoryBlockPool2Helper
{
public:
    MemoryBlockPool2Helper(const char* file, int line, bool reporting);
    MemoryBlockPool2Helper(const MemoryBlockPool2Helper&) = delete;
    MemoryBlockPool2Helper& operator=(const MemoryBlockPool2Helper&) = delete;

    void setBlockSize(size_t bytes);
    void setLeaky(bool leaky) { leaky_ = leaky; }

    void* newBlock();
    void deleteBlock(void* block);

    size_t free() const { return freeBlocks_; }
    size_t inUse() const { return totalBlocks_ - freeBlocks_; }
    size_t blockSize() const { return blockSize_; }
    bool leaky() const { return leaky_; }
    bool reporting() const { return reporting_; }
    const char* file() const { return file_; }
    int line() const { return line_; }

private:
    void refill();

    size_t blockSize_;
    void* freeList_;
    size_t freeBlocks_;
    size_t totalBlocks_;
    const char* file_;
    int line_;
    bool leaky_;
    bool reporting_;
};

// Blocks in one chunk of a pool of blocks of the given size.
ZAMTA_KERNEL_API size_t MemoryBlockPoolBlocksPerChunk(size_t blockSize);
