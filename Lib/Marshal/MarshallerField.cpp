/*
 * Implements the single-field marshallers and the functions that run a marshaller over a whole
 * record. Those functions set up a bit helper and a cursor at the record's base, then call walk(),
 * where a field aligns the cursor, reports to the visitor if there is one and has the codec carry
 * out the operation. Sizing and describing need no record and walk from a layout base instead. The
 * kinds differ in letter and parameters, and the unsigned integer also has a shortcut of its own.
 */
#include "Marshal/MarshallerField.h"

#include "Marshal/MarshalHelper.h"
#include "Math/Triple.h"
#include "ZamtaCore/Heap.h"

#include <cstdint>
#include <cstring>

MarshallerField::MarshallerField(const StringId& name, WChar kind, int numParams, const double* params)
    : name_(name), kind_(kind), numParams_(numParams), params_{}
{
    // The array has three places, so numParams must not exceed 3. Unused places stay zero, and
    // params may be null when the count is 0.
    for (int i = 0; i < numParams; ++i)
        params_[i] = params[i];
}

void MarshallerField::deleteMe()
{
    delete this;
}

int MarshallerField::walk(int operation, MarshalHelper* helper, u8** cursor, u8* base, PixMarshallerVisitor* visitor,
                          const Triple& origin)
{
    *cursor = MarshalAlign(base, *cursor, MarshalKindAlignment(kind_));
    // Reported after alignment and before the codec runs, so the visitor also hears of a field
    // that then fails.
    if (visitor)
        visitor->field(kind_, numParams_, params_, name_);
    return MarshalRunCodec(kind_, helper->stream(), cursor, base, operation, params_, origin) == MarshalOk ? 0 : 1;
}

MarshallerUint32::MarshallerUint32(const StringId& name, const double* params) : MarshallerField(name, u'u', 2, params)
{
    // The bounds arrive as whole numbers of 0 to 2^32 - 1 (NewMarshallerUint32).
    minimum_ = static_cast<u32>(params[0]);
    const u32 maximum = static_cast<u32>(params[1]);
    // A maximum at or below the minimum counts as a range of 0; a plain subtraction would wrap to
    // a huge one.
    width_ = MarshalWidth(maximum > minimum_ ? maximum - minimum_ : 0);
}

int MarshallerUint32::walk(int operation, MarshalHelper* helper, u8** cursor, u8* base, PixMarshallerVisitor* visitor,
                           const Triple& origin)
{
    // The shortcut below must keep the same layout and bit coding as the general path, since a
    // record may be sized by one and packed by the other.
    if (visitor != nullptr || (operation != MarshalOperationDemarshal && operation != MarshalOperationMarshal))
        return MarshallerField::walk(operation, helper, cursor, base, visitor, origin);
    // Rounds the offset from base, not the address, up to a multiple of 4: offset 5 becomes 8. The
    // cursor moves on even if the read then fails.
    u8* field = base + ((static_cast<uintptr_t>(*cursor - base) + 3u) & ~uintptr_t{3});
    *cursor = field + 4;
    u32 value = 0;
    if (operation == MarshalOperationDemarshal) {
        if (MarshalReadBits(helper->stream(), width_, &value) != MarshalOk)
            return 1;
        // Values travel relative to the minimum: with a minimum of 10, 12 is sent as 2 and
        // restored here.
        value += minimum_;
        std::memcpy(field, &value, sizeof value);
        return 0;
    }
    std::memcpy(&value, field, sizeof value);
    // A value below the minimum is sent as 0 and so reads back as the minimum; without the test
    // the subtraction would wrap.
    return MarshalWriteBits(helper->stream(), value < minimum_ ? 0 : value - minimum_, width_) == MarshalOk ? 0 : 1;
}

PixMarshaller* NewMarshallerBool(const StringId& name)
{
    return ZAMTA_NEW(MarshallerBool)(name);
}

