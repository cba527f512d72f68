// The router of the messenger's local world: no thread of its own; the thread that polls the
// socket stack handles the datagrams.
#include "EventApi/PiInetStack.h"
#include "Inet/InetAddr.h"
#include "Inet/InetUdpSocket.h"
#include "Tbuf/PoTbuf.h"
#include "Vis/PixVisClientRouter.h"

namespace {

// The router is also the datagram sink of its own socket: datagrams come in through doUdpDatagram,
// while send goes straight out through the same socket.
class SimpleVisClientRouter final : public PixVisClientRouter, public PiUdpDatagramSink
{
public:
    explicit SimpleVisClientRouter(PiInetStack* stack) : stack_(stack) {}

    void start(PixVisClientRouterUser* user) override
    {
        user_ = user;
        // start may be called again to change the user; the socket already open is kept.
        if (socket_ != nullptr)
            return;
        socket_ = stack_->newUdpSocket();
        if (socket_ == nullptr)
            return;
        // The sink is set before bind, so a bound socket is never without a receiver.
        socket_->setReceiveSink(this);
        // A non-zero result is a failed bind. The socket is dropped and the pointer cleared, so
        // send discards its tbufs, localPort gives 0 and a later start tries again.
        if (socket_->bind(0, 0)) {
            socket_->deleteMe();
            socket_ = nullptr;
        }
    }

    void stop() override
    {
        if (socket_ != nullptr) {
            // The sink is cleared first, so the socket no longer points at a router that deleteMe
            // is about to delete.
            socket_->setReceiveSink(nullptr);
            socket_->deleteMe();
        }
        socket_ = nullptr;
        user_ = nullptr;
    }

    void send(PoTbuf* tbuf, u64 destination) override
    {
        if (socket_ == nullptr) {
            // send takes over the tbuf in both cases, so without a socket it has to be deleted
            // here.
            tbuf->deleteMe(TBUF_HERE);
            return;
        }
        socket_->udpSocket()->sendDatagram(tbuf, HostAddrInetAddr(destination), HostAddrNetPort(destination));
    }

    void deleteMe() override
    {
        stop();
        delete this;
    }

    u16 localPort() override { return socket_ != nullptr ? socket_->localPort() : 0; }

    Name name() override { return Name(u"SimpleVisClientRouter"); }

    void doUdpDatagram(PoTbuf* tbuf, u32 address, u16 port) override
    {
        if (user_ == nullptr) {
            tbuf->deleteMe(TBUF_HERE);
            return;
        }
        // The lambda captures this copy, so a handler that calls stop, which clears user_, does
        // not change the user of the datagram in progress.
        PixVisClientRouterUser* user = user_;
        VisRouteDatagram(user, tbuf, MakeHostAddr(address, port),
                         [user](PoTbuf* t, u64 source) { user->onNormalPriorityMessage(t, source); });
    }

private:
    PiInetStack* stack_;
    InetUdpSocket* socket_ = nullptr;
    PixVisClientRouterUser* user_ = nullptr;
};

// One object has both factory faces, so deleteMe also ends the pointer that routerFactory gave
// out.
class SimpleVisClientRouterFactory final : public PoxSimpleVisClientRouterFactory, public PixVisClientRouterFactory
{
public:
    explicit SimpleVisClientRouterFactory(PiInetStack* stack) : stack_(stack) {}
    PixVisClientRouterFactory* routerFactory() override { return this; }
    PixVisClientRouter* newRouter() override { return NewSimpleVisClientRouter(stack_); }
    void deleteMe() override { delete this; }

private:
    PiInetStack* stack_;
};

}  // namespace

PoxSimpleVisClientRouterFactory* NewSimpleVisClientRouterFactory(PiInetStack* stack)
{
    return new SimpleVisClientRouterFactory(stack);
}

PixVisClientRouter* NewSimpleVisClientRouter(PiInetStack* stack)
{
    return new SimpleVisClientRouter(stack);
}
