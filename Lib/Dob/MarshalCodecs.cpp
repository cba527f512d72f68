/*
 * Moves single record fields between memory and a bit stream, with one codec for each format kind.
 * MarshalRunCodec picks the codec, which on success leaves the cursor past the field; the size
 * operation does nothing but that move. Writing and reading go through MarshalWriteBits and
 * MarshalReadBits, which advance the stream position, so fields must be read in the order and with
 * the parameters used to write them. Widths are derived from those parameters and are not sent.
 * The vector kinds put a presence bit before their components.
 */
#include "Dob/MarshalCodecs.h"

#include "Dob/DobPosition.h"
#include "Math/FastOri.h"
#include "Math/MathFunc.h"
#include "Math/OriDasp.h"
#include "MathRecords/OriDaspRecords.h"
#include "Math/Triple.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

// 1799 needs 11 bits, which hold up to 2047, so the cap of 1800 used by codecDuration fits too.
const u32 DurationWidth = MarshalWidth(1799);

// Copies bytes instead of casting the pointer, so the address needs no alignment and no aliasing
// rule is broken.
template <class T>
T load(const u8* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void store(u8* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// A double as a 32-bit code: truncated, kept to the low 32 bits; NaN and negatives give 0.
u32 toCode(double x)
{
    if (!(x >= 0.0))
        return 0;
    // Converting a double of 2^64 or more to u64 is undefined, so such values saturate. Below that
    // the high bits are dropped: 4294967298.0 gives 2.
    if (x >= 18446744073709551615.0)
        return 0xFFFFFFFFu;
    return static_cast<u32>(static_cast<u64>(x));
}

// Saturates at both ends where toCode wraps: a bound of 5e9 becomes 0xFFFFFFFF, and NaN or a
// negative bound becomes 0.
u32 toUnsignedBound(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= 4294967295.0)
        return 0xFFFFFFFFu;
    return static_cast<u32>(v);
}

// A non-zero byte counts as true and travels as one bit, so a byte of 7 comes back as 1. A failed
// read leaves the byte as it was.
int codecBool(MarshalBitStream* s, u8** cursor, int op)
{
    u8* p = *cursor;
    *cursor += 1;
    switch (op) {
    case MarshalOperationMarshal: return MarshalWriteBits(s, *p ? 1u : 0u, 1);
    case MarshalOperationDemarshal: {
        u32 v = 0;
        const int r = MarshalReadBits(s, 1, &v);
        if (r == MarshalOk)
            *p = static_cast<u8>(v);
        return r;
    }
    case MarshalOperationSanitize: *p = *p ? 1 : 0; return MarshalOk;
    default: return MarshalOk;
    }
}

// Sends the distance from the lower bound. With bounds 10 and 20 the width is 4 bits, and 13
// travels as 3. Values below the bound travel as 0 and so decode to the bound, which is also what
// sanitising stores.
int codecUint32(MarshalBitStream* s, u8** cursor, int op, double minimum, double maximum)
{
    u8* p = *cursor;
    *cursor += 4;
    const u32 lo = toUnsignedBound(minimum), hi = toUnsignedBound(maximum);
    // Bounds that are equal or reversed give width 0: no bits travel and the reader stores lo.
    const u32 width = MarshalWidth(hi > lo ? hi - lo : 0);
    // The size operation must not read the field, as it needs no record behind the cursor.
    u32 v = op == MarshalOperationSize ? 0 : load<u32>(p);
    switch (op) {
    case MarshalOperationMarshal: return MarshalWriteBits(s, v < lo ? 0 : v - lo, width);
    case MarshalOperationDemarshal: {
        u32 code = 0;
        const int r = MarshalReadBits(s, width, &code);
        if (r == MarshalOk)
            store<u32>(p, code + lo);
        return r;
    }
    case MarshalOperationSanitize:
        if (v < lo)
            store<u32>(p, lo);
        return MarshalOk;
    default: return MarshalOk;
    }
}

// The low half travels first, because MarshalWriteBits takes at most 32 bits at a time.
int codecUint64(MarshalBitStream* s, u8** cursor, int op)
{
    u8* p = *cursor;
    *cursor += 8;
    if (op == MarshalOperationMarshal) {
        const u64 v = load<u64>(p);
        const int r = MarshalWriteBits(s, static_cast<u32>(v), 32);
        return r != MarshalOk ? r : MarshalWriteBits(s, static_cast<u32>(v >> 32), 32);
    }
    if (op == MarshalOperationDemarshal) {
        u32 low = 0, high = 0;
        int r = MarshalReadBits(s, 32, &low);
        if (r == MarshalOk)
            r = MarshalReadBits(s, 32, &high);
        // Stored only when both halves have arrived, so a short buffer cannot leave half a value
        // in the record.
        if (r == MarshalOk)
            store<u64>(p, (u64{high} << 32) | low);
        return r;
    }
    return MarshalOk;
}

// The field takes m 16-bit units in the record, terminator included, whatever the text's length.
// The stream carries the length and then 8 bits for each character; m = 32 gives a 6-bit length.
int codecString(MarshalBitStream* s, u8** cursor, int op, u32 m)
{
    u8* p = *cursor;
    *cursor += 2u * m;
    const u32 width = MarshalWidth(m);
    switch (op) {
    case MarshalOperationMarshal: {
        u32 len = 0;
        // The bound comes first so that text without a terminator is not read beyond the field.
        while (len < m && load<WChar>(p + 2u * len) != 0)
            ++len;
        int r = MarshalWriteBits(s, len, width);
        // Only the low byte of a unit is sent: 0x0141 arrives as 0x41. The sanitise case applies
        // the same mask.
        for (u32 i = 0; i < len && r == MarshalOk; ++i)
            r = MarshalWriteBits(s, load<WChar>(p + 2u * i) & 0xFFu, 8);
        return r;
    }
    case MarshalOperationDemarshal: {
        u32 len = 0;
        int r = MarshalReadBits(s, width, &len);
        if (r != MarshalOk)
            return r;
        // Refused before a character is stored, since the terminator written below needs a unit of
        // its own.
        if (len >= m)
            return MarshalInvalid;
        for (u32 i = 0; i < len; ++i) {
            u32 c = 0;
            if ((r = MarshalReadBits(s, 8, &c)) != MarshalOk)
                return r;
            store<WChar>(p + 2u * i, static_cast<WChar>(c));
        }
        store<WChar>(p + 2u * len, 0);
        return MarshalOk;
    }
    case MarshalOperationSanitize:
        for (u32 i = 0; i < m; ++i)
            store<WChar>(p + 2u * i, static_cast<WChar>(load<WChar>(p + 2u * i) & 0xFFu));
        return MarshalOk;
    default: return MarshalOk;
    }
}

// Values from 1800 up are all sent and sanitised as 1800, so 5000 arrives as 1800.
int codecDuration(MarshalBitStream* s, u8** cursor, int op)
{
    u8* p = *cursor;
    *cursor += 4;
    switch (op) {
    case MarshalOperationMarshal: {
        const u32 v = load<u32>(p);
        return MarshalWriteBits(s, v < 1800 ? v : 1800, DurationWidth);
    }
    case MarshalOperationDemarshal: {
        u32 v = 0;
        const int r = MarshalReadBits(s, DurationWidth, &v);
        if (r == MarshalOk)
            store<u32>(p, v);
        return r;
    }
    case MarshalOperationSanitize: {
        const u32 v = load<u32>(p);
        store<u32>(p, v < 1800 ? v : 1800);
        return MarshalOk;
    }
    default: return MarshalOk;
    }
}

// The presence flag of a vector kind: MarshalAbsent when the vector is absent.
int presence(MarshalBitStream* s, u8* flag, int op)
{
    // Works on a copy of the pointer; the calling codec moves its own cursor, because the gap
    // after the flag differs between kinds.
    u8* cursor = flag;
    const int r = codecBool(s, &cursor, op);
    if (r != MarshalOk)
        return r;
    // The size operation is tested first so that the flag is not read then. When demarshalling,
    // codecBool has just stored the flag that is tested here.
    return op == MarshalOperationSize || *flag ? MarshalOk : MarshalAbsent;
}

// Starts at offset 8, as the flag and its padding fill the first eight bytes.
void zeroDoubles(u8* field)
{
    for (u32 i = 1; i <= 3; ++i)
        store<double>(field + 8u * i, 0.0);
}

// Sends x and y in 6 bits each and only the sign of z, whose size follows from unit length; with
// the flag that makes 14 bits. For x = 0.6 and y = 0 the reader restores z as 0.8 or -0.8.
int codecNormal(MarshalBitStream* s, u8** cursor, int op)
{
    u8* field = *cursor;
    *cursor += 32;
    int r = presence(s, field, op);
    // The components are cleared when marshalling too, so the record must be writable even then.
    if (r == MarshalAbsent) {
        zeroDoubles(field);
        return MarshalOk;
    }
    if (r != MarshalOk || op == MarshalOperationSize)
        return r;
    u8* x = field + 8;
    u8* y = field + 16;
    u8* z = field + 24;
    for (u8* c : {x, y}) {
        u8* at = c;
        if ((r = MarshalCodecDouble(s, &at, op, -1.0, 1.0, 0.05, 0.0)) != MarshalOk)
            return r;
    }
    // Uses x and y as they stand after rounding, so it must run after the loop. Rounding can push
    // their squares past 1 in sum; q is then negative and z becomes zero instead of NaN.
    const auto rebuild = [&](bool negative) {
        const double vx = load<double>(x), vy = load<double>(y);
        const double q = 1.0 - vx * vx - vy * vy;
        const double vz = q < 0.0 ? 0.0 : MathSqrt(q);
        store<double>(z, negative ? -vz : vz);
    };
    if (op == MarshalOperationMarshal)
        return MarshalWriteBits(s, load<double>(z) < 0.0 ? 1u : 0u, 1);
    if (op == MarshalOperationDemarshal) {
        u32 negative = 0;
        if ((r = MarshalReadBits(s, 1, &negative)) != MarshalOk)
            return r;
        rebuild(negative != 0);
        return MarshalOk;
    }
    // The sign is taken from the old z before rebuild overwrites it.
    rebuild(load<double>(z) < 0.0);
    return MarshalOk;
}

// The field is a flag, three bytes of padding and 16 bytes of orientation; a present one takes 1 +
// 48 bits in the stream.
int codecOri(MarshalBitStream* s, u8** cursor, int op)
{
    u8* field = *cursor;
    *cursor += 20;
    u8* oriAt = field + 4;
    int r = presence(s, field, op);
    if (r == MarshalAbsent) {
        // Unlike the other vector kinds, marshalling an absent orientation leaves the record
        // untouched.
        if (op != MarshalOperationMarshal)
            std::memset(oriAt, 0, 16);
        return MarshalOk;
    }
    if (r != MarshalOk || op == MarshalOperationSize)
        return r;
    FastOri ori;
    // The field is only 4-aligned, so the orientation is worked on in a local copy. FastOri must
    // stay trivially copyable and 16 bytes long to match the field.
    std::memcpy(&ori, oriAt, sizeof ori);
    if (op == MarshalOperationMarshal) {
        OriDaspFine fine;
        ori.marshalFine(&fine);
        u8 bytes[8];
        // The reader takes exactly six bytes, so another packed length cannot be sent.
        if (OriDaspFineMarshal(fine, bytes, sizeof bytes) != 6)
            return MarshalInvalid;
        for (u32 i = 0; i < 6 && r == MarshalOk; ++i)
            r = MarshalWriteBits(s, bytes[i], 8);
        return r;
    }
    if (op == MarshalOperationDemarshal) {
        u8 bytes[6];
        for (u32 i = 0; i < 6; ++i) {
            u32 b = 0;
            if ((r = MarshalReadBits(s, 8, &b)) != MarshalOk)
                return r;
            bytes[i] = static_cast<u8>(b);
        }
        OriDaspFine fine;
        unsigned consumed = 0;
        if (OriDaspFineDemarshal(bytes, 6, &fine, &consumed) != Ok)
            return MarshalInvalid;
        ori.demarshalFine(fine);
    } else {
        // Packs and unpacks the orientation, leaving the rounded value in the record without using
        // the stream.
        DobRoundOriFine(&ori);
    }
    std::memcpy(oriAt, &ori, sizeof ori);
    return MarshalOk;
}

// Sends each axis as an offset from the origin: packed takes 10 bits an axis in steps of 0.25, the
// other form 18 bits in steps of 0.01. The doubles are aligned relative to base, so the gap after
// the flag depends on where the field starts.
int codecPos(MarshalBitStream* s, u8** cursor, u8* base, int op, bool packed, const Triple& origin)
{
    u8* field = *cursor;
    int r = presence(s, field, op);
    *cursor = field + 1;
    if (r == MarshalAbsent) {
        // Takes the same alignment steps as the present case, so that the next field is found at
        // the same place either way.
        for (int axis = 0; axis < 3; ++axis) {
            *cursor = MarshalAlign(base, *cursor, 8);
            store<double>(*cursor, 0.0);
            *cursor += 8;
        }
        return MarshalOk;
    }
    if (r != MarshalOk)
        return r;
    for (int axis = 0; axis < 3; ++axis) {
        *cursor = MarshalAlign(base, *cursor, 8);
        // The origin is rounded before use, and the reader adds the rounded value back; both sides
        // must therefore pass origins that round alike, or the positions shift.
        const double o =
            packed ? DobRoundQuarterCoordinate(origin.element(axis)) : DobRoundCentiCoordinate(origin.element(axis));
        r = packed ? MarshalCodecDouble(s, cursor, op, -127.75, 128.0, 0.25, o)
                   : MarshalCodecDouble(s, cursor, op, -1024.0, 1024.0, 0.01, o);
        if (r != MarshalOk)
            return r;
    }
    return MarshalOk;
}

}  // namespace

