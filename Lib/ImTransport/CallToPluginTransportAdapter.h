// Carries the messenger's conversations as conversation records on the channel: the session's
// operations become records, incoming records become conversation events and chat messages, and
// each conversation's group reports who joins and leaves.
//
//     PoxCallToPluginTransportAdapter* a = NewCallToPluginTransportAdapter();
//     a->setEtpServiceManager(services); a->setGroupManager(groups);
//     a->setIncomingChatMessageSink(plugin); a->conversationTransport()->setConversationTransportUser(session);
//     a->setRunMode(RunModeOperating);
#pragma once

#include "ImTransport/ImTransportFaces.h"
#include "ZamtaCore/RunMode.h"

class PixEtpServiceManager;
class PixGroupManager;
class PoxCallMessageTransportManager;

class PoxCallToPluginTransportAdapter : public RunModeMixIn
{
public:
    virtual void setIncomingChatMessageSink(PixImChatMessageSink* sink) = 0;
    virtual void setEtpServiceManager(PixEtpServiceManager* services) = 0;
    virtual void setGroupManager(PixGroupManager* groups) = 0;
    virtual PixImConversationTransport* conversationTransport() = 0;
    // The conversation's outgoing sink, or null when the conversation is unknown.
    virtual PixImChatMessageSink* outgoingChatMessageSink(u64 conversationId) = 0;
    // The record transport it owns (for wiring tests and the loopback world).
    virtual PoxCallMessageTransportManager* transportManager() = 0;
};

PoxCallToPluginTransportAdapter* NewCallToPluginTransportAdapter();
