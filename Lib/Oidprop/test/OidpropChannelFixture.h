// The whole path for tests: client programs (database and OVP client) joined to the loopback
// property server by channel connections over 127.0.0.1 TCP, with updates through the
// service-request client.
#pragma once

#include "Oidprop/PoxOVPClient.h"

#include "EtpConnection/PoxEtpConnection1.h"
#include "EtpTcpTransport.h"
#include "EventApi/PiInetStack.h"
#include "Inet/PoBsdlikeInetStack.h"
#include "LocalServices.h"
#include "LoopbackOidpropServer.h"
#include "OidpropDbTestSupport.h"

#include <chrono>
#include <functional>

using Strings = std::vector<std::string>;

// Oid shared by the fixture and its tests: the constructor passes it to homeHere, and each server
// end takes it as its connection point doid. It is the 42 in expected records such as "1 42
// /p_preferences".
constexpr u64 kPilot = 42;

// Offers the connections a test opens to the registered services.
struct OpenedConnections final : PixEtpServiceManager, PixEtpConnectionManager
{
    void addEtpService(PixEtpService* s) override { services.push_back(s); }
    void removeEtpService(PixEtpService* s) override { std::erase(services, s); }
    // Only notes the request and opens nothing. The test reads asked and calls connectTo itself,
    // so it decides when a connection for that host appears.
    void requestMakeEtpConnection(u64 host) override
    {
        ++requested;
        asked.push_back(host);
    }
    // Nothing is made on demand: connectTo builds the connections, and a lookup by host address
    // finds them.
    PixEtpConnection* makeEtpConnectionGivenHostAddr(u64, PixEtpPreplumbedTransport*) override { return nullptr; }
    PixEtpConnection* makeEtpConnectionGivenDoid(u64, PixEtpPreplumbedTransport*) override { return nullptr; }
    PixEtpConnection* etpConnectionForDoid(u64) override { return nullptr; }
    PixEtpConnection* etpConnectionForHostAddr(u64 host) override
    {
        auto it = byHost.find(host);
        // An exact host match comes first, then host 0 means the primary, and the rest get null.
        // With only hostA in byHost, asking for hostA gives its connection, 0 gives primary and
        // hostB gives null.
        return it != byHost.end() ? it->second : host == 0 ? primary : nullptr;
    }
    void closeEtpConnection(PixEtpConnection*) override {}
    void setTrafficMonitor(PixEtpConnectionTrafficMonitor*) override {}
    void removeTrafficMonitor(PixEtpConnectionTrafficMonitor*) override {}
    // Sets primary before telling the services, so a service that looks up host 0 from inside its
    // callback finds the new connection. The last connection opened becomes primary, even one that
    // belongs to a named host. The loop walks services directly, so a callback must not register
    // or remove a service.
    void open(PixEtpConnection* connection)
    {
        primary = connection;
        for (PixEtpService* s : services)
            s->onEtpConnectionOpened(connection);
    }
    std::vector<PixEtpService*> services;
    PixEtpConnection* primary = nullptr;
    std::map<u64, PixEtpConnection*> byHost;
    std::vector<u64> asked;
    int requested = 0;
};

