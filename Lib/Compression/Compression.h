// One-call compression and decompression of a memory block with zlib. Both calls keep no state
// and may run on any thread; zlib's working memory comes from the tracked heap.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

enum CompressionError
{
    CompressionSuccess = 0,
    CompressionFailure = 1,
    CompressionOutputTooSmall = 2,
};

// Deflates the whole input at zlib's default level into output (outputSize bytes) as one zlib
// stream. *written receives the bytes produced, also when the output was too small.
ZAMTA_KERNEL_API CompressionError CompressBlock(const void* input, unsigned inputLength, void* output,
                                                unsigned outputSize, unsigned* written);

// Inflates one zlib stream from input into output (outputSize bytes). Failure for input that is
// not a complete zlib stream; OutputTooSmall when the output filled up before the stream's end.
// *written receives the bytes produced.
ZAMTA_KERNEL_API CompressionError DecompressBlock(const void* input, unsigned inputLength, void* output,
                                                  unsigned outputSize, unsigned* written);
