// Operations of the buffer binding packages that do more than forward to one member: the
// preconditions the buffer operations leave to their callers, and the forms without file tags.
#pragma once

#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"

// An index of a block the buffer holds.
inline bool ToluaTbufHoldsBlock(const PoTbuf* self, int i) { return i >= 0 && i < self->blocks(); }

inline bool ToluaTbufCanSetBlock(const PoTbuf* self, int i, const PiTbufBlock*, const char*, int)
{
    return ToluaTbufHoldsBlock(self, i);
}

// Room for a block before the first one (an empty buffer takes it at its end).
inline bool ToluaTbufHasHeadRoom(const PoTbuf* self, const PiTbufBlock*, const char*, int)
{
    return self->blocks() == 0 ? self->tailRoom() > 0 : self->headRoom() > 0;
}

inline bool ToluaTbufHasTailRoom(const PoTbuf* self, const PiTbufBlock*) { return self->tailRoom() > 0; }

// The buffer's writable bytes at offset, or null when the n bytes from there do not lie in one
// block: the caller may use all n bytes of the result.
inline u8* ToluaTbufRwData(PoTbuf* self, u32 offset, u32 n, const char* file, int line)
{
    u8* data = self->rwData(offset, n, file, line);
    if (data == nullptr) return nullptr;
    for (int i = 0; i < self->blocks(); ++i) {
        const PiTbufBlock* b = self->block(i);
        const u8* begin = b->roData();
        if (data >= begin && data < begin + b->length())
            return static_cast<u32>(begin + b->length() - data) >= n ? data : nullptr;
    }
    return nullptr;
}

// Whether the buffer is not one of the chain's: linking one of its own buffers after its last one,
// or before its first, would close a loop.
inline bool ToluaTbufChainLacks(PoTbufChain* self, const PoTbuf* buffer)
{
    for (const PoTbuf* t = self->constHead(); t != nullptr; t = t->next())
        if (t == buffer) return false;
    return true;
}

// Whether two chains share no buffer: chains that meet run on together to the same last buffer.
inline bool ToluaTbufChainsApart(PoTbufChain* self, PoTbufChain* other) { return self->lastTbuf() != other->lastTbuf(); }

inline void ToluaDeleteTbufChain(PoTbufChain* self) { self->deleteMe(__FILE__, __LINE__); }

inline PoTbufChain* ToluaMakeTbufChainOfLength(u32 n) { return MakeTbufChain(n, __FILE__, __LINE__); }

inline PoHeapTbufBlock* ToluaNewHeapTbufBlock(u32 size) { return static_cast<PoHeapTbufBlock*>(NewHeapTbufBlock(size)); }
