/*
 * Converts bytes to Base64 text and back with three templates, one to encode, one to decode
 * leniently and one to decode strictly, so the 8-bit and UTF-16 overloads at the end share their
 * logic. Both decoders walk the text in groups of four characters, and Value turns a character
 * into its six bits. On a character outside the alphabet the lenient decoder goes on with a
 * substitute, while the strict one returns false. No state is kept between calls.
 */
#include "ZamtaText/Base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

template <class Ch>
size_t Encode(const u8* begin, const u8* end, Ch* out, Ch* outEnd)
{
    const size_t n = static_cast<size_t>(end - begin);
    const size_t room = static_cast<size_t>(outEnd - out);
    // Rounds up to whole groups and adds the terminator: 4 bytes need 4 * 2 + 1 = 9 places. This
    // one check covers all the writes below. Empty input also returns 0, but with the terminator
    // written.
    const size_t needed = 4 * ((n + 2) / 3) + 1;
    if (room < needed)
        return 0;
    size_t o = 0;
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const u32 v = (u32{begin[i]} << 16) | (u32{begin[i + 1]} << 8) | begin[i + 2];
        out[o++] = static_cast<Ch>(kAlphabet[(v >> 18) & 63]);
        out[o++] = static_cast<Ch>(kAlphabet[(v >> 12) & 63]);
        out[o++] = static_cast<Ch>(kAlphabet[(v >> 6) & 63]);
        out[o++] = static_cast<Ch>(kAlphabet[v & 63]);
    }
    // One or two bytes are left; the missing ones count as zero bits and "=" fills the group. The
    // single byte 0x41 gives the values 16 and 16, so "QQ==".
    if (i < n) {
        const u32 v = (u32{begin[i]} << 16) | (i + 1 < n ? u32{begin[i + 1]} << 8 : 0);
        out[o++] = static_cast<Ch>(kAlphabet[(v >> 18) & 63]);
        out[o++] = static_cast<Ch>(kAlphabet[(v >> 12) & 63]);
        out[o++] = i + 1 < n ? static_cast<Ch>(kAlphabet[(v >> 6) & 63]) : static_cast<Ch>('=');
        out[o++] = static_cast<Ch>('=');
    }
    out[o] = 0;
    return o;
}

// -1 for a character outside the alphabet.
template <class Ch>
inline int Value(Ch c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// The lenient decoder: 0 on failure.
template <class Ch>
size_t Decode(const Ch* begin, const Ch* end, u8* out, u8* outEnd)
{
    const size_t len = static_cast<size_t>(end - begin);
    if (len % 4 != 0)
        return 0;
    size_t o = 0;
    for (size_t g = 0; g < len; g += 4) {
        int v[4] = {0, 0, 0, 0};
        int k = 0;
        // The first "=" ends only its own group, and the next group is still decoded: "QQ==QQ=="
        // gives two bytes.
        while (k < 4 && begin[g + k] != '=') {
            const int x = Value(begin[g + k]);
            v[k] = x < 0 ? 63 : x;
            ++k;
        }
        if (k < 2)
            continue;  // no whole byte
        const size_t bytes = static_cast<size_t>(k - 1);
        if (out) {
            // out stays at the start while o counts, so the whole output size is compared with the
            // end of this group. This runs before the group is written; earlier groups stay in the
            // output when it fails.
            if (static_cast<size_t>(outEnd - out) < o + bytes)
                return 0;
            out[o] = static_cast<u8>((v[0] << 2) | (v[1] >> 4));
            if (bytes > 1)
                out[o + 1] = static_cast<u8>((v[1] << 4) | (v[2] >> 2));
            if (bytes > 2)
                out[o + 2] = static_cast<u8>((v[2] << 6) | v[3]);
        }
        o += bytes;
    }
    return o;
}

// Accepts exactly the texts that Encode produces, so two different texts never decode to the same
// bytes. Empty text is valid and gives 0 bytes. There is no counting mode as in Decode.
template <class Ch>
bool DecodeStrict(const Ch* begin, const Ch* end, u8* out, u8* outEnd, size_t* written)
{
    *written = 0;
    const size_t len = static_cast<size_t>(end - begin);
    if (len % 4 != 0)
        return false;
    size_t o = 0;
    for (size_t g = 0; g < len; g += 4) {
        const bool last = g + 4 == len;
        int v[4];
        int k = 0;
        for (; k < 4; ++k) {
            if (begin[g + k] == '=')
                break;
            v[k] = Value(begin[g + k]);
            if (v[k] < 0)
                return false;
        }
        // Padding is allowed in the last group only and after at least two characters, since one
        // character holds just six bits. "QR==" is refused because R is 17 and 17 & 15 is 1.
        if (k < 4) {
            if (!last || k < 2)
                return false;
            for (int j = k; j < 4; ++j)
                if (begin[g + j] != '=')
                    return false;
            // The bits that no byte uses must be zero.
            if ((k == 2 && (v[1] & 15) != 0) || (k == 3 && (v[2] & 3) != 0))
                return false;
        }
        const size_t bytes = static_cast<size_t>(k - 1);
        if (static_cast<size_t>(outEnd - out) < o + bytes)
            return false;
        // Entries of v from k on are unset here; the tests on bytes keep them from being read.
        out[o] = static_cast<u8>((v[0] << 2) | (v[1] >> 4));
        if (bytes > 1)
            out[o + 1] = static_cast<u8>((v[1] << 4) | (v[2] >> 2));
        if (bytes > 2)
            out[o + 2] = static_cast<u8>((v[2] << 6) | v[3]);
        o += bytes;
    }
    *written = o;
    return true;
}

}  // namespace

size_t Base64Encode(const u8* begin, const u8* end, WChar* outBegin, WChar* outEnd)
{
    return Encode(begin, end, outBegin, outEnd);
}

size_t Base64Encode(const u8* begin, const u8* end, char* outBegin, char* outEnd)
{
    return Encode(begin, end, outBegin, outEnd);
}

size_t Base64Decode(const WChar* begin, const WChar* end, u8* outBegin, u8* outEnd)
{
    return Decode(begin, end, outBegin, outEnd);
}

size_t Base64Decode(const char* begin, const char* end, u8* outBegin, u8* outEnd)
{
    const size_t len = static_cast<size_t>(end - begin);
    if (len == 0 || len % 4 != 0)
        return 0;
    // Asks for three bytes per group even where padding yields fewer: "QQ==" needs room for 3
    // here, while the UTF-16 form is content with 1.
    if (outBegin && static_cast<size_t>(outEnd - outBegin) < 3 * (len / 4))
        return 0;
    return Decode(begin, end, outBegin, outEnd);
}

bool Base64DecodeStrict(const WChar* begin, const WChar* end, u8* outBegin, u8* outEnd, size_t* written)
{
    return DecodeStrict(begin, end, outBegin, outEnd, written);
}

bool Base64DecodeStrict(const char* begin, const char* end, u8* outBegin, u8* outEnd, size_t* written)
{
    return DecodeStrict(begin, end, outBegin, outEnd, written);
}
