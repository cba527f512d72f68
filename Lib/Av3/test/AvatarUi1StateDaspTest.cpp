// The movement state of the avatar's controls: 7 bytes with speeds on the 1/6168 grid.
#include "Av3/AvatarUi1StateDasp.h"

#include "Edprop/EdpropTypeDesc.h"
#include "Edprop/EdpropValue.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<u8> bytesOf(const AvatarUi1StateDasp& r)
{
    // The filler shows up in the comparison if the marshaller counts a byte it did not write; a
    // zero could pass for padding.
    std::vector<u8> out(256, 0xEE);
    out.resize(AvatarUi1StateDaspMarshal(r, out.data(), 256));
    return out;
}

TEST(AvatarUi1StateDasp, Bytes)
{
    // The highest speed the wire can hold: -10 + 1048575 / 6168, where 1048575 is the largest
    // 20-bit count.
    const double top = 160.0024319066148;
    struct Case
    {
        const char* name;
        AvatarUi1StateDasp state;
        std::vector<u8> bytes;
    };
    // A speed travels as the count (speed + 10) x 6168, so 0.5 becomes 64764 and a speed of 0
    // becomes 61680, not zero. The largest state and step count here, 15 and 63, fill 4 and 6
    // bits; with two 20-bit speeds that makes 50 bits, hence 7 bytes.
    const std::vector<Case> cases = {
        {"moving forward", {1, 5, 0.5, 0.0}, {0x11, 0x43, 0xF3, 0xF0, 0x3C, 0x3C, 0x00}},
        {"range ends", {0, 0, -10.0, top}, {0x00, 0x00, 0x00, 0x03, 0xFF, 0xFF, 0xC0}},
        {"speeds 0", {15, 63, 0.0, 0.0}, {0xFF, 0xC3, 0xC3, 0xC0, 0x3C, 0x3C, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bytesOf(c.state), c.bytes);
        AvatarUi1StateDasp back{};
        unsigned used = 0;
        ASSERT_EQ(AvatarUi1StateDaspDemarshal(c.bytes.data(), 7, &back, &used), Ok);
        EXPECT_EQ(used, 7u);
        EXPECT_EQ(back.movingState, c.state.movingState);
        EXPECT_EQ(back.stepsAfterMovementEvent, c.state.stepsAfterMovementEvent);
        // Rounding to the nearest count is off by at most half a step.
        EXPECT_NEAR(back.movementSpeed, c.state.movementSpeed, 0.5 / 6168);
        EXPECT_NEAR(back.strafingSpeed, c.state.strafingSpeed, 0.5 / 6168);
    }
    AvatarUi1StateDasp low{};
    const u8 ends[] = {0x00, 0x00, 0x00, 0x03, 0xFF, 0xFF, 0xC0};
    unsigned used = 0;
    ASSERT_EQ(AvatarUi1StateDaspDemarshal(ends, sizeof ends, &low, &used), Ok);
    // Count 0 adds nothing to the minimum, so this end comes back exactly.
    EXPECT_EQ(low.movementSpeed, -10.0);
    EXPECT_DOUBLE_EQ(low.strafingSpeed, -10.0 + 1048575.0 / 6168.0);
}

TEST(AvatarUi1StateDasp, SixBytesAreRefused)
{
    // Six bytes hold 48 bits, two fewer than the record needs.
    const u8 wire[] = {0x11, 0x43, 0xF3, 0xF0, 0x3C, 0x3C};
    // The capture has to exist before the call, or the refusal's log line would be missed.
    TestLogCapture log(u"daspc");
    AvatarUi1StateDasp r{};
    unsigned used = 0;
    EXPECT_EQ(AvatarUi1StateDaspDemarshal(wire, sizeof wire, &r, &used), Error);
    EXPECT_FALSE(log.lines.empty());
}

TEST(AvatarUi1StateDasp, TextForms)
{
    AvatarUi1StateDasp r{1, 5, 0.0, -10.0};
    char text[256];
    AvatarUi1StateDaspPrettyPrintToBuffer(text, sizeof text, &r);
    // Sixteen decimals in exponent form give 17 significant digits, enough to recover the same
    // double from the text.
    EXPECT_STREQ(text, "AvatarUi1StateDasp={movingState=1 stepsAfterMovementEvent=5 movementSpeed=0.0000000000000000e+00 "
                       "strafingSpeed=-1.0000000000000000e+01}\n");

    const std::string in = "AvatarUi1StateDasp={movingState=2 movementSpeed=5}";
    AvatarUi1StateDasp parsed{};
    // The return value is the number of characters used, here the whole text. The closing newline
    // that printing adds is not needed, and fields may be left out.
    EXPECT_EQ(AvatarUi1StateDaspPrettyParse(in.data(), static_cast<unsigned>(in.size()), &parsed), in.size());
    EXPECT_EQ(parsed.movingState, 2u);
    EXPECT_EQ(parsed.stepsAfterMovementEvent, 0u);
    EXPECT_EQ(parsed.movementSpeed, 5.0);
    EXPECT_EQ(parsed.strafingSpeed, 0.0);
    // After the wire: 5 is 92520 steps of 1/6168, exactly 5.
    std::vector<u8> b = bytesOf(parsed);
    AvatarUi1StateDasp back{};
    unsigned used = 0;
    ASSERT_EQ(AvatarUi1StateDaspDemarshal(b.data(), 7, &back, &used), Ok);
    EXPECT_NEAR(back.movementSpeed, 5.0, 1e-12);

    TestLogCapture log(u"daspc");
    PoTbuf* out = nullptr;
    // The name lacks its last four letters. The parser wants the exact record name, so it uses no
    // characters, hands back no buffer and logs the text it refused.
    const std::string bad = "AvatarUi1State={}";
    EXPECT_EQ(AvatarUi1StateDasp::daspPrettyParse(&out, bad.data(), static_cast<unsigned>(bad.size())), 0u);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(log.has(u"AvatarUi1StateDasp::daspPrettyParse: cannot parse my state: AvatarUi1State={}\n"));
}

}  // namespace

