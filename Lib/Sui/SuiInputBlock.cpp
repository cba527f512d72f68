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

// Room beyond the block's end for whole-word loads and stores.
constexpr u32 WordSlack = 8;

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

void storeWord(u8* p, u64 w)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &w, sizeof w);
    } else {
        for (u32 i = 0; i < 8; ++i)
            p[i] = static_cast<u8>(w >> (8u * i));
    }
}

// Fields from bit 0 of byte 0 upward into a zeroed block (with WordSlack bytes beyond it). A value
// above its field saturates; at the block's end the bits that fit stay and writing stops.
struct BitWriter
{
    u8* out;
    u32 bit = 0;
    bool full = false;

    void put(u32 value, u32 width)
    {
        if (full || width == 0)
            return;
        if (width < 32 && value > (1u << width) - 1u)
            value = (1u << width) - 1u;
        const u32 n = width < BlockBits - bit ? width : BlockBits - bit;
        const u64 v = n < 32 ? (u64{value} & ((u64{1} << n) - 1u)) : u64{value};
        u8* p = out + (bit >> 3);
        storeWord(p, loadWord(p) | (v << (bit & 7u)));
        bit += n;
        full = n < width;
    }
    void putReal(double value, const RealField& f)
    {
        put(value < -1.0 ? 0 : toCode((value + 1.0) * f.scale + 0.5), f.width);
    }
    u32 bytesUsed() const { return (bit + 7u) >> 3; }
};

// The writer's fields back from a block with WordSlack zero bytes beyond it. A field the block's
// end cuts reads as not there (false, the value left as it was) and so does every field after it.
struct BitReader
{
    const u8* data;
    u32 bit = 0;

    bool get(u32 width, u32* value)
    {
        if (width > BlockBits - bit) {
            bit = BlockBits;
            return false;
        }
        const u64 w = loadWord(data + (bit >> 3)) >> (bit & 7u);
        *value = static_cast<u32>(w & ((u64{1} << width) - 1u));
        bit += width;
        return true;
    }
    void getReal(double* value, const RealField& f)
    {
        u32 code = 0;
        if (get(f.width, &code))
            *value = code * f.step - 1.0;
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
        if (length * 8 > BlockBits - w.bit) {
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

// Into a zeroed value.
void getValue(BitReader& r, u32 type, SuiChannelValue* v)
{
    v->type = type;
    u32 n = 0;
    switch (type) {
    case SuiActionTypeBoolean:
        if (r.get(1, &n))
            v->boolean = n != 0 ? 1 : 0;
        break;
    case SuiActionTypeSmallInt: r.get(5, &v->smallInt); break;
    case SuiActionTypeLargeInt: r.get(13, &v->largeInt); break;
    case SuiActionTypeCoarseAnalog: r.getReal(&v->coarseAnalog, CoarseField); break;
    case SuiActionTypeFineAnalog: r.getReal(&v->fineAnalog, FineField); break;
    case SuiActionTypeOpaque: {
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
        break;
    }
    default: v->type = SuiActionTypeNull; break;
    }
}

bool known(u32 type)
{
    return type >= SuiActionTypeBoolean && type <= SuiActionTypeOpaque;
}

}  // namespace

u32 SuiInputBlockEncode(const SuiInputBlock& block, u8* out, bool* complete)
{
    u8 bytes[SuiInputBlockMaxBytes + WordSlack] = {};
    BitWriter w{bytes};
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
    std::memcpy(out, bytes, SuiInputBlockMaxBytes);
    if (complete)
        *complete = !w.full;
    return w.bytesUsed();
}

void SuiInputBlockDecode(const u8* data, u32 length, const u32* actionTypes, u32 channelCount, SuiInputBlock* out)
{
    // A short block reads as zeros beyond its end.
    u8 padded[SuiInputBlockMaxBytes + WordSlack] = {};
    std::memcpy(padded, data, length < SuiInputBlockMaxBytes ? length : SuiInputBlockMaxBytes);
    BitReader r{padded};
    std::memset(static_cast<void*>(out), 0, sizeof *out);
    r.get(12, &out->step);
    u32 entries = 0;
    out->entryCount = r.get(1, &entries) ? entries + 1 : 1;
    const u32 channels = channelCount < SuiInputBlockMaxChannels ? channelCount : SuiInputBlockMaxChannels;
    for (u32 e = 0; e < out->entryCount; ++e) {
        SuiInputBlockEntry& entry = out->entries[e];
        entry.channelCount = channels;
        for (u32 c = 0; c < channels; ++c) {
            u32 absent = 0;
            r.get(1, &absent);
            if (absent == 0)
                getValue(r, actionTypes[c], &entry.values[c]);
        }
    }
}
