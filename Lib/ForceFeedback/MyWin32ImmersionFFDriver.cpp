/*
 * Implements the force-feedback driver and its effect objects on top of a PiImmDevice. The driver
 * gets its device from the installed maker, initialises it on the first request for an effect and
 * hands out wrappers that hold a device handle and cached parameters. Setters only change the
 * cache; values reach the device through initialise, which runs when a wrapper enters the
 * operating mode, or later through changeParameters. The damper is the exception and is
 * initialised as soon as it is made. Wrappers borrow the driver's device, so they must be deleted
 * before the driver.
 */
#include "ForceFeedback/EvdevImmDevice.h"
#include "ForceFeedback/PiForceFeedback.h"
#include "ForceFeedback/PiImmDevice.h"
#include "ZamtaCore/Heap.h"

#include <atomic>

namespace {

PiImmDevice* makeEvdevDevice()
{
    return NewEvdevImmDevice();
}

// Joysticks and wheels through evdev unless another maker is installed.
std::atomic<ImmDeviceMaker> gDeviceMaker{makeEvdevDevice};

// Conversions of the setters: truncated toward zero into 32 bits.
s32 trunc32(double v)
{
    // Only NaN differs from itself. It is caught first, because converting NaN or an out-of-range
    // double to an integer is undefined in C++; the two limits below cover the rest.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return static_cast<s32>(-2147483647 - 1);
    return static_cast<s32>(v);
}

// Multiplies first and truncates afterwards, so a fraction survives the scaling: 1.5 times 100
// gives 150.
s32 times(double v, double n)
{
    return trunc32(v * n);
}

// Truncates first, so the fraction is lost: 45.5 times 10 gives 450, not 455. The product is
// formed in u32, where overflow wraps instead of being undefined.
s32 wholeTimes(double v, s32 n)
{
    return static_cast<s32>(static_cast<u32>(trunc32(v)) * static_cast<u32>(n));
}

// A level as the device takes it.
s32 level(double v)
{
    // 0.5 becomes 5000. Values outside -1 to 1 are not limited here; the evdev device does that in
    // its own conversion.
    return trunc32(v * 10000.0);
}

// Kinds 0 to 3 are stored as 1 to 4; any other value keeps the stored kind.
void setKindOf(s32* stored, int kind)
{
    if (kind >= 0 && kind <= 3)
        *stored = kind + 1;
}

class MyWin32ImmersionFFDriver;

// What every effect wrapper holds: its device effect object, its owner and its run mode.
struct EffectCore
{
    // Without a device the handle is 0, which the other methods read as no effect. The device
    // pointer is borrowed and never deleted here.
    EffectCore(PiImmDevice* d, ImmEffectKind kind) : device(d), effect(d ? d->newEffect(kind) : 0) {}
    ~EffectCore()
    {
        // Gives the handle back to the device, which must therefore still exist when a wrapper is
        // destroyed.
        if (device && effect)
            device->deleteEffect(effect);
    }
    bool isIdle()
    {
        u32 status = 0;
        if (!device || !effect)
            return true;
        // Busy needs both a successful query and a status of 1. A device that does not answer the
        // query, such as the evdev one, makes its effects read as idle.
        return !(device->getStatus(effect, &status) == 1 && status == 1);
    }
    void start(u32 iterations, u32 flags, u32 c)
    {
        if (device && effect)
            device->start(effect, iterations, flags, c);
    }
    void stop()
    {
        if (device && effect)
            device->stop(effect);
    }

