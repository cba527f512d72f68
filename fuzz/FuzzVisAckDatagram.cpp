// One acknowledgement datagram as a view server reads it with a fixed session key. The first byte
// picks whether the rest gets a valid signature here (so that the record decoder's result is
// used) or is taken as it is; a record that decodes is written again and read back the same.
#include "Tvp/TvpDasp.h"
#include "Vis/TvpVdu.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
const u8 kKey[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 1 || size > 1200)
        return 0;
    std::vector<u8> bytes(data + 1, data + size);
    if ((data[0] & 1) != 0 && bytes.size() >= TvpAckPrefixLength) {
        bytes.resize(bytes.size() + KeyedMd5HashLength);
        u8* end = bytes.data() + size - 1;
        TvpVdu::setSignature(bytes.data() + TvpAckPrefixLength, &end, KeyedMd5HashLength, kKey, 16);
    }
    TvpVduAck ack{};
    if (TvpReadAckDatagram(bytes.data(), static_cast<u32>(bytes.size()), kKey, 16, &ack) != Ok)
        return 0;
    if (ack.ackCount > 100 || ack.resendCount > 100 || ack.connectionCount > 21)
        std::abort();
    u8 out[1400];
    const u32 n = TvpWriteAckDatagram(ack, out, sizeof out, kKey, 16);
    TvpVduAck again{};
    if (n == 0 || TvpReadAckDatagram(out, n, kKey, 16, &again) != Ok || again.ackCount != ack.ackCount ||
        again.resendCount != ack.resendCount)
        std::abort();
    return 0;
}
