// The OVP client over a channel double: what it sends, what it passes to the database, and how it
// re-subscribes after the connection comes back.
#include "Oidprop/OVPClientInternal.h"

#include "AvManAnswerRecorder.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "OidpropDbTestSupport.h"
#include "Inet/InetAddr.h"
#include "Tbuf/PoTbufChain.h"

#include <memory>

namespace {

using Strings = std::vector<std::string>;

// Gives the type number, the oid and the subtree, so a subscribe of /p_a for oid 5 reads "1 5
// /p_a" and an unsubscribe "2 5 /p_a". A subscribe that may create the subtree ends in " make".
std::string Describe(const OVPMessage& m)
{
    std::string out = std::to_string(m.type) + " " + std::to_string(m.oid) + " " + Narrow(m.subtreeName);
    if (m.type == OVPMessageTypeSubscribe)
        out += m.makeIfNecessary ? " make" : "";
    return out;
}

class FakeConnection;

// The client's sending side of a FakeConnection. Its methods are defined further down because they
// use members of that class.
class FakeEndpoint final : public PixEtpEndpoint
{
public:
    explicit FakeEndpoint(FakeConnection* connection) : connection_(connection) {}
    bool sendTbufChain(PoTbufChain* chain) override;
    void releaseEtpEndpoint() override;

private:
    FakeConnection* connection_;
};

// One channel connection: keeps the client's messages (read without tables, as written) and
// delivers the server's, written with the server's tables.
class FakeConnection final : public PixEtpConnection
{
public:
    // The defaults of 0 make the primary connection of single-channel mode; the per-host test
    // passes a host address, and once a doid as well.
    explicit FakeConnection(u64 host = 0, u64 doid = 0) : host_(host), doid_(doid) {}
    // A connection that goes tells its session, as the channel does.
    ~FakeConnection()
    {
        // A connection that was closed already, or whose endpoint was released, has no session
        // left and stays silent. The test's local connections go before the fixture deletes the
        // client, so the session told here still exists.
        if (session_ != nullptr)
            close();
    }
    u64 connectionPointDoid() override { return doid_; }
    u64 connectionPointHostAddr() override { return host_; }
    void setAuthOutgoing(bool) override {}
    void setAuthIncoming(bool) override {}
    PixEtpEndpoint* newEtpEndpoint(int controlId, PixEtpSession* session) override
    {
        EXPECT_EQ(controlId, 16);
        session_ = session;
        // The connection owns the endpoint and lends the client a raw pointer, valid until close
        // or releaseEtpEndpoint. The server's tables are made anew along with it, so each endpoint
        // starts with empty ones.
        endpoint_ = std::make_unique<FakeEndpoint>(this);
        strings_.reset(NewOVPStringTable());
        oids_.reset(NewOVPOidTable());
        return endpoint_.get();
    }
    bool sendTbufChain(int, PoTbufChain* chain) override
    {
        // Sending past the endpoint is refused, yet the chain is still consumed here.
        TbufChainDelete(chain, TBUF_HERE);
        return false;
    }
    void lockMe() override {}
    bool unlockMe() override { return false; }

    void deliver(const OVPMessage& m)
    {
        ASSERT_NE(session_, nullptr);
        // Encoding through the connection's tables changes them, so the order of deliveries
        // matters: the client can read a later message only if its own tables have followed the
        // earlier ones.
        session_->receiveTbufChain(OVPMessageEncode(m, strings_.get(), oids_.get()));
    }
    // Hands over raw bytes without the encoder or the server's tables, for messages that deliver
    // is not suited to make. Needs an open session, which it does not check.
    void deliverBytes(const std::vector<u8>& bytes)
    {
        PoTbufChain* chain = MakeTbufChain(0, TBUF_HERE);
        std::copy(bytes.begin(), bytes.end(), chain->extend(static_cast<u32>(bytes.size()), TBUF_HERE));
        session_->receiveTbufChain(chain);
    }
    void close()
    {
        // The session is taken out and the endpoint destroyed before the notice, so a client that
        // reacts at once finds the connection already down, and the destructor does not report the
        // same close twice.
        PixEtpSession* session = session_;
        session_ = nullptr;
        endpoint_.reset();
        session->onEtpConnectionClosed();
    }
    // Empties the record as it returns it, so each expectation covers just what was sent since the
    // previous take.
    Strings take()
    {
        Strings out;
        out.swap(sent);
        return out;
    }