    PiImmDevice* device;
    u32 effect;
    MyWin32ImmersionFFDriver* owner = nullptr;
    RunMode mode = RunModeReboot;
};

// Declared ahead because the driver class is still incomplete here, while switchRunMode needs its
// device. The body follows the class.
PiImmDevice* ownerDevice(MyWin32ImmersionFFDriver* owner);

// Run modes of the spring, ramp, periodic and constant: Operating from Reboot initialises the
// device effect (through the owner's device; without an owner nothing is initialised); any other
// mode stops a playing effect and returns every parameter to its default. forgetOwner: the reset
// also forgets the owner.
template <class Effect, bool forgetOwner>
void switchRunMode(Effect* e, RunMode mode)
{
    EffectCore& core = e->core;
    if (mode == RunModeOperating) {
        if (core.mode == RunModeReboot) {
            // A non-zero handle also proves that there is a device, so initialise may use its
            // pointer unchecked.
            if (core.owner && core.effect)
                e->initialise(ownerDevice(core.owner));
            core.mode = RunModeOperating;
        }
        // A repeated switch to Operating changes nothing; in particular it does not send the
        // parameters again.
        return;
    }
    // The stop comes before the defaults and before the mode changes. The defaults touch only the
    // cached values, so the device keeps its old parameters until the next initialise or
    // changeParameters.
    if (core.mode == RunModeOperating)
        e->stop();
    e->defaults();
    // Without an owner, a later switch to Operating still changes the mode but skips initialise.
    // The constant passes false here and so stays able to initialise again.
    if (forgetOwner)
        core.owner = nullptr;
    core.mode = RunModeReboot;
}

// The polar flag picks which pair of device calls is used, both when initialising and when
// changing; the values of the other form stay cached. The usual order is make, set, switch to
// Operating, start, and after further setters changeParameters.
class MyWin32ImmersionFFSpring final : public PiForceFeedbackSpring
{
public:
    static const char* className() { return "MyWin32ImmersionFFSpring"; }
    explicit MyWin32ImmersionFFSpring(PiImmDevice* d) : core(d, ImmEffectSpring) { defaults(); }
    void defaults()
    {
        polarValue_ = 0;
        pairX_ = 1;
        pairY_ = 1;
        kind_ = 3;
        point_ = {0, 0};
        level1_ = 0.0;
        level2_ = 1.0;
        value3_ = 100;
        polar_ = false;
    }
    void initialise(PiImmDevice* d)
    {
        if (polar_)
            d->springInitializePolar(core.effect, level(level1_), level(level2_), value3_, point_, polarValue_, 1, 0);
        else
            d->springInitialize(core.effect, level(level1_), level(level2_), value3_, kind_, point_, pairX_, pairY_, 1,
                                0);
    }

    // Whole units only, stored times 10: 45.5 and 45.0 both give 450.
    void setPolarValue(double v) override { polarValue_ = wholeTimes(v, 10); }
    void setPairX(double v) override { pairX_ = trunc32(v); }
    void setPairY(double v) override { pairY_ = trunc32(v); }
    void setKind(int kind) override { setKindOf(&kind_, kind); }
    void setPoint(int x, int y) override { point_ = {x, y}; }
    void setLevel1(double v) override { level1_ = v; }
    void setLevel2(double v) override { level2_ = v; }
    void setValue3(int v) override { value3_ = v; }
    void setPolar(bool polar) override { polar_ = polar; }
    // Sends the cached values for an effect the device already knows. The kind is not among them:
    // it goes out only with springInitialize.
    void changeParameters() override
    {
        if (!core.device || !core.effect)
            return;
        if (polar_)
            core.device->springChangeParametersPolar(core.effect, point_, level(level1_), level(level2_), value3_,
                                                     polarValue_);
        else
            core.device->springChangeParameters(core.effect, point_, level(level1_), level(level2_), value3_, pairX_,
                                                pairY_);
    }
    void start() override { core.start(1, 0, 1); }
    void stop() override { core.stop(); }
    bool isIdle() override { return core.isIdle(); }
    void setRunMode(RunMode mode) override { switchRunMode<MyWin32ImmersionFFSpring, true>(this, mode); }
    void deleteMe() override
    {
        // The reset stops an operating effect first; the destructor of core then deletes the
        // device effect.
        setRunMode(RunModeReboot);
        delete this;
    }
    RunMode runMode() override { return core.mode; }

