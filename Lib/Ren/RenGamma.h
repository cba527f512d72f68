// The display's gamma: a ramp of 256 entries per colour channel set on the display device when the
// user turns gamma correction on, and the ramp found there put back when it is turned off, at a
// normal exit and from the crash path.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

constexpr int RenGammaRampEntries = 256;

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

class RenGammaController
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

// The process's controller (made on first use, never destroyed).
RenGammaController& RenProcessGamma();
// Puts the display's ramp back from the crash path or at exit.
void RenRestoreGamma();
