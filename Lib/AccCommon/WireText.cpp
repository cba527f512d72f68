/*
 * Converts text between WChar units and its wire forms, and supplies the buffers that records are
 * built in and read from. Writers advance a raw cursor and trust the caller to have sized the
 * buffer. Readers claim all their bytes with one skip() before storing anything, so a short record
 * fails with out untouched and a good one leaves the cursor on the next field, however much text
 * was kept.
 */
#include "AccCommon/WireText.h"

#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaCore/Heap.h"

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
    // Exactly n units are copied, even past a zero among them, so text must have n readable units.
    // The extra unit holds the terminator.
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
    // The length is set before any byte is written; the caller then fills the block through *data.
    block->setLength(static_cast<u32>(length));
    tbuf->addTail(block);
    *data = block->rwData();
    return tbuf;
}

std::vector<u8> WireChainBytes(const PoTbufChain* chain)
{
    std::vector<u8> bytes(TbufChainLength(chain));
    // The vector takes the size copyChainData returns, so a shorter copy leaves no zero-filled
    // tail.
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
    return ReadWireUtf16(in, count, out, count);
}

bool ReadWireUtf16(WireReader& in, u32 count, WChar* out, size_t keep)
{
    // The cast makes the doubling happen in size_t, not u32. All count units are skipped even when
    // keep is smaller.
    const u8* bytes = in.skip(static_cast<size_t>(count) * 2);
    if (!bytes)
        return false;
    const size_t kept = count < keep ? count : keep;
    for (size_t i = 0; i < kept; ++i)
        out[i] = static_cast<WChar>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    out[kept] = 0;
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
    // Only the low byte goes out: a unit 0x0141 would arrive as 0x41, hence the need for
    // WireMakePrintable beforehand.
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
    // Stopping short means a zero byte was met. The text is then dropped whole, not cut: the four
    // bytes "ab", 0, "c" give an empty text.
    if (i != length)
        i = 0;
    out[i] = 0;
    WireMakePrintable(out, i);
    return true;
}

void AccPackSevenBitText(u8* out, const WChar* text, size_t n)
{
    // Eight characters fill seven bytes exactly.
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        u64 group = 0;
        for (size_t j = 0; j < 8; ++j)
            group = (group << 7) | (text[k + j] & 0x7Fu);
        // The group holds 56 bits, so the shifts run from 48 down to 0.
        for (int b = 0; b < 7; ++b)
            *out++ = static_cast<u8>(group >> (48 - 8 * b));
    }
    const size_t rest = n - k;
    if (rest == 0)
        return;
    u64 group = 0;
    for (size_t j = 0; j < rest; ++j)
        group = (group << 7) | (text[k + j] & 0x7Fu);
    // For the two characters "AB" (0x41, 0x42) group is 0x20C2, with 14 bits in 2 bytes; shifting
    // left by 2 gives 0x8308, written as 0x83, 0x08.
    const size_t bits = rest * 7;
    const size_t bytes = (bits + 7) / 8;
    group <<= bytes * 8 - bits;  // the last byte's remaining low bits are zero
    for (size_t b = 0; b < bytes; ++b)
        *out++ = static_cast<u8>(group >> (8 * (bytes - 1 - b)));
}

size_t AccUnpackSevenBitText(const u8* bytes, size_t packedBytes, WChar* out, size_t count)
{
    size_t k = 0;
    // Whole groups of eight characters from seven bytes.
    for (; k + 8 <= count && (k / 8) * 7 + 7 <= packedBytes; k += 8) {
        const u8* in = bytes + (k / 8) * 7;
        u64 group = 0;
        for (int b = 0; b < 7; ++b)
            group = (group << 8) | in[b];
        for (size_t j = 0; j < 8; ++j) {
            // The first character sits in bits 49 to 55, the eighth in bits 0 to 6.
            const WChar code = static_cast<WChar>((group >> (49 - 7 * j)) & 0x7F);
            if (code == 0) {
                out[k + j] = 0;
                return k + j;
            }
            out[k + j] = code;
        }
    }
    // The rest bit by bit; bits beyond the packed bytes read as zero.
    size_t bit = k * 7;
    for (; k < count; ++k) {
        unsigned code = 0;
        for (int b = 0; b < 7; ++b, ++bit) {
            const size_t at = bit >> 3;
            // Bit 0 is the top bit of the first byte. From 0x83, 0x08 the first seven bits give
            // 0x41 and the next seven 0x42; a third character would read as zero and end the text.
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
    // The length has one byte to go in: without the limit, 300 would be written as 44 and the
    // reader would lose its place.
    if (n > 255)
        n = 255;
    *cursor++ = static_cast<u8>(n);
    for (size_t i = 0; i < n; ++i)
        *cursor++ = static_cast<u8>(text[i]);
}

bool ReadWireByteText(WireReader& in, WChar* out, size_t keep)
{
    const u8 n = in.readUint8();
    // If the length byte was missing, n is 0 but the reader has already failed, so this skip fails
    // too.
    const u8* bytes = in.skip(n);
    if (!bytes)
        return false;
    size_t i = 0;
    for (; i < n && i < keep && bytes[i] != 0; ++i)
        out[i] = bytes[i];
    out[i] = 0;
    return true;
}
