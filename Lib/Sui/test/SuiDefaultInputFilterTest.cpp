// The wheel filter: a quarter of the way to each new delta, and the smaller axis dampened by the
// power a script sets.
#include "Script/PixScriptEngine.h"
#include "Sui/PoxSuiDefaultInputFilter.h"

#include "SystemScriptEnv.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

SuiWheelDeltaDesc delta(s32 x, s32 y)
{
    return SuiWheelDeltaDesc{77, x, y};
}

}  // namespace

TEST(SuiDefaultInputFilter, ApproachesARepeatedDeltaByQuarters)
{
    PoxSuiDefaultInputFilter* filter = NewSuiDefaultInputFilter();
    // Smoothed x: 25, 43.75, 57.8125, 68.359375 (each a quarter of the way to 100).
    const s32 expected[] = {25, 44, 58, 68};
    for (s32 want : expected) {
        SuiWheelDeltaDesc out{5, 0, 0};
        EXPECT_TRUE(filter->filterWheelDelta(delta(100, 0), &out));
        EXPECT_EQ(out.wheelDeltaX, want);
        EXPECT_EQ(out.wheelDeltaY, 0);
        EXPECT_EQ(out.uiStep, 5u);  // left as it was
    }
    delete filter;
}

TEST(SuiDefaultInputFilter, WithoutAPowerNothingIsDampened)
{
    PoxSuiDefaultInputFilter* filter = NewSuiDefaultInputFilter();
    SuiWheelDeltaDesc out{};
    filter->filterWheelDelta(delta(10, 2), &out);
    EXPECT_EQ(out.wheelDeltaX, 3);  // floor(2.5 + 0.5)
    EXPECT_EQ(out.wheelDeltaY, 1);  // floor(0.5 + 0.5)
    delete filter;
}

TEST(SuiDefaultInputFilter, ScriptPowerDampensTheSmallerAxis)
{
    SystemScriptEnv scripts;
    PixScriptEngine* engine = scripts.system->myScriptEngine();
    const char* text = "defaultInputFilterDampeningPower = 1";
    ASSERT_EQ(engine->runBuffer(text, static_cast<int>(std::strlen(text)), "power"), 0);
    PoxSuiDefaultInputFilter* filter = NewSuiDefaultInputFilter();
    filter->setScriptEngine(engine);

    SuiWheelDeltaDesc out{};
    // Smoothed (2.5, 0.5); y becomes 0.5 x |0.5 / 2.5| = 0.1.
    filter->filterWheelDelta(delta(10, 2), &out);
    EXPECT_EQ(out.wheelDeltaX, 3);
    EXPECT_EQ(out.wheelDeltaY, 0);
    // The dampened value is not stored: the next smoothing starts from 0.5.
    filter->filterWheelDelta(delta(0, 4), &out);  // one input zero: no dampening
    EXPECT_EQ(out.wheelDeltaX, 2);                 // 1.875
    EXPECT_EQ(out.wheelDeltaY, 1);                 // (1.5 + 4) / 4 = 1.375
    filter->filterWheelDelta(delta(1, 8), &out);
    // x = (3 x 1.875 + 1) / 4 = 1.65625; y = (3 x 1.375 + 8) / 4 = 3.03125; x x |x / y| = 0.905
    EXPECT_EQ(out.wheelDeltaX, 1);
    EXPECT_EQ(out.wheelDeltaY, 3);
    delete filter;
}
