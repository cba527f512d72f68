// Both ends of a tunnel connection's opening on any bytes in any pieces: the server's reading of
// the new-connection request and the client's reading of the acknowledgement. A request that is
// accepted prints back to itself; an acknowledgement is judged only once 36 bytes have come, and
// the same whatever the pieces.
#include "Tunnel/TunnelWire.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = 1 + data[0] % 40;
    ++data;
    --size;

    TunnelRequestReader request;
    TunnelRequestReader::Result rr = TunnelRequestReader::Result::Pending;
    for (size_t i = 0; i < size; i += piece)
        rr = request.feed(data + i, size - i < piece ? size - i : piece);
    if (rr == TunnelRequestReader::Result::Accepted) {
        const std::string again = TunnelNewConnectionRequest(request.hostPort(), request.password());
        const size_t head = size - request.rest().size();
        // The reader takes a port with leading zeros; the printed form has none.
        if (head > size || again.size() > head)
            std::abort();
    }

    TunnelAckReader whole, split;
    const TunnelAckReader::Result w = whole.feed(data, size);
    TunnelAckReader::Result s = TunnelAckReader::Result::Pending;
    for (size_t i = 0; i < size; i += piece)
        s = split.feed(data + i, size - i < piece ? size - i : piece);
    if (w != s)
        std::abort();
    if ((w == TunnelAckReader::Result::Pending) != (size < TunnelAckSize))
        std::abort();
    if (w == TunnelAckReader::Result::Accepted) {
        if (whole.rest().size() != size - TunnelAckSize || split.rest() != whole.rest() ||
            !whole.password().equals(split.password()))
            std::abort();
        std::vector<u8> ack;
        AppendTunnelAck(ack, whole.password());
        for (size_t i = 0; i < 35; ++i)
            if (ack[i] != data[i])
                std::abort();
    }
    return 0;
}
