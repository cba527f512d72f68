// Carries the in-world chat system's records over a conversation's chat record transport, so that a
// conversation with a local world speaks the same records as one with a text chat source: what the
// chat system sends goes to the conversation's sender (a copy: the chat system keeps its record),
// what arrives on the conversation goes to the chat system's receiver, and the conversation's
// connection reports become the chat system's link reports.
//
//     ImAccTransportBridge bridge(accAdapter->addAccTransport(cpid, pilotDoid));
//     chatSystem->setMessageTransport(bridge.configuration());
#pragma once

class PixAccMessageTransport;
class PixAccMessageTransportConfiguration;
struct ImAccBridgeChatSide;
struct ImAccBridgeConversationSide;

class ImAccTransportBridge
{
public:
    // The transport (null: none yet) must outlive the bridge or be replaced first.
    explicit ImAccTransportBridge(PixAccMessageTransport* conversation);
    ~ImAccTransportBridge();
    ImAccTransportBridge(const ImAccTransportBridge&) = delete;
    ImAccTransportBridge& operator=(const ImAccTransportBridge&) = delete;

    // The face the chat system configures; the same for the bridge's life.
    PixAccMessageTransportConfiguration* configuration();
    // Leaves the conversation's transport for another (null: none); the chat system keeps its face.
    void setConversation(PixAccMessageTransport* conversation);

private:
    ImAccBridgeChatSide* chat_;
    ImAccBridgeConversationSide* conversation_;
};
