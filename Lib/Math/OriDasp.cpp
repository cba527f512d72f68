#include "Math/OriDasp.h"

#include "Daspc/Daspc.h"
#include "Log/Log.h"
#include "Math/DoubleOri.h"
#include "Math/FastOri.h"
#include "Math/MathFunc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static LogFacilityHandle sLog(u"Math");

namespace {

struct Layout
{
    const char* name;
    u32 size;
    int wBits;
    int xyzBits;
};

constexpr Layout kCoarse{"OriDaspCoarse", OriDaspCoarseSize, 10, 10};
constexpr Layout kFine{"OriDaspFine", OriDaspFineSize, 16, 15};
constexpr Layout kAnimation{"OriAnimationDasp", OriAnimationDaspSize, 24, 23};

double gridRound(double v, int bits)
{
    const double n = static_cast<double>((1u << bits) - 1u);
    const double x = n * (v + 1.0) / 2.0 + 0.5;
    // The integer part; a cast where it equals the floor, which is cheaper than the library call.
    double g = x >= 0.0 && x < 4294967296.0 ? static_cast<double>(static_cast<u32>(x)) : MathFloor(x);
    if (g < 0.0)
        g = 0.0;
    if (g > n)
        g = n;
    return -1.0 + 2.0 * g / n;
}

u32 packField(float v, int bits)
{
    const double half = static_cast<double>((1u << bits) - 1u) / 2.0;
    return static_cast<u32>((static_cast<double>(v) + 1.0) * half + 0.5) & ((1u << bits) - 1u);
}

float unpackField(u32 q, int bits)
{
    return static_cast<float>(static_cast<double>(q) * 2.0 / static_cast<double>((1u << bits) - 1u) - 1.0);
}

// Fields are gathered most significant bit first into one accumulator (at most 72 bits), then
// written as big-endian bytes.
using u128 = unsigned __int128;

void putBits(u128* acc, u32 value, int bits)
{
    *acc = (*acc << bits) | value;
}

void writeBytes(u128 acc, int totalBits, u8* out, u32 size)
{
    acc <<= static_cast<int>(size) * 8 - totalBits;
    for (int i = static_cast<int>(size) - 1; i >= 0; --i) {
        out[i] = static_cast<u8>(acc);
        acc >>= 8;
    }
}

class BitReader
{
public:
    BitReader(const u8* in, u32 size) : left_(static_cast<int>(size) * 8)
    {
        for (u32 i = 0; i < size; ++i)
            acc_ = (acc_ << 8) | in[i];
    }
    u32 get(int bits)
    {
        left_ -= bits;
        return static_cast<u32>(acc_ >> left_) & ((1u << bits) - 1u);
    }

private:
    u128 acc_ = 0;
    int left_;
};

template <class R>
u32 marshalOne(const Layout& l, const R& r, u8* buffer, u32 maxLength)
{
    if (maxLength < l.size)
        return 0;
    u128 acc = 0;
    putBits(&acc, r.rejectedAxis & 3u, 2);
    putBits(&acc, packField(r.w, l.wBits), l.wBits);
    putBits(&acc, packField(r.xy, l.xyzBits), l.xyzBits);
    putBits(&acc, packField(r.yz, l.xyzBits), l.xyzBits);
    writeBytes(acc, 2 + l.wBits + 2 * l.xyzBits, buffer, l.size);
    return l.size;
}

template <class R>
u32 marshalMany(const Layout& l, const R* records, int count, u8* buffer, u32 maxLength)
{
    if (count < 0 || static_cast<u64>(count) * l.size > maxLength)
        return 0;
    u32 total = 0;
    for (int i = 0; i < count; ++i)
        total += marshalOne(l, records[i], buffer + total, l.size);
    return total;
}

template <class R>
Result demarshalOne(const Layout& l, const u8* buffer, u32 length, R* r, u32* used)
{
    if (length < l.size) {
        ZLOG(sLog, 4, u"daspc: 0x%x + %d > 0x%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(buffer)),
             static_cast<int>(l.size), static_cast<unsigned>(reinterpret_cast<uintptr_t>(buffer) + length));
        return Error;
    }
    BitReader rd(buffer, l.size);
    r->rejectedAxis = rd.get(2);
    r->w = unpackField(rd.get(l.wBits), l.wBits);
    r->xy = unpackField(rd.get(l.xyzBits), l.xyzBits);
    r->yz = unpackField(rd.get(l.xyzBits), l.xyzBits);
    *used = l.size;
    return Ok;
}

template <class R>
Result demarshalMany(const Layout& l, const u8* buffer, u32 length, R* records, u32 recordLength, int count, u32* used)
{
    u32 offset = 0;
    Result result = Ok;
    for (int i = 0; i < count; ++i) {
        if (offset >= length) {
            ZLOG(sLog, 4, u"daspc: %d >= %d\n", static_cast<int>(offset), static_cast<int>(length));
            result = Error;
            break;
        }
        const u32 remaining = length - offset;
        u32 n = 0;
        if (demarshalOne(l, buffer + offset, recordLength < remaining ? recordLength : remaining, &records[i], &n) != Ok) {
            result = Error;
            break;
        }
        offset += n;
    }
    *used = offset;
    return result;
}

template <class R>
u32 printChars(const Layout& l, char* buffer, u32 size, const R& r)
{
    if (size == 0)
        return 0;
    const int n = std::snprintf(buffer, size, "%s={rejectedAxis=%d w=%0.16le xy=%0.16le yz=%0.16le}\n", l.name,
                                static_cast<int>(r.rejectedAxis), static_cast<double>(r.w),
                                static_cast<double>(r.xy), static_cast<double>(r.yz));
    if (n < 0)
        return 0;
    if (static_cast<u32>(n) >= size) {
        buffer[size - 1] = 0;
        return size - 1;
    }
    return static_cast<u32>(n);
}

// Blanks between the items of the record text form; the items themselves are read with the codec
// runtime's parsers.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

u32 skipBlanks(const char* t, u32 len, u32 pos)
{
    while (pos < len && isBlank(t[pos]))
        ++pos;
    return pos;
}

template <class R>
u32 prettyParse(const Layout& l, const char* text, u32 length, R* r)
{
    *r = R{};
    char opening[32];
    std::snprintf(opening, sizeof opening, "%s={", l.name);
    u32 pos = DaspcParseNull(text, length, opening);
    if (pos == 0)
        return 0;
    for (;;) {
        u32 consumed = 0;
        u32 n;
        u32 axis;
        if ((n = DaspcParseUint32(text + pos, length - pos, "rejectedAxis=", &axis)) != 0) {
            r->rejectedAxis = axis & 0xFFu;
            pos += n;
            consumed += n;
        }
        if ((n = DaspcParseFloat(text + pos, length - pos, "w=", &r->w)) != 0) {
            pos += n;
            consumed += n;
        }
        if ((n = DaspcParseFloat(text + pos, length - pos, "xy=", &r->xy)) != 0) {
            pos += n;
            consumed += n;
        }
        if ((n = DaspcParseFloat(text + pos, length - pos, "yz=", &r->yz)) != 0) {
            pos += n;
            consumed += n;
        }
        if (consumed == 0) {
            consumed = DaspcSkipItem(text + pos, length - pos);
            pos += consumed;
        }
        const u32 next = skipBlanks(text, length, pos);
        if (consumed == 0 || next >= length || text[next] == ',' || text[next] == ']' || text[next] == '}')
            break;
    }
    const u32 close = DaspcParseNull(text + pos, length - pos, "}");
    if (close != 0)
        return pos + close;
    return DaspcGobbleDasp(text, length);
}

// Index of the largest of |x|, |y|, |z| with the packing's tie rule.
template <class T>
int largestAxis(T x, T y, T z)
{
    const double ax = MathFabs(x), ay = MathFabs(y), az = MathFabs(z);
    if (ay > az)
        return ay < ax ? 0 : 1;
    return ax > az ? 0 : 2;
}

template <class O, class R>
void smallestThree(const O& o, R* r)
{
    const int k = largestAxis(o.x, o.y, o.z);
    const double c[3] = {static_cast<double>(o.x), static_cast<double>(o.y), static_cast<double>(o.z)};
    const double s = c[k] < 0.0 ? -1.0 : 1.0;
    r->rejectedAxis = static_cast<u32>(k);
    r->w = static_cast<float>(s * o.w);
    const int a = k == 0 ? 1 : 0;
    const int b = k == 2 ? 1 : 2;
    r->xy = static_cast<float>(s * c[a]);
    r->yz = static_cast<float>(s * c[b]);
}

template <class O, class R>
void rebuild(O* o, const R& r, bool fixUp)
{
    using T = decltype(o->x);
    const double w = r.w, xy = r.xy, yz = r.yz;
    const double d = 1.0 - w * w - xy * xy - yz * yz;
    const double m = d < 1e-7 ? 0.0 : MathSqrt(d);
    o->w = static_cast<T>(w);
    T* c[3] = {&o->x, &o->y, &o->z};
    const u32 k = r.rejectedAxis;
    if (k > 2)
        return;
    const int a = k == 0 ? 1 : 0;
    const int b = k == 2 ? 1 : 2;
    *c[k] = static_cast<T>(m);
    *c[a] = static_cast<T>(xy);
    *c[b] = static_cast<T>(yz);
    if (!fixUp)
        return;
    const int k2 = largestAxis(o->x, o->y, o->z);
    if (static_cast<u32>(k2) != k) {
        const T lifted = static_cast<T>(MathFabs(*c[k2]) + 1e-6);
        *c[k] = *c[k] < 0 ? -lifted : lifted;
    }
}

template <class O>
void marshalCoarseT(const O& o, OriDaspCoarse* r)
{
    smallestThree(o, r);
    r->w = static_cast<float>(RoundOriDaspCoarseW(r->w));
    r->xy = static_cast<float>(RoundOriDaspCoarseXyz(r->xy));
    r->yz = static_cast<float>(RoundOriDaspCoarseXyz(r->yz));
}

template <class O>
void marshalFineT(const O& o, OriDaspFine* r)
{
    smallestThree(o, r);
    r->w = static_cast<float>(RoundOriDaspFineW(r->w));
    r->xy = static_cast<float>(RoundOriDaspFineXyz(r->xy));
    r->yz = static_cast<float>(RoundOriDaspFineXyz(r->yz));
}

}  // namespace

