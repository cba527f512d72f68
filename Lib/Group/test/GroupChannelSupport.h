// Both ends of the group protocol in one process: a client-mode manager and a host-mode manager
// joined by two channel connections with message authentication on in both directions, over a
// memory transport or over 127.0.0.1 TCP.
#pragma once

#include "GroupTestSupport.h"

#include "EtpConnection/PoxEtpConnection1.h"
#include "EtpTcpTransport.h"
#include "EtpTestSupport.h"
#include "EventApi/PiInetStack.h"
#include "Inet/PoBsdlikeInetStack.h"

#include <chrono>
#include <functional>

constexpr u64 kClientDoid = 42;
constexpr u64 kHostDoid = 7;

// Offers the connections the test opens to every registered service.
struct TestServiceManager final : PixEtpServiceManager
{
    void addEtpService(PixEtpService* service) override { services.push_back(service); }
    void removeEtpService(PixEtpService* service) override { std::erase(services, service); }
    void open(PixEtpConnection* connection)
    {
        for (PixEtpService* s : services)
            s->onEtpConnectionOpened(connection);
    }
    std::vector<PixEtpService*> services;
};

// Client-mode and host-mode managers on one virtual queue; the host has an object-home service
// that homes every fixture group here and the fixture group service.
class GroupChannelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        FakeKeyDirectory::Entry entry{};
        for (int i = 0; i < 16; ++i)
            entry.key[i] = static_cast<u8>(0xA0 + i);
        entry.session = 3;
        for (u64 doid : {u64(0), kClientDoid, kHostDoid})
            keys.entries[doid] = entry;
        test.local = local.address;

        client = NewGroupManager();
        client->setAvManClientFactory(local.factory);
        client->setEventQueue(local.vq.queue());
        client->setEtpServiceManager(&clientServices);
        client->setName(u"client");
        client->setMode(GroupManagerModeClient);
        client->setRunMode(RunModeOperating);

        host = NewGroupManager();
        host->setAvManClientFactory(local.factory);
        host->setEventQueue(local.vq.queue());
        host->setEtpServiceManager(&hostServices);
        host->setDobHomeService(&local.home);
        host->setLocalHostTest(&test);
        host->setGroupServiceGetter(&getter);
        host->setName(u"host");
        host->setMode(GroupManagerModeHost);
        host->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        closeClientSide();
        if (hostConnection != nullptr)
            hostConnection->deleteMe();
        for (PoxEtpConnection1* c : extra)
            c->deleteMe();
        client->deleteMe();
        host->deleteMe();
        for (PoxEtpMemoryTransportPair* p : pairs)
            p->deleteMe();
        tcp.clear();
        if (stackOwner != nullptr) {
            SetDefaultEventQueue(previousQueue);
            stackOwner->deleteMe();
        }
    }

    PoxEtpConnection1* newConnection(u64 pointDoid, u64 pointHostAddr, PixEtpPreplumbedTransport* transport)
    {
        PoxEtpConnection1* c = NewEtpConnection1();
        c->setEventQueue(local.vq.queue());
        c->setAvManClientFactory(local.factory);
        c->setConnectionPointDoid(pointDoid);
        c->setConnectionPointHostAddr(pointHostAddr);
        c->setOutgoingAuthDoid(kClientDoid);
        c->setLoginSessionKeyDirectory(&keys);
        c->setPreplumbedTransport(transport);
        c->castToPixEtpConnection()->setAuthOutgoing(true);
        c->castToPixEtpConnection()->setAuthIncoming(true);
        c->setRunMode(RunModeOperating);
        return c;
    }

    // Joins the client to the host over memory; the client's record names the host's address.
    void connectInMemory()
    {
        PoxEtpMemoryTransportPair* pair = NewEtpMemoryTransportPair();
        pairs.push_back(pair);
        clientConnection = newConnection(0, local.address, pair->end(0));
        hostConnection = newConnection(kClientDoid, 0, pair->end(1));
        hostServices.open(hostConnection->castToPixEtpConnection());
        clientServices.open(clientConnection->castToPixEtpConnection());
    }

    // The same over two sockets of a loopback stack.
    void connectOverTcp()
    {
        stackOwner = NewBsdlikeInetStack();
        stack = stackOwner->inetStack();
        previousQueue = DefaultEventQueue();
        SetDefaultEventQueue(local.vq.queue());
        ASSERT_TRUE(StartTcpTransportPair(stack, tcp));
        ASSERT_TRUE(pollUntil([&] { return tcp[0]->state == InetTcpStateOpen && tcp[1]->state == InetTcpStateOpen; }));
        clientConnection = newConnection(0, local.address, tcp[1].get());
        hostConnection = newConnection(kClientDoid, 0, tcp[0].get());
        hostServices.open(hostConnection->castToPixEtpConnection());
        clientServices.open(clientConnection->castToPixEtpConnection());
    }

    // Polls the sockets (when there are any) and runs what fell due, bounded in time.
    bool pollUntil(const std::function<bool()>& done, double seconds = 10.0)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done())
                return true;
            if (stack != nullptr)
                stack->poll(0.002);
            local.vq.advance(0);
        }
        return done();
    }

    void closeClientSide()
    {
        if (clientConnection != nullptr)
            clientConnection->deleteMe();
        clientConnection = nullptr;
    }

    LocalServices local;
    FakeKeyDirectory keys;
    FixtureGroupService getter;
    AddressTest test;
    TestServiceManager clientServices, hostServices;
    PoxGroupManager* client = nullptr;
    PoxGroupManager* host = nullptr;
    PoxEtpConnection1* clientConnection = nullptr;
    PoxEtpConnection1* hostConnection = nullptr;
    std::vector<PoxEtpConnection1*> extra;
    std::vector<PoxEtpMemoryTransportPair*> pairs;
    PoBsdlikeInetStack* stackOwner = nullptr;
    PiInetStack* stack = nullptr;
    PiEventQueue* previousQueue = nullptr;
    std::vector<std::unique_ptr<TcpTransport>> tcp;
};
