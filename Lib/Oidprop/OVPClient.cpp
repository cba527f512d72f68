/*
 * Keeps subscriptions to named property subtrees of objects held on other hosts and hands what
 * those hosts send to a sink. A subscribe first looks up the object's home host, or takes address
 * 0 in single channel mode, then stores the subscription in the record for that host and sends it.
 * Records and subscriptions outlive the endpoint: when a connection opens, attachEndpoint sends
 * the stored subscriptions again. Incoming chains pass through receiveTbufChain to dispatch, which
 * settles the subscription's flags before it calls the sink. An unsubscribe finds its host through
 * byOid_, so every change to a connection's list while the client runs goes through
 * countSubscription.
 */
#include "Oidprop/OVPClientInternal.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "OidpropCommon/OidpropCommon.h"
#include "Tbuf/PoTbufChain.h"

#include <algorithm>

namespace {

LogFacilityHandle sLog(u"Oidprop");

// Gives the log calls the exact type that %llu expects, whatever type u64 is on the platform.
unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

// The id under which attachEndpoint asks a connection for its endpoint.
constexpr int OvpControlId = 16;
// Upper limit of the delay before a cancelled subscription is sent again. Starting at 1.0, the
// delays run 1, 2, 4, 8, 16 and then stay at 16.
constexpr double MaxCancelRetryDelay = 16.0;

} // namespace

// --- Subscriptions ---------------------------------------------------------------------------

OVPClientSubscription::OVPClientSubscription(OVPClientConnection* connection, u64 oid, const StringId& name, bool make)
    : oid_(oid), subscriptionName_(name), connection_(connection),
      retryTimer_(u"OVPClientSubscription::retryTimer", this, [](void* owner) {
          // The timer hands back the owner as void*, so this cast must name the same type as the
          // this passed above. dispatch arms the timer after a cancellation with reason 4.
          auto* subscription = static_cast<OVPClientSubscription*>(owner);
          subscription->connection_->resendSubscription(subscription);
      })
{
    // The kind depends on the name alone: 1 under a transient subtree root, otherwise 2.
    // resendSubscription treats kind 1 as if make had been asked for.
    bool transient = false;
    OidpropNameIsSubtreeRoot(name, &transient);
    kind_ = transient ? 1 : 2;
    if (make)
        flags_ |= FlagMakeIfNecessary;
}

// --- Connections -----------------------------------------------------------------------------

OVPClientConnection::OVPClientConnection(OVPClient* client, u64 hostAddr)
    : client_(client), hostAddr_(hostAddr),
      reconnectTimer_(u"OVPClientConnection::reconnectTimer", this,
                      [](void* owner) { static_cast<OVPClientConnection*>(owner)->onReconnectTimer(); })
{
    name_ = u"host:";
    name_ += HostAddrString(hostAddr, true);
}

// Deletes the subscriptions directly and leaves byOid_ untouched. The client's destructor, which
// runs this, empties that table itself afterwards.
OVPClientConnection::~OVPClientConnection()
{
    if (subscriptions_) {
        for (OVPClientSubscription* subscription : *subscriptions_)
            delete subscription;
    }
    if (endpoint_ != nullptr)
        endpoint_->releaseEtpEndpoint();
}

const WChar* OVPClientConnection::clientName() const
{
    return client_->name_.c_str();
}

// A linear search on the full oid and the exact name. A null list means that there are no
// subscriptions, so callers need no check of their own.
OVPClientSubscription* OVPClientConnection::findSubscription(u64 oid, const StringId& name)
{
    if (!subscriptions_)
        return nullptr;
    for (OVPClientSubscription* subscription : *subscriptions_) {
        if (subscription->oid_ == oid && subscription->subscriptionName_ == name)
            return subscription;
    }
    return nullptr;
}

// Does not look for a duplicate; subscribeOnHost has called findSubscription before it gets here.
// The list is created with the first subscription, and the count in byOid_ goes up with each one.
OVPClientSubscription* OVPClientConnection::addSubscription(u64 oid, const StringId& name, bool make)
{
    ZLOG(sLog, 5, u"%s-%s: Connection::addSubscription: %llu, subscriptionName %s, makeIfNecessary %d\n",
         clientName(), name_.c_str(), Ull(oid), name, int(make));
    if (!subscriptions_)
        subscriptions_ = std::make_unique<std::list<OVPClientSubscription*>>();
    auto* subscription = new OVPClientSubscription(this, oid, name, make);
    subscriptions_->push_back(subscription);
    client_->countSubscription(oid, this, 1);
    return subscription;
}

