// Vector comparison for the dog's geometry tests; fast-normalised vectors are good to about 0.2 %.
#pragma once

#include "Math/Triple.h"

#include <gtest/gtest.h>

inline void expectNear(const Triple& got, const Triple& want, double tolerance = 2e-3)
{
    EXPECT_NEAR(got.x(), want.x(), tolerance);
    EXPECT_NEAR(got.y(), want.y(), tolerance);
    EXPECT_NEAR(got.z(), want.z(), tolerance);
}
