// Voice over the vis client: incoming voice datagrams go to a voice receiver (the world's or a
// call's interpreter), and outgoing packets leave as "!", the encoded voice header and the
// payload, with the client's session in the header.
//
// Two forms: over one vis client, or over a host's vis clients, where every client hands its
// voice to the port's receiver face and the port sends through the client it is told carries the
// pilot's voice.
#pragma once

#include "Voice/VoiceFaces.h"

class PiEventQueue;
class PixVisVoiceClientUser;
class PixVisVoiceReceiver;
class PoxVisClient;

// Makes the vis client of a call's own session: asked of the vis management address for the
// call's group, Operating, its voice datagrams going to receiver. Null when none could be made.
class PixVisCallMaker
{
public:
    virtual PoxVisClient* makeVisCall(u64 visMgmtAddr, u64 groupId, PixVisVoiceReceiver* receiver) = 0;

protected:
    ~PixVisCallMaker() = default;
};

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
// The call form: over a session of its own that maker makes; destroy deletes that client too.
// Null, the receiver not taken, when maker makes none.
PoxVisVoicePort* NewVisCallVoicePort(PixVisCallMaker* maker, u64 visMgmtAddr, u64 groupId, PixVoiceReceiver* receiver,
                                     PixVoiceRealtimeRegistrar* registrar);

// Call voice streams, each a call-form port. A closed stream is destroyed on the queue's thread
// (without a queue, at destroy); destroy ends the streams still open.
class PoxVisCallVoiceTransport : public PixVoiceTransport
{
public:
    virtual void destroy() = 0;

protected:
    ~PoxVisCallVoiceTransport() = default;
};

PoxVisCallVoiceTransport* NewVisCallVoiceTransport(PixVisCallMaker* maker, PiEventQueue* queue,
                                                   PixVoiceRealtimeRegistrar* registrar);
