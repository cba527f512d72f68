#include "Sui/SuiInputBlock.h"

#include "Sui/SuiAction.h"

#include <bit>
#include <cstring>

namespace {

constexpr double CoarseQuantum = 2.0 / 31.0;
constexpr double FineQuantum = 2.0 / 8191.0;
constexpr u32 BlockBits = SuiInputBlockMaxBytes * 8;

// A real as its step count, truncated: NaN and negatives give 0.
constexpr u32 toCode(double x)
{
    if (!(x >= 0.0))
        return 0;
    if (x >= 18446744073709551615.0)
        return 0xFFFFFFFFu;
    return static_cast<u32>(static_cast<u64>(x));
}

// A ranged real from -1 to 1: its steps from -1 and the width that holds them.
struct RealField
{
    constexpr explicit RealField(double quantum)
        : step(quantum), scale(1.0 / quantum), width(static_cast<u32>(std::bit_width(toCode(2.0 * (1.0 / quantum)))))
    {
    }
    double step;
    double scale;
    u32 width;
};

constexpr RealField CoarseField(CoarseQuantum);
constexpr RealField FineField(FineQuantum);

u64 loadWord(const u8* p)
{
    if constexpr (std::endian::native == std::endian::little) {
        u64 w;
        std::memcpy(&w, p, sizeof w);
        return w;
    } else {
        u64 w = 0;
        for (u32 i = 0; i < 8; ++i)
            w |= u64{p[i]} << (8u * i);
        return w;
    }
}

void storeWord32(u8* p, u32 w)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &w, sizeof w);
    } else {
        for (u32 i = 0; i < 4; ++i)
            p[i] = static_cast<u8>(w >> (8u * i));
    }
}

// Fields from bit 0 of byte 0 upward into a zeroed block, gathered in a register and stored 32 bits
// at a time (a store never overlaps an earlier one, so none waits on another). A value above its
// field saturates; at the block's end the bits that fit stay and writing stops.
struct BitWriter
{
    u8* out;
    u64 pending = 0;     // bits not yet stored, from bit `stored` up
    u32 pendingBits = 0;  // below 32 between calls
    u32 stored = 0;       // bits stored, a multiple of 32
    bool full = false;

    u32 bit() const { return stored + pendingBits; }

    // width at most 32.
    void put(u32 value, u32 width)
    {
        if (full || width == 0)
            return;
        if (width < 32 && value > (1u << width) - 1u)
            value = (1u << width) - 1u;
        const u32 room = BlockBits - bit();
        const u32 n = width < room ? width : room;
        const u64 v = n < 32 ? (u64{value} & ((u64{1} << n) - 1u)) : u64{value};
        pending |= v << pendingBits;
        pendingBits += n;
        if (pendingBits >= 32) {
            storeWord32(out + (stored >> 3), static_cast<u32>(pending));
            pending >>= 32;
            pendingBits -= 32;
            stored += 32;
        }
        full = n < width;
    }
    // A ranged real from -1 to 1 (NaN as -1) as its nearest step from -1.
    void putReal(double value, const RealField& f)
    {
        if (!(value > -1.0))
            value = -1.0;
        else if (value > 1.0)
            value = 1.0;
        put(static_cast<u32>((value + 1.0) * f.scale + 0.5), f.width);
    }
    // Stores what is left; stored stays within the block while bits are pending.
    void finish()
    {
        if (pendingBits != 0)
            storeWord32(out + (stored >> 3), static_cast<u32>(pending));
    }
    u32 bytesUsed() const { return (bit() + 7u) >> 3; }
};

// The writer's fields back from the data, copied into whole words first (bytes past the data read
// as zeros) so that every field comes from two aligned words. A field the block's end cuts reads as
// not there (false, the value left as it was) and so does every field after it.
struct BitReader
{
    u64 words[BlockBits / 64 + 1];
    u32 bit = 0;

