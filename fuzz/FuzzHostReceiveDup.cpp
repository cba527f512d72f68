// A sequence of dups into a server host's intake, as the network would hand them: each dup is a
// doid byte (4 doids), a type byte (1 dasp, 2 deve, 3 danim, others kept as they are; 4 and 5 make
// a live or an invisible static dasp here; bit 7: forwarded), a length byte (at most 64) and the
// payload. After each dup every record is polled, so that objects go operating.
#include "Dira/PiDira.h"
#include "Dob/DobDasp.h"
#include "Dob/DobFunctions.h"
#include "Fid/Fid.h"
#include "Host/HostMan.h"
#include "HostApi/PixDobDupSink.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"

#include "FuzzHostWorld.h"
#include "StubDira.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class Object final : public StubDira, public PiDobDaspSink, public PiDobDeveSink, public PiDobDanimSink
{
public:
    PiDobDaspSink* daspSink() override { return this; }
    PiDobDeveSink* deveSink() override { return this; }
    PiDobDanimSink* danimSink() override { return this; }
    bool takeDasp(PoTbuf* b, u32, u32 length) override { return check(b, length); }
    bool takeDeve(u64, PoTbuf* b, u32, u32 length) override { return check(b, length); }
    bool takeDanim(PoTbuf* b, u32, u32 length) override { return check(b, length); }

private:
    static bool check(PoTbuf* b, u32 length)
    {
        if (b->length() != length)
            std::abort();
        b->deleteMe(TBUF_HERE);
        return true;
    }
};

using World = FuzzHostWorld<Object>;
using Distributor = FuzzHostDistributor;

std::vector<u8> StaticDasp(bool visible)
{
    DobStandardDasp r{};
    static const StringId clide(u"FuzzObject");
    r.dStatic.clide = StringIdLeaky(StringId::Adopt{}, clide.chars());
    r.dStatic.zivozInetAddr = 0x0200000A;
    r.dStatic.zivozPort = 7000;
    r.dStatic.visible = visible ? 1 : 0;
    std::vector<u8> out(256);
    out.resize(DobStandardDaspMarshal(r, out.data(), 256));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fids = (FidEnableFidsInThread(), true);
    (void)fids;
    World world;
    Distributor distributor;
    HostMan* host = NewFuzzServerHost(&world, &distributor);
    size_t pos = 0;
    while (size - pos >= 3) {
        DobDup dup;
        dup.doid = 1 + (data[pos] & 3);
        const u8 type = data[pos + 1];
        dup.forwarded = (type & 0x80) != 0;
        dup.authDoid = 77;
        size_t length = data[pos + 2] % 65;
        pos += 3;
        if (length > size - pos)
            length = size - pos;
        std::vector<u8> bytes(data + pos, data + pos + length);
        pos += length;
        dup.dupType = type & 0x7F;
        if (dup.dupType == 4 || dup.dupType == 5) {
            bytes = StaticDasp(dup.dupType == 4);
            dup.dupType = 1;
        }
        PiTbufBlock* b = NewTbufBlockAnySize(static_cast<u32>(bytes.size()), TBUF_HERE);
        if (!bytes.empty())
            std::memcpy(b->rwData(), bytes.data(), bytes.size());
        b->setLength(static_cast<u32>(bytes.size()));
        dup.payload = b;
        dup.recordCode = DobDaspCodeFromBlock(b);
        host->receiveDup(dup);
        for (HostManDira* d : host->diras()) {
            d->setDeliverAllDasps(false);
            d->poll();
        }
    }
    delete host;
    return 0;
}
