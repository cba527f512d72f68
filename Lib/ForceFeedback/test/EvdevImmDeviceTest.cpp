// The evdev device: the conversions of levels, angles and times, the effects it uploads for the
// effect layer's calls, playing and stopping them, and removing every effect when it goes.
#include "ForceFeedback/EvdevImmDevice.h"
#include "ForceFeedback/PiForceFeedback.h"

#include "RecordingEvdevCalls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Runs the evdev device against a recorder that logs opens, uploads, plays, removals and closes as
// lines of text. The fixture installs a device maker, so the process-wide driver is built on the
// recorder; the other tests call the conversions or the device directly. Reading the log with take
// empties it, so an expected list covers the calls since the previous take. In those lists 7 is
// the opened handle and an upload with id -1 asks for a new effect.
RecordingEvdevCalls* gCalls = nullptr;

PiImmDevice* makeDevice()
{
    return NewEvdevImmDevice(gCalls);
}

struct EvdevDriver : ::testing::Test
{
    EvdevDriver()
    {
        // Must be set before the driver is asked for, because the maker runs while the driver is
        // being made.
        gCalls = &calls;
        previous = GetImmDeviceMaker();
        SetImmDeviceMaker(makeDevice);
        driver = GetWin32ImmersionFFDriver()->forceFeedbackDriver();
    }
    ~EvdevDriver() override
    {
        // Goes first: releasing the device still writes to the recorder, and the next test needs a
        // driver made with its own recorder.
        driver->deleteMe();
        SetImmDeviceMaker(previous);
        gCalls = nullptr;
    }

    RecordingEvdevCalls calls;
    ImmDeviceMaker previous = nullptr;
    PiForceFeedbackDriver* driver = nullptr;
};

}  // namespace

TEST(EvdevConversions, LevelsAnglesAndTimes)
{
    // 5000 gives 5000 * 32767 / 10000 = 16383.5, cut to 16383. Inputs past 10000 either way are
    // held at the ends, and the low end is -0x7FFF, not -0x8000.
    const struct
    {
        s32 in;
        s16 out;
    } levels[] = {{10000, 0x7FFF}, {-10000, -0x7FFF}, {5000, 16383}, {0, 0}, {20000, 0x7FFF}, {-20000, -0x7FFF}};
    for (const auto& c : levels)
        EXPECT_EQ(ImmLevelToEvdev(c.in), c.out) << c.in;
    EXPECT_EQ(ImmSaturationToEvdev(10000), 0xFFFF);
    EXPECT_EQ(ImmSaturationToEvdev(-5000), 32767);
    EXPECT_EQ(ImmSaturationToEvdev(30000), 0xFFFF);
    // A full turn of 36000 maps to 65536, which wraps to 0 in 16 bits; -9000 lands on the value of
    // 27000, and 35999 gives 65534.2, cut to 65534.
    const struct
    {
        s64 in;
        u16 out;
    } angles[] = {{0, 0}, {9000, 0x4000}, {18000, 0x8000}, {27000, 0xC000}, {36000, 0}, {-9000, 0xC000}, {35999, 65534}};
    for (const auto& c : angles)
        EXPECT_EQ(ImmAngleToEvdev(c.in), c.out) << c.in;
    EXPECT_EQ(ImmTimeToEvdev(ImmInfinite), 0);  // plays until stopped
    EXPECT_EQ(ImmTimeToEvdev(1500), 1500);
    // More than 16 bits can hold, so the time is capped; wrapping would give 4464.
    EXPECT_EQ(ImmTimeToEvdev(70000), 0xFFFF);
    EXPECT_EQ(ImmTimeToEvdev(-1), 0);
}

