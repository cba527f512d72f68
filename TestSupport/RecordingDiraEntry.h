// A host's entry of an object for tests: keeps the bytes of the state records, events (with their
// senders) and broadcasts the object writes into its host record.
#pragma once

#include "Dira/PiDobDaspSink.h"
#include "Tbuf/PoTbuf.h"

#include "StubDiraAdmin.h"

#include <vector>

class RecordingDiraEntry final : public StubDiraAdmin, public PiDobDaspSink, public PiDobDeveSink, public PiDobDanimSink
{
public:
    static std::vector<u8> Take(PoTbuf* buffer)
    {
        std::vector<u8> b(buffer->length());
        buffer->copyData(0, b.data(), u32(b.size()));
        buffer->deleteMe(TBUF_HERE);
        return b;
    }
    bool takeDasp(PoTbuf* buffer, u32, u32) override
    {
        sent.push_back(Take(buffer));
        return true;
    }
    bool takeDeve(u64 sender, PoTbuf* buffer, u32, u32) override
    {
        senders.push_back(sender);
        deves.push_back(Take(buffer));
        return true;
    }
    bool takeDanim(PoTbuf* buffer, u32, u32) override
    {
        danims.push_back(Take(buffer));
        return true;
    }
    PiDobDaspSink* daspSink() override { return this; }
    PiDobDeveSink* deveSink() override { return this; }
    PiDobDanimSink* danimSink() override { return this; }

    std::vector<std::vector<u8>> sent;
    std::vector<u64> senders;
    std::vector<std::vector<u8>> deves;
    std::vector<std::vector<u8>> danims;
};
