// Voice for a conversation: the factory that makes a voice source for a call's voice server,
// the source, and what the source reports. Also the faces the call manager asks of the pilot's
// avatar object (its voice object is the voice code's PixVoiceWob).
#pragma once

#include "Voice/PixVoiceWob.h"
#include "ZamtaBase/ZamtaBase.h"

class PixVoiceStatus
{
public:
    virtual void talkSwitchChanged(bool on) = 0;
    virtual void userStartedSpeaking() = 0;
    virtual void userStoppedSpeaking() = 0;
    virtual void speakerStarted(u64 doid) = 0;
    virtual void speakerStopped(u64 doid) = 0;

protected:
    ~PixVoiceStatus() = default;
};

class PixVoiceSource
{
public:
    // Microphone gain of this call and playback gain of its voices.
    virtual void setGains(double microphone, double playback) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void release() = 0;

protected:
    ~PixVoiceSource() = default;
};

class PixVoiceCallFactory
{
public:
    // host: the voice server's address (HostAddr).
    virtual PixVoiceSource* newVoiceSource(u64 host, u64 groupId, PixVoiceStatus* status) = 0;

protected:
    ~PixVoiceCallFactory() = default;
};

// Answered by the pilot's avatar object that shows the in-world call indicator.
class PixCallClientInworldStatusDisplayer
{
public:
    virtual void refreshCallStatus() = 0;

protected:
    ~PixCallClientInworldStatusDisplayer() = default;
};
