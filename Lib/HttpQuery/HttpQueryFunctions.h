// URL percent-encoding and decoding.
//
// Encoding writes a space as "+" and every character outside the allowed set as the "%xx"
// escapes (lower-case hexadecimal) of its UTF-8 bytes. The wide set (UrlEncode) allows A-Z a-z
// 0-9 and $ & * + , - . / : ; = ? @ _; the narrow set (UrlQueryEncode, and every key and value of
// a query string) allows A-Z a-z 0-9 and * - . _ only.
#pragma once

#include "Unicode/UniString.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PixStringMap;
class PoTbufChain;
class PoxHttpQuery;

// The value of the key in the map, or an empty text when the key (or the map) is missing.
ZAMTA_KERNEL_API const WChar* ExtractKeyFromQuery(const WChar* key, const PixStringMap* query);

// Decodes at most n characters of src (never past its terminator): "%xx" gives a byte (a non-hex
// digit counts as 0; a "%" with fewer than two characters left ends the decoding), bytes from
// 0x80 lead UTF-8 sequences whose further bytes are escapes or the low 8 bits of plain
// characters, "+" is a space. Writes at most count characters and a terminator (dst holds
// count + 1 units); returns the characters written.
ZAMTA_KERNEL_API size_t UrlDecode(WChar* dst, size_t count, const WChar* src, size_t n);

// Encodes src (its first n characters when n is not 0) with the wide set. Writes at most
// count - 1 characters and a terminator; a character is written only when all its escapes fit,
// and the output ends before the first one that does not. Returns the characters written.
ZAMTA_KERNEL_API size_t UrlEncode(WChar* dst, size_t count, const WChar* src, size_t n);
// The same into one of the calling thread's buffers of 2,048 characters (valid until its next
// call on the thread).
ZAMTA_KERNEL_API const WChar* UrlEncode(const WChar* src, size_t n);

// The same three with the narrow set.
ZAMTA_KERNEL_API size_t UrlQueryEncode(WChar* dst, size_t count, const WChar* src, size_t n);
ZAMTA_KERNEL_API const WChar* UrlQueryEncode(const WChar* src, size_t n);

// Characters the encoding of src (first n characters when n is not 0) takes, without limit.
ZAMTA_KERNEL_API size_t UrlEncodedLength(const WChar* src, size_t n, bool narrow);

// The encoding in a new string of exactly the needed length.
ZAMTA_KERNEL_API UniString UrlEncodeToUniString(const WChar* src, size_t n);
ZAMTA_KERNEL_API UniString UrlQueryEncodeToUniString(const WChar* src, size_t n);

// Appends the query string to the chain (not null) in the wire string form. Error, with nothing
// appended, when its UTF-8 form is longer than WireStringMaxBytes.
ZAMTA_KERNEL_API Result HttpQueryEncodeTbufChain(const PoxHttpQuery& query, PoTbufChain* chain);
// Reads one wire string from the front of the chain and, when that succeeds (*ok), parses it into
// the query. Returns the rest of the chain.
ZAMTA_KERNEL_API PoTbufChain* HttpQueryDecodeTbufChain(PoTbufChain* chain, PoxHttpQuery& query, bool* ok);

// The text of a URL, query or request with the values of password-like keys ("password",
// "ccnumber", "md5mac" and the like) replaced by "*", for logs and error texts.
ZAMTA_KERNEL_API std::u16string UrlRedactSecrets(const std::u16string& text);
