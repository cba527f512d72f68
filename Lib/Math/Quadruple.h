// 4-vector of doubles.
#pragma once

#include "Math/Triple.h"

class Quadruple
{
public:
    // Leaves the elements uninitialized; pass a ZeroInitializer to get zeros.
    Quadruple() = default;
    constexpr explicit Quadruple(ZeroInitializer) : e_{0.0, 0.0, 0.0, 0.0} {}

    // The index must be 0 to 3; it is used unchecked, unlike in Triple::element.
    double element(int i) const { return e_[i]; }
    void setElement(int i, double v) { e_[i] = v; }
    void set(double a, double b, double c, double d)
    {
        e_[0] = a; e_[1] = b; e_[2] = c; e_[3] = d;
    }

    double e_[4];
};
