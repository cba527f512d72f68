// Edprop values of the buggy's tests.
#pragma once

#include "Edprop/EdpropValue.h"

// Builds a value-initialised EdpropValue, then sets its type tag together with the one matching
// field.
inline EdpropValue BuggyTestFloat(float f)
{
    EdpropValue v{};
    v.type = EdpropTypeFloatRange;
    v.floatRange = f;
    return v;
}

inline EdpropValue BuggyTestInt(s32 i)
{
    EdpropValue v{};
    v.type = EdpropTypeIntegerRange;
    v.integerRange = i;
    return v;
}