// Rounds the offset from base, not the address, so the layout does not depend on where the record
// lies. Offset 9 with alignment 8 becomes 16. The alignment must not be 0, which
// MarshalKindAlignment gives for an unknown kind.
u8* MarshalAlign(u8* base, u8* cursor, u32 alignment)
{
    const uintptr_t offset = static_cast<uintptr_t>(cursor - base);
    // Every field's alignment is a power of two: rounded with a mask, without a division.
    if (alignment != 0 && (alignment & (alignment - 1)) == 0)
        return base + ((offset + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1));
    return base + ((offset + alignment - 1) / alignment) * alignment;
}

// Goes through 64 bits and keeps the low 32, so 4294967297.0 gives 1. NaN gives 0. The limits lie
// just inside the s64 range, because converting a double outside it is undefined.
s32 MarshalTruncateToInt32(double value)
{
    s64 v = 0;
    if (value >= 9.2e18)
        v = INT64_MAX;
    else if (value <= -9.2e18)
        v = INT64_MIN;
    else if (value == value)
        v = static_cast<s64>(value);
    return static_cast<s32>(static_cast<u32>(static_cast<u64>(v)));
}

// A 16-aligned, non-null base shared by all callers; it holds only 16 bytes, so it serves for
// computing offsets and not for storing a record.
u8* MarshalLayoutBase()
{
    alignas(16) static u8 base[16];
    return base;
}

