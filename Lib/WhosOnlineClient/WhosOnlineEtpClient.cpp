// The who's-online channel client on the pilot's primary channel connection.
#include "WhosOnlineClient/PixWhosOnlineEtpClient.h"

#include "Env/EnvAccessors.h"
#include "EtpConnection/PixEtpConnection.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "WhosOnlineMessage/WhosOnlineMessage.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <vector>

namespace {

// Holds one endpoint on the pilot's channel connection, encodes requests into messages on it and
// passes each decoded message to the registered users. startOperating() enters the object with the
// service manager, whose opened callback creates the endpoint and whose closed callback forgets
// it, so setEnvironment() has to come first. Registrations live in doids_ apart from the endpoint:
// they may be made while the channel is closed and are sent on every opening.
LogFacilityHandle sLog(u"WhosOnlineClient");

// The log's %llu reads its argument as unsigned long long, and a variadic call does not convert
// u64 to it.
unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

// The node's address is the handle given out, so a user added twice has two handles and each
// removes only its own entry.
struct WhosOnlineEtpClientUserList
{
    PixWhosOnlineEtpClientUser* user;
};

class WhosOnlineEtpClient final : public PoxWhosOnlineEtpClient,
                                  public PixWhosOnlineEtpClient,
                                  public PixEtpService,
                                  public PixEtpSession
{
public:
    // Leaving comes first, so neither the service manager nor the endpoint still refers to this
    // object while the nodes are freed. The users themselves are not owned.
    ~WhosOnlineEtpClient() override
    {
        leave();
        for (WhosOnlineEtpClientUserList* node : users_)
            delete node;
    }

    // PoxWhosOnlineEtpClient
    PixWhosOnlineEtpClient* userList() override { return this; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void startOperating() override
    {
        // A null environment yields null managers; the object then only logs and stays without a
        // channel.
        services_ = environment_ != nullptr ? GetEtpServiceManager(environment_) : nullptr;
        connections_ = environment_ != nullptr ? GetEtpConnectionManager(environment_) : nullptr;
        if (services_ != nullptr)
            services_->addEtpService(this);
        else
            ZLOG(sLog, 3, u"[%llu] WhosOnlineEtpClient: no Etp service manager\n", Ull(pilot_));
    }
    void stopOperating() override { leave(); }
    void clearConfiguredState() override { environment_ = nullptr; }

    // PixWhosOnlineEtpClient
    void registerForAvailabilityInfo(u64 doid) override
    {
        ZLOG(sLog, 5, u"[%llu] registerForAvailabilityInfo(%llu)", Ull(pilot_), Ull(doid));
        // With the channel closed nothing is sent here, but the doid is stored below, and
        // onEtpConnectionOpened() sends it later.
        if (endpoint_ != nullptr)
            send(WhosOnlineMessageTypeRegisterForAvailabilityInfo, doid, WhosOnlineAvailabilityOffline);
        doids_.push_back(doid);
    }
    void unRegisterForAvailabilityInfo(u64 doid) override
    {
        ZLOG(sLog, 5, u"[%llu] unRegisterForAvailabilityInfo(%llu)", Ull(pilot_), Ull(doid));
        if (endpoint_ != nullptr)
            send(WhosOnlineMessageTypeUnregisterForAvailabilityInfo, doid, WhosOnlineAvailabilityOffline);
        // One call takes out one registration: after registering 7 twice, a single unregister
        // leaves one 7 to be sent on the next opening.
        auto it = std::find(doids_.begin(), doids_.end(), doid);
        if (it != doids_.end())
            doids_.erase(it);
    }
    void setPilotAvailability(int availability) override
    {
        // Unlike a registration, an availability set while the channel is closed is dropped and
        // not sent on a later opening.
        if (endpoint_ == nullptr)
            return;
        ZLOG(sLog, 5, u"[%llu] setPilotAvailability", Ull(pilot_));
        // The pilot goes in as the subject and requesterDoid stays 0, which is why send() is not
        // used here.
        WhosOnlineMessage m{};
        m.type = WhosOnlineMessageTypeSetAvailability;
        m.subjectDoid = pilot_;
        m.availability = static_cast<u8>(availability);
        endpoint_->sendTbufChain(EncodeWhosOnlineMessage(&m));
    }
    WhosOnlineEtpClientUserHandle addWhosOnlineEtpClientUser(PixWhosOnlineEtpClientUser* user) override
    {
        auto* node = ZAMTA_NEW(WhosOnlineEtpClientUserList){user};
        // Inserting at the front gives the newest-first order that forEachUser() follows.
        users_.insert(users_.begin(), node);
        return node;
    }
    void removeWhosOnlineEtpClientUser(WhosOnlineEtpClientUserHandle handle) override
    {
        // The handle is only compared with the stored pointers, so one that is not in the list is
        // ignored without being dereferenced.
        auto it = std::find(users_.begin(), users_.end(), static_cast<WhosOnlineEtpClientUserList*>(handle));
        if (handle == nullptr || it == users_.end())
            return;
        delete *it;
        users_.erase(it);
    }

    // PixEtpService
    void onEtpConnectionOpened(PixEtpConnection* connection) override
    {
        const u64 host = connection->connectionPointHostAddr();
        const u64 doid = connection->connectionPointDoid();
        // Presence belongs to the pilot's own connection, made by its doid.
        if (host != 0 || doid == 0) {
            ZLOG(sLog, 4, u"[%llu] onEtpConnectionOpened: not the pilot's connection (doid %llu, %s), ignored",
                 Ull(pilot_), Ull(doid), HostAddrString(host, true));
            return;
        }
        ZLOG(sLog, 4, u"[%llu] onEtpConnectionOpened", Ull(pilot_));
        // The member is cleared before the release, so code that runs during the release already
        // finds the channel closed.
        if (endpoint_ != nullptr) {
            PixEtpEndpoint* old = endpoint_;
            endpoint_ = nullptr;
            old->releaseEtpEndpoint();
        }
        // Endpoint and pilot_ are both set before the users are told, so a user may send from its
        // callback and its message carries the new doid.
        endpoint_ = connection->newEtpEndpoint(EtpControlIdWhosOnline, this);
        pilot_ = doid;
        forEachUser([&](PixWhosOnlineEtpClientUser* u) { u->onEtpConnectionOpened(pilot_); });
        // The loop runs on a copy and tests endpoint_ each round, so it stays valid if a send
        // leads back into code that changes the registrations or closes the channel.
        const std::vector<u64> doids = doids_;
        for (u64 d : doids) {
            if (endpoint_ == nullptr)
                break;
            ZLOG(sLog, 5, u"[%llu] registerForAvailabilityInfo(%llu)", Ull(pilot_), Ull(d));
            send(WhosOnlineMessageTypeRegisterForAvailabilityInfo, d, WhosOnlineAvailabilityOffline);
        }
    }

    // PixEtpSession
    void receiveTbufChain(PoTbufChain* chain) override
    {
        WhosOnlineMessage m{};
        const bool ok = DecodeTbufChainIntoWhosOnlineMessage(chain, &m);
        // The chain is consumed here whether or not it decoded; from now on only the values in m
        // are used.
        TbufChainDelete(chain, TBUF_HERE);
        if (!ok)
            return;
        switch (m.type) {
        case WhosOnlineMessageTypeLogIn:
            forEachUser([&](auto* u) { u->onBuddyLogInMessage(m.subjectDoid, m.availability); });
            break;
        case WhosOnlineMessageTypeLogOut:
            forEachUser([&](auto* u) { u->onBuddyLogOutMessage(m.subjectDoid); });
            break;
        case WhosOnlineMessageTypeNotifyAvailability:
            forEachUser([&](auto* u) { u->onNotifyAvailabilityMessage(m.subjectDoid, m.availability); });
            break;
        case WhosOnlineMessageTypeAvailabilityIdleSettings:
            forEachUser([&](auto* u) { u->onAvailabilityIdleSettingsMessage(m.idle.idleEnabled, m.idle.idleMinutes); });
            break;
        // Same contents as a buddy's log-in, but a separate callback, so users can tell buddies
        // from avatars they registered for.
        case WhosOnlineMessageTypeOtherLogIn:
            forEachUser([&](auto* u) { u->onRegisteredLogInMessage(m.subjectDoid, m.availability); });
            break;
        case WhosOnlineMessageTypeOtherLogOut:
            forEachUser([&](auto* u) { u->onRegisteredLogOutMessage(m.subjectDoid); });
            break;
        default:
            break;  // requests of clients
        }
    }
    void onEtpConnectionClosed() override
    {
        // Logged before pilot_ is cleared, so the line still shows whose channel closed.
        ZLOG(sLog, 4, u"[%llu] onEtpConnectionClosed", Ull(pilot_));
        // The endpoint is forgotten without a release, unlike in leave(). doids_ is kept for the
        // next opening, and the state is reset before the users hear of it.
        endpoint_ = nullptr;
        pilot_ = 0;
        forEachUser([&](PixWhosOnlineEtpClientUser* u) { u->avatarAvailabilityDataOutdated(); });
    }

private:
    // Dereferences endpoint_ unchecked, so callers test it first.
    void send(WhosOnlineMessageType type, u64 subject, int availability)
    {
        WhosOnlineMessage m{};
        m.type = type;
        m.requesterDoid = pilot_;
        m.subjectDoid = subject;
        m.availability = static_cast<u8>(availability);
        endpoint_->sendTbufChain(EncodeWhosOnlineMessage(&m));
    }
    // Each user newest first, as long as it is still registered when its turn comes.
    template <class F>
    void forEachUser(F&& call)
    {
        // The copy lets a callback add or remove users. A removed node is already deleted, so it
        // is looked up by address before use; a user added meanwhile waits for the next message.
        const std::vector<WhosOnlineEtpClientUserList*> nodes = users_;
        for (WhosOnlineEtpClientUserList* node : nodes) {
            if (std::find(users_.begin(), users_.end(), node) == users_.end())
                continue;
            call(node->user);
        }
    }
    // Can run twice, from stopOperating() and again from the destructor, because each pointer is
    // nulled once handled. Users and registrations stay, so a later startOperating() picks them up
    // again.
    void leave()
    {
        if (services_ != nullptr) {
            services_->removeEtpService(this);
            services_ = nullptr;
        }
        connections_ = nullptr;
        if (endpoint_ != nullptr) {
            PixEtpEndpoint* old = endpoint_;
            endpoint_ = nullptr;
            old->releaseEtpEndpoint();
        }
        pilot_ = 0;
    }

    PixEnvironment* environment_ = nullptr;
    PixEtpServiceManager* services_ = nullptr;
    PixEtpConnectionManager* connections_ = nullptr;
    // Null while the channel is closed; the sending methods test this.
    PixEtpEndpoint* endpoint_ = nullptr;
    // Zero while there is no pilot connection.
    u64 pilot_ = 0;
    std::vector<WhosOnlineEtpClientUserList*> users_;
    // DoidNode entries: registrations in order, duplicates kept.
    std::vector<u64> doids_;
};

} // namespace

PoxWhosOnlineEtpClient* NewWhosOnlineEtpClient()
{
    // The new object does nothing on the channel until setEnvironment() and then startOperating()
    // have been called.
    return ZAMTA_NEW(WhosOnlineEtpClient)();
}
