// Block decompression of arbitrary bytes: it stays inside its output, agrees with zlib's own
// one-call inflate, and whatever it accepts compresses and decompresses back to the same bytes.
#include "Compression/Compression.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the room: from none to plenty.
    const unsigned room = static_cast<unsigned>(data[0]) * 64;
    const u8* input = data + 1;
    const unsigned length = static_cast<unsigned>(size - 1);

    std::vector<u8> out(room + 16, 0xA5);
    unsigned written = 0xFFFFFFFFu;
    const CompressionError result = DecompressBlock(input, length, out.data(), room, &written);
    if (written > room)
        std::abort();
    for (size_t i = room; i < out.size(); ++i)
        if (out[i] != 0xA5)
            std::abort();
    if (result != CompressionSuccess && result != CompressionFailure && result != CompressionOutputTooSmall)
        std::abort();
    if (result == CompressionOutputTooSmall && written != room)
        std::abort();

    if (room > 0) {
        std::vector<u8> peer(room);
        uLongf peerLength = room;
        const int status = uncompress(peer.data(), &peerLength, input, length);
        if ((status == Z_OK) != (result == CompressionSuccess))
            std::abort();
        if (status == Z_OK && (peerLength != written || std::memcmp(peer.data(), out.data(), written) != 0))
            std::abort();
    }

    if (result == CompressionSuccess) {
        std::vector<u8> packed(compressBound(written));
        unsigned packedLength = 0;
        if (CompressBlock(out.data(), written, packed.data(), static_cast<unsigned>(packed.size()), &packedLength) !=
            CompressionSuccess)
            std::abort();
        std::vector<u8> back(written + 1);
        unsigned backLength = 0;
        if (DecompressBlock(packed.data(), packedLength, back.data(), static_cast<unsigned>(back.size()),
                            &backLength) != CompressionSuccess ||
            backLength != written || std::memcmp(back.data(), out.data(), written) != 0)
            std::abort();
    }
    return 0;
}