namespace {

// The controls' tuning types: each descriptor's range and step, and its check at both ends.
TEST(AvatarUi1StateDasp, EditablePropertyTypes)
{
    struct Case
    {
        const char* name;
        void (*init)(EdpropTypeDesc*);
        bool (*check)(const EdpropValue&);
        double minimum, maximum, step;
    };
    // The record's own speed type runs from -10 with the wire's step, while the tuning types start
    // at 0 and divide their range into equal steps: 160 / 1048575 for the speed, 8 / 255 for the
    // jump factor.
    const Case cases[] = {
        {"speed of this record", InitAvatarUi1StateSpeedEdpropTypeDesc, CheckAvatarUi1StateSpeedEdpropValue, -10.0,
         160.0024319066148, 1.0 / 6168},
        {"speed", InitAvatarUi1SpeedEdpropTypeDesc, CheckAvatarUi1SpeedEdpropValue, 0.0, 160.0, 160.0 / 1048575},
        {"slow speed", InitAvatarUi1SlowSpeedEdpropTypeDesc, CheckAvatarUi1SlowSpeedEdpropValue, 0.0, 10.0,
         10.0 / 1048575},
        {"fraction", InitAvatarUi1FractionEdpropTypeDesc, CheckAvatarUi1FractionEdpropValue, 0.0, 1.0, 1.0 / 65535},
        {"turn", InitAvatarUi1TurnEdpropTypeDesc, CheckAvatarUi1TurnEdpropValue, 0.0, 20.0, 20.0 / 65535},
        {"jump factor", InitAvatarUi1JumpFactorEdpropTypeDesc, CheckAvatarUi1JumpFactorEdpropValue, 0.0, 8.0,
         8.0 / 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EdpropTypeDesc desc;
        c.init(&desc);
        EXPECT_EQ(desc.type, EdpropTypeFloatRange);
        // The descriptor stores floats, so the expected doubles are narrowed first;
        // 160.0024319066148 as a double would not equal its float.
        EXPECT_EQ(desc.floatRange.minimum, static_cast<float>(c.minimum));
        EXPECT_EQ(desc.floatRange.maximum, static_cast<float>(c.maximum));
        EXPECT_EQ(desc.floatRange.step, static_cast<float>(c.step));
        EdpropValue v;
        v.type = EdpropTypeFloatRange;
        v.floatRange = static_cast<float>(c.minimum);
        EXPECT_TRUE(c.check(v));
        // Half a unit is far larger than a float's spacing near 160, so the value surely lies
        // outside the range.
        v.floatRange = static_cast<float>(c.minimum) - 0.5f;
        EXPECT_FALSE(c.check(v));
        v.floatRange = static_cast<float>(c.maximum) + 0.5f;
        EXPECT_FALSE(c.check(v));
    }

    EdpropTypeDesc steps;
    InitAvatarUi1StepsEdpropTypeDesc(&steps);
    EXPECT_EQ(steps.type, EdpropTypeIntegerRange);
    EXPECT_EQ(steps.integerRange.minimum, 0);
    // Both ends belong to the range: 60 passes and 61 does not. The record's step count goes up to
    // 63, so each allowed value fits in it.
    EXPECT_EQ(steps.integerRange.maximum, 60);
    EXPECT_EQ(steps.integerRange.step, 1);
    EdpropValue n;
    n.type = EdpropTypeIntegerRange;
    n.integerRange = 60;
    EXPECT_TRUE(CheckAvatarUi1StepsEdpropValue(n));
    n.integerRange = 61;
    EXPECT_FALSE(CheckAvatarUi1StepsEdpropValue(n));
}

}  // namespace
