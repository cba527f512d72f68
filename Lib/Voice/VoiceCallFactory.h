// Builds the voice chain of one instant-message call: the call's sink, the Speex decoder and
// the interpreter on the receiving side, a voice stream to the call's voice server, and a Speex
// sender in front of it registered with the voice control.
#pragma once

#include "Voice/CallVoiceSink.h"
#include "Voice/VoiceFaces.h"

class PiEventQueue;
class PixEnvironment;
class PixSoundAssetManager2;

class PoxVoiceCallFactory
{
public:
    // The call's voice source, or null when no stream could be opened.
    virtual PixCallVoiceSource* makeVoiceCall(u64 hostAddress, u64 groupId, PixVoiceStatusCallback* callback) = 0;
    virtual void destroy() = 0;

protected:
    ~PoxVoiceCallFactory() = default;
};

PoxVoiceCallFactory* NewVoiceCallFactory(PixEnvironment* environment, PiEventQueue* queue, PixSoundAssetManager2* sound,
                                         PixVoiceRealtimeRegistrar* registrar, PixVoiceControl* control,
                                         PixVoiceTransport* transport, PixVoiceDuckingSource* ducking);
