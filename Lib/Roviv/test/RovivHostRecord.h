// The host's record of an object for tests: keeps every record its dasp sender is given.
#pragma once

#include "Dira/PiDobDaspSink.h"
#include "StubDiraAdmin.h"
#include "Tbuf/PoTbuf.h"

#include <vector>

class RovivHostRecord final : public StubDiraAdmin, public PiDobDaspSink
{
public:
    PiDobDaspSink* daspSink() override { return this; }
    bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) override
    {
        std::vector<u8> out(length);
        const u8* data = buffer->getData(offset, out.data(), length);
        out.assign(data, data + length);
        sent.push_back(out);
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    std::vector<std::vector<u8>> sent;
};
