// Buffer chains: the carrier of every message and file body.
//
// A chain has no storage of its own: a PoTbufChain* is the pointer to its first PoTbuf, each
// buffer's next() is the next one, and the chain ends at a null link. The empty chain is the null
// pointer, so never call a member on a null chain (the TbufChain... helpers below accept null).
// Whoever holds the chain pointer owns every buffer on it.
#pragma once

#include "Tbuf/PoTbuf.h"
#include "ZamtaBase/ZamtaBase.h"

class ZAMTA_KERNEL_API PoTbufChain
{
public:
    static PoTbufChain* fromTbuf(PoTbuf* tbuf) { return reinterpret_cast<PoTbufChain*>(tbuf); }
    static const PoTbufChain* fromTbuf(const PoTbuf* tbuf) { return reinterpret_cast<const PoTbufChain*>(tbuf); }

    PoTbuf* head() { return reinterpret_cast<PoTbuf*>(this); }
    const PoTbuf* constHead() const { return reinterpret_cast<const PoTbuf*>(this); }
    // The chain after the first buffer (null when it has one buffer).
    PoTbufChain* rest() { return fromTbuf(head()->next()); }
    const PoTbufChain* constRest() const { return fromTbuf(constHead()->next()); }
    PoTbuf* lastTbuf();

    // Deletes the first buffer and returns the rest.
    PoTbufChain* deleteHead(const char* file, int line);
    // Deletes every buffer of the chain.
    void deleteMe(const char* file, int line);

    // Clears the buffer's next link and links it after the last buffer.
    void append(PoTbuf* tbuf);
    // Links chain (may be null) after the last buffer.
    void append(PoTbufChain* chain);
    // Links this chain after tbuf and returns tbuf as the new chain.
    PoTbufChain* insert(PoTbuf* tbuf);
    // Links this chain after the last buffer of chain and returns chain.
    PoTbufChain* insert(PoTbufChain* chain);

    // Room for n bytes at the end of the chain: their address (a new buffer is linked at the end
    // when the last one has no room). Null only when n exceeds 65,535 or no buffer can be made.
    u8* extend(u32 n, const char* file, int line);

    u32 chainLength() const;
    // Truncates to n bytes: the first buffer is always kept, later buffers beyond n are deleted.
    void setChainLength(u32 n, const char* file, int line);
    // Copy n bytes from offset; the caller stays within the chain (bytes beyond its end are not
    // written). copyChainData returns the bytes copied, getChainData the destination.
    u32 copyChainData(u32 offset, void* destination, u32 n) const;
    void* getChainData(u32 offset, void* destination, u32 n) const;
    // Iovec entries for the data from offset (counted across the chain); returns the number filled.
    int getChainIovec(u32 offset, Iovec* iovecs, int max, bool flag) const;
    // Drops n bytes at the front; returns the new chain, null when nothing is left.
    PoTbufChain* deleteBytesAtFront(u32 n, const char* file, int line);
    // A copy that shares blocks.
    PoTbufChain* newCopy(const char* file, int line) const;
    // The chain's UCS-2 text converted to UTF-8 into out (size bytes, terminated); the bytes
    // written.
    u32 extractUtf8(char* out, u32 size) const;
    // Same data byte for byte.
    bool equals(const PoTbufChain* other) const;
    void assertChainSane() const {}

private:
    PoTbufChain() = delete;
    ~PoTbufChain() = delete;
};

// Null-safe helpers.
inline u32 TbufChainLength(const PoTbufChain* chain) { return chain ? chain->chainLength() : 0; }
inline void TbufChainDelete(PoTbufChain* chain, const char* file, int line)
{
    if (chain)
        chain->deleteMe(file, line);
}
// Appends tail to *chain, which may be null (then tail becomes the chain).
inline void TbufChainAppend(PoTbufChain** chain, PoTbufChain* tail)
{
    if (*chain)
        (*chain)->append(tail);
    else
        *chain = tail;
}

// The buffer as a chain of one (its next link cleared).
ZAMTA_KERNEL_API PoTbufChain* MakeTbufChain(PoTbuf* tbuf);
// A chain whose data is n uninitialised bytes: up to 8 blocks of at most 1,024 bytes per buffer.
// n = 0 gives one buffer holding one empty block.
ZAMTA_KERNEL_API PoTbufChain* MakeTbufChain(u32 n, const char* file, int line);
// Writes the chain to the log (facility "Tbuf", priority 4) as UTF-16 text.
ZAMTA_KERNEL_API void LogTbufChain(const PoTbufChain* chain);