// Frees the subscription, so a caller must not touch its pointer afterwards. With the last one the
// list itself goes too, which is why code that loops over subscriptions and may end up here works
// on a copy.
void OVPClientConnection::removeSubscription(OVPClientSubscription* subscription)
{
    ZLOG(sLog, 5, u"%s-%s: Connection::removeSubscription: %llu, subscriptionName %s, subtreeName %s\n",
         clientName(), name_.c_str(), Ull(subscription->oid_), subscription->subscriptionName_,
         subscription->associatedSubtree_);
    subscription->retryTimer_.cancel();
    // Must come before the delete, as it reads the oid from the subscription.
    client_->countSubscription(subscription->oid_, this, -1);
    subscriptions_->remove(subscription);
    delete subscription;
    if (subscriptions_->empty()) {
        subscriptions_.reset();
        // With no subscriptions left there is nothing to reconnect for.
        reconnectTimer_.cancel();
    }
}

// Returns whether an endpoint is still attached after the send. Without one the message is not
// queued: a connection is requested and false returned, and a subscribe goes out later because
// attachEndpoint resends the stored subscriptions. For address 0 nothing is requested; such a
// record waits for a connection to be opened.
bool OVPClientConnection::sendMessage(const OVPMessage& message)
{
    if (endpoint_ == nullptr) {
        if (hostAddr_ != 0 && client_->connectionManager_ != nullptr)
            client_->connectionManager_->requestMakeEtpConnection(hostAddr_);
        return false;
    }
    PoTbufChain* chain = OVPMessageEncode(message, nullptr, nullptr);
    if (chain == nullptr)
        return endpoint_ != nullptr;
    endpoint_->sendTbufChain(chain);
    // Read again rather than assumed, because the send can close the connection, and
    // onEtpConnectionClosed then clears endpoint_.
    return endpoint_ != nullptr;
}

// Rebuilds the subscribe message from the stored subscription, for the retry timer, a new endpoint
// or a renewed wish after an unsubscribe. The result of the send can be ignored: without an
// endpoint, the next attachEndpoint comes back here.
void OVPClientConnection::resendSubscription(OVPClientSubscription* subscription)
{
    OVPMessage message;
    message.type = OVPMessageTypeSubscribe;
    message.oid = subscription->oid_;
    message.subtreeName = subscription->subscriptionName_;
    message.makeIfNecessary =
        subscription->kind_ == 1 || (subscription->flags_ & OVPClientSubscription::FlagMakeIfNecessary) ? 1 : 0;
    sendMessage(message);
}

void OVPClientConnection::attachEndpoint(PixEtpConnection* connection)
{
    if (endpoint_ != nullptr) {
        PixEtpEndpoint* old = endpoint_;
        // Cleared before the release, so that a call back into this record during it finds no
        // endpoint.
        endpoint_ = nullptr;
        old->releaseEtpEndpoint();
    }
    endpoint_ = connection->newEtpEndpoint(OvpControlId, this);
    // The tables hold what was decoded from the previous endpoint's messages. They are dropped so
    // that no old entry is used for the new stream; receiveTbufChain makes new ones with the next
    // message.
    strings_.reset();
    oids_.reset();
    if (!subscriptions_)
        return;
    // A copy: a send may close the connection, which can remove subscriptions.
    const std::list<OVPClientSubscription*> all = *subscriptions_;
    for (OVPClientSubscription* subscription : all) {
        // The copy may hold pointers to deleted subscriptions, so the pointer is looked up in the
        // live list, by value and without being followed, before it is used.
        if (endpoint_ == nullptr || !subscriptions_ ||
            std::find(subscriptions_->begin(), subscriptions_->end(), subscription) == subscriptions_->end())
            break;
        subscription->retryDelay_ = 1.0;
        resendSubscription(subscription);
    }
}

