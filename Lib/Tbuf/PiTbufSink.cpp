#include "Tbuf/PiTbufSink.h"

#include "Tbuf/PoTbuf.h"

namespace {

class TbufSinkNullImpl final : public PiTbufSink
{
public:
    bool doTbuf(PoTbuf* tbuf) override
    {
        if (tbuf)
            tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"TbufSinkNullImpl"); }
};

}  // namespace

PiTbufSink* TbufSinkNull()
{
    // Constant-initialised and never destroyed (its destructor is trivial); no heap involved.
    static constinit TbufSinkNullImpl sink;
    return &sink;
}
