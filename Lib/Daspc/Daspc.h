// Runtime of the generated record codecs: the record code at the front of a binary record, the
// parsers of the record text form, item skipping, printing with a character budget, the
// quantiser of fixed-point fields and the clock of time values.
//
// Text form: Name={item item ...}; an item is name=value. Every parser takes 8-bit text with a
// length and, where it has one, a literal that must come first (null: none); it answers the
// characters consumed from the start of the text, 0 on failure, and reads only within the length.
#pragma once

#include "Unicode/PrintfArg.h"
#include "Zamta/RunMode.h"
#include "Zamta/ZamtaBase.h"

class StringId;
class StringIdLeaky;
class PiTimeClock;
class Triple;
class PoPrintableTbufChain;

// A record code: 1 to 4 bytes, all but the last with bit 7 set; its value is the bytes themselves
// concatenated. Ok with the code and its byte count; Error (outputs untouched) when the data ends
// first or 4 bytes all have bit 7 set.
ZAMTA_KERNEL_API Result DaspCodeDemarshal(const void* data, u32 length, u32* code, u32* size);

// Blanks, the literal exactly, blanks.
ZAMTA_KERNEL_API u32 DaspcParseNull(const char* text, u32 length, const char* literal);
// Literal, blanks, an integer: decimal, "0x" hexadecimal or leading-"0" octal, optionally signed.
ZAMTA_KERNEL_API u32 DaspcParseUint32(const char* text, u32 length, const char* literal, u32* value);
ZAMTA_KERNEL_API u32 DaspcParseUint64(const char* text, u32 length, const char* literal, u64* value);
// Literal, blanks, a floating-point number (read in the C locale from at most 127 characters).
ZAMTA_KERNEL_API u32 DaspcParseDouble(const char* text, u32 length, const char* literal, double* value);
ZAMTA_KERNEL_API u32 DaspcParseFloat(const char* text, u32 length, const char* literal, float* value);
// Literal, blanks, "(" x "," y "," z ")" with blanks around the punctuation; each number is stored
// as soon as it is read.
ZAMTA_KERNEL_API u32 DaspcParseTriple(const char* text, u32 length, const char* literal, Triple* value);
ZAMTA_KERNEL_API u32 DaspcParseTriple(const char* text, u32 length, const char* literal, double* x, double* y,
                                      double* z);
// Literal, blanks, a double-quoted UTF-8 string (no escapes; it ends at the next double quote or
// at a zero byte). Fails when it converts to maxChars (at most 1,024) characters or more.
ZAMTA_KERNEL_API u32 DaspcParseUnicode(const char* text, u32 length, const char* literal, StringId* value,
                                       u32 maxChars);
// Literal, blanks, four integers of 0 to 255 joined by "."; the parts are stored as bytes in
// memory order (the first at the lowest address). Parts read before a failure stay stored.
ZAMTA_KERNEL_API u32 DaspcParseInetAddr(const char* text, u32 length, const char* literal, u32* value);
// Literal (required), then year-month-day@hour:minute:second in UTC, blanks allowed around the
// separators: seconds since 1970-01-01 00:00 UTC.
ZAMTA_KERNEL_API u32 DaspcParseTime(const char* text, u32 length, const char* literal, double* value);
// Everything up to and including the first occurrence of the literal.
ZAMTA_KERNEL_API u32 DaspcParseSkipUntil(const char* text, u32 length, const char* literal);
// One item; 0 at the "}" that closes a record.
ZAMTA_KERNEL_API u32 DaspcSkipItem(const char* text, u32 length);
// Up to and including the "}" that balances the first "{" (braces inside double quotes ignored).
ZAMTA_KERNEL_API u32 DaspcGobbleDasp(const char* text, u32 length);

// Called by the generated codecs at every parse or unpack error. Does nothing; a place to break.
ZAMTA_KERNEL_API void DaspcError();

// The clock of time values, one for the process; DaspcTime reads it (a clock must be set).
ZAMTA_KERNEL_API void SetDaspcClock(PiTimeClock* clock);
ZAMTA_KERNEL_API double DaspcTime();

// Step grid of a fixed-point field: value limited to [min, max] and rounded to the nearest of the
// 2^bits - 1 steps (half up), at 53-bit precision; bits may be 1 to 32.
ZAMTA_KERNEL_API double DaspQuantizeDouble(double value, double min, double max, u32 bits);

