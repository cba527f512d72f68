// The gamma controller on a fake display device: the ramps it sets, when it sets none, and the
// ramp put back.
#include "Ren/RenGamma.h"

#include "Env/PoxHashingEnvironment.h"
#include "Fid/FidExceptFilter.h"
#include "Os/OsDialog.h"
#include "Ren/PoWglPlatform.h"

#include "FakeGammaDevice.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Drives gamma controllers against a fake display device and checks which ramps reach it. The
// fixture resets the fake and installs its opener before a test body runs, and takes the opener
// away afterwards, when controllers local to the body are already gone. Tests then read the fake's
// static state: the ramp it started with, the current one, the list of writes and the number of
// opens. Some tests build their own controller, while others go through the process-wide one,
// whose state outlives a single test and so has to be restored before the body ends. The last test
// runs the crash path in a child process and judges it by its exit code and stderr.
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

// Entry i is (i / 255)^(1 / gamma) x 65535. At gamma 1 this is i x 257, so 128 gives 32896 and 255
// gives exactly 65535, the largest value a u16 holds.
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
    // The identity holds 200 x 257 = 51400 here, so 1000 is darker and does not count as a user's
    // adjustment. It also makes the starting ramp differ from the identity, so the final
    // comparison can tell a real restore from a mere return to gamma 1.
    FakeGammaDevice::initial[200] = 1000;  // a display that starts darker than identity
    FakeGammaDevice::current = FakeGammaDevice::initial;
    RenGammaController gamma;
    gamma.apply(1.5);
    ASSERT_EQ(FakeGammaDevice::writes.size(), 1u);
    EXPECT_TRUE(gamma.rampSet());
    EXPECT_TRUE(log.has(u"setting gamma ramp for device 0xd15 succeeded\n"));
    gamma.apply(1.5);
    EXPECT_EQ(FakeGammaDevice::writes.size(), 1u);  // the same gamma sets nothing
    // Gamma 1 is written like any other value; it is not a shortcut for restoring, which is the
    // third write below.
    gamma.apply(1.0);
    ASSERT_EQ(FakeGammaDevice::writes.size(), 2u);
    EXPECT_EQ(FakeGammaDevice::current[128], 32896);
    gamma.restore();
    ASSERT_EQ(FakeGammaDevice::writes.size(), 3u);
    EXPECT_EQ(FakeGammaDevice::current, FakeGammaDevice::initial);
    // One open serves all three writes, so the device is kept between calls.
    EXPECT_EQ(FakeGammaDevice::opened, 1);
}

TEST_F(RenGammaTest, AUserAdjustedRampIsNeverSet)
{
    TestLogCapture log(u"Graphics");
    for (int i = 0; i < RenGammaRampEntries; ++i) FakeGammaDevice::initial[i] = 65535;  // brighter than any ramp
    FakeGammaDevice::current = FakeGammaDevice::initial;
    RenGammaController gamma;
    // Two different gammas are tried because a repeated one would be skipped anyway and would
    // prove nothing about the refusal.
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
    // A device that opens but whose ramp cannot be read gets no write: without the saved ramp
    // there would be nothing to restore.
    FakeGammaDevice::canRead = false;
    {
        RenGammaController gamma;
        gamma.apply(1.2);
        EXPECT_TRUE(log.has(u"device 0xd15 cannot do gamma adjustment\n"));
        EXPECT_TRUE(FakeGammaDevice::writes.empty());
    }
    // With the opener removed, a fresh controller fails one step earlier, at opening the display,
    // and logs a different message. A new controller is needed because the first has already dealt
    // with a device.
    RenSetGammaDeviceOpener(nullptr);
    RenGammaController none;
    none.apply(1.2);
    EXPECT_TRUE(log.has(u"Cannot create display HDC to set gamma\n"));
}

TEST_F(RenGammaTest, TheProcessControllerRestoresAtExitAndFromTheCrashPath)
{
    // One write sets the ramp and the first restore makes the second. The repeated restore must
    // add none, since the exit path and the crash path can both reach it.
    RenProcessGamma().apply(1.8);
    EXPECT_EQ(FakeGammaDevice::writes.size(), 1u);
    RenRestoreGamma();
    EXPECT_EQ(FakeGammaDevice::current, FakeGammaDevice::initial);
    RenRestoreGamma();  // twice: nothing more
    EXPECT_EQ(FakeGammaDevice::writes.size(), 2u);
}

