#include "Tbuf/PoxTbufChainWalker.h"

PoxTbufChainWalker::PoxTbufChainWalker(const PoTbufChain* chain, u32 offset) : skip_(offset)
{
    enter(chain ? chain->constHead() : nullptr);
}

void PoxTbufChainWalker::enter(const PoTbuf* tbuf)
{
    tbuf_ = tbuf;
    nextBlock_ = 0;
    if (tbuf) {
        blocks_ = tbuf->blocks_ + tbuf->head_;
        blockCount_ = tbuf->blocks();
        frontOffset_ = tbuf->skip_;
    } else {
        blocks_ = nullptr;
        blockCount_ = 0;
        frontOffset_ = 0;
    }
}

const u8* PoxTbufChainWalker::nextChunk()
{
    while (tbuf_) {
        while (nextBlock_ < blockCount_) {
            const PiTbufBlock* b = blocks_[nextBlock_++];
            const u8* data = b->roData();
            const u32 len = b->length();
            if (len <= frontOffset_ && frontOffset_ != 0) {
                frontOffset_ -= len;
                continue;
            }
            const u32 available = len - frontOffset_;
            const u8* start = data + frontOffset_;
            frontOffset_ = 0;
            if (available >= skip_) {
                chunk_ = start + skip_;
                chunkLength_ = available - skip_;
                skip_ = 0;
                return chunk_;
            }
            skip_ -= available;
        }
        enter(tbuf_->next());
    }
    chunk_ = nullptr;
    chunkLength_ = 0;
    return nullptr;
}
