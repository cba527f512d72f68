// The older sound face that scripts, music and voice use: named sound instances over the sound
// manager, the single microphone (listener) state, and the streaming players and recorders of raw
// PCM. Users find it in the environment under "soundAssetManager2" (GetSoundAssetManager2).
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "SoundDriver/PixSoundDriver.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class PixEnvironment;
class PixSoundManager3;
class PiUiWindow;
class PiWobPresence;
class PoTbuf;

enum SoundState : u32
{
    SoundStateNull = 0,
    SoundStateWaitingToPlayOneShot = 1,
    SoundStateOneShot = 2,
    SoundStateLooping = 3,
    SoundStateStopped = 4,
};

enum SoundInstanceSensoryImportance : u32
{
    SoundInstanceSensoryImportanceNull = 0,
    SoundInstanceSensoryImportance3dDecorative = 1,
    SoundInstanceSensoryImportance3dFocus = 2,
    SoundInstanceSensoryImportance2dSustained = 3,
    SoundInstanceSensoryImportance2dInherent = 4,
    SoundInstanceSensoryImportanceMax = 5,
};

// Stream formats in the low four bits, flags above them.
enum SoundFormat : u32
{
    SoundFormatNull = 0,
    SoundFormatPcm8000 = 1,
    // PCM at 32,000 Hz.
    SoundFormatPcmUWB = 2,
    // PCM at 44,100 Hz.
    SoundFormatPcmCD = 3,
    SoundFormatG728 = 4,
    SoundFormatSpeexWB = 5,
    SoundFormatSpeexUWB = 6,
    SoundFormatVorbisVBR = 7,
    SoundFormatMask = 15,
};

enum SoundStreamFlag : u32
{
    SoundStreamFlagSenderUnreliableSleep = 16,
    SoundStreamFlagReceiverUnreliableSleep = 32,
    SoundStreamFlagSenderRealtimeSleep = 64,
    SoundStreamFlagReceiverRealtimeSleep = 128,
    SoundStreamFlagMask = 240,
};

enum SoundRecorderState : u32
{
    SoundRecorderStateNull = 0,
    SoundRecorderStateOff = 1,
    SoundRecorderStateRecording = 2,
};

using SoundMicId = u32;
constexpr SoundMicId SoundMicIdNull = 0;

// The listener's state as the microphone holds it.
struct SoundMicState
{
    Triple position{0, 0, 1};
    Triple velocity{0, 0, 0};
    FastOri inverseOrientation{0, 0, 0, 1};
    Triple unitX{1, 0, 0};
    Triple unitZ{0, 0, 1};
};

class PixSoundMic
{
public:
    virtual void micState(SoundMicState* state) = 0;

protected:
    ~PixSoundMic() = default;
};

class PixSoundInstance
{
public:
    // Drops the calling fid's reference; the last one ends the instance.
    virtual void releaseSound() = 0;
    virtual void setSoundMode(SoundMode mode) = 0;
    virtual SoundMode soundMode() = 0;
    virtual SoundState soundState() = 0;
    virtual StringId soundName() = 0;
    virtual void set3dPosition(const Triple& position, const Triple& velocity) = 0;
    virtual void setVolume(double volume) = 0;
    virtual double volume() = 0;
    virtual void setPitchBend(double octaves) = 0;
    virtual double pitchBend() = 0;
    // A one-shot asked while one is asked (or looping while looping is) changes nothing; the
    // argument is not used.
    virtual void notifyToPlay(double unused) = 0;
    virtual void notifyToPlayLooping(double unused) = 0;
    virtual void notifyToStop() = 0;
    virtual void setSensoryImportance(s32 importance) = 0;
    virtual s32 sensoryImportance() = 0;
    virtual void setAudibleRange(double range) = 0;
    virtual double audibleRange() = 0;

protected:
    ~PixSoundInstance() = default;
};

// Plays 16-bit mono PCM handed over in pieces, through a ring of four seconds of source sound.
class PiStreamingSoundPlayer
{
public:
    virtual ~PiStreamingSoundPlayer() = default;
    virtual void set3d(const Triple& position, const Triple& velocity, double volume, double range) = 0;
    // Pan 0..1, 0.5 centred.
    virtual void setVolumeAndPan(double volume, double pan) = 0;
    // 16-bit mono PCM at the source rate; 0.
    virtual int write(PoTbuf* pcm) = 0;
    // Seconds of written sound not yet played (negative when the writer has fallen behind).
    virtual double bufferedTime() = 0;
    // Lets the buffered sound play out, then deletes the player; the buffered time.
    virtual double finish() = 0;
};

class PiStreamingSoundRecorder
{
public:
    virtual ~PiStreamingSoundRecorder() = default;
    // Fills pcm (its length asks how much) with 16-bit mono PCM at the target rate; false, with
    // the seconds to wait, while not enough has been captured.
    virtual bool read(PoTbuf* pcm, double* wait) = 0;
};

class PixSoundAssetManager2
{
public:
    virtual PixSoundInstance* makeSoundInstance(const StringId& name) = 0;
    virtual PixSoundInstance* makeSoundInstance2(const StringId& name) = 0;
    // One microphone only: SoundMicIdNull.
    virtual SoundMicId addMic() = 0;
    virtual void setPreferredMicHint(SoundMicId mic) = 0;
    virtual void removeMic(SoundMicId mic) = 0;
    virtual void setMicVolume(SoundMicId mic, double volume) = 0;
    virtual void setMic3dPosition(SoundMicId mic, const Triple& position, const Triple& velocity,
                                  const FastOri& orientation) = 0;
    virtual PixSoundMic* mic() = 0;
    // Formats SoundFormatPcmUWB and SoundFormatPcmCD; null without a device.
    virtual PiStreamingSoundPlayer* makeStreamingSoundPlayer(u32 format, SoundMode mode, double startDelay) = 0;
    virtual PiStreamingSoundRecorder* makeStreamingSoundRecorder(u32 format, float gain) = 0;
    virtual void set3dSoundsSuppressed(bool suppressed) = 0;

protected:
    ~PixSoundAssetManager2() = default;
};

// Makes the adaptor over manager, takes the default event queue and stores the face in
// registerIn under "soundAssetManager2". window may be null.
PixSoundAssetManager2* MakeAndPutSoundAssetManager2Adaptor(PixSoundManager3* manager, PiUiWindow* window,
                                                          PixEnvironment* registerIn, PixEnvironment* ownEnv);
// The owner's shut-down: takes the face out of registeredIn (when it is there) and frees the
// adaptor; instances still held live on without it.
void ReleaseSoundAssetManager2Adaptor(PixSoundAssetManager2* assets, PixEnvironment* registeredIn);
PixSoundAssetManager2* GetSoundAssetManager2(PixEnvironment* env);
void PutSoundAssetManager2(PixSoundAssetManager2* assets, PixEnvironment* env);
// Null: the adaptor is the one implementation.
PixSoundAssetManager2* NewSoundAssetManager2();
// Plays the instance once at the presence's position (zero velocity); nothing when either is null.
void PlaySound3dAtPresence(PixSoundInstance* sound, PiWobPresence* presence);
// The source's position and velocity relative to the listener: the listener's subtracted, then
// turned by orientation (the listener's inverse orientation, as the microphone keeps it).
void SoundRelativeToListener(const Triple& listenerPosition, const Triple& listenerVelocity,
                             const FastOri& orientation, const Triple& sourcePosition,
                             const Triple& sourceVelocity, Triple* relativePosition, Triple* relativeVelocity);
