// A connected TCP socket of a loopback stack as a preplumbed transport for channel tests.
#pragma once

#include "EtpConnection/PixEtpConnection.h"
#include "Inet/InetTcpSocket.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"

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
