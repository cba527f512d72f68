// The silent sound driver, used when no sound device can be opened: its MIDI face reports the
// type it was given (General MIDI after a reset) and has no players; its sample face has no
// players either. Everything else is accepted and ignored.
#pragma once

#include "SoundDriver/PixSoundDriver.h"
#include "ZamtaCore/RunMode.h"

class PoxStubSoundDriver : public RunModeMixIn
{
public:
    virtual void setMidiDriverType(SoundMidiDriverType type) = 0;
    virtual PixSoundMidiDriver* midiDriver() = 0;
    virtual PixSoundSampleDriver* sampleDriver() = 0;
};

// Frozen, with one reference.
PoxStubSoundDriver* NewStubSoundDriver();

class PixEnvironment;

// The two silent drivers that stand in for a sound device: the first gives the General MIDI
// driver, the second the DLS MIDI driver and the sample driver.
struct SilentSoundDrivers
{
    PoxStubSoundDriver* gm = nullptr;
    PoxStubSoundDriver* dls = nullptr;
};

// Makes both drivers Operating and publishes their faces in env.
SilentSoundDrivers PublishSilentSoundDrivers(PixEnvironment* env);
// Withdraws from env the faces it still holds of them and frees them; none made is nothing to do.
void ReleaseSilentSoundDrivers(PixEnvironment* env, SilentSoundDrivers* drivers);