    // Public because switchRunMode and the driver's make reach into it from outside the class.
    EffectCore core;

private:
    s32 polarValue_, pairX_, pairY_, kind_;
    ImmPoint point_;
    double level1_, level2_;
    s32 value3_;
    bool polar_;
};

// Moves between two levels over a time. It has only a polar direction, so there is no flag to
// choose a form.
class MyWin32ImmersionFFRamp final : public PiForceFeedbackRamp
{
public:
    static const char* className() { return "MyWin32ImmersionFFRamp"; }
    explicit MyWin32ImmersionFFRamp(PiImmDevice* d) : core(d, ImmEffectRamp) { defaults(); }
    void defaults()
    {
        level1_ = 0.0;
        level2_ = 1.0;
        time_ = 1000;
        polarValue_ = 0;
    }
    void initialise(PiImmDevice* d)
    {
        d->rampInitializePolar(core.effect, polarValue_, time_, level(level1_), level(level2_), nullptr, 0);
    }

    void setLevel1(double v) override { level1_ = v; }
    void setLevel2(double v) override { level2_ = v; }
    // Scaled by 1000, and the evdev device reads the result as milliseconds: 1.5 plays for 1500
    // ms, and anything above 65.535 is cut to that device's limit.
    void setTimeValue(double v) override { time_ = times(v, 1000.0); }
    // Fractions count here: 45.5 is stored as 4550 hundredths of a degree.
    void setPolarValue(double v) override { polarValue_ = times(v, 100.0); }
    void changeParameters() override
    {
        if (core.device && core.effect)
            core.device->rampChangeParametersPolar(core.effect, polarValue_, time_, level(level1_), level(level2_),
                                                   ImmEnvelopeSentinel());
    }
    // The evdev device turns the default iteration count into one play.
    void start() override { core.start(ImmDefault, 0, 1); }
    void stop() override { core.stop(); }
    void deleteMe() override
    {
        setRunMode(RunModeReboot);
        delete this;
    }
    void setRunMode(RunMode mode) override { switchRunMode<MyWin32ImmersionFFRamp, true>(this, mode); }
    RunMode runMode() override { return core.mode; }

    EffectCore core;

private:
    double level1_, level2_;
    s32 time_, polarValue_;
};

// A repeating force. The evdev device plays it as a sine with level1 as magnitude, value2 as
// period, value3 as length, level2 as offset and value4 as phase.
class MyWin32ImmersionFFPeriodic final : public PiForceFeedbackPeriodic
{
public:
    static const char* className() { return "MyWin32ImmersionFFPeriodic"; }
    explicit MyWin32ImmersionFFPeriodic(PiImmDevice* d) : core(d, ImmEffectPeriodic) { defaults(); }
    void defaults()
    {
        level1_ = 0.0;
        value2_ = 100;
        value3_ = 1000;
        pairX_ = 1;
        pairY_ = 1;
        level2_ = 0.0;
        value4_ = 0;
    }
    void initialise(PiImmDevice* d)
    {
        d->periodicInitialize(core.effect, level(level1_), value2_, value3_, pairX_, pairY_, level(level2_), value4_,
                              nullptr, 0);
    }

    void setLevel1(double v) override { level1_ = v; }
    // Scaled by 100 and not by 1000 like the time of the ramp: 2.5 is stored as 250, which the
    // evdev device reads as 250 ms.
    void setValue2(double v) override { value2_ = static_cast<u32>(times(v, 100.0)); }
    void setValue3(double v) override { value3_ = static_cast<u32>(times(v, 100.0)); }
    void setPairX(double v) override { pairX_ = trunc32(v); }
    void setPairY(double v) override { pairY_ = trunc32(v); }
    void setLevel2(double v) override { level2_ = v; }
    void setValue4(double v) override { value4_ = times(v, 100.0); }
    void changeParameters() override
    {
        // Only the magnitude, value2 and value3 are sent. The pair, level2 and value4 go out as
        // defaults here, so new values for them reach the device only through initialise.
        if (core.device && core.effect)
            core.device->periodicChangeParameters(core.effect, level(level1_), value2_, value3_, ImmDefault, ImmDefault,
                                                  ImmDefault, ImmDefault, ImmEnvelopeSentinel());
    }
    void start() override { core.start(ImmDefault, 0, 1); }
    void startEndless() override
    {
        value3_ = ImmInfinite;
        start();
    }
    void stop() override { core.stop(); }
    bool isIdle() override { return core.isIdle(); }
    void deleteMe() override
    {
        setRunMode(RunModeReboot);
        delete this;
    }
    void setRunMode(RunMode mode) override { switchRunMode<MyWin32ImmersionFFPeriodic, true>(this, mode); }
    RunMode runMode() override { return core.mode; }

