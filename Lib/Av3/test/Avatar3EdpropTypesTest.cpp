// The editable-property types of the avatar's tuning and skin header: descriptors, checks and
// rounding to what the record carries.
#include "Av3/Avatar3Dasp.h"

#include "Edprop/EdpropTypeDesc.h"
#include "Edprop/EdpropValue.h"
#include "EdpropValues.h"

#include <gtest/gtest.h>

namespace {

// The three float properties share one table; the skin version is checked apart because its limits
// sit in the integer member of the descriptor.
TEST(Avatar3EdpropTypes, Descriptors)
{
    struct Case
    {
        const char* name;
        void (*init)(EdpropTypeDesc*);
        float minimum, maximum, step;
    };
    // The limits are compared exactly, so a descriptor must hold these very float values. 5115 is
    // 1023 steps of 5, so the maximum lies on the grid.
    const Case cases[] = {
        {"ori limit", InitAvatar3OriLimitEdpropTypeDesc, -90.0f, 90.0f, 0.5f},
        {"ori friction", InitAvatar3OriFrictionEdpropTypeDesc, 0.0f, 1.0f, 0.01f},
        {"force multiplier", InitAvatar3ForceMultiplierEdpropTypeDesc, 0.0f, 5115.0f, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EdpropTypeDesc desc;
        c.init(&desc);
        EXPECT_EQ(desc.type, EdpropTypeFloatRange);
        EXPECT_EQ(desc.floatRange.minimum, c.minimum);
        EXPECT_EQ(desc.floatRange.maximum, c.maximum);
        EXPECT_EQ(desc.floatRange.step, c.step);
    }
    EdpropTypeDesc version;
    InitAvatar3SkinVersionEdpropTypeDesc(&version);
    EXPECT_EQ(version.type, EdpropTypeIntegerRange);
    EXPECT_EQ(version.integerRange.minimum, 0);
    EXPECT_EQ(version.integerRange.maximum, 255);
    EXPECT_EQ(version.integerRange.step, 1);
}

TEST(Avatar3EdpropTypes, Checks)
{
    // The check looks at the value as given, not as rounded: 90.2 is refused though its nearest
    // half step is 90.0, and 89.7 passes though it lies off the grid.
    EXPECT_FALSE(CheckAvatar3OriLimitEdpropValue(floatValue(90.2f)));
    EXPECT_TRUE(CheckAvatar3OriLimitEdpropValue(floatValue(89.7f)));
    EXPECT_TRUE(CheckAvatar3OriLimitEdpropValue(floatValue(-90.0f)));
    EXPECT_FALSE(CheckAvatar3OriLimitEdpropValue(floatValue(-90.5f)));
    EXPECT_TRUE(CheckAvatar3OriFrictionEdpropValue(floatValue(1.0f)));
    EXPECT_FALSE(CheckAvatar3OriFrictionEdpropValue(floatValue(1.01f)));
    EXPECT_TRUE(CheckAvatar3ForceMultiplierEdpropValue(floatValue(5115.0f)));
    EXPECT_FALSE(CheckAvatar3ForceMultiplierEdpropValue(floatValue(-1.0f)));
    EXPECT_TRUE(CheckAvatar3SkinVersionEdpropValue(intValue(255)));
    EXPECT_FALSE(CheckAvatar3SkinVersionEdpropValue(intValue(256)));
    EXPECT_FALSE(CheckAvatar3SkinVersionEdpropValue(intValue(-1)));
}

TEST(Avatar3EdpropTypes, RoundingToTheWire)
{
    // The nearest step wins: 89.7 / 0.5 = 179.4, which becomes 179 steps, or 89.5.
    EXPECT_DOUBLE_EQ(RoundAvatar3OriLimit(89.7), 89.5);
    EXPECT_DOUBLE_EQ(RoundAvatar3OriLimit(-100.0), -90.0);
    EXPECT_DOUBLE_EQ(RoundAvatar3OriFriction(0.994), 0.99);
    // Rounding clamps at 1.27, above the 1.0 that the check accepts, so rounding alone does not
    // hold a friction to its range.
    EXPECT_DOUBLE_EQ(RoundAvatar3OriFriction(2.0), 1.27);
    // 12.4 is 2.48 steps of 5 and goes down to 2; 12.6 is 2.52 steps and goes up to 3.
    EXPECT_DOUBLE_EQ(RoundAvatar3ForceMultiplier(12.4), 10.0);
    EXPECT_DOUBLE_EQ(RoundAvatar3ForceMultiplier(12.6), 15.0);
}

}  // namespace
