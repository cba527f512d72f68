// The chat system's half of the record bridge.
#include "ImLocalWorld/ImAccTransportBridge.h"
#include "ImLocalWorld/ImAccTransportBridgeSides.h"

#include "Acc/PixAccMessageTransport.h"
#include "AccMessage/AccMessage.h"

struct ImAccBridgeChatSide final : PixAccMessageTransportConfiguration, PixAccMessageSink
{
    explicit ImAccBridgeChatSide(ImAccBridgeConversationSide* c) : conversation(c) {}

    void setAccMessageReceiver(PixAccMessageReceiver* r) override { receiver = r; }
    void setLinkListener(PixAccLinkListener* l) override { link = l; }
    // This object is its own sink, so the sender stays the same while the conversation behind it
    // is replaced.
    PixAccMessageSink* sender() override { return this; }

    bool sendAccMessage(const AccMessage* message) override
    {
        // The copy exists because the conversation takes ownership of what it accepts, while the
        // caller keeps its record. A null message or a failed clone sends nothing.
        AccMessage* copy = message != nullptr ? message->clone() : nullptr;
        if (copy == nullptr)
            return false;
        if (ImAccBridgeSendToConversation(conversation, copy))
            return true;
        // A refused copy still belongs to this side. After true it is the conversation's and must
        // not be touched here.
        delete copy;
        return false;
    }
    void setSinkReadyListener(PixAccMessageSinkReadyListener* l) override { ready = l; }

    ImAccBridgeConversationSide* conversation;
    PixAccMessageReceiver* receiver = nullptr;
    PixAccLinkListener* link = nullptr;
    PixAccMessageSinkReadyListener* ready = nullptr;
};

ImAccBridgeChatSide* NewImAccBridgeChatSide(ImAccBridgeConversationSide* conversation)
{
    return new ImAccBridgeChatSide(conversation);
}

void DeleteImAccBridgeChatSide(ImAccBridgeChatSide* side)
{
    delete side;
}

PixAccMessageTransportConfiguration* ImAccBridgeConfiguration(ImAccBridgeChatSide* side)
{
    return side;
}

bool ImAccBridgeDeliverToChat(ImAccBridgeChatSide* side, AccMessage* record)
{
    // False means the record was not taken, which includes having no chat side or no receiver yet,
    // so ownership stays with the caller.
    return side != nullptr && side->receiver != nullptr && side->receiver->receiveAccMessage(record);
}

void ImAccBridgeLinkChanged(ImAccBridgeChatSide* side, bool up)
{
    if (side == nullptr || side->link == nullptr)
        return;
    if (up)
        side->link->onAccLinkUp();
    else
        side->link->onAccLinkDown();
}

void ImAccBridgeSinkReady(ImAccBridgeChatSide* side)
{
    // The listener is given this side, the sink that sender() handed out, and not the
    // conversation's own sink.
    if (side != nullptr && side->ready != nullptr)
        side->ready->onAccMessageSinkReady(side);
}

ImAccTransportBridge::ImAccTransportBridge(PixAccMessageTransport* conversation)
    : chat_(nullptr), conversation_(NewImAccBridgeConversationSide(conversation))
{
    chat_ = NewImAccBridgeChatSide(conversation_);
    // Each half needs the other's pointer, so the link back is made last. Reports raised while the
    // halves are being built find a null chat side and are dropped.
    ImAccBridgeSetChatSide(conversation_, chat_);
}

ImAccTransportBridge::~ImAccTransportBridge()
{
    // The conversation half goes first because its destructor unhooks it from the transport. No
    // callback can then reach a deleted chat half.
    DeleteImAccBridgeConversationSide(conversation_);
    DeleteImAccBridgeChatSide(chat_);
}

PixAccMessageTransportConfiguration* ImAccTransportBridge::configuration()
{
    return ImAccBridgeConfiguration(chat_);
}

void ImAccTransportBridge::setConversation(PixAccMessageTransport* conversation)
{
    // The old half is deleted before the new one is built. If the same transport is passed again,
    // the other order would let the old destructor clear the new half's registrations.
    DeleteImAccBridgeConversationSide(conversation_);
    conversation_ = NewImAccBridgeConversationSide(conversation);
    ImAccBridgeSetChatSide(conversation_, chat_);
    // The chat half is kept, so the receiver and listeners set on it survive the switch and only
    // its target changes.
    chat_->conversation = conversation_;
}
