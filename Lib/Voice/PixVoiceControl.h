// The process's voice control (the voice sender), the listeners of its targets, and the pilot
// faces the voice code follows.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PoxSpeexVoiceSender;

// The listener of one target: the voice user interface for the world's voice, a call's sink for
// a call.
class PixVoiceControlListener
{
public:
    virtual void onTalkReleasedChanged(bool released) = 0;
    // The first packet of a monologue went out; false makes the control release the talk switch.
    virtual bool onVoiceStarted() = 0;
    virtual void onVoiceStopped() = 0;

protected:
    ~PixVoiceControlListener() = default;
};

class PixVoiceControl
{
public:
    // The world's voice target (taken) and the voice user interface.
    virtual void init(PoxSpeexVoiceSender* defaultTarget, PixVoiceControlListener* ui) = 0;
    // Takes the target; it is released once its listener is removed.
    virtual void addTarget(PoxSpeexVoiceSender* target, PixVoiceControlListener* listener) = 0;
    virtual void removeTarget(PixVoiceControlListener* listener) = 0;
    virtual void setTalkReleased(bool released) = 0;
    virtual bool talkReleased() = 0;
    virtual void setVoiceFocus(bool focus) = 0;
    virtual void setVoiceDouble(double value) = 0;
    virtual void setHandsFree(bool on) = 0;
    virtual void selectTarget(PixVoiceControlListener* listener) = 0;
    virtual void selectDefaultTarget() = 0;
    virtual void clipCheck() = 0;
    virtual bool hasOtherTarget() = 0;
    virtual bool checkVoiceUse() = 0;

protected:
    ~PixVoiceControl() = default;
};

// Told the pilot's doid (0 when nobody is piloted).
class PixVoicePilotListener
{
public:
    virtual void onVoicePilot(u64 doid) = 0;

protected:
    ~PixVoicePilotListener() = default;
};

class PixVoicePilotNotifier
{
public:
    // The listener is told the current pilot at once.
    virtual void addVoicePilotListener(PixVoicePilotListener* listener) = 0;
    virtual void removeVoicePilotListener(PixVoicePilotListener* listener) = 0;

protected:
    ~PixVoicePilotNotifier() = default;
};

