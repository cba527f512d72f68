// Base64 on buffer chains over arbitrary bytes cut into blocks: decoding never yields more bytes
// than it was given, and encoding then decoding gives the chain back.
#include "Tbuf/PoTbufChain.h"
#include "Tbuf/TbufChainBase64.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 2 || size > 1025)
        return 0;
    // The first byte chooses the block size and how many blocks share a buffer.
    const u32 blockSize = 1u + data[0] % 64u;
    const int perBuffer = 1 + data[0] / 64;
    ++data;
    --size;
    PoTbufChain* chain = nullptr;
    PoTbuf* current = nullptr;
    for (size_t at = 0; at < size; at += blockSize) {
        const u32 n = static_cast<u32>(size - at < blockSize ? size - at : blockSize);
        if (!current || current->blocks() == perBuffer) {
            current = NewTbuf();
            TbufChainAppend(&chain, MakeTbufChain(current));
        }
        PiTbufBlock* block = NewTbufBlock(n, TBUF_HERE);
        for (u32 i = 0; i < n; ++i)
            block->rwData()[i] = data[at + i];
        current->addTail(block);
    }

    PoTbufChain* decoded = Base64DecodeTbufChain(chain);
    if (TbufChainLength(decoded) > TbufChainLength(chain))
        std::abort();
    TbufChainDelete(decoded, TBUF_HERE);

    PoTbufChain* text = Base64EncodeTbufChain(chain);
    PoTbufChain* back = Base64DecodeTbufChain(text);
    if (!back || !back->equals(chain))
        std::abort();
    TbufChainDelete(back, TBUF_HERE);
    TbufChainDelete(text, TBUF_HERE);
    TbufChainDelete(chain, TBUF_HERE);
    return 0;
}
