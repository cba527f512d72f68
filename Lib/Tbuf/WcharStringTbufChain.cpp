/*
 * Writes length-prefixed UTF-8 strings at the end of a chain and reads them from its front.
 * Encoding measures the text first, because the prefix goes in before the bytes; decoding peeks at
 * the prefix, removes it, then copies the text bytes out and removes those too.
 */
#include "Tbuf/WcharStringTbufChain.h"

#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "ZamtaCore/Heap.h"

#include <cstring>

namespace {

constexpr u32 kPiece = 8192;

}  // namespace

Result WcharStringEncodeTbufChain(const WChar* text, u32 count, PoTbufChain* chain)
{
    if (!chain)
        return Error;
    const u32 n = WcharToUtf8Length(text, count);
    if (n > WireStringMaxBytes)
        return Error;
    if (n <= 127) {
        *chain->extend(1, TBUF_HERE) = static_cast<u8>(n);
        if (n)
            ConvertWcharToUtf8(reinterpret_cast<char*>(chain->extend(n, TBUF_HERE)), n, text, count);
        return Ok;
    }
    u8* prefix = chain->extend(2, TBUF_HERE);
    // A length of 1000 is 0x03E8 and gives 0x83 0xE8; the top bit tells the reader that a second
    // length byte follows.
    prefix[0] = static_cast<u8>((n >> 8) | 0x80);
    prefix[1] = static_cast<u8>(n & 0xFF);
    // The text is converted whole in a flat array and then copied in pieces, so a character may
    // straddle two of them.
    char* temp = ZAMTA_NEW_ARRAY(char, n);
    ConvertWcharToUtf8(temp, n, text, count);
    for (u32 done = 0; done < n;) {
        const u32 piece = n - done < kPiece ? n - done : kPiece;
        std::memcpy(chain->extend(piece, TBUF_HERE), temp + done, piece);
        done += piece;
    }
    delete[] temp;
    return Ok;
}

PoTbufChain* WcharStringDecodeTbufChain(PoTbufChain* chain, std::u16string& out, bool& ok)
{
    const u32 total = TbufChainLength(chain);
    if (total == 0) {
        ok = false;
        return chain;
    }
    u8 first = 0;
    chain->copyChainData(0, &first, 1);
    u32 n;
    u32 prefix;
    if (first & 0x80) {
        if (total < 2) {
            ok = false;
            return chain;
        }
        u8 both[2];
        chain->copyChainData(0, both, 2);
        n = (static_cast<u32>(both[0] & 0x7F) << 8) | both[1];
        prefix = 2;
    } else {
        n = first;
        prefix = 1;
    }
    chain = chain->deleteBytesAtFront(prefix, TBUF_HERE);
    const u32 left = total - prefix;
    if (left == 0) {
        if (n == 0)
            out.clear();
        else
            ok = false;
        return chain;
    }
    if (left < n) {
        ok = false;
        return chain;
    }
    std::u16string text;
    if (n) {
        char* bytes = ZAMTA_NEW_ARRAY(char, n);
        chain->copyChainData(0, bytes, n);
        // UTF-8 never decodes to more UTF-16 units than it has bytes, so n units are room enough;
        // the second resize trims the surplus.
        text.resize(n);
        const u32 units = ConvertUtf8ToWchar(text.data(), n, bytes, n);
        text.resize(units);
        delete[] bytes;
    }
    out.swap(text);
    return n ? chain->deleteBytesAtFront(n, TBUF_HERE) : chain;
}