// No answer can arrive on this endpoint any more, so pending unsubscribes are settled here. One
// that was followed by a new subscribe loses both flags and stays, to be sent again on the next
// endpoint; the others are removed. Running retry timers stop as well, because attachEndpoint
// resends anyway.
void OVPClientConnection::onEtpConnectionClosed()
{
    ZLOG(sLog, 4, u"%s::onEtpConnectionClosed: %s\n", clientName(), name_.c_str());
    endpoint_ = nullptr;
    if (subscriptions_) {
        // A copy, since removeSubscription changes the list and frees it with the last entry.
        const std::list<OVPClientSubscription*> all = *subscriptions_;
        for (OVPClientSubscription* subscription : all) {
            subscription->retryTimer_.cancel();
            if (!(subscription->flags_ & OVPClientSubscription::FlagUnsubscribePending))
                continue;
            if (subscription->flags_ & OVPClientSubscription::FlagResubscribeWanted)
                subscription->flags_ &=
                    ~(OVPClientSubscription::FlagUnsubscribePending | OVPClientSubscription::FlagResubscribeWanted);
            else
                removeSubscription(subscription);
        }
    }
    // Checked again because the loop may have removed the last subscription. The attempt runs from
    // the client's queue through onReconnectTimer; removing the last subscription or the opening
    // of a connection cancels it.
    if (subscriptions_ && hostAddr_ != 0)
        reconnectTimer_.schedule(client_->queue_, 0.0);
}

void OVPClientConnection::onReconnectTimer()
{
    ZLOG(sLog, 4, u"%s::onEvent: %s\n", clientName(), name_.c_str());
    PixEtpConnectionManager* manager = client_->connectionManager_;
    // clearConfiguredState takes the manager away while connection records stay.
    if (manager == nullptr)
        return;
    // A connection to the host may already be open, in which case it is attached at once.
    // Otherwise one is requested, and its opening reaches attachEndpoint through
    // onEtpConnectionOpened.
    if (PixEtpConnection* open = manager->etpConnectionForHostAddr(hostAddr_)) {
        attachEndpoint(open);
        return;
    }
    ZLOG(sLog, 4, u"%s::onEvent: %s, calling requestMakeEtpConnection\n", clientName(), name_.c_str());
    manager->requestMakeEtpConnection(hostAddr_);
}

// Owns the chain it is given: the exits before OVPMessageDecode delete it, and after that call it
// is not touched here, whether decoding worked or not. The two tables carry over from message to
// message, so messages have to be decoded in the order they arrive.
void OVPClientConnection::receiveTbufChain(PoTbufChain* chain)
{
    if (!strings_)
        strings_.reset(NewOVPStringTable());
    if (!oids_)
        oids_.reset(NewOVPOidTable());
    u8 type = 0;
    if (OVPMessageDecodeType(chain, &type) != 0) {
        ZLOG(sLog, 3, u"%s-%s: Connection::receiveTbufChain: unable to decode message type, %s\n", clientName(),
             name_.c_str(), u"empty message");
        TbufChainDelete(chain, TBUF_HERE);
        return;
    }
    // Valid types are 1 to 10, so 0 and 11 are both logged and dropped.
    if (type == 0 || type > 10) {
        ZLOG(sLog, 3, u"%s-%s: Connection::receiveTbufChain: invalid message type, %d\n", clientName(), name_.c_str(),
             int(type));
        TbufChainDelete(chain, TBUF_HERE);
        return;
    }
    // These two types are what a client sends to a host; when received they are dropped without a
    // log line.
    if (type == OVPMessageTypeSubscribe || type == OVPMessageTypeUnsubscribe) {
        TbufChainDelete(chain, TBUF_HERE);
        return;
    }
    OVPMessage message;
    std::u16string error;
    if (OVPMessageDecode(chain, strings_.get(), oids_.get(), &message, &error) != 0) {
        ZLOG(sLog, 3, u"%s-%s: Connection::receiveTbufChain: unable to decode message, %s\n", clientName(),
             name_.c_str(), error.c_str());
        return;
    }
    dispatch(message);
}

