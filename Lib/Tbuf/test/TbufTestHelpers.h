// Helpers shared by the buffer tests.
#pragma once

#include "Tbuf/PoTbufChain.h"

#include <string>
#include <vector>

// A pool block of n bytes filled with first, first + 1, ...
inline PiTbufBlock* FilledBlock(u32 n, u8 first = 0)
{
    PiTbufBlock* b = NewTbufBlock(n, TBUF_HERE);
    for (u32 i = 0; i < n; ++i)
        b->rwData()[i] = static_cast<u8>(first + i);
    return b;
}

// A buffer of blocks with the given lengths; block k holds bytes counting on from the last one.
inline PoTbuf* BufferOf(std::initializer_list<u32> lengths)
{
    PoTbuf* t = NewTbuf();
    u8 next = 0;
    for (u32 n : lengths) {
        t->addTail(FilledBlock(n, next));
        next = static_cast<u8>(next + n);
    }
    return t;
}

inline std::vector<u8> BytesOf(const PoTbuf* t)
{
    std::vector<u8> v(t->length());
    if (!v.empty())
        t->copyData(0, v.data(), static_cast<u32>(v.size()));
    return v;
}

inline std::vector<u8> BytesOf(const PoTbufChain* c)
{
    std::vector<u8> v(TbufChainLength(c));
    if (!v.empty())
        c->copyChainData(0, v.data(), static_cast<u32>(v.size()));
    return v;
}

inline std::vector<u8> Counting(u32 n, u8 first = 0)
{
    std::vector<u8> v(n);
    for (u32 i = 0; i < n; ++i)
        v[i] = static_cast<u8>(first + i);
    return v;
}

// Blocks in use on the calling thread's block manager.
inline int BlocksInUse()
{
    return DefaultPiTbufBlockMan()->blocksInUse();
}
