// OVP messages from a server: a sequence of messages (each one length byte, then its bytes) read
// through one pair of tables. The reader never reads outside its input, and every message it
// accepts, written again by a writer with tables of its own, reads back the same through a reader
// that mirrors that writer. What the writer refuses leaves both of its tables untouched.
#include "Oidprop/OVPMessage.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbufChain.h"

#include <cstdlib>
#include <memory>

namespace {

PoTbufChain* ChainOf(const u8* data, u32 n)
{
    PoTbufChain* chain = MakeTbufChain(0, TBUF_HERE);
    u32 at = 0;
    while (at < n) {
        const u32 piece = n - at < 7 ? n - at : 7;
        u8* room = chain->extend(piece, TBUF_HERE);
        if (room == nullptr)
            std::abort();
        for (u32 i = 0; i < piece; ++i)
            room[i] = data[at + i];
        at += piece;
    }
    return chain;
}

bool Same(const OVPMessage& a, const OVPMessage& b)
{
    return a.type == b.type && a.oid == b.oid && a.subtreeName == b.subtreeName && a.nodeName == b.nodeName &&
           a.value == b.value && a.version == b.version && a.flags == b.flags && a.reason == b.reason &&
           a.makeIfNecessary == b.makeIfNecessary && a.counter == b.counter;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    std::unique_ptr<OVPStringTable> strings(NewOVPStringTable()), writerStrings(NewOVPStringTable()),
        mirrorStrings(NewOVPStringTable());
    std::unique_ptr<OVPOidTable> oids(NewOVPOidTable()), writerOids(NewOVPOidTable()), mirrorOids(NewOVPOidTable());
    size_t at = 0;
    while (at < size) {
        const size_t n = data[at] < size - at - 1 ? data[at] : size - at - 1;
        ++at;
        OVPMessage message;
        std::u16string error;
        const int failed = OVPMessageDecode(n ? ChainOf(data + at, static_cast<u32>(n)) : nullptr, strings.get(),
                                            oids.get(), &message, &error);
        at += n;
        if (failed != 0) {
            if (error.empty())
                std::abort();
            continue;
        }
        const u32 stringsBefore = writerStrings->count(nullptr);
        const u32 oidsBefore = writerOids->count(nullptr);
        PoTbufChain* again = OVPMessageEncode(message, writerStrings.get(), writerOids.get());
        if (again == nullptr) {
            if (writerStrings->count(nullptr) != stringsBefore || writerOids->count(nullptr) != oidsBefore)
                std::abort();
            continue;
        }
        OVPMessage back;
        if (OVPMessageDecode(again, mirrorStrings.get(), mirrorOids.get(), &back, &error) != 0 || !Same(message, back))
            std::abort();
    }
    return 0;
}
