// One conversation of the messenger session: its cpid, its server id once known, its members by
// name, and the invitees kept until the server has created it.
#pragma once

#include "ImTransport/ImTransportFaces.h"
#include "ImTransport/ImSessionConversations.h"
#include "Naming/PixAvatarDirectory.h"

#include <string>
#include <utility>
#include <vector>

class PixRequest;

class ConversationZamta final : public ImPluginConversation, public PixAvatarDirectoryUser
{
public:
    ConversationZamta(ImSessionConversations* owner, ImCpid cpid, u64 ownDoid, std::string ownName,
                      const char* originatorName);

    // ImPluginConversation
    void setListener(PixImConversationListener* listener) override;
    ImPluginSession* session() override;
    ImCpid cpid() override { return cpid_; }
    const char* originatorName() override { return hasOriginator_ ? originatorName_.c_str() : nullptr; }
    int memberCount() override { return static_cast<int>(members_.size()); }
    const char* member(int n) override;
    void destroy() override;

    // PixAvatarDirectoryUser
    void nameAndDoidResponse(PixRequest* request, const WChar* name, u64 doid) override;

    void inviteName(const char* name);
    void memberJoined(u64 doid, bool alreadyMember);
    void memberLeft(u64 doid);
    void sendPendingInvites(PixImConversationTransport* transport);
    bool knowsMember(u64 doid) const;

    u64 conversationId_ = ImConversationIdNone;
    u8 requestId_ = ImNewConversationRequestNone;
    // Handed to the session's listener, whose windows destroy it.
    bool handedOut_ = false;
    // The session that made it; null once the session is gone.
    ImSessionConversations* owner_;

private:
    struct Lookup
    {
        u64 doid;
        PixRequest* request;
        bool alreadyMember;
    };
    ImCpid cpid_;
    u64 ownDoid_;
    std::string ownName_;
    std::string originatorName_;
    bool hasOriginator_;
    PixRequest* inviteLookup_ = nullptr;
    PixImConversationListener* listener_ = nullptr;
    std::vector<std::pair<u64, std::string>> members_;
    std::vector<std::pair<u64, std::string>> pendingInvites_;
    std::vector<Lookup> lookups_;
};
