// One datagram from the view server into a connected vis client with a fixed session key, on the
// main thread's path (router thread classification, then the vdu walk). The first byte picks
// whether the rest is signed here with the session key (so that the walk is reached) or taken as
// it is.
#include "HostApi/PixDobDupSink.h"
#include "Inet/InetAddr.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "Vis/PixVisClientRouter.h"
#include "Vis/PoxVisClient.h"
#include "Vis/TvpVdu.h"

#include <cstring>
#include <vector>

namespace {

const u8 kKey[16] = {7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const u64 kServer = MakeHostAddr(InetAddrLoopback, 0x3412);

struct Host final : PixDobDupSink
{
    void receiveDup(DobDup dup) override
    {
        volatile u8 last = dup.payload->length() ? dup.payload->roData()[dup.payload->length() - 1] : 0;
        (void)last;
        dup.payload->release(TBUF_HERE);
    }
    void noteDaspDigest(u64, u32, u32, u64) override {}
    void setDupSource(PixDobDupSource*) override {}
    void resendDasps(u64, bool) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 1 || size > 1600)
        return 0;
    static Host host;
    static PoxVisClient* client = [] {
        PoxVisClient* c = NewVisClient();
        c->setName(u"fuzz");
        c->setDupSink(&host);
        c->setLoginDoid(5000);
        c->adoptSession(kServer, 9, kKey);
        return c;
    }();
    std::vector<u8> bytes(data + 1, data + size);
    if (data[0] & 1) {
        bytes.resize(bytes.size() + KeyedMd5HashLength);
        u8* end = bytes.data() + size - 1;
        TvpVdu::setSignature(bytes.data(), &end, KeyedMd5HashLength, kKey, 16);
    }
    PiTbufBlock* block = NewTbufBlockAnySize(bytes.empty() ? 1 : static_cast<u32>(bytes.size()), TBUF_HERE);
    if (!bytes.empty())
        std::memcpy(block->rwData(), bytes.data(), bytes.size());
    block->setLength(static_cast<u32>(bytes.size()));
    PoTbuf* tbuf = NewTbuf();
    tbuf->addTail(block);
    PixVisClientRouterUser* user = client->routerUser();
    VisRouteDatagram(user, tbuf, kServer, [user](PoTbuf* t, u64 source) { user->onNormalPriorityMessage(t, source); });
    return 0;
}
