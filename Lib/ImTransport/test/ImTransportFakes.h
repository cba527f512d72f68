// Doubles of the conversation transport's seams: a channel connection that records what is sent
// on control id 8, groups and group requests the test answers, and a recording session.
#pragma once

#include "CallClient/CallMessageTransportManager.h"
#include "CallMessage/CallMessage.h"
#include "EtpConnection/PixEtpConnection.h"
#include "FakeGroupManager.h"
#include "Group/PoxGroupManager.h"
#include "ImTransport/ChatMessageZamta.h"
#include "NarrowText.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using CallMsg = std::unique_ptr<CallMessage>;

// One connection with one endpoint: sent chains are decoded into records; tests push records in.
struct FakeCallChannel final : PixEtpServiceManager, PixEtpConnection, PixEtpEndpoint
{
    // The services are only pointed to. Each must stay alive until it removes itself or the test
    // stops calling open().
    void addEtpService(PixEtpService* s) override { services.push_back(s); }
    void removeEtpService(PixEtpService* s) override { std::erase(services, s); }
    u64 connectionPointDoid() override { return 0; }
    u64 connectionPointHostAddr() override { return 0; }
    void setAuthOutgoing(bool) override {}
    void setAuthIncoming(bool) override {}
    // Keeps the control id for the test to check and the session for push(). There is one
    // endpoint, so a second call replaces both.
    PixEtpEndpoint* newEtpEndpoint(int controlId, PixEtpSession* s) override
    {
        this->controlId = controlId;
        session = s;
        return this;
    }
    bool sendTbufChain(int, PoTbufChain* chain) override { return sendTbufChain(chain); }
    void lockMe() override {}
    bool unlockMe() override { return false; }
    // Takes over the chain: it is decoded first, while its bytes still exist, and then deleted.
    // Tests therefore compare what went over the wire and not the sender's own objects.
    bool sendTbufChain(PoTbufChain* chain) override
    {
        sent.emplace_back(NewCallMessageFromTbufChain(chain));
        TbufChainDelete(chain, TBUF_HERE);
        return true;
    }
    // After this there is no session, so push() must not be called until a new endpoint has been
    // asked for.
    void releaseEtpEndpoint() override { session = nullptr; }

    void open()
    {
        // Walks a copy of the list, so a service may add or remove itself while it is told of the
        // connection.
        for (PixEtpService* s : std::vector<PixEtpService*>(services))
            s->onEtpConnectionOpened(this);
    }
    // The record arrives as its wire bytes; the caller's record is freed.
    void push(CallMessage* record)
    {
        // Encoding the record and handing over the bytes makes the session decode it as it would a
        // real one. The record can be freed before the call, because the chain no longer needs it.
        PoTbufChain* chain = MakeTbufChain(MakeTbufForCallMessage(record));
        delete record;
        session->receiveTbufChain(chain);
    }
    std::vector<CallMsg> take()
    {
        std::vector<CallMsg> out;
        out.swap(sent);
        return out;
    }
    std::vector<PixEtpService*> services;
    PixEtpSession* session = nullptr;
    // -1 until an endpoint has been asked for.
    int controlId = -1;
    std::vector<CallMsg> sent;
};

// A group whose members the test sets directly through the public list. Requests to add or remove
// a member return null and change nothing, and no group user is told of a change unless the test
// calls it through users.
class FakeConvGroup final : public PixGroup
{
public:
    explicit FakeConvGroup(u64 id, std::vector<u64> m = {}) : id_(id), members(std::move(m)) {}
    const GroupSettings& groupSettings() override { return settings_; }
    u64 groupId() override { return id_; }
    const WChar* groupName() override { return u""; }
    u64 groupOwner() override { return 0; }
    const WChar* groupType() override { return u""; }
    void addGroupUser(PixGroupUser* u) override { users.push_back(u); }
    void removeGroupUser(PixGroupUser* u) override { std::erase(users, u); }
    u32 memberCount() override { return static_cast<u32>(members.size()); }
    // An index past the end gives 0 instead of reading outside the list.
    u64 nthMember(u32 i) override { return i < members.size() ? members[i] : 0; }
    bool isMember(u64 d) override { return std::find(members.begin(), members.end(), d) != members.end(); }
    PixRequest* addMember(u64, u64, PixRequester*) override { return nullptr; }
    PixRequest* removeMember(u64, u64, PixRequester*) override { return nullptr; }
    PixZsGroup* scriptInterface(const char*) override { return nullptr; }
    u64 id_;
    std::vector<u64> members;
    std::vector<PixGroupUser*> users;

private:
    GroupSettings settings_{};
};

using FakeConvGroups = FakeGroupManager;

// What the session heard, as text, and the chat messages delivered to it.
struct RecordingSessionUser final : PixImConversationTransportUser, PixImChatMessageSink
{
    static std::string N(u64 v) { return std::to_string(v); }
    void newConversationCreated(u64 g, u8 r) override { add("created " + N(g) + " " + N(r)); }
    void conversationDestroyed(u64 g) override { add("destroyed " + N(g)); }
    void newConversationInvite(u64 g, u64 i, u64 by) override { add("invite " + N(g) + " " + N(i) + " " + N(by)); }
    void conversationInviteAccepted(u64 g, u64 l, u64 a) override { add("accepted " + N(g) + " " + N(l) + " " + N(a)); }
    void conversationInviteRejected(u64 g, u64 l, u64 r, int t) override
    {
        add("rejected " + N(g) + " " + N(l) + " " + N(r) + " " + std::to_string(t));
    }
    void conversationInviteFailed(u64 g, u64 l, u64 i, const WChar* m) override
    {
        add("failed " + N(g) + " " + N(l) + " " + N(i) + " " + NarrowText(m));
    }
    void avatarJoinedConversation(u64 g, u64 d, bool a) override
    {
        // The flag is written as 1 or 0 after the avatar.
        add("joined " + N(g) + " " + N(d) + " " + (a ? "1" : "0"));
    }
    void avatarLeftConversation(u64 g, u64 d) override { add("left " + N(g) + " " + N(d)); }
    PixImChatMessage* newChatMessage() override { return NewChatMessageZamta(); }
    // Takes over the message and answers true, so the caller must not release it afterwards.
    bool deliverChatMessage(PixImChatMessage* m) override
    {
        delivered.emplace_back(m);
        return true;
    }
    void add(const std::string& s) { heard.push_back(s); }
    // Empties only the heard lines; delivered messages stay until the test clears them or this
    // object goes away.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(heard);
        return out;
    }
    // Chat messages end through release() and not delete, so the owning pointers need their own
    // way to let go.
    struct Release
    {
        void operator()(PixImChatMessage* m) const { m->release(); }
    };
    std::vector<std::string> heard;
    std::vector<std::unique_ptr<PixImChatMessage, Release>> delivered;
};