    Strings sent;
    PixEtpSession* session_ = nullptr;
    std::unique_ptr<FakeEndpoint> endpoint_;

private:
    u64 host_;
    u64 doid_;
    std::unique_ptr<OVPStringTable> strings_;
    std::unique_ptr<OVPOidTable> oids_;
};

bool FakeEndpoint::sendTbufChain(PoTbufChain* chain)
{
    OVPMessage m;
    // Decoding with null tables has to succeed, which checks that the client's messages can be
    // read without any table.
    EXPECT_EQ(OVPMessageDecode(chain, nullptr, nullptr, &m, nullptr), 0);
    connection_->sent.push_back(Describe(m));
    return true;
}

void FakeEndpoint::releaseEtpEndpoint()
{
    // Forgetting the session first keeps the connection's destructor from notifying a client that
    // has let go. The reset on the next line deletes this very endpoint, so nothing may touch its
    // members afterwards.
    connection_->session_ = nullptr;
    connection_->endpoint_.reset();
}

// Plays both managers at once. service is non-null just while a client is registered, and a
// connection counts as open for etpConnectionForHostAddr only when the test has put it in the open
// map.
class FakeManagers final : public PixEtpServiceManager, public PixEtpConnectionManager
{
public:
    void addEtpService(PixEtpService* s) override { service = s; }
    void removeEtpService(PixEtpService*) override { service = nullptr; }
    // Only notes the host; no connection comes of it until the test opens one itself.
    void requestMakeEtpConnection(u64 host) override { requested.push_back(host); }
    PixEtpConnection* makeEtpConnectionGivenHostAddr(u64, PixEtpPreplumbedTransport*) override { return nullptr; }
    PixEtpConnection* makeEtpConnectionGivenDoid(u64, PixEtpPreplumbedTransport*) override { return nullptr; }
    PixEtpConnection* etpConnectionForDoid(u64) override { return nullptr; }
    PixEtpConnection* etpConnectionForHostAddr(u64 host) override
    {
        auto it = open.find(host);
        return it == open.end() ? nullptr : it->second;
    }
    void closeEtpConnection(PixEtpConnection*) override {}
    void setTrafficMonitor(PixEtpConnectionTrafficMonitor*) override {}
    void removeTrafficMonitor(PixEtpConnectionTrafficMonitor*) override {}

