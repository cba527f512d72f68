// Force feedback: effects (spring, ramp, periodic, constant, damper and a stub asset) made by one
// process-wide driver over a force-feedback device, and a manager that holds a driver.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

// Abstract interfaces, so callers hold pointers that come from the driver's or manager's
// factories. Setters store converted values, changeParameters sends them to the effect's object on
// the device, and start and stop play it. Spring, ramp, periodic and constant effects are
// initialised on the device when their run mode enters Operating; on the evdev device a start
// before that plays nothing. The driver starts the device lazily, on the first factory call.
class PiImmDevice;
class PiUiWindow;

class PiForceFeedbackSpring
{
public:
    // The value is cut to a whole number and then multiplied by 10, so 2.7 is sent as 20; it is
    // sent only while setPolar is on.
    virtual void setPolarValue(double v) = 0;
    virtual void setPairX(double v) = 0;
    virtual void setPairY(double v) = 0;
    // Kinds 0 to 3 are stored one higher, so 3 becomes 4; other numbers leave the stored kind as
    // it was. The kind goes out with the initialise call, not with changeParameters.
    virtual void setKind(int kind) = 0;
    virtual void setPoint(int x, int y) = 0;
    virtual void setLevel1(double v) = 0;
    virtual void setLevel2(double v) = 0;
    virtual void setValue3(int v) = 0;
    virtual void setPolar(bool polar) = 0;
    virtual void changeParameters() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isIdle() = 0;
    // Going from Operating to Reboot stops the effect, restores the default values and drops the
    // owner, so a second entry into Operating does not initialise it again.
    virtual void setRunMode(RunMode mode) = 0;
    virtual void deleteMe() = 0;
    virtual RunMode runMode() = 0;

protected:
    // Protected and not virtual, so a delete through this interface does not compile and deleteMe
    // is the way to release an effect.
    ~PiForceFeedbackSpring() = default;
};

class PiForceFeedbackRamp
{
public:
    virtual void setLevel1(double v) = 0;
    virtual void setLevel2(double v) = 0;
    virtual void setTimeValue(double v) = 0;
    virtual void setPolarValue(double v) = 0;
    virtual void changeParameters() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void deleteMe() = 0;
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() = 0;

protected:
    ~PiForceFeedbackRamp() = default;
};

class PiForceFeedbackPeriodic
{
public:
    virtual void setLevel1(double v) = 0;
    virtual void setValue2(double v) = 0;
    virtual void setValue3(double v) = 0;
    virtual void setPairX(double v) = 0;
    virtual void setPairY(double v) = 0;
    virtual void setLevel2(double v) = 0;
    virtual void setValue4(double v) = 0;
    virtual void changeParameters() = 0;
    virtual void start() = 0;
    // Also turns the stored length into ImmInfinite, which reaches the device with the next
    // initialise or change.
    virtual void startEndless() = 0;
    virtual void stop() = 0;
    virtual bool isIdle() = 0;
    virtual void deleteMe() = 0;
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() = 0;

protected:
    ~PiForceFeedbackPeriodic() = default;
};

class PiForceFeedbackConstant
{
public:
    virtual void setLevel1(double v) = 0;
    virtual void setPolarValue(double v) = 0;
    virtual void setPairX(double v) = 0;
    virtual void setPairY(double v) = 0;
    virtual void setTimeValue(double v) = 0;
    virtual void setPolar(bool polar) = 0;
    virtual void changeParameters() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isIdle() = 0;
    virtual void deleteMe() = 0;
    // Unlike the spring, this effect keeps its owner through Reboot and is initialised again on
    // the next entry into Operating.
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() = 0;

protected:
    ~PiForceFeedbackConstant() = default;
};

// Has no run mode: newDamper initialises it on the device at once, with the default values.
class PiForceFeedbackDamper
{
public:
    virtual void setLevel1(double v) = 0;
    virtual void setLevel2(double v) = 0;
    virtual void setLevel3(double v) = 0;
    virtual void setPairX(double v) = 0;
    virtual void setPairY(double v) = 0;
    virtual void setKind(int kind) = 0;
    virtual void changeParameters() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isIdle() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PiForceFeedbackDamper() = default;
};

// An asset effect: loading always fails and nothing plays.
class PiForceFeedbackAsset
{
public:
    virtual bool loadAsset(const void* asset) = 0;
    virtual void setAssetValue(double value) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void deleteMe() = 0;
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() = 0;

protected:
    ~PiForceFeedbackAsset() = default;
};

// Effect factories answer null while the device cannot be initialised.
class PiForceFeedbackDriver
{
public:
    virtual void setUiWindow(PiUiWindow* window) = 0;
    virtual PiForceFeedbackSpring* newSpring() = 0;
    virtual PiForceFeedbackAsset* newAsset() = 0;
    virtual PiForceFeedbackRamp* newRamp() = 0;
    virtual PiForceFeedbackPeriodic* newPeriodic() = 0;
    virtual PiForceFeedbackConstant* newConstant() = 0;
    virtual PiForceFeedbackDamper* newDamper() = 0;
    // A failed try is not remembered, so the next call tries again; after a success the device is
    // not initialised a second time until Reboot.
    virtual bool initializeDevice() = 0;
    virtual void setAbsoluteMode(bool absolute) = 0;
    // Destroys the driver; the process-wide getter then makes a new one.
    virtual void deleteMe() = 0;
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() = 0;

protected:
    ~PiForceFeedbackDriver() = default;
};

// The start-up face of the driver.
class PixWin32ForceFeedbackDriver
{
public:
    virtual PiForceFeedbackDriver* forceFeedbackDriver() = 0;
    virtual void setInstance(void* instance) = 0;
    virtual void setWindowHandle(void* window) = 0;
    virtual bool initializeDevice() = 0;
    // Null when the driver was made with no device maker installed; a device can be returned here
    // before it has been initialised.
    virtual PiImmDevice* device() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixWin32ForceFeedbackDriver() = default;
};

class PiForceFeedbackManager
{
public:
    // Destroys the driver held before.
    virtual void setDriver(PiForceFeedbackDriver* driver) = 0;
    // Null once the manager has left Operating, which forgets the driver without destroying it;
    // the factories below then answer null.
    virtual PiForceFeedbackDriver* driver() = 0;
    virtual PiForceFeedbackSpring* newSpring() = 0;
    virtual PiForceFeedbackAsset* newAsset() = 0;
    virtual PiForceFeedbackRamp* newRamp() = 0;
    virtual PiForceFeedbackPeriodic* newPeriodic() = 0;
    virtual PiForceFeedbackConstant* newConstant() = 0;
    virtual PiForceFeedbackDamper* newDamper() = 0;
    // Frees the manager; the held driver is not destroyed.
    virtual void deleteMe() = 0;
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() = 0;

protected:
    ~PiForceFeedbackManager() = default;
};

// The process's driver, made on first use and after its deleteMe.
PixWin32ForceFeedbackDriver* GetWin32ImmersionFFDriver();
// The new manager holds no driver and is in Reboot; the caller releases it with deleteMe.
PiForceFeedbackManager* NewForceFeedbackManager();
