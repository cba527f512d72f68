// A buffer sink that frees what it takes and counts the bytes, for benchmarks and tests.
#pragma once

#include "Tbuf/PoTbuf.h"
#include "Tbuf/PiTbufSink.h"
#include "ZamtaText/Name.h"

class CountingSink final : public PiTbufSink
{
public:
    bool doTbuf(PoTbuf* tbuf) override
    {
        bytes += tbuf->length();
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"CountingSink"); }
    u64 bytes = 0;
};
