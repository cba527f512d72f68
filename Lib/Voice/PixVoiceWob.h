// What the voice code asks of a speaker's world object: whether it may use voice, and a
// listener that follows its position.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixVoicePositionListener
{
public:
    // The object asks for a check of the speaker's clipping.
    virtual void onVoiceClipCheck() {}
    // mix splits the speaker between the positional voice (mix) and the background voice.
    virtual void onVoicePosition(const Triple& position, const FastOri& orientation, double mix) = 0;

protected:
    ~PixVoicePositionListener() = default;
};

class PixVoiceWob
{
public:
    // Whether voice is allowed (forCall: for an instant-message call).
    virtual bool voiceAllowed(bool forCall) = 0;
    // Null releases the listener.
    virtual void setVoiceListener(PixVoicePositionListener* listener) = 0;
    virtual void releaseVoiceWob() = 0;
    virtual bool hasVoiceListener() = 0;

protected:
    ~PixVoiceWob() = default;
};
