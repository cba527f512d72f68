/*
 * Converts text between 16-bit units and UTF-8, reduces it to 7-bit ASCII, reads number triples
 * and packs text behind a length prefix. Each unit is converted on its own, so a surrogate pair
 * becomes two three-byte sequences instead of one of four. The length functions step through their
 * input by the same rules as the converters, and the wire encoder relies on that to size its
 * output before writing.
 */
#include "UnicodeApi/UnicodeFunctions.h"

#include "LogApi/Log.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaText/Utf8Lead.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"Unicode");

// Bytes of a sequence by its first byte.
int SequenceLength(unsigned char first)
{
    return Utf8FilterSequenceLength(first);
}

int Utf8UnitLength(WChar c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
}

// Writes up to three bytes with neither a bounds check nor a terminator, so the caller must have
// made room. U+00E9 gives C3 A9 and U+4E2D gives E4 B8 AD.
inline int EncodeUnit(char* out, WChar c)
{
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
}

// Decodes a sequence whose length n (1 to 3) the caller has checked against the input; an
// overlong form gives U+00FE, as longer sequences do.
inline WChar DecodeUnit(const unsigned char* b, int n)
{
    // Checked before the bits are joined: C0 80 would otherwise decode to 0 in the two-byte case.
    if (Utf8Overlong(b, n))
        return 0x00FE;
    switch (n) {
    case 1: return static_cast<WChar>(b[0] & 0x7F);
    case 2: return static_cast<WChar>((b[0] & 0x1F) * 64 + (b[1] & 0x3F));
    case 3: return static_cast<WChar>((b[0] & 0x0F) * 4096 + (b[1] & 0x3F) * 64 + (b[2] & 0x3F));
    default: return 0x00FE;
    }
}


}  // namespace

int convertWCharToUtf8(char* out, WChar c)
{
    return EncodeUnit(out, c);
}

int convertUtf8ToWChar(WChar* out, const char* in)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(in);
    const int n = SequenceLength(b[0]);
    *out = DecodeUnit(b, n);
    return n;
}

u32 WcharToUtf8Length(const WChar* text, u32 count)
{
    u32 n = 0;
    for (u32 i = 0; i < count; ++i)
        n += Utf8UnitLength(text[i]);
    return n;
}

// Stops before the first unit that does not fit whole, and adds no terminator. With size 4 and two
// three-byte units, the first loop writes one, the second finds 3 + 3 > 4, and 3 is returned.
u32 ConvertWcharToUtf8(char* out, u32 size, const WChar* text, u32 count)
{
    u32 o = 0;
    u32 i = 0;
    // While room for the longest sequence remains, no unit needs a check of its own.
    for (; i < count && size - o >= 3; ++i) {
        const WChar c = text[i];
        if (c < 0x80)
            out[o++] = static_cast<char>(c);
        else
            o += EncodeUnit(out + o, c);
    }
    for (; i < count; ++i) {
        const u32 need = Utf8UnitLength(text[i]);
        if (o + need > size)
            break;
        o += EncodeUnit(out + o, text[i]);
    }
    return o;
}

u32 Utf8ToWcharLength(const char* bytes, u32 count)
{
    u32 units = 0;
    u32 i = 0;
    while (i < count) {
        const int len = SequenceLength(static_cast<unsigned char>(bytes[i]));
        if (static_cast<u32>(len) > count - i)
            break;
        // A length of 0 still moves on by one byte, or the loop would never end.
        i += len > 0 ? len : 1;
        ++units;
    }
    return units;
}

u32 ConvertUtf8ToWchar(WChar* out, u32 number, const char* bytes, u32 count)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
    u32 units = 0;
    u32 i = 0;
    while (i < count && units < number) {
        const unsigned char first = b[i];
        if (first < 0x80) {
            out[units++] = first;
            ++i;
            continue;
        }
        const int len = SequenceLength(first);
        // A sequence cut off by the end of the input yields no unit.
        if (static_cast<u32>(len) > count - i)
            break;
        out[units++] = DecodeUnit(b + i, len);
        i += len > 0 ? len : 1;
    }
    return units;
}

