// Presence clients joined to the loopback presence hub by channel connections over 127.0.0.1.
#pragma once

#include "WhosOnlineClient/PixWhosOnlineEtpClient.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EtpConnection/PoxEtpConnection1.h"
#include "EtpTcpTransport.h"
#include "EventApi/PiInetStack.h"
#include "Fid/Fid.h"
#include "Inet/PoBsdlikeInetStack.h"
#include "LocalServices.h"
#include "LoopbackPresenceHub.h"
#include "NarrowText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using Strings = std::vector<std::string>;

// Offers the connections a test opens to the registered services.
struct PresenceServices final : PixEtpServiceManager, PixEtpConnectionManager
{
    // Services stay registered until removeEtpService() takes them out, and the list owns none of
    // them. Each one hears only of connections that open() offers after it was added, as nothing
    // here replays earlier ones.
    void addEtpService(PixEtpService* s) override { services.push_back(s); }
    void removeEtpService(PixEtpService* s) override { std::erase(services, s); }
    void requestMakeEtpConnection(u64) override {}
    PixEtpConnection* makeEtpConnectionGivenHostAddr(u64, PixEtpPreplumbedTransport*) override { return nullptr; }
    PixEtpConnection* makeEtpConnectionGivenDoid(u64, PixEtpPreplumbedTransport*) override { return nullptr; }
    // Both lookups find nothing, even while a connection is up, so a service learns of connections
    // only through open().
    PixEtpConnection* etpConnectionForDoid(u64) override { return nullptr; }
    PixEtpConnection* etpConnectionForHostAddr(u64) override { return nullptr; }
    void closeEtpConnection(PixEtpConnection*) override {}
    void setTrafficMonitor(PixEtpConnectionTrafficMonitor*) override {}
    void removeTrafficMonitor(PixEtpConnectionTrafficMonitor*) override {}
    void open(PixEtpConnection* connection)
    {
        // The loop runs over a copy, so a service may add or remove services from inside its
        // callback without upsetting the iteration. One added that way does not hear of this
        // connection.
        for (PixEtpService* s : std::vector<PixEtpService*>(services))
            s->onEtpConnectionOpened(connection);
    }
    std::vector<PixEtpService*> services;
};

// What a user of the channel client heard, as text.
struct RecordingPresenceUser final : PixWhosOnlineEtpClientUser
{
    // Several users can share one log, which shows the order between them; the tag tells them
    // apart. With the tag "old " the shared line is "old opened 42", while the user's own list
    // holds "opened 42". The shared list must outlive the user.
    explicit RecordingPresenceUser(Strings* log = nullptr, std::string tag = "") : shared(log), tag_(std::move(tag)) {}
    void onBuddyLogInMessage(u64 d, int t) override { add("buddy in " + std::to_string(d) + " " + std::to_string(t)); }
    void onBuddyLogOutMessage(u64 d) override { add("buddy out " + std::to_string(d)); }
    void onRegisteredLogInMessage(u64 d, int t) override { add("in " + std::to_string(d) + " " + std::to_string(t)); }
    void onRegisteredLogOutMessage(u64 d) override { add("out " + std::to_string(d)); }
    void onNotifyAvailabilityMessage(u64 d, int a) override { add("avail " + std::to_string(d) + " " + std::to_string(a)); }
    void onAvailabilityIdleSettingsMessage(bool e, int m) override
    {
        add(std::string("idle ") + (e ? "on " : "off ") + std::to_string(m));
    }
    void avatarAvailabilityDataOutdated() override { add("outdated"); }
    void onEtpConnectionOpened(u64 pilot) override { add("opened " + std::to_string(pilot)); }
    void add(const std::string& s)
    {
        heard.push_back(s);
        if (shared != nullptr)
            shared->push_back(tag_ + s);
    }
    // Swapping hands over the lines and leaves the list empty, so the next check sees only what
    // came since. The shared log keeps its lines.
    Strings take()
    {
        Strings out;
        out.swap(heard);
        return out;
    }
    Strings heard;
    Strings* shared;
    std::string tag_;
};

