// Sound cues of the channel (control id 5): an XML element whose "Sound" names the sound and
// "Volume" (default 1) sets its volume. One sound instance is kept and reused while the same
// sound is named. The sounds come from the environment's sound asset manager; without one,
// cues are skipped.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

class PixEnvironment;

class PixImSoundInstance
{
public:
    virtual StringId soundName() = 0;
    virtual void setVolume(double volume) = 0;
    virtual void notifyToPlay(double rate) = 0;
    virtual void release() = 0;

protected:
    ~PixImSoundInstance() = default;
};

// Found in the environment under SoundAssetManagerEnvName.
class PixImSoundAssetManager
{
public:
    // Null when the sound cannot be made.
    virtual PixImSoundInstance* makeSoundInstance(const StringId& name) = 0;

protected:
    ~PixImSoundAssetManager() = default;
};

// Sound instances that play nothing, for a program without a sound system.
PixImSoundAssetManager* ImSilentSoundAssetManager();

class PoImSysMesgSoundManager : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
};

PoImSysMesgSoundManager* NewImSysMesgSoundManager();
