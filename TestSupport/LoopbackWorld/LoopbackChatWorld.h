// A loopback world of two messengers and the call server, for tests and benchmarks of the chat path.
#pragma once

#include "EtpTcpTransport.h"
#include "HeadlessChatPeer.h"
#include "LocalServices.h"
#include "MemoryChannelEnd.h"

#include "Fid/Fid.h"

#include <memory>
#include <vector>

// Two messengers without windows, Ann (10) and Bob (20), on the loopback call server, each over
// a channel pair: TCP sockets of a loopback stack on 127.0.0.1, or joined in memory.
//
//     LoopbackChatWorld w(false);
//     ImCpid a = w.ann.session().inviteByName("Bob", 0);
//     w.pump();
class LoopbackChatWorld
{
public:
    explicit LoopbackChatWorld(bool overTcp)
    {
        FidEnableFidsInThread();
        if (overTcp) {
            loopback = std::make_unique<LoopbackTcpStack>(local.vq.queue());
            stack = loopback->stack();
        }
        directory.doids = {{u"Ann", 10}, {u"Bob", 20}};
        ok = join(ann, 10) && join(bob, 20);
    }
    ~LoopbackChatWorld()
    {
        for (PoxEtpConnection1* c : connections)
            c->deleteMe();
        for (PoxEtpMemoryTransportPair* p : pairs)
            p->deleteMe();
        tcp.clear();
        loopback.reset();
    }
    LoopbackChatWorld(const LoopbackChatWorld&) = delete;
    LoopbackChatWorld& operator=(const LoopbackChatWorld&) = delete;

    // Joins the peer to the server over a new channel pair; false when the sockets do not open.
    bool join(HeadlessChatPeer& peer, u64 doid)
    {
        PixEtpPreplumbedTransport* ends[2];
        if (stack != nullptr) {
            if (!StartTcpTransportPair(stack, tcp))
                return false;
            TcpTransport* server = tcp[tcp.size() - 2].get();
            TcpTransport* client = tcp.back().get();
            for (int i = 0; i < 5000 && !(server->state == InetTcpStateOpen && client->state == InetTcpStateOpen); ++i)
                stack->poll(0.001);
            if (server->state != InetTcpStateOpen || client->state != InetTcpStateOpen)
                return false;
            ends[0] = client;
            ends[1] = server;
        } else {
            PoxEtpMemoryTransportPair* pair = NewEtpMemoryTransportPair();
            pairs.push_back(pair);
            ends[0] = pair->end(0);
            ends[1] = pair->end(1);
        }
        PoxEtpConnection1* client = NewMemoryChannelEnd(local, ends[0]);
        PoxEtpConnection1* server = NewMemoryChannelEnd(local, ends[1]);
        connections.push_back(client);
        connections.push_back(server);
        world.connect(doid, server->castToPixEtpConnection());
        peer.attach(client->castToPixEtpConnection());
        return true;
    }
    // One round of the sockets and of what fell due.
    void step()
    {
        if (stack != nullptr)
            stack->poll(0);
        local.vq.advance(0);
    }
    // Runs the channels and the name lookups until nothing is left to do.
    void pump()
    {
        for (int i = 0; i < 6; ++i) {
            if (stack != nullptr)
                stack->poll(0.001);
            local.settle();
            directory.answerAll();
        }
    }

    std::unique_ptr<LoopbackTcpStack> loopback;
    PiInetStack* stack = nullptr;
    std::vector<std::unique_ptr<TcpTransport>> tcp;
    bool ok = false;  // both peers joined

    LocalServices local;
    LoopbackCallServer world;
    RecordingAvatarDirectory directory;
    std::vector<PoxEtpMemoryTransportPair*> pairs;
    std::vector<PoxEtpConnection1*> connections;
    HeadlessChatPeer ann{10, "Ann", &world, &directory, local.vq.queue()};
    HeadlessChatPeer bob{20, "Bob", &world, &directory, local.vq.queue()};
};

