// Buffers: up to 12 shared blocks, bytes to skip at the front and a link to a next buffer.
//
// The data of a buffer is the concatenation of the used bytes of its blocks from head to top,
// less the first bytesAtFrontToSkip bytes. Each slot holds one hold on its block. Buffers come
// from the calling thread's PoTbufMan and go back to the manager that made them, from any thread,
// with deleteMe(TBUF_HERE). A buffer belongs to one thread at a time.
#pragma once

#include "Os/OsIovec.h"
#include "Tbuf/PiTbufBlock.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PoTbufMan;

class ZAMTA_KERNEL_API PoTbuf
{
public:
    static constexpr int MaxBlocks = 12;
    // Head index of a new buffer: 3 free slots before the first block, 9 after it.
    static constexpr int NewHead = 3;

    int blocks() const { return top_ - head_; }
    PiTbufBlock* block(int i) const { return blocks_[head_ + i]; }
    PiTbufBlock* head() const { return head_ < top_ ? blocks_[head_] : nullptr; }
    PiTbufBlock* tail() const { return head_ < top_ ? blocks_[top_ - 1] : nullptr; }
    int headIndex() const { return head_; }
    int topIndex() const { return top_; }

    // Puts the block after the last one, taking over the caller's hold. Needs tailRoom() >= 1.
    void addTail(PiTbufBlock* block);
    // Puts the block before the first one, taking over the caller's hold. Needs headRoom() >= 1
    // unless the buffer is empty. With bytes to skip, the rest of the first block is copied into a
    // block of its own first and the skip becomes 0.
    void addHead(PiTbufBlock* block, const char* file, int line);
    // Release the first or last block; the buffer must not be empty.
    void removeHead(const char* file, int line);
    void removeTail(const char* file, int line);
    // Releases the i-th block and puts block (with the caller's hold) in its place.
    void setBlock(int i, PiTbufBlock* block, const char* file, int line);

    u32 bytesAtFrontToSkip() const { return skip_; }
    // Sets the skip, releasing the blocks at the front that it covers entirely.
    void setBytesAtFrontToSkip(u32 n, const char* file, int line);

    int headRoom() const { return head_; }
    int tailRoom() const { return MaxBlocks - top_; }

    u32 length() const;
    // Truncates to n bytes; never lengthens. The block at the cut is replaced by a copy.
    void setLength(u32 n, const char* file, int line);

    // Ok and the offset of the first occurrence of byte at or after start, else Error.
    Result find(u32 start, u8 byte, u32* offset) const;
    // Same length and same bytes.
    bool equals(const PoTbuf* other) const;

    // Moves second's blocks behind first's and deletes second; first keeps its skip. Null (and
    // nothing changed) when second skips bytes or first's free slots are too few.
    static PoTbuf* join(PoTbuf* first, PoTbuf* second, const char* file, int line);

    // Copies up to n bytes of data from offset into destination; returns the bytes copied.
    u32 copyData(u32 offset, void* destination, u32 n) const;
    // n bytes of data at offset: inside the block when they lie in one block, else in scratch
    // (which receives what the buffer holds from offset, at most n bytes). Null when offset is at
    // or beyond the end.
    const u8* getData(u32 offset, void* scratch, u32 n) const;
    // Writable address of the data byte at offset; a shared block is copied first. The caller
    // keeps the n bytes inside one block. Null at or beyond the end.
    u8* rwData(u32 offset, u32 n, const char* file, int line);
    // Room for n more bytes at the end: their address, or null when no block or slot can take
    // them.
    u8* extend(u32 n, const char* file, int line);

    // New buffers that share blocks; only a block cut by the skip is copied.
    PoTbuf* newCopy(const char* file, int line) const;
    PoTbuf* newPartialCopy(u32 offset, u32 length, const char* file, int line) const;

    // Fills up to max entries for the data from offset: the first from offset to its block's
    // end, then one per block. Returns the number filled (0 when max is 0 or offset is at or
    // beyond the end). The flag has no effect.
    int getIovec(u32 offset, Iovec* iovecs, int max, bool flag) const;

    // The data read as UCS-2 text, converted to UTF-8 into out (size bytes, terminated); returns
    // the bytes written before the terminator.
    u32 extractUtf8(char* out, u32 size) const;

