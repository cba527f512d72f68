// Carries the chat records of each conversation window over the messenger's chat messages:
// typed pieces leave one by one and once more as the finished line, other records leave encoded
// behind tag 1, application commands travel behind tag 2; incoming messages become records for
// the window's chat system.
//
//     PoxPluginToAccTransportAdapter* a = NewPluginToAccTransportAdapter();
//     a->setOutgoingChatMessageSinkSource(app); a->setCommandChatMessageSink(app);
//     a->setRunMode(RunModeOperating);
//     PixAccMessageTransport* t = a->addAccTransport(conversationId, pilotDoid);
//     t->setAccMessageReceiver(chatSystem); t->sender()->doAccMessage(record);
#pragma once

#include "ImTransport/ImTransportFaces.h"
#include "ZamtaCore/RunMode.h"

class PiTimeClock;

// Tag bytes in front of binary chat data.
constexpr u8 ImChatTagAccRecord = 1;
constexpr u8 ImChatTagCommand = 2;

// Who takes part in a conversation (for the commands the adapter lets through).
class PixImConversationMembers
{
public:
    virtual bool isConversationMember(u64 conversationId, u64 doid) = 0;

protected:
    ~PixImConversationMembers() = default;
};

// The application's face (PixImTransportAdapter) hands the trampolines out untyped, as
// PixAccMessageTransport pointers; its release stops and frees the adapter.
class PoxPluginToAccTransportAdapter : public RunModeMixIn, public PixImTransportAdapter
{
public:
    virtual void setOutgoingChatMessageSinkSource(PixImOutgoingChatMessageSinkSource* source) = 0;
    virtual PixImChatMessageSink* outgoingChatMessageSink(u64 conversationId) = 0;
    // The newest trampoline of the conversation, or null.
    virtual PixAccMessageTransport* accTransport(u64 conversationId) = 0;
    // A new trampoline; an older one with the same id stays and is found after it.
    virtual PixAccMessageTransport* addAccTransport(u64 conversationId, u64 localAvatarDoid) = 0;
    virtual void setCommandChatMessageSink(PixImChatMessageSink* sink) = 0;
    // Commands are passed on only from members of their conversation, at most one per author
    // per second of this clock (the platform's by default).
    virtual void setConversationMembers(PixImConversationMembers* members) = 0;
    virtual void setTimeClock(PiTimeClock* clock) = 0;
};

PoxPluginToAccTransportAdapter* NewPluginToAccTransportAdapter();
