// The messenger session's conversations: each gets a cpid as soon as it exists on the client,
// long before the server's group (its conversation id) does. Invites by name, the server's
// answers, members and their names, leaving, system lines and incoming chat messages.
//
//     ImSessionConversations c(session);
//     c.setTransport(callAdapter); c.setAvatarDirectory(directory); c.setListener(listener);
//     c.setPilot(doid, "Ann");
//     ImCpid cpid = c.inviteByName("Bob", 0);      // a new conversation calling Bob
#pragma once

#include "ImTransport/ImTransportFaces.h"

#include <map>
#include <string>
#include <vector>

class ConversationZamta;
class PixAvatarDirectory;
class PoxCallToPluginTransportAdapter;

// No conversation id yet.
constexpr u64 ImConversationIdNone = ~u64(0);
// No create request pending.
constexpr u8 ImNewConversationRequestNone = 255;
// The doid of the participant that speaks system lines.
constexpr u64 ImSystemParticipantDoid = 1;

// What the session reports about conversations (the session listener's operations 5 to 10).
class ImConversationsListener
{
public:
    virtual void conversationCreated(ImPluginConversation* conversation) = 0;
    virtual void conversationInvited(ImPluginConversation* conversation) = 0;
    virtual void conversationEnded(ImCpid cpid) = 0;
    // Takes the message.
    virtual void chatMessage(PixImChatMessage* message) = 0;
    // kind 1 accepted, 2 declined, 3 failed; names and text UTF-8 or null.
    virtual void invitationResult(const char* inviteeName, const char* ownName, int kind, const char* text,
                                  ImCpid cpid, u64 conversationId) = 0;

protected:
    ~ImConversationsListener() = default;
};

class ImSessionConversations final : public PixImConversationTransportUser, public PixImChatMessageSink
{
public:
    explicit ImSessionConversations(ImPluginSession* session) : session_(session) {}
    ~ImSessionConversations() { release(); }
    // Drops the transport and the directory; conversations never handed to the listener are freed,
    // the others only forget the session.
    void release();
    ImSessionConversations(const ImSessionConversations&) = delete;
    ImSessionConversations& operator=(const ImSessionConversations&) = delete;

    void setTransport(PoxCallToPluginTransportAdapter* adapter);
    void setAvatarDirectory(PixAvatarDirectory* directory) { directory_ = directory; }
    void setListener(ImConversationsListener* listener) { listener_ = listener; }
    void setPilot(u64 doid, const char* name);

    // Starts a conversation (cpid 0) or extends one by the name; the conversation's cpid.
    ImCpid inviteByName(const char* name, ImCpid cpid);
    void leaveConversation(ImCpid cpid);
    PixImChatMessageSink* outgoingChatMessageSink(ImCpid cpid);
    // 0 when no conversation has that id.
    ImCpid cpidForConversationId(u64 conversationId);
    // ImConversationIdNone when the cpid has no created conversation.
    u64 conversationIdForCpid(ImCpid cpid);
    // A line from the system participant (at most 2,047 UTF-8 bytes) in the conversation.
    void postSystemLine(ImCpid cpid, const std::u16string& text);
    // The cached name of a doid (UTF-8), null when none.
    const char* cachedName(u64 doid) const;

    // PixImConversationTransportUser
    void newConversationCreated(u64 groupId, u8 requestId) override;
    void conversationDestroyed(u64 groupId) override;
    void newConversationInvite(u64 groupId, u64 invitedDoid, u64 invitingDoid) override;
    void conversationInviteAccepted(u64 groupId, u64 localDoid, u64 acceptingDoid) override;
    void conversationInviteRejected(u64 groupId, u64 localDoid, u64 rejectingDoid, int failureType) override;
    void conversationInviteFailed(u64 groupId, u64 localDoid, u64 invitedDoid, const WChar* message) override;
    void avatarJoinedConversation(u64 groupId, u64 doid, bool alreadyMember) override;
    void avatarLeftConversation(u64 groupId, u64 doid) override;

    // PixImChatMessageSink: the transport's incoming messages
    PixImChatMessage* newChatMessage() override;
    bool deliverChatMessage(PixImChatMessage* message) override;

    // The request id the next create request takes.
    u8 nextRequestId() const { return requestCounter_; }

private:
    friend class ConversationZamta;
    ConversationZamta* makeConversation(u64 conversationId, bool withOriginator);
    ConversationZamta* findById(u64 conversationId) const;
    ConversationZamta* findByCpid(ImCpid cpid) const;
    // A create request for the conversation; its id, or ImNewConversationRequestNone when refused.
    u8 requestNewConversation(ConversationZamta* conversation);
    void cacheName(u64 doid, const std::string& name);
    void result(ConversationZamta* c, u64 invitee, int kind, const char* text);
    void forget(ConversationZamta* conversation);

    ImPluginSession* session_;
    PoxCallToPluginTransportAdapter* adapter_ = nullptr;
    PixImConversationTransport* transport_ = nullptr;
    PixAvatarDirectory* directory_ = nullptr;
    ImConversationsListener* listener_ = nullptr;
    u64 pilotDoid_ = 0;
    std::string pilotName_;
    ImCpid cpidCounter_ = 0;
    u8 requestCounter_ = 0;
    // Conversations the server created or offered, by conversation id.
    std::map<u64, ConversationZamta*> nodes_;
    // Create requests in order.
    std::vector<ConversationZamta*> newConversations_;
    // cpid → conversation id of conversations left before their creation was reported.
    std::map<ImCpid, u64> conLeaving_;
    std::map<u64, std::string> names_;
    // Every conversation made, until it is destroyed.
    std::vector<ConversationZamta*> all_;
};