void OVPClientConnection::dispatch(const OVPMessage& m)
{
    OVPClientSubscription* subscription = findSubscription(m.oid, m.subtreeName);
    PixOidpropSink* sink = client_->sink_;
    // Handled before the check for a sink, so that the bookkeeping finishes even when none is set.
    // The answer either starts the subscription anew, if a subscribe came in meanwhile, or ends
    // its record.
    if (m.type == OVPMessageTypeUnsubscribed) {
        if (subscription == nullptr)
            return;
        subscription->flags_ &= ~OVPClientSubscription::FlagUnsubscribePending;
        if (subscription->flags_ & OVPClientSubscription::FlagResubscribeWanted) {
            subscription->flags_ &= ~OVPClientSubscription::FlagResubscribeWanted;
            subscription->retryDelay_ = 1.0;
            resendSubscription(subscription);
        } else {
            removeSubscription(subscription);
        }
        return;
    }
    // Between an unsubscribe and its answer the host may still send updates; they are dropped
    // here. A message that matches no subscription by oid and subtree name does go on to the sink.
    if (subscription != nullptr && (subscription->flags_ & OVPClientSubscription::FlagUnsubscribePending))
        return;
    if (sink == nullptr)
        return;
    const WChar* client = clientName();
    const WChar* name = name_.c_str();
    switch (m.type) {
    case OVPMessageTypeSet:
        ZLOG(sLog, 5, u"%s-%s: Connection::handleSetMessage: %s, %llu, %s, %s, %s, %d\n", client, name, name,
             Ull(m.oid), m.subtreeName, m.nodeName, m.value, int(m.version));
        sink->oidpropSetValue(m.oid, m.subtreeName, m.nodeName, m.value, m.version);
        break;
    case OVPMessageTypeSubscriptionCancelled:
        ZLOG(sLog, 4, u"%s-%s: Connection::handleSubscriptionCancelledMessage: %s, %llu, %s, %d\n", client, name,
             name, Ull(m.oid), m.subtreeName, int(m.reason));
        // Reason 4 on a subscription that was synced counts as temporary: it stays, the sink is
        // not told, and a resend is scheduled. The current delay is used first and doubled
        // afterwards, so the first retry waits 1.0 and the second 2.0.
        if (m.reason == 4 && subscription != nullptr && (subscription->flags_ & OVPClientSubscription::FlagSynced)) {
            subscription->retryTimer_.schedule(client_->queue_, subscription->retryDelay_);
            subscription->retryDelay_ = std::clamp(subscription->retryDelay_ * 2.0, 0.0, MaxCancelRetryDelay);
            break;
        }
        // Removed before the sink hears of it, so that a subscribe made from the callback finds no
        // old record and sends a new message.
        if (subscription != nullptr)
            removeSubscription(subscription);
        sink->oidpropSubscriptionCancelled(m.oid, m.subtreeName, m.reason);
        break;
    case OVPMessageTypeBeginSubscriptionSync:
        ZLOG(sLog, 5, u"%s-%s: Connection::handleBeginSubscriptionSyncMessage: %s, %llu, %s\n", client, name, name,
             Ull(m.oid), m.subtreeName);
        sink->oidpropBeginSubscriptionSync(m.oid, m.subtreeName, 0, 0);
        break;
    case OVPMessageTypeSubscriptionSynced:
        ZLOG(sLog, 5, u"%s-%s: Connection::handleSubscriptionSyncedMessage: %s, %llu, %s, %u, 0x%x\n", client, name,
             name, Ull(m.oid), m.subtreeName, m.version, u32(m.flags));
        // Marks the first sync since the subscribe; later ones leave the stored subtree alone
        // until an unsubscribe clears the flag. The flag also decides whether a cancellation with
        // reason 4 is retried.
        if (subscription != nullptr && !(subscription->flags_ & OVPClientSubscription::FlagSynced)) {
            subscription->flags_ |= OVPClientSubscription::FlagSynced;
            subscription->associatedSubtree_ = m.subtreeName;
        }
        sink->oidpropSubscriptionSynced(m.oid, m.subtreeName, m.version, m.flags);
        break;
    case OVPMessageTypeChildSubtreeAdded:
        ZLOG(sLog, 5, u"%s-%s: Connection::handleChildSubtreeAdded: %s, %llu, %s, %s\n", client, name, name,
             Ull(m.oid), m.subtreeName, m.nodeName);
        // The message carries parent and child separately; the sink gets them joined into one
        // subtree name.
        sink->oidpropChildSubtreeAdded(m.oid, OidpropConcatenateNames(m.subtreeName, m.nodeName));
        break;
    case OVPMessageTypeChildSubtreeRemoved:
        ZLOG(sLog, 5, u"%s-%s: Connection::handleChildSubtreeRemoved: %s, %llu, %s, %s\n", client, name, name,
             Ull(m.oid), m.subtreeName, m.nodeName);
        sink->oidpropChildSubtreeRemoved(m.oid, OidpropConcatenateNames(m.subtreeName, m.nodeName));
        break;
    case OVPMessageTypeSetFlags:
        ZLOG(sLog, 5, u"%s-%s: Connection::handleSetFlagsMessage: %s, %llu, %s, %d\n", client, name, name,
             Ull(m.oid), m.subtreeName, int(m.flags));
        sink->oidpropSetFlags(m.oid, m.subtreeName, m.flags);
        break;
    default:
        break;
    }
}

