// Voice over the vis client: the client's incoming voice datagrams go to a voice receiver (the
// world's or a call's interpreter), and outgoing packets leave as "!", the encoded voice header and
// the payload, with the client's session in the header.
#pragma once

#include "Voice/VoiceFaces.h"

class PoxVisClient;

class PoxVisVoicePort : public PixVoicePacketSink
{
public:
    // Lets the client's voice go; the receiver is destroyed.
    virtual void destroy() = 0;

protected:
    ~PoxVisVoicePort() = default;
};

// Sets itself as the client's voice receiver; takes the receiver.
PoxVisVoicePort* NewVisVoicePort(PoxVisClient* client, PixVoiceReceiver* receiver);
