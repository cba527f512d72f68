// Editable properties ("edprops"): the type codes and the value of one edprop.
//
// The payload is a union chosen by the type; string payloads are leaky interned handles, so a
// value never needs to be destroyed and copies bitwise.
#pragma once

#include "Math/Triple.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>
#include <type_traits>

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

// Where an object is: in the world at a position (posMode 0 shown, 1 hidden) or carried by
// another object (posMode 2 shown with its carrier, 3 hidden).
struct EdpropPosOrDel
{
    u8 posMode;
    u8 layer;  // the world layer the object is placed in
    union
    {
        Triple position;  // posMode 0 and 1
        u64 posDelegate;  // the carrier's doid, other posModes
    };
};

// Heading, pitch and roll in degrees.
struct EdpropOri
{
    double heading;
    double pitch;
    double roll;
};

struct EdpropRgb8BitColor
{
    u8 red;
    u8 green;
    u8 blue;
};

// Type 0 means no attribute.
struct EdpropNamedAttribute
{
    s32 type;
    StringIdLeaky name;
    StringIdLeaky value;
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
        EdpropPosOrDel posOrDel;
        Triple cartesianPos;
        EdpropOri cartesianOri;
        EdpropRgb8BitColor rgb8BitColor;
        EdpropNamedAttribute namedAttribute;
        u8 raw[EdpropPayloadSize];
    };
};

static_assert(std::is_trivially_copyable_v<Triple> && std::is_trivially_default_constructible_v<Triple>,
              "a position copies as memory");
static_assert(sizeof(EdpropPosOrDel) == EdpropPayloadSize, "the largest payload fills it");
static_assert(sizeof(EdpropValue) == 8 + EdpropPayloadSize && offsetof(EdpropValue, raw) == 8,
              "the layout generated code relies on");

static_assert(sizeof(StringIdLeaky) <= EdpropPayloadSize, "a string handle fits the payload");
