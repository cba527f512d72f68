// Voice over the vis client: incoming voice datagrams go to a voice receiver (the world's or a
// call's interpreter), and outgoing packets leave as "!", the encoded voice header and the
// payload, with the client's session in the header.
//
// Two forms: over one vis client, or over a host's vis clients, where every client hands its
// voice to the port's receiver face and the port sends through the client it is told carries the
// pilot's voice.
#pragma once

#include "Voice/VoiceFaces.h"

class PixVisVoiceClientUser;
class PixVisVoiceReceiver;
class PoxVisClient;

class PoxVisVoicePort : public PixVoicePacketSink, public PixVoiceTransport
{
public:
    // The face the vis clients hand their voice datagrams to.
    virtual PixVisVoiceReceiver* voiceReceiverFace() = 0;
    // The face told which client carries the outgoing voice.
    virtual PixVisVoiceClientUser* voiceClientFace() = 0;
    // Lets the client's voice go; the receiver is destroyed. The host form first waits for a pass
    // of the real-time thread, so that no datagram taken before is still being handed on: its
    // owner has taken the receiver face from the clients before.
    virtual void destroy() = 0;

protected:
    ~PoxVisVoicePort() = default;
};

// Sets itself as the client's voice receiver; takes the receiver.
PoxVisVoicePort* NewVisVoicePort(PoxVisClient* client, PixVoiceReceiver* receiver);
// The host form: sends through no client until told one; registrar is the thread the clients'
// datagrams arrive on. Takes the receiver.
PoxVisVoicePort* NewHostVisVoicePort(PixVoiceReceiver* receiver, PixVoiceRealtimeRegistrar* registrar);
