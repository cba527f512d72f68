// Force feedback over a recording device: the calls, their order and values, the setters'
// conversions, run modes, the lazy device start and the manager's hold on its driver.
#include "ForceFeedback/PiForceFeedback.h"
#include "ForceFeedback/PiImmDevice.h"

#include "RecordingImmDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the effect layer alone: the driver gets a recording device that logs calls as text and
// answers with results the test sets. The fixture installs the maker, gets the process-wide driver
// and puts it in Operating; the tests then act through effects, the driver or a manager and
// compare the log. Reading the log with take empties it, so setup calls are often taken and
// dropped first. The recorders belong to the fixture, and a driver's release of one is seen in its
// deleted count.
RecordingImmDevice* gDevice = nullptr;

PiImmDevice* makeDevice()
{
    return gDevice;
}

using Calls = std::vector<std::string>;

struct ForceFeedback : ::testing::Test
{
    ForceFeedback()
    {
        // Set before the driver is requested, since the maker runs at that moment and the driver
        // keeps the device it got.
        gDevice = &device;
        previous = GetImmDeviceMaker();
        SetImmDeviceMaker(makeDevice);
        win32 = GetWin32ImmersionFFDriver();
        driver = win32->forceFeedbackDriver();
        driver->setRunMode(RunModeOperating);
    }
    ~ForceFeedback() override
    {
        // Destroys whatever driver this member holds, so a test that replaces the driver must
        // leave the live one here.
        driver->deleteMe();
        SetImmDeviceMaker(previous);
        gDevice = nullptr;
    }

    RecordingImmDevice device;
    RecordingImmDevice second;
    ImmDeviceMaker previous = nullptr;
    PixWin32ForceFeedbackDriver* win32 = nullptr;
    PiForceFeedbackDriver* driver = nullptr;
};

// The log of one successful start. The window is null because no window handle is set here, and
// the mode switch follows only a successful initialise.
const Calls DeviceStart = {"CImmMouse::Initialize(instance, null, 4, 1)", "CImmMouse::SwitchToAbsoluteMode(false)"};