double RoundOriDaspCoarseW(double v) { return gridRound(v, 10); }
double RoundOriDaspCoarseXyz(double v) { return gridRound(v, 10); }
double RoundOriDaspFineW(double v) { return gridRound(v, 16); }
double RoundOriDaspFineXyz(double v) { return gridRound(v, 15); }

#define ORI_DASP_FUNCTIONS(R, L)                                                                              \
    u32 R##Marshal(const R& record, u8* buffer, u32 maxLength) { return marshalOne(L, record, buffer, maxLength); } \
    u32 R##Marshal(const R* records, int count, u8* buffer, u32 maxLength)                                    \
    {                                                                                                         \
        return marshalMany(L, records, count, buffer, maxLength);                                             \
    }                                                                                                         \
    Result R##Demarshal(const u8* buffer, u32 length, R* record, u32* used)                                   \
    {                                                                                                         \
        return demarshalOne(L, buffer, length, record, used);                                                 \
    }                                                                                                         \
    Result R##Demarshal(const u8* buffer, u32 length, R* records, u32 recordLength, int count, u32* used)     \
    {                                                                                                         \
        return demarshalMany(L, buffer, length, records, recordLength, count, used);                          \
    }                                                                                                         \
    u32 R##PrettyPrintChars(char* buffer, u32 size, const R& record) { return printChars(L, buffer, size, record); } \
    u32 R##PrettyParse(const char* text, u32 length, R* record) { return prettyParse(L, text, length, record); }

