#include "UnicodeApi/StdlibU.h"

#include "LogApi/Log.h"
#include "Os/OsEnvironment.h"
#include "Os/OsFile.h"
#include "Os/OsLocale.h"
#include "Os/OsProcess.h"
#include "ZamtaProcessApi/LocalPath.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaText/Utf8Lead.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>

static LogFacilityHandle sLog(u"Unicode");

// ---------------------------------------------------------------------------------------------
// Formatting engine
// ---------------------------------------------------------------------------------------------

namespace {

// Indexed by character code up to "Z"; only "A" to "Z" are consulted.
constinit PixStdioPrintfExtension* gExtensions[91] = {};
constinit PixPrintfByteSource* gByteSource = nullptr;

// Numbers read from a format (width, precision, "*") are bounded so that nothing overflows.
constexpr int kMaxFormatNumber = 1000000;
// Number texts never exceed 63 characters.
constexpr int kNumberBytes = 64;
// Most bytes that an 8-bit buffer or chain conversion prints.
constexpr int kMaxTbufBytes = 51200;

struct Spec
{
    int minus = 0;
    int plus = 0;
    bool zero = false;
    int width = 0;
    int dots = 0;
    int quotes = 0;
    int precision = 0;
    int length = 0;
    bool tbuf = false;
    bool chain = false;
};

s64 ArgInteger(const PrintfArg* a)
{
    if (!a)
        return 0;
    switch (a->kind) {
    case PrintfArg::Kind::Int32: return a->i32;
    case PrintfArg::Kind::UInt32: return a->u32v;
    case PrintfArg::Kind::Int64: return a->i64;
    case PrintfArg::Kind::UInt64: return static_cast<s64>(a->u64v);
    case PrintfArg::Kind::Double:
        if (!(a->f64 > -9.2e18 && a->f64 < 9.2e18))
            return 0;
        return static_cast<s64>(a->f64);
    case PrintfArg::Kind::Pointer:
    case PrintfArg::Kind::Text8:
    case PrintfArg::Kind::Text16:
    case PrintfArg::Kind::Tbuf:
    case PrintfArg::Kind::TbufChain:
    case PrintfArg::Kind::XmlElement: return static_cast<s64>(reinterpret_cast<uintptr_t>(a->ptr));
    }
    return 0;
}

double ArgDouble(const PrintfArg* a)
{
    if (!a)
        return 0.0;
    switch (a->kind) {
    case PrintfArg::Kind::Double: return a->f64;
    case PrintfArg::Kind::Int32: return a->i32;
    case PrintfArg::Kind::UInt32: return a->u32v;
    case PrintfArg::Kind::Int64: return static_cast<double>(a->i64);
    case PrintfArg::Kind::UInt64: return static_cast<double>(a->u64v);
    default: return 0.0;
    }
}

// The text of a %d, %u or %x conversion as the C library prints it with the same flags, cut to
// 63 characters.
int FormatInteger(char* buf, u64 mag, bool negative, bool isSigned, bool hex, const Spec& s)
{
    char digits[24];
    int nd = 0;
    if (!(s.dots && s.precision == 0 && mag == 0)) {
        if (hex) {
            do {
                digits[nd++] = "0123456789abcdef"[mag & 15];
                mag >>= 4;
            } while (mag);
        } else {
            do {
                digits[nd++] = static_cast<char>('0' + mag % 10);
                mag /= 10;
            } while (mag);
        }
    }
    char sign = 0;
    if (negative)
        sign = '-';
    else if (isSigned && s.plus)
        sign = '+';
    int zeros = s.dots && s.precision > nd ? s.precision - nd : 0;
    int body = (sign ? 1 : 0) + zeros + nd;
    if (!s.dots && s.zero && !s.minus && s.width > body) {
        zeros += s.width - body;
        body = s.width;
    }
    const int pad = s.width > body ? s.width - body : 0;
    constexpr int cap = kNumberBytes - 1;
    int n = 0;
    if (!s.minus)
        for (int i = 0; i < pad && n < cap; ++i)
            buf[n++] = ' ';
    if (sign && n < cap)
        buf[n++] = sign;
    for (int i = 0; i < zeros && n < cap; ++i)
        buf[n++] = '0';
    while (nd > 0 && n < cap)
        buf[n++] = digits[--nd];
    if (s.minus)
        for (int i = 0; i < pad && n < cap; ++i)
            buf[n++] = ' ';
    return n;
}

int AppendDecimal(char* p, int v)
{
    char d[12];
    int n = 0;
    do {
        d[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    for (int i = 0; i < n; ++i)
        p[i] = d[n - 1 - i];
    return n;
}

int FormatDouble(char* buf, double value, WChar conversion, const Spec& s)
{
    // Common case: the exact shortest-path conversion of the standard library, which prints what
    // printf prints for the same precision. Zero padding and "+" go to the C library.
    if (!s.plus && !s.zero) {
        const std::chars_format form = conversion == u'f'   ? std::chars_format::fixed
                                       : conversion == u'e' ? std::chars_format::scientific
                                                            : std::chars_format::general;
        char digits[kNumberBytes];
        const int precision = s.dots ? s.precision : 6;
        if (precision <= 40) {
            const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value, form, precision);
            if (r.ec == std::errc()) {
                const int len = static_cast<int>(r.ptr - digits);
                const int pad = s.width > len ? s.width - len : 0;
                constexpr int cap = kNumberBytes - 1;
                int n = 0;
                if (!s.minus)
                    for (int i = 0; i < pad && n < cap; ++i)
                        buf[n++] = ' ';
                for (int i = 0; i < len && n < cap; ++i)
                    buf[n++] = digits[i];
                if (s.minus)
                    for (int i = 0; i < pad && n < cap; ++i)
                        buf[n++] = ' ';
                return n;
            }
        }
    }
    char fmt[40];
    int n = 0;
    fmt[n++] = '%';
    if (s.minus)
        fmt[n++] = '-';
    if (s.plus)
        fmt[n++] = '+';
    if (s.zero)
        fmt[n++] = '0';
    // Beyond these bounds the first 63 characters no longer change.
    if (s.width)
        n += AppendDecimal(fmt + n, s.width < 4000 ? s.width : 4000);
    if (s.dots) {
        fmt[n++] = '.';
        n += AppendDecimal(fmt + n, s.precision < 1100 ? s.precision : 1100);
    }
    fmt[n++] = static_cast<char>(conversion);
    fmt[n] = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int r = std::snprintf(buf, kNumberBytes, fmt, value);
#pragma GCC diagnostic pop
    if (r < 0)
        return 0;
    return r < kNumberBytes ? r : kNumberBytes - 1;
}

inline WChar Widen(char c) { return static_cast<WChar>(static_cast<unsigned char>(c)); }
inline WChar Widen(WChar c) { return c; }

// A text field of %s or %a: pad spaces to the width, the whole field cut to the room left and then
// to the precision.
template <class Ch>
int PutText(WChar* o, int left, const Ch* text, const Spec& s)
{
    const bool quote = s.quotes != 0;
    auto put = [quote](WChar c) -> WChar { return quote && c == u'"' ? u'\'' : c; };
    int limit = left;
    if (s.dots && s.precision < limit)
        limit = s.precision;
    if (s.width == 0) {
        int i = 0;
        if (quote) {
            for (; i < limit && text[i]; ++i)
                o[i] = put(Widen(text[i]));
        } else {
            for (; i < limit && text[i]; ++i)
                o[i] = Widen(text[i]);
        }
        return i;
    }
    int len = 0;  // the text's length, counted up to the width
    while (len < s.width && text[len])
        ++len;
    const int pad = len < s.width ? s.width - len : 0;
    int n = 0;
    if (!s.minus)
        for (int i = 0; i < pad && n < limit; ++i)
            o[n++] = u' ';
    for (int i = 0; n < limit && text[i]; ++i)
        o[n++] = put(Widen(text[i]));
    if (s.minus)
        for (int i = 0; i < pad && n < limit; ++i)
            o[n++] = u' ';
    return n;
}

// %ts and %Ts copy the bytes as UTF-16 units in memory order; %ta and %Ta widen each byte.
struct ByteCopy
{
    WChar* out;
    int max;  // units to write at most
    int n = 0;
    bool units;
    int pending = -1;  // first byte of a unit split between pieces
    int bytes = 0;
};

bool VisitBytes(const u8* data, size_t length, void* context)
{
    ByteCopy& c = *static_cast<ByteCopy*>(context);
    for (size_t i = 0; i < length; ++i) {
        if (c.n >= c.max)
            return false;
        if (!c.units) {
            if (c.bytes >= kMaxTbufBytes)
                return false;
            ++c.bytes;
            c.out[c.n++] = data[i];
        } else if (c.pending < 0) {
            c.pending = data[i];
        } else {
            u8 pair[2] = {static_cast<u8>(c.pending), data[i]};
            WChar unit;
            std::memcpy(&unit, pair, 2);
            c.out[c.n++] = unit;
            c.pending = -1;
        }
    }
    return c.n < c.max;
}

int PutBytes(WChar* o, int left, const void* object, bool chain, bool units)
{
    PixPrintfByteSource* source = gByteSource;
    if (!source || left <= 1 || !object)
        return 0;
    ByteCopy c{o, left - 1, 0, units};
    source->forEachPiece(object, chain, VisitBytes, &c);
    return c.n;
}

void HashBytes(u32& hash, const void* p, int n)
{
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (int i = 0; i < n; ++i)
        hash = hash * 1673936089u + static_cast<u32>(static_cast<s32>(static_cast<s8>(b[i]))) - 1673936067u;
}

int PutHash(WChar* o, int left, u32 hash)
{
    WChar text[13] = {u'h', u'a', u's', u'h', u'='};
    for (int i = 0; i < 8; ++i)
        text[5 + i] = static_cast<WChar>("0123456789abcdef"[(hash >> (28 - 4 * i)) & 15]);
    const int n = left < 13 ? left : 13;
    std::memcpy(o, text, static_cast<size_t>(n) * sizeof(WChar));
    return n;
}

int PutNarrow(WChar* o, int left, const char* text, int len)
{
    const int n = len < left ? len : left;
    for (int i = 0; i < n; ++i)
        o[i] = Widen(text[i]);
    return n;
}

int Engine(WChar* out, size_t size, const WChar* format, PrintfArgSource& src)
{
    if (size == 0)
        return 0;
    const int room = size - 1 > static_cast<size_t>(INT_MAX - 1) ? INT_MAX - 1 : static_cast<int>(size - 1);
    if (room == 0 || !format) {
        out[0] = 0;
        return 0;
    }
    int n = 0;
    u32 hash = 0;
    bool hashPending = false;
    const WChar* f = format;
    for (;;) {
        WChar c = *f;
        if (hashPending && c != u'%') {
            n += PutHash(out + n, room - n, hash);
            hashPending = false;
            if (n >= room)
                break;
        }
        if (c == 0)
            break;
        if (c != u'%') {
            // A run of plain characters.
            do {
                out[n++] = c;
                c = *++f;
            } while (c != 0 && c != u'%' && n < room);
            if (n >= room)
                break;
            continue;
        }

        const WChar* percent = f++;
        Spec s;
        int* number = &s.width;
        bool stop = false;
        bool haveConv = false;
        WChar conv = 0;
        while (!haveConv && !stop) {
            c = *f;
            switch (c) {
            case u'0':
                if (*number == 0) {
                    s.zero = true;
                    ++f;
                    break;
                }
                [[fallthrough]];
            case u'1': case u'2': case u'3': case u'4': case u'5': case u'6': case u'7': case u'8': case u'9':
                *number = *number * 10 + (c - u'0');
                if (*number > kMaxFormatNumber)
                    *number = kMaxFormatNumber;
                ++f;
                break;
            case u'-': ++s.minus; ++f; break;
            case u'+': ++s.plus; ++f; break;
            case u'\'': ++s.quotes; ++f; break;
            case u'.':
                ++s.dots;
                number = &s.precision;
                ++f;
                break;
            case u'*':
                if (src.isArgList) {
                    s64 v = ArgInteger(src.next());
                    v = static_cast<s32>(static_cast<u32>(v));
                    if (v < 0) {
                        if (number == &s.width) {
                            ++s.minus;
                            v = -v;
                        } else {
                            s.dots = 0;
                            v = 0;
                        }
                    }
                    *number = v > kMaxFormatNumber ? kMaxFormatNumber : static_cast<int>(v);
                }
                ++f;
                break;
            case u'l': ++s.length; ++f; break;
            case u'L': case u'q': s.length += 2; ++f; break;
            case u't':
                if (s.chain)
                    stop = true;
                else {
                    s.tbuf = true;
                    ++f;
                }
                break;
            case u'T':
                if (s.tbuf) {
                    conv = c;
                    haveConv = true;
                } else {
                    s.chain = true;
                    ++f;
                }
                break;
            default:
                conv = c;
                haveConv = true;
                break;
            }
        }
        if (stop || conv == 0)
            break;
        ++f;  // past the conversion character

        const int left = room - n;
        WChar* o = out + n;
        char num[kNumberBytes];
        switch (conv) {
        case u'd':
        case u'u':
        case u'x': {
            const s64 v = ArgInteger(src.next());
            u64 mag;
            bool negative = false;
            if (s.length >= 2) {
                mag = static_cast<u64>(v);
                if (conv == u'd' && v < 0) {
                    negative = true;
                    mag = 0 - mag;
                }
            } else {
                const u32 v32 = static_cast<u32>(v);
                mag = v32;
                if (conv == u'd' && static_cast<s32>(v32) < 0) {
                    negative = true;
                    mag = 0u - v32;
                    mag &= 0xFFFFFFFFu;
                }
            }
            n += PutNarrow(o, left, num, FormatInteger(num, mag, negative, conv == u'd', conv == u'x', s));
            break;
        }
        case u'e':
        case u'f':
        case u'g':
            n += PutNarrow(o, left, num, FormatDouble(num, ArgDouble(src.next()), conv, s));
            break;
        case u'p': {
            Spec p;
            p.zero = true;
            p.width = 8;
            num[0] = '0';
            num[1] = 'x';
            const int len = FormatInteger(num + 2, static_cast<u64>(ArgInteger(src.next())), false, false, true, p);
            n += PutNarrow(o, left, num, len + 2);
            break;
        }
        case u'c': {
            const s64 v = ArgInteger(src.next());
            o[0] = s.length >= 1 ? static_cast<WChar>(v & 0xFFFF) : static_cast<WChar>(v & 0xFF);
            ++n;
            break;
        }
        case u's':
        case u'a': {
            if (s.chain || s.tbuf) {
                const void* object = nullptr;
                if (PrintfObjectArgument(src.next(), s.chain ? PrintfArg::Kind::TbufChain : PrintfArg::Kind::Tbuf,
                                         percent, static_cast<int>(f - percent), &object))
                    n += PutBytes(o, left, object, s.chain, conv == u's');
                break;
            }
            const WChar* wide = nullptr;
            const char* narrow = nullptr;
            if (!src.isArgList) {
                if (conv == u's' && src.idNext < src.idCount && src.idText)
                    wide = src.idText(src.ids, src.idNext++);
            } else if (const PrintfArg* a = src.next()) {
                if (a->kind == PrintfArg::Kind::Text16)
                    wide = a->text16;
                else if (a->kind == PrintfArg::Kind::Text8)
                    narrow = a->text8;
            }
            if (wide)
                n += PutText(o, left, wide, s);
            else
                n += PutText(o, left, narrow ? narrow : "(null)", s);
            break;
        }
        case u'%':
            o[0] = u'%';
            ++n;
            break;
        case u'h': {
            const WChar h = *f;
            if (h != 0)
                ++f;
            if (!hashPending) {
                hash = 0;
                hashPending = true;
            }
            const int times = s.width ? s.width : 1;
            for (int i = 0; i < times; ++i) {
                if (h == u'd' || h == u'u') {
                    const PrintfArg* a = src.next();
                    if (!a)
                        break;
                    const s64 v = ArgInteger(a);
                    if (s.length >= 2) {
                        HashBytes(hash, &v, 8);
                    } else {
                        const u32 v32 = static_cast<u32>(v);
                        HashBytes(hash, &v32, 4);
                    }
                } else if (h == u'e' || h == u'f' || h == u'g') {
                    const PrintfArg* a = src.next();
                    if (!a)
                        break;
                    const double d = ArgDouble(a);
                    HashBytes(hash, &d, 8);
                } else {
                    break;
                }
            }
            break;
        }
        default:
            if (conv >= u'A' && conv <= u'Z') {
                PixStdioPrintfExtension* ext = gExtensions[conv];
                if (!ext) {
                    stop = true;
                    break;
                }
                int k = ext->format(o, left, percent, src);
                if (k < 0)
                    k = 0;
                n += k < left ? k : left;
                break;
            }
            stop = true;
            break;
        }
        if (stop || n >= room)
            break;
    }
    out[n] = 0;
    return n;
}

}  // namespace

namespace {

const WChar* KindName(PrintfArg::Kind kind)
{
    switch (kind) {
    case PrintfArg::Kind::Int32:
    case PrintfArg::Kind::UInt32:
    case PrintfArg::Kind::Int64:
    case PrintfArg::Kind::UInt64:
    case PrintfArg::Kind::Double: return u"a number";
    case PrintfArg::Kind::Pointer: return u"a plain pointer";
    case PrintfArg::Kind::Text8:
    case PrintfArg::Kind::Text16: return u"a text";
    case PrintfArg::Kind::Tbuf: return u"a buffer";
    case PrintfArg::Kind::TbufChain: return u"a buffer chain";
    case PrintfArg::Kind::XmlElement: return u"an XML element";
    }
    return u"?";
}

}  // namespace

bool PrintfObjectArgument(const PrintfArg* a, PrintfArg::Kind kind, const WChar* percent, int length,
                          const void** object)
{
    *object = nullptr;
    if (!a || (a->kind == PrintfArg::Kind::Pointer && !a->ptr))
        return true;
    if (a->kind == kind) {
        *object = a->ptr;
        return true;
    }
    ZLOG(sLog, 3, u"Format conversion \"%.*s\" takes %s, not %s: nothing printed\n", length, percent,
         KindName(kind), KindName(a->kind));
    return false;
}

void SetStdioPrintfExtension(WChar letter, PixStdioPrintfExtension* extension)
{
    if (letter < ZAMTA_ARRAY_COUNT(gExtensions))
        gExtensions[letter] = extension;
}

void SetPrintfByteSource(PixPrintfByteSource* source)
{
    gByteSource = source;
}

int VsnprintfU(WChar* out, size_t size, const WChar* format, PrintfArgList args)
{
    PrintfArgSource src;
    src.args = args.args;
    src.argCount = args.count;
    return Engine(out, size, format, src);
}

int VsnprintfU(WChar* out, size_t size, const WChar* format, PrintfArgSource& source)
{
    return Engine(out, size, format, source);
}

int VsnprintfU(WChar* out, size_t size, const WChar* format, int count, const StringId* ids)
{
    PrintfArgSource src;
    src.isArgList = false;
    src.idCount = ids ? count : 0;
    src.ids = ids;
    src.idText = [](const StringId* array, int index) { return array[index].chars(); };
    return Engine(out, size, format, src);
}

namespace {
WChar gStaticBuf[2][StaticBufPrintfSize];
int gStaticBufLast = 1;
}  // namespace

const WChar* VStaticBufPrintfU(const WChar* format, PrintfArgList args)
{
    gStaticBufLast ^= 1;
    WChar* buf = gStaticBuf[gStaticBufLast];
    VsnprintfU(buf, StaticBufPrintfSize, format, args);
    return buf;
}

// ---------------------------------------------------------------------------------------------
// Texts, characters and case
// ---------------------------------------------------------------------------------------------

size_t WcslenU(const WChar* text)
{
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

int WcsicmpU(const WChar* a, const WChar* b)
{
    for (;; ++a, ++b) {
        const int ca = towlowerU(*a);
        const int cb = towlowerU(*b);
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
}

int WcsnicmpU(const WChar* a, const WChar* b, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const int ca = towlowerU(a[i]);
        const int cb = towlowerU(b[i]);
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
    return 0;
}

namespace {
bool IsDelimiter(WChar c, const WChar* delimiters)
{
    for (const WChar* d = delimiters; *d; ++d)
        if (*d == c)
            return true;
    return false;
}
}  // namespace

WChar* WcstokU(WChar* text, const WChar* delimiters, WChar** context)
{
    WChar* p = text ? text : *context;
    if (!p)
        return nullptr;
    while (*p && IsDelimiter(*p, delimiters))
        ++p;
    if (*p == 0) {
        *context = p;
        return nullptr;
    }
    WChar* token = p;
    while (*p && !IsDelimiter(*p, delimiters))
        ++p;
    if (*p) {
        *p = 0;
        ++p;
    }
    *context = p;
    return token;
}

bool iswalnumU(WChar c) { return OsCharIsAlnum(c); }
bool iswalphaU(WChar c) { return OsCharIsAlpha(c); }
bool iswpunctU(WChar c) { return OsCharIsPunct(c); }
bool iswspaceU(WChar c) { return OsCharIsSpace(c); }
bool iswupperU(WChar c) { return OsCharIsUpper(c); }
bool iswlowerU(WChar c) { return OsCharIsLower(c); }

WChar towlowerU(WChar c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? static_cast<WChar>(c + 32) : c;
    const u32 r = OsCharToLower(c);
    return r <= 0xFFFF ? static_cast<WChar>(r) : c;
}

WChar towupperU(WChar c)
{
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? static_cast<WChar>(c - 32) : c;
    const u32 r = OsCharToUpper(c);
    return r <= 0xFFFF ? static_cast<WChar>(r) : c;
}

WChar* strlwrU(WChar* text)
{
    for (WChar* p = text; *p; ++p)
        if (*p >= u'A' && *p <= u'Z')
            *p = static_cast<WChar>(*p + 32);
    return text;
}

WChar* struprU(WChar* text)
{
    for (WChar* p = text; *p; ++p)
        *p = towupperU(*p);
    return text;
}

// ---------------------------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------------------------

double StrtodU(const WChar* text, WChar** end)
{
    const WChar* p = text;
    while (iswspaceU(*p))
        ++p;
    // The number's characters are ASCII: copy the ASCII run and let the C-locale parser read it.
    char small[512];
    size_t len = 0;
    while (p[len] != 0 && p[len] < 0x80)
        ++len;
    char* buf = small;
    if (len >= sizeof small)
        buf = new char[len + 1];
    for (size_t i = 0; i < len; ++i)
        buf[i] = static_cast<char>(p[i]);
    buf[len] = 0;
    char* stop = nullptr;
    const double v = OsStrtodC(buf, &stop);
    const size_t used = static_cast<size_t>(stop - buf);
    if (buf != small)
        delete[] buf;
    if (end)
        *end = const_cast<WChar*>(used ? p + used : text);
    return v;
}

namespace {

int DigitValue(WChar c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z')
        return c - u'A' + 10;
    return 99;
}

// The C library's strtoul rules: white space, sign, "0x" and octal prefixes, saturation at max.
u64 ParseBounded(const WChar* text, WChar** end, int base, u64 max, bool& negative, bool& overflow)
{
    negative = false;
    overflow = false;
    const WChar* p = text;
    if (base < 0 || base == 1 || base > 36) {
        if (end)
            *end = const_cast<WChar*>(text);
        errno = EINVAL;
        return 0;
    }
    while (iswspaceU(*p))
        ++p;
    if (*p == u'-' || *p == u'+') {
        negative = *p == u'-';
        ++p;
    }
    if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && DigitValue(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == u'0' ? 8 : 10;
    }
    const WChar* digits = p;
    u64 v = 0;
    for (int d; (d = DigitValue(*p)) < base; ++p) {
        if (v > (max - static_cast<u64>(d)) / static_cast<u64>(base))
            overflow = true;
        else
            v = v * static_cast<u64>(base) + static_cast<u64>(d);
    }
    if (end)
        *end = const_cast<WChar*>(p == digits ? text : p);
    if (p == digits)
        negative = false;
    return v;
}

template <class Ch>
u64 OwnStrtoull(const Ch* text, Ch** end, int base)
{
    const Ch* p = text;
    while (*p == ' ')
        ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    if (base == 0) {
        if (p[0] == '0' && p[1] == 'x') {
            base = 16;
            p += 2;
        } else if (p[0] == '0') {
            base = 8;
        } else {
            base = 10;
        }
    }
    u64 v = 0;
    bool overflow = false;
    for (;; ++p) {
        const Ch c = *p;
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        if (d >= base)
            break;
        if (v > (UINT64_MAX - static_cast<u64>(d)) / static_cast<u64>(base))
            overflow = true;
        else
            v = v * static_cast<u64>(base) + static_cast<u64>(d);
    }
    if (end)
        *end = const_cast<Ch*>(p);
    if (overflow) {
        errno = ERANGE;
        return UINT64_MAX;
    }
    return negative ? 0 - v : v;
}

}  // namespace

s32 StrtolU(const WChar* text, WChar** end, int base)
{
    bool negative, overflow;
    const u64 limit = 0x80000000u;
    const u64 v = ParseBounded(text, end, base, limit, negative, overflow);
    if (!negative && (overflow || v > 0x7FFFFFFFu)) {
        errno = ERANGE;
        return INT32_MAX;
    }
    if (negative && overflow) {
        errno = ERANGE;
        return INT32_MIN;
    }
    return negative ? static_cast<s32>(0 - static_cast<u32>(v)) : static_cast<s32>(v);
}

u32 StrtoulU(const WChar* text, WChar** end, int base)
{
    bool negative, overflow;
    const u64 v = ParseBounded(text, end, base, 0xFFFFFFFFu, negative, overflow);
    if (overflow) {
        errno = ERANGE;
        return 0xFFFFFFFFu;
    }
    return negative ? 0u - static_cast<u32>(v) : static_cast<u32>(v);
}

u64 StrtoullU(const WChar* text, WChar** end, int base)
{
    return OwnStrtoull(text, end, base);
}

u64 ZamtaStrtoull(const char* text, char** end, int base)
{
    return OwnStrtoull(text, end, base);
}

u64 StrtoullUFits(const WChar* text, WChar** end, int base, bool* fits)
{
    const int saved = errno;
    errno = 0;
    const u64 v = OwnStrtoull(text, end, base);
    *fits = errno != ERANGE;
    errno = saved;
    return v;
}

// ---------------------------------------------------------------------------------------------
// 8-bit conversions (Latin-1)
// ---------------------------------------------------------------------------------------------

size_t WcstombsU(char* out, const WChar* text, size_t size)
{
    size_t n = 0;
    for (; text[n]; ++n) {
        if (text[n] > 0xFF)
            return static_cast<size_t>(-1);
        if (out) {
            if (n >= size)
                break;
            out[n] = static_cast<char>(text[n]);
        }
    }
    if (out && n < size)
        out[n] = 0;
    return n;
}

size_t MbstowcsU(WChar* out, const char* text, size_t size)
{
    size_t n = 0;
    for (; text[n]; ++n) {
        if (out) {
            if (n >= size)
                break;
            out[n] = Widen(text[n]);
        }
    }
    if (out && n < size)
        out[n] = 0;
    return n;
}

int WctombU(char* out, WChar c)
{
    if (c > 0xFF)
        return -1;
    *out = static_cast<char>(c);
    return 1;
}

int MbtowcU(WChar* out, const char* text, size_t size)
{
    if (!text || size == 0)
        return -1;
    if (out)
        *out = Widen(*text);
    return *text ? 1 : 0;
}

namespace {

bool HasLoneSurrogate(const WChar* text)
{
    for (size_t i = 0; text[i]; ++i) {
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        else if (text[i] >= 0xD800 && text[i] <= 0xDFFF)
            return true;
    }
    return false;
}

// The UTF-8 bytes of a wide text; false with errno EINVAL (a lone surrogate) or ENAMETOOLONG.
bool Utf8Of(const WChar* text, char* out, size_t size)
{
    if (LocalPathToUtf8(text, WcslenU(text), out, size))
        return true;
    errno = HasLoneSurrogate(text) ? EINVAL : ENAMETOOLONG;
    return false;
}

// The UTF-8 bytes of a wide name with "\" turned into "/".
bool PlainName8(const WChar* name, char* out, size_t size)
{
    if (!Utf8Of(name, out, size))
        return false;
    for (char* p = out; *p; ++p)
        if (*p == '\\')
            *p = '/';
    return true;
}

// Widens UTF-8 bytes into out (size units); false when they do not fit.
bool WideOf(const char* text, WChar* out, size_t size)
{
    return LocalPathFromUtf8(text, out, size);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Environment
// ---------------------------------------------------------------------------------------------

namespace {
constexpr size_t kEnvUnits = 200;
thread_local WChar tEnvBuffer[kEnvUnits];

bool ToEnv8(const WChar* text, char (&out)[kEnvUnits + 1])
{
    return LocalPathToUtf8(text, WcslenU(text), out, sizeof out);
}
}  // namespace

const WChar* GetenvU(const WChar* name)
{
    char name8[kEnvUnits + 1];
    if (!ToEnv8(name, name8))
        return nullptr;
    const char* value = OsGetenv(name8);
    if (!value)
        return nullptr;
    // Cut to the buffer at a character boundary.
    char cut[kEnvUnits];
    size_t n = 0;
    while (value[n] && n < kEnvUnits - 1)
        ++n;
    while (n > 0 && value[n] && Utf8Continuation(static_cast<u8>(value[n])))
        --n;
    std::memcpy(cut, value, n);
    cut[n] = 0;
    if (!WideOf(cut, tEnvBuffer, kEnvUnits))
        return nullptr;
    return tEnvBuffer;
}

int PutenvU(const WChar* name, const WChar* value)
{
    char name8[kEnvUnits + 1];
    char value8[kEnvUnits + 1];
    if (!ToEnv8(name, name8) || !ToEnv8(value, value8) || name8[0] == 0 || std::strchr(name8, '=')) {
        errno = EINVAL;
        return -1;
    }
    return value8[0] == 0 ? OsUnsetenv(name8) : OsSetenv(name8, value8);
}

// ---------------------------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------------------------

namespace {

// The 8-bit name of a file operation: plain conversion, then components that do not exist are
// looked up without regard to case.
bool FileName8(const WChar* name, char (&out)[OsFileNameMax])
{
    char plain[OsFileNameMax];
    if (!PlainName8(name, plain, sizeof plain))
        return false;
    return OsFileResolveNoCase(plain, out, sizeof out);
}

// As FileName8, for the operations that report a failed conversion in the log.
bool LoggedFileName8(const WChar* name, char (&out)[OsFileNameMax])
{
    if (FileName8(name, out))
        return true;
    const int e = errno;
    if (e == ENAMETOOLONG)
        ZLOG(sLog, 4, u"filename too long\n");
    else
        ZLOG(sLog, 4, u"unable to convert filename to ascii\n");
    errno = e;
    return false;
}

u32 Seconds32(s64 t)
{
    return static_cast<u32>(t);
}

}  // namespace

FILE* FopenU(const WChar* name, const WChar* mode)
{
    char name8[OsFileNameMax];
    char mode8[32];
    if (!FileName8(name, name8) || !Utf8Of(mode, mode8, sizeof mode8))
        return nullptr;
    return OsFileOpen(name8, mode8);
}

int StatU(const WChar* name, StatInfo* info)
{
    char name8[OsFileNameMax];
    if (!LoggedFileName8(name, name8))
        return -1;
    OsFileStatus st;
    if (OsFileStat(name8, &st) != 0)
        return -1;
    info->size = static_cast<u32>(st.size);
    info->isDirectory = st.isDirectory;
    info->isRegularFile = st.isRegularFile;
    info->modificationTime = Seconds32(st.modificationTime);
    info->creationTime = Seconds32(st.changeTime);
    info->writable = st.ownerWritable;
    return 0;
}

int UtimeU(const WChar* name, const UtimeBuf* times)
{
    char name8[OsFileNameMax];
    if (!LoggedFileName8(name, name8))
        return -1;
    if (OsFileSetTimes(name8, times->accessTime, times->modificationTime) == 0)
        return 0;
    const int e = errno;
    if (e == EACCES)
        ZLOG(sLog, 3, u"Utime Failed with EACCES\n");
    else if (e == EINVAL)
        ZLOG(sLog, 3, u"Utime Failed with EINVAL\n");
    else if (e == EMFILE)
        ZLOG(sLog, 3, u"Utime Failed with EMFILE\n");
    else if (e == ENOENT)
        ZLOG(sLog, 3, u"Utime Failed with ENOENT\n");
    errno = e;
    return -1;
}

int RenameU(const WChar* from, const WChar* to)
{
    char from8[OsFileNameMax];
    char to8[OsFileNameMax];
    if (!LoggedFileName8(from, from8) || !LoggedFileName8(to, to8))
        return -1;
    return OsFileRename(from8, to8);
}

int CopyU(const WChar* from, const WChar* to)
{
    char from8[OsFileNameMax];
    char to8[OsFileNameMax];
    if (!LoggedFileName8(from, from8) || !LoggedFileName8(to, to8))
        return -1;
    return OsFileCopy(from8, to8);
}

int MkdirU(const WChar* name)
{
    char name8[OsFileNameMax];
    if (!LoggedFileName8(name, name8))
        return -1;
    return OsFileMakeDirectory(name8);
}

int RmdirU(const WChar* name)
{
    char name8[OsFileNameMax];
    if (!LoggedFileName8(name, name8))
        return -1;
    return OsFileRemoveDirectory(name8);
}

int UnlinkU(const WChar* name)
{
    char name8[OsFileNameMax];
    if (!LoggedFileName8(name, name8))
        return -1;
    return OsFileUnlink(name8);
}

int ChdirU(const WChar* path)
{
    char name8[OsFileNameMax];
    if (!FileName8(path, name8))
        return -1;
    return OsFileChangeDirectory(name8);
}

WChar* GetCwdU(WChar* buffer, size_t size)
{
    if (size == 0) {
        errno = ERANGE;
        return nullptr;
    }
    buffer[0] = 0;
    char cwd[OsFileNameMax];
    if (!OsFileGetCwd(cwd, sizeof cwd))
        return nullptr;
    if (!WideOf(cwd, buffer, size)) {
        buffer[0] = 0;
        errno = ERANGE;
        return nullptr;
    }
    return buffer;
}

WChar* FullPathU(WChar* out, const WChar* path, size_t size)
{
    WChar joined[2 * OsFileNameMax];
    size_t n = 0;
    const bool absolute = path[0] == u'/' || path[0] == u'\\';
    if (!absolute) {
        char cwd[OsFileNameMax];
        if (!OsFileGetCwd(cwd, sizeof cwd))
            return nullptr;
        if (!WideOf(cwd, joined, OsFileNameMax))
            return nullptr;
        n = WcslenU(joined);
        joined[n++] = u'/';
    }
    for (const WChar* p = path; *p; ++p) {
        if (n + 1 >= ZAMTA_ARRAY_COUNT(joined)) {
            errno = ENAMETOOLONG;
            return nullptr;
        }
        joined[n++] = *p == u'\\' ? u'/' : *p;
    }
    joined[n] = 0;
    // Fold ".", ".." and repeated separators; ".." never climbs above the root.
    WChar result[2 * OsFileNameMax];
    size_t r = 0;
    size_t i = 0;
    while (i < n) {
        while (i < n && joined[i] == u'/')
            ++i;
        size_t e = i;
        while (e < n && joined[e] != u'/')
            ++e;
        const size_t len = e - i;
        if (len == 0)
            break;
        if (len == 1 && joined[i] == u'.') {
        } else if (len == 2 && joined[i] == u'.' && joined[i + 1] == u'.') {
            while (r > 0 && result[r - 1] != u'/')
                --r;
            if (r > 0)
                --r;
        } else {
            result[r++] = u'/';
            std::memcpy(result + r, joined + i, len * sizeof(WChar));
            r += len;
        }
        i = e;
    }
    if (r == 0)
        result[r++] = u'/';
    if (r + 1 > size) {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(out, result, r * sizeof(WChar));
    out[r] = 0;
    return out;
}

int MktempU(WChar* nameTemplate)
{
    char plain[OsFileNameMax];
    if (!PlainName8(nameTemplate, plain, sizeof plain))
        return -1;
    // Only the folder is looked up without regard to case; the last component is the pattern.
    char name8[OsFileNameMax];
    char* slash = std::strrchr(plain, '/');
    if (slash && slash != plain) {
        *slash = 0;
        if (!OsFileResolveNoCase(plain, name8, sizeof name8))
            return -1;
        *slash = '/';
        const size_t folder = std::strlen(name8);
        std::memcpy(name8 + folder, slash, std::strlen(slash) + 1);
    } else {
        std::memcpy(name8, plain, std::strlen(plain) + 1);
    }
    if (OsFileCreateUnique(name8) != 0)
        return -1;
    // The name differs from the template only in its pattern letters and the case of folders.
    WideOf(name8, nameTemplate, WcslenU(nameTemplate) + 1);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Web addresses
// ---------------------------------------------------------------------------------------------

bool ParseStringForValidURL(const WChar* text, const WChar** end)
{
    *end = nullptr;
    while (iswspaceU(*text))
        ++text;
    size_t n = WcslenU(text);
    for (WChar sep : {u' ', u'\t', u'\n'}) {
        for (size_t i = 0; i < n; ++i) {
            if (text[i] == sep) {
                n = i;
                *end = text + i;
                break;
            }
        }
    }
    static const WChar kHttp[] = u"http://";
    size_t k = 0;
    while (k < 7 && text[k] == kHttp[k])
        ++k;
    if (k == 7) {
        const WChar c = text[7];
        return c != 0 && (iswpunctU(c) || iswalnumU(c));
    }
    if (n > 8 && text[0] == u'w' && text[1] == u'w' && text[2] == u'w' && text[3] == u'.') {
        for (size_t i = 4; i < n - 4; ++i)
            if (!iswpunctU(text[i]) && !iswalnumU(text[i]))
                return false;
        return true;
    }
    return false;
}
