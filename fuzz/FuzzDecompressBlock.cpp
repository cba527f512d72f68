// Block decompression of arbitrary bytes: it stays inside its output, agrees with zlib's own
// one-call inflate, and whatever it accepts compresses and decompresses back to the same bytes.
#include "Compression/Compression.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Inflates input into room bytes and checks the result against zlib's own one-call inflate.
void Check(const u8* input, unsigned length, unsigned room)
{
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
}

}  // namespace

// Byte 0 picks the output room. Byte 1 picks the form: the rest as it is, or the rest compressed
// first and then damaged (one byte changed, the end cut off), so that inflate gets past the header.
extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 5)
        return 0;
    const unsigned room = static_cast<unsigned>(data[0]) * 16;
    const u8* rest = data + 5;
    const unsigned length = static_cast<unsigned>(size - 5);
    if ((data[1] & 1) == 0) {
        Check(rest, length, room);
        return 0;
    }
    std::vector<u8> packed(compressBound(length));
    unsigned packedLength = 0;
    if (CompressBlock(rest, length, packed.data(), static_cast<unsigned>(packed.size()), &packedLength) !=
        CompressionSuccess)
        std::abort();
    packed.resize(packedLength);
    if (data[3] != 0)
        packed[data[2] % packed.size()] ^= data[3];
    const size_t cut = data[4] % (packed.size() + 1);
    packed.resize(packed.size() - (data[1] & 2 ? cut : 0));
    Check(packed.data(), static_cast<unsigned>(packed.size()), room);
    return 0;
}
