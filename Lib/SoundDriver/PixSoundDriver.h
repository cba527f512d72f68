// The sound drivers under the sound manager: a sample driver (a fixed set of sample voices and
// the listener) and MIDI drivers (General MIDI or downloadable-sounds sequence players). Users
// find the three drivers in the environment (GetSoundSampleDriver, GetDlsSoundMidiDriver,
// GetGmSoundMidiDriver of SoundDriver/SoundDrivers.h).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class FastOri;
class PixSoundMidiPlayer;
class PixSoundSamplePlayer;
class Triple;

enum SoundMidiDriverType : u32
{
    SoundMidiDriverTypeNull = 0,
    SoundMidiDriverTypeGm = 1,
    SoundMidiDriverTypeDls = 2,
};

// A 32-bit handle of a sequence image held by the driver.
using SoundMidiSequenceId = u32;
constexpr SoundMidiSequenceId SoundMidiSequenceIdNull = 0;

class PixSoundSampleDriver
{
public:
    virtual u32 numPlayers() = 0;
    // Index 0 .. numPlayers() - 1.
    virtual PixSoundSamplePlayer* player(u32 index) = 0;
    virtual void setListenerPosition(const Triple& position) = 0;
    virtual void setListenerVelocity(const Triple& velocity) = 0;
    virtual void setListenerOrientation(const FastOri& orientation) = 0;
    virtual void setListenerVector(const Triple& vector) = 0;
    virtual void setMasterVolume(double volume) = 0;
    virtual void setVolumeScale(double scale) = 0;
    virtual void step() = 0;
    virtual double cpuLoad() = 0;

protected:
    ~PixSoundSampleDriver() = default;
};

class PixSoundMidiDriver
{
public:
    virtual u32 numPlayers() = 0;
    virtual PixSoundMidiPlayer* player(u32 index) = 0;
    virtual SoundMidiDriverType driverType() = 0;
    // Loads an instrument set (downloadable sounds); errorStatus tells whether it worked.
    virtual void loadDls(const void* image, u32 length) = 0;
    // 0 when usable.
    virtual u32 errorStatus() = 0;
    virtual void setListenerPosition(const Triple& position) = 0;
    virtual void setListenerVelocity(const Triple& velocity) = 0;
    virtual void setListenerOrientation(const FastOri& orientation) = 0;
    virtual void setListenerVector(const Triple& vector) = 0;
    virtual void setVolumeScale(double scale) = 0;
    virtual void setMasterVolume(double volume) = 0;
    virtual void step() = 0;
    virtual SoundMidiSequenceId convertMidi(const void* image, u32 length) = 0;
    virtual void freeMidi(SoundMidiSequenceId id) = 0;

protected:
    ~PixSoundMidiDriver() = default;
};
