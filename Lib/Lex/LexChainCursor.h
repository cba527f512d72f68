// Reads the data of a buffer chain byte by byte: buffer by buffer and block by block, leaving out
// the bytes each buffer skips at its front. The chain must not change while it is read.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PoTbuf;
class PoTbufChain;

class ZAMTA_KERNEL_API LexChainCursor
{
public:
    // Starts at the first byte of chain (null: no data).
    void reset(const PoTbufChain* chain);

    // The next byte (0 to 255), or -1 at the end.
    int next()
    {
        if (p_ < end_)
            return *p_++;
        return refill();
    }

    // The unread bytes of the current block (empty only at the end); consume them with
    // advance.
    const u8* peek(u32* available)
    {
        if (p_ == end_ && refill() >= 0)
            --p_;
        *available = static_cast<u32>(end_ - p_);
        return p_;
    }
    void advance(u32 n) { p_ += n; }

    // The next two bytes as one unit (low byte first) when both lie in the current block, left
    // unread; else -1.
    int peekPairInBlock() const { return end_ - p_ < 2 ? -1 : p_[0] | p_[1] << 8; }
    // The same, read.
    int nextPairInBlock()
    {
        const int unit = peekPairInBlock();
        if (unit >= 0)
            p_ += 2;
        return unit;
    }

private:
    // Moves to the next non-empty block; its first byte, or -1 at the end.
    int refill();

    const PoTbuf* tbuf_ = nullptr;
    int block_ = 0;       // index of the next block of tbuf_ to enter
    u32 skip_ = 0;        // bytes of tbuf_ still to skip
    const u8* p_ = nullptr;
    const u8* end_ = nullptr;
};
