// The OVP client's records: connections per host address, their subscriptions and tables, and
// home lookups. Shared by the client and its admin pages.
#pragma once

#include "Oidprop/OVPMessage.h"
#include "Oidprop/OidpropTimer.h"
#include "Oidprop/PoxOVPClient.h"

#include "AvMan/PixAvManSession.h"
#include "EtpConnection/PixEtpConnection.h"
#include "EventApi/PiEventQueue.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/HashTableTemplate.h"
#include "ZamtaRequestApi/Request.h"

#include <list>
#include <memory>
#include <string>

class OVPClient;
class OVPClientConnection;

using OVPClientTimer = OidpropTimer;

// One wanted oid and name, as kept for one connection. connection_ is a plain back pointer that
// does not keep the connection alive. The retry timer and delay belong to this subscription alone,
// apart from the connection's own reconnect timer.
class OVPClientSubscription
{
public:
    // Each flag is a separate bit, so states combine in flags_: 1 | 4 = 5 is synced with a
    // resubscribe wanted. Test them with & rather than ==.
    static constexpr u32 FlagSynced = 1;
    static constexpr u32 FlagUnsubscribePending = 2;
    static constexpr u32 FlagResubscribeWanted = 4;
    static constexpr u32 FlagMakeIfNecessary = 8;

    OVPClientSubscription(OVPClientConnection* connection, u64 oid, const StringId& name, bool make);

    u64 oid_;
    StringId subscriptionName_;
    StringId associatedSubtree_;
    OVPClientConnection* connection_;
    double retryDelay_ = 1.0;
    OVPClientTimer retryTimer_;
    int kind_;
    u32 flags_ = 0;
};

// Is itself the ETP session, so incoming chains and the close notice arrive through its two
// overrides. hostAddr_ has the type of the key in the client's connections_ table.
class OVPClientConnection final : public PixEtpSession
{
public:
    OVPClientConnection(OVPClient* client, u64 hostAddr);
    ~OVPClientConnection();

    void receiveTbufChain(PoTbufChain* chain) override;
    void onEtpConnectionClosed() override;

    const WChar* clientName() const;
    OVPClientSubscription* findSubscription(u64 oid, const StringId& name);
    OVPClientSubscription* addSubscription(u64 oid, const StringId& name, bool make);
    void removeSubscription(OVPClientSubscription* subscription);
    void resendSubscription(OVPClientSubscription* subscription);
    bool sendMessage(const OVPMessage& message);
    void attachEndpoint(PixEtpConnection* connection);
    void onReconnectTimer();
    void dispatch(const OVPMessage& message);

    OVPClient* client_;
    std::u16string name_;
    u64 hostAddr_;
    PixEtpEndpoint* endpoint_ = nullptr;
    // The unique_ptr owns the list but not the subscriptions its elements point to; destroying the
    // list frees no subscription.
    std::unique_ptr<std::list<OVPClientSubscription*>> subscriptions_;
    // Table indexes have meaning only relative to the messages that went before in the same
    // stream, so these tables cannot be shared between connections or carried over to a stream
    // that starts anew.
    std::unique_ptr<OVPStringTable> strings_;
    std::unique_ptr<OVPOidTable> oids_;
    OVPClientTimer reconnectTimer_;
};

// The value type of byOid_. Neither member has an initializer, so give both when making an entry.
struct OVPClientConnectionByOid
{
    OVPClientConnection* connection;
    int subscriptions;
};

// Carries a subscribe across the wait for a host address: oid_, name_ and make_, joined by
// hostAddr_, are the arguments that subscribeOnHost takes.
class OVPClientHomeLookupRequest final : public PixRequester
{
public:
    OVPClientHomeLookupRequest(OVPClient* client, u64 oid, const StringId& name, bool make);
    ~OVPClientHomeLookupRequest();
    void start();
    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;

    OVPClient* client_;
    u64 oid_;
    StringId name_;
    bool make_;
    u64 hostAddr_ = 0;
    PixTaskRequest* request_ = nullptr;
};

// Host addresses and oids are both u64, so the separate policies are what give each table the hash
// that suits its key.
struct OVPClientHostPolicy
{
    static u32 hash(u64 host) { return HostAddrHash(host); }
    static bool keyMatch(u64 a, u64 b) { return a == b; }
};

struct OVPClientOidPolicy
{
    static u32 hash(u64 oid) { return DoidHash(oid); }
    static bool keyMatch(u64 a, u64 b) { return a == b; }
};

class OVPClientAvManSessionFactory final : public PixAvManSessionFactory
{
public:
    explicit OVPClientAvManSessionFactory(OVPClient* client) : client_(client) {}
    void registerWithHost(PixAvManServiceHost* host) override;
    PixAvManSession* newAvManSession() override;
    const WChar* description() override { return u"OVPClient"; }

private:
    OVPClient* client_;
};

class OVPClient final : public PoxOVPClient, public PixOidpropSource, public PixEtpService
{
public:
    OVPClient();
    ~OVPClient();

    void startOperating() override;
    // Does nothing: connections, subscriptions and pending lookups stay as they are.
    void stopOperating() override {}
    void clearConfiguredState() override;
    void setOidpropSink(PixOidpropSink* sink) override { sink_ = sink; }
    void setEtpServiceManager(PixEtpServiceManager* manager) override { serviceManager_ = manager; }
    void setEtpConnectionManager(PixEtpConnectionManager* manager) override { connectionManager_ = manager; }
    void setHomeLookupService(PixOVPHomeLookup* service) override { homeLookup_ = service; }
    void setName(const WChar* name) override;
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setSingleChannel(bool single) override { singleChannel_ = single; }
    PixOidpropSource* asOidpropSource() override { return this; }
    PixAvManSessionFactory* asAvManSessionFactory() override { return &sessionFactory_; }

    void oidpropSubscribe(u64 oid, const StringId& name, bool make) override;
    void oidpropUnsubscribe(u64 oid, const StringId& name) override;
    void onEtpConnectionOpened(PixEtpConnection* connection) override;

    void subscribeOnHost(u64 hostAddr, u64 oid, const StringId& name, bool make);
    OVPClientConnection* findConnection(u64 hostAddr) const;
    OVPClientConnection* findOrMakeConnection(u64 hostAddr);
    // With a single channel every oid maps to key 0, so all share one entry; otherwise oid 77 has
    // key 77.
    u64 oidKey(u64 oid) const { return singleChannel_ ? 0 : oid; }
    void countSubscription(u64 oid, OVPClientConnection* connection, int delta);

    std::u16string name_ = u"OVPClient";
    // The setters just store these plain pointers. All start as null and have to be set before the
    // work that uses them.
    PixOidpropSink* sink_ = nullptr;
    PixEtpServiceManager* serviceManager_ = nullptr;
    PixEtpConnectionManager* connectionManager_ = nullptr;
    PixOVPHomeLookup* homeLookup_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    bool singleChannel_ = false;
    bool registered_ = false;
    // Both tables hold plain pointers to connections, so a connection has to leave both before it
    // is deleted.
    SimpleHashTable<u64, OVPClientConnection*, OVPClientHostPolicy> connections_;
    SimpleHashTable<u64, OVPClientConnectionByOid, OVPClientOidPolicy> byOid_;
    std::list<OVPClientHomeLookupRequest*> lookups_;
    // The factory's constructor merely stores the pointer, so passing this while the client is
    // still being constructed is fine.
    OVPClientAvManSessionFactory sessionFactory_{this};
};
