#include "AccCommon/WireText.h"

#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "Zamta/Heap.h"

size_t WireTextLength(const WChar* text)
{
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

WChar* WireCopyText(const WChar* text, size_t n)
{
    if (!text)
        return nullptr;
    WChar* copy = ZAMTA_NEW_ARRAY(WChar, n + 1);
    for (size_t i = 0; i < n; ++i)
        copy[i] = text[i];
    copy[n] = 0;
    return copy;
}

PoTbuf* NewWireTbuf(size_t length, u8** data, const char* file, int line)
{
    PoTbuf* tbuf = DebuggingNewTbuf(file, line);
    PiTbufBlock* block = NewTbufBlockAnySize(static_cast<u32>(length), file, line);
    block->setLength(static_cast<u32>(length));
    tbuf->addTail(block);
    *data = block->rwData();
    return tbuf;
}

std::vector<u8> WireChainBytes(const PoTbufChain* chain)
{
    std::vector<u8> bytes(TbufChainLength(chain));
    if (!bytes.empty())
        bytes.resize(chain->copyChainData(0, bytes.data(), static_cast<u32>(bytes.size())));
    return bytes;
}

void WriteWireUtf16(u8*& cursor, const WChar* text, u32 count)
{
    WriteBigEndianUint32(cursor, count);
    for (u32 i = 0; i < count; ++i) {
        *cursor++ = static_cast<u8>(text[i] >> 8);
        *cursor++ = static_cast<u8>(text[i]);
    }
}

bool ReadWireUtf16(WireReader& in, u32 count, WChar* out)
{
    const u8* bytes = in.skip(static_cast<size_t>(count) * 2);
    if (!bytes)
        return false;
    for (u32 i = 0; i < count; ++i)
        out[i] = static_cast<WChar>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    out[count] = 0;
    return true;
}

void WireMakePrintable(WChar* text, size_t count)
{
    if (!text)
        return;
    for (size_t i = 0; i < count; ++i)
        if (text[i] < 32 || text[i] > 126)
            text[i] = u'|';
}

void WriteWirePrintable(u8*& cursor, const WChar* text, u32 length)
{
    WriteBigEndianUint32(cursor, length);
    for (u32 i = 0; i < length; ++i)
        *cursor++ = static_cast<u8>(text[i]);
}

bool ReadWirePrintable(WireReader& in, u32 length, WChar* out)
{
    const u8* bytes = in.skip(length);
    if (!bytes)
        return false;
    u32 i = 0;
    for (; i < length && bytes[i] != 0; ++i)
        out[i] = bytes[i];
    if (i != length)
        i = 0;
    out[i] = 0;
    WireMakePrintable(out, i);
    return true;
}

void AccPackSevenBitText(u8* out, const WChar* text, size_t n)
{
    const size_t bytes = SevenBitPackedLength(n);
    for (size_t i = 0; i < bytes; ++i)
        out[i] = 0;
    size_t bit = 0;
    for (size_t k = 0; k < n; ++k) {
        const unsigned code = text[k] & 0x7F;
        for (int b = 6; b >= 0; --b, ++bit)
            if ((code >> b) & 1)
                out[bit >> 3] |= static_cast<u8>(0x80 >> (bit & 7));
    }
}

size_t AccUnpackSevenBitText(const u8* bytes, size_t packedBytes, WChar* out, size_t count)
{
    size_t bit = 0;
    size_t k = 0;
    for (; k < count; ++k) {
        unsigned code = 0;
        for (int b = 0; b < 7; ++b, ++bit) {
            const size_t at = bit >> 3;
            const unsigned value = at < packedBytes ? (bytes[at] >> (7 - (bit & 7))) & 1 : 0;
            code = (code << 1) | value;
        }
        if (code == 0)
            break;
        out[k] = static_cast<WChar>(code);
    }
    out[k] = 0;
    return k;
}

void WriteWireByteText(u8*& cursor, const WChar* text, size_t n)
{
    if (n > 255)
        n = 255;
    *cursor++ = static_cast<u8>(n);
    for (size_t i = 0; i < n; ++i)
        *cursor++ = static_cast<u8>(text[i]);
}

bool ReadWireByteText(WireReader& in, WChar* out, size_t keep)
{
    const u8 n = in.readUint8();
    const u8* bytes = in.skip(n);
    if (!bytes)
        return false;
    size_t i = 0;
    for (; i < n && i < keep && bytes[i] != 0; ++i)
        out[i] = bytes[i];
    out[i] = 0;
    return true;
}
