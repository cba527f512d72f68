// A buffer sink that keeps the bytes of every buffer it takes, or refuses them all.
#pragma once

#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "ZamtaText/Name.h"

#include <vector>

class KeepingTbufSink final : public PiTbufSink
{
public:
    bool doTbuf(PoTbuf* tbuf) override
    {
        if (refuse)
            return false;
        std::vector<u8> bytes(tbuf->length());
        tbuf->copyData(0, bytes.data(), static_cast<u32>(bytes.size()));
        records.push_back(bytes);
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"KeepingTbufSink"); }
    std::vector<std::vector<u8>> records;
    bool refuse = false;
};
