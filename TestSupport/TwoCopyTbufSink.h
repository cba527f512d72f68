// A buffer sink in front of a TwoCopyHost: the source of truth's records go to the clone, the
// clone's requests (with the requester's doid) to the source of truth. Keeps every record's bytes.
#pragma once

#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "TwoCopyHost.h"
#include "ZamtaText/Name.h"

#include <vector>

struct TwoCopyTbufSink final : PiTbufSink
{
    TwoCopyHost* host = nullptr;
    bool toSob = false;
    u64 requester = 0;
    std::vector<std::vector<u8>> sent;

    bool doTbuf(PoTbuf* tbuf) override
    {
        std::vector<u8> bytes(tbuf->length());
        tbuf->copyData(0, bytes.data(), static_cast<u32>(bytes.size()));
        tbuf->deleteMe(TBUF_HERE);
        sent.push_back(bytes);
        const s64 now = host->clock().currentStepNumber;
        if (toSob)
            host->sendToSob(TwoCopyRecordKind::Deve, requester, now, bytes);
        else
            host->send(TwoCopyRecordKind::Dasp, now, bytes);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"TwoCopyTbufSink"); }
};
