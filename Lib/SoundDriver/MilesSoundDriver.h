// The sound driver over a device: twenty sample voices mixed by our own mixer and placed in 3-D
// by the driver itself, played through SDL2 (or any PixSoundOutput). One may run per process.
// Its two MIDI drivers (General MIDI and DLS) play on FluidSynth into the same mixer.
#pragma once

#include "SoundDriver/PixSoundDriver.h"
#include "ZamtaCore/RunMode.h"

class PixSoundCapture;
class PixSoundOutput;
class SoundCaptureRing;
class SoundMixer;
struct PlayableSoundFile;

class PoxMilesSoundDriver : public RunModeMixIn
{
public:
    // 0 when usable, 1 when the start failed.
    virtual u32 errorStatus() = 0;
    virtual PixSoundMidiDriver* dlsMidiDriver() = 0;
    virtual PixSoundMidiDriver* gmMidiDriver() = 0;
    virtual PixSoundSampleDriver* sampleDriver() = 0;
};

// The current user's setting naming the General MIDI SoundFont (a string value holding a path);
// when it is unset, empty or does not load, timgm6mb-soundfont's SoundFont plays.
constexpr const char* GmSoundFontKey = "Software\\ZamtaWorks\\Zamta\\Sound\\";
constexpr const char* GmSoundFontValue = "GmSoundFont";

// Frozen, with one reference. It owns output; null plays on SDL2's default device.
PoxMilesSoundDriver* NewMilesSoundDriver(PixSoundOutput* output = nullptr);

// The mixer of the driver running without error (null when none), and a number that differs for
// every start of a driver: streams opened on a mixer stay valid while both answers stay the same.
SoundMixer* RunningSoundMixer(u64* startSerial);
// A capture device of the running driver's sound system (null without one).
PixSoundCapture* OpenRunningSoundCapture(u32 rate, SoundCaptureRing* ring);

// Reboots the running driver, which closes its device (when one runs without error).
void ShutdownSound();

// Frees a record once the running driver's mixer no longer reads it (at once without a driver);
// voices still playing it fall silent.
void ReleasePlayableSoundFile(PlayableSoundFile* record);

// The 3-D volume and pan of a sound of volume v at pos (in the listener's frame: x right, y up,
// the listener looking along -z) with audible radius radius.
void SoundVolumeAndPanIn3d(const Triple& pos, double radius, double v, double* volume, double* pan);
