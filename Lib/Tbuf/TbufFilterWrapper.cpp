/*
 * Pushes a chain buffer by buffer into a filter and gathers what comes out the other side.
 * setTbufFilter plugs the wrapper's inner sink in as the filter's output; during convertChain that
 * sink appends each buffer it is given to collected_, which convertChain then hands to the caller.
 */
#include "Tbuf/TbufFilterWrapper.h"

#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"

namespace {

LogFacilityHandle sLog(u"Tbuf");

}  // namespace

TbufFilterWrapper::TbufFilterWrapper() : output_(this), name_(u"TbufFilterWrapper(unset)") {}

TbufFilterWrapper::~TbufFilterWrapper()
{
    TbufChainDelete(collected_, TBUF_HERE);
}

void TbufFilterWrapper::setTbufFilter(PiTbufFilter* filter)
{
    if (filter_)
        filter_->setTbufSink(nullptr);
    filter_ = filter;
    if (!filter_) {
        name_ = Name(u"TbufFilterWrapper(unset)");
        return;
    }
    filter_->setTbufSink(&output_);
    filter_->reset();
    const Name filterName = filter_->name();
    name_.sprintf(u"TbufFilterWrapper(%s)", filterName.text());
}

bool TbufFilterWrapper::Output::doTbuf(PoTbuf* tbuf)
{
    if (!tbuf)
        return true;
    tbuf->setNext(nullptr);
    TbufChainAppend(&owner_->collected_, PoTbufChain::fromTbuf(tbuf));
    return true;
}

PoTbufChain* TbufFilterWrapper::convertChain(PoTbufChain* chain)
{
    TbufChainDelete(collected_, TBUF_HERE);
    collected_ = nullptr;
    if (!filter_) {
        ZLOG(sLog, 2, u"%s: no filter to convert a chain of %u bytes", name_.text(), TbufChainLength(chain));
        TbufChainDelete(chain, TBUF_HERE);
        return nullptr;
    }
    PiTbufSink* input = filter_->tbufSink();
    PoTbuf* tbuf = chain ? chain->head() : nullptr;
    while (tbuf) {
        // The link is read before the buffer is handed over, since an accepted buffer is no longer
        // the wrapper's to read.
        PoTbuf* next = tbuf->next();
        tbuf->setNext(nullptr);
        if (!input->doTbuf(tbuf)) {
            // A refused buffer still belongs to the wrapper, and next heads the buffers not yet
            // offered; both go, with any output already gathered.
            tbuf->deleteMe(TBUF_HERE);
            TbufChainDelete(PoTbufChain::fromTbuf(next), TBUF_HERE);
            TbufChainDelete(collected_, TBUF_HERE);
            collected_ = nullptr;
            return nullptr;
        }
        tbuf = next;
    }
    PoTbufChain* out = collected_;
    collected_ = nullptr;
    return out;
}