    PixEtpService* service = nullptr;
    std::vector<u64> requested;
    std::map<u64, PixEtpConnection*> open;
};

// Records the events the client passes to the database.
class RecordingSink final : public PixOidpropSink
{
public:
    // Leaves out the version and flags, so the expectations say nothing about them for this event.
    void oidpropBeginSubscriptionSync(u64 oid, const StringId& s, u32, u32) override
    {
        heard.push_back("begin " + std::to_string(oid) + " " + Narrow(s));
    }
    void oidpropChildSubtreeAdded(u64 oid, const StringId& n) override
    {
        heard.push_back("childAdded " + std::to_string(oid) + " " + Narrow(n));
    }
    void oidpropSetValue(u64 oid, const StringId& s, const StringId& p, const StringId& v, u32 version) override
    {
        heard.push_back("set " + std::to_string(oid) + " " + Narrow(s) + " " + Narrow(p) + "=" + Narrow(v) + "@" +
                        std::to_string(version));
    }
    void oidpropSubscriptionSynced(u64 oid, const StringId& s, u32 version, u32 flags) override
    {
        heard.push_back("synced " + std::to_string(oid) + " " + Narrow(s) + " " + std::to_string(version) + " " +
                        std::to_string(flags));
    }
    void oidpropSubscriptionCancelled(u64 oid, const StringId& s, u8 reason) override
    {
        // std::to_string turns the u8 reason into a number, so reason 4 is recorded as the digit 4
        // and not as a control character.
        heard.push_back("cancelled " + std::to_string(oid) + " " + Narrow(s) + " " + std::to_string(reason));
    }
    void oidpropChildSubtreeRemoved(u64 oid, const StringId& n) override
    {
        heard.push_back("childRemoved " + std::to_string(oid) + " " + Narrow(n));
    }
    void oidpropSetFlags(u64 oid, const StringId& s, u32 flags) override
    {
        heard.push_back("flags " + std::to_string(oid) + " " + Narrow(s) + " " + std::to_string(flags));
    }
    Strings take()
    {
        Strings out;
        out.swap(heard);
        return out;
    }
    Strings heard;
};

// Builds a message as the server would send it; fields not set here keep the defaults of
// OVPMessage, and tests add a version, flags or a reason where they need one.
OVPMessage Server(u8 type, u64 oid, const std::u16string& subtree)
{
    OVPMessage m;
    m.type = type;
    m.oid = oid;
    m.subtreeName = Sid(subtree);
    return m;
}

OVPMessage ServerSet(u64 oid, const std::u16string& subtree, const std::u16string& path, const std::u16string& value,
                     u32 version)
{
    OVPMessage m = Server(OVPMessageTypeSet, oid, subtree);
    m.nodeName = Sid(path);
    m.value = Sid(value);
    m.version = version;
    return m;
}

// Runs the client in single-channel mode against the doubles, on a queue whose time moves when the
// test advances it.
class OVPClientTest : public ::testing::Test
{
protected:
    OVPClientTest()
    {
        client = NewOVPClient();
        client->setName(u"TestOvp");
        client->setEtpServiceManager(&managers);
        client->setEtpConnectionManager(&managers);
        client->setEventQueue(vq.queue());
        client->setSingleChannel(true);
        client->setOidpropSink(&sink);
        // Comes after the configuration because going to Operating registers the client with the
        // service manager set above; open relies on that registration.
        client->setRunMode(RunModeOperating);
        source = client->asOidpropSource();
    }
    // The client goes in the destructor body, while the queue, managers and sink it was given are
    // still alive as members.
    ~OVPClientTest() override { client->deleteMe(); }

    // Needs a registered client, since service is null otherwise.
    void open(FakeConnection& connection) { managers.service->onEtpConnectionOpened(&connection); }

