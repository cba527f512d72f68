// The fact datagram: "/service/handler?query\n" and a zero byte, or "!" and a query (a fact for
// the service "v" with no handler). Texts travel as UTF-8.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PoTbuf;
class PoxHttpQuery;

// Longest service name a handler table keys on (characters).
constexpr size_t FactServiceNameMaxLength = 127;

struct FactDatagramParts
{
    std::u16string service;
    std::u16string handler;
    // Offset of the query bytes (after the address part and its "?").
    size_t queryOffset = 0;
};

enum class FactParse
{
    Ok,
    Empty,
    NotAscii,
    NoService,
};

// Splits a datagram into service, handler and where its query starts.
ZAMTA_NETCLIENT_API FactParse ParseFactDatagram(const u8* data, size_t length, FactDatagramParts* out);
// The query text of the bytes after the address part: UTF-8 decoded, cut at the first zero, one
// final line feed dropped.
ZAMTA_NETCLIENT_API std::u16string FactQueryText(const u8* data, size_t length);
// The UTF-8 bytes of a text (every UTF-16 unit converts).
ZAMTA_NETCLIENT_API std::string FactUtf8(const WChar* text);

// Signs the query with the 16-byte key: sets "sessionNumber", then "md5mac" = HMAC-MD5 of the
// query string's UTF-8 bytes at that point.
ZAMTA_NETCLIENT_API void FactSignQuery(PoxHttpQuery* query, const u8 key[16], u32 sessionNumber);
// HMAC-MD5 of the query string's UTF-8 bytes, as 32 lower-case hexadecimal digits.
ZAMTA_NETCLIENT_API std::u16string FactQueryMac(const PoxHttpQuery* query, const u8 key[16]);

// A new buffer holding the bytes.
ZAMTA_NETCLIENT_API PoTbuf* FactBytesToTbuf(const u8* data, size_t length);
