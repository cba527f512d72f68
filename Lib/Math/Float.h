// A float with conversions to and from small custom floating-point layouts: one sign bit, e
// exponent bits and m mantissa bits (m at most 22), packed as sign << (e + m) | exponent << m |
// mantissa, with field exponent = binary exponent + b. Rounds half up in magnitude, saturates
// (no infinity or NaN) and keeps small values with a zero exponent field.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

struct ZAMTA_KERNEL_API Float
{
    Float() = default;
    constexpr Float(float v) : value(v) {}

    u32 customRepresentation(int e, int b, int m) const;
    void setCustomRepresentation(int e, int b, int m, u32 bits);

    float value;
};
