// The zone manager's sink of the host's incoming items fed random dups for a few doids: each
// input is a series of items (doid choice, dup type, length, bytes); the sink must stay inside
// every payload, make and drop directory zones without leaks, and hand every dup on.
#include "HostApi/PixDobDupSink.h"
#include "Tbuf/PiTbufBlock.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "Zone/Zone.h"
#include "Zone/ZoneMan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

class CountingSink final : public PixDobDupSink
{
public:
    void receiveDup(DobDup dup) override
    {
        ++received;
        if (dup.payload != nullptr)
            dup.payload->release(TBUF_HERE);
    }
    void noteDaspDigest(u64, u32, u32, u64) override {}
    void setDupSource(PixDobDupSource*) override {}
    void resendDasps(u64, bool) override {}
    size_t received = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 8192)
        return 0;
    static PoxEarthCoordSystem* earth = NewEarthCoordSystem();
    CountingSink next;
    size_t sent = 0;
    {
        ZoneMan1 man;
        man.setCoordSystem(earth->coordinateSystem());
        man.setNextVisItemSink(&next);
        size_t at = 0;
        while (at + 3 <= size) {
            DobDup dup;
            dup.doid = 1 + data[at] % 4;
            dup.dupType = 1 + data[at + 1] % 3;
            const size_t length = std::min<size_t>(data[at + 2], size - at - 3);
            at += 3;
            dup.payload = NewHeapTbufBlock(static_cast<u32>(length == 0 ? 1 : length));
            if (length != 0)
                std::memcpy(dup.payload->rwData(), data + at, length);
            dup.payload->setLength(static_cast<u32>(length));
            at += length;
            man.visItemSink()->receiveDup(dup);
            ++sent;
            for (u64 doid = 1; doid <= 4; ++doid)
                for (Zone* z : man.directoryZonesOf(doid))
                    z->step();
        }
        man.setNextVisItemSink(nullptr);
    }
    if (next.received != sent)
        std::abort();
    return 0;
}
