// The call manager's voice call factory over the voice code's call chains: a conversation's voice
// source sets its call's gains and talks into the call, and the call's sink reports who speaks to
// the conversation's voice status.
#pragma once

#include "CallClient/PixVoiceCall.h"

class PoxVoiceCallFactory;

class PoxCallVoiceFactory
{
public:
    virtual PixVoiceCallFactory* voiceCallFactory() = 0;
    // Calls still holding their voice lose it now, while the chains' voice control exists; their
    // sources stay their holders' to release and do nothing after. Then the factory goes; the
    // chains' factory stays the caller's.
    virtual void destroy() = 0;

protected:
    ~PoxCallVoiceFactory() = default;
};

PoxCallVoiceFactory* NewCallVoiceFactory(PoxVoiceCallFactory* chains);
