// The host's entry of a source of truth in front of a TwoCopyHost: the state records the object
// writes are kept and, while a host is set, queued for the clone. A test derives from it to watch
// further admin calls.
#pragma once

#include "Dira/PiDobDaspSink.h"
#include "Tbuf/PoTbuf.h"

#include "StubDiraAdmin.h"
#include "TwoCopyHost.h"

#include <vector>

class TwoCopyDaspEntry : public StubDiraAdmin, public PiDobDaspSink
{
public:
    bool takeDasp(PoTbuf* buffer, u32, u32) override
    {
        std::vector<u8> bytes(buffer->length());
        buffer->copyData(0, bytes.data(), static_cast<u32>(bytes.size()));
        buffer->deleteMe(TBUF_HERE);
        sent.push_back(bytes);
        if (host != nullptr)
            host->send(TwoCopyRecordKind::Dasp, host->clock().currentStepNumber, std::move(bytes));
        return true;
    }
    PiDobDaspSink* daspSink() override { return this; }

    TwoCopyHost* host = nullptr;
    std::vector<std::vector<u8>> sent;
};
