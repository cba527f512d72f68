// Where mixed sound goes: a device that pulls 44,100 Hz 16-bit stereo frames from a mixer.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <mutex>
#include <string>
#include <vector>

class SoundMixer;

// Captured 16-bit mono sound: a ring that a device's thread fills and its owner reads. Offsets are
// bytes into the ring; the cursor is the offset the next captured byte goes to.
class SoundCaptureRing
{
public:
    explicit SoundCaptureRing(u32 bytes) : ring_(bytes, 0) {}
    u32 size() const { return static_cast<u32>(ring_.size()); }
    // The device's thread.
    void push(const u8* data, u32 length);
    u32 cursor();
    // Copies length bytes from offset on, wrapping.
    void copyOut(u32 offset, u8* out, u32 length);

private:
    std::mutex lock_;
    std::vector<u8> ring_;
    u32 cursor_ = 0;
};

// A capture device feeding a ring until deleted.
class PixSoundCapture
{
public:
    virtual ~PixSoundCapture() = default;
};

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
    // The default capture device of the same sound system at rate, 16-bit mono, filling ring
    // (which outlives it); null when none opens.
    virtual PixSoundCapture* openCapture(u32 rate, SoundCaptureRing* ring) = 0;
};

// A device of the sound system (SDL2) on its own thread, 1,024-frame buffers. driverName picks
// SDL2's audio driver by name ("disk", "pulseaudio", ...); empty takes SDL2's choice.
PixSoundOutput* NewSdlSoundOutput(const char* driverName = "");

// The name of the sound system's default capture device ("" when there is none, or when SDL2's
// audio driver of that name does not start). A named driver restarts SDL2's audio: name one only
// while no device is open.
std::string SdlDefaultCaptureDeviceName(const char* driverName = "");
