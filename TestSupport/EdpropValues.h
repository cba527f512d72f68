// Editable-property values of one type for tests of descriptors and checks.
#pragma once

#include "Edprop/EdpropValue.h"
#include "ZamtaCore/StringId.h"

inline EdpropValue floatValue(float v)
{
    EdpropValue value;
    value.type = EdpropTypeFloatRange;
    value.floatRange = v;
    return value;
}

inline EdpropValue intValue(s32 v)
{
    EdpropValue value;
    value.type = EdpropTypeIntegerRange;
    value.integerRange = v;
    return value;
}

inline EdpropValue enumValue(u32 v)
{
    EdpropValue value;
    value.type = EdpropTypeEnumeration;
    value.enumeration = v;
    return value;
}

inline EdpropValue doidValue(u64 v)
{
    EdpropValue value;
    value.type = EdpropTypeDoid;
    value.doid = v;
    return value;
}

// The text is interned (leaky) for the value.
inline EdpropValue stringValue(const WChar* text)
{
    EdpropValue value;
    value.type = EdpropTypeString;
    value.string = StringIdToStringIdLeaky(GetStringId(text));
    return value;
}
