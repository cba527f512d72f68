// The sound manager, the one sound service: sources placed in 3-D or played directly, which it
// gives the sample driver's voices each step, fire-and-forget one-shots, preloads and three master
// volumes. The elements that type play the sound of each typed character through its typing-sound
// player; the menus play theirs through its UI sound player.
#pragma once

#include "SoundDriver/PixSoundDriver.h"
#include "ZamtaBase/ZamtaBase.h"

class PixTypingSoundPlayer
{
public:
    // The sound of a typed character (its low byte, signed), at a volume of 0 to 1.
    virtual void playTypingSound(s8 character, float volume) = 0;

protected:
    ~PixTypingSoundPlayer() = default;
};

class PixEnvironment;
class PoxHttpQuery;

// The interface sounds: generic sounds (ids 0..9), special sounds (4096..4112), typing sounds and
// card-game sounds (12288..12292), each played once at a caller's volume (0 to 1, times the
// sound's own volume).
class PixUISoundPlayer
{
public:
    // playGeneric with pan = sign times the sound's own pan.
    virtual void playGenericTablePan(int id, double volume, s32 sign) = 0;
    virtual void playGeneric(int id, double volume, double pan) = 0;
    // Backspace (8), carriage return (13, silent) or any other key.
    virtual void playTyping(int key, double volume) = 0;
    // Repeat loops the message sounds (4104, 4105, 4110) for at most 20 seconds.
    virtual void playSpecial(int id, double volume, bool repeat) = 0;
    // The sound named by the query's "uisoundselector"; nothing without it.
    virtual void playFromQuery(const PoxHttpQuery* query) = 0;
    virtual void setEnvironment(PixEnvironment* env) = 0;
    // Makes a source for every sound (the typing sounds only once).
    virtual void loadSounds() = 0;
    // The menus' sound of a kind (3: an entry selected, 4: a grey entry selected) with the
    // entry's value: no menu sound exists, so it plays nothing.
    virtual void playMenuSound(int kind, int value) = 0;
    // The factor of every volume: 1.
    virtual double volumeFactor() = 0;

    // The numbered UI sound once at volume (0 to 1); reserved is 0.
    void playUiSound(int number, double volume, int reserved) { playSpecial(number, volume, reserved != 0); }

protected:
    ~PixUISoundPlayer() = default;
};

enum SoundMasterVolumeGroup : u32
{
    SoundMasterVolumeGroupUI = 0,
    SoundMasterVolumeGroupZaruv = 1,
    SoundMasterVolumeGroupSoundScape = 2,
    SoundMasterVolumeGroupCount = 3,
};

// The usual audible radius of a kind of sound, in metres.
enum SoundAudibleDistance : u32
{
    SoundAudibleDistanceDefault = 40,
    SoundAudibleDistanceStentorix = 200,
    SoundAudibleDistanceGasMachine = 70,
    SoundAudibleDistanceElectricMachine = 50,
    SoundAudibleDistanceClockwork = 30,
    SoundAudibleDistanceFriction = 20,
    SoundAudibleDistanceWeaponFire = 120,
    SoundAudibleDistanceWeaponNoise = 40,
    SoundAudibleDistanceVehicleEngine = 100,
    SoundAudibleDistanceVehicleRoadNoise = 75,
    SoundAudibleDistanceVehicleSprings = 55,
    SoundAudibleDistanceVehicleWind = 20,
    SoundAudibleDistanceShouting = 80,
    SoundAudibleDistanceBarking = 50,
    SoundAudibleDistanceTalking = 45,
    SoundAudibleDistanceWalking = 40,
    SoundAudibleDistanceImpactCrash = 110,
    SoundAudibleDistanceImpactSplash = 80,
    SoundAudibleDistanceImpactSlap = 50,
    SoundAudibleDistancePersonal = 15,
    SoundAudibleDistanceUI = 5,
    SoundAudibleDistanceVehicleIdle = 35,
};

struct SoundSampleSourceAttrDesc
{
    SoundMode soundMode = SoundModeDirect;
    double volume = 1.0;
    bool looping = false;
    // Octaves.
    double pitchBend = 0;
    // -1 left .. +1 right.
    double pan = 0;
    StringId assetName;
};

struct OneShot3dSoundSampleDesc
{
    StringId libAndFilename;
    double volume = 1.0;
    double pitchBend = 0;
    Triple pos{0, 0, 0};
    double audibleRadius = SoundAudibleDistanceDefault;
    s32 delaySteps = 0;
};

struct OneShotDirectSoundSampleDesc
{
    StringId libAndFilename;
    double volume = 1.0;
    double pitchBend = 0;
    double pan = 0;
    s32 delaySteps = 0;
};