    EffectCore core;

private:
    double level1_;
    u32 value2_, value3_;
    s32 pairX_, pairY_;
    double level2_;
    s32 value4_;
};

// One steady level for a given time, with its direction given either as a pair or as an angle. Its
// reset differs from the spring, ramp and periodic in keeping the owner.
class MyWin32ImmersionFFConstant final : public PiForceFeedbackConstant
{
public:
    static const char* className() { return "MyWin32ImmersionFFConstant"; }
    explicit MyWin32ImmersionFFConstant(PiImmDevice* d) : core(d, ImmEffectConstant) { defaults(); }
    void defaults()
    {
        level1_ = 0.0;
        // A quarter turn in hundredths of a degree. It has no effect until setPolar(true), as the
        // pair form is the default.
        polarValue_ = 9000;
        pairX_ = 1;
        pairY_ = 1;
        time_ = 1000;
        polar_ = false;
    }
    void initialise(PiImmDevice* d)
    {
        if (polar_)
            d->constantInitializePolar(core.effect, polarValue_, time_, level(level1_), nullptr, 0);
        else
            d->constantInitialize(core.effect, pairX_, pairY_, time_, level(level1_), nullptr, 0);
    }

    void setLevel1(double v) override { level1_ = v; }
    // Whole degrees only: 45.5 gives 4500, where the ramp would store 4550.
    void setPolarValue(double v) override { polarValue_ = wholeTimes(v, 100); }
    void setPairX(double v) override { pairX_ = trunc32(v); }
    void setPairY(double v) override { pairY_ = trunc32(v); }
    void setTimeValue(double v) override { time_ = times(v, 1000.0); }
    void setPolar(bool polar) override { polar_ = polar; }
    void changeParameters() override
    {
        if (!core.device || !core.effect)
            return;
        // Both branches use the cached time and level. Switching the flag between two calls
        // changes the direction source without touching the other form's values.
        if (polar_)
            core.device->constantChangeParametersPolar(core.effect, polarValue_, time_, level(level1_),
                                                       ImmEnvelopeSentinel());
        else
            core.device->constantChangeParameters(core.effect, pairX_, pairY_, time_, level(level1_),
                                                  ImmEnvelopeSentinel());
    }
    void start() override { core.start(ImmDefault, 0, 1); }
    void stop() override { core.stop(); }
    bool isIdle() override { return core.isIdle(); }
    void deleteMe() override
    {
        // Although the reset keeps the owner, nothing uses it afterwards: the object is freed at
        // once, and core gives the handle back.
        setRunMode(RunModeReboot);
        delete this;
    }
    // The constant keeps its owner on a reset and is initialised again on the next Operating.
    void setRunMode(RunMode mode) override { switchRunMode<MyWin32ImmersionFFConstant, false>(this, mode); }
    RunMode runMode() override { return core.mode; }

    EffectCore core;

private:
    double level1_;
    s32 polarValue_, pairX_, pairY_, time_;
    bool polar_;
};

// Has no run mode and no reset: the driver initialises it with the default values when it is made,
// so every later setter needs changeParameters to be felt.
class MyWin32ImmersionFFDamper final : public PiForceFeedbackDamper
{
public:
    static const char* className() { return "MyWin32ImmersionFFDamper"; }
    explicit MyWin32ImmersionFFDamper(PiImmDevice* d) : core(d, ImmEffectDamper) {}
    // The device damper takes level2 before level1.
    void initialise(PiImmDevice* d)
    {
        // Tested here because newDamper calls this without looking at the handle, unlike
        // switchRunMode, which checks before it initialises.
        if (core.effect)
            d->damperInitialize(core.effect, level(level2_), level(level1_), level(level3_), kind_, pairX_, pairY_, 0);
    }

