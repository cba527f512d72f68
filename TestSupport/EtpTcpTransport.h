// A connected TCP socket of a loopback stack as a preplumbed transport for channel tests.
#pragma once

#include "EtpConnection/PixEtpConnection.h"
#include "EventApi/PiInetStack.h"
#include "EventApi/PiEventQueue.h"
#include "Inet/InetAddr.h"
#include "Inet/PoBsdlikeInetStack.h"
#include "Inet/InetTcpSocket.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"

#include <memory>
#include <vector>

// A connected TCP socket as a preplumbed transport: what arrives waits until the connection starts.
class TcpTransport final : public PixEtpPreplumbedTransport, public PiTbufSink, public PiInetTcpSocketUser
{
public:
    explicit TcpTransport(InetTcpSocket* socket) : socket_(socket)
    {
        socket_->inetSocket()->setUser(this);
        socket_->inetSocket()->setReceiveSink(this);
    }
    ~TcpTransport()
    {
        socket_->inetSocket()->setUser(nullptr);
        socket_->inetSocket()->setReceiveSink(nullptr);
        socket_->deleteMe();
        for (PoTbuf* t : held_)
            t->deleteMe(TBUF_HERE);
    }
    PiTbufSink* transmitSink() override { return socket_->inetSocket()->tbufSink(); }
    void setReceiveSink(PiTbufSink* sink) override { receive_ = sink; }
    void start() override
    {
        started_ = true;
        std::vector<PoTbuf*> held;
        held.swap(held_);
        for (PoTbuf* t : held)
            deliver(t);
    }
    bool doTbuf(PoTbuf* tbuf) override
    {
        deliver(tbuf);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"TcpTransport"); }
    void onTcpSocketState(InetTcpSocket*, int s) override { state = s; }
    InetTcpSocket* socket() { return socket_; }
    int state = InetTcpStateClosed;

private:
    void deliver(PoTbuf* tbuf)
    {
        if (!started_ || receive_ == nullptr) {
            held_.push_back(tbuf);
            return;
        }
        receive_->doTbuf(tbuf);
    }
    InetTcpSocket* socket_;
    PiTbufSink* receive_ = nullptr;
    bool started_ = false;
    std::vector<PoTbuf*> held_;
};

// Starts a listening socket of the stack and a socket connecting to it, each as a transport
// appended to `into` (the accepting side first, then the connecting side); false when the stack
// gives no port. The two open once the stack has been polled.
inline bool StartTcpTransportPair(PiInetStack* stack, std::vector<std::unique_ptr<TcpTransport>>& into)
{
    const u16 port = static_cast<u16>(stack->listen(InetAddrLoopback, 0, 4) & 0xFFFF);
    if (port == 0)
        return false;
    InetTcpSocket* accepting = stack->newTcpSocket();
    into.push_back(std::make_unique<TcpTransport>(accepting));
    accepting->acceptOnPort(port);
    accepting->inetSocket()->setOpen(true);
    InetTcpSocket* connecting = stack->newTcpSocket();
    into.push_back(std::make_unique<TcpTransport>(connecting));
    connecting->setRemoteAddr(InetAddrLoopback);
    connecting->setRemotePort(port);
    connecting->inetSocket()->setOpen(true);
    return true;
}

// A loopback stack whose sockets report on the given queue (the default queue while it lives).
class LoopbackTcpStack
{
public:
    explicit LoopbackTcpStack(PiEventQueue* queue) : owner_(NewBsdlikeInetStack()), previous_(DefaultEventQueue())
    {
        SetDefaultEventQueue(queue);
    }
    ~LoopbackTcpStack()
    {
        SetDefaultEventQueue(previous_);
        owner_->deleteMe();
    }
    LoopbackTcpStack(const LoopbackTcpStack&) = delete;
    LoopbackTcpStack& operator=(const LoopbackTcpStack&) = delete;
    PiInetStack* stack() { return owner_->inetStack(); }

private:
    PoBsdlikeInetStack* owner_;
    PiEventQueue* previous_;
};
