/*
 * Converts an object's dasp records between bytes and fields, and buffer chains to and from flat
 * byte vectors. The binary reader and writer share one seven-byte big-endian head, so what
 * HostAppendBinaryDasp writes, HostReadBinaryDasp reads back. Bad input shows only in the returned
 * value; nothing is logged.
 */
#include "Host/HostDobState.h"

#include "Tbuf/PoTbufChain.h"

#include <algorithm>
#include <cstring>

HostBinaryDasp HostReadBinaryDasp(const u8* bytes, u32 left)
{
    HostBinaryDasp d;
    if (bytes == nullptr || left < HostDobStateDaspHead)
        return d;
    d.code = (u32(bytes[0]) << 24) | (u32(bytes[1]) << 16) | (u32(bytes[2]) << 8) | bytes[3];
    d.version = bytes[4];
    d.length = (u32(bytes[5]) << 8) | bytes[6];
    // left is at least 7 here, so the subtraction cannot wrap. For a short record code, version
    // and length are already filled in; only used == 0 and the null data tell the caller to stop.
    if (d.length > left - HostDobStateDaspHead)
        return d;
    d.data = bytes + HostDobStateDaspHead;
    d.used = HostDobStateDaspHead + d.length;
    return d;
}

u8* HostWriteBinaryDasp(u8* out, u32 code, u8 version, const u8* data, u32 length)
{
    length = std::min<u32>(length, 0xFFFF);
    const u8 head[HostDobStateDaspHead] = {u8(code >> 24), u8(code >> 16), u8(code >> 8),  u8(code),
                                           version,        u8(length >> 8), u8(length)};
    std::memcpy(out, head, HostDobStateDaspHead);
    if (length != 0)
        std::memcpy(out + HostDobStateDaspHead, data, length);
    return out + HostDobStateDaspHead + length;
}

void HostAppendBinaryDasp(std::vector<u8>* out, u32 code, u8 version, const u8* data, u32 length)
{
    const size_t at = out->size();
    out->resize(at + HostBinaryDaspSize(length));
    HostWriteBinaryDasp(out->data() + at, code, version, data, length);
}

u32 HostReadUuVersionLine(const char* text, u32 left, int* version)
{
    *version = -1;
    static constexpr char Key[] = "uuVersion=";
    constexpr u32 KeyLength = sizeof Key - 1;
    if (left < KeyLength || std::memcmp(text, Key, KeyLength) != 0)
        return 0;
    u32 i = KeyLength;
    int value = 0;
    u32 digits = 0;
    // At most four digits are read, so value cannot overflow. A fourth digit then rejects the
    // line, as 256 does, while 007 reads as 7.
    while (i < left && text[i] >= '0' && text[i] <= '9' && digits < 4) {
        value = value * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    if (digits == 0 || digits == 4 || value > 255)
        return 0;
    while (i < left && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    *version = value;
    return i;
}

bool HostChainBytes(const PoTbufChain* chain, std::vector<u8>* out, u32 limit)
{
    out->clear();
    if (chain == nullptr)
        return true;
    const u32 n = chain->chainLength();
    if (n > limit)
        return false;
    out->resize(n);
    if (n != 0)
        chain->copyChainData(0, out->data(), n);
    return true;
}

PoTbufChain* HostChainOfBytes(const u8* data, size_t length)
{
    PoTbufChain* chain = MakeTbufChain(0, TBUF_HERE);
    size_t done = 0;
    while (done < length) {
        // Pieces of at most 1,024 bytes: 2,500 bytes go in as 1,024, 1,024 and 452. A failed
        // extend releases the partly filled chain.
        const u32 piece = static_cast<u32>(std::min<size_t>(length - done, 1024));
        u8* room = chain->extend(piece, TBUF_HERE);
        if (room == nullptr) {
            chain->deleteMe(TBUF_HERE);
            return nullptr;
        }
        std::memcpy(room, data + done, piece);
        done += piece;
    }
    return chain;
}
