/*
 * Checks, counts, steps through and converts UTF-8 text, where one sequence of one to three bytes
 * stands for one 16-bit unit. Each unit is encoded on its own, so a surrogate pair takes six
 * bytes. Terminated texts are decoded by DecodeTerminated, which relies on the terminator to stop
 * it, and buffers by Decode, which is told how many bytes are left. The converting buffer forms
 * advance both buffers as they go, so the caller sees how far they came; checking and counting
 * leave the buffer as it was.
 */
#include "ZamtaText/Utf8.h"

#include "ZamtaText/Utf8Lead.h"

#include <cstring>

namespace {

inline bool Continuation(u8 b) { return Utf8Continuation(b); }

// Bytes of the sequence that starts with lead: 1 to 3, or 0 for an invalid lead byte.
inline int SequenceLength(u8 lead) { return Utf8UnitSequenceLength(lead); }

// Decodes one sequence of at most avail bytes. Returns the bytes taken, or -k where k is the
// offset of the byte that failed (0: the lead byte; avail: a continuation byte is missing). An
// overlong form fails where it becomes one: at the lead byte for two bytes (0xC0, 0xC1), at the
// first continuation byte for three (0xE0 followed by less than 0xA0).
inline int Decode(const u8* p, size_t avail, WChar* unit)
{
    // Reads the lead byte unasked, so avail must be at least 1.
    const int len = SequenceLength(p[0]);
    if (len == 0 || (len == 2 && Utf8Overlong(p, 2)))
        return 0;
    if (len == 1) {
        *unit = p[0];
        return 1;
    }
    for (int k = 1; k < len; ++k) {
        if (static_cast<size_t>(k) >= avail)
            return -static_cast<int>(avail);
        // The three-byte overlong form shows only in p[1], so its test waits until that byte is
        // known to exist and to be a continuation byte.
        if (!Continuation(p[k]) || (k == 1 && len == 3 && Utf8Overlong(p, 3)))
            return -k;
    }
    // The lead byte gives the top bits and each continuation byte six more: E2 82 AC is 0x2000 |
    // 0x80 | 0x2C = 0x20AC.
    if (len == 2)
        *unit = static_cast<WChar>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
    else
        *unit = static_cast<WChar>(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
    return len;
}

// Decodes one sequence of a terminated text; 0 when it is invalid or cut by the terminator.
inline int DecodeTerminated(const u8* p, WChar* unit)
{
    const int len = SequenceLength(p[0]);
    if (len == 0)
        return 0;
    for (int k = 1; k < len; ++k)
        if (!Continuation(p[k]))  // the terminator is no continuation byte
            return 0;
    // Comes after the loop, when all len bytes are known to lie before the terminator.
    if (Utf8Overlong(p, len))
        return 0;
    if (len == 1)
        *unit = p[0];
    else if (len == 2)
        *unit = static_cast<WChar>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
    else
        *unit = static_cast<WChar>(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
    return len;
}

inline int EncodedLength(WChar c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : 3; }

// Does not check for room: callers compare EncodedLength with what is left first, so the two must
// agree on the limits 0x80 and 0x800.
inline int Encode(WChar c, u8* out)
{
    if (c < 0x80) {
        out[0] = static_cast<u8>(c);
        return 1;
    }
    // Eleven bits fit two bytes: 0xE9 becomes 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
    if (c < 0x800) {
        out[0] = static_cast<u8>(0xC0 | (c >> 6));
        out[1] = static_cast<u8>(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = static_cast<u8>(0xE0 | (c >> 12));
    out[1] = static_cast<u8>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<u8>(0x80 | (c & 0x3F));
    return 3;
}

}  // namespace

bool Utf8StringValid(const char* text)
{
    const u8* p = reinterpret_cast<const u8*>(text);
    WChar unit;
    while (*p) {
        const int len = DecodeTerminated(p, &unit);
        if (len == 0)
            return false;
        p += len;
    }
    return true;
}

bool Utf8StringValid(const Buffer& buffer)
{
    const u8* p = buffer.position;
    size_t left = buffer.remaining;
    WChar unit;
    while (left > 0) {
        const int len = Decode(p, left, &unit);
        // Both 0 and negative results are failures; 0 means the lead byte itself was bad.
        if (len <= 0)
            return false;
        p += len;
        left -= static_cast<size_t>(len);
    }
    return true;
}

size_t Utf8NumGlyphs(const char* text)
{
    const u8* p = reinterpret_cast<const u8*>(text);
    size_t n = 0;
    WChar unit;
    while (*p) {
        const int len = DecodeTerminated(p, &unit);
        // Counting ends at the first invalid sequence, so the result is the number of good
        // characters before it.
        if (len == 0)
            break;
        p += len;
        ++n;
    }
    return n;
}

size_t Utf8NumGlyphs(const Buffer& buffer)
{
    const u8* p = buffer.position;
    size_t left = buffer.remaining;
    size_t n = 0;
    WChar unit;
    while (left > 0) {
        const int len = Decode(p, left, &unit);
        if (len <= 0)
            break;
        p += len;
        left -= static_cast<size_t>(len);
        ++n;
    }
    return n;
}

size_t Utf8NextGlyph(const char* text, size_t index)
{
    const u8* p = reinterpret_cast<const u8*>(text);
    // The index counts bytes. At the terminator it stays where it is, so repeated calls never run
    // past the end.
    if (p[index] == 0)
        return index;
    size_t next = index + 1;
    if (Continuation(p[index])) {
        // Inside a character: on to the start of the next one.
        while (Continuation(p[next]))
            ++next;
        return next;
    }
    const int len = SequenceLength(p[index]);
    // Steps only over continuation bytes that are really there, so a sequence cut short does not
    // swallow the next character or the terminator. An invalid lead byte counts as one byte.
    for (int k = 1; k < len && Continuation(p[next]); ++k)
        ++next;
    return next;
}

// Goes back to the start of the character that index lies in: with E2 82 AC, index 2 gives 0. An
// index already at a start comes back unchanged.
size_t Utf8PreviousGlyph(const char* text, size_t index)
{
    const u8* p = reinterpret_cast<const u8*>(text);
    size_t i = index;
    while (i > 0 && Continuation(p[i]))
        --i;
    return i;
}

size_t Utf8ToWchars(WChar* out, size_t capacity, const char* text)
{
    if (capacity == 0)
        return 0;
    const u8* p = reinterpret_cast<const u8*>(text);
    size_t n = 0;
    WChar unit;
    // Keeps one unit free for the terminator. An invalid sequence also ends the conversion, and
    // the units before it are kept.
    while (*p && n + 1 < capacity) {
        const int len = DecodeTerminated(p, &unit);
        if (len == 0)
            break;
        out[n++] = unit;
        p += len;
    }
    out[n] = 0;
    return n;
}

Result Utf8ToWchars(Buffer& out, Buffer& in)
{
    // Stops with Ok when either side runs out, so in.remaining tells whether input is left.
    while (in.remaining > 0 && out.remaining >= sizeof(WChar)) {
        WChar unit;
        const int len = Decode(in.position, in.remaining, &unit);
        if (len <= 0) {
            // Moves the input to the byte that failed; the units before it are already written.
            // When the input ends inside a sequence, as with E2 82 alone, in.remaining becomes 0.
            const size_t failed = static_cast<size_t>(-len);
            in.position += failed;
            in.remaining -= failed;
            return Error;
        }
        // Copied bytewise because a buffer position need not be aligned for a WChar.
        std::memcpy(out.position, &unit, sizeof unit);
        out.position += sizeof unit;
        out.remaining -= sizeof unit;
        in.position += len;
        in.remaining -= static_cast<size_t>(len);
    }
    return Ok;
}

size_t WcharsToUtf8NumBytes(const WChar* text)
{
    size_t n = 0;
    for (; *text; ++text)
        n += static_cast<size_t>(EncodedLength(*text));
    return n;
}

size_t WcharsToUtf8NumBytes(const Buffer& buffer)
{
    size_t n = 0;
    const u8* p = buffer.position;
    // A single odd byte at the end is not counted.
    for (size_t left = buffer.remaining; left >= sizeof(WChar); left -= sizeof(WChar), p += sizeof(WChar)) {
        WChar c;
        std::memcpy(&c, p, sizeof c);
        n += static_cast<size_t>(EncodedLength(c));
    }
    return n;
}

size_t WcharsToUtf8(char* out, size_t capacity, const WChar* text)
{
    if (capacity == 0)
        return 0;
    u8* o = reinterpret_cast<u8*>(out);
    size_t n = 0;
    for (; *text; ++text) {
        const size_t len = static_cast<size_t>(EncodedLength(*text));
        // A character is written whole or not at all: with capacity 4, a two-byte character
        // followed by a three-byte one gives 2 bytes, since 5 exceeds 3. Capacity 0 has returned
        // already, so the subtraction cannot wrap.
        if (n + len > capacity - 1)
            break;
        n += static_cast<size_t>(Encode(*text, o + n));
    }
    o[n] = 0;
    return n;
}

Result WcharsToUtf8(Buffer& out, Buffer& in)
{
    // Ok also covers an output filled exactly to its end and an odd last byte, which stays in the
    // input.
    while (in.remaining >= sizeof(WChar) && out.remaining > 0) {
        WChar c;
        std::memcpy(&c, in.position, sizeof c);
        in.position += sizeof c;
        in.remaining -= sizeof c;
        const size_t len = static_cast<size_t>(EncodedLength(c));
        // Error means that one or two bytes of room were left and the next character needs more.
        // The input has already moved past that unit here.
        if (len > out.remaining)
            return Error;
        Encode(c, out.position);
        out.position += len;
        out.remaining -= len;
    }
    return Ok;
}
