// The voice user interface: the push-to-talk key (left Control) drives the talk switch, window
// focus drives the voice focus, other sound is lowered while the user speaks, and the pilot's
// voice object is followed for its clip checks.
#pragma once

#include "Voice/PixVoiceControl.h"
#include "Voice/VoiceFaces.h"

class PixDoidDiraMap;
class PixEnvironment;
class PiUiEventSink;
struct UiEvent;

// The push-to-talk key: the virtual key of left Control.
constexpr u32 VoiceTalkVirtualKey = 0xA2;

// 1 when the event presses left Control, 2 when it releases it, else 0. Right Control (the
// extended key) is not the talk key.
int VoiceTalkKeyState(const UiEvent& event);

class PixVoiceFocusListener
{
public:
    virtual void onVoiceFocus(bool focus) = 0;

protected:
    ~PixVoiceFocusListener() = default;
};

class PoxVoiceUi
{
public:
    virtual PixVoiceControlListener* listenerFace() = 0;
    virtual PixVoiceFocusListener* focusFace() = 0;
    // Takes the window's key events; only the talk key is acted on.
    virtual PiUiEventSink* keyFace() = 0;
    // Key handler: 1 pressed, 2 released; other states are ignored.
    virtual void onTalkKey(int state) = 0;
    virtual void destroy() = 0;

protected:
    ~PoxVoiceUi() = default;
};

PoxVoiceUi* NewVoiceUi(PixVoiceControl* control, PixDoidDiraMap* directory, PixVoicePilotNotifier* pilots,
                       PixVoiceDuckingSource* ducking, PixEnvironment* environment);