    // length at most SuiInputBlockMaxBytes.
    BitReader(const u8* data, u32 length)
    {
        for (u32 i = 0; i < BlockBits / 64 + 1; ++i) {
            const u32 at = 8u * i;
            u64 w = 0;
            if (at + 8 <= length) {
                w = loadWord(data + at);
            } else if (at < length && length >= 8) {
                // The data's last eight bytes, its bytes from at kept.
                w = loadWord(data + length - 8) >> (8u * (at + 8 - length));
            } else {
                for (u32 k = 0; at + k < length; ++k)
                    w |= u64{data[at + k]} << (8u * k);
            }
            words[i] = w;
        }
    }
    // width at most 32.
    bool get(u32 width, u32* value)
    {
        if (width > BlockBits - bit) {
            bit = BlockBits;
            return false;
        }
        *value = static_cast<u32>(peek(bit) & ((u64{1} << width) - 1u));
        bit += width;
        return true;
    }
    // 64 bits from at (zeros past the block's end); at most BlockBits - 1.
    u64 peek(u32 at) const
    {
        const u32 off = at & 63u;
        return (words[at >> 6] >> off) | ((words[(at >> 6) + 1] << 1) << (63u - off));
    }
};

void putValue(BitWriter& w, const SuiChannelValue& v)
{
    switch (v.type) {
    case SuiActionTypeBoolean: w.put(v.boolean != 0 ? 1 : 0, 1); break;
    case SuiActionTypeSmallInt: w.put(v.smallInt, 5); break;
    case SuiActionTypeLargeInt: w.put(v.largeInt, 13); break;
    case SuiActionTypeCoarseAnalog: w.putReal(v.coarseAnalog, CoarseField); break;
    case SuiActionTypeFineAnalog: w.putReal(v.fineAnalog, FineField); break;
    case SuiActionTypeOpaque: {
        const u32 length = v.opaqueData.count < 7 ? v.opaqueData.count : 7;
        w.put(length, 3);
        if (w.full || length == 0)
            break;
        // The data goes whole or not at all.
        if (length * 8 > BlockBits - w.bit()) {
            w.full = true;
            break;
        }
        for (u32 i = 0; i < length; ++i)
            w.put(v.opaqueData.bytes[i], 8);
        break;
    }
    default: break;
    }
}

// The field widths of the types with one field (0: none).
constexpr u32 FieldWidth[] = {0, 1, 5, 13, 5, 13, 0};

bool fixedWidth(u32 type)
{
    return type >= SuiActionTypeBoolean && type <= SuiActionTypeFineAnalog;
}

// The most bits a present value of the type takes.
u32 maxValueBits(u32 type)
{
    return type == SuiActionTypeOpaque ? 3 + 7 * 8 : fixedWidth(type) ? FieldWidth[type] : 0;
}

// A value of a type with one field from that field.
void setValue(SuiChannelValue* v, u32 type, u32 code)
{
    switch (type) {
    case SuiActionTypeBoolean: v->boolean = code; break;
    case SuiActionTypeSmallInt: v->smallInt = code; break;
    case SuiActionTypeLargeInt: v->largeInt = code; break;
    case SuiActionTypeCoarseAnalog: v->coarseAnalog = code * CoarseField.step - 1.0; break;
    case SuiActionTypeFineAnalog: v->fineAnalog = code * FineField.step - 1.0; break;
    default: break;
    }
}

// Into a zeroed value.
void getValue(BitReader& r, u32 type, SuiChannelValue* v)
{
    v->type = type;
    u32 n = 0;
    if (fixedWidth(type)) {
        if (r.get(FieldWidth[type], &n))
            setValue(v, type, n);
        return;
    }
    if (type != SuiActionTypeOpaque) {
        v->type = SuiActionTypeNull;
        return;
    }
    u32 length = 0;
    r.get(3, &length);
    v->opaqueData.count = length;
    // Data the block cannot hold whole is not read.
    if (length != 0 && length * 8 <= BlockBits - r.bit) {
        for (u32 i = 0; i < length; ++i) {
            r.get(8, &n);
            v->opaqueData.bytes[i] = static_cast<u8>(n);
        }
    }
}

