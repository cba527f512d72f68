// Runtime of the generated record codecs: the record code at the front of a binary record, the
// parsers of the record text form, item skipping, printing with a character budget, the
// quantiser of fixed-point fields and the clock of time values.
//
// Text form: Name={item item ...}; an item is name=value. Every parser takes 8-bit text with a
// length and, where it has one, a literal that must come first (null: none); it answers the
// characters consumed from the start of the text, 0 on failure, and reads only within the length.
#pragma once

#include "PrintfArg/PrintfArg.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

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
inline void DaspcPutBitsAnyAlignment(u8* base, u32 bitPos, u32 value, u32 bits)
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

__attribute__((always_inline)) inline void DaspcPutBits(u8* base, u32 bitPos, u32 value, u32 bits)
{
    // Whole bytes from a byte boundary (most fields): stored directly, last byte first.
    if (((bitPos | bits) & 7u) == 0) {
        u8* p = base + (bitPos >> 3);
        for (u32 i = bits >> 3; i-- > 0; value = u32(u64{value} >> 8))
            p[i] = static_cast<u8>(value);
        return;
    }
    DaspcPutBitsAnyAlignment(base, bitPos, value, bits);
}

inline u32 DaspcGetBits(const u8* base, u32 bitPos, u32 bits)
{
    // A whole aligned word (the common case of wide fields): one load.
    if ((bitPos & 7u) == 0 && bits == 32) {
        const u8* w = base + (bitPos >> 3);
        return (u32{w[0]} << 24) | (u32{w[1]} << 16) | (u32{w[2]} << 8) | u32{w[3]};
    }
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
// True when the text (null: empty) has at most capacity - 1 units, each 0 to 127.
ZAMTA_KERNEL_API bool DaspcStringFits(const WChar* chars, u32 capacity);
// Writes the string at p; answers its bytes.
ZAMTA_KERNEL_API u32 DaspcPutString(u8* p, const WChar* chars, u32 lenBits);
// Reads a string from at most available bytes at p and interns it. Error when the bytes run out;
// *bytes is then what the string needs as far as known.
ZAMTA_KERNEL_API Result DaspcGetString(const u8* p, u32 available, u32 lenBits, StringIdLeaky* out, u32* bytes);

// Bit streams of the generated bit-stream records: fields follow each other most significant bit
// first from the start of the buffer. A writer never writes past its capacity (it notes that the
// record did not fit); a reader never reads past its length (it notes the end the record needs).
struct DaspcBitWriter
{
    u8* p;
    u32 capacity;
    u32 bit;
    bool full;
    // Set when a value cannot be carried by its field and the record is refused.
    bool refused;

    void put(u32 value, u32 bits)
    {
        if (bits == 0)
            return;
        if ((static_cast<u64>(bit) + bits + 7u) / 8u > capacity) {
            full = true;
            return;
        }
        DaspcPutBits(p, bit, value, bits);
        bit += bits;
    }
    void put64(u64 value, u32 bits)
    {
        if (bits > 32) {
            put(static_cast<u32>(value >> 32), bits - 32);
            put(static_cast<u32>(value), 32);
        } else {
            put(static_cast<u32>(value), bits);
        }
    }
    void zero(u32 bits)
    {
        while (bits > 32) {
            put(0, 32);
            bits -= 32;
        }
        put(0, bits);
    }
    void align() { zero((8u - (bit & 7u)) & 7u); }
    // The code's significant bytes, most significant first; one zero byte for 0.
    void putCode(u32 code)
    {
        u32 n = 1;
        while (n < 4 && (code >> (8 * n)) != 0)
            ++n;
        for (u32 i = n; i-- > 0;)
            put((code >> (8 * i)) & 0xFFu, 8);
    }
    // Room for n whole bytes at the (aligned) cursor: their address, or null (the record is full).
    u8* reserve(u32 n)
    {
        if (bit / 8u + static_cast<u64>(n) > capacity) {
            full = true;
            return nullptr;
        }
        u8* at = p + bit / 8u;
        bit += 8u * n;
        return at;
    }
    u32 bytes() const { return (bit + 7u) / 8u; }
};

struct DaspcBitReader
{
    const u8* p;
    u32 length;
    u32 bit;
    u32 needed;  // bytes the record needs when short, else 0
    bool failed;

    bool take(u64 bits)
    {
        const u64 end = (static_cast<u64>(bit) + bits + 7u) / 8u;
        if (failed || end > length) {
            if (!failed)
                needed = end > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(end);
            failed = true;
            return false;
        }
        return true;
    }
    u32 get(u32 bits)
    {
        if (bits == 0 || !take(bits))
            return 0;
        const u32 v = DaspcGetBits(p, bit, bits);
        bit += bits;
        return v;
    }
    u64 get64(u32 bits)
    {
        if (bits <= 32)
            return get(bits);
        const u64 high = get(bits - 32);
        return (high << 32) | get(32);
    }
    void skip(u32 bits)
    {
        if (take(bits))
            bit += bits;
    }
    void align() { skip((8u - (bit & 7u)) & 7u); }
    // A record code in its byte form (up to 4 bytes); fails (needing one byte more) on a fifth.
    u32 getCode()
    {
        u32 code = 0;
        for (u32 i = 0; i < 4; ++i) {
            const u32 b = get(8);
            if (failed)
                return 0;
            code = (code << 8) | b;
            if ((b & 0x80u) == 0)
                return code;
        }
        take(static_cast<u64>(length) * 8u + 8u);
        return 0;
    }
    // n whole bytes at the (aligned) cursor, or null when the data ends first.
    const u8* bytes(u32 n)
    {
        if (!take(8ull * n))
            return nullptr;
        const u8* at = p + bit / 8u;
        bit += 8u * n;
        return at;
    }
    u32 used() const { return (bit + 7u) / 8u; }
};

// Whether the value's step index, (value - min) x scale + 0.5 truncated, lies in [0, maxSteps]
// (false for NaN).
inline bool DaspcFixedFits(double value, double min, double scale, u32 maxSteps)
{
    const double x = (value - min) * scale + 0.5;
    return x >= 0.0 && x < static_cast<double>(maxSteps) + 1.0;
}

// Ranged value as a step index: value limited to [min, max] (NaN: min), then
// (value - min) x scale + 0.5 truncated, at most maxSteps.
inline u32 DaspcClampedSteps(double value, double min, double max, double scale, u32 maxSteps)
{
    if (!(value >= min))
        value = min;
    if (value > max)
        value = max;
    const u32 steps = DaspcFixedToSteps(value, min, scale);
    return steps < maxSteps ? steps : maxSteps;
}

// A scaled value as its wire number: (value + offset) x factor + 0.5 truncated, limited to
// [0, top]; NaN is 0.
inline u64 DaspcScaledToWire(double value, double offset, double factor, u64 top)
{
    const double x = (value + offset) * factor + 0.5;
    if (!(x >= 1.0))
        return 0;
    if (x >= static_cast<double>(top))
        return top;
    return static_cast<u64>(x);
}

// IPv4 address held in network byte order (first octet at the lowest address) as the 32-bit wire
// value with the first octet most significant, and back.
inline u32 DaspcInetToWire(u32 address)
{
    const u8* b = reinterpret_cast<const u8*>(&address);
    return (u32{b[0]} << 24) | (u32{b[1]} << 16) | (u32{b[2]} << 8) | u32{b[3]};
}

inline u32 DaspcInetFromWire(u32 wire)
{
    u32 address;
    u8* b = reinterpret_cast<u8*>(&address);
    b[0] = static_cast<u8>(wire >> 24);
    b[1] = static_cast<u8>(wire >> 16);
    b[2] = static_cast<u8>(wire >> 8);
    b[3] = static_cast<u8>(wire);
    return address;
}

// A NaN as 0 (for the custom floats, which would carry it as their largest value).
inline double DaspcNotNaN(double value)
{
    return value == value ? value : 0.0;
}

// Strings of the bit-stream records, at the aligned cursor.
ZAMTA_KERNEL_API void DaspcPutString7(DaspcBitWriter* w, const WChar* chars, u32 lenBits);
// As DaspcPutString7, but a text of more than maxUnits units or with a unit above 0x7F is not
// written: the writer is marked refused.
ZAMTA_KERNEL_API void DaspcPutString7Strict(DaspcBitWriter* w, const WChar* chars, u32 lenBits, u32 maxUnits);
// As DaspcPutString7, but each unit above 0x7F is sent as '?' instead of its low seven bits.
ZAMTA_KERNEL_API void DaspcPutString7Ascii(DaspcBitWriter* w, const WChar* chars, u32 lenBits);
ZAMTA_KERNEL_API Result DaspcGetString7(DaspcBitReader* r, u32 lenBits, StringIdLeaky* out);
// UTF-8: a byte count of 8 bits and the bytes, at most maxBytes (cut at a character boundary).
ZAMTA_KERNEL_API void DaspcPutUtf8(DaspcBitWriter* w, const WChar* chars, u32 maxBytes);
ZAMTA_KERNEL_API Result DaspcGetUtf8(DaspcBitReader* r, StringIdLeaky* out);
// Byte string: count of countBits, zero bits to the byte boundary, the bytes.
ZAMTA_KERNEL_API void DaspcPutBytes(DaspcBitWriter* w, const u8* bytes, u32 count, u32 capacity, u32 countBits);
// The same, but a count above the capacity refuses the record (the writer notes it) instead of
// cutting the bytes.
ZAMTA_KERNEL_API void DaspcPutBytesStrict(DaspcBitWriter* w, const u8* bytes, u32 count, u32 capacity,
                                          u32 countBits);
// Error when the data ends (the reader notes it) or when the count read (*count) exceeds the
// capacity (the caller logs it).
ZAMTA_KERNEL_API Result DaspcGetBytes(DaspcBitReader* r, u8* bytes, u32* count, u32 capacity, u32 countBits);
// Text form {count:b,b,...} ({count} when empty); the parser fails on a count above capacity.
template <class Out>
inline void DaspcPrintBytes(Out* out, u32* room, const WChar* key, const u8* bytes, u32 count, u32 capacity);
ZAMTA_KERNEL_API u32 DaspcParseBytes(const char* text, u32 length, const char* literal, u8* bytes, u32* count,
                                     u32 capacity);

template <class Out>
inline void DaspcPrintBytes(Out* out, u32* room, const WChar* key, const u8* bytes, u32 count, u32 capacity)
{
    const u32 n = count < capacity ? count : capacity;
    DaspcPrint(out, room, n ? u"%s={%d:" : u"%s={%d", key, static_cast<int>(count));
    for (u32 i = 0; i < n; ++i)
        DaspcPrint(out, room, i ? u",%d" : u"%d", static_cast<int>(bytes[i]));
    DaspcPrint(out, room, u"}");
}

// Byte string fields in memory: a count and up to N bytes.
template <u32 N>
struct DaspcBytes
{
    u32 count;
    u8 bytes[N];
};
