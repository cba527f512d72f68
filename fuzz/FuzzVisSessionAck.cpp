// One acknowledgement datagram into a replication session with a fixed session key and vdus
// awaiting acknowledgement. The first byte picks whether the rest gets a valid signature here
// (so that the record's fields are used) or is taken as it is, and whether it comes from the
// session's client or from elsewhere.
#include "Dob/DobDasp.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "Inet/InetAddr.h"
#include "Inet/InetUdpSocket.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "VirtualQueue.h"
#include "Vis/PoxVis.h"
#include "Vis/TvpVdu.h"
#include "ZamtaCore/StringId.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const u8 kKey[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
constexpr u64 kPilot = 5000;
const u64 kClient = MakeHostAddr(InetAddrLoopback, 0x3412);

struct Keys final : PixLoginServiceSessionKeyDirectory
{
    int sessionKeyAndNumber(u64, u8* key, int keyLength, u32* number) override
    {
        std::memcpy(key, kKey, keyLength < 16 ? keyLength : 16);
        *number = 1;
        return 0;
    }
    void onSessionKeyFailure(u64, u32) override {}
};

struct Discard final : PiInetUdpSocket
{
    Name name() override { return Name(u"Discard"); }
    void sendDatagram(PoTbuf* tbuf, u32, u16) override { tbuf->deleteMe(TBUF_HERE); }
};

PiTbufBlock* Block(const u8* bytes, u32 n)
{
    PiTbufBlock* b = NewTbufBlockAnySize(n > 0 ? n : 1, TBUF_HERE);
    if (n > 0)
        std::memcpy(b->rwData(), bytes, n);
    b->setLength(n);
    return b;
}

void Dasp(PoxVis* vis, u64 doid, u32 code, u32 distType)
{
    u8 buffer[256];
    u32 n = 0;
    if (code == 0) {
        DobStandardDasp r{};
        r.dStatic.clide = StringIdToStringIdLeaky(GetStringId(u"Avatar3"));
        r.dStatic.visible = 1;
        n = DobStandardDaspMarshal(r, buffer, sizeof buffer);
    } else {
        n = 12;
        std::memset(buffer, 0x5A, n);
        buffer[0] = static_cast<u8>(code);
    }
    DobDup d;
    d.doid = doid;
    d.dupType = 1;
    d.recordCode = code;
    d.distType = distType;
    d.payload = Block(buffer, n);
    vis->dupSink()->receiveDup(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 1 || size > 1200)
        return 0;
    static Keys keys;
    static Discard sender;
    std::vector<u8> bytes(data + 1, data + size);
    if ((data[0] & 1) != 0 && bytes.size() >= TvpAckPrefixLength) {
        bytes.resize(bytes.size() + KeyedMd5HashLength);
        u8* end = bytes.data() + size - 1;
        TvpVdu::setSignature(bytes.data() + TvpAckPrefixLength, &end, KeyedMd5HashLength, kKey, 16);
    }
    static VirtualQueue vq;
    // A session serves 256 inputs, so that its setup (the tvpDoid table) costs little per input.
    static PoxVis* vis = nullptr;
    static unsigned served = 0;
    if (vis == nullptr || served++ % 256 == 0) {
        if (vis != nullptr)
            vis->deleteMe();
        vis = NewVis();
        vis->setName(u"fuzz");
        vis->setEventQueue(vq.queue());
        vis->setSender(&sender);
        vis->setSessionKeyDirectory(&keys);
        vis->setPilot(kPilot, false);
        vis->setClientAddr(kClient);
        if (vis->setRunState(3) != Ok)
            std::abort();
        Dasp(vis, kPilot, 0, 0);
        Dasp(vis, 1000, 0, 0);
    }
    // New versions, some client-computed and some uploaded, in vdus awaiting acknowledgement.
    Dasp(vis, 1000, 20 + (data[0] >> 4), (data[0] & 4) != 0 ? 1 : 4);
    Dasp(vis, kPilot, 30, 0);
    vq.advance(0.1);
    const u64 from = (data[0] & 2) != 0 ? kClient + 1 : kClient;
    PoTbuf* tbuf = NewTbuf();
    tbuf->addTail(Block(bytes.data(), static_cast<u32>(bytes.size())));
    vis->doUdpDatagram(tbuf, HostAddrInetAddr(from), HostAddrNetPort(from));
    if (vis->clientAddr() != kClient)
        std::abort();
    return 0;
}
