// A buffer sink in front of a TwoCopyHost: the source of truth's records go to the clone, the
// clone's requests (with the requester's doid) to the source of truth. Keeps every record's bytes.
#pragma once

#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "TwoCopyHost.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaText/Name.h"

#include <vector>

// A helper's record as its owner hands it on: the owner's type byte first (checked and taken), the
// rest unpacked by the helper's family. False when either fails.
template <class R>
bool TwoCopyUnpackHelperRecord(const TwoCopyRecord& r, u8 helperType,
                               Result (*demarshal)(const void*, unsigned, R*, unsigned*), R* out)
{
    unsigned used = 0;
    return r.bytes.size() > 1 && r.bytes[0] == helperType &&
           demarshal(r.bytes.data() + 1, static_cast<unsigned>(r.bytes.size() - 1), out, &used) == Ok;
}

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