// Bits needed for the values 0 to n: 0 for 0, 4 for 10, 10 for 1023.
u32 MarshalWidth(u32 n)
{
    return static_cast<u32>(std::bit_width(n));
}

// Bits go least significant first. A value too large for the width is sent as all ones, not
// wrapped. At bit offset 6, ten bits of 677 put 1 in the top two bits of this byte and 169 in the
// next. When the buffer ends midway, the bits already written stay and the position has moved.
int MarshalWriteBits(MarshalBitStream* s, u32 value, u32 width)
{
    if (width < 32 && value > (1u << width) - 1u)
        value = (1u << width) - 1u;
    u64 v = value;
    while (width > 0) {
        const u32 k = width < 8 - s->bitOffset ? width : 8 - s->bitOffset;
        if (!s->start || s->cursor >= s->start + s->size)
            return MarshalEndOfBuffer;
        // Keeps the bits written earlier and clears those above, so the buffer need not be zeroed
        // first, but data later in the same byte is lost.
        const u32 keep = (1u << s->bitOffset) - 1u;
        const u32 bits = static_cast<u32>(v & ((1u << k) - 1u)) << s->bitOffset;
        *s->cursor = static_cast<u8>((*s->cursor & keep) | bits);
        s->bitOffset += k;
        if (s->bitOffset == 8) {
            s->bitOffset = 0;
            ++s->cursor;
        }
        v >>= k;
        width -= k;
    }
    return MarshalOk;
}

