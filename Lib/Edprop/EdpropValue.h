// Editable properties ("edprops"): the type codes and the value of one edprop.
//
// The payload is a union chosen by the type; string payloads are leaky interned handles, so a
// value never needs to be destroyed and copies bitwise.
#pragma once

#include "Zamta/StringId.h"
#include "Zamta/ZamtaBase.h"

enum EdpropType : u32
{
    EdpropTypeIntegerRange = 0,
    EdpropTypeFloatRange = 1,
    EdpropTypeEnumeration = 2,
    EdpropTypePosOrDel = 3,
    EdpropTypeCartesianPos = 4,
    EdpropTypeCartesianOri = 5,
    EdpropTypeRgb8BitColor = 6,
    EdpropTypeString = 7,
    EdpropTypeFilename = 8,
    EdpropTypeDoid = 9,
    EdpropTypeNamedAttribute = 10,
    EdpropTypeUint64 = 11,
    // No valid type.
    EdpropTypeCount = 12,
};

// Bytes of the payload of a value (its largest member is the position-or-delete payload).
constexpr size_t EdpropPayloadSize = 32;

struct EdpropValue
{
    EdpropValue() : raw{} {}

    EdpropType type = EdpropTypeCount;
    union
    {
        s32 integerRange;
        float floatRange;
        u32 enumeration;
        StringIdLeaky string;
        StringIdLeaky filename;
        u64 doid;
        u64 uint64;
        u8 raw[EdpropPayloadSize];
    };
};

static_assert(sizeof(StringIdLeaky) <= EdpropPayloadSize, "a string handle fits the payload");
