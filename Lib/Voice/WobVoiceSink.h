// The world's voices: each speaker placed in 3-D at its world object, scaled by the falloff, and
// split between the positional voice and the background voice by the object's mix value.
#pragma once

#include "Voice/VoiceFaces.h"

class PiEventQueue;
class PixDoidDiraMap;
class PixEnvironment;
class PixSoundAssetManager2;

class PixVoiceBackgroundHandle
{
public:
    virtual void setLevel(double level) = 0;
    virtual void release() = 0;

protected:
    ~PixVoiceBackgroundHandle() = default;
};

class PixVoiceBackgroundSource
{
public:
    virtual PixVoiceBackgroundHandle* newBackgroundHandle() = 0;

protected:
    ~PixVoiceBackgroundSource() = default;
};

// The level factor of the background voice at a squared distance: 1 up to 400, 0 beyond 1,600,
// falling linearly between.
double WobVoiceBackgroundFactor(double squaredDistance);

// Ends through its destroy (deferred to the main thread).
PixVoiceMessageSink* NewWobVoiceSink(PiEventQueue* queue, PixDoidDiraMap* directory, PixSoundAssetManager2* sound,
                                     PixVoiceBackgroundSource* background, PixEnvironment* environment);
