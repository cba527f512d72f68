// The loopback world's call server: conversation records on control id 8 of one channel
// connection per avatar (joined in memory). NewConversation makes a group with a fresh id and the
// owner as its member; Invite goes to an online invitee, or comes back as InviteFailure; accepting
// makes the avatar a member and announces the conversation to it; leaving takes the member out and
// the last one's leaving removes the conversation; Message and Raw records go to the other
// members only. The conversation groups are served to each avatar's client through groupsFor().
#pragma once

#include "CallMessage/CallMessage.h"
#include "EtpConnection/PoxEtpConnection1.h"
#include "Group/PoxGroupManager.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class LoopbackCallServer
{
public:
    // A conversation's group: its members, and the users of every client that subscribed.
    class Group final : public PixGroup
    {
    public:
        explicit Group(u64 id) : id_(id) {}
        const GroupSettings& groupSettings() override { return settings_; }
        u64 groupId() override { return id_; }
        const WChar* groupName() override { return u""; }
        u64 groupOwner() override { return 0; }
        const WChar* groupType() override { return u"Call"; }
        void addGroupUser(PixGroupUser* user) override { users_.push_back(user); }
        void removeGroupUser(PixGroupUser* user) override { std::erase(users_, user); }
        u32 memberCount() override { return static_cast<u32>(members_.size()); }
        u64 nthMember(u32 i) override { return i < members_.size() ? members_[i] : 0; }
        bool isMember(u64 d) override { return std::find(members_.begin(), members_.end(), d) != members_.end(); }
        PixRequest* addMember(u64, u64, PixRequester*) override { return nullptr; }
        PixRequest* removeMember(u64, u64, PixRequester*) override { return nullptr; }
        PixZsGroup* scriptInterface(const char*) override { return nullptr; }

        void add(u64 doid)
        {
            if (isMember(doid))
                return;
            members_.push_back(doid);
            for (PixGroupUser* u : std::vector<PixGroupUser*>(users_))
                u->onMemberAdded(this, doid);
        }
        void remove(u64 doid)
        {
            if (!isMember(doid))
                return;
            std::erase(members_, doid);
            for (PixGroupUser* u : std::vector<PixGroupUser*>(users_))
                u->onMemberRemoved(this, doid);
        }
        const std::vector<u64>& members() const { return members_; }

    private:
        u64 id_;
        std::vector<u64> members_;
        std::vector<PixGroupUser*> users_;
        GroupSettings settings_{};
    };

    ~LoopbackCallServer()
    {
        for (auto& [doid, c] : clients_)
            if (c->endpoint != nullptr)
                c->endpoint->releaseEtpEndpoint();
    }

    // The avatar's connection: the server side of a channel joined to the avatar's client.
    void connect(u64 doid, PixEtpConnection* serverSide)
    {
        auto c = std::make_unique<Client>();
        c->server = this;
        c->doid = doid;
        c->endpoint = serverSide->newEtpEndpoint(8, c.get());
        c->groups.server = this;
        clients_[doid] = std::move(c);
    }
    void disconnect(u64 doid)
    {
        auto it = clients_.find(doid);
        if (it == clients_.end())
            return;
        if (it->second->endpoint != nullptr)
            it->second->endpoint->releaseEtpEndpoint();
        clients_.erase(it);
    }
    bool online(u64 doid) const { return clients_.count(doid) != 0; }
    // The group manager the avatar's client uses.
    PixGroupManager* groupsFor(u64 doid) { return &clients_.at(doid)->groups; }
    Group* group(u64 id)
    {
        auto it = groups_.find(id);
        return it != groups_.end() ? it->second.get() : nullptr;
    }
    int conversationCount() const { return static_cast<int>(groups_.size()); }
    // Told of every member a conversation gains or loses (a world whose clients load the groups
    // elsewhere keeps them there).
    std::function<void(u64 groupId, u64 doid, bool added)> onMembership;
    // The conversation records relayed, as (sender, receiver), when recordRelayed is set.
    bool recordRelayed = false;
    std::vector<std::pair<u64, u64>> relayed;
    // The texts of the Message records received, as they came (sender, text), when recordRelayed is set.
    std::vector<std::pair<u64, std::u16string>> lines;

private:
    struct Groups;
    struct GetRequest final : PixRequest
    {
        void startRequest() override
        {
            if (Group* g = server->group(id))
                requester->onGetGroupComplete(this, g);
            else
                requester->onGroupManagerRequestError(this, u"no such group");
            owner->finished(this);
        }
        void cancelRequest() override { owner->finished(this); }
        LoopbackCallServer* server;
        Groups* owner;
        u64 id;
        PixGroupManagerRequester* requester;
    };
    // Serves the conversation groups; a request answers when it is started.
    struct Groups final : PixGroupManager
    {
        PixRequest* createGroup(const WChar*, const WChar*, const GroupSettings&, PixGroupManagerRequester*) override
        {
            return nullptr;
        }
        PixTaskRequest* getGroupTaskByName(const WChar*, u64, PixGroup**) override { return nullptr; }
        PixRequest* getGroupByName(const WChar*, u64, PixGroupManagerRequester*) override { return nullptr; }
        PixTaskRequest* getGroupTaskById(u64, PixGroup**) override { return nullptr; }
        PixRequest* getGroupById(u64 id, PixGroupManagerRequester* requester) override
        {
            auto r = std::make_unique<GetRequest>();
            r->server = server;
            r->owner = this;
            r->id = id;
            r->requester = requester;
            requests.push_back(std::move(r));
            return requests.back().get();
        }
        PixGroup* findGroupByName(const WChar*, u64) override { return nullptr; }
        PixGroup* findGroupById(u64 id) override { return server->group(id); }
        PixRequest* removeGroup(u64, PixGroupManagerRequester*) override { return nullptr; }
        void scriptGroup(ScriptValue*, const WChar*, u64, PixScriptEngine*) override {}
        void finished(GetRequest* r)
        {
            std::erase_if(requests, [&](const std::unique_ptr<GetRequest>& p) { return p.get() == r; });
        }
        LoopbackCallServer* server = nullptr;
        std::vector<std::unique_ptr<GetRequest>> requests;
    };
    struct Client final : PixEtpSession
    {
        void receiveTbufChain(PoTbufChain* chain) override
        {
            CallMessage* m = NewCallMessageFromTbufChain(chain);
            TbufChainDelete(chain, TBUF_HERE);
            if (m != nullptr)
                server->handle(doid, m);
            delete m;
        }
        // The connection destroys the endpoint right after.
        void onEtpConnectionClosed() override { endpoint = nullptr; }
        LoopbackCallServer* server;
        u64 doid;
        PixEtpEndpoint* endpoint;
        Groups groups;
    };

    void send(u64 doid, CallMessage* m)
    {
        auto it = clients_.find(doid);
        if (it != clients_.end() && it->second->endpoint != nullptr)
            it->second->endpoint->sendTbufChain(MakeTbufChain(MakeTbufForCallMessage(m)));
        delete m;
    }
    void handle(u64 from, CallMessage* m)
    {
        switch (m->type_) {
        case CallMessageTypeNewConversation: {
            const u64 id = nextGroupId_++;
            groups_[id] = std::make_unique<Group>(id);
            groups_[id]->add(from);
            changed(id, from, true);
            send(from, NewCallMessageTypeNewConversation(id, m->newConversation.initiationId, from, from, false, true,
                                                         nullptr, nullptr));
            break;
        }
        case CallMessageTypeInvite:
            if (group(m->groupId) == nullptr)
                break;
            if (online(m->invite.invitedDoid))
                send(m->invite.invitedDoid,
                     NewCallMessageTypeInvite(m->groupId, m->invite.invitedDoid, m->invite.invitingDoid, nullptr));
            else
                send(from, NewCallMessageTypeInviteFailure(m->groupId, m->invite.invitedDoid, from, u"not online",
                                                           CallInviteFailureTypeUnknownError));
            break;
        case CallMessageTypeInviteAccept:
            if (Group* g = group(m->groupId)) {
                for (u64 member : std::vector<u64>(g->members()))
                    send(member, NewCallMessageTypeInviteAccept(m->groupId, from));
                g->add(from);
                changed(m->groupId, from, true);
                send(from, NewCallMessageTypeNewConversation(m->groupId, CallInitiationIdNull, g->members().front(), from,
                                                             false, true, nullptr, nullptr));
            }
            break;
        case CallMessageTypeInviteReject:
            if (Group* g = group(m->groupId))
                for (u64 member : std::vector<u64>(g->members()))
                    send(member, NewCallMessageTypeInviteReject(m->groupId, from, m->inviteReject.rejectCode));
            break;
        case CallMessageTypeLeaveConversation:
            if (Group* g = group(m->groupId)) {
                g->remove(from);
                changed(m->groupId, from, false);
                if (g->members().empty())
                    groups_.erase(m->groupId);
            }
            break;
        case CallMessageTypeMessage:
        case CallMessageTypeRaw:
            if (recordRelayed && m->type_ == CallMessageTypeMessage && m->safeMessage() != nullptr)
                lines.push_back({from, m->safeMessage()});
            if (Group* g = group(m->groupId))
                for (u64 member : std::vector<u64>(g->members()))
                    if (member != from) {
                        if (recordRelayed)
                            relayed.push_back({from, member});
                        send(member, m->clone());
                    }
            break;
        default: break;
        }
    }

    void changed(u64 id, u64 doid, bool added)
    {
        if (onMembership)
            onMembership(id, doid, added);
    }

    std::map<u64, std::unique_ptr<Client>> clients_;
    std::map<u64, std::unique_ptr<Group>> groups_;
    u64 nextGroupId_ = 5000;
};
