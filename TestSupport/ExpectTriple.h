// Expects each component of a vector near its value.
#pragma once

#include "Math/Triple.h"

#include <gtest/gtest.h>

inline void ExpectTriple(const Triple& v, double x, double y, double z, double tolerance = 1e-9)
{
    EXPECT_NEAR(v.x(), x, tolerance);
    EXPECT_NEAR(v.y(), y, tolerance);
    EXPECT_NEAR(v.z(), z, tolerance);
}
