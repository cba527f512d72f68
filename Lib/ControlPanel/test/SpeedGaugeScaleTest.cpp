// The speed gauge's level positions and arrow step for scales of 2 to 10 levels, counts outside
// that range clamped with a log line, and the fade after the quiet time.
#include "ControlPanel/SpeedGaugeScale.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> Levels(const SpeedGaugeScale& s)
{
    return std::vector<int>(s.levelY.begin(), s.levelY.begin() + s.count);
}

TEST(SpeedGaugeScale, LevelsAndArrowStep)
{
    struct Case
    {
        int count, height;
        std::vector<int> levels;
        int step;
    };
    const Case cases[] = {
        // Spacing (100 - 17) / 2 = 41, step 41 / 3 = 13.
        {3, 100, {83, 42, 1}, 13},
        // Spacing 83 / 9 = 9, step 3.
        {10, 100, {83, 74, 65, 56, 47, 38, 29, 20, 11, 2}, 3},
        {2, 100, {83, 0}, 27},
        // Spacing 83 / 5 = 16, step 5.
        {6, 100, {83, 67, 51, 35, 19, 3}, 5},
        // A small window: spacing 3, the step stays at least 3.
        {4, 26, {9, 6, 3, 0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        TestLogCapture log(u"ControlPanel");
        const SpeedGaugeScale s = SpeedGaugeScaleFor(c.count, c.height);
        EXPECT_EQ(c.count, s.count);
        EXPECT_EQ(c.levels, Levels(s));
        EXPECT_EQ(c.step, s.arrowStep);
        EXPECT_TRUE(log.lines.empty());
    }
}

TEST(SpeedGaugeScale, CountsOutsideTwoToTenAreClampedWithALogLine)
{
    struct Case
    {
        int count, clamped;
        const char16_t* line;
    };
    const Case cases[] = {
        {1, 2, u"Speed control panel with 1 levels uses 2\n"},
        {0, 2, u"Speed control panel with 0 levels uses 2\n"},
        {12, 10, u"Speed control panel with 12 levels uses 10\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        TestLogCapture log(u"ControlPanel");
        const SpeedGaugeScale s = SpeedGaugeScaleFor(c.count, 100);
        EXPECT_EQ(c.clamped, s.count);
        EXPECT_TRUE(log.has(c.line));
        EXPECT_EQ(SpeedGaugeScaleFor(c.clamped, 100).levelY, s.levelY);
    }
}

TEST(SpeedGaugeScale, FadesAfterTheDelayAndHidesAfterTheDuration)
{
    // Delay 7 s and duration 8 s at 30 steps a second.
    struct Case
    {
        int elapsed, translucency;
    };
    const Case cases[] = {
        {0, 255}, {210, 255}, {211, 255 - 1}, {330, 128}, {449, 255 - 253}, {450, 0}, {451, SpeedGaugeHidden},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        EXPECT_EQ(c.translucency, SpeedGaugeTranslucency(c.elapsed, 210, 240));
    }
}

}  // namespace
