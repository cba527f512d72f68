// The request signature carried in the "ZamtaAuthentication" field: a 38-byte token of the
// signer's doid, session number, time, the server's address and port, and an HMAC-MD5 under the
// session key over those 22 bytes, the request line (method, blank, target) and the body.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PoTbufChain;

constexpr size_t HttpAuthTokenLength = 38;
constexpr size_t HttpAuthTokenSignedLength = 22;
// A host accepts a token whose time is at most this many seconds from its own.
constexpr double HttpAuthTokenWindow = 10.0;

struct HttpAuthTokenFields
{
    u64 doid = 0;
    u32 sessionNumber = 0;
    u32 time = 0;
    u32 inetAddr = 0;  // InetAddr as a number (first octet in the low byte)
    u16 netPort = 0;   // the port as stored, in network byte order
};

// The 16-byte code over the signed bytes, the request line and the body.
ZAMTA_NETCLIENT_API void HttpAuthTokenMac(const u8* signedBytes, const u8 key[16], const std::string& requestLine,
                                          const PoTbufChain* body, u8 out[16]);
// Writes the whole token.
ZAMTA_NETCLIENT_API void HttpAuthTokenMake(const HttpAuthTokenFields& fields, const u8 key[16],
                                           const std::string& requestLine, const PoTbufChain* body,
                                           u8 out[HttpAuthTokenLength]);
// Reads the fields of a token of at least HttpAuthTokenLength bytes.
ZAMTA_NETCLIENT_API HttpAuthTokenFields HttpAuthTokenRead(const u8* token);
// Equal codes, compared in constant time.
ZAMTA_NETCLIENT_API bool HttpAuthMacEqual(const u8* a, const u8* b);
