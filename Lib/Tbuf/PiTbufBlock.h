// Reference-counted blocks of bytes.
//
// A block has a 16-bit length and a 16-bit capacity. Holders count themselves with hold() and
// give their hold back with release(file, line); the release that brings the count to 0 records
// its caller and frees the block (deleteMe). A block held more than once is never changed in
// place: TbufBlockWritableData copies it first.
//
// Operations that can free a block take their caller's source position; pass TBUF_HERE.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <atomic>

// The caller's source position for operations that can free blocks or buffers.
#define TBUF_HERE __FILE__, __LINE__

// Largest block the field widths allow, and the largest one the block pools serve.
constexpr u32 TbufBlockMaxSize = 65535;
constexpr u32 TbufBlockMaxPoolSize = 16384;

// Ends the active domain for a misuse of a block or buffer; text goes to standard error first.
[[noreturn]] ZAMTA_KERNEL_API void TbufFatal(const char* text);

class ZAMTA_KERNEL_API PiTbufBlock
{
public:
    // Copies the header fields (data, length, capacity, hold count, release position).
    PiTbufBlock(const PiTbufBlock& other) noexcept;
    PiTbufBlock& operator=(const PiTbufBlock& other) noexcept;

    const u8* roData() const
    {
        if (!data_)
            TbufFatal("Tbuf: read of a block without data");
        return data_;
    }
    u8* rwData()
    {
        if (!data_)
            TbufFatal("Tbuf: write to a block without data");
        return data_;
    }
    // The data pointer as it is (null after a static block's deleteMe or a pool block's free).
    const u8* rawData() const { return data_; }

    u32 length() const { return length_; }
    u32 maxLength() const { return maxLength_; }
    void setLength(u32 n)
    {
        if (n > maxLength_)
            TbufFatal("Tbuf: block length above its capacity");
        length_ = static_cast<u16>(n);
    }

    // Adds one hold; a count past 65,535 is fatal.
    void hold()
    {
        if (holdCount_.fetch_add(1, std::memory_order_relaxed) == 0xFFFF)
            TbufFatal("Tbuf: block hold count past 65535");
    }
    // Gives one hold back; the last one records file and line and frees the block. Releasing a
    // block that nobody holds is fatal.
    void release(const char* file, int line)
    {
        const u16 before = holdCount_.fetch_sub(1, std::memory_order_acq_rel);
        if (before == 1) {
            releaseFile_ = file;
            releaseLine_ = static_cast<u32>(line);
            deleteMe();
        } else if (before == 0) {
            TbufFatal("Tbuf: release of a block that is not held");
        }
    }
    u32 holdCount() const { return holdCount_.load(std::memory_order_acquire); }

    const char* releaseFile() const { return releaseFile_; }
    u32 releaseLine() const { return releaseLine_; }

    // A new block (hold count 1) holding a copy of the bytes.
    PiTbufBlock* newCopy(const char* file, int line) const;
    // Equal lengths, and the same block or the same bytes.
    bool equals(const PiTbufBlock* other) const;
    void assertSane() const {}

protected:
    PiTbufBlock() = default;
    ~PiTbufBlock() = default;

    // Frees the block; called by the release that reaches 0.
    virtual void deleteMe() = 0;

    u8* data_ = nullptr;
    u16 length_ = 0;
    u16 maxLength_ = 0;
    std::atomic<u16> holdCount_{1};
    const char* releaseFile_ = nullptr;
    u32 releaseLine_ = 0;

    // Sets data, length, capacity and a hold count of 1.
    void setup(u8* data, u32 length, u32 capacity)
    {
        data_ = data;
        length_ = static_cast<u16>(length);
        maxLength_ = static_cast<u16>(capacity);
        holdCount_.store(1, std::memory_order_relaxed);
        releaseFile_ = nullptr;
        releaseLine_ = 0;
    }
};

// A block in one tracked allocation of header and data.
class ZAMTA_KERNEL_API PoHeapTbufBlock final : public PiTbufBlock
{
public:
    PiTbufBlock* myPiTbufBlock() { return this; }

private:
    PoHeapTbufBlock() = default;
    ~PoHeapTbufBlock() = default;
    void deleteMe() override;
    friend ZAMTA_KERNEL_API PiTbufBlock* NewHeapTbufBlock(u32 dataSize);
};

// A block over the caller's memory; freeing it only forgets the memory.
class ZAMTA_KERNEL_API PoStaticTbufBlock final : public PiTbufBlock
{
public:
    PoStaticTbufBlock() = default;
    ~PoStaticTbufBlock() = default;
    // Sets data, length = capacity = length (at most 65,535) and a hold count of 1.
    void buffer(void* memory, u32 length);
    PiTbufBlock* myPiTbufBlock() { return this; }

private:
    void deleteMe() override;
};

// Allocator of blocks (one per thread).
class PiTbufBlockMan
{
public:
    // A block whose length is size, with capacity at least size and hold count 1. At most
    // TbufBlockMaxPoolSize bytes.
    virtual PiTbufBlock* newTbufBlock(u32 size, const char* file, int line) = 0;
    virtual int blocksInUse() = 0;
    virtual int maxBlocksInUse() = 0;
    virtual void assertSane() = 0;

protected:
    ~PiTbufBlockMan() = default;
};

// The calling thread's block manager, made on the thread's first call and kept for its life.
ZAMTA_KERNEL_API PiTbufBlockMan* DefaultPiTbufBlockMan();

// A block of size bytes from the calling thread's block manager.
ZAMTA_KERNEL_API PiTbufBlock* NewTbufBlock(u32 size, const char* file, int line);
// A heap block with length = capacity = dataSize (at most 65,535).
ZAMTA_KERNEL_API PiTbufBlock* NewHeapTbufBlock(u32 dataSize);
// A block of size bytes of any size up to 65,535: from the pools when they serve it, else from
// the heap.
ZAMTA_KERNEL_API PiTbufBlock* NewTbufBlockAnySize(u32 size, const char* file, int line);

// Copy on write: the data of *block when it is held once; otherwise a private copy replaces
// *block (the old block is released) and its data is returned.
ZAMTA_KERNEL_API u8* TbufBlockWritableData_(PiTbufBlock** block, const char* file, int line);
#define TbufBlockWritableData(block) TbufBlockWritableData_((block), __FILE__, __LINE__)
