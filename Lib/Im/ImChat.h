// The controller of one conversation's chat: the participants' names and their joins and
// departures, the window's title and participants menu, leaving, inviting and adding buddies from
// the window, and the conversation's chat source: the in-world chat system of the conversation's
// local world when the services have a local-world factory and the chat has a window and an
// environment, else a text chat source.
//
// Made by the application's chat factory (ImHubSetChatFactory(NewImChat)):
//     PixImChat* chat = NewImChat();
//     chat->setServices(services); chat->setPluginConversation(c); chat->setOperating();
//     chat->setCpid(cpid); chat->setTransport(accTrampoline); chat->conversation()->begin(pilot);
#pragma once

#include "ImBuddy/ImHubFaces.h"

#include <string>
#include <vector>

class PixImChatMessageSink;

PixImChat* NewImChat();

class PixImConversationMembers;
// Who may send application commands in a conversation: the present participants of its chat
// (by cpid). The application's chat record adapter asks it.
PixImConversationMembers* ImChatConversationMembers();

// The title of a conversation window from the members' names (UTF-8, in order) and the user's
// own name: the first other name, "+n" for n members beyond two; "Chat" when every name is the
// user's; empty without members.
std::u16string ImChatTitle(const std::vector<std::string>& members, const std::u16string& ownName);

// Sends the command that makes the other participants reload the pilot's look: binary data, tag 2
// and "reloadEdprops:<conversation id>". False when the sink makes no message or does not take it.
bool ImChatSendReloadEdprops(PixImChatMessageSink* sink, u64 pilotDoid, ImCpid cpid, u64 conversationId);
