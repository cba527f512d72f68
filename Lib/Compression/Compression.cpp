/*
 * Runs zlib's deflate or inflate once over a whole block with Z_FINISH. Each call checks its
 * pointers, fills a z_stream on its own stack through SetUpStream, and turns zlib's status into a
 * CompressionError with ResultOf. Once Init has succeeded, the matching End call must run before
 * returning, since it frees the memory taken through ZlibAlloc.
 */
#include "Compression/Compression.h"

#include "ZamtaCore/Heap.h"

#include <zlib.h>

#include <cstddef>

namespace {

voidpf ZlibAlloc(voidpf, uInt items, uInt size)
{
    // Widened before multiplying: 65536 items of 65536 bytes would wrap to 0 in a 32-bit uInt.
    const size_t bytes = static_cast<size_t>(items) * static_cast<size_t>(size);
    return ZAMTA_NEW_TAG("char[ items * size ]", SystemNew, false) char[bytes];
}

void ZlibFree(voidpf, voidpf address)
{
    // The array form and char type must match the new[] in ZlibAlloc.
    delete[] static_cast<char*>(address);
}

void SetUpStream(z_stream& stream, const void* input, unsigned inputLength, void* output, unsigned outputSize)
{
    // Must run before the Init calls, which read the allocator fields.
    stream = z_stream{};
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(input));
    stream.avail_in = inputLength;
    stream.next_out = static_cast<Bytef*>(output);
    stream.avail_out = outputSize;
    stream.zalloc = ZlibAlloc;
    stream.zfree = ZlibFree;
    stream.opaque = nullptr;
}

// Z_OK after a finishing call, or Z_BUF_ERROR with every output byte used, both mean the output
// ran out before the end of the stream.
CompressionError ResultOf(int status, const z_stream& stream)
{
    if (status == Z_STREAM_END)
        return CompressionSuccess;
    // Z_BUF_ERROR with output space left means the input ended early, so it falls through to
    // failure.
    if (status == Z_OK || (status == Z_BUF_ERROR && stream.avail_out == 0))
        return CompressionOutputTooSmall;
    return CompressionFailure;
}

}  // namespace

CompressionError CompressBlock(const void* input, unsigned inputLength, void* output, unsigned outputSize,
                               unsigned* written)
{
    if (written != nullptr)
        *written = 0;
    if ((input == nullptr && inputLength != 0) || (output == nullptr && outputSize != 0))
        return CompressionFailure;
    z_stream stream;
    SetUpStream(stream, input, inputLength, output, outputSize);
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK)
        return CompressionFailure;
    const int status = deflate(&stream, Z_FINISH);
    // Set before the status is judged, so a failed run also reports its bytes.
    if (written != nullptr)
        *written = static_cast<unsigned>(stream.total_out);
    const CompressionError result = ResultOf(status, stream);
    deflateEnd(&stream);
    return result;
}

CompressionError DecompressBlock(const void* input, unsigned inputLength, void* output, unsigned outputSize,
                                 unsigned* written)
{
    if (written != nullptr)
        *written = 0;
    if ((input == nullptr && inputLength != 0) || (output == nullptr && outputSize != 0))
        return CompressionFailure;
    z_stream stream;
    SetUpStream(stream, input, inputLength, output, outputSize);
    if (inflateInit(&stream) != Z_OK)
        return CompressionFailure;
    const int status = inflate(&stream, Z_FINISH);
    if (written != nullptr)
        *written = static_cast<unsigned>(stream.total_out);
    const CompressionError result = ResultOf(status, stream);
    inflateEnd(&stream);
    return result;
}