// --- Home lookups ----------------------------------------------------------------------------

OVPClientHomeLookupRequest::OVPClientHomeLookupRequest(OVPClient* client, u64 oid, const StringId& name, bool make)
    : client_(client), oid_(oid), name_(name), make_(make)
{
}

// Taking itself off the client's list is what lets the client's destructor delete the front entry
// until the list is empty. request_ is null once the lookup has ended, so a finished request is
// not cancelled.
OVPClientHomeLookupRequest::~OVPClientHomeLookupRequest()
{
    client_->lookups_.remove(this);
    if (request_ != nullptr)
        request_->cancelRequest();
}

void OVPClientHomeLookupRequest::start()
{
    // The request writes its result into hostAddr_, so this object has to live until the request
    // ends or is cancelled.
    request_ = client_->homeLookup_->newHomeLookupRequest(oid_, &hostAddr_);
    request_->setRequester(this);
    // Must stay the last step: a lookup that completes at once deletes this object inside the
    // call.
    request_->startRequest();
}

void OVPClientHomeLookupRequest::onRequestComplete()
{
    // Cleared first so that the destructor does not cancel a request that has ended. The members
    // are then copied to locals, because the subscribe runs after this object is gone.
    request_ = nullptr;
    OVPClient* client = client_;
    const u64 host = hostAddr_;
    const u64 oid = oid_;
    const StringId name = name_;
    const bool make = make_;
    delete this;
    client->subscribeOnHost(host, oid, name, make);
}

// No subscription has been stored at this point, so there is nothing to undo. The log line has to
// come before the delete, since it reads oid_.
void OVPClientHomeLookupRequest::onRequestError(int, const WChar* text)
{
    request_ = nullptr;
    ZLOG(sLog, 3, u"%s: error find home of %llu, %s\n", client_->name_.c_str(), Ull(oid_), text);
    delete this;
}

// --- The client ------------------------------------------------------------------------------

OVPClient::OVPClient() : connections_(0), byOid_(0) {}

// Lookups go first because their destructor edits the client's list. The client then leaves the
// service manager, and the connections follow. The table's entries are still in place while the
// connections are deleted and are cleared afterwards.
OVPClient::~OVPClient()
{
    while (!lookups_.empty())
        delete lookups_.front();
    if (registered_ && serviceManager_ != nullptr)
        serviceManager_->removeEtpService(this);
    for (unsigned i = connections_.members(); i > 0; --i)
        delete connections_.nthMember(i - 1)->value;
    connections_.removeAllMembers();
    byOid_.removeAllMembers();
}

void OVPClient::startOperating()
{
    // Operating again after Frozen keeps the connections.
    if (connections_.members() == 0)
        connections_.setBuckets(1024);
    if (byOid_.members() == 0)
        byOid_.setBuckets(1024);
    // registered_ keeps a repeated start from adding the client to the manager twice.
    if (serviceManager_ != nullptr && !registered_) {
        serviceManager_->addEtpService(this);
        registered_ = true;
    }
}

// Connection records and subscriptions stay. Without a sink dispatch drops updates, and without a
// home lookup a subscribe outside single channel mode ends with a log line.
void OVPClient::clearConfiguredState()
{
    // The service manager goes: leave it first, so that it keeps no pointer to the client.
    if (registered_ && serviceManager_ != nullptr)
        serviceManager_->removeEtpService(this);
    registered_ = false;
    sink_ = nullptr;
    serviceManager_ = nullptr;
    connectionManager_ = nullptr;
    homeLookup_ = nullptr;
    queue_ = nullptr;
    singleChannel_ = false;
}

