// Where mixed sound goes: a device that pulls 44,100 Hz 16-bit stereo frames from a mixer.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

class SoundMixer;

class PixSoundOutput
{
public:
    virtual ~PixSoundOutput() = default;
    // Starts pulling from mixer; false when no device can be opened.
    virtual bool open(SoundMixer* mixer) = 0;
    // Stops pulling; when it returns, mix is not running and will not be called again.
    virtual void close() = 0;
    // True while a thread of the device may be mixing.
    virtual bool mixesOnItsOwnThread() = 0;
};

// A device of the sound system (SDL2) on its own thread, 1,024-frame buffers. driverName picks
// SDL2's audio driver by name ("disk", "pulseaudio", ...); empty takes SDL2's choice.
PixSoundOutput* NewSdlSoundOutput(const char* driverName = "");

// The name of the sound system's default capture device ("" when there is none, or when SDL2's
// audio driver of that name does not start). A named driver restarts SDL2's audio: name one only
// while no device is open.
std::string SdlDefaultCaptureDeviceName(const char* driverName = "");
