// The MIDI mixer: each frame's requests (the sequences that should sound now, at their volumes)
// become sequence players of one MIDI driver that start, cross-fade and stop.
//
// Callers set the driver and the play-list size (and the directory), set the mixer Operating, and
// each frame call step() and then restate the requests: beginRequests(), one addRequest() per
// sequence, endRequests(). step() acts on the previous frame's requests. Ramps count 30 steps per
// second of rampInTime: a new sequence fades in from silence; one no longer requested fades out
// and keeps its player for 300 steps of silence, and is the first evicted for a new sequence.
#pragma once

#include "SoundDriver/PixSoundDriver.h"
#include "ZamtaCore/RunMode.h"

// Kept with each request, never read.
struct SoundMixedMidiId
{
    void* address = nullptr;
    u32 index = 0;
};

// One null id (null address, index 0) shared by the whole program.
const SoundMixedMidiId& SoundMixedMidiIdNull();

struct SoundMixedMidiDesc
{
    // The MIDI file's name below the mixer's directory.
    StringId assetName;
    SoundMixedMidiId requestId;
    double volume = 1.0;
    // Seconds.
    double rampInTime = 0;
    SoundMode soundMode = SoundModeDirect;
    bool looping = true;
};

// A sound scape as the world describes it.
struct SoundScapeDesc
{
    StringId assetName;
    double volume = 0;
    u32 nestLevel = 0;
    double volumeThroughWalls = 0;
    double minVolume = 0;
    double rampInTime = 0;
};

class PoxSoundMidiMixer : public RunModeMixIn
{
public:
    // Players used, at most the driver's (3 after reset); taken when the mixer starts.
    virtual void setPlayListMax(u32 max) = 0;
    // The folder of the MIDI files below the installation root ("Resources" after reset).
    virtual void setDirectory(const StringId& directory) = 0;
    virtual void setMidiDriver(PixSoundMidiDriver* driver) = 0;
    // Every playing sequence falls silent at once.
    virtual void silenceAll() = 0;
    virtual void setMasterVolume(double volume) = 0;
    virtual double masterVolume() = 0;
    virtual void step() = 0;
    virtual void beginRequests() = 0;
    virtual void endRequests() = 0;
    // Dropped when the frame already holds twice the play-list size of requests.
    virtual void addRequest(const SoundMixedMidiDesc& request, const Sound3dGeometryDesc& geometry) = 0;
    virtual SoundMixedMidiId mixedMidiIdNull() = 0;
    virtual const SoundMixedMidiId& mixedMidiIdNullRef() = 0;
};

// Frozen, with one reference.
PoxSoundMidiMixer* NewSoundMidiMixer();
