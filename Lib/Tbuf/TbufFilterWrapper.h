// Runs whole chains through a filter.
//
//     TbufFilterWrapper w;
//     w.setTbufFilter(filter);
//     PoTbufChain* out = w.convertChain(in);   // in is consumed; null when the filter refused
#pragma once

#include "Tbuf/PiTbufFilter.h"
#include "Tbuf/PiTbufSink.h"
#include "ZamtaText/Name.h"
#include "ZamtaBase/ZamtaBase.h"

class PoTbufChain;

class ZAMTA_KERNEL_API TbufFilterWrapper
{
public:
    TbufFilterWrapper();
    ~TbufFilterWrapper();
    TbufFilterWrapper(const TbufFilterWrapper&) = delete;
    TbufFilterWrapper& operator=(const TbufFilterWrapper&) = delete;

    // Detaches the old filter; attaches and resets the new one (null: none). The wrapper does not
    // own the filter and does not touch it when destroyed: detach it first if it lives on.
    void setTbufFilter(PiTbufFilter* filter);
    PiTbufFilter* tbufFilter() const { return filter_; }
    // Takes the chain (may be null) and returns what the filter made of it (null when nothing,
    // or when the filter refused a buffer: then input and output are deleted). Bytes the filter
    // holds back stay in the filter.
    PoTbufChain* convertChain(PoTbufChain* chain);
    // "TbufFilterWrapper(unset)" or "TbufFilterWrapper(<filter name>)".
    const Name& name() const { return name_; }

private:
    class Output final : public PiTbufSink
    {
    public:
        explicit Output(TbufFilterWrapper* owner) : owner_(owner) {}
        bool doTbuf(PoTbuf* tbuf) override;
        void setTbufSinkListener(PiTbufSinkListener*) override {}
        Name name() override { return owner_->name_; }

    private:
        TbufFilterWrapper* owner_;
    };

    Output output_;
    PiTbufFilter* filter_ = nullptr;
    PoTbufChain* collected_ = nullptr;
    Name name_;
};