TEST_F(RenGammaTest, TheKnobsSetARampOnlyWhileGammaIsOn)
{
    RenGammaController gamma;
    gamma.onGammaKnobs(false, 1.5);
    EXPECT_EQ(FakeGammaDevice::opened, 0);  // off: the display is not even opened
    EXPECT_TRUE(FakeGammaDevice::writes.empty());
    // Gamma 1.0 still causes a write when the knob is on; the switch decides, not whether the ramp
    // would change anything.
    gamma.onGammaKnobs(true, 1.0);
    ASSERT_EQ(FakeGammaDevice::writes.size(), 1u);
    EXPECT_EQ(FakeGammaDevice::current[128], 32896);
    gamma.onGammaKnobs(true, 1.0);
    EXPECT_EQ(FakeGammaDevice::writes.size(), 1u);
    // Changing the fake's starting ramp now must have no effect: the controller saved its copy
    // before the first write. Entry 10 therefore comes back as 2570, not 2000.
    FakeGammaDevice::initial[10] = 2000;  // what the display held before is what comes back
    gamma.onGammaKnobs(false, 1.0);
    ASSERT_EQ(FakeGammaDevice::writes.size(), 2u);
    EXPECT_EQ(FakeGammaDevice::current[10], 10 * 257);
    EXPECT_EQ(FakeGammaDevice::current[128], 128 * 257);
    EXPECT_FALSE(gamma.rampSet());
}

// The subscriber is a plain function without a context argument, so what it receives is kept in
// globals.
PixEnvironment* gSubscribedEnvironment = nullptr;
PixRenGammaKnobListener* gSubscribedListener = nullptr;

bool RecordSubscription(PixEnvironment* environment, PixRenGammaKnobListener* listener)
{
    gSubscribedEnvironment = environment;
    gSubscribedListener = listener;
    return true;
}

TEST_F(RenGammaTest, APlatformGivenAnEnvironmentRegistersTheProcessController)
{
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    EXPECT_FALSE(RenListenToGammaKnobs(henv->environment()));  // no knobs installed
    RenSetGammaKnobSubscriber(&RecordSubscription);
    {
        // The platform is gone before the checks below, which compare recorded pointers and do not
        // call through them.
        PoWglPlatform platform;
        platform.setEnvironment(henv->environment());
        EXPECT_EQ(platform.environment(), henv->environment());
    }
    EXPECT_EQ(gSubscribedEnvironment, henv->environment());
    EXPECT_EQ(gSubscribedListener, static_cast<PixRenGammaKnobListener*>(&RenProcessGamma()));
    // A subscriber is still installed here, so the refusal comes from the null environment alone.
    EXPECT_FALSE(RenListenToGammaKnobs(nullptr));
    // The subscriber is process-wide and the fixture does not reset it, so the test has to.
    RenSetGammaKnobSubscriber(nullptr);
    henv->deleteMe();
}

class CancelDialogs final : public PixOsDialogProvider
{
public:
    // Printing the ramp at the moment the dialog would appear is what exposes the order: a restore
    // done after the question would still show 46431 here.
    OsDialogAnswer show(const char*, const char*, OsDialogButtons) override
    {
        std::fprintf(stderr, "dialog with ramp[128] %d\n", FakeGammaDevice::current[128]);
        return OsDialogAnswer::Cancel;
    }
    bool controlKeyDown() override { return false; }
};

// The fatal path puts the display's ramp back before it asks the user.
void CrashWithARampSet(const std::filesystem::path& folder)
{
    // Runs in the death test's child, so the changed working directory does not affect the test
    // process. A failed chdir aborts, which cannot be mistaken for the expected exit code 7.
    if (chdir(folder.c_str()) != 0)
        std::abort();
    static CancelDialogs dialogs;
    OsSetDialogProvider(&dialogs);
    RenProcessGamma().apply(1.0 / 0.5);  // entry 128 becomes (128 / 255)^0.5 x 65535
    std::fprintf(stderr, "set ramp[128] %d\n", FakeGammaDevice::current[128]);
    // The record is a local of this function and stays alive through the query, which runs before
    // the function exits.
    FidExceptionInfo info{};
    info.code = FidCodeAccessViolation;
    SetExceptionPtrs(&info);
    ExceptionQueryUser(false, nullptr);
    // Code 7 shows that the query returned after Cancel and that the child did not end somewhere
    // inside it.
    std::exit(7);
}

TEST_F(RenGammaTest, TheCrashPathRestoresTheRamp)
{
    // The user id keeps users who share one temporary directory from colliding, and clearing the
    // folder first removes what an interrupted run left behind.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zamta-ren-gamma-" + std::to_string(getuid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The pattern fixes the order of the two lines, 46431 while the ramp is set and then 32896 at
    // the dialog, and lets other output, newlines included, stand between them.
    EXPECT_EXIT(CrashWithARampSet(folder), ::testing::ExitedWithCode(7),
                "set ramp\\[128\\] 46431\n(.|\n)*dialog with ramp\\[128\\] 32896\n");
    std::filesystem::remove_all(folder);
}

}  // namespace
