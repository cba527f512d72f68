/*
 * Runs zlib's CRC-32 across the chain's chunks in order, so where the data is split does not
 * change the result.
 */
#include "Tbuf/TbufChainHash.h"

#include "Tbuf/PoxTbufChainWalker.h"

#include <zlib.h>

u32 TbufChainHash(const PoTbufChain* chain)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    PoxTbufChainWalker walker(chain);
    while (const u8* piece = walker.nextChunk())
        crc = crc32(crc, piece, walker.chunkLength());
    return static_cast<u32>(crc);
}
