// The force-feedback device over Linux evdev: joysticks and wheels that report force-feedback
// effects (found lazily, looked for again until one is found). Springs, dampers, constant
// forces, ramps and periodic sines become FF_SPRING, FF_DAMPER, FF_CONSTANT, FF_RAMP and
// FF_PERIODIC/FF_SINE effects; the status query is not offered (effects always read as idle).
#pragma once

#include "ForceFeedback/PiImmDevice.h"
#include "Os/OsEvdev.h"

// The evdev calls the device makes; the default goes to the operating system.
class PixEvdevCalls
{
public:
    virtual int open() = 0;
    virtual bool upload(int fd, OsFfEffect* effect) = 0;
    virtual bool play(int fd, s16 id, s32 count) = 0;
    virtual bool remove(int fd, s16 id) = 0;
    virtual void close(int fd) = 0;

protected:
    ~PixEvdevCalls() = default;
};

// calls: null for the operating system's.
PiImmDevice* NewEvdevImmDevice(PixEvdevCalls* calls = nullptr);

// A level x10000 as an evdev level: -10000..10000 onto -0x7FFF..0x7FFF, limited to that range.
s16 ImmLevelToEvdev(s32 level);
// A saturation level x10000 onto 0..0xFFFF (its magnitude, limited).
u16 ImmSaturationToEvdev(s32 level);
// Hundredths of a degree onto 0..0xFFFF for a full turn.
u16 ImmAngleToEvdev(s64 hundredths);
// Milliseconds as a replay length: ImmInfinite (or any negative time) plays until stopped (0),
// others are limited to 0xFFFF.
u16 ImmTimeToEvdev(s64 milliseconds);
