// Force-feedback input devices through the Linux evdev interface: finding one the user may open,
// uploading, playing, stopping and removing effects. Devices are never grabbed.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

enum class OsFfType
{
    Spring,
    Damper,
    Constant,
    Ramp,
    Sine,
};

// One effect in the device's units: levels -0x7FFF..0x7FFF, saturations 0..0xFFFF, direction
// 0..0xFFFF for a full turn, times in milliseconds (length 0: no end).
struct OsFfEffect
{
    OsFfType type;
    s16 id;  // -1 for a new effect; the device's id after an upload
    u16 direction;
    u16 length;
    u16 delay;
    s16 level;       // constant; ramp start; sine magnitude
    s16 endLevel;    // ramp end; sine offset
    u16 period;      // sine
    u16 phase;       // sine
    u16 saturation;  // spring, damper (both sides)
    s16 coefficient;
    u16 deadband;
    s16 center;
};

// The first /dev/input/event* device that this user can open for reading and writing and that
// reports force-feedback effects: an open descriptor, or -1.
ZAMTA_KERNEL_API int OsEvdevOpenForceFeedback();

struct libevdev;
// A description of the device open on fd (freed with libevdev_free), or null when fd is no evdev
// device.
using OsEvdevDescriber = libevdev* (*)(int fd);
// The search behind OsEvdevOpenForceFeedback over the event<N> entries of dir in number order,
// each described by describe; the devices passed over are closed.
ZAMTA_KERNEL_API int OsEvdevOpenForceFeedbackIn(const char* dir, OsEvdevDescriber describe);
// Uploads (or, with an id, updates) the effect; false when the device refuses it.
ZAMTA_KERNEL_API bool OsEvdevUpload(int fd, OsFfEffect* effect);
// Plays the effect count times (0 stops it).
ZAMTA_KERNEL_API bool OsEvdevPlay(int fd, s16 id, s32 count);
ZAMTA_KERNEL_API bool OsEvdevRemove(int fd, s16 id);
ZAMTA_KERNEL_API void OsEvdevClose(int fd);
