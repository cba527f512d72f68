// The faces that carry the messenger's conversations and the chat records of its windows.
#pragma once

#include "ImBuddy/ImHubFaces.h"

struct AccMessage;

// What the conversation transport reports to the messenger session.
class PixImConversationTransportUser
{
public:
    virtual void newConversationCreated(u64 groupId, u8 requestId) = 0;
    virtual void conversationDestroyed(u64 groupId) = 0;
    virtual void newConversationInvite(u64 groupId, u64 invitedDoid, u64 invitingDoid) = 0;
    virtual void conversationInviteAccepted(u64 groupId, u64 localDoid, u64 acceptingDoid) = 0;
    virtual void conversationInviteRejected(u64 groupId, u64 localDoid, u64 rejectingDoid, int failureType) = 0;
    virtual void conversationInviteFailed(u64 groupId, u64 localDoid, u64 invitedDoid, const WChar* message) = 0;
    virtual void avatarJoinedConversation(u64 groupId, u64 doid, bool alreadyMember) = 0;
    virtual void avatarLeftConversation(u64 groupId, u64 doid) = 0;

protected:
    ~PixImConversationTransportUser() = default;
};

// The session's conversation operations; each answers whether its record was sent.
class PixImConversationTransport
{
public:
    virtual bool requestNewConversation(u64 requestingDoid, u8 requestId) = 0;
    virtual bool inviteToConversation(u64 invitingDoid, u64 invitedDoid, u64 groupId) = 0;
    virtual bool acceptedConversationInvite(u64 acceptingDoid, u64 groupId) = 0;
    virtual bool rejectedConversationInvite(u64 rejectingDoid, u64 groupId) = 0;
    virtual bool leaveConversation(u64 leavingDoid, u64 groupId) = 0;
    virtual void setConversationTransportUser(PixImConversationTransportUser* user) = 0;

protected:
    ~PixImConversationTransport() = default;
};

class PixAccMessageSink;

class PixAccMessageSinkReadyNotify
{
public:
    virtual void onAccMessageSinkReady(PixAccMessageSink* sink) = 0;

protected:
    ~PixAccMessageSinkReadyNotify() = default;
};

// Takes chat records; on true the sink keeps the record, on false it stays with the caller.
class PixAccMessageSink
{
public:
    virtual bool doAccMessage(AccMessage* message) = 0;
    virtual void setAccMessageSinkReadyNotify(PixAccMessageSinkReadyNotify* notify) = 0;

protected:
    ~PixAccMessageSink() = default;
};

class PixAccMessageTransportNotify
{
public:
    virtual void onAccMessageTransportConnected() = 0;
    virtual void onAccMessageTransportDisconnected() = 0;

protected:
    ~PixAccMessageTransportNotify() = default;
};

// A chat system's record transport: incoming records go to the receiver, outgoing ones to sender().
class PixAccMessageTransport
{
public:
    virtual void setAccMessageReceiver(PixAccMessageSink* receiver) = 0;
    virtual void setConnectionNotify(PixAccMessageTransportNotify* notify) = 0;
    virtual PixAccMessageSink* sender() = 0;

protected:
    ~PixAccMessageTransport() = default;
};
