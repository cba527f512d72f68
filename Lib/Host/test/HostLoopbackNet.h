// The loopback network of the two-host tests: one stack over the operating system's sockets,
// fact receivers on 127.0.0.1 with ephemeral ports, and a bounded wait on the stack and a virtual
// event queue.
#pragma once

#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PiInetStack.h"
#include "Fact/FactDatagram.h"
#include "Fact/PoxFactMan.h"
#include "Inet/InetAddr.h"
#include "Inet/InetUdpSocket.h"
#include "Inet/OsInetPlatform.h"
#include "Inet/PoBsdlikeInetStack.h"

#include "VirtualQueue.h"

#include <functional>

struct HostLoopbackNet
{
    HostLoopbackNet()
    {
        owner->setPlatform(platform);
        stack = owner->inetStack();
    }
    ~HostLoopbackNet()
    {
        owner->deleteMe();
        platform->deleteMe();
    }
    HostLoopbackNet(const HostLoopbackNet&) = delete;
    HostLoopbackNet& operator=(const HostLoopbackNet&) = delete;

    // An operating fact receiver on 127.0.0.1; raw datagrams under the empty service name go to
    // sink when given.
    PoxFactMan* startFacts(PixEnvironment* env, PixRawFactSink* sink = nullptr)
    {
        PoxFactMan* man = NewFactMan();
        man->setEnvironment(env);
        man->setInetStack(stack);
        man->setHostAddr(MakeHostAddr(InetAddrLoopback, 0));
        man->setRunMode(RunModeOperating);
        if (sink != nullptr)
            man->addRawFactHandler(u"", sink);
        return man;
    }
    static void send(PoxFactMan* from, u64 to, const u8* data, u32 length)
    {
        from->udpSender()->sendDatagram(FactBytesToTbuf(data, length), HostAddrInetAddr(to), HostAddrNetPort(to));
    }
    // Polls the sockets and runs the due events until done, at most 300 rounds.
    bool runUntil(VirtualQueue& vq, const std::function<bool()>& done)
    {
        for (int i = 0; i < 300 && !done(); ++i) {
            stack->poll(0.01);
            vq.scheduler->runDueEvents();
        }
        return done();
    }

    PiBsdlikeInetPlatform* platform = NewOsInetPlatform();
    PoBsdlikeInetStack* owner = NewBsdlikeInetStack();
    PiInetStack* stack = nullptr;
};
