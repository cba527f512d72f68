/*
 * Codes single values to and from a bit stream by passing each typed call to the codec with a kind
 * letter and its parameters. Calls on one helper advance the same stream, so values must be read
 * in the order, and with the bounds, they were written with. Raw bit runs bypass the codec and are
 * checked against the remaining space up front.
 */
#include "Marshal/MarshalHelper.h"

#include "LogApi/Log.h"
#include "Math/Triple.h"

static LogFacilityHandle sLog(u"Marshal");

namespace {

int helperResult(int codec)
{
    return codec == MarshalOk ? 0 : codec == MarshalEndOfBuffer ? 2 : 1;
}

}  // namespace

MarshalHelper::MarshalHelper(void* buffer, u32 size)
    : stream_{static_cast<u8*>(buffer), static_cast<u8*>(buffer), 0, buffer ? size : 0}, reader_(0)
{
}

// The const is cast away because readers and writers share one stream type; the typed marshal
// calls and marshalOpaque() refuse to run while reader_ is set.
MarshalHelper::MarshalHelper(const void* buffer, u32 size, Reader)
    : stream_{static_cast<u8*>(const_cast<void*>(buffer)), static_cast<u8*>(const_cast<void*>(buffer)), 0,
              buffer ? size : 0},
      reader_(1)
{
}

int MarshalHelper::run(WChar kind, void* field, int operation, const double* params)
{
    u8* cursor = static_cast<u8*>(field);
    // The field serves as its own base, so the codec sees it at offset 0, whatever its address.
    return helperResult(MarshalRunCodec(kind, &stream_, &cursor, cursor, operation, params, Triple(0, 0, 0)));
}

int MarshalHelper::marshalBool(bool value)
{
    if (reader_)
        return 2;
    u8 byte = value ? 1 : 0;
    return run(u'B', &byte, MarshalOperationMarshal, nullptr);
}

int MarshalHelper::demarshalBool(bool* value)
{
    // The codec works on a byte, and the caller's bool is assigned only on success.
    u8 byte = 0;
    const int r = run(u'B', &byte, MarshalOperationDemarshal, nullptr);
    if (r == 0)
        *value = byte != 0;
    return r;
}

int MarshalHelper::marshalUint32(u32 value, u32 minimum, u32 maximum)
{
    if (reader_)
        return 2;
    // A double holds any u32 exactly, so the bounds lose nothing here.
    const double params[2] = {static_cast<double>(minimum), static_cast<double>(maximum)};
    return run(u'u', &value, MarshalOperationMarshal, params);
}

int MarshalHelper::demarshalUint32(u32* value, u32 minimum, u32 maximum)
{
    const double params[2] = {static_cast<double>(minimum), static_cast<double>(maximum)};
    return run(u'u', value, MarshalOperationDemarshal, params);
}

int MarshalHelper::marshalUint64(u64 value)
{
    if (reader_)
        return 2;
    return run(u'D', &value, MarshalOperationMarshal, nullptr);
}

int MarshalHelper::demarshalUint64(u64* value)
{
    return run(u'D', value, MarshalOperationDemarshal, nullptr);
}

int MarshalHelper::marshalDouble(double value, double minimum, double maximum, double step)
{
    if (reader_)
        return 2;
    const double params[3] = {minimum, maximum, step};
    return run(u'f', &value, MarshalOperationMarshal, params);
}

int MarshalHelper::demarshalDouble(double* value, double minimum, double maximum, double step)
{
    const double params[3] = {minimum, maximum, step};
    return run(u'f', value, MarshalOperationDemarshal, params);
}

u32 MarshalHelper::remainingBits() const
{
    if (!stream_.start)
        return 0;
    // Whole bytes left, less the bits already used in the current one: size 4, cursor one byte in
    // and bit offset 3 give 8 * 3 - 3 = 21.
    return 8u * static_cast<u32>(stream_.start + stream_.size - stream_.cursor) - stream_.bitOffset;
}

int MarshalHelper::marshalOpaque(const void* bytes, u32 bits)
{
    if (reader_)
        return 2;
    const u32 remaining = remainingBits();
    // Checked for the whole run, so one that does not fit writes nothing at all.
    if (bits > remaining) {
        ZLOG(sLog, 3,
             u"MarshalHelper::marshalOpaque - marshaling %d bits would overflow remaining capacity of %d bits\n",
             static_cast<int>(bits), static_cast<int>(remaining));
        return 2;
    }
    const u8* p = static_cast<const u8*>(bytes);
    for (u32 i = 0; bits > 0; ++i) {
        const u32 n = bits < 8 ? bits : 8;
        // The last piece takes the low bits of its byte: 13 bits are 8 from p[0], then p[1] masked
        // with 0x1F.
        MarshalWriteBits(&stream_, p[i] & ((1u << n) - 1u), n);
        bits -= n;
    }
    return 0;
}

int MarshalHelper::demarshalOpaque(void* bytes, u32 bits)
{
    const u32 remaining = remainingBits();
    if (bits > remaining) {
        ZLOG(sLog, 3, u"MarshalHelper::demarshalOpaque - cannot demarshal %d bits because only %d bits remaining\n",
             static_cast<int>(bits), static_cast<int>(remaining));
        return 3;
    }
    u8* p = static_cast<u8*>(bytes);
    for (u32 i = 0; bits > 0; ++i) {
        const u32 n = bits < 8 ? bits : 8;
        u32 v = 0;
        MarshalReadBits(&stream_, n, &v);
        // A partial last byte keeps its upper bits: with n = 5, bits 0 to 4 are replaced and bits
        // 5 to 7 stay.
        p[i] = n == 8 ? static_cast<u8>(v) : static_cast<u8>((p[i] & ~((1u << n) - 1u)) | v);
        bits -= n;
    }
    return 0;
}
