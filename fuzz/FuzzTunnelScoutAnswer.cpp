// The scout's reading of a primary-address answer on any bytes in any pieces: the same verdict
// whatever the pieces, and a found address only from text between the markers.
#include "Tunnel/TunnelWire.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = 1 + data[0] % 32;
    ++data;
    --size;
    TunnelScoutAnswerReader whole, split;
    whole.feed(data, size);
    for (size_t i = 0; i < size; i += piece)
        split.feed(data + i, size - i < piece ? size - i : piece);
    const TunnelScoutAnswerReader::Result w = whole.closed();
    const TunnelScoutAnswerReader::Result s = split.closed();
    if (w != s || whole.address() != split.address())
        std::abort();
    if (w == TunnelScoutAnswerReader::Result::Pending)
        std::abort();
    if (w == TunnelScoutAnswerReader::Result::Found) {
        const std::string text(reinterpret_cast<const char*>(data), size);
        if (text.find("<Addr>") == std::string::npos || text.find("</Addr>") == std::string::npos ||
            whole.address() == 0)
            std::abort();
    }
    return 0;
}
