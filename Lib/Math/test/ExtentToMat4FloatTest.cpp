// The unit cube centred at the origin mapped onto an extent: its corners land on the extent's.
#include "Math/ExtentToMat4Float.h"

#include <gtest/gtest.h>

TEST(ExtentToMat4Float, UnitCubeCornersLandOnTheExtent)
{
    Extent e;
    e.set(Triple(-1, 2, 10), Triple(3, 8, 11));
    const Mat4Float m = ExtentToMat4Float(e);
    // Row vectors [x y z 1] times the matrix.
    for (int i = 0; i < 8; ++i) {
        const float p[4] = {(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f, 1.0f};
        float out[3] = {0, 0, 0};
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 4; ++r)
                out[c] += p[r] * m.element(r, c);
        EXPECT_FLOAT_EQ(out[0], (i & 1) ? 3.0f : -1.0f) << i;
        EXPECT_FLOAT_EQ(out[1], (i & 2) ? 8.0f : 2.0f) << i;
        EXPECT_FLOAT_EQ(out[2], (i & 4) ? 11.0f : 10.0f) << i;
    }
    EXPECT_EQ(m.element(0, 1), 0.0f);
    EXPECT_EQ(m.element(3, 3), 1.0f);
    EXPECT_EQ(m.element(0, 3), 0.0f);
}