    void setLevel1(double v) override { level1_ = v; }
    void setLevel2(double v) override { level2_ = v; }
    void setLevel3(double v) override { level3_ = v; }
    void setPairX(double v) override { pairX_ = trunc32(v); }
    void setPairY(double v) override { pairY_ = trunc32(v); }
    void setKind(int kind) override { setKindOf(&kind_, kind); }
    void changeParameters() override
    {
        // Level2 goes first here as well. The kind is left out, so a kind set after creation is
        // stored but not sent.
        if (core.device && core.effect)
            core.device->damperChangeParameters(core.effect, level(level2_), level(level1_), level(level3_), pairX_,
                                                pairY_);
    }
    void start() override { core.start(1, 0, 1); }
    void stop() override { core.stop(); }
    bool isIdle() override { return core.isIdle(); }
    // No explicit stop is sent; deleting the handle in the destructor of core takes the effect off
    // the device.
    void deleteMe() override { delete this; }

    EffectCore core;

private:
    double level1_ = 1.0, level2_ = 0.0, level3_ = 0.0;
    s32 pairX_ = 1, pairY_ = 1, kind_ = 3;
};

// Holds no device effect: loading always reports failure and the other controls do nothing. Only
// the run mode is kept, so callers can treat it like the other effects.
class MyWin32ImmersionFFAsset final : public PiForceFeedbackAsset
{
public:
    bool loadAsset(const void*) override { return false; }
    void setAssetValue(double) override {}
    void start() override {}
    void stop() override {}
    void deleteMe() override
    {
        setRunMode(RunModeReboot);
        delete this;
    }
    void setRunMode(RunMode mode) override
    {
        if (mode == RunModeOperating) {
            if (mode_ == RunModeReboot)
                mode_ = RunModeOperating;
            return;
        }
        if (mode_ == RunModeOperating)
            stop();
        mode_ = RunModeReboot;
    }
    RunMode runMode() override { return mode_; }

private:
    RunMode mode_ = RunModeReboot;
};

// The single driver, made by the getter and cleared again by the driver's own deleteMe.
MyWin32ImmersionFFDriver* gDriver = nullptr;

class MyWin32ImmersionFFDriver final : public PixWin32ForceFeedbackDriver, public PiForceFeedbackDriver
{
public:
    MyWin32ImmersionFFDriver()
    {
        // The maker is read once, at construction, so installing another one affects the next
        // driver and not this one. A null maker leaves no device, and every request for an effect
        // then returns null.
        const ImmDeviceMaker maker = gDeviceMaker.load();
        device_ = maker ? maker() : nullptr;
    }

    // PixWin32ForceFeedbackDriver
    PiForceFeedbackDriver* forceFeedbackDriver() override { return this; }
    void setInstance(void* instance) override { instance_ = instance; }
    void setWindowHandle(void* window) override { window_ = window; }
    PiImmDevice* device() override { return device_; }

    bool initializeDevice() override
    {
        // Success is remembered and a failure is not, so each new request tries the device again
        // until it answers. The instance and window are passed along at that moment, so they have
        // to be set before the first effect is requested.
        if (initialised_)
            return true;
        if (device_ && device_->initialize(instance_, window_, 4, 1) == 1) {
            initialised_ = true;
            // Sent after the initialisation and not before it, once per successful initialisation.
            setAbsoluteMode(false);
        }
        return initialised_;
    }

    // Both faces: destroys the driver; the getter makes a new one next time.
    void deleteMe() override
    {
        setRunMode(RunModeReboot);
        if (device_)
            device_->deleteMe();
        // Cleared before the object goes, otherwise the getter would hand out a freed driver.
        if (gDriver == this)
            gDriver = nullptr;
        delete this;
    }

