// The gamma controller on a fake display device: the ramps it sets, when it sets none, and the
// ramp put back.
#include "Ren/RenGamma.h"

#include "FakeGammaDevice.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {

class RenGammaTest : public ::testing::Test
{
protected:
    RenGammaTest()
    {
        FakeGammaDevice::Reset();
        RenSetGammaDeviceOpener(&FakeGammaDevice::Open);
    }
    ~RenGammaTest() override { RenSetGammaDeviceOpener(nullptr); }
};

TEST_F(RenGammaTest, RampOfGammaOneIsTheIdentityInSixteenBits)
{
    u16 ramp[RenGammaRampEntries];
    RenGammaController::Ramp(1.0, ramp);
    EXPECT_EQ(ramp[0], 0);
    EXPECT_EQ(ramp[128], 32896);
    EXPECT_EQ(ramp[255], 65535);
    RenGammaController::Ramp(2.0, ramp);
    EXPECT_EQ(ramp[64], 32831);  // sqrt(64 / 255) x 65535 = 32831.69, truncated
}

TEST_F(RenGammaTest, SetsOnceForTheSameGammaAndRestoresTheSavedRamp)
{
    TestLogCapture log(u"Graphics");
    FakeGammaDevice::initial[200] = 1000;  // a display that starts darker than identity
    FakeGammaDevice::current = FakeGammaDevice::initial;
    RenGammaController gamma;
    gamma.apply(1.5);
    ASSERT_EQ(FakeGammaDevice::writes.size(), 1u);
    EXPECT_TRUE(gamma.rampSet());
    EXPECT_TRUE(log.has(u"setting gamma ramp for device 0xd15 succeeded\n"));
    gamma.apply(1.5);
    EXPECT_EQ(FakeGammaDevice::writes.size(), 1u);  // the same gamma sets nothing
    gamma.apply(1.0);
    ASSERT_EQ(FakeGammaDevice::writes.size(), 2u);
    EXPECT_EQ(FakeGammaDevice::current[128], 32896);
    gamma.restore();
    ASSERT_EQ(FakeGammaDevice::writes.size(), 3u);
    EXPECT_EQ(FakeGammaDevice::current, FakeGammaDevice::initial);
    EXPECT_EQ(FakeGammaDevice::opened, 1);
}

TEST_F(RenGammaTest, AUserAdjustedRampIsNeverSet)
{
    TestLogCapture log(u"Graphics");
    for (int i = 0; i < RenGammaRampEntries; ++i) FakeGammaDevice::initial[i] = 65535;  // brighter than any ramp
    FakeGammaDevice::current = FakeGammaDevice::initial;
    RenGammaController gamma;
    gamma.apply(1.0);
    gamma.apply(2.0);
    EXPECT_TRUE(FakeGammaDevice::writes.empty());
    EXPECT_TRUE(log.has(u"we detect user has adjusted gamma him/herself already\n"));
    gamma.restore();
    EXPECT_TRUE(FakeGammaDevice::writes.empty());  // nothing was set, nothing to put back
}

TEST_F(RenGammaTest, DevicesThatCannotAdjust)
{
    TestLogCapture log(u"Graphics");
    FakeGammaDevice::canRead = false;
    {
        RenGammaController gamma;
        gamma.apply(1.2);
        EXPECT_TRUE(log.has(u"device 0xd15 cannot do gamma adjustment\n"));
        EXPECT_TRUE(FakeGammaDevice::writes.empty());
    }
    RenSetGammaDeviceOpener(nullptr);
    RenGammaController none;
    none.apply(1.2);
    EXPECT_TRUE(log.has(u"Cannot create display HDC to set gamma\n"));
}

TEST_F(RenGammaTest, TheProcessControllerRestoresAtExitAndFromTheCrashPath)
{
    RenProcessGamma().apply(1.8);
    EXPECT_EQ(FakeGammaDevice::writes.size(), 1u);
    RenRestoreGamma();
    EXPECT_EQ(FakeGammaDevice::current, FakeGammaDevice::initial);
    RenRestoreGamma();  // twice: nothing more
    EXPECT_EQ(FakeGammaDevice::writes.size(), 2u);
}

}  // namespace
