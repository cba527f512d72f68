// The sound manager over a sample driver: each step it gives the nearest one-shot sources and the
// nearest looping sources the driver's voices (half of them each), fades looping sources back in,
// counts requested one-shots' delays down, plays the interface sounds, and loads sound files through a never-purging asset
// manager below "Resources/".
#pragma once

#include "SoundDriver/PixSoundManager3.h"
#include "ZamtaCore/RunMode.h"

class PiEventQueue;
class PiTimeClock;
class PiTfsFileSystem;
class PixEnvironment;

class PoxSoundManager3 : public RunModeMixIn
{
public:
    virtual void setSampleDriver(PixSoundSampleDriver* driver) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setResourcesFileSystem(PiTfsFileSystem* fs) = 0;
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual PixSoundManager3* soundManager3() = 0;
    // The clock of the UI sounds' repeat limit (null: the platform's); taken when it starts.
    virtual void setUiSoundClock(PiTimeClock* clock) = 0;
    virtual void setListenerPosition(const Triple& position) = 0;
    // Called regularly by the owner; every timing of the manager counts steps.
    virtual void step() = 0;
};

// Made, given the four, set Operating and published in env (SetSoundManager3).
PoxSoundManager3* NewSoundManager3(PixSoundSampleDriver* driver, PiEventQueue* queue, PiTfsFileSystem* fs,
                                   PixEnvironment* env);