void OVPClient::setName(const WChar* name)
{
    name_.assign(name != nullptr ? name : u"");
    // Names are cut to 128 characters; null becomes an empty name.
    if (name_.size() > 128)
        name_.resize(128);
}

OVPClientConnection* OVPClient::findConnection(u64 hostAddr) const
{
    OVPClientConnection* const* found = connections_.lookup(hostAddr);
    return found ? *found : nullptr;
}

// Returns a record in either case. The table owns it until the client is destroyed, even after its
// last subscription has gone.
OVPClientConnection* OVPClient::findOrMakeConnection(u64 hostAddr)
{
    if (OVPClientConnection* connection = findConnection(hostAddr))
        return connection;
    auto* connection = new OVPClientConnection(this, hostAddr);
    connections_.add(hostAddr, connection);
    return connection;
}

// Maps an object to a connection and the number of its subscriptions, so that oidpropUnsubscribe
// needs no new home lookup. A new record starts at 0 before delta is added: two subscribes and two
// removals give 1, 2, 1, 0, and at 0 the record is dropped. A decrease without a record is
// ignored.
void OVPClient::countSubscription(u64 oid, OVPClientConnection* connection, int delta)
{
    const u64 key = oidKey(oid);
    OVPClientConnectionByOid* record = byOid_.lookup(key);
    if (record == nullptr) {
        if (delta <= 0)
            return;
        record = &byOid_.add(key, OVPClientConnectionByOid{connection, 0})->value;
    }
    record->connection = connection;
    record->subscriptions += delta;
    if (record->subscriptions <= 0)
        byOid_.remove(key);
}

void OVPClient::oidpropSubscribe(u64 oid, const StringId& name, bool make)
{
    ZLOG(sLog, 5, u"%s::oidpropSubscribe: %llu, %s, %d\n", name_.c_str(), Ull(oid), name, int(make));
    if (singleChannel_) {
        subscribeOnHost(0, oid, name, make);
        return;
    }
    if (homeLookup_ == nullptr) {
        ZLOG(sLog, 3, u"%s: error find home of %llu, %s\n", name_.c_str(), Ull(oid), u"no home lookup service");
        return;
    }
    auto* lookup = new OVPClientHomeLookupRequest(this, oid, name, make);
    // Listed before it starts, because a lookup that completes at once removes itself from the
    // list.
    lookups_.push_back(lookup);
    lookup->start();
}

void OVPClient::subscribeOnHost(u64 hostAddr, u64 oid, const StringId& name, bool make)
{
    OVPClientConnection* connection = findOrMakeConnection(hostAddr);
    ZLOG(sLog, 5, u"%s::oidpropSubscribe: %s, %llu, %s, %d\n", name_.c_str(), connection->name_.c_str(), Ull(oid),
         name, int(make));
    // Nothing is sent for a subscription that is already stored. If its unsubscribe is still
    // pending, the flag makes dispatch subscribe again once the answer arrives.
    if (OVPClientSubscription* existing = connection->findSubscription(oid, name)) {
        existing->flags_ |= OVPClientSubscription::FlagResubscribeWanted;
        return;
    }
    // Stored before the send, so that with no endpoint yet the subscription is still there for
    // attachEndpoint to send.
    OVPClientSubscription* subscription = connection->addSubscription(oid, name, make);
    subscription->retryDelay_ = 1.0;
    OVPMessage message;
    message.type = OVPMessageTypeSubscribe;
    message.oid = oid;
    message.subtreeName = name;
    message.makeIfNecessary = make ? 1 : 0;
    connection->sendMessage(message);
}

