#include "HttpQuery/HttpQueryFunctions.h"

#include "HttpQuery/PixStringMap.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoTbufChain.h"
#include "Tbuf/WcharStringTbufChain.h"
#include "UnicodeApi/StdlibU.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Utf8Lead.h"

#include <cstring>

namespace {

constexpr size_t kStaticEncodeSize = 2048;

int HexDigit(WChar c)
{
    // Anything but a digit counts as 0.
    const int v = HexDigitValueU(c);
    return v < 0 ? 0 : v;
}

bool Allowed(WChar c, bool narrow)
{
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
        return true;
    const WChar* extra = narrow ? u"*-._" : u"$&*+,-./:;=?@_";
    for (; *extra; ++extra)
        if (*extra == c)
            return true;
    return false;
}

// The encoding of one character into piece; its length.
size_t EncodeOne(WChar c, bool narrow, WChar piece[9])
{
    static const WChar kHex[] = u"0123456789abcdef";
    if (c == u' ') {
        piece[0] = u'+';
        return 1;
    }
    if (Allowed(c, narrow)) {
        piece[0] = c;
        return 1;
    }
    char bytes[3];
    int n = 1;
    if (c < 0x80)
        bytes[0] = static_cast<char>(c);
    else
        n = convertWCharToUtf8(bytes, c);
    size_t k = 0;
    for (int i = 0; i < n; ++i) {
        u8 b = static_cast<u8>(bytes[i]);
        piece[k++] = u'%';
        piece[k++] = kHex[b >> 4];
        piece[k++] = kHex[b & 15];
    }
    return k;
}

size_t Encode(WChar* dst, size_t count, const WChar* src, size_t n, bool narrow)
{
    if (!dst || count == 0)
        return 0;
    size_t o = 0;
    if (src) {
        for (size_t i = 0; src[i] && (n == 0 || i < n); ++i) {
            WChar piece[9];
            size_t k = EncodeOne(src[i], narrow, piece);
            if (o + k > count - 1)
                break;
            std::memcpy(dst + o, piece, k * sizeof(WChar));
            o += k;
        }
    }
    dst[o] = 0;
    return o;
}

}  // namespace

size_t UrlDecode(WChar* dst, size_t count, const WChar* src, size_t n)
{
    size_t o = 0;
    if (src) {
        size_t i = 0;
        // Characters left from i (bounded by n and the terminator).
        auto left = [&](size_t need) {
            for (size_t k = 0; k < need; ++k)
                if (i + k >= n || src[i + k] == 0)
                    return false;
            return true;
        };
        while (o < count && left(1)) {
            WChar c = src[i];
            WChar out;
            if (c == u'%') {
                if (!left(3))
                    break;
                u8 b = static_cast<u8>(HexDigit(src[i + 1]) * 16 + HexDigit(src[i + 2]));
                i += 3;
                if (b < 0x80) {
                    out = b;
                } else {
                    char bytes[8] = {};
                    bytes[0] = static_cast<char>(b);
                    int length = Utf8FilterSequenceLength(b);
                    bool cut = false;
                    for (int k = 1; k < length; ++k) {
                        if (!left(1)) {
                            cut = true;
                            break;
                        }
                        if (src[i] == u'%') {
                            if (!left(3)) {
                                cut = true;
                                break;
                            }
                            bytes[k] = static_cast<char>(HexDigit(src[i + 1]) * 16 + HexDigit(src[i + 2]));
                            i += 3;
                        } else {
                            bytes[k] = static_cast<char>(src[i] & 0xff);
                            ++i;
                        }
                    }
                    if (cut)
                        break;
                    convertUtf8ToWChar(&out, bytes);
                }
            } else {
                out = c == u'+' ? u' ' : c;
                ++i;
            }
            dst[o++] = out;
        }
    }
    dst[o] = 0;
    return o;
}

size_t UrlEncode(WChar* dst, size_t count, const WChar* src, size_t n) { return Encode(dst, count, src, n, false); }

size_t UrlQueryEncode(WChar* dst, size_t count, const WChar* src, size_t n)
{
    return Encode(dst, count, src, n, true);
}

const WChar* UrlEncode(const WChar* src, size_t n)
{
    thread_local WChar buffer[kStaticEncodeSize];
    Encode(buffer, kStaticEncodeSize, src, n, false);
    return buffer;
}

const WChar* UrlQueryEncode(const WChar* src, size_t n)
{
    thread_local WChar buffer[kStaticEncodeSize];
    Encode(buffer, kStaticEncodeSize, src, n, true);
    return buffer;
}

size_t UrlEncodedLength(const WChar* src, size_t n, bool narrow)
{
    size_t total = 0;
    if (src) {
        for (size_t i = 0; src[i] && (n == 0 || i < n); ++i) {
            WChar piece[9];
            total += EncodeOne(src[i], narrow, piece);
        }
    }
    return total;
}

namespace {

UniString EncodeToUniString(const WChar* src, size_t n, bool narrow)
{
    size_t length = UrlEncodedLength(src, n, narrow);
    WChar* buffer = new (AllocTag{__FILE__, __LINE__, "wchar_t[ length + 1 ]", SystemNew, false}) WChar[length + 1];
    Encode(buffer, length + 1, src, n, narrow);
    UniString result(buffer);
    delete[] buffer;
    return result;
}

}  // namespace

UniString UrlEncodeToUniString(const WChar* src, size_t n) { return EncodeToUniString(src, n, false); }

UniString UrlQueryEncodeToUniString(const WChar* src, size_t n) { return EncodeToUniString(src, n, true); }

Result HttpQueryEncodeTbufChain(const PoxHttpQuery& query, PoTbufChain* chain)
{
    const WChar* text = query.queryString();
    return WcharStringEncodeTbufChain(text, static_cast<u32>(WcslenU(text)), chain);
}

PoTbufChain* HttpQueryDecodeTbufChain(PoTbufChain* chain, PoxHttpQuery& query, bool* ok)
{
    std::u16string text;
    bool read = true;
    PoTbufChain* rest = WcharStringDecodeTbufChain(chain, text, read);
    if (read)
        query.setQueryString(text.c_str());
    if (ok)
        *ok = read;
    return rest;
}

const WChar* ExtractKeyFromQuery(const WChar* key, const PixStringMap* query)
{
    const WChar* value = query ? query->value(key) : nullptr;
    return value ? value : u"";
}

namespace {

bool IsSecretKey(const std::u16string& key)
{
    std::u16string lower;
    for (char16_t c : key)
        lower += towlowerU(c);
    static const char16_t* const words[] = {u"password", u"passwd", u"pwd", u"ccnumber", u"cvv",
                                            u"md5mac", u"secret", u"sessionkey", u"ticket", u"token", u"localkey"};
    for (const char16_t* word : words)
        if (lower.find(word) != std::u16string::npos)
            return true;
    return false;
}

}  // namespace

std::u16string UrlRedactSecrets(const std::u16string& text)
{
    // Pairs "key=value" start after "?", "&", ";" or a blank, and end at "&", ";", "#" or a blank.
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    size_t keyStart = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (c == u'?' || c == u'&' || c == u';' || c == u' ') {
            out += c;
            keyStart = ++i;
            continue;
        }
        if (c == u'=' && IsSecretKey(text.substr(keyStart, i - keyStart))) {
            out += u"=*";
            ++i;
            while (i < text.size() && text[i] != u'&' && text[i] != u';' && text[i] != u'#' && text[i] != u' ')
                ++i;
            keyStart = i;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}
