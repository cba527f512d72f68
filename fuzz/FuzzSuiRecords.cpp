// The input tunnel's holders, channel state and input block over arbitrary bytes and text: the
// record decoders stay inside the data and what they read marshals again; the block reader reads
// at most its 32 bytes with any channel table and whatever it reads packs again within them.
#include "Sui/SuiDasp.h"
#include "Sui/SuiInputBlock.h"

#include "FuzzRecordRoundTrip.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::vector<u8> bytes(data, data + size);
    FuzzRecordRoundTrip(SuiTunnelDeveHolderDemarshal, SuiTunnelDeveHolderMarshal, SuiTunnelDeveHolderPrettyPrintToBuffer,
                        SuiTunnelDeveHolderPrettyParse, bytes);
    FuzzRecordRoundTrip(SuiTunnelDanimHolderDemarshal, SuiTunnelDanimHolderMarshal,
                        SuiTunnelDanimHolderPrettyPrintToBuffer, SuiTunnelDanimHolderPrettyParse, bytes);
    FuzzRecordRoundTrip(SuiChannelStateDemarshal, SuiChannelStateMarshal, SuiChannelStatePrettyPrintToBuffer,
                        SuiChannelStatePrettyParse, bytes);

    // The first byte picks a channel table (up to ten channels of types 0 to 7), the rest is the block.
    if (bytes.empty())
        return 0;
    u32 types[SuiInputBlockMaxChannels];
    const u32 channels = bytes[0] % (SuiInputBlockMaxChannels + 1);
    for (u32 c = 0; c < channels; ++c)
        types[c] = (bytes[0] >> 4) + c * 3 % 8;
    SuiInputBlock block;
    SuiInputBlockDecode(bytes.data() + 1, static_cast<u32>(bytes.size() - 1), types, channels, &block);
    if (block.entryCount < 1 || block.entryCount > 2 || block.step > 4095)
        std::abort();
    u8 again[SuiInputBlockMaxBytes];
    if (SuiInputBlockEncode(block, again) > SuiInputBlockMaxBytes)
        std::abort();
    return 0;
}
