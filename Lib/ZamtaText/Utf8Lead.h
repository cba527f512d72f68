// The lead-byte rules of UTF-8, shared by every decoder of the kernel. Three rules truly differ:
// the system's own form (one UTF-16 unit in one to three bytes), the counting of the text filters
// (lead bytes up to 0xFD for one to six bytes), and standard UTF-8 (RFC 3629, one to four bytes).
// Every decoder refuses overlong forms, whatever rule it counts by.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

inline constexpr bool Utf8Continuation(u8 b)
{
    return (b & 0xC0) == 0x80;
}

// The system's form: 1 below 0x80, 2 for 110xxxxx, 3 for 1110xxxx; 0 for a byte that starts none.
inline constexpr int Utf8UnitSequenceLength(u8 lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    return 0;
}

// The text filters' count: 1 below 0x80, then 2 (0x80 to 0xDF: a stray continuation byte counts
// as a lead of two), 3, 4, 5 and 6; 0 for 0xFE and 0xFF.
inline constexpr int Utf8FilterSequenceLength(u8 lead)
{
    if (lead < 0x80)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF8)
        return 4;
    if (lead < 0xFC)
        return 5;
    if (lead < 0xFE)
        return 6;
    return 0;
}

// Standard UTF-8: 1 below 0x80, 2 for 0xC2 to 0xDF, 3 for 0xE0 to 0xEF, 4 for 0xF0 to 0xF4; 0 for
// continuation bytes, 0xC0, 0xC1 (always overlong) and 0xF5 to 0xFF (beyond U+10FFFF).
inline constexpr int Utf8ScalarSequenceLength(u8 lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead < 0xE0)
        return 2;
    if (lead >= 0xE0 && lead < 0xF0)
        return 3;
    if (lead >= 0xF0 && lead < 0xF5)
        return 4;
    return 0;
}

// True when the length bytes at p (length 2 to 6; for 3 and more, p[1] must be readable) encode a
// value that fewer bytes could hold: the value bits of the lead byte and of the first following
// byte that a shorter form lacks are all 0. Only those two bytes are read.
inline constexpr bool Utf8Overlong(const u8* p, int length)
{
    switch (length) {
    case 2: return (p[0] & 0x1E) == 0;
    case 3: return (p[0] & 0x0F) == 0 && (p[1] & 0x20) == 0;
    case 4: return (p[0] & 0x07) == 0 && (p[1] & 0x30) == 0;
    case 5: return (p[0] & 0x03) == 0 && (p[1] & 0x38) == 0;
    case 6: return (p[0] & 0x01) == 0 && (p[1] & 0x3C) == 0;
    default: return false;
    }
}

// Decodes one standard UTF-8 sequence of at most avail bytes (a terminated text may pass SIZE_MAX:
// its terminator is no continuation byte). Its length, or 0 when the bytes start no valid sequence
// (bad lead byte, missing continuation byte, overlong form, surrogate, beyond U+10FFFF).
inline constexpr int Utf8ScalarDecode(const u8* p, size_t avail, u32* value)
{
    const int length = Utf8ScalarSequenceLength(p[0]);
    if (length == 0 || static_cast<size_t>(length) > avail)
        return 0;
    u32 v = length == 1 ? p[0] : p[0] & (0x7Fu >> length);
    for (int k = 1; k < length; ++k) {
        if (!Utf8Continuation(p[k]))
            return 0;
        v = (v << 6) | (p[k] & 0x3Fu);
    }
    if (Utf8Overlong(p, length) || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF)
        return 0;
    *value = v;
    return length;
}