    // The data as one block (the caller owns one hold): the block itself when the buffer is one
    // block without skip, else a copy. Null when the data exceeds 65,535 bytes.
    PiTbufBlock* contentsAsSingleBlock(const char* file, int line) const;

    // Returns the buffer to the manager that made it, releasing its blocks.
    void deleteMe(const char* file, int line);
    void assertBlocksSane() const {}

    PoTbuf* next() const { return next_; }
    void setNext(PoTbuf* next) { next_ = next; }
    PoTbufMan* owner() const { return owner_; }
    const char* debugFile() const { return debugFile_; }
    u32 debugLine() const { return debugLine_; }

private:
    PoTbuf() = default;
    ~PoTbuf() = default;
    PoTbuf(const PoTbuf&) = delete;
    PoTbuf& operator=(const PoTbuf&) = delete;

    // Slot and offset inside it of the data byte at offset; false at or beyond the end.
    bool locate(u32 offset, int* slot, u32* inBlock) const;

    u16 head_ = 0xFFFF;
    u16 top_ = 0xFFFF;
    u32 skip_ = 0;
    PiTbufBlock* blocks_[MaxBlocks] = {};
    PoTbufMan* owner_ = nullptr;
    PoTbuf* next_ = nullptr;
    const char* debugFile_ = nullptr;
    u32 debugLine_ = 0;

    friend class PoTbufMan;
    friend ZAMTA_KERNEL_API PoTbuf* DebuggingNewTbuf(const char* file, int line);
    friend class PoxTbufChainWalker;
};

// Allocator of buffers (one per thread): chunks of 63 buffers, returned only with the manager.
class ZAMTA_KERNEL_API PoTbufMan
{
public:
    static constexpr int ChunkSize = 63;
    static constexpr u32 MaxChunks = 1000000;

    // A buffer with head = top = 3, no skip and no next; null at the chunk limit.
    PoTbuf* newTbuf();
    // Releases the buffer's blocks and keeps it for reuse; freeing a free buffer is fatal.
    void freeTbuf(PoTbuf* tbuf, const char* file, int line);
    // Buffers in use x 100 / 63,000,000.
    unsigned percentInUse();
    unsigned tbufsInUse();
    unsigned maxTbufsInUse();

    // Lowers the chunk limit (for tests of the limit); 0 restores MaxChunks.
    void setChunkLimit(u32 limit);
    // Frees the manager and its chunks; every buffer it made must be free (else fatal).
    void deleteMe();

private:
    PoTbufMan();
    ~PoTbufMan() = default;
    PoTbufMan(const PoTbufMan&) = delete;
    PoTbufMan& operator=(const PoTbufMan&) = delete;

    struct State;
    State* state_;

    friend ZAMTA_KERNEL_API PoTbufMan* NewTbufMan();
};

ZAMTA_KERNEL_API PoTbufMan* NewTbufMan();
// The calling thread's buffer manager, made on the thread's first call and kept for its life.
ZAMTA_KERNEL_API PoTbufMan* DefaultTbufMan();

// A buffer from DefaultTbufMan.
ZAMTA_KERNEL_API PoTbuf* RealNewTbuf();
// The same, tagged with its creator and counted in the heap's statistics as "PoTbuf".
ZAMTA_KERNEL_API PoTbuf* DebuggingNewTbuf(const char* file, int line);
#define NewTbuf() DebuggingNewTbuf(__FILE__, __LINE__)

// contentsAsSingleBlock, then the buffer's deleteMe; the caller owns the block's hold.
ZAMTA_KERNEL_API PiTbufBlock* TbufToTbufBlock(PoTbuf* tbuf, const char* file, int line);
// A new buffer holding the block with one more hold.
ZAMTA_KERNEL_API PoTbuf* NewTbufCopyOfTbufBlock(PiTbufBlock* block, const char* file, int line);
// A new block of length bytes copied from the buffer's data at offset (at most 65,535 bytes).
ZAMTA_KERNEL_API PiTbufBlock* TbufBlockFromPartOfTbuf(const PoTbuf* tbuf, u32 offset, u32 length, const char* file,
                                                      int line);