    VirtualQueue vq;
    FakeManagers managers;
    RecordingSink sink;
    PoxOVPClient* client;
    PixOidpropSource* source;
};

// Two equal subscribes made before any connection exists must end in a single message once it
// opens, while a subscribe on an open connection goes out at once. The second half follows each
// kind of server event through to the sink.
TEST_F(OVPClientTest, SubscribesWaitForTheConnectionAndGoOutOnce)
{
    ASSERT_NE(managers.service, nullptr);
    source->oidpropSubscribe(42, Sid(u"/p_preferences"), false);
    source->oidpropSubscribe(42, Sid(u"/p_preferences"), false);
    FakeConnection primary;
    open(primary);
    EXPECT_EQ(primary.take(), Strings{"1 42 /p_preferences"});
    source->oidpropSubscribe(42, Sid(u"/n_live"), false);
    EXPECT_EQ(primary.take(), Strings{"1 42 /n_live"});
    // Single-channel mode never asks for a connection of its own.
    EXPECT_TRUE(managers.requested.empty());

    primary.deliver(Server(OVPMessageTypeBeginSubscriptionSync, 42, u"/p_preferences"));
    primary.deliver(ServerSet(42, u"/p_preferences", u"ui/color", u"blue", 7));
    OVPMessage synced = Server(OVPMessageTypeSubscriptionSynced, 42, u"/p_preferences");
    synced.version = 7;
    // 12 is 4 + 8, the two read bits; the flags change below uses 3, which is 1 + 2, the two write
    // bits.
    synced.flags = 12;
    primary.deliver(synced);
    OVPMessage child = Server(OVPMessageTypeChildSubtreeAdded, 42, u"/p_preferences");
    // The message names the child relative to its subtree, and the client joins the two:
    // /p_preferences and x/p_c reach the sink as /p_preferences/x/p_c.
    child.nodeName = Sid(u"x/p_c");
    primary.deliver(child);
    child.type = OVPMessageTypeChildSubtreeRemoved;
    primary.deliver(child);
    OVPMessage flags = Server(OVPMessageTypeSetFlags, 42, u"/p_preferences");
    flags.flags = 3;
    primary.deliver(flags);
    EXPECT_EQ(sink.take(), (Strings{"begin 42 /p_preferences", "set 42 /p_preferences ui/color=blue@7",
                                    "synced 42 /p_preferences 7 12", "childAdded 42 /p_preferences/x/p_c",
                                    "childRemoved 42 /p_preferences/x/p_c", "flags 42 /p_preferences 3"}));
}

// While the answer to an unsubscribe is outstanding, a new subscribe is remembered but not sent.
// The server's Unsubscribed message then triggers it, so the two sides do not cross.
TEST_F(OVPClientTest, ResubscribeBeforeUnsubscribedSendsSubscribeOnArrival)
{
    FakeConnection primary;
    open(primary);
    source->oidpropSubscribe(5, Sid(u"/p_a"), false);
    source->oidpropUnsubscribe(5, Sid(u"/p_a"));
    // A Set during the pending unsubscribe is not passed on.
    primary.deliver(ServerSet(5, u"/p_a", u"k", u"v", 1));
    source->oidpropSubscribe(5, Sid(u"/p_a"), false);
    // The second subscribe is missing here: two messages for three calls.
    EXPECT_EQ(primary.take(), (Strings{"1 5 /p_a", "2 5 /p_a"}));
    EXPECT_TRUE(sink.take().empty());
    primary.deliver(Server(OVPMessageTypeUnsubscribed, 5, u"/p_a"));
    EXPECT_EQ(primary.take(), Strings{"1 5 /p_a"});
    primary.deliver(ServerSet(5, u"/p_a", u"k", u"v", 1));
    EXPECT_EQ(sink.take(), Strings{"set 5 /p_a k=v@1"});
    // Unsubscribed without a new ask removes the subscription.
    source->oidpropUnsubscribe(5, Sid(u"/p_a"));
    primary.deliver(Server(OVPMessageTypeUnsubscribed, 5, u"/p_a"));
    primary.deliver(ServerSet(5, u"/p_a", u"k", u"w", 2));
    EXPECT_EQ(primary.take(), Strings{"2 5 /p_a"});
    // With the subscription gone the Set is passed on all the same: what held back the earlier one
    // was the pending unsubscribe, not a lookup of known subscriptions.
    EXPECT_EQ(sink.take(), Strings{"set 5 /p_a k=w@2"});
    // The cast reaches the implementation class, because the public interface has no way to look
    // up a subscription. Address 0 is the primary connection.
    auto* ovp = static_cast<OVPClient*>(client);
    EXPECT_EQ(ovp->findConnection(0)->findSubscription(5, Sid(u"/p_a")), nullptr);
}

// Three subscriptions are in different states when the connection drops: asked without make, asked
// with make, and waiting for an unsubscribe answer. Two of them go out again on the next
// connection.
TEST_F(OVPClientTest, AfterReconnectionEverySubscriptionGoesAgainAndTablesStartEmpty)
{
    FakeConnection first;
    open(first);
    source->oidpropSubscribe(1, Sid(u"/n_activob/n_liveSectors"), false);
    source->oidpropSubscribe(1, Sid(u"/p_props"), true);
    source->oidpropSubscribe(2, Sid(u"/p_x"), false);
    first.take();
    // The server's tables fill.
    first.deliver(ServerSet(1, u"/p_props", u"load/depreciation", u"0.5", 1));
    // Repeats the oid, subtree and path of the message before, so the server's tables already have
    // them; only the value and version are new.
    first.deliver(ServerSet(1, u"/p_props", u"load/depreciation", u"0.6", 2));
    sink.take();
    // Unsubscribe pending at the close: removed.
    source->oidpropUnsubscribe(2, Sid(u"/p_x"));
    first.take();
    first.close();
    FakeConnection second;
    // The new endpoint gives the server empty tables. A client that kept its old ones would look
    // up references in entries the server no longer means.
    open(second);
    // The transient subtree goes with makeIfNecessary 1 even though it was first asked without.
    EXPECT_EQ(second.take(), (Strings{"1 1 /n_activob/n_liveSectors make", "1 1 /p_props make"}));
    // The first message after it is read with empty tables: the server writes literals again.
    second.deliver(ServerSet(1, u"/p_props", u"load/depreciation", u"0.7", 3));
    // The second message after the reconnection checks that the client's tables have filled again
    // in step with the server's.
    second.deliver(ServerSet(1, u"/p_props", u"load/depreciation", u"0.8", 4));
    EXPECT_EQ(sink.take(), (Strings{"set 1 /p_props load/depreciation=0.7@3", "set 1 /p_props load/depreciation=0.8@4"}));
}

// A subscription that was synced once survives a cancel with reason 4: the client subscribes again
// after a delay and the sink hears nothing. One that was never synced is reported as cancelled and
// forgotten.
TEST_F(OVPClientTest, PermissionCancelOfASyncedSubscriptionIsRetriedQuietly)
{
    FakeConnection primary;
    open(primary);
    source->oidpropSubscribe(3, Sid(u"/p_s"), false);
    OVPMessage synced = Server(OVPMessageTypeSubscriptionSynced, 3, u"/p_s");
    primary.deliver(synced);
    sink.take();
    primary.take();
    OVPMessage cancel = Server(OVPMessageTypeSubscriptionCancelled, 3, u"/p_s");
    cancel.reason = 4;
    // The wait doubles with each cancel and stops growing at 16. No sync arrives between the
    // rounds, so the delay is not expected to start over.
    const double delays[] = {1, 2, 4, 8, 16, 16};
    for (double delay : delays) {
        primary.deliver(cancel);
        // Stopping just short of the delay and then stepping over it pins the retry from both
        // sides; for the third round nothing may go out at 3.99 and the subscribe must be there at
        // 4.
        vq.advance(delay - 0.01);
        EXPECT_TRUE(primary.take().empty()) << delay;
        vq.advance(0.01);
        EXPECT_EQ(primary.take(), Strings{"1 3 /p_s"}) << delay;
    }
    EXPECT_TRUE(sink.take().empty());
    // Unsynced, any reason reaches the database and ends the subscription.
    source->oidpropSubscribe(3, Sid(u"/p_t"), false);
    cancel.subtreeName = Sid(u"/p_t");
    primary.deliver(cancel);
    EXPECT_EQ(sink.take(), Strings{"cancelled 3 /p_t 4"});
    primary.take();
    // Sent again because the cancel removed the subscription; had it still been there, a repeated
    // subscribe would have sent nothing.
    source->oidpropSubscribe(3, Sid(u"/p_t"), false);
    EXPECT_EQ(primary.take(), Strings{"1 3 /p_t"});
}

TEST_F(OVPClientTest, ClientTypesAreDroppedAndUnknownTypesLogged)
{
    FakeConnection primary;
    open(primary);
    source->oidpropSubscribe(1, Sid(u"/p_a"), false);
    // Capture begins after the set-up, so the total checked at the end counts lines logged from
    // here on.
    TestLogCapture log(u"Oidprop");
    primary.deliverBytes({0x01, 0xE0, 0x01, 0xE0, 0xE3, '/', 'p', '_', 'a', 0x00});
    primary.deliverBytes({0x02, 0xE0, 0x01, 0x01});
    primary.deliverBytes({0x0B, 0x05});
    primary.deliverBytes({0x03, 0xE0, 0x01});
    // None of the four messages may reach the database, whether the client drops it, rejects its
    // type or cannot decode it.
    EXPECT_TRUE(sink.take().empty());
    EXPECT_EQ(log.count(u"TestOvp-host:0.0.0.0:0: Connection::receiveTbufChain: invalid message type, 11", 3), 1);
    EXPECT_EQ(log.count(u"unable to decode message, not enough data in tbufChain for first byte of string", 3), 1);
    EXPECT_EQ(log.lines.size(), 3u);
}

// Without a connection no Unsubscribed answer could ever arrive, so the subscription must not wait
// for one. The connection opened afterwards has nothing to send.
TEST_F(OVPClientTest, UnsubscribeThatCannotBeSentRemovesAtOnce)
{
    source->oidpropSubscribe(9, Sid(u"/p_a"), false);
    source->oidpropUnsubscribe(9, Sid(u"/p_a"));
    FakeConnection primary;
    open(primary);
    EXPECT_TRUE(primary.take().empty());
}

// Lookups answered by the test: oid to host address, or an error.
class FakeHomeLookup final : public PixOVPHomeLookup
{
public:
    // Answers from inside startRequest, so the client has to cope with a lookup that is finished
    // before the start call returns. The request deletes itself on success, failure and cancel
    // alike.
    class Request final : public PixTaskRequest
    {
    public:
        Request(FakeHomeLookup* owner, u64 oid, u64* out) : owner_(owner), oid_(oid), out_(out) {}
        void startRequest() override
        {
            auto it = owner_->homes.find(oid_);
            // Copied out because both outcomes delete the request before they call the requester.
            PixRequester* requester = requester_;
            if (it == owner_->homes.end()) {
                delete this;
                requester->onRequestError(1, u"no home");
                return;
            }
            *out_ = it->second;
            // The host address is stored before this point, since out_ goes with the request and
            // the requester reads the result in its callback.
            delete this;
            requester->onRequestComplete();
        }
        void cancelRequest() override { delete this; }
        void setRequester(PixRequester* r) override { requester_ = r; }
        const WChar* name(Name& buffer) override
        {
            buffer.sprintf(u"%s", u"FakeHomeLookup");
            return buffer.text();
        }

