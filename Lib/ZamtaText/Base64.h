// Base64 with the standard alphabet, "=" padding and no line breaks, on 8-bit and UTF-16 texts.
//
// Base64Decode is lenient (it maps every character outside the alphabet to 63 and stops a group at
// its first "="): it is what the system's data formats were written with. Anything that checks a
// secret, a key or a signature decodes with Base64DecodeStrict instead.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Encodes [begin, end) into [outBegin, outEnd), terminated. The characters written; 0 when the
// text and its terminator do not fit (4 x ceil(n / 3) + 1 places).
ZAMTA_KERNEL_API size_t Base64Encode(const u8* begin, const u8* end, WChar* outBegin, WChar* outEnd);
ZAMTA_KERNEL_API size_t Base64Encode(const u8* begin, const u8* end, char* outBegin, char* outEnd);

// Decodes [begin, end) into [outBegin, outEnd), or only counts when outBegin is null. The bytes
// decoded; 0 when the length is not a multiple of 4 or the output has no room for a group's bytes
// (the 8-bit form: or when the text is empty, or a given output is shorter than
// 3 x (length / 4)). A group yields one byte less than it has characters before its first "=".
ZAMTA_KERNEL_API size_t Base64Decode(const WChar* begin, const WChar* end, u8* outBegin, u8* outEnd);
ZAMTA_KERNEL_API size_t Base64Decode(const char* begin, const char* end, u8* outBegin, u8* outEnd);

// Decodes only canonical Base64: a length that is a multiple of 4, alphabet characters only, "="
// only as the last one or two characters, unused bits zero. True and the bytes written in
// *written; false (nothing promised about the output) otherwise or when the output is too short.
ZAMTA_KERNEL_API bool Base64DecodeStrict(const WChar* begin, const WChar* end, u8* outBegin, u8* outEnd,
                                         size_t* written);
ZAMTA_KERNEL_API bool Base64DecodeStrict(const char* begin, const char* end, u8* outBegin, u8* outEnd,
                                         size_t* written);