ORI_DASP_FUNCTIONS(OriDaspCoarse, kCoarse)
ORI_DASP_FUNCTIONS(OriDaspFine, kFine)
ORI_DASP_FUNCTIONS(OriAnimationDasp, kAnimation)

#define ORI_PACK_METHODS(O)                                                                                     \
    void O::marshalCoarse(OriDaspCoarse* r) const { marshalCoarseT(*this, r); }                                \
    void O::marshalFine(OriDaspFine* r) const { marshalFineT(*this, r); }                                      \
    void O::marshalAnimationDasp(OriAnimationDasp* r) const { smallestThree(*this, r); }                       \
    void O::demarshalCoarse(const OriDaspCoarse& r) { rebuild(this, r, true); }                                \
    void O::demarshalFine(const OriDaspFine& r) { rebuild(this, r, true); }                                    \
    void O::demarshalAnimationDasp(const OriAnimationDasp& r) { rebuild(this, r, false); }                     \
    void O::marshalCoarseArray(OriDaspCoarse* records, const O* oris, int count)                               \
    {                                                                                                          \
        for (int i = 0; i < count; ++i)                                                                        \
            oris[i].marshalCoarse(&records[i]);                                                                \
    }                                                                                                          \
    void O::demarshalCoarseArray(O* oris, const OriDaspCoarse* records, int count)                             \
    {                                                                                                          \
        for (int i = 0; i < count; ++i)                                                                        \
            oris[i].demarshalCoarse(records[i]);                                                               \
    }                                                                                                          \
    void O::marshalFineArray(OriDaspFine* records, const O* oris, int count)                                   \
    {                                                                                                          \
        for (int i = 0; i < count; ++i)                                                                        \
            oris[i].marshalFine(&records[i]);                                                                  \
    }                                                                                                          \
    void O::demarshalFineArray(O* oris, const OriDaspFine* records, int count)                                 \
    {                                                                                                          \
        for (int i = 0; i < count; ++i)                                                                        \
            oris[i].demarshalFine(records[i]);                                                                 \
    }                                                                                                          \
    void O::marshalAnimationDaspArray(OriAnimationDasp* records, const O* oris, int count)                     \
    {                                                                                                          \
        for (int i = 0; i < count; ++i)                                                                        \
            oris[i].marshalAnimationDasp(&records[i]);                                                         \
    }                                                                                                          \
    void O::demarshalAnimationDaspArray(O* oris, const OriAnimationDasp* records, int count)                   \
    {                                                                                                          \
        for (int i = 0; i < count; ++i)                                                                        \
            oris[i].demarshalAnimationDasp(records[i]);                                                        \
    }

ORI_PACK_METHODS(FastOri)
ORI_PACK_METHODS(DoubleOri)