// Takes the left side by value, so adding to DeviceStart leaves the constant as it is.
Calls operator+(Calls a, const Calls& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST_F(ForceFeedback, DamperIsInitialisedAtOnceWithLevelTwoFirst)
{
    // The device exists already, but the log shows no start until the first factory call.
    EXPECT_EQ(win32->device(), &device);
    PiForceFeedbackDamper* damper = driver->newDamper();
    ASSERT_NE(damper, nullptr);
    EXPECT_EQ(device.take(), (DeviceStart + Calls{"CImmDamper::CImmDamper()",
                                                  "CImmDamper::Initialize(device, 0, 10000, 0, 3, 1, 1, 0)"}));
    damper->setLevel1(0.5);
    damper->setLevel2(0.25);
    damper->setKind(7);  // unchanged
    damper->changeParameters();
    damper->start();
    damper->stop();
    damper->deleteMe();
    EXPECT_EQ(device.take(), (Calls{"CImmDamper::ChangeParameters(2500, 5000, 0, 1, 1)", "CImmDamper::Start(1, 0, 1)",
                                    "CImmDamper::Stop()", "CImmDamper::~CImmDamper()"}));
    // Once started, the device is not initialised again.
    driver->newAsset()->deleteMe();
    // An asset makes no device calls of its own, so an empty log also proves that no second start
    // took place.
    EXPECT_TRUE(device.take().empty());
}

TEST_F(ForceFeedback, SetterConversions)
{
    // None of these effects enters Operating, yet their changes reach the device; it is the
    // initialise call that waits for that mode.
    PiForceFeedbackSpring* spring = driver->newSpring();
    PiForceFeedbackConstant* constant = driver->newConstant();
    PiForceFeedbackRamp* ramp = driver->newRamp();
    PiForceFeedbackPeriodic* periodic = driver->newPeriodic();
    device.take();

    spring->setPolarValue(2.7);  // truncated, then x10
    spring->setPolar(true);
    spring->setPoint(-3, 4);
    spring->setLevel1(0.12345);  // x10000 truncated: 1234
    spring->changeParameters();
    // The flag picks the call: the polar change sent the angle 20, while this one sends the pair,
    // here -1 and the default 1.
    spring->setPolar(false);
    spring->setPairX(-1.9);  // whole: -1
    spring->setKind(0);      // stored as 1 (the change does not pass it)
    spring->changeParameters();
    constant->setPolarValue(2.7);  // truncated, then x100
    constant->setPolar(true);
    constant->setTimeValue(1.5);  // x1000
    constant->changeParameters();
    // The order of the steps matters: 2.7 * 100 gives 270 here, while the constant effect cuts
    // first and gets 2 * 100 = 200.
    ramp->setPolarValue(2.7);  // x100 truncated
    // -0.0019 * 1000 = -1.9, cut towards zero to -1; a negative time is passed on, not held at 0.
    ramp->setTimeValue(-0.0019);
    ramp->changeParameters();
    // 0.333 * 100 = 33.3, cut to 33. A periodic change does not send the pair; four ImmDefault
    // arguments, 2147483648 each, follow the length.
    periodic->setValue2(0.333);
    periodic->changeParameters();
    // Changes carry the envelope sentinel, where the initialise calls carry none.
    EXPECT_EQ(device.take(), (Calls{
                                 "CImmSpring::ChangeParametersPolar(-3, 4, 1234, 10000, 100, 20)",
                                 "CImmSpring::ChangeParameters(-3, 4, 1234, 10000, 100, -1, 1)",
                                 "CImmConstant::ChangeParametersPolar(200, 1500, 0, sentinel)",
                                 "CImmRamp::ChangeParametersPolar(270, -1, 0, 10000, sentinel)",
                                 "CImmPeriodic::ChangeParameters(0, 33, 1000, 2147483648, 2147483648, 2147483648, "
                                 "2147483648, sentinel)",
                             }));
    spring->deleteMe();
    constant->deleteMe();
    ramp->deleteMe();
    periodic->deleteMe();
}

TEST_F(ForceFeedback, KindZeroToThreeStoredOneUpOthersIgnored)
{
    // The default kind is 3.
    const struct
    {
        // 7 and -1 are ignored and leave the default 3; 2 also ends as 3, but by adding one.
        int set;
        const char* stored;
    } cases[] = {{0, "1"}, {3, "4"}, {7, "3"}, {-1, "3"}, {2, "3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        // A new spring each time, so that an ignored kind shows the default and not the value of
        // the case before.
        PiForceFeedbackSpring* spring = driver->newSpring();
        device.take();
        spring->setKind(c.set);
        spring->setRunMode(RunModeOperating);
        EXPECT_EQ(device.take(), (Calls{std::string("CImmSpring::Initialize(device, 0, 10000, 100, ") + c.stored +
                                        ", 0, 0, 1, 1, 1, 0)"}));
        spring->deleteMe();
    }
}

TEST_F(ForceFeedback, SpringRampAndPeriodicForgetTheirOwnerOnRebootConstantKeepsIt)
{
    PiForceFeedbackSpring* spring = driver->newSpring();
    PiForceFeedbackRamp* ramp = driver->newRamp();
    PiForceFeedbackPeriodic* periodic = driver->newPeriodic();
    PiForceFeedbackConstant* constant = driver->newConstant();
    device.take();
    // Run twice: the first pass initialises all four effects, the second shows which of them still
    // can be.
    const auto cycle = [&] {
        spring->setRunMode(RunModeOperating);
        ramp->setRunMode(RunModeOperating);
        periodic->setRunMode(RunModeOperating);
        constant->setRunMode(RunModeOperating);
    };
    cycle();
    EXPECT_EQ(device.take(), (Calls{
                                 "CImmSpring::Initialize(device, 0, 10000, 100, 3, 0, 0, 1, 1, 1, 0)",
                                 "CImmRamp::InitializePolar(device, 0, 1000, 0, 10000, none, 0)",
                                 "CImmPeriodic::Initialize(device, 0, 100, 1000, 1, 1, 0, 0, none, 0)",
                                 "CImmConstant::Initialize(device, 1, 1, 1000, 0, none, 0)",
                             }));
    // Changed so that the reset can be seen: the later change sends level one as 0, not 5000.
    spring->setLevel1(0.5);
    spring->setRunMode(RunModeReboot);
    // Frozen acts like Reboot here: the ramp is stopped and is not initialised again either.
    ramp->setRunMode(RunModeFrozen);
    periodic->setRunMode(RunModeReboot);
    constant->setRunMode(RunModeReboot);
    // Leaving Operating stops each effect.
    EXPECT_EQ(device.take(), (Calls{"CImmSpring::Stop()", "CImmRamp::Stop()", "CImmPeriodic::Stop()",
                                    "CImmConstant::Stop()"}));
    cycle();
    EXPECT_EQ(device.take(), (Calls{"CImmConstant::Initialize(device, 1, 1, 1000, 0, none, 0)"}));
    EXPECT_EQ(spring->runMode(), RunModeOperating);
    // The reset restored the defaults.
    spring->changeParameters();
    EXPECT_EQ(device.take(), (Calls{"CImmSpring::ChangeParameters(0, 0, 0, 10000, 100, 1, 1)"}));
    spring->deleteMe();
    ramp->deleteMe();
    periodic->deleteMe();
    constant->deleteMe();
    // The effects are back in Operating, so deleting them stops them first; a ramp deleted outside
    // that mode logs only its destructor.
    EXPECT_EQ(device.take(), (Calls{"CImmSpring::Stop()", "CImmSpring::~CImmSpring()", "CImmRamp::Stop()",
                                    "CImmRamp::~CImmRamp()", "CImmPeriodic::Stop()", "CImmPeriodic::~CImmPeriodic()",
                                    "CImmConstant::Stop()", "CImmConstant::~CImmConstant()"}));
}

TEST_F(ForceFeedback, StartArgumentsAndEndlessPeriodic)
{
    PiForceFeedbackSpring* spring = driver->newSpring();
    PiForceFeedbackRamp* ramp = driver->newRamp();
    PiForceFeedbackPeriodic* periodic = driver->newPeriodic();
    device.take();
    spring->start();
    // The ramp passes ImmDefault, 0x80000000 or 2147483648, as its iteration count, where the
    // spring passes 1.
    ramp->start();
    // The start call itself carries no length. The stored 1000 becomes ImmInfinite, 4294967295,
    // and the change that follows sends it.
    periodic->startEndless();
    periodic->changeParameters();
    EXPECT_EQ(device.take(), (Calls{"CImmSpring::Start(1, 0, 1)", "CImmRamp::Start(2147483648, 0, 1)",
                                    "CImmPeriodic::Start(2147483648, 0, 1)",
                                    "CImmPeriodic::ChangeParameters(0, 100, 4294967295, 2147483648, 2147483648, "
                                    "2147483648, 2147483648, sentinel)"}));
    spring->deleteMe();
    ramp->deleteMe();
    periodic->deleteMe();
}

TEST_F(ForceFeedback, IsIdleUnlessTheQuerySaysPlaying)
{
    PiForceFeedbackConstant* constant = driver->newConstant();
    // Idle is false for one pairing only, result 1 with status 1; the -5 case shows that a nonzero
    // result other than 1 still counts as a failed query.
    const struct
    {
        int result;
        u32 status;
        bool idle;
    } cases[] = {{1, 1, false}, {1, 0, true}, {0, 1, true}, {-5, 1, true}};
    for (const auto& c : cases) {
        device.statusResult = c.result;
        device.statusValue = c.status;
        EXPECT_EQ(constant->isIdle(), c.idle) << c.result << " " << c.status;
    }
    constant->deleteMe();
}

TEST_F(ForceFeedback, WithoutADeviceFactoriesAnswerNullAndRetryLater)
{
    device.initializeResult = 0;
    EXPECT_EQ(driver->newSpring(), nullptr);
    EXPECT_EQ(driver->newDamper(), nullptr);
    EXPECT_EQ(driver->newAsset(), nullptr);
    EXPECT_FALSE(win32->initializeDevice());
    // One try for each of the four calls above, the asset's included, and no mode switch after a
    // failure.
    EXPECT_EQ(device.take(), (Calls(4, "CImmMouse::Initialize(instance, null, 4, 1)")));
    device.initializeResult = 1;
    PiForceFeedbackRamp* ramp = driver->newRamp();
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(device.take(), (DeviceStart + Calls{"CImmRamp::CImmRamp()"}));
    ramp->deleteMe();
    EXPECT_EQ(device.take(), (Calls{"CImmRamp::~CImmRamp()"}));
    // Reboot forgets the start: the next effect starts the device again.
    driver->setRunMode(RunModeReboot);
    EXPECT_EQ(driver->runMode(), RunModeReboot);
    driver->newAsset()->deleteMe();
    EXPECT_EQ(device.take(), DeviceStart);
}

TEST_F(ForceFeedback, NoDeviceAtAll)
{
    // The maker is asked while a driver is being made, so the fixture's driver has to go before a
    // null maker can have an effect.
    driver->deleteMe();
    SetImmDeviceMaker(nullptr);
    win32 = GetWin32ImmersionFFDriver();
    driver = win32->forceFeedbackDriver();
    EXPECT_EQ(win32->device(), nullptr);
    EXPECT_FALSE(driver->initializeDevice());
    EXPECT_EQ(driver->newConstant(), nullptr);
}

TEST_F(ForceFeedback, ManagerForwardsAndADestroyedDriverIsNeverHandedOutAgain)
{
    PiForceFeedbackManager* manager = NewForceFeedbackManager();
    EXPECT_EQ(manager->runMode(), RunModeReboot);
    EXPECT_EQ(manager->newSpring(), nullptr);  // no driver
    manager->setDriver(driver);
    manager->setRunMode(RunModeOperating);
    EXPECT_EQ(manager->runMode(), RunModeOperating);
    PiForceFeedbackDamper* damper = manager->newDamper();
    ASSERT_NE(damper, nullptr);
    damper->deleteMe();

    // A second driver destroys the first; the getter then makes a new one.
    gDevice = &second;
    // The living driver keeps the first device; the second goes to the driver that is made after
    // this one is destroyed.
    PixWin32ForceFeedbackDriver* fresh = GetWin32ImmersionFFDriver();
    EXPECT_EQ(fresh->forceFeedbackDriver(), driver);  // still the same while it lives
    manager->setDriver(nullptr);
    EXPECT_EQ(device.deleted, 1);  // the first driver released its device
    fresh = GetWin32ImmersionFFDriver();
    EXPECT_EQ(fresh->device(), &second);
    EXPECT_EQ(fresh->forceFeedbackDriver()->runMode(), RunModeReboot);
    win32 = fresh;
    // The old driver is gone, so the member must name the new one before the fixture's destructor
    // uses it.
    driver = fresh->forceFeedbackDriver();

    // Leaving Operating forgets the driver without destroying it.
    manager->setDriver(driver);
    manager->setRunMode(RunModeReboot);
    EXPECT_EQ(manager->driver(), nullptr);
    EXPECT_EQ(second.deleted, 0);
    // Held again so that deleteMe has a driver it could destroy; the count stays 0 and the fixture
    // destroys the driver later.
    manager->setDriver(driver);
    manager->deleteMe();
    EXPECT_EQ(second.deleted, 0);
}