// One client program: its database, its OVP client and its primary connection to the server.
struct ClientSide
{
    // Database and client are joined in both directions, as sink and as source, before either is
    // set to operating mode. The name and local only need to be usable here, but the queue,
    // factories and connections must outlast both objects.
    ClientSide(LocalServices& local, const WChar* name)
    {
        db = NewOidpropDb();
        db->setName(name);
        db->setEventQueue(local.vq.queue());
        db->setAvManClientFactory(local.factory);
        db->setFiberTaskFactory(local.fibers);
        db->setHomeDoidInQuery(true);
        ovp = NewOVPClient();
        ovp->setName(name);
        ovp->setEtpServiceManager(&connections);
        ovp->setEtpConnectionManager(&connections);
        // One channel is the default for tests. A test of per-host connections has to switch this
        // off after construction.
        ovp->setSingleChannel(true);
        ovp->setEventQueue(local.vq.queue());
        ovp->setOidpropSink(db->asOidpropSink());
        db->setOidpropSource(ovp->asOidpropSource());
        db->setRunMode(RunModeOperating);
        ovp->setRunMode(RunModeOperating);
    }
    // The database goes first, while the client it uses as its source still exists. The links must
    // be gone before this runs, which the fixture ensures by calling drop.
    ~ClientSide()
    {
        db->deleteMe();
        ovp->deleteMe();
    }
    PoxOidpropDb* db;
    PoxOVPClient* ovp;
    OpenedConnections connections;
    // One channel connection to a server: both ends and their sockets.
    struct Link
    {
        PoxEtpConnection1* client = nullptr;
        PoxEtpConnection1* server = nullptr;
        LoopbackOidpropServer* to = nullptr;
        u64 host = 0;
        // Index 0 is the accepting (server) socket and index 1 the connecting (client) one. They
        // are freed with the link, after drop has deleted the connections that use them.
        std::vector<std::unique_ptr<TcpTransport>> tcp;
    };
    // Held by pointer, so the vector can grow without moving a Link.
    std::vector<std::unique_ptr<Link>> links;
};

class OidpropChannelTest : public ::testing::Test
{
protected:
    OidpropChannelTest()
    {
        FidEnableFidsInThread();
        // Updates go to the server through this named session service, not through the channel.
        // Their values come back over the channel.
        local.avMan.setAvManSessionFactory(u"oidpropUpdate", server.updateService());
        local.homeHere({kPilot});
        stackOwner = NewBsdlikeInetStack();
        stack = stackOwner->inetStack();
        // The default queue is swapped for the test's own, so code that asks for the default runs
        // its events when pollUntil advances that queue. The old one is kept for the destructor.
        previousQueue = DefaultEventQueue();
        SetDefaultEventQueue(local.vq.queue());
    }
    // Clients go first, because their links use the stack's sockets and point at the servers they
    // are attached to. The stack goes last, once no transport needs it.
    ~OidpropChannelTest() override
    {
        for (ClientSide* c : clients) {
            drop(*c);
            delete c;
        }
        SetDefaultEventQueue(previousQueue);
        stackOwner->deleteMe();
    }

    ClientSide& newClient(const WChar* name)
    {
        // Clients are held by pointer, so a reference returned earlier stays valid when another
        // client is added.
        clients.push_back(new ClientSide(local, name));
        return *clients.back();
    }

    // Sets up one end of a channel over a socket that is already open. The run mode comes last,
    // once queue, addresses and transport are in place. The caller owns the result, and drop ends
    // it with deleteMe.
    PoxEtpConnection1* newConnection(u64 pointDoid, PixEtpPreplumbedTransport* transport, u64 pointHostAddr)
    {
        PoxEtpConnection1* c = NewEtpConnection1();
        c->setEventQueue(local.vq.queue());
        c->setAvManClientFactory(local.factory);
        c->setConnectionPointDoid(pointDoid);
        c->setConnectionPointHostAddr(pointHostAddr);
        c->setPreplumbedTransport(transport);
        c->setRunMode(RunModeOperating);
        return c;
    }