TEST_F(EvdevDriver, EffectsBecomeUploadedEvdevEffects)
{
    PiForceFeedbackDamper* damper = driver->newDamper();
    ASSERT_NE(damper, nullptr);
    damper->start();
    damper->stop();
    EXPECT_TRUE(damper->isIdle());  // the status query is not offered
    damper->deleteMe();
    EXPECT_EQ(calls.take(), (Calls{"open", "upload 7 damper id -1 dir 0 len 0 coeff 32767 sat 65535 dead 0 center 0",
                                   "play 7 0 1", "play 7 0 0", "remove 7 0"}));

    PiForceFeedbackConstant* constant = driver->newConstant();
    constant->setPolar(true);
    constant->setPolarValue(90);
    constant->setTimeValue(1.5);
    constant->setLevel1(0.5);
    // Entering Operating makes the first upload, with id -1; the later change passes id 1, so the
    // same effect is updated in place.
    constant->setRunMode(RunModeOperating);
    constant->setLevel1(-1.0);
    constant->changeParameters();
    constant->start();
    PiForceFeedbackPeriodic* sine = driver->newPeriodic();
    sine->setLevel1(0.25);
    sine->setValue2(0.5);  // period 50 ms; the default pair (1, 1) points at 135 degrees
    sine->startEndless();  // not uploaded yet: nothing plays
    sine->setRunMode(RunModeOperating);
    sine->changeParameters();
    EXPECT_EQ(calls.take(), (Calls{"upload 7 constant id -1 dir 16384 len 1500 level 16383",
                                   "upload 7 constant id 1 dir 16384 len 1500 level -32767", "play 7 1 1",
                                   "upload 7 sine id -1 dir 24576 len 0 magnitude 8191 offset 0 period 50 phase 0",
                                   "upload 7 sine id 2 dir 24576 len 0 magnitude 8191 offset 0 period 50 phase 0"}));
    // Effects in Operating are stopped before removal, so the sine gets a stop although it was
    // never played.
    constant->deleteMe();
    sine->deleteMe();
    EXPECT_EQ(calls.take(), (Calls{"play 7 1 0", "remove 7 1", "play 7 2 0", "remove 7 2"}));
}

TEST_F(EvdevDriver, NoDeviceYetMeansNoEffectsAndALaterTry)
{
    // A failed open is tried again by the next factory call, which is why two calls log two opens.
    calls.openResult = -1;
    EXPECT_EQ(driver->newSpring(), nullptr);
    EXPECT_EQ(driver->newRamp(), nullptr);
    EXPECT_EQ(calls.take(), (Calls{"open", "open"}));
    calls.openResult = 7;
    PiForceFeedbackRamp* ramp = driver->newRamp();
    ASSERT_NE(ramp, nullptr);
    // The ramp never entered Operating, so it was not uploaded and there is nothing to remove.
    ramp->deleteMe();
    EXPECT_EQ(calls.take(), (Calls{"open"}));
}

TEST(EvdevImmDevice, EveryUploadedEffectIsRemovedWhenTheDeviceGoes)
{
    RecordingEvdevCalls calls;
    PiImmDevice* device = NewEvdevImmDevice(&calls);
    ASSERT_EQ(device->initialize(nullptr, nullptr, 4, 1), 1);
    const u32 a = device->newEffect(ImmEffectSpring);
    const u32 b = device->newEffect(ImmEffectRamp);
    const u32 c = device->newEffect(ImmEffectConstant);
    // Level 5000 becomes coeff 16383, level 10000 becomes sat 65535, and 100 and -20 go through
    // unscaled as dead and center.
    EXPECT_EQ(device->springInitialize(a, 5000, 10000, 100, 3, ImmPoint{-20, 0}, 1, 1, 1, 0), 1);
    EXPECT_EQ(device->rampInitializePolar(b, 18000, 250, -10000, 10000, nullptr, 0), 1);
    calls.uploadResult = false;
    EXPECT_EQ(device->constantInitialize(c, 1, 0, 100, 10000, nullptr, 0), 0);  // refused: not uploaded
    EXPECT_EQ(device->start(c, 1, 0, 1), 0);
    device->deleteMe();
    EXPECT_EQ(calls.take(), (Calls{"open", "upload 7 spring id -1 dir 0 len 0 coeff 16383 sat 65535 dead 100 center -20",
                                   "upload 7 ramp id -1 dir 32768 len 250 from -32767 to 32767",
                                   "upload 7 constant id -1 dir 16384 len 100 level 32767", "remove 7 0", "remove 7 1",
                                   "close 7"}));
}
