#include "Daspc/Daspc.h"

#include "LogApi/Log.h"
#include "Math/Triple.h"
#include "TimeApi/PiTimeClock.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaText/Utf8.h"

#include "Tbuf/PoPrintableTbufChain.h"

#include <atomic>
#include <cstring>
#include <vector>

static LogFacilityHandle sLog(u"Daspc");

namespace {

std::atomic<PiTimeClock*> sClock{nullptr};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

u32 skipBlanks(const char* text, u32 length, u32 pos)
{
    while (pos < length && isBlank(text[pos]))
        ++pos;
    return pos;
}

// A terminated copy, widened byte by byte, of at most 127 characters of text from pos.
u32 wideCopy(const char* text, u32 length, u32 pos, WChar copy[128])
{
    u32 n = 0;
    while (n < 127 && pos + n < length && text[pos + n] != 0) {
        copy[n] = static_cast<u8>(text[pos + n]);
        ++n;
    }
    copy[n] = 0;
    return n;
}

// Literal (if any), then blanks; false when a given literal is absent.
bool head(const char* text, u32 length, const char* literal, u32* pos)
{
    if (literal) {
        *pos = DaspcParseNull(text, length, literal);
        if (*pos == 0)
            return false;
    } else {
        *pos = 0;
    }
    *pos = skipBlanks(text, length, *pos);
    return true;
}

u32 parseDoubleAt(const char* text, u32 length, u32 pos, double* value)
{
    WChar copy[128];
    wideCopy(text, length, pos, copy);
    WChar* end = copy;
    const double v = StrtodU(copy, &end);
    *value = v;
    return static_cast<u32>(end - copy);
}

u32 parseUnsignedAt(const char* text, u32 length, u32 pos, int base, u64* value, bool wide)
{
    WChar copy[128];
    wideCopy(text, length, pos, copy);
    WChar* end = copy;
    *value = wide ? StrtoullU(copy, &end, base) : StrtoulU(copy, &end, base);
    return static_cast<u32>(end - copy);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Days from 1970-01-01 to the given civil date of the proleptic Gregorian calendar.
s64 daysFromCivil(s64 y, s64 m, s64 d)
{
    y -= m <= 2;
    const s64 era = (y >= 0 ? y : y - 399) / 400;
    const s64 yoe = y - era * 400;
    const s64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const s64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

Result DaspCodeDemarshal(const void* data, u32 length, u32* code, u32* size)
{
    const u8* p = static_cast<const u8*>(data);
    u32 value = 0;
    for (u32 i = 0; i < 4; ++i) {
        if (i >= length)
            return Error;
        value = (value << 8) | p[i];
        if ((p[i] & 0x80u) == 0) {
            *code = value;
            *size = i + 1;
            return Ok;
        }
    }
    return Error;
}

u32 DaspcParseNull(const char* text, u32 length, const char* literal)
{
    u32 pos = skipBlanks(text, length, 0);
    const u32 n = literal ? static_cast<u32>(std::strlen(literal)) : 0;
    if (length - pos < n || std::memcmp(text + pos, literal ? literal : "", n) != 0)
        return 0;
    return skipBlanks(text, length, pos + n);
}

u32 DaspcParseUint32(const char* text, u32 length, const char* literal, u32* value)
{
    u32 pos;
    if (!head(text, length, literal, &pos))
        return 0;
    u64 v = 0;
    const u32 n = parseUnsignedAt(text, length, pos, 0, &v, false);
    *value = static_cast<u32>(v);
    return n == 0 ? 0 : pos + n;
}

u32 DaspcParseUint64(const char* text, u32 length, const char* literal, u64* value)
{
    u32 pos;
    if (!head(text, length, literal, &pos))
        return 0;
    const u32 n = parseUnsignedAt(text, length, pos, 0, value, true);
    return n == 0 ? 0 : pos + n;
}

u32 DaspcParseDouble(const char* text, u32 length, const char* literal, double* value)
{
    u32 pos;
    if (!head(text, length, literal, &pos))
        return 0;
    const u32 n = parseDoubleAt(text, length, pos, value);
    return n == 0 ? 0 : pos + n;
}

u32 DaspcParseFloat(const char* text, u32 length, const char* literal, float* value)
{
    u32 pos;
    if (!head(text, length, literal, &pos))
        return 0;
    double v = 0.0;
    const u32 n = parseDoubleAt(text, length, pos, &v);
    *value = static_cast<float>(v);
    return n == 0 ? 0 : pos + n;
}

u32 DaspcParseTriple(const char* text, u32 length, const char* literal, double* x, double* y, double* z)
{
    u32 pos;
    if (!head(text, length, literal, &pos))
        return 0;
    double* out[3] = {x, y, z};
    const char* after[3] = {",", ",", ")"};
    u32 n = DaspcParseNull(text + pos, length - pos, "(");
    if (n == 0)
        return 0;
    pos += n;
    for (int i = 0; i < 3; ++i) {
        n = parseDoubleAt(text, length, pos, out[i]);
        if (n == 0)
            return 0;
        pos += n;
        n = DaspcParseNull(text + pos, length - pos, after[i]);
        if (n == 0)
            return 0;
        pos += n;
    }
    return pos;
}

u32 DaspcParseTriple(const char* text, u32 length, const char* literal, Triple* value)
{
    // Coordinates read before a failure are kept, as in the three-double form.
    double x = value->x(), y = value->y(), z = value->z();
    const u32 n = DaspcParseTriple(text, length, literal, &x, &y, &z);
    value->set(x, y, z);
    return n;
}

u32 DaspcParseUnicode(const char* text, u32 length, const char* literal, StringId* value, u32 maxChars)
{
    u32 pos;
    if (!head(text, length, literal, &pos) || pos >= length || text[pos] != '"')
        return 0;
    if (maxChars == 0 || maxChars > 1024)
        return 0;
    const u32 start = ++pos;
    while (pos < length && text[pos] != '"' && text[pos] != 0)
        ++pos;
    if (pos >= length)
        return 0;
    WChar chars[1024];
    Buffer out{reinterpret_cast<u8*>(chars), reinterpret_cast<u8*>(chars), maxChars * sizeof(WChar)};
    Buffer in{reinterpret_cast<u8*>(const_cast<char*>(text + start)),
              reinterpret_cast<u8*>(const_cast<char*>(text + start)), pos - start};
    Utf8ToWchars(out, in);
    const u32 units = static_cast<u32>((out.position - out.start) / sizeof(WChar));
    if (units >= maxChars)
        return 0;
    *value = GetStringId(chars, static_cast<int>(units));
    if (units == 0)
        *value = StringIdEmpty;
    return text[pos] == '"' ? pos + 1 : pos;
}

u32 DaspcParseInetAddr(const char* text, u32 length, const char* literal, u32* value)
{
    u32 pos;
    if (!head(text, length, literal, &pos))
        return 0;
    u8* bytes = reinterpret_cast<u8*>(value);
    for (int i = 0; i < 4; ++i) {
        if (pos >= length || !isDigit(text[pos]))
            return 0;
        u64 part = 0;
        const u32 n = parseUnsignedAt(text, length, pos, 0, &part, true);
        if (n == 0 || part > 255)
            return 0;
        bytes[i] = static_cast<u8>(part);
        pos += n;
        if (i < 3) {
            if (pos >= length || text[pos] != '.')
                return 0;
            ++pos;
        }
    }
    return pos;
}

u32 DaspcParseTime(const char* text, u32 length, const char* literal, double* value)
{
    if (!literal)
        return 0;
    u32 pos = DaspcParseNull(text, length, literal);
    if (pos == 0)
        return 0;
    static const char* const separators[6] = {nullptr, "-", "-", "@", ":", ":"};
    s64 parts[6];
    for (int i = 0; i < 6; ++i) {
        if (separators[i]) {
            const u32 n = DaspcParseNull(text + pos, length - pos, separators[i]);
            if (n == 0)
                return 0;
            pos += n;
        }
        u64 v = 0;
        if (pos >= length || !isDigit(text[pos]))
            return 0;
        const u32 n = parseUnsignedAt(text, length, pos, 10, &v, true);
        if (n == 0 || v > 1000000000u)
            return 0;
        parts[i] = static_cast<s64>(v);
        pos += n;
    }
    const s64 days = daysFromCivil(parts[0], parts[1], parts[2]);
    *value = static_cast<double>(days * 86400 + parts[3] * 3600 + parts[4] * 60 + parts[5]);
    return pos;
}

u32 DaspcParseSkipUntil(const char* text, u32 length, const char* literal)
{
    const u32 n = static_cast<u32>(std::strlen(literal));
    for (u32 pos = 0; n <= length && pos <= length - n; ++pos)
        if (std::memcmp(text + pos, literal, n) == 0)
            return pos + n;
    return 0;
}

u32 DaspcSkipItem(const char* text, u32 length)
{
    u32 pos = skipBlanks(text, length, 0);
    if (pos < length && text[pos] == '}')
        return 0;
    while (pos < length && text[pos] != '=')
        ++pos;
    if (pos + 1 >= length)
        return length;
    ++pos;
    if (text[pos] == '{') {
        const u32 n = DaspcGobbleDasp(text + pos, length - pos);
        return n == 0 ? 0 : pos + n;
    }
    if (text[pos] == '"' || text[pos] == '[') {
        const char close = text[pos] == '"' ? '"' : ']';
        ++pos;
        while (pos < length && text[pos] != close)
            ++pos;
    }
    while (pos < length && text[pos] != ' ' && text[pos] != '}')
        ++pos;
    return pos;
}

u32 DaspcGobbleDasp(const char* text, u32 length)
{
    u32 pos = 0;
    while (pos < length && text[pos] != '{')
        ++pos;
    int depth = 0;
    bool quoted = false;
    for (; pos < length; ++pos) {
        const char c = text[pos];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '{')
            ++depth;
        else if (!quoted && c == '}' && --depth == 0)
            return pos + 1;
    }
    return 0;
}

void DaspcError()
{
    // Deliberately empty.
    asm volatile("");
}

void SetDaspcClock(PiTimeClock* clock)
{
    sClock.store(clock);
}

double DaspcTime()
{
    PiTimeClock* clock = sClock.load();
    if (!clock)
        ZAMTA_FATAL("DaspcTime: no clock set");
    return clock->time();
}

double DaspQuantizeDouble(double value, double min, double max, u32 bits)
{
    // The system's arithmetic runs at 53-bit precision: every step is a double operation.
    if (bits == 0 || bits > 32)
        return min;
    const double steps = static_cast<double>((u64{1} << bits) - 1u);
    const double range = max - min;
    const double x = (value - min) * steps * (1.0 / range) + 0.5;
    double n;
    if (!(x > 0.0))  // below the range, or NaN
        n = 0.0;
    else if (x >= steps)
        n = steps;
    else
        n = static_cast<double>(static_cast<u64>(x));
    return min + range * (1.0 / steps) * n;
}

namespace {

// Formats a whole piece: into small, or into large when it does not fit. The characters, or -1.
int formatPiece(WChar* small, size_t smallSize, std::vector<WChar>* large, const WChar** piece, const WChar* format,
                PrintfArgList args)
{
    // The engine answers what it wrote: a piece that fills the buffer is printed again into a
    // larger one.
    size_t size = smallSize;
    WChar* out = small;
    int n = VsnprintfU(out, size, format, args);
    while (n >= 0 && static_cast<size_t>(n) + 1 >= size && size < (size_t{1} << 22)) {
        size *= 4;
        large->resize(size);
        out = large->data();
        n = VsnprintfU(out, size, format, args);
    }
    *piece = out;
    return n;
}

}  // namespace

int DaspcVPrint(PoPrintableTbufChain* out, u32* room, const WChar* format, PrintfArgList args)
{
    WChar small[1024];
    std::vector<WChar> large;
    const WChar* piece = small;
    const int n = formatPiece(small, ZAMTA_ARRAY_COUNT(small), &large, &piece, format, args);
    if (n <= 0)
        return 0;
    out->appendString(piece);
    *room = *room > static_cast<u32>(n) ? *room - static_cast<u32>(n) : 0;
    return n;
}

int DaspcVPrint(DaspcTextBuffer* out, u32* room, const WChar* format, PrintfArgList args)
{
    WChar small[1024];
    std::vector<WChar> large;
    const WChar* piece = small;
    const int n = formatPiece(small, ZAMTA_ARRAY_COUNT(small), &large, &piece, format, args);
    if (n < 0)
        return 0;
    for (int i = 0; i < n; ++i) {
        char bytes[3];
        const WChar c = piece[i];
        u32 count;
        if (c < 0x80) {
            bytes[0] = static_cast<char>(c);
            count = 1;
        } else if (c < 0x800) {
            bytes[0] = static_cast<char>(0xC0 | (c >> 6));
            bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
            count = 2;
        } else {
            bytes[0] = static_cast<char>(0xE0 | (c >> 12));
            bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
            count = 3;
        }
        for (u32 j = 0; j < count; ++j, ++out->used)
            if (out->used < out->size)
                out->data[out->used] = bytes[j];
    }
    *room = *room > static_cast<u32>(n) ? *room - static_cast<u32>(n) : 0;
    return n;
}

int DaspcVPrint2(char** cursor, u32* room, const WChar* format, PrintfArgList args)
{
    if (*room == 0)
        return 0;
    WChar wide[2048];
    const u32 units = *room < 2048 ? *room : 2048;
    if (VsnprintfU(wide, units, format, args) < 0)
        return 0;
    const size_t bytes = WcstombsU(*cursor, wide, *room);
    if (bytes == static_cast<size_t>(-1) || bytes == 0)
        return 0;
    *cursor += bytes;
    *room -= static_cast<u32>(bytes);
    return static_cast<int>(bytes);
}

namespace {

u32 stringUnits(const WChar* chars, u32 lenBits)
{
    const u32 max = (1u << lenBits) - 1u;
    u32 n = 0;
    if (chars)
        while (n < max && chars[n])
            ++n;
    return n;
}

}  // namespace

bool DaspcStringFits(const WChar* chars, u32 capacity)
{
    if (!chars)
        return true;
    for (u32 n = 0;; ++n) {
        if (chars[n] == 0)
            return true;
        if (n + 1u >= capacity || chars[n] > 0x7F)
            return false;
    }
}

u32 DaspcStringWireSize(const WChar* chars, u32 lenBits)
{
    return (lenBits + 7u * stringUnits(chars, lenBits) + 7u) / 8u;
}

u32 DaspcPutString(u8* p, const WChar* chars, u32 lenBits)
{
    const u32 n = stringUnits(chars, lenBits);
    DaspcPutBits(p, 0, n, lenBits);
    for (u32 i = 0; i < n; ++i)
        DaspcPutBits(p, lenBits + 7u * i, chars[i] & 0x7Fu, 7);
    return (lenBits + 7u * n + 7u) / 8u;
}

Result DaspcGetString(const u8* p, u32 available, u32 lenBits, StringIdLeaky* out, u32* bytes)
{
    *bytes = (lenBits + 7u) / 8u;
    if (*bytes > available)
        return Error;
    const u32 n = DaspcGetBits(p, 0, lenBits);
    *bytes = (lenBits + 7u * n + 7u) / 8u;
    if (*bytes > available)
        return Error;
    WChar stack[256];
    std::vector<WChar> heap;
    WChar* chars = stack;
    if (n > ZAMTA_ARRAY_COUNT(stack)) {
        heap.resize(n);
        chars = heap.data();
    }
    for (u32 i = 0; i < n; ++i)
        chars[i] = static_cast<WChar>(DaspcGetBits(p, lenBits + 7u * i, 7));
    // A zero unit would end the interned text early; it stands for itself in the length only.
    *out = StringIdToStringIdLeaky(n == 0 ? StringIdEmpty : GetStringId(chars, static_cast<int>(n)));
    return Ok;
}

void DaspcPutString7(DaspcBitWriter* w, const WChar* chars, u32 lenBits)
{
    w->align();
    const u32 n = DaspcStringWireSize(chars, lenBits);
    if (u8* at = w->reserve(n))
        DaspcPutString(at, chars, lenBits);
}

void DaspcPutString7Strict(DaspcBitWriter* w, const WChar* chars, u32 lenBits, u32 maxUnits)
{
    if (!DaspcStringFits(chars, maxUnits + 1u)) {
        w->refused = true;
        return;
    }
    DaspcPutString7(w, chars, lenBits);
}

void DaspcPutString7Ascii(DaspcBitWriter* w, const WChar* chars, u32 lenBits)
{
    w->align();
    const u32 n = stringUnits(chars, lenBits);
    u8* at = w->reserve((lenBits + 7u * n + 7u) / 8u);
    if (!at)
        return;
    // Bits gather in an accumulator and leave it a whole byte at a time.
    u64 acc = n;
    u32 held = lenBits;
    for (u32 i = 0;; ++i) {
        while (held >= 8u) {
            held -= 8u;
            *at++ = static_cast<u8>(acc >> held);
        }
        if (i == n)
            break;
        acc = (acc << 7) | (chars[i] > 0x7Fu ? u'?' : chars[i]);
        held += 7u;
    }
    if (held != 0)
        *at = static_cast<u8>(acc << (8u - held));
}

Result DaspcGetString7(DaspcBitReader* r, u32 lenBits, StringIdLeaky* out)
{
    r->align();
    if (r->failed)
        return Error;
    u32 n = 0;
    const u32 at = r->bit / 8u;
    if (DaspcGetString(r->p + at, r->length - at, lenBits, out, &n) != Ok) {
        r->needed = at + n;
        r->failed = true;
        return Error;
    }
    r->bit += 8u * n;
    return Ok;
}

void DaspcPutUtf8(DaspcBitWriter* w, const WChar* chars, u32 maxBytes)
{
    char utf8[256];
    const u32 cap = maxBytes < 255u ? maxBytes : 255u;
    const u32 n = chars ? static_cast<u32>(WcharsToUtf8(utf8, cap + 1u, chars)) : 0u;
    w->align();
    w->put(n, 8);
    if (u8* at = w->reserve(n))
        std::memcpy(at, utf8, n);
}

Result DaspcGetUtf8(DaspcBitReader* r, StringIdLeaky* out)
{
    r->align();
    const u32 n = r->get(8);
    const u8* bytes = r->bytes(n);
    if (r->failed)
        return Error;
    char utf8[256];
    std::memcpy(utf8, bytes, n);
    utf8[n] = 0;
    WChar chars[256];
    const size_t units = Utf8ToWchars(chars, ZAMTA_ARRAY_COUNT(chars), utf8);
    *out = StringIdToStringIdLeaky(units == 0 ? StringIdEmpty : GetStringId(chars, static_cast<int>(units)));
    return Ok;
}

void DaspcPutBytes(DaspcBitWriter* w, const u8* bytes, u32 count, u32 capacity, u32 countBits)
{
    const u32 n = count < capacity ? count : capacity;
    w->put(n, countBits);
    w->align();
    if (u8* at = w->reserve(n))
        std::memcpy(at, bytes, n);
}

void DaspcPutBytesStrict(DaspcBitWriter* w, const u8* bytes, u32 count, u32 capacity, u32 countBits)
{
    if (count > capacity) {
        w->refused = true;
        return;
    }
    DaspcPutBytes(w, bytes, count, capacity, countBits);
}

Result DaspcGetBytes(DaspcBitReader* r, u8* bytes, u32* count, u32 capacity, u32 countBits)
{
    const u32 n = r->get(countBits);
    r->align();
    if (r->failed)
        return Error;
    *count = n;
    if (n > capacity)
        return Error;
    const u8* at = r->bytes(n);
    if (!at)
        return Error;
    std::memcpy(bytes, at, n);
    return Ok;
}

u32 DaspcParseBytes(const char* text, u32 length, const char* literal, u8* bytes, u32* count, u32 capacity)
{
    u32 pos = DaspcParseNull(text, length, literal);
    if (pos == 0)
        return 0;
    u32 n = 0;
    u32 k = DaspcParseUint32(text + pos, length - pos, nullptr, &n);
    if (k == 0 || n > capacity)
        return 0;
    pos += k;
    for (u32 i = 0; i < n; ++i) {
        if ((k = DaspcParseNull(text + pos, length - pos, i == 0 ? ":" : ",")) == 0)
            return 0;
        pos += k;
        u32 v = 0;
        if ((k = DaspcParseUint32(text + pos, length - pos, nullptr, &v)) == 0)
            return 0;
        bytes[i] = static_cast<u8>(v);
        pos += k;
    }
    if ((k = DaspcParseNull(text + pos, length - pos, "}")) == 0)
        return 0;
    *count = n;
    return pos + k;
}
