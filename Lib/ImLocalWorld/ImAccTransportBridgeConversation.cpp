// The conversation's half of the record bridge.
#include "ImLocalWorld/ImAccTransportBridgeSides.h"

#include "ImTransport/ImTransportFaces.h"

struct ImAccBridgeConversationSide final : PixAccMessageSink,
                                           PixAccMessageTransportNotify,
                                           PixAccMessageSinkReadyNotify
{
    explicit ImAccBridgeConversationSide(PixAccMessageTransport* t) : transport(t)
    {
        // With no transport the side is inert: nothing is registered, sends return false and the
        // destructor has nothing to undo.
        if (transport == nullptr)
            return;
        transport->setAccMessageReceiver(this);
        transport->setConnectionNotify(this);
        // A transport may have no sender at this point; then no sink-ready report is asked for.
        if (PixAccMessageSink* out = transport->sender())
            out->setAccMessageSinkReadyNotify(this);
    }
    ~ImAccBridgeConversationSide()
    {
        if (transport == nullptr)
            return;
        // Takes back the constructor's registrations in reverse order, so the transport is left
        // with no pointer to this object. The sender is asked for again, as no pointer to it is
        // kept.
        if (PixAccMessageSink* out = transport->sender())
            out->setAccMessageSinkReadyNotify(nullptr);
        transport->setConnectionNotify(nullptr);
        transport->setAccMessageReceiver(nullptr);
    }

    // Records arriving on the conversation.
    bool doAccMessage(AccMessage* record) override { return ImAccBridgeDeliverToChat(chat, record); }
    void setAccMessageSinkReadyNotify(PixAccMessageSinkReadyNotify*) override {}

    void onAccMessageTransportConnected() override { ImAccBridgeLinkChanged(chat, true); }
    void onAccMessageTransportDisconnected() override { ImAccBridgeLinkChanged(chat, false); }
    // The conversation's sink is not passed on, since the chat system knows only the chat half as
    // its sink.
    void onAccMessageSinkReady(PixAccMessageSink*) override { ImAccBridgeSinkReady(chat); }

    PixAccMessageTransport* transport;
    // Null until ImAccBridgeSetChatSide runs. Until then arriving records are refused and reports
    // are dropped.
    ImAccBridgeChatSide* chat = nullptr;
};

ImAccBridgeConversationSide* NewImAccBridgeConversationSide(PixAccMessageTransport* transport)
{
    return new ImAccBridgeConversationSide(transport);
}

void ImAccBridgeSetChatSide(ImAccBridgeConversationSide* side, ImAccBridgeChatSide* chat)
{
    side->chat = chat;
}

void DeleteImAccBridgeConversationSide(ImAccBridgeConversationSide* side)
{
    delete side;
}

bool ImAccBridgeSendToConversation(ImAccBridgeConversationSide* side, AccMessage* record)
{
    // The sender is looked up for each record, so one that appears or goes later is respected. On
    // false the caller still owns the record.
    PixAccMessageSink* out = side != nullptr && side->transport != nullptr ? side->transport->sender() : nullptr;
    return out != nullptr && out->doAccMessage(record);
}
