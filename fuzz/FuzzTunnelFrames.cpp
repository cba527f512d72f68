// The tunnel's frame reader on any bytes in any pieces: frames taken out are whole and at most
// 1472 bytes, what is taken plus what is left (or discarded) accounts for every byte, and framing
// the payloads again gives the bytes that were read.
#include "Tunnel/TunnelWire.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the piece size.
    const size_t piece = 1 + data[0] % 64;
    ++data;
    --size;
    TunnelFrameReader reader;
    std::vector<u8> framed;
    size_t consumed = 0;
    bool bad = false;
    for (size_t i = 0; i < size && !bad; i += piece) {
        const size_t n = size - i < piece ? size - i : piece;
        reader.append(data + i, n);
        for (;;) {
            u8 seq = 0;
            std::vector<u8> payload;
            const TunnelFrameReader::Result r = reader.next(&seq, &payload);
            if (r == TunnelFrameReader::Result::NeedMore)
                break;
            if (r == TunnelFrameReader::Result::Bad) {
                if (reader.unread() != 0)
                    std::abort();
                bad = true;
                break;
            }
            if (payload.size() > TunnelMaxPayload || !AppendTunnelFrame(framed, payload.data(), payload.size(), seq))
                std::abort();
            consumed += TunnelFrameHeaderSize + payload.size();
        }
    }
    if (framed.size() != consumed)
        std::abort();
    for (size_t i = 0; i < framed.size(); ++i)
        if (framed[i] != data[i])
            std::abort();
    if (!bad && consumed + reader.unread() != size)
        std::abort();
    return 0;
}
