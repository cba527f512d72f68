#include "Tbuf/TbufChainBase64.h"

#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaText/Base64.h"
#include "ZamtaCore/Heap.h"

#include <cstring>
#include <memory>

namespace {

// Input bytes per encoded piece (a multiple of 3, so only a block's last piece pads) and the
// characters they give.
constexpr u32 kEncodePiece = 12288;
constexpr u32 kEncodeChars = kEncodePiece / 3 * 4;
// Input characters per decoded piece (a multiple of 4) and the bytes they give at most.
constexpr u32 kDecodeChars = 16384;
constexpr u32 kDecodePiece = kDecodeChars / 4 * 3;

// Calls visit(data, length) for the data of every block of every buffer of the chain, the bytes
// a buffer skips at its front left out; stops when visit answers false.
template <typename Visit>
bool ForEachBlockData(const PoTbufChain* chain, Visit visit)
{
    for (const PoTbuf* t = chain ? chain->constHead() : nullptr; t; t = t->next()) {
        u32 skip = t->bytesAtFrontToSkip();
        for (int i = 0; i < t->blocks(); ++i) {
            const PiTbufBlock* block = t->block(i);
            const u32 length = block->length();
            if (skip >= length) {
                skip -= length;
                continue;
            }
            if (!visit(block->roData() + skip, length - skip))
                return false;
            skip = 0;
        }
    }
    return true;
}

}  // namespace

PoTbufChain* Base64EncodeTbufChain(const PoTbufChain* chain)
{
    // One place more than the characters for the terminator Base64Encode writes.
    std::unique_ptr<WChar[]> text(ZAMTA_NEW_ARRAY(WChar, kEncodeChars + 1));
    PoPrintableTbufChain out(TBUF_HERE);
    ForEachBlockData(chain, [&](const u8* data, u32 length) {
        for (u32 offset = 0; offset < length; offset += kEncodePiece) {
            const u32 n = length - offset < kEncodePiece ? length - offset : kEncodePiece;
            const size_t chars = Base64Encode(data + offset, data + offset + n, text.get(), text.get() + kEncodeChars + 1);
            out.appendData(text.get(), static_cast<u32>(chars * sizeof(WChar)));
        }
        return true;
    });
    return out.getTbufChain();
}

PoTbufChain* Base64DecodeTbufChain(const PoTbufChain* chain)
{
    std::unique_ptr<WChar[]> text(ZAMTA_NEW_ARRAY(WChar, kDecodeChars));
    std::unique_ptr<u8[]> bytes(ZAMTA_NEW_ARRAY(u8, kDecodePiece));
    PoPrintableTbufChain out(TBUF_HERE);
    const bool whole = ForEachBlockData(chain, [&](const u8* data, u32 length) {
        constexpr u32 pieceBytes = kDecodeChars * sizeof(WChar);
        for (u32 offset = 0; offset < length; offset += pieceBytes) {
            const u32 n = length - offset < pieceBytes ? length - offset : pieceBytes;
            if (n % sizeof(WChar) != 0)
                return false;
            std::memcpy(text.get(), data + offset, n);
            const size_t got = Base64Decode(text.get(), text.get() + n / sizeof(WChar), bytes.get(),
                                            bytes.get() + kDecodePiece);
            if (got == 0)
                return false;
            out.appendData(bytes.get(), static_cast<u32>(got));
        }
        return true;
    });
    if (!whole) {
        out.clear(TBUF_HERE);
        return nullptr;
    }
    return out.getTbufChain();
}
