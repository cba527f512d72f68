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
    // The transport must outlive the bridge.
    explicit ImAccTransportBridge(PixAccMessageTransport* conversation);
    ~ImAccTransportBridge();
    ImAccTransportBridge(const ImAccTransportBridge&) = delete;
    ImAccTransportBridge& operator=(const ImAccTransportBridge&) = delete;

    // The face the chat system configures.
    PixAccMessageTransportConfiguration* configuration();

private:
    ImAccBridgeChatSide* chat_;
    ImAccBridgeConversationSide* conversation_;
};