// Going through u32 turns a maximum of -1 into 4294967295; a direct conversion would give -1.0.
PixMarshaller* NewMarshallerUint32(const StringId& name, s32 minimum, s32 maximum)
{
    // The bounds as unsigned numbers.
    const double params[2] = {static_cast<double>(static_cast<u32>(minimum)),
                              static_cast<double>(static_cast<u32>(maximum))};
    return ZAMTA_NEW(MarshallerUint32)(name, params);
}

PixMarshaller* NewMarshallerUint64(const StringId& name)
{
    return ZAMTA_NEW(MarshallerUint64)(name);
}

PixMarshaller* NewMarshallerDouble(const StringId& name, double minimum, double maximum, double step)
{
    const double params[3] = {minimum, maximum, step};
    return ZAMTA_NEW(MarshallerDouble)(name, params);
}

PixMarshaller* NewMarshallerString(const StringId& name, s32 maxLength)
{
    // A negative length becomes 0, which keeps the string's size in the record from going
    // negative.
    const double params[1] = {static_cast<double>(maxLength < 0 ? 0 : maxLength)};
    return ZAMTA_NEW(MarshallerString)(name, params);
}

PixMarshaller* NewMarshallerDuration(const StringId& name)
{
    return ZAMTA_NEW(MarshallerDuration)(name);
}

PixMarshaller* NewMarshallerCartesianNormal(const StringId& name)
{
    return ZAMTA_NEW(MarshallerCartesianNormal)(name);
}

PixMarshaller* NewMarshallerCartesianPos(const StringId& name, bool packed)
{
    return ZAMTA_NEW(MarshallerCartesianPos)(name, packed);
}

PixMarshaller* NewMarshallerCartesianOri(const StringId& name)
{
    return ZAMTA_NEW(MarshallerCartesianOri)(name);
}

u32 MarshallerStructSize(PixMarshaller* marshaller)
{
    MarshalHelper helper(nullptr, 0);
    u8* base = MarshalLayoutBase();
    u8* cursor = base;
    marshaller->walk(MarshalOperationSize, &helper, &cursor, base, nullptr, Triple(0, 0, 0));
    // The distance the cursor travelled is the size, including any padding the marshaller adds at
    // its end.
    return static_cast<u32>(cursor - base);
}

int MarshallerMarshal(PixMarshaller* marshaller, void* buffer, u32 bufferSize, void* record, const Triple& origin,
                      u32* bytesWritten)
{
    MarshalHelper helper(buffer, bufferSize);
    u8* base = static_cast<u8*>(record);
    u8* cursor = base;
    // The byte count is filled in on failure too, so the result has to be checked before it is
    // used.
    const int result = marshaller->walk(MarshalOperationMarshal, &helper, &cursor, base, nullptr, origin);
    *bytesWritten = helper.bytesUsed();
    return result;
}

int MarshallerDemarshal(PixMarshaller* marshaller, const void* buffer, u32 bufferSize, void* record,
                        const Triple& origin, u32* bytesConsumed)
{
    MarshalHelper helper(buffer, bufferSize, MarshalHelper::Reader{});
    u8* base = static_cast<u8*>(record);
    u8* cursor = base;
    const int result = marshaller->walk(MarshalOperationDemarshal, &helper, &cursor, base, nullptr, origin);
    *bytesConsumed = helper.bytesUsed();
    return result;
}

int MarshallerSanitize(PixMarshaller* marshaller, void* record, const Triple& origin)
{
    MarshalHelper helper(nullptr, 0);
    u8* base = static_cast<u8*>(record);
    u8* cursor = base;
    // Works on the record in place, with an empty stream.
    return marshaller->walk(MarshalOperationSanitize, &helper, &cursor, base, nullptr, origin);
}

int MarshallerDescribe(PixMarshaller* marshaller, PixMarshallerVisitor* visitor)
{
    visitor->begin();
    MarshalHelper helper(nullptr, 0);
    u8* base = MarshalLayoutBase();
    u8* cursor = base;
    // The size operation visits the fields without a record. A failed walk still reaches end(),
    // which receives the result, so begin() and end() stay paired.
    const int result = marshaller->walk(MarshalOperationSize, &helper, &cursor, base, visitor, Triple(0, 0, 0));
    visitor->end(result);
    return result;
}