void OVPClient::oidpropUnsubscribe(u64 oid, const StringId& name)
{
    OVPClientConnectionByOid* record = byOid_.lookup(oidKey(oid));
    OVPClientConnection* connection = record != nullptr ? record->connection : nullptr;
    ZLOG(sLog, 5, u"%s::oidpropUnsubscribe: %llu, %s, connection %s\n", name_.c_str(), Ull(oid), name,
         connection != nullptr ? connection->name_.c_str() : u"(none)");
    if (connection == nullptr)
        return;
    OVPClientSubscription* subscription = connection->findSubscription(oid, name);
    if (subscription == nullptr)
        return;
    // An unsubscribe is already under way, so this one just withdraws a later subscribe.
    // Unsubscribe, subscribe, unsubscribe thus sends one message, and its answer removes the
    // record.
    if (subscription->flags_ & OVPClientSubscription::FlagUnsubscribePending) {
        subscription->flags_ &= ~OVPClientSubscription::FlagResubscribeWanted;
        return;
    }
    OVPMessage message;
    message.type = OVPMessageTypeUnsubscribe;
    message.oid = oid;
    message.subtreeName = name;
    // Once sent, the record stays until the host answers, which lets dispatch drop late updates.
    // The pending flag is set after the send: if the send closes the connection, the close handler
    // does not remove the record for this unsubscribe, and the pointer is still good for the
    // removal below. The retry timer is stopped so that it cannot subscribe again.
    if (connection->sendMessage(message)) {
        subscription->flags_ &= ~OVPClientSubscription::FlagSynced;
        subscription->associatedSubtree_ = StringIdNull;
        subscription->flags_ |= OVPClientSubscription::FlagUnsubscribePending;
        subscription->retryTimer_.cancel();
    } else {
        // With no endpoint there will be no answer to wait for, so the record goes at once.
        connection->removeSubscription(subscription);
    }
}

void OVPClient::onEtpConnectionOpened(PixEtpConnection* connection)
{
    const u64 host = connection->connectionPointHostAddr();
    const u64 doid = connection->connectionPointDoid();
    ZLOG(sLog, 4, u"%s::onEtpConnectionOpened: %s, %llu\n", name_.c_str(), HostAddrString(host, true), Ull(doid));
    // Outside single channel mode only connections whose point has doid 0 are used; one with doid
    // 5, say, is left alone.
    if (!singleChannel_ && doid != 0)
        return;
    // The record is made even when nothing is subscribed on that host yet, so a later subscribe
    // finds its endpoint ready.
    OVPClientConnection* record = findOrMakeConnection(host);
    record->reconnectTimer_.cancel();
    record->attachEndpoint(connection);
}

namespace {

// A home lookup of the object home service as a task request that stores the host address.
class DobHomeLookup final : public PixTaskRequest, public PixDobHomeRequester
{
public:
    DobHomeLookup(PixDobHomeService* service, u64 oid, u64* hostAddr) : service_(service), oid_(oid), out_(hostAddr)
    {
    }
    void startRequest() override
    {
        inner_ = service_->newHomeAvManRequest(oid_, this);
        inner_->startRequest();
    }
    // Ends the object without calling the requester; the caller must drop its pointer.
    void cancelRequest() override
    {
        if (inner_ != nullptr)
            inner_->cancelRequest();
        delete this;
    }
    // Has to be called before startRequest, since both result callbacks use the requester without
    // a check.
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"%s", u"OVPClientHomeLookup");
        return buffer.text();
    }
    void onDobHomeResult(PixTaskRequest*, u64, u64 home) override
    {
        inner_ = nullptr;
        *out_ = home;
        // The address is written before the requester is told, as it reads the value in its
        // callback. The requester pointer is saved first, because this object deletes itself
        // before the call.
        PixRequester* requester = requester_;
        delete this;
        requester->onRequestComplete();
    }
    void onDobHomeError(PixTaskRequest*, u64, const WChar* text) override
    {
        inner_ = nullptr;
        // Copied so that the text passed on depends neither on this object nor on the request that
        // has ended. Null becomes an empty text.
        const std::u16string copy(text != nullptr ? text : u"");
        PixRequester* requester = requester_;
        delete this;
        requester->onRequestError(1, copy.c_str());
    }

private:
    PixDobHomeService* service_;
    u64 oid_;
    // Points into the requester's own storage, which must outlive the request.
    u64* out_;
    // Set while the inner request runs and null once it has reported, which tells cancelRequest
    // whether there is something to cancel.
    PixTaskRequest* inner_ = nullptr;
    PixRequester* requester_ = nullptr;
};

} // namespace

// The returned request frees itself on its result, its error or a cancel, so the caller must not
// delete it.
PixTaskRequest* OVPHomeLookupOverDobHome::newHomeLookupRequest(u64 oid, u64* hostAddr)
{
    return new DobHomeLookup(service_, oid, hostAddr);
}

PoxOVPClient* NewOVPClient()
{
    return new OVPClient();
}
