/*
 * Packs a float into a small sign, exponent and mantissa layout and unpacks it again. The packed
 * bits do not record their layout, so both directions need the same e, b and m.
 */
#include "Math/Float.h"

#include <bit>
#include <cmath>

u32 Float::customRepresentation(int e, int b, int m) const
{
    const u32 bits = std::bit_cast<u32>(value);
    const u32 s = bits >> 31;
    int x = static_cast<int>((bits >> 23) & 0xFFu) - 127;
    u32 q = (bits & 0x7FFFFFu) >> (23 - m);
    // The first dropped bit decides the rounding. With m = 10, 1.9999 rounds to q = 1024, which
    // carries into the exponent and becomes 2.0.
    if ((bits >> (22 - m)) & 1u) {
        ++q;
        if (q == (1u << m)) {
            q = 0;
            ++x;
        }
    }
    int E = x + b;
    u32 mantissa = q;
    // With b = 15 and m = 10, 2^-15 has E = 0 and is stored as 1024 >> 1 = 512.
    if (E <= 0) {
        const int shift = 1 - E;
        mantissa = shift >= m + 1 ? 0u : (((1u << m) + q) >> shift);
        E = 0;
    }
    const int maxE = (1 << e) - 1;
    if (E > maxE) {
        E = maxE;
        mantissa = (1u << m) - 1u;
    }
    return (((s << e) + static_cast<u32>(E)) << m) + mantissa;
}

void Float::setCustomRepresentation(int e, int b, int m, u32 bits)
{
    u32 mantissa = bits & ((1u << m) - 1u);
    const int E = static_cast<int>((bits >> m) & ((1u << e) - 1u));
    const bool negative = ((bits >> (m + e)) & 1u) != 0;
    double magnitude;
    // Zero is handled first because the shift loop below would never end on a zero mantissa.
    if (E == 0 && mantissa == 0) {
        magnitude = 0.0;
    } else if (E == 0) {
        // Normalise: each shift beyond the first lowers the exponent by one.
        int exponent = 1 - b;
        while ((mantissa & (1u << m)) == 0) {
            mantissa <<= 1;
            --exponent;
        }
        magnitude = std::ldexp(static_cast<double>(mantissa), exponent - m);
    } else {
        magnitude = std::ldexp(static_cast<double>((1u << m) | mantissa), E - b - m);
    }
    value = static_cast<float>(negative ? -magnitude : magnitude);
}