    private:
        FakeHomeLookup* owner_;
        u64 oid_;
        u64* out_;
        PixRequester* requester_ = nullptr;
    };
    PixTaskRequest* newHomeLookupRequest(u64 oid, u64* hostAddr) override { return new Request(this, oid, hostAddr); }
    // Homes by oid; an oid without an entry makes the lookup fail with "no home".
    std::map<u64, u64> homes;
};

// With single-channel mode off, each oid is looked up first and its subscribe goes to the
// connection of its home host. Oids 100 and 200 have different hosts, and 300 has none.
TEST_F(OVPClientTest, PerHostModeSubscribesAtEachOidsHome)
{
    client->setSingleChannel(false);
    FakeHomeLookup lookup;
    const u64 hostA = MakeHostAddr(InetAddrLoopback, InetPortToNet(7001));
    const u64 hostB = MakeHostAddr(InetAddrLoopback, InetPortToNet(7002));
    lookup.homes = {{100, hostA}, {200, hostB}};
    client->setHomeLookupService(&lookup);
    TestLogCapture log(u"Oidprop");
    source->oidpropSubscribe(100, Sid(u"/p_a"), false);
    source->oidpropSubscribe(200, Sid(u"/p_b"), false);
    source->oidpropSubscribe(300, Sid(u"/p_c"), false);
    // Oid 300 appears in the log alone; a failed lookup must not lead to a connection request.
    EXPECT_EQ(managers.requested, (std::vector<u64>{hostA, hostB}));
    EXPECT_EQ(log.count(u"TestOvp: error find home of 300, no home", 3), 1);
    FakeConnection a(hostA), b(hostB), withDoid(hostA, 77);
    open(withDoid);
    // The host matches a wanted one, but a connection with a doid is not taken: the client asked
    // it for no endpoint.
    EXPECT_EQ(withDoid.session_, nullptr);
    open(a);
    open(b);
    EXPECT_EQ(a.take(), Strings{"1 100 /p_a"});
    EXPECT_EQ(b.take(), Strings{"1 200 /p_b"});
    // A closed host connection reconnects through the manager.
    managers.requested.clear();
    b.close();
    // Advancing by 0 runs what is already due, so the reconnect request is expected without any
    // delay.
    vq.advance(0);
    EXPECT_EQ(managers.requested, std::vector<u64>{hostB});
    FakeConnection b2(hostB);
    // Here the client is not told of the new connection. It has to find it through
    // etpConnectionForHostAddr when the timer handler runs, and then send its subscriptions again.
    managers.open[hostB] = &b2;
    b2.sent.clear();
    static_cast<OVPClient*>(client)->findConnection(hostB)->onReconnectTimer();
    EXPECT_EQ(b2.take(), Strings{"1 200 /p_b"});
    source->oidpropUnsubscribe(200, Sid(u"/p_b"));
    EXPECT_EQ(b2.take(), Strings{"2 200 /p_b"});
}

// Runs one admin command to its end and returns the page. The error text is handed out only when
// the caller passes a place for it, so a test expecting a page does not notice an error except
// through the missing text.
std::u16string RunPage(PoxOVPClient* client, const WChar* command, const WChar* query, std::u16string* error = nullptr)
{
    PoxHttpQuery* q = NewHttpQuery();
    q->setQueryString(query);
    PixAvManSession* session = client->asAvManSessionFactory()->newAvManSession();
    WideAvManAnswers answers;
    session->setCommand(command);
    session->setQuery(q);
    session->setRequester(&answers.recorder);
    session->startRequest();
    q->releaseStringMap();
    // Has to come before the answers are read, as a page need not be complete when startRequest
    // returns.
    answers.settle();
    if (error)
        *error = answers.error;
    return answers.page;
}

TEST_F(OVPClientTest, AdminPagesShowConnectionsSubscriptionsAndTables)
{
    EXPECT_EQ(std::u16string(client->asAvManSessionFactory()->description()), u"OVPClient");
    FakeConnection primary;
    open(primary);
    // The angle brackets are there to check escaping: the pages below must show the name as
    // /p_&lt;x&gt;.
    source->oidpropSubscribe(42, Sid(u"/p_<x>"), false);
    EXPECT_EQ(RunPage(client, u"", u""),
              u"<HTML>\n<p>Home Lookup Requests:</p>\n<table border=\"1\">\n<tr><th>oid</th><th>name</th></tr>\n"
              u"</table>\n<p>Active OVPClientConnections:</p>\n<table border=\"1\">\n"
              u"<tr><th>name</th><th>subscriptions</th><th>hasEndpoint</th></tr>\n"
              u"<tr>\n <td><A HREF=printConn?hostaddr=0.0.0.0:0>host:0.0.0.0:0</A></td>\n <td>1</td>\n <td>yes</td>\n"
              u"</tr>\n</table>\n</HTML>\n");
    // Sending a subscribe creates neither table; both pages below have content only after a
    // message from the server has been received.
    EXPECT_EQ(RunPage(client, u"printConn", u"hostaddr=0.0.0.0:0"),
              u"<h2>OVPClientConnection Information for host:0.0.0.0:0:</h2>\n<p>The etpEndpoint is present</p>\n"
              u"<p>No string table has been created.</p>\n<p>No oid table has been created.</p>\n"
              u"<p>Active Subscriptions:</p>\n<table border=\"1\">\n"
              u"<tr><th>oid</th><th>subscriptionName</th><th>associated subtree</th></tr>\n"
              u"<tr>\n <td>42</td>\n <td>/p_&lt;x&gt;</td>\n <td></td>\n</tr>\n</table>\n");
    // One Set fills the string table in the order subtree, path, value, giving indexes 0, 1 and 2,
    // and puts the single oid 42 at index 0.
    primary.deliver(ServerSet(42, u"/p_<x>", u"k", u"<b>v</b>", 1));
    EXPECT_EQ(RunPage(client, u"showStrings", u"hostaddr=0.0.0.0:0"),
              u"<h2>OVPClientConnection String Table for host:0.0.0.0:0:</h2>\n"
              u"<p>There are 3 strings in the string table.</p>\n<p>Strings:</p>\n<table border=\"1\">\n"
              u"<tr><th>index</th><th>string</th></tr>\n<tr>\n <td>0</td>\n <td>/p_&lt;x&gt;</td>\n</tr>\n"
              u"<tr>\n <td>1</td>\n <td>k</td>\n</tr>\n<tr>\n <td>2</td>\n <td>&lt;b&gt;v&lt;/b&gt;</td>\n</tr>\n"
              u"</table>\n");
    EXPECT_EQ(RunPage(client, u"showOids", u"hostaddr=0.0.0.0:0"),
              u"<h2>OVPClientConnection Oid Table for host:0.0.0.0:0:</h2>\n"
              u"<p>There are 1 oids in the oid table.</p>\n<p>Oids:</p>\n<table border=\"1\">\n"
              u"<tr><th>index</th><th>oid</th></tr>\n<tr>\n <td>0</td>\n <td>42</td>\n</tr>\n</table>\n");
    const std::u16string form = u"  <FORM METHOD=GET ACTION=printConn>\n    Print OVPClientConnection Information:<BR>\n"
                                u"    HostAddr: <INPUT NAME=hostaddr><BR>\n    <INPUT TYPE=SUBMIT VALUE=submit>\n"
                                u"  </FORM>\n";
    EXPECT_EQ(RunPage(client, u"printConn", u""), form);
    // An address without a connection still yields a page, with the message placed ahead of the
    // same form that an empty query gives.
    EXPECT_EQ(RunPage(client, u"printConn", u"hostaddr=1.2.3.4:5"),
              u"<p>Unable to find OVPClientConnection for hostaddr 1.2.3.4:5</p>\n" + form);
    std::u16string error;
    // Command names are case-sensitive: showOids is a page, showoids an error.
    RunPage(client, u"showoids", u"", &error);
    EXPECT_EQ(error, u"OVPClientAvManSession: bad command, showoids");
}

} // namespace

