// The sound drivers under the sound manager: a sample driver (a fixed set of sample voices and
// the listener) and MIDI drivers (General MIDI or downloadable-sounds sequence players). Users
// find the three drivers in the environment (GetSoundSampleDriver, GetDlsSoundMidiDriver,
// GetGmSoundMidiDriver of SoundDriver/SoundDrivers.h).
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class FastOri;
class PixSoundMidiPlayer;
class PixSoundSamplePlayer;

enum SoundMode : u32
{
    SoundModeNull = 0,
    // Positioned: volume and pan follow the listener.
    SoundMode3d = 1,
    // Volume and pan as set.
    SoundModeDirect = 2,
};

enum SoundPlayState : u32
{
    SoundPlayStateNull = 0,
    SoundPlayStateStarting = 1,
    SoundPlayStatePlaying = 2,
    SoundPlayStateStopped = 3,
};

// Distances in metres.
struct Sound3dGeometryDesc
{
    Triple pos{0, 0, 0};
    Triple vel{0, 0, 0};
    double innerAmbientRadius = 0;
    double outerAmbientRadius = 0;
    double outerAudibleRadius = 40;
    double audibleHeight = 40;
};

enum SoundSampleDataFormat : u32
{
    SoundSampleDataFormatNull = 0,
    // A whole sound file whose name's extension tells its type.
    SoundSampleDataFormatNamedSampleFile = 1,
    SoundSampleDataFormatPcmData = 2,
};

// 8-bit samples are unsigned, 16-bit ones signed little-endian; stereo frames are left, right.
enum SoundPcmSampleFormat : u32
{
    SoundPcmSampleFormatNull = 0,
    SoundPcmSampleFormat8BitMono = 1,
    SoundPcmSampleFormat16BitMono = 2,
    SoundPcmSampleFormat8BitStereo = 3,
    SoundPcmSampleFormat16BitStereo = 4,
};

// What a sample player plays. The data stays owned by whoever handed it over.
struct SoundSampleDataInfo
{
    SoundSampleDataFormat dataFormat = SoundSampleDataFormatNull;
    // PCM data only.
    SoundPcmSampleFormat pcmFormat = SoundPcmSampleFormatNull;
    const u8* data = nullptr;
    u32 length = 0;
    // PCM data only, in Hz.
    u32 sampleRate = 0;
    // Named sample file only.
    StringIdLeaky fileName;
};

struct SoundSampleAttrDesc
{
    SoundMode soundMode = SoundModeDirect;
    double volume = 1.0;
    bool looping = true;
    // Octaves.
    double pitchBend = 0;
    // -1 left .. +1 right.
    double pan = 0;
    SoundSampleDataInfo soundSampleDataInfo;
};

// One voice of a sample driver.
class PixSoundSamplePlayer
{
public:
    // setPlayState(SoundPlayStateStarting).
    virtual void play() = 0;
    // setPlayState(SoundPlayStateStopped).
    virtual void stop() = 0;
    virtual SoundPlayState playState() = 0;
    // A change runs the player's update at once.
    virtual void setPlayState(SoundPlayState state) = 0;
    // Ambient radii 0; audible radius and height both range.
    virtual void set3dPositionAndRange(const Triple& pos, const Triple& vel, double range) = 0;
    virtual void set3dGeometry(const Sound3dGeometryDesc& geometry) = 0;
    virtual Sound3dGeometryDesc get3dGeometry() = 0;
    virtual void setVolume(double volume) = 0;
    virtual void setPitchBend(double octaves) = 0;
    virtual void setPan(double pan) = 0;
    virtual void setAttributes(const SoundSampleAttrDesc& attributes) = 0;
    virtual SoundSampleAttrDesc attributes() = 0;
    virtual void setLooping(bool looping) = 0;
    virtual void setSoundMode(SoundMode mode) = 0;
    virtual SoundMode soundMode() = 0;
    virtual void setSampleDataInfo(const SoundSampleDataInfo& info) = 0;

protected:
    ~PixSoundSamplePlayer() = default;
};

enum SoundMidiDriverType : u32
{
    SoundMidiDriverTypeNull = 0,
    SoundMidiDriverTypeGm = 1,
    SoundMidiDriverTypeDls = 2,
};

// A 32-bit handle of a sequence image held by the driver.
using SoundMidiSequenceId = u32;
constexpr SoundMidiSequenceId SoundMidiSequenceIdNull = 0;

struct SoundMidiAttrDesc
{
    SoundMidiSequenceId midiSequenceId = SoundMidiSequenceIdNull;
    SoundMode soundMode = SoundModeDirect;
    double volume = 1.0;
    StringId annotation;
    bool looping = true;
};

// One sequence player of a MIDI driver.
class PixSoundMidiPlayer
{
public:
    // setPlayState(SoundPlayStateStarting).
    virtual void play() = 0;
    // setPlayState(SoundPlayStateStopped).
    virtual void stop() = 0;
    // Stopped once the sequence has ended.
    virtual SoundPlayState playState() = 0;
    virtual void setPlayState(SoundPlayState state) = 0;
    virtual void set3dGeometry(const Sound3dGeometryDesc& geometry) = 0;
    virtual void setVolume(double volume) = 0;
    virtual void setAttributes(const SoundMidiAttrDesc& attributes) = 0;
    virtual void setSoundMode(SoundMode mode) = 0;
    virtual SoundMode soundMode() = 0;
    virtual void setMidiSequenceId(SoundMidiSequenceId id) = 0;
    virtual void setLooping(bool looping) = 0;

protected:
    ~PixSoundMidiPlayer() = default;
};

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