// *value is set only on success, though a failed read may already have moved the position.
int MarshalReadBits(MarshalBitStream* s, u32 width, u32* value)
{
    // With eight bytes left the bits are taken from one little-endian word, least significant
    // first, as the loop below takes them byte by byte.
    if constexpr (std::endian::native == std::endian::little) {
        // An offset of at most 7 plus 32 bits is 39, which fits the word; the eight-byte test
        // keeps the load inside the buffer. Near the end the loop takes over.
        if (width <= 32 && s->start && s->start + s->size - s->cursor >= 8) {
            const u64 word = load<u64>(s->cursor) >> s->bitOffset;
            *value = static_cast<u32>(word & ((u64{1} << width) - 1u));
            const u32 end = s->bitOffset + width;
            s->cursor += end / 8;
            s->bitOffset = end % 8;
            return MarshalOk;
        }
    }
    u64 v = 0;
    u32 at = 0;
    while (width > 0) {
        const u32 k = width < 8 - s->bitOffset ? width : 8 - s->bitOffset;
        if (!s->start || s->cursor >= s->start + s->size)
            return MarshalEndOfBuffer;
        const u32 bits = (*s->cursor >> s->bitOffset) & ((1u << k) - 1u);
        v |= u64{bits} << at;
        at += k;
        s->bitOffset += k;
        if (s->bitOffset == 8) {
            s->bitOffset = 0;
            ++s->cursor;
        }
        width -= k;
    }
    *value = static_cast<u32>(v);
    return MarshalOk;
}

