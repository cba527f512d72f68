// Editable-property values of one type for tests of descriptors and checks.
#pragma once

#include "Edprop/EdpropValue.h"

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