// One avatar's program: its environment and channel client, and its connections to the hub.
struct PresenceSide
{
    // Without its own channel client the side's environment serves one that the test makes.
    explicit PresenceSide(u64 d, bool ownClient = true) : doid(d)
    {
        env = NewHashingEnvironment();
        // Both managers are in the environment before the client receives it below, so the client
        // can find them from then on.
        SetEtpServiceManager(env->environment(), &services);
        SetEtpConnectionManager(env->environment(), &services);
        // client and presence stay null on this path, so the test must not go through presence.
        if (!ownClient)
            return;
        client = NewWhosOnlineEtpClient();
        client->setEnvironment(env->environment());
        client->setRunMode(RunModeOperating);
        presence = client->userList();
    }
    ~PresenceSide()
    {
        // The client goes before the environment it was given. The services member is destroyed
        // only after this body, so it can still take calls while both go.
        if (client != nullptr)
            client->deleteMe();
        env->deleteMe();
    }
    struct Link
    {
        // These two are plain pointers that drop() deletes; destroying a Link frees only its
        // transports. A link must therefore go through drop(), not merely be erased.
        PoxEtpConnection1* client = nullptr;
        PoxEtpConnection1* server = nullptr;
        bool attached = false;
        std::vector<std::unique_ptr<TcpTransport>> tcp;
    };
    u64 doid;
    PoxHashingEnvironment* env;
    PresenceServices services;
    PoxWhosOnlineEtpClient* client = nullptr;
    PixWhosOnlineEtpClient* presence = nullptr;
    std::vector<std::unique_ptr<Link>> links;
};