// The alignment of the kind's field in the record. 0 stands for an unknown kind, which
// MarshalKindKnown relies on, so a new kind needs an entry here as well as in MarshalRunCodec.
u32 MarshalKindAlignment(WChar kind)
{
    switch (kind) {
    case u'B': return 1;
    case u's': return 2;
    case u'u':
    case u'L':
    case u'O': return 4;
    case u'D':
    case u'f':
    case u'N':
    case u'P':
    case u'Q': return 8;
    default: return 0;
    }
}

bool MarshalKindKnown(WChar kind)
{
    return MarshalKindAlignment(kind) != 0;
}

// Sends the index of the nearest step above minimum, after taking off the offset. With -127.75,
// 128, 0.25 and offset 100, a field of 105.1 gives 531.9, so code 531, and is read back as 105.0.
// Values below the range, and NaN, get code 0.
int MarshalCodecDouble(MarshalBitStream* s, u8** cursor, int op, double minimum, double maximum, double step,
                       double offset)
{
    u8* p = *cursor;
    *cursor += 8;
    const double r = 1.0 / step;
    const u32 n = toCode((maximum - minimum) * r);
    // Whole bits leave room above n: 2048 in steps of 0.01 gives n = 204800 and 18 bits, whose top
    // code 262143 stands for 1597.43, the upper bound of CentiDelta.
    const u32 width = MarshalWidth(n);
    switch (op) {
    case MarshalOperationMarshal: {
        const double d = load<double>(p) - offset;
        return MarshalWriteBits(s, d < minimum ? 0 : toCode((d - minimum) * r + 0.5), width);
    }
    case MarshalOperationDemarshal: {
        u32 code = 0;
        const int result = MarshalReadBits(s, width, &code);
        if (result == MarshalOk)
            store<double>(p, code * step + minimum + offset);
        return result;
    }
    case MarshalOperationSanitize: {
        const double d = load<double>(p) - offset;
        const u32 code = d < minimum ? 0 : toCode((d - minimum) * r + 0.5);
        store<double>(p, offset + minimum + step * code);
        return MarshalOk;
    }
    default: return MarshalOk;
    }
}

// The cursor must already be aligned for the kind; only P and Q align further, which is why they
// take base. Params must hold two values for u, three for f and one for s; the other kinds do not
// read them.
int MarshalRunCodec(WChar kind, MarshalBitStream* s, u8** cursor, u8* base, int op, const double* params,
                    const Triple& origin)
{
    switch (kind) {
    case u'B': return codecBool(s, cursor, op);
    case u'u': return codecUint32(s, cursor, op, params[0], params[1]);
    case u'D': return codecUint64(s, cursor, op);
    case u'f': return MarshalCodecDouble(s, cursor, op, params[0], params[1], params[2], 0.0);
    case u's': return codecString(s, cursor, op, toUnsignedBound(params[0]));
    case u'L': return codecDuration(s, cursor, op);
    case u'N': return codecNormal(s, cursor, op);
    case u'O': return codecOri(s, cursor, op);
    case u'P': return codecPos(s, cursor, base, op, true, origin);
    case u'Q': return codecPos(s, cursor, base, op, false, origin);
    default: return MarshalInvalid;
    }
}
