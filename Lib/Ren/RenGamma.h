// The display's gamma: a ramp of 256 entries per colour channel set on the display device when the
// user turns gamma correction on, and the ramp found there put back when it is turned off, at a
// normal exit and from the crash path.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;

constexpr int RenGammaRampEntries = 256;

// Told whether gamma correction is on and its value: at once, then after every change of the
// performance knobs.
class PixRenGammaKnobListener
{
public:
    virtual void onGammaKnobs(bool active, double gamma) = 0;

protected:
    ~PixRenGammaKnobListener() = default;
};

// Registers listener with the environment's performance knobs (once per listener and knob
// manager); false when the environment has none. The module that owns the knobs installs it.
using RenGammaKnobSubscriber = bool (*)(PixEnvironment* environment, PixRenGammaKnobListener* listener);
void RenSetGammaKnobSubscriber(RenGammaKnobSubscriber subscriber);

// A display device's gamma ramps, resampled to 256 entries per channel by the device.
class PixRenGammaDevice
{
public:
    // An id for the log.
    virtual u32 id() = 0;
    // False when the device cannot read or set its ramp.
    virtual bool read(u16* red, u16* green, u16* blue) = 0;
    virtual bool write(const u16* red, const u16* green, const u16* blue) = 0;
    virtual ~PixRenGammaDevice() = default;
};

// Opens the display's gamma device, or null (the toolkit module installs it; without one there is
// no gamma adjustment).
using RenGammaDeviceOpener = PixRenGammaDevice* (*)();
void RenSetGammaDeviceOpener(RenGammaDeviceOpener opener);

class RenGammaController final : public PixRenGammaKnobListener
{
public:
    RenGammaController() = default;
    RenGammaController(const RenGammaController&) = delete;
    RenGammaController& operator=(const RenGammaController&) = delete;
    ~RenGammaController() { restore(); }

    // Sets the ramp for gamma unless it is the one set last, or the user had changed the ramp.
    void apply(double gamma);
    // Puts the saved ramp back when one was set and forgets the device.
    void restore();

    bool rampSet() const { return set_; }

    // On: apply(gamma). Off: restore.
    void onGammaKnobs(bool active, double gamma) override { active ? apply(gamma) : restore(); }

    // The ramp of gamma: entry i is (i / 255)^(1 / gamma) x 65535, truncated.
    static void Ramp(double gamma, u16* ramp);

private:
    PixRenGammaDevice* device_ = nullptr;
    bool opened_ = false;
    bool userAdjusted_ = false;
    bool set_ = false;
    bool compared_ = false;
    double lastGamma_ = -1.0;
    u16 saved_[3][RenGammaRampEntries] = {};
};

// The process's controller (made on first use, never destroyed); the crash path restores it.
RenGammaController& RenProcessGamma();
// Registers the process's controller with the environment's performance knobs; false when there
// are none (the display's gamma is then never changed).
bool RenListenToGammaKnobs(PixEnvironment* environment);
// Puts the display's ramp back from the crash path or at exit.
void RenRestoreGamma();
