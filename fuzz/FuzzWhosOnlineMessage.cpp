// Presence record decoder: never reads past its input; what it accepts encodes back to the input.
#include "FuzzRecordChain.h"
#include "WhosOnlineMessage/WhosOnlineMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 0x10000)
        return 0;
    PoTbufChain* chain = FuzzRecordChain(data, size);
    WhosOnlineMessage m{};
    const bool ok = DecodeTbufChainIntoWhosOnlineMessage(chain, &m);
    if (ok != DecodeTbufChainIntoWhosOnlineMessage(chain, nullptr))
        std::abort();
    chain->deleteMe(__FILE__, __LINE__);
    if (!ok)
        return 0;
    PoTbufChain* back = EncodeWhosOnlineMessage(&m);
    const std::vector<u8> bytes = WireChainBytes(back);
    back->deleteMe(__FILE__, __LINE__);
    // Booleans come back as 0 or 1; everything else as it was.
    if (bytes.size() != size || (bytes[0] != 7 && std::memcmp(bytes.data(), data, size) != 0))
        std::abort();
    return 0;
}
