#include "Sui/SuiInputBlock.h"

#include "Marshal/MarshalHelper.h"
#include "Sui/SuiAction.h"

#include <cstring>

namespace {

constexpr double CoarseQuantum = 2.0 / 31.0;
constexpr double FineQuantum = 2.0 / 8191.0;

// Non-zero when the buffer ended.
int putValue(MarshalHelper& m, const SuiChannelValue& v)
{
    switch (v.type) {
    case SuiActionTypeBoolean: return m.marshalBool(v.boolean != 0);
    case SuiActionTypeSmallInt: return m.marshalUint32(v.smallInt, 0, 31);
    case SuiActionTypeLargeInt: return m.marshalUint32(v.largeInt, 0, 8191);
    case SuiActionTypeCoarseAnalog: return m.marshalDouble(v.coarseAnalog, -1.0, 1.0, CoarseQuantum);
    case SuiActionTypeFineAnalog: return m.marshalDouble(v.fineAnalog, -1.0, 1.0, FineQuantum);
    case SuiActionTypeOpaque: {
        const u32 length = v.opaqueData.count < 7 ? v.opaqueData.count : 7;
        int r = m.marshalUint32(length, 0, 7);
        if (r == 0 && length != 0)
            r = m.marshalOpaque(v.opaqueData.bytes, length * 8);
        return r;
    }
    default: return 0;
    }
}

void getValue(MarshalHelper& m, u32 type, SuiChannelValue* v)
{
    *v = SuiChannelValue{};
    v->type = type;
    switch (type) {
    case SuiActionTypeBoolean: {
        bool b = false;
        m.demarshalBool(&b);
        v->boolean = b ? 1 : 0;
        break;
    }
    case SuiActionTypeSmallInt: m.demarshalUint32(&v->smallInt, 0, 31); break;
    case SuiActionTypeLargeInt: m.demarshalUint32(&v->largeInt, 0, 8191); break;
    case SuiActionTypeCoarseAnalog: m.demarshalDouble(&v->coarseAnalog, -1.0, 1.0, CoarseQuantum); break;
    case SuiActionTypeFineAnalog: m.demarshalDouble(&v->fineAnalog, -1.0, 1.0, FineQuantum); break;
    case SuiActionTypeOpaque: {
        u32 length = 0;
        m.demarshalUint32(&length, 0, 7);
        v->opaqueData.count = length;
        if (length != 0)
            m.demarshalOpaque(v->opaqueData.bytes, length * 8);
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
    std::memset(out, 0, SuiInputBlockMaxBytes);
    MarshalHelper m(out, SuiInputBlockMaxBytes);
    int r = m.marshalUint32(block.step & 0xFFFu, 0, 4095);
    const u32 entries = block.entryCount < 1 ? 1 : block.entryCount > 2 ? 2 : block.entryCount;
    if (r == 0)
        r = m.marshalUint32(entries, 1, 2);
    for (u32 e = 0; e < entries && r == 0; ++e) {
        const SuiInputBlockEntry& entry = block.entries[e];
        const u32 channels = entry.channelCount < SuiInputBlockMaxChannels ? entry.channelCount
                                                                           : SuiInputBlockMaxChannels;
        for (u32 c = 0; c < channels && r == 0; ++c) {
            const SuiChannelValue& v = entry.values[c];
            r = m.marshalBool(!known(v.type));
            if (r == 0)
                r = putValue(m, v);
        }
    }
    if (complete)
        *complete = r == 0;
    return m.bytesUsed();
}

void SuiInputBlockDecode(const u8* data, u32 length, const u32* actionTypes, u32 channelCount, SuiInputBlock* out)
{
    // A short block reads as zeros beyond its end.
    u8 padded[SuiInputBlockMaxBytes] = {};
    std::memcpy(padded, data, length < SuiInputBlockMaxBytes ? length : SuiInputBlockMaxBytes);
    MarshalHelper m(padded, SuiInputBlockMaxBytes, MarshalHelper::Reader{});
    *out = SuiInputBlock{};
    m.demarshalUint32(&out->step, 0, 4095);
    u32 entries = 1;
    m.demarshalUint32(&entries, 1, 2);
    out->entryCount = entries;
    const u32 channels = channelCount < SuiInputBlockMaxChannels ? channelCount : SuiInputBlockMaxChannels;
    for (u32 e = 0; e < entries; ++e) {
        SuiInputBlockEntry& entry = out->entries[e];
        entry.channelCount = channels;
        for (u32 c = 0; c < channels; ++c) {
            bool absent = false;
            m.demarshalBool(&absent);
            if (absent)
                entry.values[c] = SuiChannelValue{};
            else
                getValue(m, actionTypes[c], &entry.values[c]);
        }
    }
}
