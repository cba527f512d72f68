// The driver's force feedback on recording effects: the five effects and their values, off when
// the device cannot make one, the bump from any one touching wheel, the skid from one sliding
// wheel stopping the engine effect, the engine effect following the revolution ratio, the
// start-stop values and the effects stopped for a driver who is not local.
#include "Buggy/BuggyForceFeedback.h"

#include "Buggy/test/BuggyTestForceFeedback.h"
#include "RecordingForceFeedback.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Periodic = BuggyTestPeriodic;
using Manager = BuggyTestForceFeedback;

// Four wheels that ask for neither bump nor skid: on the ground, not sliding, jolt 0.1. A test
// changes one field of one wheel, so any change in the effects comes from that field.
struct Wheels
{
    // Brace order is touches, slides, jolt.
    BuggyFrameWheel w[4] = {{true, false, 0.1}, {true, false, 0.1}, {true, false, 0.1}, {true, false, 0.1}};
};

TEST(BuggyForceFeedbackTest, FiveEffectsWithTheirValuesOrOffWhenOneCannotBeMade)
{
    // This manager makes no periodic effect, so driverGotIn has to report failure and leave the
    // feedback off.
    RecordingForceFeedbackManager noPeriodics;
    BuggyForceFeedback off;
    EXPECT_FALSE(off.driverGotIn(&noPeriodics));
    EXPECT_FALSE(off.on());
    Wheels calm;
    off.frame(calm.w, 2, 0.5, true);  // nothing to drive

    Manager m;
    BuggyForceFeedback ff;
    ASSERT_TRUE(ff.driverGotIn(&m));
    ASSERT_EQ(m.periodics.size(), 3u);
    // Three periodics and two constants make the five effects; the assert also guards the indexing
    // of constants 0 and 1 below.
    ASSERT_EQ(m.constants.constants.size(), 2u);
    // Engine and skid start out differing in slot 1 only, 0.5 against 0.1.
    const double engine[7] = {0.4, 0.5, 1, 0, 1, 0, 0};
    const double skid[7] = {0.4, 0.1, 1, 0, 1, 0, 0};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(m.engine().slots[i], engine[i]) << i;
        EXPECT_EQ(m.skid().slots[i], skid[i]) << i;
    }
    EXPECT_EQ(m.startStop().slots[0], 1.0);
    EXPECT_EQ(m.startStop().slots[2], 5.5);
    EXPECT_EQ(m.engine().mode, RunModeOperating);
    const auto& bump = m.constants.constants[0]->calls;
    ASSERT_GE(bump.size(), 4u);
    EXPECT_EQ(bump[0], (std::pair<std::string, double>{"level", 0.7}));
    EXPECT_EQ(bump[3], (std::pair<std::string, double>{"time", 0.5}));
    // Checked while ff is still alive, so the deletions come from release and not from the
    // destructor.
    ff.release();
    EXPECT_TRUE(m.engine().deleted);
    EXPECT_TRUE(m.constants.constants[1]->deleted);
}

TEST(BuggyForceFeedbackTest, BumpSkidAndEngineByWheel)
{
    for (int w = 0; w < 4; ++w) {
        // A fresh manager for each wheel starts the bump's count at zero; declared before ff, it
        // also outlives it.
        Manager m;
        BuggyForceFeedback ff;
        ASSERT_TRUE(ff.driverGotIn(&m));
        Wheels calm;
        ff.frame(calm.w, 2, 0.5, true);
        EXPECT_TRUE(m.engine().running);
        EXPECT_NEAR(m.engine().slots[0], 0.74, 1e-12);
        EXPECT_NEAR(m.engine().slots[1], 0.475, 1e-12);

        Wheels slide;
        slide.w[w].slides = true;
        ff.frame(slide.w, 2, 0.5, true);
        EXPECT_TRUE(m.skid().running) << w;
        EXPECT_FALSE(m.engine().running) << w;

        Wheels jolt;
        // Negative on purpose: the bump goes by the size of the jolt, so -0.5 triggers it where
        // the calm 0.1 did not.
        jolt.w[w].jolt = -0.5;
        ff.frame(jolt.w, 2, 0.5, true);
        EXPECT_EQ(m.constants.constants[0]->starts, 1) << w;
        // The slide lasted one frame, so the skid has stopped and the engine effect is back.
        EXPECT_FALSE(m.skid().running);
        EXPECT_TRUE(m.engine().running);

        Wheels air;
        for (BuggyFrameWheel& x : air.w)
            x.touches = false;
        air.w[w].jolt = 0.9;
        ff.frame(air.w, 2, 0.5, true);
        // The count is cumulative: still 1 means that the 0.9 jolt added no start.
        EXPECT_EQ(m.constants.constants[0]->starts, 1) << w;  // no bump in the air
        EXPECT_EQ(m.engine().slots[0], 1.0);
        EXPECT_EQ(m.engine().slots[1], 0.25);

        // Same calm wheels and ratio as the first frame; only the last argument differs, and that
        // alone stops the engine effect.
        ff.frame(calm.w, 2, 0.5, false);
        EXPECT_FALSE(m.engine().running);
    }
}

TEST(BuggyForceFeedbackTest, StartStopValuesOnIgnitionAndStop)
{
    Manager m;
    BuggyForceFeedback ff;
    ASSERT_TRUE(ff.driverGotIn(&m));
    Wheels calm;
    ff.frame(calm.w, 0, 0.0, true);
    EXPECT_EQ(m.startStop().starts, 1);
    EXPECT_EQ(m.startStop().slots[0], 0.8);
    EXPECT_FALSE(m.engine().running);
    // Going from 0 to 1 does not start the effect again.
    ff.frame(calm.w, 1, 0.0, true);
    EXPECT_EQ(m.startStop().starts, 1);
    ff.frame(calm.w, 3, 0.0, true);
    EXPECT_EQ(m.startStop().starts, 2);
    // The same effect serves both events: slot 0 held 0.8 after the first start and is rewritten
    // to 0.65 for this one.
    const double stop[5] = {0.65, 0.7, 3.5, 1.0, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m.startStop().slots[i], stop[i]) << i;
}

}  // namespace
