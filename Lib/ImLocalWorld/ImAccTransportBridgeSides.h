// The two halves of the chat record bridge. The chat system's and the conversation's record sinks
// are different faces of the same name, so each half is compiled on its own and they meet only here.
#pragma once

class PixAccMessageTransport;
class PixAccMessageTransportConfiguration;
struct AccMessage;
struct ImAccBridgeChatSide;
struct ImAccBridgeConversationSide;

ImAccBridgeChatSide* NewImAccBridgeChatSide(ImAccBridgeConversationSide* conversation);
void DeleteImAccBridgeChatSide(ImAccBridgeChatSide* side);
PixAccMessageTransportConfiguration* ImAccBridgeConfiguration(ImAccBridgeChatSide* side);
// A record from the conversation (taken on true).
bool ImAccBridgeDeliverToChat(ImAccBridgeChatSide* side, AccMessage* record);
void ImAccBridgeLinkChanged(ImAccBridgeChatSide* side, bool up);
void ImAccBridgeSinkReady(ImAccBridgeChatSide* side);

// Becomes the transport's receiver and connection listener until deleted.
ImAccBridgeConversationSide* NewImAccBridgeConversationSide(PixAccMessageTransport* transport);
void ImAccBridgeSetChatSide(ImAccBridgeConversationSide* side, ImAccBridgeChatSide* chat);
void DeleteImAccBridgeConversationSide(ImAccBridgeConversationSide* side);
// A record for the conversation (taken on true); false when the transport has no sender or refused.
bool ImAccBridgeSendToConversation(ImAccBridgeConversationSide* side, AccMessage* record);