// One entry's channel values, each field checked against the block's end.
void getEntry(BitReader& r, const u32* types, u32 channels, SuiInputBlockEntry* entry)
{
    for (u32 c = 0; c < channels; ++c) {
        SuiChannelValue& v = entry->values[c];
        v = SuiChannelValue{};
        u32 absent = 0;
        r.get(1, &absent);
        if (absent == 0)
            getValue(r, types[c], &v);
    }
}

// The same where the entry cannot reach the block's end: a flag and a one-field value in one read.
void getEntryWithin(BitReader& r, const u32* types, u32 channels, SuiInputBlockEntry* entry)
{
    u32 bit = r.bit;  // kept in a register
    for (u32 c = 0; c < channels; ++c) {
        SuiChannelValue& v = entry->values[c];
        v = SuiChannelValue{};
        const u64 w = r.peek(bit);
        const u32 type = types[c];
        if ((w & 1u) != 0 || !fixedWidth(type)) {
            r.bit = bit + 1;
            if ((w & 1u) == 0)
                getValue(r, type, &v);
            bit = r.bit;
            continue;
        }
        const u32 width = FieldWidth[type];
        v.type = type;
        setValue(&v, type, static_cast<u32>((w >> 1) & ((u64{1} << width) - 1u)));
        bit += 1 + width;
    }
    r.bit = bit;
}

bool known(u32 type)
{
    return type >= SuiActionTypeBoolean && type <= SuiActionTypeOpaque;
}

}  // namespace

u32 SuiInputBlockEncode(const SuiInputBlock& block, u8* out, bool* complete)
{
    std::memset(out, 0, SuiInputBlockMaxBytes);
    BitWriter w{out};
    w.put(block.step & 0xFFFu, 12);
    const u32 entries = block.entryCount < 1 ? 1 : block.entryCount > 2 ? 2 : block.entryCount;
    w.put(entries - 1, 1);
    for (u32 e = 0; e < entries && !w.full; ++e) {
        const SuiInputBlockEntry& entry = block.entries[e];
        const u32 channels = entry.channelCount < SuiInputBlockMaxChannels ? entry.channelCount
                                                                           : SuiInputBlockMaxChannels;
        for (u32 c = 0; c < channels && !w.full; ++c) {
            const SuiChannelValue& v = entry.values[c];
            w.put(known(v.type) ? 0 : 1, 1);
            putValue(w, v);
        }
    }
    w.finish();
    if (complete)
        *complete = !w.full;
    return w.bytesUsed();
}

void SuiInputBlockDecode(const u8* data, u32 length, const u32* actionTypes, u32 channelCount, SuiInputBlock* out)
{
    // A short block reads as zeros beyond its end.
    BitReader r{data, length < SuiInputBlockMaxBytes ? length : SuiInputBlockMaxBytes};
    out->step = 0;
    r.get(12, &out->step);
    u32 entries = 0;
    out->entryCount = r.get(1, &entries) ? entries + 1 : 1;
    const u32 channels = channelCount < SuiInputBlockMaxChannels ? channelCount : SuiInputBlockMaxChannels;
    u32 mostBits = r.bit;
    for (u32 c = 0; c < channels; ++c)
        mostBits += out->entryCount * (1 + maxValueBits(actionTypes[c]));
    for (u32 e = 0; e < SuiInputBlockMaxEntries; ++e) {
        SuiInputBlockEntry& entry = out->entries[e];
        if (e >= out->entryCount) {
            entry.channelCount = 0;
            continue;
        }
        entry.channelCount = channels;
        if (mostBits <= BlockBits)
            getEntryWithin(r, actionTypes, channels, &entry);
        else
            getEntry(r, actionTypes, channels, &entry);
    }
}
