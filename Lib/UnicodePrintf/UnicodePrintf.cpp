// The formatting engine of the wide-character runtime: VsnprintfU and its conversions. It sits
// below the interned strings and the heap, which format with it; its one diagnostic goes through
// the reporter the runtime installs.
#include "UnicodeApi/StdlibU.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Formatting engine
// ---------------------------------------------------------------------------------------------

namespace {

// Indexed by character code up to "Z"; only "A" to "Z" are consulted.
constinit PixStdioPrintfExtension* gExtensions[91] = {};
constinit PixPrintfByteSource* gByteSource = nullptr;
constinit PrintfMismatchReporter gMismatchReporter = nullptr;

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
    if (PrintfMismatchReporter report = gMismatchReporter)
        report(percent, length, KindName(kind), KindName(a->kind));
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

void SetPrintfMismatchReporter(PrintfMismatchReporter reporter)
{
    gMismatchReporter = reporter;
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
