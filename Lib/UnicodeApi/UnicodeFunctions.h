// Conversions between UTF-16 and UTF-8 (one character and counted texts), conversion to 7-bit
// ASCII, small text utilities and the wire string form.
//
// The UTF-8 here is the system's: each UTF-16 unit, surrogate halves included, becomes 1 to 3
// bytes; the decoder takes sequences of 1 to 3 bytes and answers U+00FE for longer ones.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

// Encodes one unit into out (room for 3 bytes); the bytes written, 1 to 3.
ZAMTA_KERNEL_API int convertWCharToUtf8(char* out, WChar c);

// Decodes one sequence; the bytes it takes by its first byte (1 to 6, or 0 for 0xFE and 0xFF).
// Sequences of 4 to 6 bytes (and 0xFE, 0xFF) give U+00FE. Following bytes are not validated.
ZAMTA_KERNEL_API int convertUtf8ToWChar(WChar* out, const char* in);

// UTF-8 bytes needed for count units.
ZAMTA_KERNEL_API u32 WcharToUtf8Length(const WChar* text, u32 count);

// Encodes count units into out (size bytes, not terminated); stops at the first unit that does
// not fit. The bytes written.
ZAMTA_KERNEL_API u32 ConvertWcharToUtf8(char* out, u32 size, const WChar* text, u32 count);

// Units that count bytes decode to. A sequence running past the end ends the conversion before
// it; a first byte 0xFE or 0xFF counts as one byte (U+00FE).
ZAMTA_KERNEL_API u32 Utf8ToWcharLength(const char* bytes, u32 count);

// Decodes count bytes into at most number units (not terminated); the units written.
ZAMTA_KERNEL_API u32 ConvertUtf8ToWchar(WChar* out, u32 number, const char* bytes, u32 count);

// True and the ASCII form (U+00A0 a space, U+2018 and U+2019 "'", U+201C and U+201D '"'); false
// and out untouched for a unit without one.
ZAMTA_KERNEL_API bool ConvertWcharTo7BitAscii(WChar c, char* out);

// Converts the first min(size - 1, length) units and terminates the output. At the first unit
// without an ASCII form it stores that unit's index (when asked) and returns false, leaving the
// output unterminated. size is at least 1.
ZAMTA_KERNEL_API bool ConvertTo7BitAsciiSafe(const WChar* text, char* out, u32 size, u32* failIndex);

// Replaces every c by replacement in place; the number replaced (0 for a null text).
ZAMTA_KERNEL_API int ReplaceCharactersInWideString(WChar* text, WChar c, WChar replacement);

// Reads three numbers from text: an optional "(", then three numbers (leading white space
// allowed), the first two each followed directly by ","; what follows the third is not examined.
// True and x, y, z when all three were read.
ZAMTA_KERNEL_API bool ReadTripleText(const WChar* text, double* x, double* y, double* z);

// The same into a Triple (any type with set(x, y, z)), which may be null.
template <class T>
inline bool FillTripleFromString(T* out, const WChar* text)
{
    double x, y, z;
    if (!ReadTripleText(text, &x, &y, &z))
        return false;
    if (out)
        out->set(x, y, z);
    return true;
}
inline bool FillTripleFromString(std::nullptr_t, const WChar* text)
{
    double x, y, z;
    return ReadTripleText(text, &x, &y, &z);
}

// Wire string form: the UTF-8 length N in one byte (N <= 127) or in two big-endian bytes with the
// top bit set (128 <= N <= 32767), then the N bytes.
constexpr u32 WireStringMaxBytes = 32767;

// Appends the wire form of count units. A text whose UTF-8 form exceeds WireStringMaxBytes is
// refused: false, nothing appended.
ZAMTA_KERNEL_API bool WcharStringEncodeBytes(const WChar* text, u32 count, std::vector<u8>& out);

// Reads one wire string from size bytes into text. Clears *success (never sets it) when the
// prefix is cut or fewer than N bytes follow it. Returns the bytes taken: the whole string, only
// the prefix when the body is cut, 0 when the prefix itself is cut or size is 0.
ZAMTA_KERNEL_API u32 WcharStringDecodeBytes(const u8* data, u32 size, std::u16string& text, bool* success);