// A test makes sides, connects them, then polls until the expected lines have been recorded.
// Whatever crosses the sockets is handled during polling, so a check made without polling first
// would miss it.
class PresenceFixture : public ::testing::Test
{
protected:
    PresenceFixture()
    {
        FidEnableFidsInThread();
        stackOwner = NewBsdlikeInetStack();
        stack = stackOwner->inetStack();
        // Kept so that the destructor can put it back and the next test starts with the queue this
        // one found.
        previousQueue = DefaultEventQueue();
        SetDefaultEventQueue(local.vq.queue());
    }
    ~PresenceFixture() override
    {
        // Connections go first, as drop() still needs the hub and the detach hook; the stack that
        // made their sockets goes last. Members of a derived fixture are already destroyed here,
        // so one that holds users calls dropAll() in its own destructor, and this call then finds
        // no links.
        dropAll();
        sides.clear();
        SetDefaultEventQueue(previousQueue);
        stackOwner->deleteMe();
    }
    // Every connection goes (their closing reaches the users, which must still be there).
    void dropAll()
    {
        // drop() erases the link it closes, so index 0 is the next one each time until the list is
        // empty.
        for (auto& side : sides)
            while (!side->links.empty())
                drop(*side, 0);
    }
    PresenceSide& newSide(u64 doid, bool ownClient = true)
    {
        // The side is held by pointer, so the returned reference stays good when later sides make
        // the vector grow.
        sides.push_back(std::make_unique<PresenceSide>(doid, ownClient));
        return *sides.back();
    }
    PoxEtpConnection1* newConnection(u64 pointDoid, PixEtpPreplumbedTransport* transport, u64 pointHostAddr)
    {
        PoxEtpConnection1* c = NewEtpConnection1();
        c->setEventQueue(local.vq.queue());
        c->setAvManClientFactory(local.factory);
        c->setConnectionPointDoid(pointDoid);
        c->setConnectionPointHostAddr(pointHostAddr);
        c->setPreplumbedTransport(transport);
        // Operating mode comes last, once the queue, the point and the transport are in place. The
        // caller owns the result and ends it with deleteMe().
        c->setRunMode(RunModeOperating);
        return c;
    }
    // Joins the side to the hub over two sockets on 127.0.0.1. host 0: the pilot's primary
    // connection, made by its doid; else a connection to another host (point doid 0).
    PresenceSide::Link* connect(PresenceSide& side, u64 host = 0)
    {
        const u32 result = stack->listen(InetAddrLoopback, 0, 4);
        // The low 16 bits of the result carry the port: 0x0001C350 would give 0xC350. EXPECT is
        // used because gtest's ASSERT macros cannot stand in a function that returns a value.
        const u16 netPort = static_cast<u16>(result & 0xFFFF);
        EXPECT_NE(netPort, 0);
        auto link = std::make_unique<PresenceSide::Link>();
        InetTcpSocket* accepting = stack->newTcpSocket();
        // The order of the two pushes matters: tcp[0] is the accepting end and tcp[1] the
        // connecting end, and both are picked by index below.
        link->tcp.push_back(std::make_unique<TcpTransport>(accepting));
        accepting->acceptOnPort(netPort);
        accepting->inetSocket()->setOpen(true);
        InetTcpSocket* connecting = stack->newTcpSocket();
        link->tcp.push_back(std::make_unique<TcpTransport>(connecting));
        connecting->setRemoteAddr(InetAddrLoopback);
        connecting->setRemotePort(netPort);
        connecting->inetSocket()->setOpen(true);
        TcpTransport* server = link->tcp[0].get();
        TcpTransport* client = link->tcp[1].get();
        // Both ends must be open before the connections are built on them.
        EXPECT_TRUE(pollUntil([&] { return server->state == InetTcpStateOpen && client->state == InetTcpStateOpen; }));
        link->server = newConnection(side.doid, server, 0);
        // For side 42, connect(a) gives the client half doid 42 and host address 0; with a host
        // given it gets doid 0 and that address. The server half carries 42 in both cases.
        link->client = newConnection(host == 0 ? side.doid : 0, client, host);
        if (host == 0) {
            hub.attach(link->server->castToPixEtpConnection());
            // Remembered so that drop() detaches from the hub only what was attached to it.
            link->attached = true;
        }
        if (attachServerHalf)
            attachServerHalf(link->server->castToPixEtpConnection());
        // Taken before the move, which leaves link null. The pointer stays valid until drop()
        // closes this link.
        PresenceSide::Link* raw = link.get();
        side.links.push_back(std::move(link));
        // The services hear of the opening last, when the hub is already attached, so
        // registrations a client sends on opening find their receiver.
        side.services.open(raw->client->castToPixEtpConnection());
        return raw;
    }
    // The side's index-th connection goes at both ends.
    void drop(PresenceSide& side, size_t index)
    {
        auto& link = side.links[index];
        // Hub and hook let go of the server half while it still exists. The link is erased last
        // because that frees the transports under both connections. Links after it move down by
        // one index.
        if (link->attached)
            hub.detach(link->server->castToPixEtpConnection());
        if (detachServerHalf)
            detachServerHalf(link->server->castToPixEtpConnection());
        link->server->deleteMe();
        link->client->deleteMe();
        side.links.erase(side.links.begin() + static_cast<std::ptrdiff_t>(index));
    }
    bool pollUntil(const std::function<bool()>& done, double seconds = 10.0)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // Checked before polling, so a condition that already holds returns at once. The check
            // after the loop catches what the last round brought.
            if (done())
                return true;
            stack->poll(0.002);
            local.vq.advance(0);
        }
        return done();
    }
    // Polls a little while, for what must not come.
    void pollBriefly()
    {
        // The number of rounds is fixed because there is no condition to wait for; the test then
        // checks that nothing was recorded.
        for (int i = 0; i < 20; ++i) {
            stack->poll(0.001);
            local.vq.advance(0);
        }
    }

    // Further servers on the server half of each connection (whole-stack tests).
    std::function<void(PixEtpConnection*)> attachServerHalf;
    // Called before the server half is deleted, also from the destructor's dropAll(), so whatever
    // it captures must live until the last connection is gone. An empty function is skipped.
    std::function<void(PixEtpConnection*)> detachServerHalf;

    LocalServices local;
    LoopbackPresenceHub hub;
    PoBsdlikeInetStack* stackOwner = nullptr;
    PiInetStack* stack = nullptr;
    PiEventQueue* previousQueue = nullptr;
    std::vector<std::unique_ptr<PresenceSide>> sides;
};
