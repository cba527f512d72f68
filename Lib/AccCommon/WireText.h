// Text forms of the channel records and the buffer helpers their writers and readers share.
//
// Each text form has one writer and one reader here:
//   - UTF-16 with a u32 count: a big-endian u32 number of code units, then each unit big-endian.
//   - Printable bytes with a u32 length: one byte per character, every character outside 32 to
//     126 replaced by a vertical bar first.
//   - Seven-bit packing: the low 7 bits of each unit, most significant bit first, eight
//     characters in seven bytes.
//   - 8-bit bytes with a u8 length: one byte per character.
// Readers take a WireReader and fail it instead of reading past the end.
#pragma once

#include "AccCommon/WireBytes.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>
#include <vector>

class PoTbuf;
class PoTbufChain;

// Units before the terminator (0 for null).
ZAMTA_NETCLIENT_API size_t WireTextLength(const WChar* text);
// A copy of the first n units of text with a terminator, from the tracked heap (release with
// delete[]); null for null text.
ZAMTA_NETCLIENT_API WChar* WireCopyText(const WChar* text, size_t n);
inline WChar* WireCopyText(const WChar* text) { return WireCopyText(text, WireTextLength(text)); }

// A new buffer of one block of exactly length bytes; data points at its bytes.
ZAMTA_NETCLIENT_API PoTbuf* NewWireTbuf(size_t length, u8** data, const char* file, int line);
// The chain's bytes in one contiguous buffer (empty for null).
ZAMTA_NETCLIENT_API std::vector<u8> WireChainBytes(const PoTbufChain* chain);

// UTF-16 with a u32 count.
ZAMTA_NETCLIENT_API void WriteWireUtf16(u8*& cursor, const WChar* text, u32 count);
// Reads count units into out (room for count + 1; terminated). False, out untouched, when the
// bytes left do not hold them.
ZAMTA_NETCLIENT_API bool ReadWireUtf16(WireReader& in, u32 count, WChar* out);
// Reads count units and keeps the first keep of them in out (room for min(count, keep) + 1;
// terminated). False, out untouched, when the bytes left do not hold all count units.
ZAMTA_NETCLIENT_API bool ReadWireUtf16(WireReader& in, u32 count, WChar* out, size_t keep);

// Replaces each of the first count units outside 32 to 126 with '|'.
ZAMTA_NETCLIENT_API void WireMakePrintable(WChar* text, size_t count);
// Printable bytes with a u32 length: the units' low bytes (the caller made them printable).
ZAMTA_NETCLIENT_API void WriteWirePrintable(u8*& cursor, const WChar* text, u32 length);
// Reads length bytes as units into out (room for length + 1; terminated); a zero byte inside
// makes the text empty. The result is made printable. False when the bytes are not there.
ZAMTA_NETCLIENT_API bool ReadWirePrintable(WireReader& in, u32 length, WChar* out);

// Seven-bit packing.
constexpr size_t SevenBitPackedLength(size_t characters) { return (characters * 7 + 7) / 8; }
// Characters that packedBytes bytes can hold: floor(8 * bytes / 7).
constexpr size_t SevenBitCharacterCount(size_t packedBytes) { return packedBytes * 8 / 7; }
// Packs n units into SevenBitPackedLength(n) bytes at out.
ZAMTA_NETCLIENT_API void AccPackSevenBitText(u8* out, const WChar* text, size_t n);
// Decodes count characters from bytes (packedBytes long, count <= SevenBitCharacterCount) into
// out (room for count + 1); a zero code ends the text. Returns the text's length.
ZAMTA_NETCLIENT_API size_t AccUnpackSevenBitText(const u8* bytes, size_t packedBytes, WChar* out, size_t count);

// 8-bit bytes with a u8 length: writes min(n, 255) low bytes after their length.
ZAMTA_NETCLIENT_API void WriteWireByteText(u8*& cursor, const WChar* text, size_t n);
// Reads the length and that many bytes; keeps at most keep units (conversion stops at a zero
// byte) in out (room for keep + 1). False when the bytes are not there.
ZAMTA_NETCLIENT_API bool ReadWireByteText(WireReader& in, WChar* out, size_t keep);

// A 64-bit id as the formatter's unsigned 64-bit argument.
inline unsigned long long PrintU64(u64 value) { return static_cast<unsigned long long>(value); }
