/*
 * Applies a gamma ramp to the display and undoes it later. The device comes from an opener kept in
 * a file-level pointer, which has to be installed before the first apply, because a failed open is
 * not tried again until restore has run. The ramp read when the device opens is both what restore
 * writes back and what the first apply compares with its own.
 */
#include "Ren/RenGamma.h"

#include "Fid/FidExceptFilter.h"
#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

#include <cmath>

namespace {

LogFacilityHandle sLog(u"Graphics");

RenGammaDeviceOpener gOpener = nullptr;
RenGammaKnobSubscriber gKnobSubscriber = nullptr;

}  // namespace

void RenSetGammaDeviceOpener(RenGammaDeviceOpener opener)
{
    gOpener = opener;
}

void RenSetGammaKnobSubscriber(RenGammaKnobSubscriber subscriber)
{
    gKnobSubscriber = subscriber;
}

// Needs a gamma above zero, which apply checks first. At gamma 2.0 entry 64 is the root of 64 /
// 255, about 0.501, and becomes 32831, while entries 0 and 255 stay at 0 and 65535.
void RenGammaController::Ramp(double gamma, u16* ramp)
{
    for (int i = 0; i < RenGammaRampEntries; ++i)
        ramp[i] = static_cast<u16>(std::pow(i / 255.0, 1.0 / gamma) * 65535.0);
}

void RenGammaController::apply(double gamma)
{
    ZLOG(sLog, 3, u"apply gamma( %f )\n", gamma);
    if (gamma <= 0.0) return;
    // Marks the attempt, not its success, so a missing or unusable device costs one try and one
    // log line.
    if (!opened_) {
        opened_ = true;
        device_ = gOpener ? gOpener() : nullptr;
        if (!device_) {
            ZLOG(sLog, 2, u"Cannot create display HDC to set gamma\n");
            return;
        }
        if (!device_->read(saved_[0], saved_[1], saved_[2])) {
            ZLOG(sLog, 2, u"device 0x%x cannot do gamma adjustment\n", device_->id());
            delete device_;
            device_ = nullptr;
            return;
        }
    }
    if (!device_ || userAdjusted_ || gamma == lastGamma_) return;
    ZLOG(sLog, 4, u"generating ramp\n");
    u16 ramp[RenGammaRampEntries];
    Ramp(gamma, ramp);
    if (!compared_) {
        compared_ = true;
        // The sum is signed and runs over all three channels: above zero, the ramp found on the
        // device is brighter in total than the wanted one. This is judged once, before the first
        // write, since afterwards the device would hold our own ramp.
        long long difference = 0;
        for (int channel = 0; channel < 3; ++channel)
            for (int i = 0; i < RenGammaRampEntries; ++i) difference += saved_[channel][i] - ramp[i];
        ZLOG(sLog, 3, u"Gamma ramp difference is %d\n", static_cast<int>(difference));
        if (difference > 0) {
            ZLOG(sLog, 3, u"we detect user has adjusted gamma him/herself already\n");
            userAdjusted_ = true;
            return;
        }
    }
    const bool ok = device_->write(ramp, ramp, ramp);
    if (ok) set_ = true;
    // Recorded after a failed write too, so the same value is not sent again on each call.
    lastGamma_ = gamma;
    ZLOG(sLog, 3, u"setting gamma ramp for device 0x%x %a\n", device_->id(), ok ? "succeeded" : "failed");
}

void RenGammaController::restore()
{
    // The saved ramp is written only if a write of ours succeeded; a ramp left alone stays as it
    // is.
    if (device_ && set_ && !device_->write(saved_[0], saved_[1], saved_[2]))
        ZLOG(sLog, 2, u"could not restore device gamma ramp for 0x%x\n", device_->id());
    delete device_;
    device_ = nullptr;
    opened_ = false;
    userAdjusted_ = false;
    set_ = false;
    compared_ = false;
    lastGamma_ = -1.0;
}

RenGammaController& RenProcessGamma()
{
    static RenGammaController* controller = [] {
        FidAddCrashRestorer(&RenRestoreGamma);
        return ZAMTA_NEW_LEAKY(RenGammaController);
    }();
    return *controller;
}

void RenRestoreGamma()
{
    RenProcessGamma().restore();
}

bool RenListenToGammaKnobs(PixEnvironment* environment)
{
    // The tests run from left to right, so without an environment or a subscriber the controller
    // and its crash hook are not created here.
    return environment != nullptr && gKnobSubscriber != nullptr && gKnobSubscriber(environment, &RenProcessGamma());
}
