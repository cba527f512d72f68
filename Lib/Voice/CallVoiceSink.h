// The voices of one instant-message call, played without position, and the call's voice source:
// the conversation starts and stops the user's talking into the call and sets its gains.
#pragma once

#include "Voice/PixVoiceControl.h"
#include "Voice/VoiceFaces.h"

class PiEventQueue;
class PixEnvironment;
class PixSoundAssetManager2;

// The conversation's voice status display.
class PixVoiceStatusCallback
{
public:
    virtual void onTalkReleasedChanged(bool released) = 0;
    // "You are speaking".
    virtual void onUserSpeaking(const WChar* text) = 0;
    virtual void onUserStopped() = 0;
    // "%s is speaking" with the speaker's doid.
    virtual void onSpeakerStarted(u64 doid) = 0;
    virtual void onSpeakerStopped(u64 doid) = 0;

protected:
    ~PixVoiceStatusCallback() = default;
};

class PixCallVoiceSource
{
public:
    virtual void startTalking() = 0;
    virtual void stopTalking() = 0;
    virtual void clipCheck() = 0;
    // The level of the speaker's last block (0: the loudest of all).
    virtual double level(u64 doid) = 0;
    virtual void setGains(double first, double second) = 0;
    virtual void release() = 0;

protected:
    ~PixCallVoiceSource() = default;
};

class PoxCallMessageSink
{
public:
    virtual PixVoiceMessageSink* messageSink() = 0;
    virtual PixVoiceControlListener* listenerFace() = 0;
    virtual PixCallVoiceSource* voiceSource() = 0;
    virtual void setVoiceControl(PixVoiceControl* control) = 0;

protected:
    ~PoxCallMessageSink() = default;
};

// Ends through its message sink's destroy (deferred to the main thread).
PoxCallMessageSink* NewCallMessageSink(PiEventQueue* queue, PixSoundAssetManager2* sound,
                                       PixVoiceStatusCallback* callback, PixVoiceDuckingSource* ducking,
                                       PixEnvironment* environment);
