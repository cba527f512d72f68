// One end of a conversation's chat record transport as the world carries it: what an end sends
// arrives at its peer's receiver with the sender's doid, a text as from a new sender.
//
//     LoopbackConversationEnd mine{10}, theirs{20};
//     mine.peer = &theirs;
//     theirs.peer = &mine;
#pragma once

#include "AccMessage/AccMessage.h"
#include "ImTransport/ImTransportFaces.h"

struct LoopbackConversationEnd final : PixAccMessageTransport, PixAccMessageSink
{
    explicit LoopbackConversationEnd(u64 d) : doid(d) {}
    void setAccMessageReceiver(PixAccMessageSink* r) override { receiver = r; }
    void setConnectionNotify(PixAccMessageTransportNotify* n) override { notify = n; }
    PixAccMessageSink* sender() override { return this; }
    bool doAccMessage(AccMessage* m) override
    {
        ++sent;
        AccMessage* arriving = m;
        if (m->type_ == AccMessageTypeMesg) {
            arriving = NewAccMessageTypeMesgFromNewSender(m->message, doid, m->trigger);
            delete m;
        } else {
            arriving->senderDoid = doid;
        }
        if (peer == nullptr || peer->receiver == nullptr || !peer->receiver->doAccMessage(arriving))
            delete arriving;
        return true;
    }
    void setAccMessageSinkReadyNotify(PixAccMessageSinkReadyNotify*) override {}

    u64 doid;
    LoopbackConversationEnd* peer = nullptr;
    PixAccMessageSink* receiver = nullptr;
    PixAccMessageTransportNotify* notify = nullptr;
    int sent = 0;
};
