#include "Unicode/StdlibU.h"

#include <cstdio>
#include <cstring>

size_t WcslenU(const WChar* text)
{
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

namespace {

struct Out
{
    WChar* out;
    size_t room;
    size_t written = 0;
    bool full() const { return written >= room; }
    void put(WChar c)
    {
        if (!full())
            out[written++] = c;
    }
};

void PutField(Out& o, const WChar* w, const char* a, size_t len, int width, bool left)
{
    size_t pad = (width > 0 && len < static_cast<size_t>(width)) ? width - len : 0;
    if (!left)
        for (size_t i = 0; i < pad; ++i) o.put(u' ');
    for (size_t i = 0; i < len; ++i) o.put(w ? w[i] : static_cast<WChar>(static_cast<unsigned char>(a[i])));
    if (left)
        for (size_t i = 0; i < pad; ++i) o.put(u' ');
}

}  // namespace

// Interim engine: the common conversions only.
int VsnprintfU(WChar* out, size_t size, const WChar* format, PrintfArgList args)
{
    if (size == 0)
        return 0;
    Out o{out, size - 1};
    int next = 0;
    auto take = [&]() -> const PrintfArg* { return next < args.count ? &args.args[next++] : nullptr; };
    for (const WChar* f = format; *f && !o.full(); ++f) {
        if (*f != u'%') {
            o.put(*f);
            continue;
        }
        ++f;
        bool left = false, zero = false;
        int width = 0, precision = -1, length = 0;
        for (;; ++f) {
            if (*f == u'-') left = true;
            else if (*f == u'0' && width == 0 && precision < 0) zero = true;
            else if (*f >= u'0' && *f <= u'9') {
                if (precision >= 0) precision = precision * 10 + (*f - u'0');
                else width = width * 10 + (*f - u'0');
            } else if (*f == u'.') precision = 0;
            else if (*f == u'l') ++length;
            else if (*f == u'L' || *f == u'q') length += 2;
            else break;
        }
        const WChar c = *f;
        if (c == 0)
            break;
        if (c == u'%') {
            o.put(u'%');
            continue;
        }
        const PrintfArg* arg = take();
        char num[64];
        num[0] = 0;
        if (c == u'd' || c == u'i' || c == u'u' || c == u'x' || c == u'X') {
            const char conv = c == u'i' ? 'd' : static_cast<char>(c);
            long long sv = 0;
            if (arg) {
                switch (arg->kind) {
                case PrintfArg::Kind::Int32: sv = arg->i32; break;
                case PrintfArg::Kind::UInt32: sv = arg->u32v; break;
                case PrintfArg::Kind::Int64: sv = arg->i64; break;
                case PrintfArg::Kind::UInt64: sv = static_cast<long long>(arg->u64v); break;
                default: break;
                }
            }
            char spec[48];
            char prec[16] = "";
            if (precision >= 0)
                std::snprintf(prec, sizeof prec, ".%d", precision);
            std::snprintf(spec, sizeof spec, "%%%s%s%d%s%s%c", left ? "-" : "", zero ? "0" : "", width, prec,
                          length >= 2 ? "ll" : "", conv);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            if (length >= 2)
                std::snprintf(num, sizeof num, spec, sv);
            else
                std::snprintf(num, sizeof num, spec, static_cast<int>(sv));
#pragma GCC diagnostic pop
            PutField(o, nullptr, num, std::strlen(num), 0, false);
        } else if (c == u'e' || c == u'f' || c == u'g') {
            char spec[32];
            if (precision >= 0)
                std::snprintf(spec, sizeof spec, "%%%s%s%d.%d%c", left ? "-" : "", zero ? "0" : "", width, precision,
                              static_cast<char>(c));
            else
                std::snprintf(spec, sizeof spec, "%%%s%s%d%c", left ? "-" : "", zero ? "0" : "", width,
                              static_cast<char>(c));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            std::snprintf(num, sizeof num, spec, arg && arg->kind == PrintfArg::Kind::Double ? arg->f64 : 0.0);
#pragma GCC diagnostic pop
            PutField(o, nullptr, num, std::strlen(num), 0, false);
        } else if (c == u'p') {
            std::snprintf(num, sizeof num, "0x%016llx",
                          arg ? static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(arg->ptr)) : 0ull);
            PutField(o, nullptr, num, std::strlen(num), 0, false);
        } else if (c == u'c') {
            o.put(static_cast<WChar>(arg ? arg->u32v : 0));
        } else if (c == u's' || c == u'a') {
            const WChar* w = nullptr;
            const char* a = nullptr;
            if (arg && arg->kind == PrintfArg::Kind::Text16) w = arg->text16;
            if (arg && arg->kind == PrintfArg::Kind::Text8) a = arg->text8;
            if (!w && !a) a = "(null)";
            size_t len = w ? WcslenU(w) : std::strlen(a);
            if (precision >= 0 && static_cast<size_t>(precision) < len) len = precision;
            PutField(o, w, a, len, width, left);
        } else {
            break;
        }
    }
    out[o.written] = 0;
    return static_cast<int>(o.written);
}
