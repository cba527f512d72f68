/*
 * Builds and reads the binary request token: 22 bytes of fields in big-endian order, followed by a
 * 16-byte keyed MD5. Writer and reader must keep the same field order, and signer and checker must
 * feed the same bytes in the same order.
 */
#include "Http/HttpAuthToken.h"

#include "AccCommon/WireBytes.h"
#include "Auth/KeyedMd5.h"

void HttpAuthTokenMac(const u8* signedBytes, const u8 key[16], const std::string& requestLine,
                      const PoTbufChain* body, u8 out[16])
{
    KeyedMd5 mac;
    mac.setKey(key, 16);
    mac.addData(signedBytes, static_cast<int>(HttpAuthTokenSignedLength));
    mac.addData(reinterpret_cast<const u8*>(requestLine.data()), static_cast<int>(requestLine.size()));
    if (body)
        mac.addData(body);
    mac.finalizeHashAndResetData(out);
}

void HttpAuthTokenMake(const HttpAuthTokenFields& fields, const u8 key[16], const std::string& requestLine,
                       const PoTbufChain* body, u8 out[HttpAuthTokenLength])
{
    u8* at = out;
    WriteBigEndianUint64(at, fields.doid);
    WriteBigEndianUint32(at, fields.sessionNumber);
    WriteBigEndianUint32(at, fields.time);
    WriteBigEndianUint32(at, fields.inetAddr);
    *at++ = static_cast<u8>(fields.netPort >> 8);
    *at++ = static_cast<u8>(fields.netPort);
    // The write calls have moved at to out + 22 (8 + 4 + 4 + 4 + 2), so the code covers the fields
    // just written and lands behind them.
    HttpAuthTokenMac(out, key, requestLine, body, at);
}

HttpAuthTokenFields HttpAuthTokenRead(const u8* token)
{
    const u8* at = token;
    HttpAuthTokenFields fields;
    fields.doid = ReadBigEndianUint64(at);
    fields.sessionNumber = ReadBigEndianUint32(at);
    fields.time = ReadBigEndianUint32(at);
    fields.inetAddr = ReadBigEndianUint32(at);
    fields.netPort = ReadBigEndianUint16(at);
    return fields;
}

bool HttpAuthMacEqual(const u8* a, const u8* b)
{
    // Collects differences from all 16 bytes without an early exit.
    u8 difference = 0;
    for (int i = 0; i < 16; ++i)
        difference |= static_cast<u8>(a[i] ^ b[i]);
    return difference == 0;
}
