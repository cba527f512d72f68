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