bool ConvertWcharTo7BitAscii(WChar c, char* out)
{
    if (c < 0x80) {
        *out = static_cast<char>(c);
        return true;
    }
    switch (c) {
    case 0x00A0: *out = ' '; return true;
    case 0x2018:
    case 0x2019: *out = '\''; return true;
    case 0x201C:
    case 0x201D: *out = '"'; return true;
    default: return false;
    }
}

// A text too long for out is cut to size - 1 characters and still gives true. On a unit without an
// ASCII form, out is left without a terminator.
bool ConvertTo7BitAsciiSafe(const WChar* text, char* out, u32 size, u32* failIndex)
{
    if (size == 0)
        return false;
    u32 i = 0;
    for (; i + 1 < size && text[i] != 0; ++i) {
        if (!ConvertWcharTo7BitAscii(text[i], out + i)) {
            if (failIndex)
                *failIndex = i;
            return false;
        }
    }
    out[i] = 0;
    return true;
}

int ReplaceCharactersInWideString(WChar* text, WChar c, WChar replacement)
{
    if (!text)
        return 0;
    int n = 0;
    for (; *text; ++text)
        if (*text == c) {
            *text = replacement;
            ++n;
        }
    return n;
}

// Accepts "(1,2,3)" as well as "1,2,3" and ignores what follows the third number. Each number is
// stored as soon as it is read, so a failure can leave x or y already changed.
bool ReadTripleText(const WChar* text, double* x, double* y, double* z)
{
    if (!text)
        return false;
    const WChar* p = text;
    if (*p == u'(')
        ++p;
    double* const out[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        WChar* end = nullptr;
        const double v = StrtodU(p, &end);
        if (end == p)
            return false;
        *out[i] = v;
        p = end;
        if (i < 2) {
            if (*p != u',')
                return false;
            ++p;
        }
    }
    return true;
}

bool WcharStringEncodeBytes(const WChar* text, u32 count, std::vector<u8>& out)
{
    const u32 n = WcharToUtf8Length(text, count);
    if (n > WireStringMaxBytes) {
        ZLOG(sLog, 2, u"WcharStringEncode: refusing a text of %u UTF-8 bytes (at most %u fit the wire form)\n", n,
             WireStringMaxBytes);
        return false;
    }
    const size_t start = out.size();
    if (n <= 127) {
        out.resize(start + 1 + n);
        out[start] = static_cast<u8>(n);
    } else {
        out.resize(start + 2 + n);
        // The top bit marks the two-byte prefix: 300 is 0x012C and goes out as 81 2C, which the
        // decoder masks back to 0x012C.
        out[start] = static_cast<u8>((n | 0x8000) >> 8);
        out[start + 1] = static_cast<u8>(n & 0xFF);
    }
    const u32 written = ConvertWcharToUtf8(reinterpret_cast<char*>(out.data() + out.size() - n), n, text, count);
    (void)written;
    return true;
}

// Returns the bytes consumed. success is written only on failure, so the caller sets it to true
// beforehand.
u32 WcharStringDecodeBytes(const u8* data, u32 size, std::u16string& text, bool* success)
{
    if (size == 0) {
        *success = false;
        return 0;
    }
    u32 n = data[0];
    u32 prefix = 1;
    if (n & 0x80) {
        if (size < 2) {
            *success = false;
            return 0;
        }
        n = ((n << 8) | data[1]) & 0x7FFF;
        prefix = 2;
    }
    const u32 rest = size - prefix;
    if (rest < n) {
        *success = false;
        return prefix;
    }
    // No unit takes less than one byte, so n units are enough room; the string is then trimmed to
    // what was decoded.
    text.resize(n);
    const u32 units = ConvertUtf8ToWchar(text.data(), n, reinterpret_cast<const char*>(data + prefix), n);
    text.resize(units);
    return prefix + n;
}