    // PiForceFeedbackDriver
    void setUiWindow(PiUiWindow* window) override { uiWindow_ = window; }
    PiForceFeedbackSpring* newSpring() override { return make<MyWin32ImmersionFFSpring>(); }
    PiForceFeedbackAsset* newAsset() override
    {
        // Does not use make, because an asset has no core to receive a device or an owner. It
        // still requires a working device.
        return initializeDevice() ? ZAMTA_NEW(MyWin32ImmersionFFAsset)() : nullptr;
    }
    PiForceFeedbackRamp* newRamp() override { return make<MyWin32ImmersionFFRamp>(); }
    PiForceFeedbackPeriodic* newPeriodic() override { return make<MyWin32ImmersionFFPeriodic>(); }
    PiForceFeedbackConstant* newConstant() override { return make<MyWin32ImmersionFFConstant>(); }
    PiForceFeedbackDamper* newDamper() override
    {
        MyWin32ImmersionFFDamper* damper = make<MyWin32ImmersionFFDamper>();
        // Initialising needs no null test on the device: make returns an object only after
        // initializeDevice has succeeded, which takes a device.
        if (damper)
            damper->initialise(device_);
        return damper;
    }
    void setAbsoluteMode(bool absolute) override
    {
        if (device_)
            device_->switchToAbsoluteMode(absolute);
    }
    // The reset clears the windows and the initialised flag but keeps the device itself. The next
    // request for an effect initialises it again; the evdev device then finds its descriptor still
    // open and reports success.
    void setRunMode(RunMode mode) override
    {
        if (mode == RunModeOperating) {
            if (runMode_ == RunModeReboot)
                runMode_ = RunModeOperating;
            return;
        }
        uiWindow_ = nullptr;
        instance_ = nullptr;
        window_ = nullptr;
        initialised_ = false;
        runMode_ = RunModeReboot;
    }
    RunMode runMode() override { return runMode_; }

private:
    // Private, so the driver cannot sit on the stack or be deleted from outside; deleteMe is the
    // way to end it.
    ~MyWin32ImmersionFFDriver() = default;

    template <class Effect>
    Effect* make()
    {
        if (!initializeDevice())
            return nullptr;
        // The allocation tag carries the class name of the effect, which is why each class made
        // here has a static className. The result is returned even if the device gave handle 0;
        // such an object accepts calls but plays nothing.
        Effect* e = new (AllocTag{__FILE__, __LINE__, Effect::className(), SystemNew, false}) Effect(device_);
        // Without an owner, switchRunMode would never initialise the device effect. It is set
        // after construction, so the constructors cannot rely on it.
        e->core.owner = this;
        return e;
    }

    RunMode runMode_ = RunModeReboot;
    PiUiWindow* uiWindow_ = nullptr;
    void* instance_ = nullptr;
    void* window_ = nullptr;
    bool initialised_ = false;
    PiImmDevice* device_ = nullptr;
};

PiImmDevice* ownerDevice(MyWin32ImmersionFFDriver* owner)
{
    return static_cast<PixWin32ForceFeedbackDriver*>(owner)->device();
}

}  // namespace

// Call this before the first GetWin32ImmersionFFDriver to affect that driver; an existing one
// keeps its device. Null is accepted and yields a driver without a device.
void SetImmDeviceMaker(ImmDeviceMaker maker)
{
    gDeviceMaker.store(maker);
}

ImmDeviceMaker GetImmDeviceMaker()
{
    return gDeviceMaker.load();
}

PixWin32ForceFeedbackDriver* GetWin32ImmersionFFDriver()
{
    // Made on first use and shared by later callers. After deleteMe the next call builds a new
    // driver with the maker installed by then, so pointers obtained earlier must not be kept.
    if (!gDriver)
        gDriver = ZAMTA_NEW_LEAKY(MyWin32ImmersionFFDriver)();
    return gDriver;
}
