// Visits the contiguous pieces of a buffer chain's data.
//
//     PoxTbufChainWalker walker(chain, offset);
//     while (const u8* piece = walker.nextChunk())
//         use(piece, walker.chunkLength());
#pragma once

#include "Tbuf/PoTbufChain.h"
#include "ZamtaBase/ZamtaBase.h"

class ZAMTA_KERNEL_API PoxTbufChainWalker
{
public:
    // Positioned before the first piece; the first offset bytes of the data are left out. A null
    // chain has no pieces.
    explicit PoxTbufChainWalker(const PoTbufChain* chain, u32 offset = 0);

    // The next piece, or null at the end. A piece may be empty when the offset ends exactly at a
    // block's end.
    const u8* nextChunk();
    const u8* chunk() const { return chunk_; }
    u32 chunkLength() const { return chunkLength_; }

private:
    void enter(const PoTbuf* tbuf);

    u32 skip_;
    const PoTbuf* tbuf_ = nullptr;
    PiTbufBlock* const* blocks_ = nullptr;
    u32 frontOffset_ = 0;
    int blockCount_ = 0;
    int nextBlock_ = 0;
    const u8* chunk_ = nullptr;
    u32 chunkLength_ = 0;
};