namespace {

// Walks through the run modes and watches the registration: Frozen leaves it in place, a reboot
// removes it and ends in Frozen, and Operating restores it.
TEST_F(OVPClientTest, RunModesRegisterWithTheServiceManagerAndARebootLeavesIt)
{
    EXPECT_EQ(client->runMode(), RunModeOperating);
    EXPECT_NE(managers.service, nullptr);
    // Frozen keeps the configuration and the registration.
    client->setRunMode(RunModeFrozen);
    EXPECT_EQ(client->runMode(), RunModeFrozen);
    EXPECT_NE(managers.service, nullptr);
    // A reboot clears the configuration and leaves the service manager.
    client->setRunMode(RunModeReboot);
    EXPECT_EQ(client->runMode(), RunModeFrozen);
    EXPECT_EQ(managers.service, nullptr);
    // Configured again, Operating registers it again.
    client->setEtpServiceManager(&managers);
    // The service manager alone is set again, which is enough for the registration; the rest of
    // what the reboot cleared stays unset.
    client->setRunMode(RunModeOperating);
    EXPECT_NE(managers.service, nullptr);
}

// deleteMe on a locked client only takes effect with the last unlock; until then the client keeps
// running and stays registered.
TEST_F(OVPClientTest, ALockKeepsTheClientUntilItsLastUnlock)
{
    client->lockMe();
    client->deleteMe();
    // Still alive and registered while locked.
    EXPECT_NE(managers.service, nullptr);
    EXPECT_EQ(client->runMode(), RunModeOperating);
    // True says that this unlock destroyed the client, so the old pointer must not be used below.
    EXPECT_TRUE(client->unlockMe());
    EXPECT_EQ(managers.service, nullptr);
    // The fixture's destructor calls deleteMe on client and needs a live one.
    client = NewOVPClient();
}

} // namespace