// A character buffer the record printers fill with UTF-8: text beyond its size is counted, not
// stored.
struct DaspcTextBuffer
{
    char* data;
    u32 size;
    u32 used;  // bytes the text has, stored or not
};

ZAMTA_KERNEL_API int DaspcVPrint(DaspcTextBuffer* out, u32* room, const WChar* format, PrintfArgList args);
// Appends the piece to a printable chain (with the buffer module).
ZAMTA_KERNEL_API int DaspcVPrint(PoPrintableTbufChain* out, u32* room, const WChar* format, PrintfArgList args);
// Formats into an 8-bit buffer: at most min(room, 2048) characters, converted to Latin-1 into at
// most room bytes at the cursor; the cursor advances and room shrinks by the bytes produced.
ZAMTA_KERNEL_API int DaspcVPrint2(char** cursor, u32* room, const WChar* format, PrintfArgList args);

// Prints the whole piece and lowers room by the characters printed, stopping at 0. Answers the
// characters printed.
template <class Out, PrintfArgument... A>
inline int DaspcPrint(Out* out, u32* room, const WChar* format, const A&... args)
{
    const auto pack = MakePrintfArgPack(args...);
    return DaspcVPrint(out, room, format, pack.list());
}

template <PrintfArgument... A>
inline int DaspcPrint2(char** cursor, u32* room, const WChar* format, const A&... args)
{
    const auto pack = MakePrintfArgPack(args...);
    return DaspcVPrint2(cursor, room, format, pack.list());
}

// Bit packing of the generated codecs: fields are written most significant bit first from the
// start of the record; bits after a written field in its last byte are cleared.
inline void DaspcPutBits(u8* base, u32 bitPos, u32 value, u32 bits)
{
    const u64 v = bits >= 32 ? value : (value & ((1u << bits) - 1u));
    u8* p = base + (bitPos >> 3);
    const u32 shift = bitPos & 7u;
    const u32 total = shift + bits;
    const u32 bytes = (total + 7u) >> 3;
    const u64 acc = v << (bytes * 8u - total);
    const u8 keep = static_cast<u8>(0xFF00u >> shift);
    for (u32 i = 0; i < bytes; ++i) {
        const u8 b = static_cast<u8>(acc >> (8u * (bytes - 1u - i)));
        p[i] = i == 0 ? static_cast<u8>((p[0] & keep) | b) : b;
    }
}

inline u32 DaspcGetBits(const u8* base, u32 bitPos, u32 bits)
{
    const u8* p = base + (bitPos >> 3);
    const u32 shift = bitPos & 7u;
    const u32 total = shift + bits;
    const u32 bytes = (total + 7u) >> 3;
    u64 acc = 0;
    for (u32 i = 0; i < bytes; ++i)
        acc = (acc << 8) | p[i];
    acc >>= bytes * 8u - total;
    return bits >= 32 ? static_cast<u32>(acc) : static_cast<u32>(acc & ((1u << bits) - 1u));
}

// Step number of a fixed-point value: (value - min) x scale + 0.5 truncated through a 64-bit
// integer, at the system's 53-bit precision. Values outside the field's range are not clamped; the
// caller keeps only the field's low bits.
inline u32 DaspcFixedToSteps(double value, double min, double scale)
{
    const double x = (value - min) * scale + 0.5;
    if (!(x > -9.0e18 && x < 9.0e18))
        return 0;
    return static_cast<u32>(static_cast<u64>(static_cast<s64>(x)));
}

// Strings of the generated codecs: a length of lenBits bits, then 7 bits per UTF-16 unit, from a
// byte boundary and padded to one. Lengths beyond the field are cut and units keep their low 7
// bits. Null text is the empty string.
ZAMTA_KERNEL_API u32 DaspcStringWireSize(const WChar* chars, u32 lenBits);
// Writes the string at p; answers its bytes.
ZAMTA_KERNEL_API u32 DaspcPutString(u8* p, const WChar* chars, u32 lenBits);
// Reads a string from at most available bytes at p and interns it. Error when the bytes run out;
// *bytes is then what the string needs as far as known.
ZAMTA_KERNEL_API Result DaspcGetString(const u8* p, u32 available, u32 lenBits, StringIdLeaky* out, u32* bytes);
