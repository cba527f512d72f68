// The wheel filter: a quarter of the way to each new delta, and the smaller axis dampened by the
// power a script sets.
#include "Script/PixScriptEngine.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Sui/PoxSuiDefaultInputFilter.h"

#include "MemScriptAssets.h"
#include "SystemScriptEnv.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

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

// The script asset the product ships, loaded the way the filter asks for it: through the engine's
// script assets. It sets a power of 1, so the smaller axis is scaled by the ratio of the two.
TEST(SuiDefaultInputFilter, TheShippedScriptDampensTheSmallerAxis)
{
    SystemScriptEnv scripts;
    VirtualQueue vq;
    MemScriptAssets files(scripts.env, vq.queue());
    std::ifstream in(std::string(ZamtaTestDataDir("Resources/Sui")) + "/defaultInputFilter.zs");
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    files.put(u"Sui/defaultInputFilter.zs", text.str());
    PoxScriptLuaEngine1* engine = NewScriptLuaEngine1();
    engine->setEventQueue(vq.queue());
    engine->setEnvironment(scripts.env);
    engine->setRunMode(RunModeOperating);
    PoxSuiDefaultInputFilter* filter = NewSuiDefaultInputFilter();

    filter->setScriptEngine(engine->myScriptEngine());
    const auto power = [&] {
        return engine->myScriptEngine()->getGlobalWithDefault("defaultInputFilterDampeningPower", ScriptValue(-1.0));
    };
    for (int i = 0; i < 40 && static_cast<double>(power()) < 0.0; ++i)
        vq.advance(0.25);
    ASSERT_TRUE(power().isNumber());
    EXPECT_DOUBLE_EQ(static_cast<double>(power()), 1.0);
    // Smoothed (2.5, 0.5): y becomes 0.5 x |0.5 / 2.5| = 0.1, where undampened it would round to 1.
    SuiWheelDeltaDesc out{};
    filter->filterWheelDelta(delta(10, 2), &out);
    EXPECT_EQ(out.wheelDeltaX, 3);
    EXPECT_EQ(out.wheelDeltaY, 0);
    delete filter;
    engine->deleteMe();
}
