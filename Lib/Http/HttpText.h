// Byte and text helpers shared by the HTTP client and the embedded server.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PiTbufSink;
class PoTbufChain;

// A new chain holding a copy of the bytes (null for none).
ZAMTA_NETCLIENT_API PoTbufChain* HttpChainFromBytes(const void* data, size_t length);
// Offers the chain's buffers to the sink one by one; those it refuses are dropped.
ZAMTA_NETCLIENT_API void HttpFeedSink(PiTbufSink* sink, PoTbufChain* chain);
// The chain's bytes.
ZAMTA_NETCLIENT_API std::string HttpChainBytes(const PoTbufChain* chain);
// UTF-16 to UTF-8, and UTF-8 to UTF-16 (bad sequences become U+FFFD).
ZAMTA_NETCLIENT_API std::string HttpUtf8(const std::u16string& text);
ZAMTA_NETCLIENT_API std::u16string HttpFromUtf8(const std::string& bytes);
// Bytes widened one to one.
ZAMTA_NETCLIENT_API std::u16string HttpFromLatin1(const char* bytes, size_t length);
// UrlRedactSecrets: the text with the values of password-like keys replaced by "*".
ZAMTA_NETCLIENT_API std::u16string HttpRedactSecrets(const std::u16string& text);
