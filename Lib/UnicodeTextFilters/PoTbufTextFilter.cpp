#include "UnicodeTextFilters/PoTbufTextFilter.h"

#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/TbufFilterWrapper.h"

PoTbufTextFilter::~PoTbufTextFilter()
{
    dropOutput();
}

void PoTbufTextFilter::setTbufSink(PiTbufSink* sink)
{
    sink_ = sink;
}

void PoTbufTextFilter::reset()
{
    dropOutput();
    resetInput();
}

void PoTbufTextFilter::deleteMe()
{
    reset();
    delete this;
}

bool PoTbufTextFilter::doTbuf(PoTbuf* tbuf)
{
    if (!sink_ || !tbuf)
        return false;
    saveInput();
    u32 skip = tbuf->bytesAtFrontToSkip();
    bool ok = true;
    for (int i = 0; ok && i < tbuf->blocks(); ++i) {
        const PiTbufBlock* b = tbuf->block(i);
        const u32 length = b->length();
        if (skip >= length) {
            skip -= length;
            continue;
        }
        ok = convert(b->roData() + skip, length - skip);
        skip = 0;
    }
    if (ok)
        ok = closeBlock() && (!out_ || handOver());
    if (!ok) {
        dropOutput();
        restoreInput();
        onFailure();
        return false;
    }
    tbuf->deleteMe(file_, line_);
    return true;
}

void PoTbufTextFilter::dropOutput()
{
    if (block_) {
        block_->release(file_, line_);
        block_ = nullptr;
    }
    if (out_) {
        out_->deleteMe(file_, line_);
        out_ = nullptr;
    }
    pos_ = end_ = nullptr;
}

bool PoTbufTextFilter::newBlock()
{
    if (!closeBlock())
        return false;
    block_ = NewTbufBlock(BlockSize, file_, line_);
    if (!block_)
        return false;
    pos_ = block_->rwData();
    end_ = pos_ + BlockSize;
    return true;
}

bool PoTbufTextFilter::closeBlock()
{
    if (!block_)
        return true;
    PiTbufBlock* b = block_;
    const u32 used = static_cast<u32>(pos_ - b->rwData());
    block_ = nullptr;
    pos_ = end_ = nullptr;
    if (used == 0) {
        b->release(file_, line_);
        return true;
    }
    b->setLength(used);
    if (!out_) {
        out_ = DebuggingNewTbuf(file_, line_);
        if (!out_) {
            b->release(file_, line_);
            return false;
        }
    }
    out_->addTail(b);
    return out_->tailRoom() > 0 || handOver();
}

bool PoTbufTextFilter::handOver()
{
    PoTbuf* t = out_;
    out_ = nullptr;
    if (sink_->doTbuf(t))
        return true;
    t->deleteMe(file_, line_);
    return false;
}

PoTbufChain* TbufTextFilterConvert(PiTbufFilter* filter, PoTbufChain* chain)
{
    TbufFilterWrapper wrapper;
    wrapper.setTbufFilter(filter);
    PoTbufChain* out = wrapper.convertChain(chain);
    wrapper.setTbufFilter(nullptr);
    filter->deleteMe();
    return out;
}