    // Joins the client to a server over two sockets on 127.0.0.1; the client's record names the
    // host address (0: the primary connection).
    void connect(ClientSide& c) { connectTo(c, server, 0); }
    // Opens a real socket pair, puts a channel connection on each socket and announces the client
    // end to the services. A failed ASSERT returns from this function only, so the calling test
    // goes on without a link.
    void connectTo(ClientSide& c, LoopbackOidpropServer& to, u64 host)
    {
        const u32 result = stack->listen(InetAddrLoopback, 0, 4);
        // Port 0 lets the stack choose, and the low 16 bits of the result carry the port:
        // 0x00001F90 would give 0x1F90. A zero there means there is no port to connect to.
        const u16 netPort = static_cast<u16>(result & 0xFFFF);
        ASSERT_NE(netPort, 0);
        auto link = std::make_unique<ClientSide::Link>();
        InetTcpSocket* accepting = stack->newTcpSocket();
        link->tcp.push_back(std::make_unique<TcpTransport>(accepting));
        // The accepting socket is tied to the port and opened before the other side connects.
        accepting->acceptOnPort(netPort);
        accepting->inetSocket()->setOpen(true);
        InetTcpSocket* connecting = stack->newTcpSocket();
        link->tcp.push_back(std::make_unique<TcpTransport>(connecting));
        connecting->setRemoteAddr(InetAddrLoopback);
        connecting->setRemotePort(netPort);
        connecting->inetSocket()->setOpen(true);
        // These locals hide the fixture's server member for the rest of the function, so the
        // property server has to be reached through the parameter to.
        TcpTransport* server = link->tcp[0].get();
        TcpTransport* client = link->tcp[1].get();
        // Both ends must be open before the channel connections take over the transports.
        ASSERT_TRUE(pollUntil([&] { return server->state == InetTcpStateOpen && client->state == InetTcpStateOpen; }));
        link->server = newConnection(kPilot, server, 0);
        link->client = newConnection(0, client, host);
        link->to = &to;
        link->host = host;
        // The server end is attached before the client end is announced below, so a Subscribe sent
        // from inside that announcement already has a server behind it.
        to.attach(link->server->castToPixEtpConnection());
        if (host != 0)
            c.connections.byHost[host] = link->client->castToPixEtpConnection();
        // Taken before the move, since link is empty afterwards. The link is stored before the
        // services are told.
        PixEtpConnection* opened = link->client->castToPixEtpConnection();
        c.links.push_back(std::move(link));
        c.connections.open(opened);
    }

    // Every connection of the client goes at both ends.
    void drop(ClientSide& c)
    {
        for (auto& link : c.links) {
            // The server lets go of its end before that end is deleted. For the primary the later
            // erase of host 0 finds nothing, as connectTo does not enter 0 in byHost.
            link->to->detach(link->server->castToPixEtpConnection());
            link->server->deleteMe();
            link->client->deleteMe();
            c.connections.byHost.erase(link->host);
        }
        c.connections.primary = nullptr;
        // Frees the transports, which must wait until both connections of each link are deleted.
        c.links.clear();
    }

    // Polls the sockets and runs what fell due, bounded in time.
    bool pollUntil(const std::function<bool()>& done, double seconds = 10.0)
    {
        // The limit is measured on the real clock, because sockets need real time. advance(0) runs
        // events already due without moving the test clock, so timers such as the 60-second one do
        // not fire by waiting here.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done())
                return true;
            stack->poll(0.002);
            local.vq.advance(0);
        }
        // One last check, so a condition that came true in the final round still counts.
        return done();
    }

    // A get request of the client; true when it completed.
    bool get(ClientSide& c, u64 oid, const std::u16string& name, PixOidpropSubtree** out)
    {
        RecordingRequester requester;
        PixTaskRequest* r = c.db->asOidpropManager()->newGetSubtreeRequest(oid, Sid(name), StringIdNull, out);
        r->setRequester(&requester);
        r->startRequest();
        // False covers both a failure and a timeout. On success the caller holds a reference to
        // *out and has to release it.
        return pollUntil([&] { return requester.completed + requester.failed > 0; }) && requester.completed == 1;
    }

    static std::string Value(PixOidpropSubtree* s, const std::u16string& path)
    {
        PixOidpropNode* node = s->rootNode()->child(Sid(path));
        return node == nullptr ? "<none>" : Narrow(node->value());
    }

    // The services and the server are members, so they still exist while the destructor's body
    // drops and deletes the clients.
    LocalServices local;
    LoopbackOidpropServer server;
    PoBsdlikeInetStack* stackOwner = nullptr;
    PiInetStack* stack = nullptr;
    PiEventQueue* previousQueue = nullptr;
    std::vector<ClientSide*> clients;
};

