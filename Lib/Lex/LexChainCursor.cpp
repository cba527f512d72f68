#include "Lex/LexChainCursor.h"

#include "Tbuf/PoTbufChain.h"

void LexChainCursor::reset(const PoTbufChain* chain)
{
    tbuf_ = chain ? chain->constHead() : nullptr;
    block_ = 0;
    skip_ = tbuf_ ? tbuf_->bytesAtFrontToSkip() : 0;
    p_ = end_ = nullptr;
}

int LexChainCursor::refill()
{
    while (tbuf_) {
        if (block_ >= tbuf_->blocks()) {
            tbuf_ = tbuf_->next();
            block_ = 0;
            skip_ = tbuf_ ? tbuf_->bytesAtFrontToSkip() : 0;
            continue;
        }
        const PiTbufBlock* b = tbuf_->block(block_++);
        u32 length = b->length();
        if (skip_ >= length) {
            skip_ -= length;
            continue;
        }
        const u8* data = b->roData();
        p_ = data + skip_;
        end_ = data + length;
        skip_ = 0;
        return *p_++;
    }
    p_ = end_ = nullptr;
    return -1;
}