// A sound of the manager's: a named sample file, placed in 3-D or played directly, which sounds
// while the manager gives it a voice.
class PixSoundSampleSource
{
public:
    // A new name stops the source and requests the sound file.
    virtual void setSampleName(const StringId& name) = 0;
    virtual StringId sampleName() = 0;
    virtual void setSoundMode(SoundMode mode) = 0;
    virtual SoundMode soundMode() = 0;
    // Zero velocity, range 40.
    virtual void set3dPosition(const Triple& pos) = 0;
    // Ambient radii 0; audible radius and height both range.
    virtual void set3dPositionAndRange(const Triple& pos, const Triple& vel, double range) = 0;
    virtual void set3dGeometry(const Sound3dGeometryDesc& geometry) = 0;
    virtual Sound3dGeometryDesc get3dGeometry() = 0;
    virtual void setPosition(const Triple& pos) = 0;
    virtual void setVelocity(const Triple& vel) = 0;
    virtual void setPositionAndVelocity(const Triple& pos, const Triple& vel) = 0;
    // Audible radius and height; ambient radii 0.
    virtual void setAudibleRange(double range) = 0;
    virtual void setVolume(double volume) = 0;
    virtual double volume() = 0;
    virtual void setPitchBend(double octaves) = 0;
    virtual double pitchBend() = 0;
    virtual void setPan(double pan) = 0;
    virtual double pan() = 0;
    // A change stops a starting or playing source.
    virtual void setLooping(bool looping) = 0;
    virtual bool looping() = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual SoundPlayState playState() = 0;
    virtual void setPlayState(SoundPlayState state) = 0;
    virtual void setAttributes(const SoundSampleSourceAttrDesc& attributes) = 0;
    virtual SoundSampleSourceAttrDesc attributes() = 0;
    // Drops the calling fid's reference; the last one ends the source.
    virtual void releaseSource() = 0;
    virtual void setMasterVolumeGroup(SoundMasterVolumeGroup group) = 0;
    virtual SoundMasterVolumeGroup masterVolumeGroup() = 0;

protected:
    ~PixSoundSampleSource() = default;
};

class PixSoundManager3
{
public:
    // Null when the manager plays no typing sounds.
    virtual PixTypingSoundPlayer* typingSoundPlayer() = 0;
    // Null when the manager plays no interface sounds.
    virtual PixUISoundPlayer* uiSoundPlayer() { return nullptr; }

    // A new stopped source with one reference of the calling fid.
    virtual PixSoundSampleSource* makeSoundSampleSource() = 0;
    virtual void playOneShot3dDesc(const OneShot3dSoundSampleDesc& desc) = 0;
    // Dropped without a word while ten requested sounds are in use.
    virtual void playOneShot3d(const StringId& name, double volume, double pitchBend, const Triple& pos,
                               double audibleRadius, s32 delaySteps) = 0;
    // The direct one-shot of the query's "libAndFilename", "volume", "pan", "pitchBend" and
    // "delaySteps" (a missing volume reads 1, any other missing number 0; no name, no sound).
    virtual void playOneShotDirectQuery(const PoxHttpQuery* query) = 0;
    virtual void playOneShotDirectDesc(const OneShotDirectSoundSampleDesc& desc) = 0;
    virtual void playOneShotDirect(const StringId& name, double volume, double pitchBend, double pan,
                                   s32 delaySteps) = 0;
    virtual void preloadSound(const StringId& name) = 0;
    // Clamped to 0..1; a group outside 0..2 is ignored.
    virtual void setMasterVolume(double volume, u32 group) = 0;
    // 0 for a group outside 0..2.
    virtual double masterVolume(u32 group) = 0;
    virtual void setOneShotVolumeScale(double scale) = 0;
    virtual void setContinuousVolumeScale(double scale) = 0;

protected:
    ~PixSoundManager3() = default;
};

// A new source of the manager's with the name, the mode and the volume; null for a null manager
// or one that makes no source.
inline PixSoundSampleSource* MakeSoundSampleSource(PixSoundManager3* manager, const StringId& name, SoundMode mode,
                                                   double volume)
{
    if (manager == nullptr)
        return nullptr;
    PixSoundSampleSource* source = manager->makeSoundSampleSource();
    if (source == nullptr)
        return nullptr;
    source->setSampleName(name);
    source->setSoundMode(mode);
    source->setVolume(volume);
    return source;
}

inline PixSoundSampleSource* MakeSoundSampleSource3d(PixSoundManager3* manager, const StringId& name, double volume)
{
    return MakeSoundSampleSource(manager, name, SoundMode3d, volume);
}

inline PixSoundSampleSource* MakeSoundSampleSourceDirect(PixSoundManager3* manager, const StringId& name, double volume)
{
    return MakeSoundSampleSource(manager, name, SoundModeDirect, volume);
}
