// A stored or migrated dob state into a record waiting for it: the first byte chooses the form
// ('B' binary, anything else text), the rest is the state. The object reads standard records in
// their text form. Also the bare binary dasp reader and the upload version line over the bytes.
#include "Dira/PiDira.h"
#include "Dob/DobDasp.h"
#include "Dob/DobFunctions.h"
#include "Fid/Fid.h"
#include "Host/HostDobState.h"
#include "Host/HostMan.h"
#include "HostApi/PixDobDupSink.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"

#include "FuzzHostWorld.h"
#include "StubDira.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

class Object final : public StubDira, public PiDobDaspSink
{
public:
    PiDobDaspSink* daspSink() override { return this; }
    bool takeDasp(PoTbuf* b, u32, u32 length) override
    {
        if (b->length() != length)
            std::abort();
        b->deleteMe(TBUF_HERE);
        return true;
    }
    unsigned daspPrettyParse(PoTbuf*& state, const char* text, int length) override
    {
        DobStandardDasp r{};
        const unsigned used = DobStandardDaspPrettyParse(text, length > 0 ? static_cast<unsigned>(length) : 0, &r);
        if (used == 0)
            return 0;
        if (used > static_cast<unsigned>(length))
            std::abort();
        state = DobStandardDaspMarshal(r);
        return used;
    }
};

using World = FuzzHostWorld<Object>;
using Distributor = FuzzHostDistributor;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fids = (FidEnableFidsInThread(), true);
    (void)fids;
    if (size == 0)
        return 0;
    const bool binary = data[0] == 'B';
    const u8* state = data + 1;
    const u32 length = static_cast<u32>(size - 1);

    for (u32 at = 0; at < length;) {
        const HostBinaryDasp d = HostReadBinaryDasp(state + at, length - at);
        if (d.used == 0)
            break;
        if (d.used > length - at || d.used != HostDobStateDaspHead + d.length)
            std::abort();
        at += d.used;
    }
    int version = 0;
    if (HostReadUuVersionLine(reinterpret_cast<const char*>(state), length, &version) > length)
        std::abort();

    World world;
    Distributor distributor;
    HostMan* host = NewFuzzServerHost(&world, &distributor);
    HostManDira* dira = host->createDira(42);
    dira->setState(DiraStateWaitingForStateRecord);
    PoTbufChain* chain = HostChainOfBytes(state, length);
    if (chain != nullptr) {
        dira->loadDobState(chain, binary);
        chain->deleteMe(TBUF_HERE);
    }
    delete host;
    return 0;
}
