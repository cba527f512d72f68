// Sounds the server asks the client to play (channel control id 5): an XML document whose tree
// holds the value "Sound" (the sound's name) and optionally "Volume" (1.0 when absent). One sound
// instance is kept and reused while the same sound is asked for again.
#pragma once

#include "ZamtaCore/RunMode.h"

class PixEnvironment;

class PoxSysMesgSoundManager1 : public RunModeMixIn
{
public:
    // Takes the channel's service manager and the sound asset manager from the environment.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
};

PoxSysMesgSoundManager1* NewSysMesgSoundManager1();
